#pragma once

// VTK legacy files as VTK's own reader sees them (Debian's python3-vtk9, which only Debian's
// Python interpreter imports); tests that need it skip where it is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

constexpr const char* Python = "/usr/bin/python3";

inline bool vtkReaderPresent() {
    static const bool present = std::system((std::string(Python) + " -c 'import vtk' >/dev/null 2>&1").c_str()) == 0;
    return present;
}

struct VtkRead {
    std::string header; ///< the title line, as VTK read it
    int nx = 0, ny = 0, nz = 0;
    long points = 0;
    double p1[3]{};
    std::string scalar;
    double low = 0, high = 0;
    std::vector<std::array<double, 3>> nodes; ///< every point in the file's order
    std::array<double, 3> topCentre{};        ///< VTK's centre of cell 0, the top corner cell
};

/// What vtkStructuredGridReader makes of each file (one interpreter for all: starting VTK is slow):
/// the title line in angle brackets, a line of dimensions, point count, point 1, scalar name and range, then one line per point and
/// the centre VTK gives cell 0, every coordinate in Python's exact text.
inline std::vector<VtkRead> readWithVtk(const std::vector<std::filesystem::path>& files) {
    const std::filesystem::path script = files.front().parent_path() / "read_vtk.py";
    std::ofstream(script) << "import sys, vtk\n"
                             "for name in sys.argv[1:]:\n"
                             "    r = vtk.vtkStructuredGridReader()\n"
                             "    r.SetFileName(name)\n"
                             "    r.Update()\n"
                             "    print('<' + r.GetHeader() + '>')\n"
                             "    g = r.GetOutput()\n"
                             "    d = g.GetDimensions()\n"
                             "    p = g.GetPoint(1)\n"
                             "    s = g.GetPointData().GetScalars()\n"
                             "    print(d[0], d[1], d[2], g.GetNumberOfPoints(), p[0], p[1], p[2], s.GetName(), *s.GetRange())\n"
                             "    for k in range(g.GetNumberOfPoints()):\n"
                             "        print(*[repr(v) for v in g.GetPoint(k)])\n"
                             "    c = vtk.vtkCellCenters()\n"
                             "    c.SetInputData(g)\n"
                             "    c.Update()\n"
                             "    print(*[repr(v) for v in c.GetOutput().GetPoint(0)])\n";
    std::string command = std::string(Python) + " '" + script.string() + "'";
    for (const std::filesystem::path& f : files) command += " '" + f.string() + "'";
    std::vector<VtkRead> out(files.size());
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[512] = {};
    std::string text;
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
    std::stringstream s(text);
    for (VtkRead& r : out) {
        std::string title;
        std::getline(s >> std::ws, title);
        if (title.size() >= 2 && title.front() == '<' && title.back() == '>') r.header = title.substr(1, title.size() - 2);
        s >> r.nx >> r.ny >> r.nz >> r.points >> r.p1[0] >> r.p1[1] >> r.p1[2] >> r.scalar >> r.low >> r.high;
        r.nodes.resize(static_cast<std::size_t>(std::max(r.points, 0L)));
        for (auto& n : r.nodes) s >> n[0] >> n[1] >> n[2];
        s >> r.topCentre[0] >> r.topCentre[1] >> r.topCentre[2];
    }
    return out;
}

} // namespace qv::test
