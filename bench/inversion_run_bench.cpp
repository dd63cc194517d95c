// Inversion jobs of generated surveys through the quarvelin64 process: 96 electrodes over about
// 50k cells and 384 electrodes over about 200k cells (core cells grouped below the top layers,
// padding not inverted), with one worker and with one per processor. Prints the first forward and
// sensitivity pass, then one whole iteration (the regularised solve, the forward run with
// sensitivities of the updated model) split into its parts, and the engine's peak memory; for the
// total scheme on the iterative solver and for the default (secondary scheme, direct solver). The
// large survey's band (about 230k nodes, 1,456 sources) is where the substitutions dominate.
// Arguments: "small" or "large" to run one survey only.
#include "tests/support/engine_runner.h"
#include "tests/support/inversion_jobs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

using namespace qv;
using namespace qv::test;

namespace {

struct Survey {
    const char* name;
    SurveyLayout layout;
    std::size_t ownLayers; // core layers with one parameter per cell
};

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The time of the first line at or after `from` that starts with `text`.
std::chrono::steady_clock::time_point timeOf(const std::vector<EngineLine>& lines, const std::string& text,
                                             std::size_t& from) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].text.rfind(text, 0) == 0) {
            from = i;
            return lines[i].time;
        }
    return lines.back().time;
}

void runSurvey(const Survey& v) {
    const SurveyLayout& l = v.layout;
    const GridAxes g = l.grid();
    const std::size_t cells = (g.x.size() - 1) * (g.y.size() - 1) * (g.z.size() - 1);
    const CellModel rho = blockPairModel(l);
    const JobFile forward = surveyForwardJob(l, g, rho);
    std::vector<double> observed;
    {
        EngineRunner engine(QV_ENGINE_PATH);
        observed = engine.run(forward).values;
    }
    const JobCellInts parameters = coreParameters(l, g, v.ownLayers);
    const std::int32_t P = parameterCount(parameters);
    JobFile job = surveyInversionJob(forward, parameters, observed, 100.0);
    job.inversion.maxIterations = 2;
    std::printf("%s: %d electrodes, %zu cells, %zu nodes, %d parameters, %zu data, Jacobian %.0f MB\n", v.name,
                l.nx * l.ny, cells, g.nodeCount(), P, observed.size(), 4.0 * P * observed.size() / 1e6);

    // The total scheme on the iterative solver, then the default (secondary scheme, direct solver).
    for (const bool road : {false, true})
        for (bool single : {true, false}) {
            job.secondaryScheme = road;
            job.iterativeSolver = !road;
            if (single) std::printf(" %s\n", road ? "default: secondary scheme, direct solver" : "total scheme, iterative solver");
            if (single && road && std::getenv("BENCH_DIRECT_SINGLE") == nullptr && g.nodeCount() > 100000) {
                std::printf("   1 worker(s): skipped (BENCH_DIRECT_SINGLE=1 runs the band factorisation on one worker)\n");
                continue;
            }
            EngineRunner engine(QV_ENGINE_PATH, single);
            const std::string stop = engine.folder() + "/stop.tmp";
            // The run ends at the first stop test of the second iteration.
            const InversionResult r = engine.runInversion(
                job, [&](const std::string& line) {
                    if (line.rfind("[[mdupdate]", 0) == 0) std::ofstream(stop) << "";
                },
                std::chrono::seconds(7200));
            const long peakKb = engine.stop();
            std::size_t at = 0;
            const auto start = r.lines.front().time;
            std::string workers = "?";
            for (const EngineLine& e : r.lines)
                if (e.text.rfind("[[status]ncores = ", 0) == 0) workers = e.text.substr(18);
            const auto iteration = timeOf(r.lines, "[[status]Iteration 1", at);
            const auto forwardRun = timeOf(r.lines, "[[status]Forward modeling", at);
            const auto update = timeOf(r.lines, "[[mdupdate]", at);
            std::printf("  %2s worker(s): first forward + sensitivities %7.2f s | iteration %7.2f s = "
                        "transforms and solve %6.2f s + forward and sensitivities %7.2f s | peak %6.0f MB\n",
                        workers.c_str(), seconds(start, iteration), seconds(iteration, update), seconds(iteration, forwardRun),
                        seconds(forwardRun, update), peakKb / 1024.0);
            std::fflush(stdout);
        }
}

} // namespace

int main(int argc, char** argv) {
    // 12 x 8 and 24 x 16 electrodes 2 m apart; 0.6 m core cells to 8 and 16 m depth, six padding
    // cells growing by 1.5 on every side but the top.
    const Survey surveys[] = {
        {"small", {12, 8, 2.0, 0.6, 8.0, 6, 1.5, 8.0}, 6},
        {"large", {24, 16, 2.0, 0.6, 16.0, 6, 1.5, 8.0}, 8},
    };
    for (const Survey& v : surveys)
        if (argc < 2 || std::strcmp(argv[1], v.name) == 0) runSurvey(v);
    return 0;
}
