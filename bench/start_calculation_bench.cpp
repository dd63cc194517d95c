// The calculation a new project starts with, against the one it started with before, on the same
// meshes: forward jobs through the quarvelin64 process on surveys like the example (10 x 8
// electrodes 2 m apart, dipole-dipole n = 1..4 both ways along rows and columns) on a grid of two
// cells per electrode spacing (as the mesh constructor proposes), for the total and the secondary
// scheme, direct and iterative solver. Prints the wall time of the fastest of three runs, the ratio
// secondary / total, and the errors against the analytic potentials of a uniform ground, of a
// 10 : 1 vertical contact midway between two electrode columns and of a resistive top (200 over
// 20 ohm m, its base on the level nearest 1 m).
//
// With a second engine (an earlier build, say) every row runs on both, and the times and errors of
// the other one and the ratio of the times are added: the forward cost before and after a change.
//
// Usage: bench_start_calculation [runs, default 3] [OTHER_ENGINE]

#include "bench/best_of.h"
#include "tests/engine/forward/accuracy_jobs.h"
#include "tests/support/engine_runner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

namespace {

using namespace qv;
using namespace qv::test;

double contact(const Point& s, const Point& p) {
    return contactPotential(10.0, 100.0, 9.0, s, p);
}

enum class Model { Uniform, Contact, Layers };

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    EngineRunner engine(QV_ENGINE_PATH);
    std::unique_ptr<EngineRunner> other = argc > 2 ? std::make_unique<EngineRunner>(argv[2]) : nullptr;
    const GridAxes g = programGrid(0, 18, 0, 14, 2.0, 10);
    std::printf("grid %zu x %zu x %zu = %zu nodes, 80 electrodes\n", g.x.size(), g.y.size(), g.z.size(), g.nodeCount());
    std::printf("%-8s %-9s %-10s %9s %9s %10s %10s", "model", "solver", "scheme", "wall ms", "ratio", "rms err%", "max err%");
    if (other) std::printf(" %9s %10s %10s %9s", "other ms", "rms err%", "max err%", "this/other");
    std::printf("\n");
    const double base = nearestLevel(g, 1.0);
    auto rho = [&](Model m) {
        return [m, base](double x, double, double z) {
            if (m == Model::Contact) return x < 9.0 ? 10.0 : 100.0;
            if (m == Model::Layers) return z < base ? 200.0 : 20.0;
            return 100.0;
        };
    };
    auto errors = [&](Model m, const std::vector<double>& values, const JobFile& job, const Survey& s) {
        if (m == Model::Contact) return errorsOf(values, job, s, contact);
        if (m == Model::Layers)
            return errorsOf(values, job, s, [&](const Point& a, const Point& b) {
                return twoLayerPotential(200.0, 20.0, base, distance(a, b));
            });
        return errorsOf(values, job, s, halfSpace(100.0));
    };
    for (const Model model : {Model::Uniform, Model::Contact, Model::Layers})
        for (const bool iterative : {false, true}) {
            double totalMs = 0.0;
            for (const bool secondary : {false, true}) {
                JobFile job = gridJob(g, rho(model), secondary, iterative);
                job.iterationLimit = 100;  // the program's start values
                job.solverTolerance = 1e-8;
                const Survey s = addGridDipoles(g, job, 10, 8, 2.0, 4);
                std::vector<double> values;
                const double ms = bench::bestOf(runs, [&] { values = engine.run(job).values; });
                const Errors e = errors(model, values, job, s);
                if (!secondary) totalMs = ms;
                const char* name = model == Model::Contact ? "contact" : model == Model::Layers ? "layers" : "uniform";
                std::printf("%-8s %-9s %-10s %9.1f %9s %10.3f %10.3f", name, iterative ? "iterative" : "direct",
                            secondary ? "secondary" : "total", ms,
                            secondary ? (std::to_string(ms / totalMs).substr(0, 4) + "x").c_str() : "", 100 * e.rms,
                            100 * e.max);
                if (other) {
                    std::vector<double> then;
                    const double otherMs = bench::bestOf(runs, [&] { then = other->run(job).values; });
                    const Errors o = errors(model, then, job, s);
                    std::printf(" %9.1f %10.3f %10.3f %9.2fx", otherMs, 100 * o.rms, 100 * o.max, ms / otherMs);
                }
                std::printf("\n");
            }
        }
    std::printf("peak memory of the engine: %ld MiB\n", engine.stop() / 1024);
    return 0;
}
