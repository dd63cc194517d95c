// Topography at the scale of an elevation grid: square grids of 1 m (the pattern of the shared
// reproducer topography_grid_10000.txt, "x y e" with x outer) of about 20,000, 80,000 and 250,000
// points through every step of the topography road, each the fastest of a few runs:
//   import     the file read into points
//   check      the consistency check (every point predicted from all others; no question asked)
//   triangles  the Delaunay triangulation of the points
//   linear     the default interpolation over the triangles onto a 120 x 120 node grid
//   spline     "Krigging topo" onto the same grid (control points, dense solve, evaluation)
//   distance   the inverse-distance fill of all points (a node grid beside the points, which no
//              triangle covers)
//   mesh       "Rebuild" of a 20 x 20 electrode survey on the points (XY mesh, levels and the
//              padded 3-D mesh, its surface interpolated from a fresh triangulation)
// Goals: 250,000 points through import and check in seconds on 4 cores (run it under
// `taskset -c 0-3`), and each step's time for 80,000 at most 6 times its time for 20,000.
//
//   bench_topo_scale [--sizes 20000,80000,250000] [--runs 3] [--skip step,step]
//
// The program's worker pool (the spline's solver, whose workers also take the sums) is sized by
// the processors the system reports.
#include "bench/best_of.h"
#include "meshui/delaunay.h"
#include "meshui/mesh_constructor.h"
#include "meshui/topo_interpolation.h"
#include "meshui/topography.h"

#include <unistd.h>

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

/// A side x side grid of 1 m, x outer, elevations ((3 y + 7 x) mod 11) / 10 as in the reproducer.
std::string gridFile(const fs::path& dir, int side) {
    const fs::path path = dir / ("topography_grid_" + std::to_string(side * side) + ".txt");
    std::ofstream out(path, std::ios::binary);
    char line[64];
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y) {
            std::snprintf(line, sizeof line, "%d %d %.2f\n", x, y, ((3 * y + 7 * x) % 11) / 10.0);
            out << line;
        }
    return path.string();
}

qv::ararofcomplexM nodeGrid(double x0, double y0, double size) {
    qv::ararofcomplexM grid(120, qv::arofcomplexM(120));
    for (int i = 0; i < 120; ++i)
        for (int j = 0; j < 120; ++j) grid[i][j] = {x0 + i * size / 119, y0 + j * size / 119};
    return grid;
}

/// A 20 x 20 survey of 5 m from (10, 10), inside every grid measured.
void survey(qv::MeshState& mesh, qv::MeshConstructor& logic) {
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            qv::datump d;
            d.u = d.x = 10.0 + 5.0 * i;
            d.v = d.y = 10.0 + 5.0 * j;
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
    int runs = 3;
    std::set<std::string> skip;
    for (int a = 1; a + 1 < argc; a += 2) {
        const std::string key = argv[a], value = argv[a + 1];
        if (key == "--sizes") {
            sizes.clear();
            for (const std::string& s : split(value)) sizes.push_back(std::atoi(s.c_str()));
        } else if (key == "--runs") {
            runs = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--skip") {
            for (const std::string& s : split(value)) skip.insert(s);
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("qv_topo_scale_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const char* steps[] = {"import", "check", "triangles", "linear", "spline", "distance", "mesh"};
    std::map<int, std::map<std::string, double>> ms;
    std::printf("%9s", "points");
    for (const char* s : steps) std::printf(" %10s", s);
    std::printf("   (ms, best of %d)\n", runs);
    for (const int wanted : sizes) {
        const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(wanted))));
        const std::string path = gridFile(dir, side);
        auto& row = ms[side * side];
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
        const double extent = side - 1.0;
        const qv::ararofcomplexM over = nodeGrid(0.0, 0.0, extent);
        time("linear", [&] { qv::InterpolateTopography(mesh, over, 1, {false, &logic.solver()}); });
        time("spline", [&] {
            mesh.KrigingPoints.clear();
            qv::InterpolateTopography(mesh, over, 1, {true, &logic.solver()});
        });
        const qv::ararofcomplexM beside = nodeGrid(extent + 50.0, 0.0, extent);
        time("distance", [&] { qv::InterpolateTopography(mesh, beside, 1, {false, &logic.solver()}); });

        qv::MeshState built;
        qv::SurveyState builtSurvey;
        qv::MeshConstructor builder(built, builtSurvey);
        survey(built, builder);
        built.FreshSurvey = 0;
        const qv::MeshState start = built;
        time("mesh", [&] {
            built = start;
            built.TopoPoints = points;
            builder.SpeedButton1Click();
        });

        std::printf("%9d", side * side);
        for (const char* s : steps) std::printf(" %10.0f", row[s]);
        std::printf("\n");
        std::fflush(stdout);
        fs::remove(path);
    }
    // Growth from the smallest size to the next: time(80,000) / time(20,000) and so on.
    for (auto a = ms.begin(), b = std::next(ms.begin()); a != ms.end() && b != ms.end(); ++a, ++b) {
        std::string label = "x";
        label += std::to_string(b->first / std::max(1, a->first));
        std::printf("%9s", label.c_str());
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
