#include "layout/log_import.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <utility>

namespace qv {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
    }
    return out;
}

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

/// What the header of a LAS file says about its data lines: whether a record wraps over several
/// lines ("WRAP. YES" in the version section) and how many curves, one value each, a record holds
/// (the lines of the curve section).
struct LasWrapping {
    bool wrapped = false;
    std::size_t curves = 0;
};

LasWrapping lasWrapping(const std::vector<std::string>& all) {
    LasWrapping out;
    char section = 0;
    for (const std::string& line : all) {
        const std::string text = trim(line);
        if (text.empty() || text[0] == '#') continue;
        if (text[0] == '~') {
            section = text.size() > 1 ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[1]))) : 0;
            if (section == 'a') break;
            continue;
        }
        const auto dot = text.find('.');
        if (dot == std::string::npos) continue;
        if (section == 'c') {
            ++out.curves;
        } else if (section == 'v' && lower(trim(text.substr(0, dot))) == "wrap") {
            const auto colon = text.find(':', dot);
            const arofstrM value = SplitWords(text.substr(dot + 1, colon == std::string::npos ? std::string::npos : colon - dot - 1));
            out.wrapped = !value.empty() && lower(value[0]) == "yes";
        }
    }
    return out;
}

} // namespace

std::string LogBaseName(const std::string& fileName) {
    const auto slash = fileName.find_last_of("/\\");
    std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

arofcomplexM ReadTextLog(const std::string& text) {
    arofcomplexM rows;
    for (const std::string& line : lines(text)) {
        const arofdoubleM v = ParseDoubles(line);
        if (v.size() >= 2 && std::isfinite(v[0]) && std::isfinite(v[1])) rows.emplace_back(v[0], v[1]);
    }
    if (rows.size() < 4) rows.clear();
    return rows;
}

void ApplyTextLog(carotagedata& c, const arofcomplexM& rows, const std::string& fileName, double depthFactor) {
    c.kind = 0;
    c.curve.clear();
    for (const complex& r : rows) c.curve.emplace_back(r.re * depthFactor, r.im);
    c.colors.assign(rows.size(), 0);
    c.tolog = false;
    c.caption = LogBaseName(fileName);
    c.color = 0;
    c.norming = 0;
    c.dataindex = 0;
}

double ReadLasNullValue(const std::string& text) {
    for (const std::string& line : lines(text)) {
        const std::string low = lower(line);
        if (low.find("~a") != std::string::npos) break;
        // A header line is MNEM.UNIT VALUE : DESCRIPTION; the unit sticks to the point.
        const auto dot = low.find('.');
        if (dot == std::string::npos || trim(low.substr(0, dot)) != "null") continue;
        std::size_t at = dot + 1;
        while (at < low.size() && low[at] != ' ' && low[at] != '\t' && low[at] != ':') ++at;
        const auto colon = low.find(':', at);
        const arofdoubleM v = ParseDoubles(low.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
        if (!v.empty() && std::isfinite(v[0])) return v[0];
    }
    return NoLasNull;
}

LogTable LoadLogTable(const std::string& text) {
    LogTable t;
    const std::vector<std::string> all = lines(text);
    bool anyNumber = false;
    for (const std::string& line : all) {
        if (!ParseDoubles(line).empty()) { anyNumber = true; break; }
        std::string commas = line;
        std::replace(commas.begin(), commas.end(), ',', ' ');
        if (!ParseDoubles(commas).empty()) { anyNumber = true; break; }
    }
    if (!anyNumber) return t;
    // A wrapped LAS record runs over as many lines as it takes to hold one value per curve; read
    // line by line, its values would land in the columns of other curves and other depths.
    const LasWrapping wrapping = lasWrapping(all);
    const bool joinRecords = wrapping.wrapped && wrapping.curves > 0;
    arofstrM record;
    auto addRow = [&t](arofstrM words) {
        t.maxCols = std::max(t.maxCols, static_cast<int>(words.size()));
        t.rows.push_back(std::move(words));
    };
    t.firstRow = 2;
    for (const std::string& line : all) {
        arofstrM words = SplitWords(line);
        words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
        if (words.empty()) continue;
        const bool inData = t.firstRow > 2;
        if (!inData && lower(words[0]).find("~a") != std::string::npos)
            t.firstRow = static_cast<int>(t.rows.size()) + 3;
        if (!(inData && joinRecords)) {
            addRow(std::move(words));
            continue;
        }
        if (words[0][0] == '#') continue;
        for (std::string& w : words) {
            record.push_back(std::move(w));
            if (record.size() == wrapping.curves) addRow(std::exchange(record, {}));
        }
    }
    if (!record.empty()) addRow(std::move(record));
    t.lastRow = t.tableRows() - 1;
    return t;
}

LogCurves BuildLogCurves(const LogTable& table, const std::vector<LogColumn>& columns, double nullValue) {
    LogCurves out;
    int depthCol = -1, depthUnit = 0;
    std::array<int, 3> col{-1, -1, -1}, unit{0, 0, 0};
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const int type = columns[k].type;
        if (type == LogDepth) depthCol = static_cast<int>(k), depthUnit = columns[k].unit;
        else if (type >= LogCurve1 && type <= LogCurve3) col[type - 1] = static_cast<int>(k), unit[type - 1] = columns[k].unit;
    }
    if (depthCol < 0 || std::all_of(col.begin(), col.end(), [](int c) { return c < 0; })) return out;
    for (int t = 0; t < 3; ++t) {
        if (col[t] < 0) continue;
        out.slot[t] = static_cast<int>(out.curves.size());
        out.log[t] = unit[t] == 1 ? 1 : 0;
        out.types.push_back(t);
        out.curves.emplace_back();
    }
    const double factor = depthUnit == 1 ? 1000.0 : depthUnit == 2 ? 0.3048 : 1.0;
    const int first = std::max(2, table.firstRow < 0 ? 2 : table.firstRow);
    const int last = std::min(table.tableRows() - 1, table.lastRow < 0 ? table.tableRows() - 1 : table.lastRow);
    const auto cell = [&](int row, int column) -> std::string {
        const arofstrM& words = table.rows[static_cast<std::size_t>(row - 2)];
        return static_cast<std::size_t>(column) < words.size() ? words[static_cast<std::size_t>(column)] : std::string();
    };
    for (int row = first; row <= last; ++row) {
        const double depth = TextToFloatChecked(cell(row, depthCol), false, 0, 0);
        if (isNoValue(depth) || !std::isfinite(depth)) continue;
        for (int t = 0; t < 3; ++t) {
            if (col[t] < 0) continue;
            const double value = TextToFloatChecked(cell(row, col[t]), false, 0, 0);
            if (isNoValue(value) || !std::isfinite(value) || value == -9999.0 || !(std::fabs(value - nullValue) > 0.01))
                continue;
            out.curves[static_cast<std::size_t>(out.slot[t])].emplace_back(std::fabs(depth) * factor, value);
        }
    }
    return out;
}

std::vector<int> ApplyLogCurves(arcar& list, int current, const LogCurves& built, const std::string& fileName) {
    std::vector<int> filled;
    if (current < 0 || static_cast<std::size_t>(current) >= list.size()) return filled;
    static constexpr int colours[3] = {0, 16711680, 255};
    const auto slash = fileName.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const std::string base = LogBaseName(fileName);
    for (std::size_t k = 0; k < built.curves.size(); ++k) {
        int index = current;
        if (k > 0) {
            carotagedata c;
            c.kind = list[static_cast<std::size_t>(current)].kind;
            c.xsec = list[static_cast<std::size_t>(current)].xsec;
            c.xplan = list[static_cast<std::size_t>(current)].xplan;
            c.yplan = list[static_cast<std::size_t>(current)].yplan;
            c.widthpct = list[static_cast<std::size_t>(current)].widthpct;
            c.onsection = true;
            list.push_back(std::move(c));
            index = static_cast<int>(list.size()) - 1;
        }
        carotagedata& c = list[static_cast<std::size_t>(index)];
        c.kind = 0;
        int type = 0;
        for (int t = 0; t < 3; ++t)
            if (built.slot[t] == static_cast<int>(k)) type = t;
        c.tolog = built.log[type] == 1;
        c.color = colours[std::min<std::size_t>(k, 2)];
        c.curve = built.curves[k];
        c.shown = c.curve;
        c.colors.assign(c.curve.size(), 0);
        c.dataindex = static_cast<int>(k);
        c.caption = base + "." + std::to_string(k);
        c.sourcename = file;
        filled.push_back(index);
    }
    return filled;
}

} // namespace qv
