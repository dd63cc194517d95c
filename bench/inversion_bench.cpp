// Times of the inversion's hot loops on a grid of about 90 000 nodes with one parameter per cell:
// the sensitivity step of one electrode group (48 electrodes, about 800 dipole-dipole data), the
// scaling of the Jacobian by the chain-rule factors, and the regularisation product (norm L0,
// diagonal filter); with one worker and with one per processor, and the peak memory.
#include "engine/frame/job_reader.h"
#include "engine/frame/setup_steps.h"
#include "engine/frame/worker_pool.h"
#include "engine/inversion/data_misfit.h"
#include "engine/inversion/model_parameters.h"
#include "engine/inversion/regularisation.h"
#include "engine/inversion/roughness_operator.h"
#include "engine/inversion/sensitivity.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace qv::engine;

// Reads the process's high-water mark, which never falls again, so a call covers everything
// allocated before it. Linux reports ru_maxrss in kilobytes, hence the division by 1024.
double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Runs f once and returns elapsed time on a monotonic clock, so work spread over several threads
// counts as wall time, not as a sum over threads.
template <class F> double seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Gives 60 x 60 x 25 = 90,000 nodes and 59 x 59 x 24 = 83,544 cells.
constexpr int kNx = 60, kNy = 60, kNz = 25, kElectrodes = 48;

// Expects freshly constructed states: the sources are appended, so a second call on the same state
// would double the data.
void buildState(EngineState& s, InversionState& inv) {
    s.IterativeSolver = false;
    s.JobMode = 1;
    s.JointRun = false;
    s.NodeGrid.assign(kNx, araroffloat3dM(kNy, aroffloat3dM(kNz)));
    s.EngineNodeDepths.assign(static_cast<std::size_t>(kNx) * kNy * kNz, 0.0f);
    for (int i = 0; i < kNx; ++i)
        for (int j = 0; j < kNy; ++j)
            for (int k = 0; k < kNz; ++k) {
                auto& p = s.NodeGrid[i][j][k];
                p.x = i;
                p.y = j;
                // Layers thicken with depth: k = 1 lies at 0.525, k = 2 at 1.1025 and k = 24 at
                // about 38.7.
                p.z = k * 0.5 * std::pow(1.05, k);
                // Depth runs fastest, then y, then x: node (1, 0, 0) is 1500 and the last is
                // 89,999, which just fits EngineNodeDepths.
                p.node = (i * kNy + j) * kNz + k;
                s.EngineNodeDepths[static_cast<std::size_t>(p.node)] = static_cast<float>(p.z);
            }
    // Cells lie between nodes, so each axis has one entry fewer than the node grid.
    s.EngineModels[0].assign(kNx - 1, ararofdoubleM(kNy - 1, arofdoubleM(kNz - 1, 100.0)));
    s.EngineModels[1].assign(kNx - 1, ararofdoubleM(kNy - 1, arofdoubleM(kNz - 1, 0.0)));
    s.CellOffsetXY = 0;
    s.SourceCentre = {30.0, 30.0, 0.0};
    BuildElementMatrices(s);
    s.ParameterMap.assign(kNx - 1, ararofintM(kNy - 1, arofintM(kNz - 1)));
    // Numbers the cells from 0 without gaps, depth fastest, so no two cells share a parameter; the
    // last is 83,543.
    for (int i = 0; i < kNx - 1; ++i)
        for (int j = 0; j < kNy - 1; ++j)
            for (int k = 0; k < kNz - 1; ++k) s.ParameterMap[i][j][k] = (i * (kNy - 1) + j) * (kNz - 1) + k;
    BuildParamCells(s, inv);
    ElementParamIndex(s, inv);

    // 48 electrodes along a line; dipole-dipole sources of lengths 1 to 4, six receivers each.
    s.EngineElectrodes.resize(kElectrodes);
    s.ElectrodeGroups = {arofintM(kElectrodes)};
    for (int e = 0; e < kElectrodes; ++e) s.ElectrodeGroups[0][static_cast<std::size_t>(e)] = e;
    for (int length = 1; length <= 4; ++length)
        for (int a = 0; a + 2 * length + 1 < kElectrodes; ++a) {
            Source src;
            src.A = a;
            src.B = a + length;
            // The spacing grows with the dipole length, and the bound drops receivers beyond the
            // last electrode. With length 2 and A = 10, B is 12, the first pair is 14 and 16, and
            // the sixth is 24 and 26.
            for (int n = 1; n <= 6 && a + (n + 2) * length < kElectrodes; ++n) {
                datrec d;
                d.M = a + (n + 1) * length;
                d.N = a + (n + 2) * length;
                d.Observed = 1.0;
                d.Response = 1.0;
                d.Weight = 1.0;
                src.Data.push_back(d);
            }
            s.EngineSources.push_back(src);
        }
    PrepareInversionData(s);
    s.DataCount = CountData(s);
    s.Solutions.assign(kElectrodes, fparoffloatM(static_cast<std::size_t>(s.NodeCount)));
    // Stands in for solved potentials with a cheap formula. The denominator is at least 1, so
    // nothing divides by zero; for electrode 3, node 60 gets 1 and node 61 gets 0.5.
    for (int e = 0; e < kElectrodes; ++e)
        for (int node = 0; node < s.NodeCount; ++node)
            s.Solutions[static_cast<std::size_t>(e)][static_cast<std::size_t>(node)] =
                static_cast<float>(1.0 / (1.0 + std::fabs(node % 997 - 20.0 * e)));
}

} // namespace

int main() {
    EngineState s;
    InversionState inv;
    buildState(s, inv);
    std::printf("inversion, %d x %d x %d nodes, %d parameters, %d data\n", kNx, kNy, kNz, s.ParameterCount, s.DataCount);
    // hardware_concurrency may return 0 when the count is unknown, so at least one worker is kept.
    // With a single processor the loop below measures one worker twice.
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int workers : {1, all}) {
        WorkerPool pool(workers);
        s.Pool = &pool;
        AllocSensitivity(s, inv);
        // Keeps the shorter of two runs to damp noise; one of them also times its own
        // AllocSensitivity call.
        const double sensitivity = std::min(seconds([&] { ComputeSensitivity(s, inv); }), seconds([&] {
            AllocSensitivity(s, inv);
            ComputeSensitivity(s, inv);
        }));
        InitDataWeights(s, inv);
        inv.IterationNo = 1;
        // Timed once, on the Jacobian left by the sensitivity step; the next pass allocates again
        // before computing.
        const double scaling = seconds([&] { TransformDataAndJacobian(s, inv); });
        std::printf("  %2d worker(s): sensitivity step %.3f s, Jacobian scaling %.3f s\n", workers, sensitivity, scaling);
        // The pool dies at the end of this pass, so the state must not keep its address. The
        // roughness timings below therefore run with Pool null.
        s.Pool = nullptr;
    }

    // Set before the build so that operator, gradient and product all run under the same settings.
    s.Inversion.DiagonalFilter = true;
    s.Inversion.Norm = 2;
    s.Inversion.Method = 1;
    inv.RoughnessOn = true;
    inv.EdgeParamFlags.assign(static_cast<std::size_t>(s.ParameterCount), 0);
    const double build = seconds([&] { BuildRoughnessOperator(s, inv); });
    const std::size_t n = static_cast<std::size_t>(s.ParameterCount);
    inv.IterationStartParams.assign(n, 0.0f);
    // A varying model gives the roughness terms differences to work on, which a constant one would
    // not.
    for (std::size_t p = 0; p < n; ++p) inv.IterationStartParams[p] = static_cast<float>(std::sin(0.01 * p));
    inv.ParamVector = inv.IterationStartParams;
    inv.ReferenceParams.assign(n, 0.0f);
    inv.ParamWeights.assign(n, 1.0f);
    const double gradient = seconds([&] { ComputeRegularisationGradient(s, inv); });
    // Both buffers are allocated here, outside the timed section, so the product's figure leaves
    // that cost out.
    std::vector<float> v(inv.IterationStartParams.begin(), inv.IterationStartParams.end()), out(n);
    const int repeats = 20;
    // One product is short, so 20 are timed together and the total is divided to give the time of
    // one.
    const double product = seconds([&] {
        for (int r = 0; r < repeats; ++r) RegularisationProduct(s, inv, v.data(), n, 0.05, out.data());
    }) / repeats;
    std::printf("  roughness operator %.3f s, gradient %.3f s, operator product %.4f s\n", build, gradient, product);
    std::printf("  peak memory: %.0f MB\n", peakMegabytes());
    return 0;
}
