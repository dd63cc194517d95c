// Forward jobs on generated surveys through the quarvelin64 process: 96 surface electrodes on a
// 12 x 8 grid, homogeneous ground, dipole-dipole and pole-dipole data, on meshes of about 30k,
// 150k and 500k nodes; the total scheme on the direct and the iterative solver, and the default
// (secondary scheme, direct solver), one worker and all workers. bench_default_road times the
// default at 576 sources over a contact against an earlier engine. Prints
// wall time, time per current electrode, peak memory and the error against the half-space, and,
// where a CHOLMOD reference solver is given (REFSOLVE = path of refsolve's executable), its time on
// the same job file and the ratio engine / reference.
//
// Usage: bench_forward_jobs [sizes: S M L; default all]. Environment: BENCH_TOLERANCE and
// BENCH_ITERATIONS (the iterative solver's tolerance and limit, default 1e-12 and 1000), REFSOLVE (the reference is
// built outside the project: ../shared/tools/refsolve, see its README; it needs
// libsuitesparse-dev and libopenblas-dev), BENCH_SKIP (runs to leave out by name, e.g.
// "L-direct-1 L-direct-8": the direct solver's band at L is about 9 GB and 1e13 operations).
// The reference is only a yardstick with a fast BLAS under CHOLMOD: with the reference BLAS
// (libblas3) it is several times slower and the ratios flatter the engine. The BLAS it reports is
// printed, and a run without OpenBLAS is marked.
// The times per source come from the engine's step lines; the setup column is the job reading and
// grid set-up, the factor column the banded factorisation (the iterative preconditioner is not
// reported separately and counts into the source phase).

#include "tests/support/engine_runner.h"
#include "tests/support/forward_jobs.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace qv;
using namespace qv::test;

struct Size {
    const char* name;
    int cellsPerSpacing;
    int pad;
    double coreDepth;
};

constexpr double kSpacing = 2.0;
constexpr int kAlongX = 12, kAlongY = 8;

struct Survey {
    JobFile job;
    std::vector<Point> at;
    std::size_t nodes = 0;
    std::int64_t halfBand = 0;
};

Survey makeSurvey(const Size& size, bool iterative) {
    const double h = kSpacing / size.cellsPerSpacing;
    const GridAxes g{paddedAxis(0, kSpacing * (kAlongX - 1), h, size.pad, 1.5),
                     paddedAxis(0, kSpacing * (kAlongY - 1), h, size.pad, 1.5), depthAxis(size.coreDepth, h, size.pad, 1.5)};
    Survey s;
    s.nodes = g.nodeCount();
    s.halfBand = static_cast<std::int64_t>(g.y.size() * g.z.size() + g.z.size() + 1);
    s.job = gridJob(g, [](double, double, double) { return 100.0; }, false, iterative);
    // The program's defaults are 100 iterations and 1e-8; the comparison with the direct reference
    // runs where the iterative answer matches the direct one (BENCH_TOLERANCE, BENCH_ITERATIONS).
    const char* tolerance = std::getenv("BENCH_TOLERANCE");
    const char* limit = std::getenv("BENCH_ITERATIONS");
    s.job.iterationLimit = limit != nullptr ? std::atoi(limit) : 1000;
    s.job.solverTolerance = tolerance != nullptr ? std::atof(tolerance) : 1e-12;
    for (int j = 0; j < kAlongY; ++j)
        for (int i = 0; i < kAlongX; ++i) {
            s.at.push_back({kSpacing * i, kSpacing * j, 0.0});
            s.job.electrodes.push_back(electrodeAt(g, kSpacing * i, kSpacing * j, 0.0));
        }
    for (int j = 0; j < kAlongY; ++j)
        for (int i = 0; i < kAlongX; ++i) {
            const int e = j * kAlongX + i;
            JobSource dd, pd;
            dd.a = e;
            dd.b = e + 1;
            pd.a = e;
            pd.b = -1;
            for (int n = 1; n <= 3; ++n) {
                if (i + 2 + n < kAlongX) dd.data.push_back(datum(e + 1 + n, e + 2 + n));
                if (i + 1 + n < kAlongX) pd.data.push_back(datum(e + n, e + n + 1));
            }
            if (!dd.data.empty()) s.job.sources.push_back(dd);
            if (!pd.data.empty()) s.job.sources.push_back(pd);
        }
    return s;
}

struct Reference {
    double seconds = 0.0; // -1 when it could not be run
    long rssKb = 0;
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Phases of a job from its output lines: set-up (reading, element matrices, allocation) ends with
// the first step line (the assembly's 0); the factorisation (direct) or the preconditioner
// (iterative) ends where the source phase begins; the source phase is taken from the step lines the
// workers print as electrodes finish, their spread scaled to n electrodes (the first line comes one
// electrode's time after the phase began).
struct Phases {
    double setup = 0.0, factor = 0.0, sources = 0.0;
};

Phases phasesOf(const EngineResult& r, bool direct, std::size_t electrodes) {
    Phases p;
    std::vector<std::chrono::steady_clock::time_point> at;
    std::chrono::steady_clock::time_point assembly{};
    bool started = false;
    for (const EngineLine& line : r.lines) {
        if (line.text.rfind("[[step] ", 0) != 0) continue;
        const double v = std::atof(line.text.c_str() + 8);
        if (!started) {
            assembly = line.time;
            started = true;
            continue;
        }
        if (direct ? v > 60.0 : v > 0.0) at.push_back(line.time);
    }
    const double total = seconds(r.finished - r.handedOver);
    if (!started || at.size() < 2) {
        p.sources = total;
        return p;
    }
    p.setup = seconds(assembly - r.handedOver);
    p.sources = seconds(at.back() - at.front()) * static_cast<double>(electrodes) / static_cast<double>(at.size() - 1);
    p.factor = std::max(0.0, seconds(at.back() - assembly) - p.sources);
    return p;
}

double rmsError(const Survey& s, const std::vector<double>& values) {
    double sum = 0.0;
    std::size_t n = 0;
    auto v = [](const Point& a, const Point& b) { return halfSpacePotential(100.0, a, b); };
    for (const JobSource& src : s.job.sources)
        for (const JobDatum& d : src.data) {
            const double e = values.at(n++) / fourPoint(v, s.at, src.a, src.b, d.m, d.n) - 1.0;
            sum += e * e;
        }
    return std::sqrt(sum / static_cast<double>(n));
}

// Total wall time of refsolve on `job`, -1 when it cannot be run; `blas` gets its BLAS line.
double referenceTime(const std::string& refsolve, const std::string& job, int threads, long* rssKb, std::string* blas) {
    const std::string command = refsolve + " " + job + " --threads " + std::to_string(threads) + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return -1.0;
    char line[1024];
    double total = -1.0;
    while (std::fgets(line, sizeof line, p) != nullptr) {
        const std::string text(line);
        const auto wall = text.find("total wall");
        if (wall != std::string::npos) {
            const auto digits = text.find_first_of("0123456789", wall);
            if (digits != std::string::npos) total = std::atof(text.c_str() + digits);
        }
        if (text.rfind("blas", 0) == 0) *blas = text.substr(0, text.find_last_not_of("\r\n") + 1);
        const auto rss = text.find("peak RSS");
        if (rss != std::string::npos) {
            const auto digits = text.find_first_of("0123456789", rss);
            if (digits != std::string::npos) *rssKb = static_cast<long>(std::atof(text.c_str() + digits) * 1024.0);
        }
    }
    ::pclose(p);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    const Size sizes[] = {{"S", 2, 8, 16.0}, {"M", 4, 12, 14.0}, {"L", 6, 16, 16.0}};
    std::string wanted = "S M L";
    if (argc > 1) {
        wanted.clear();
        for (int i = 1; i < argc; ++i) wanted += std::string(argv[i]) + " ";
    }
    const char* skipEnv = std::getenv("BENCH_SKIP");
    const std::string skip = skipEnv != nullptr ? skipEnv : "";
    const char* refEnv = std::getenv("REFSOLVE");
    const std::string refsolve = refEnv != nullptr ? refEnv : "";
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    bool blasShown = false;

    std::printf("%-4s %-9s %7s %8s %6s %9s %7s %8s %9s %10s %9s %8s %10s %7s\n", "size", "solver", "threads", "nodes", "w",
                "wall s", "setup", "factor", "s/source", "peak MiB", "rms err%", "ref s", "ref MiB", "ratio");
    for (const Size& size : sizes) {
        if (wanted.find(size.name) == std::string::npos) continue;
        std::array<Reference, 2> references{};
        // The total scheme on both solvers (the reference's own), then what a user gets without
        // touching a setting: the secondary scheme on the direct solver.
        struct Road {
            bool iterative, secondary;
            const char* name;
        };
        for (const Road road : {Road{false, false, "direct"}, Road{true, false, "iterative"}, Road{false, true, "default"}}) {
            const bool iterative = road.iterative;
            Survey s = makeSurvey(size, iterative);
            s.job.secondaryScheme = road.secondary;
            std::string jobPath;
            if (!refsolve.empty() && !road.secondary) {
                // refsolve solves the total scheme with the direct method whatever A3 says; one file
                // serves both solvers.
                jobPath = std::string("/tmp/qv_forward_bench_") + size.name + ".bin";
                writeFileAtomically(jobPath, encodeJob(s.job));
            }
            for (const unsigned threads : {1u, cores}) {
                const std::string name = std::string(size.name) + "-" + road.name + "-" + std::to_string(threads);
                if (!skip.empty() && skip.find(name) != std::string::npos) {
                    std::printf("%-4s %-9s %7u   skipped\n", size.name, road.name, threads);
                    continue;
                }
                auto engine = std::make_unique<EngineRunner>(QV_ENGINE_PATH, threads == 1);
                const EngineResult r = engine->run(s.job, std::chrono::seconds(7200));
                const long rss = engine->stop();
                const double wall = seconds(r.finished - r.handedOver);
                const Phases phases = phasesOf(r, !iterative, s.job.electrodes.size());
                const double perSource = phases.sources / static_cast<double>(s.job.electrodes.size());
                // One reference run per size and thread count serves both solvers.
                Reference& ref = references[threads == 1 ? 0 : 1];
                if (!jobPath.empty() && !road.secondary && ref.seconds == 0.0) {
                    std::string blas;
                    ref.seconds = referenceTime(refsolve, jobPath, static_cast<int>(threads), &ref.rssKb, &blas);
                    if (!blasShown && !blas.empty()) {
                        std::printf("reference %s%s\n", blas.c_str(),
                                    blas.find("OpenBLAS") == std::string::npos
                                        ? "  (not OpenBLAS: install libopenblas-dev, or the ratios flatter the engine)"
                                        : "");
                        blasShown = true;
                    }
                }
                std::printf("%-4s %-9s %7u %8zu %6lld %9.2f %7.2f %8.2f %9.4f %10.0f %9.3f", size.name, road.name, threads,
                            s.nodes,
                            static_cast<long long>(iterative ? 26 : s.halfBand), wall, phases.setup, phases.factor, perSource,
                            rss / 1024.0, 100.0 * rmsError(s, r.values));
                if (ref.seconds > 0.0 && !road.secondary)
                    std::printf(" %8.2f %10.0f %7.2f\n", ref.seconds, ref.rssKb / 1024.0, wall / ref.seconds);
                else
                    std::printf(" %8s %10s %7s\n", "-", "-", "-");
                std::fflush(stdout);
            }
        }
        std::remove((std::string("/tmp/qv_forward_bench_") + size.name + ".bin").c_str());
    }
    return 0;
}
