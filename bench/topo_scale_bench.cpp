// Topography at the scale of an elevation grid: square grids of 1 m (the pattern of the shared
// reproducer topography_grid_10000.txt, "x y e" with x outer) of about 20,000, 80,000 and 250,000
// points, and 200,000 points along one slanted line (a GPS track along a 2-D line, the pattern of
// topo_line_5000.txt: x every 0.5 m, y = 2 x + 1, elevation sin(0.04 x)) and on a spiral of three
// turns 10 m apart (3 mm between neighbours along it, so every triangle across the turns is a
// sliver), through every step of the topography road, each the fastest of a few runs:
//   import     the file read into points
//   check      the consistency check (every point predicted from all others; no question asked)
//   triangles  the Delaunay triangulation of the points
//   linear     the default interpolation over the triangles onto a 120 x 120 node grid
//   spline     "Krigging topo" onto the same grid (control points, dense solve, evaluation)
//   distance   the default interpolation onto a node grid beside the points, which no triangle
//              covers
//   mesh       "Rebuild" of a 20 x 20 electrode survey in the middle of the points (XY mesh, levels
//              and the padded 3-D mesh, its surface interpolated from a fresh triangulation)
// and the peak resident memory of the process so far.
// Goals: 250,000 points through import and check in seconds on 4 cores (run it under
// `taskset -c 0-3`), and each step's time for 80,000 at most 6 times its time for 20,000.
//
//   bench_topo_scale [--sizes 20000,80000,250000] [--line 200000] [--spiral 200000] [--runs 3]
//                    [--skip step,step]
// (a size of 0 leaves that row out).
//
// The program's worker pool (the spline's solver, whose workers also take the sums) is sized by
// the processors the system reports.
#include "bench/best_of.h"
#include "meshui/delaunay.h"
#include "meshui/mesh_constructor.h"
#include "meshui/topo_interpolation.h"
#include "meshui/topography.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// A topography file of n lines "x y elevation" written with `format`, point k from `point`.
std::string pointsFile(const fs::path& dir, const std::string& name, int n, const char* format,
                       const std::function<std::array<double, 3>(int)>& point) {
    const fs::path path = dir / (name + "_" + std::to_string(n) + ".txt");
    std::ofstream out(path, std::ios::binary);
    char line[96];
    for (int k = 0; k < n; ++k) {
        const std::array<double, 3> p = point(k);
        std::snprintf(line, sizeof line, format, p[0], p[1], p[2]);
        out << line;
    }
    return path.string();
}

/// A side x side grid of 1 m, x outer, elevations ((3 y + 7 x) mod 11) / 10 as in the reproducer.
std::string gridFile(const fs::path& dir, int side) {
    return pointsFile(dir, "topography_grid", side * side, "%.0f %.0f %.2f\n", [side](int k) {
        const int x = k / side, y = k % side;
        return std::array<double, 3>{double(x), double(y), ((3 * y + 7 * x) % 11) / 10.0};
    });
}

/// n points along y = 2 x + 1, x every 0.5 m, elevation sin(0.04 x).
std::string lineFile(const fs::path& dir, int n) {
    return pointsFile(dir, "topography_line", n, "%.1f %.1f %.12g\n", [](int k) {
        const double x = 0.5 * k;
        return std::array<double, 3>{x, 2.0 * x + 1.0, std::sin(0.04 * x)};
    });
}

/// n points on the spiral r = 20 + 10 t / (2 pi) m, t over three turns, elevation r / 10.
std::string spiralFile(const fs::path& dir, int n) {
    return pointsFile(dir, "topography_spiral", n, "%.6f %.6f %.6f\n", [n](int k) {
        const double pi = std::acos(-1.0), t = 2.0 * pi * 3.0 * k / n, r = 20.0 + 10.0 * t / (2.0 * pi);
        return std::array<double, 3>{r * std::cos(t), r * std::sin(t), r / 10.0};
    });
}

qv::ararofcomplexM nodeGrid(double x0, double y0, double width, double height) {
    qv::ararofcomplexM grid(120, qv::arofcomplexM(120));
    for (int i = 0; i < 120; ++i)
        for (int j = 0; j < 120; ++j) grid[i][j] = {x0 + i * width / 119, y0 + j * height / 119};
    return grid;
}

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

/// A 20 x 20 survey of 5 m from (x0, y0).
void survey(qv::MeshState& mesh, qv::MeshConstructor& logic, double x0, double y0) {
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            qv::datump d;
            d.u = d.x = x0 + 5.0 * i;
            d.v = d.y = y0 + 5.0 * j;
            mesh.MeshElectrodes.push_back(d);
        }
    mesh.PaddingBase = 95.0;
    logic.BuildTriangulation();
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes{20000, 80000, 250000};
    int lineSize = 200000, spiralSize = 200000;
    int runs = 3;
    std::set<std::string> skip;
    for (int a = 1; a + 1 < argc; a += 2) {
        const std::string key = argv[a], value = argv[a + 1];
        if (key == "--sizes") {
            sizes.clear();
            for (const std::string& s : split(value)) sizes.push_back(std::atoi(s.c_str()));
        } else if (key == "--line") {
            lineSize = std::atoi(value.c_str());
        } else if (key == "--spiral") {
            spiralSize = std::atoi(value.c_str());
        } else if (key == "--runs") {
            runs = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--skip") {
            for (const std::string& s : split(value)) skip.insert(s);
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("qv_topo_scale_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const char* steps[] = {"import", "check", "triangles", "linear", "spline", "distance", "mesh"};
    std::map<int, std::map<std::string, double>> ms; // grids only, for the growth ratios
    std::printf("%-7s %9s", "set", "points");
    for (const char* s : steps) std::printf(" %10s", s);
    std::printf(" %9s   (ms, best of %d; peak MB of the process so far)\n", "peak MB", runs);

    /// Every step on the points of `path`, printed as one row.
    const auto measure = [&](const char* label, const std::string& path) {
        std::map<std::string, double> row;
        const auto time = [&](const std::string& step, const std::function<void()>& f) {
            row[step] = skip.count(step) ? -1.0 : qv::bench::bestOf(runs, f);
        };
        qv::aroffloat3dM points;
        time("import", [&] {
            std::string error;
            points.clear();
            if (!qv::ReadTopographyFile(path, points, error)) std::fprintf(stderr, "%s\n", error.c_str());
        });
        if (points.empty()) {
            std::string error;
            qv::ReadTopographyFile(path, points, error);
        }
        double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
        for (const qv::float3d& p : points)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);

        qv::MeshState mesh;
        qv::SurveyState surveyState;
        qv::MeshConstructor logic(mesh, surveyState);
        mesh.TopoPoints = points;
        time("check", [&] { logic.CheckTopographyOutliers(); });

        const qv::MeshState bare = mesh; // no triangulation yet
        time("triangles", [&] {
            qv::MeshState m = bare;
            qv::delaunay::BuildTopoTriangulation(m);
        });
        qv::delaunay::BuildTopoTriangulation(mesh);
        const qv::ararofcomplexM over = nodeGrid(x0, y0, x1 - x0, y1 - y0);
        time("linear", [&] { qv::InterpolateTopography(mesh, over, 1, {false, &logic.solver()}); });
        time("spline", [&] {
            mesh.KrigingPoints.clear();
            qv::InterpolateTopography(mesh, over, 1, {true, &logic.solver()});
        });
        const qv::ararofcomplexM beside = nodeGrid(x1 + 50.0, y0, x1 - x0, y1 - y0);
        time("distance", [&] { qv::InterpolateTopography(mesh, beside, 1, {false, &logic.solver()}); });

        qv::MeshState built;
        qv::SurveyState builtSurvey;
        qv::MeshConstructor builder(built, builtSurvey);
        survey(built, builder, (x0 + x1) / 2.0 - 47.5, (y0 + y1) / 2.0 - 47.5);
        built.FreshSurvey = 0;
        const qv::MeshState start = built;
        time("mesh", [&] {
            built = start;
            built.TopoPoints = points;
            builder.SpeedButton1Click();
        });

        std::printf("%-7s %9zu", label, points.size());
        for (const char* s : steps) std::printf(" %10.0f", row[s]);
        std::printf(" %9.0f\n", peakMegabytes());
        std::fflush(stdout);
        fs::remove(path);
        return row;
    };

    for (const int wanted : sizes) {
        if (wanted <= 0) continue;
        const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(wanted))));
        ms[side * side] = measure("grid", gridFile(dir, side));
    }
    if (lineSize > 0) measure("line", lineFile(dir, lineSize));
    if (spiralSize > 0) measure("spiral", spiralFile(dir, spiralSize));
    // Growth from the smallest size to the next: time(80,000) / time(20,000) and so on.
    for (auto a = ms.begin(), b = a; a != ms.end() && ++b != ms.end(); ++a) {
        std::string label = "x";
        label += std::to_string(b->first / std::max(1, a->first));
        std::printf("%-7s %9s", "grid", label.c_str());
        for (const char* s : steps) {
            const double before = a->second[s], after = b->second[s];
            if (before > 0.0 && after > 0.0)
                std::printf(" %10.2f", after / before);
            else
                std::printf(" %10s", "-");
        }
        std::printf("   (time ratio, %d -> %d points)\n", a->first, b->first);
    }
    fs::remove_all(dir);
    return 0;
}
