#pragma once

// The chargeability windows of a Syscal export read straight from its text, apart from the
// program's reader, as the independent truth of tests on the real file.

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

/// The positions of a datum's electrodes, each pair in order: the program may take M and N (and A
/// and B) the other way round.
inline std::array<double, 4> electrodeKey(double a, double b, double m, double n) {
    return {std::min(a, b), std::max(a, b), std::min(m, n), std::max(m, n)};
}

/// The columns `names` of every row of a Syscal export, in per cent (the export's mV/V divided by
/// 10), keyed by the four electrode positions. Column names are matched without their blanks.
inline std::map<std::array<double, 4>, std::vector<double>> syscalPerCent(const std::string& path,
                                                                          const std::vector<std::string>& names) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    auto split = [](const std::string& text) {
        std::vector<std::string> cells;
        std::stringstream row(text);
        for (std::string cell; std::getline(row, cell, ',');) {
            cell.erase(cell.find_last_not_of(" \r") + 1);
            cell.erase(0, std::min(cell.find_first_not_of(' '), cell.size()));
            cells.push_back(cell);
        }
        return cells;
    };
    const std::vector<std::string> header = split(line);
    auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    std::map<std::array<double, 4>, std::vector<double>> out;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = split(line);
        if (cells.size() < header.size()) continue;
        std::array<double, 4> x{};
        for (int e = 0; e < 4; ++e) x[e] = std::stod(cells[column("Spa." + std::to_string(e + 1))]);
        std::vector<double> values;
        for (const std::string& name : names) values.push_back(std::stod(cells.at(column(name))) / 10.0);
        out[electrodeKey(x[0], x[1], x[2], x[3])] = values;
    }
    return out;
}

/// The windows M1..M20 of every row of a Syscal export, in per cent, keyed by the four electrode
/// positions.
inline std::map<std::array<double, 4>, std::vector<double>> syscalWindows(const std::string& path) {
    std::vector<std::string> names;
    for (int k = 1; k <= 20; ++k) names.push_back("M" + std::to_string(k));
    return syscalPerCent(path, names);
}

} // namespace qv::test
