// The calculation a user gets without touching a setting (secondary scheme, direct solver) at the
// sizes where the band substitutions dominate, through the quarvelin64 process:
//   contact    10 x 10 electrodes 2 m apart over a 10 : 1 vertical contact midway between two
//              columns, six cells per spacing (about 150k nodes, 100 current electrodes);
//   grid       24 x 24 electrodes over the same contact midway between the middle columns, two
//              cells per spacing (about 150k nodes, 576 current electrodes);
//   inversion  16 x 16 electrodes, three iterations from a uniform start model over a conductive
//              and a resistive block (about 70k nodes, 256 current electrodes).
// Prints the wall time, the engine's peak memory and, for the forward jobs, the error against the
// analytic potential. With a second engine (an earlier build, say) every job runs on both, one
// after the other, and the ratio of the times and of the peaks is added: the cost of a change
// measured side by side. Run it under `taskset` to fix the cores both engines get.
//
// With BENCH_JOBS="thousand": 32 x 32 electrodes 2 m apart (about 65k parameters and 8k data)
// inverted for ten iterations, the largest survey the program is meant for.
//
// Usage: bench_default_road [OTHER_ENGINE] (BENCH_JOBS="contact grid inversion" picks jobs)

#include "tests/engine/forward/accuracy_jobs.h"
#include "tests/support/engine_runner.h"
#include "tests/support/inversion_jobs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace qv;
using namespace qv::test;

struct Outcome {
    double seconds = 0.0;
    double factor = 0.0; // forward jobs: from the assembly to the factorisation's last step line
    long peakKb = 0;
    Errors errors;
    std::string workers = "?";
    int iterations = 0; // inversions: the model updates written
};

double secondsOf(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

std::string workersOf(const std::vector<EngineLine>& lines) {
    for (const EngineLine& e : lines)
        if (e.text.rfind("[[status]ncores = ", 0) == 0) return e.text.substr(18);
    return "?";
}

// One forward job on a fresh engine, so that its peak is this job's own.
Outcome forward(const std::string& engine, const JobFile& job, const Survey& s,
                const std::function<double(const Point&, const Point&)>& potential) {
    EngineRunner runner(engine);
    const EngineResult r = runner.run(job, std::chrono::seconds(3600));
    Outcome o;
    o.seconds = secondsOf(r.handedOver, r.finished);
    // The assembly prints step 0; the factorisation's steps run to about 60, the sources' above.
    std::chrono::steady_clock::time_point assembly{}, sources{};
    for (const EngineLine& line : r.lines) {
        if (line.text.rfind("[[step] ", 0) != 0) continue;
        const double v = std::atof(line.text.c_str() + 8);
        if (assembly == std::chrono::steady_clock::time_point{}) {
            assembly = line.time;
        } else if (v > 60.0) {
            break;
        } else {
            sources = line.time; // the factorisation's last step so far
        }
    }
    o.factor = sources > assembly ? secondsOf(assembly, sources) : 0.0;
    if (std::getenv("BENCH_LINES") != nullptr)
        for (const EngineLine& line : r.lines) std::printf("  %8.3f %s\n", secondsOf(r.handedOver, line.time), line.text.c_str());
    o.errors = errorsOf(r.values, job, s, potential);
    o.workers = workersOf(r.lines);
    o.peakKb = runner.stop();
    return o;
}

Outcome inversion(const std::string& engine, const JobFile& job) {
    EngineRunner runner(engine);
    const auto start = std::chrono::steady_clock::now();
    const InversionResult r = runner.runInversion(job, {}, std::chrono::seconds(3600));
    Outcome o;
    o.seconds = secondsOf(start, std::chrono::steady_clock::now());
    o.workers = workersOf(r.lines);
    for (const EngineLine& line : r.lines)
        if (line.text.rfind("[[mdupdate]", 0) == 0) ++o.iterations;
    o.peakKb = runner.stop();
    return o;
}

void print(const char* job, const char* which, const Outcome& o, const Outcome* base, bool errors) {
    std::printf("%-10s %-6s %8s %9.2f %9.2f %9.0f", job, which, o.workers.c_str(), o.seconds, o.factor, o.peakKb / 1024.0);
    if (errors)
        std::printf(" %9.3f %9.3f", 100 * o.errors.rms, 100 * o.errors.max);
    else
        std::printf(" %9s %9s", "-", "-");
    if (base != nullptr)
        std::printf(" %9.2fx %9.2fx", o.seconds / base->seconds,
                    static_cast<double>(o.peakKb) / static_cast<double>(base->peakKb));
    if (o.iterations > 0) std::printf("  (%d iterations)", o.iterations);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::string other = argc > 1 ? argv[1] : "";
    const char* jobsEnv = std::getenv("BENCH_JOBS");
    const std::string jobs = jobsEnv != nullptr ? jobsEnv : "contact grid inversion";
    std::printf("%-10s %-6s %8s %9s %9s %9s %9s %9s %10s %10s\n", "job", "engine", "workers", "wall s", "factor s", "peak MiB",
                "rms err%", "max err%", "this/other", "peak ratio");
    auto both = [&](const char* name, const std::function<Outcome(const std::string&)>& run, bool errors) {
        const Outcome mine = run(QV_ENGINE_PATH);
        if (other.empty()) {
            print(name, "this", mine, nullptr, errors);
            return;
        }
        const Outcome then = run(other);
        print(name, "other", then, nullptr, errors);
        print(name, "this", mine, &then, errors);
    };

    if (jobs.find("contact") != std::string::npos) {
        const GridAxes g = programGrid(0, 18, 0, 18, 2.0, 1, 6, 10);
        auto rho = [](double x, double, double) { return x < 9.0 ? 10.0 : 100.0; };
        JobFile job = gridJob(g, rho, true, false);
        job.iterationLimit = 100;
        job.solverTolerance = 1e-8;
        const Survey s = addGridDipoles(g, job, 10, 10, 2.0, 4);
        std::printf("contact: %zu nodes, w %zu, %zu sources\n", g.nodeCount(), g.y.size() * g.z.size() + g.z.size() + 1,
                    job.sources.size());
        both("contact", [&](const std::string& e) {
            return forward(e, job, s, [](const Point& a, const Point& b) { return contactPotential(10.0, 100.0, 9.0, a, b); });
        }, true);
    }
    if (jobs.find("grid") != std::string::npos) {
        const GridAxes g = programGrid(0, 46, 0, 46, 2.0, 26, 2, 8);
        JobFile job = gridJob(g, [](double x, double, double) { return x < 23.0 ? 10.0 : 100.0; }, true, false);
        job.iterationLimit = 100;
        job.solverTolerance = 1e-8;
        const Survey s = addGridDipoles(g, job, 24, 24, 2.0, 4);
        std::printf("grid: %zu nodes, w %zu, %zu sources\n", g.nodeCount(), g.y.size() * g.z.size() + g.z.size() + 1,
                    job.sources.size());
        both("grid", [&](const std::string& e) {
            return forward(e, job, s, [](const Point& a, const Point& b) { return contactPotential(10.0, 100.0, 23.0, a, b); });
        }, true);
    }
    if (jobs.find("inversion") != std::string::npos) {
        const SurveyLayout l{16, 16, 2.0, 2.0 / 3.0, 8.0, 6, 1.5, 12.0};
        const GridAxes g = l.grid();
        const CellModel rho = blockPairModel(l);
        JobFile forwardJob = surveyForwardJob(l, g, rho);
        std::vector<double> observed;
        {
            EngineRunner engine(QV_ENGINE_PATH);
            observed = engine.run(forwardJob, std::chrono::seconds(3600)).values;
        }
        JobFile job = surveyInversionJob(forwardJob, coreParameters(l, g, 6), observed, 100.0);
        job.secondaryScheme = true;
        job.iterativeSolver = false;
        job.inversion.maxIterations = 3;
        std::printf("inversion: %zu nodes, w %zu, %zu sources, %zu data\n", g.nodeCount(),
                    g.y.size() * g.z.size() + g.z.size() + 1, job.sources.size(), dataCountOf(job));
        both("inversion", [&](const std::string& e) { return inversion(e, job); }, false);
    }
    if (jobs.find("thousand") != std::string::npos) {
        // 1,024 electrodes: one parameter a cell down to 15 m, 2 x 2 x 2 blocks below.
        const SurveyLayout l{32, 32, 2.0, 1.0, 16.0, 6, 1.5, 4.0};
        const GridAxes g = l.grid();
        JobFile forwardJob = surveyForwardJob(l, g, blockPairModel(l));
        forwardJob.secondaryScheme = true;
        forwardJob.iterativeSolver = false;
        std::vector<double> observed;
        {
            EngineRunner engine(QV_ENGINE_PATH);
            observed = engine.run(forwardJob, std::chrono::seconds(3600)).values;
        }
        const JobCellInts parameters = coreParameters(l, g, 15);
        const std::int32_t P = parameterCount(parameters);
        JobFile job = surveyInversionJob(forwardJob, parameters, observed, 100.0);
        job.inversion.maxIterations = 10;
        std::printf("thousand: %zu nodes, w %zu, %zu sources, %zu data, %d parameters, 10 iterations\n", g.nodeCount(),
                    g.y.size() * g.z.size() + g.z.size() + 1, job.sources.size(), dataCountOf(job), P);
        both("thousand", [&](const std::string& e) { return inversion(e, job); }, false);
    }
    return 0;
}
