#include "engine/forward/source_task.h"

#include "engine/forward/band_refinement.h"
#include "engine/forward/band_solver.h"
#include "engine/forward/iterative_solvers.h"
#include "engine/frame/kernels.h"
#include "engine/frame/messages.h"
#include "engine/frame/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::engine {

namespace {

static_assert(kSolveLanes >= 4, "the band path's four primary fields share the lane scratch");

struct WorkerScratch {
    fparoffloatM primary[kSolveLanes]; // primary potentials (secondary scheme)
    fparoffloatM rows, rhs;  // window system
    // Fields of the second and later sources solved together in a forward job, where `Solutions`
    // holds only one vector per worker.
    fparoffloatM laneFields[kSolveLanes - 1];
    // Direct solver: the right-hand sides as built and the corrections of their refinement.
    fparoffloatM rhs4[4], correction4[4];
};

struct SourceRun {
    EngineState& s;
    SourceSteps& steps;
    std::vector<WorkerScratch>& scratch;
    std::atomic<std::int64_t> progress{0};
    std::int64_t positions;
    std::mutex stepLines;

    // The line takes the counter's value before the last of the increments (n = 0 for the first
    // finished position), so 4 positions show 20, 40, 60, 80 with the iterative solver. Forward
    // jobs count and print under one lock, so the gauge never steps back when two workers finish
    // at once; inversion lines come from worker 0 only, with a leading TAB.
    void reportProgress(int worker, std::int64_t count) {
        if (s.JobMode == 0) {
            std::lock_guard lock(stepLines);
            const std::int64_t d = progress.fetch_add(count) + count - 1;
            PrintLine(SourceStepLine(d, positions, s.IterativeSolver));
        } else {
            const std::int64_t d = progress.fetch_add(count) + count - 1;
            if (worker != 0 || !s.ShowProgress) return;
            std::string line(1, '\t');
            line += GroupProgressLine(s.ProgressPrefix, s.CurrentGroup + 1,
                                      static_cast<std::int64_t>(s.ElectrodeGroups.size()), d, positions);
            PrintLine(line);
        }
        std::this_thread::yield();
    }

    // Under the secondary scheme x holds the secondary field only: the primary part of a receiver's
    // potential is taken in closed form at the receiver itself, so no sampling of 1/r and no float
    // rounding of it enters the data.
    double potential(std::int32_t e, std::int32_t m, const float* x) {
        return s.SecondaryScheme ? steps.SecondaryElectrodePotential(s, e, m, x) : steps.ElectrodePotential(s, e, m, x);
    }

    void contributions(std::int32_t e, std::int64_t position, const float* x) {
        auto apply = [&](Source& src) {
            const bool isA = src.A == e;
            if (!isA && src.B != e) return;
            for (datrec& d : src.Data) {
                const double vM = d.M != -1 ? potential(e, d.M, x) : 0.0;
                const double vN = d.N != -1 ? potential(e, d.N, x) : 0.0;
                if (isA)
                    d.ContributionA = vM - vN;
                else
                    d.ContributionB = vN - vM;
            }
        };
        if (s.JobMode == 0) {
            for (Source& src : s.EngineSources) apply(src);
            return;
        }
        const std::size_t g = static_cast<std::size_t>(s.CurrentGroup);
        if (g < s.PositionSources.size() && !s.PositionSources[g].empty()) {
            for (std::int32_t si : s.PositionSources[g][static_cast<std::size_t>(position)]) apply(s.EngineSources[static_cast<std::size_t>(si)]);
        } else {
            for (Source& src : s.EngineSources)
                if (src.Group == s.CurrentGroup) apply(src);
        }
    }

    // Steps after the solve: window correction, contributions, and in an inversion the primary
    // field added back for the sensitivities, which need the total field at every node.
    void finish(std::int32_t e, std::int64_t position, float* x, const float* primary, WorkerScratch& w) {
        const std::int32_t wi = s.EngineElectrodes[static_cast<std::size_t>(e)].Window;
        if (s.WindowLevel > 1 && wi >= 0) {
            const elecdrec& window = s.ElectrodeWindows[static_cast<std::size_t>(wi)];
            const std::size_t n = static_cast<std::size_t>(window.LocalSize);
            if (n > 0) {
                w.rows.assign(window.Offsets.size() * n, 0.0f);
                w.rhs.assign(n, 0.0f);
                steps.BuildWindowSystem(s, window, x, w.rows.data(), w.rhs.data());
                SolveWindowSystem(window, w.rows.data(), w.rhs.data());
                steps.CopyWindowSolution(s, window, x, w.rhs.data());
            }
        }
        contributions(e, position, x);
        if (s.SecondaryScheme && s.JobMode == 1) {
            const std::int64_t n = s.NodeCount, blocks = n - n % 8;
            if (blocks > 0) AddVecAVX(blocks, x, primary);
            for (std::int64_t i = blocks; i < n; ++i) x[i] += primary[i];
        }
    }

    // The direct solver's right-hand sides are kept for the refinement of their fields.
    void keepRightHandSide(int count, float* const* x, WorkerScratch& w) {
        if (s.ResidualMatrix.empty()) return;
        for (int q = 0; q < count; ++q) std::copy(x[q], x[q] + s.NodeCount, w.rhs4[q].data());
    }

    void refine(int count, float* const* x, WorkerScratch& w) {
        if (s.ResidualMatrix.empty()) return;
        const float* b[4] = {w.rhs4[0].data(), w.rhs4[1].data(), w.rhs4[2].data(), w.rhs4[3].data()};
        float* r[4] = {w.correction4[0].data(), w.correction4[1].data(), w.correction4[2].data(), w.correction4[3].data()};
        RefineBandSolutions(s, count, x, b, r);
    }

    // Conjugate gradients in the total scheme start from a guess kept in the primary scratch.
    bool guessing() const { return !s.SecondaryScheme && s.IterativeSolver && s.IterativeMethod == 0; }

    float* solutionFor(std::int64_t position, int worker) {
        return s.Solutions[static_cast<std::size_t>(s.JobMode == 0 ? worker : position)].data();
    }

    void single(std::int64_t position, int worker) {
        const std::int32_t e = s.SourceList[static_cast<std::size_t>(position)];
        WorkerScratch& w = scratch[static_cast<std::size_t>(worker)];
        float* x = solutionFor(position, worker);
        if (s.SecondaryScheme) {
            steps.ComputeSourceTerm(s, e, w.primary[0].data(), x);
            if (!s.IterativeSolver) keepRightHandSide(1, &x, w);
            SolveIterative(s, x, worker, e);
        } else {
            const std::int64_t start = steps.BuildSourceVector(s, e, x);
            const bool guessed = guessing() && steps.FirstGuess(s, e, w.primary[0].data());
            if (!s.IterativeSolver) keepRightHandSide(1, &x, w);
            SolveIterative(s, x, worker, e, start, guessed ? w.primary[0].data() : nullptr);
        }
        if (!s.IterativeSolver) refine(1, &x, w);
        finish(e, position, x, w.primary[0].data(), w);
        reportProgress(worker, 1);
    }

    // The field of source `first` + q of a group solved together: a forward job keeps one
    // solution per worker, so the others use the worker's spare fields.
    float* fieldFor(std::int64_t first, int q, int worker) {
        if (s.JobMode == 0 && q > 0) return scratch[static_cast<std::size_t>(worker)].laneFields[q - 1].data();
        return solutionFor(first + q, worker);
    }

    void four(std::int64_t first, int worker) {
        WorkerScratch& w = scratch[static_cast<std::size_t>(worker)];
        std::int32_t e[4];
        float* x[4];
        float* primary[4];
        for (int q = 0; q < 4; ++q) {
            e[q] = s.SourceList[static_cast<std::size_t>(first + q)];
            x[q] = fieldFor(first, q, worker);
            primary[q] = w.primary[q].data();
        }
        if (s.SecondaryScheme) {
            steps.ComputeSourceTerms4(s, e, primary, x);
        } else {
            for (int q = 0; q < 4; ++q) steps.BuildSourceVector(s, e[q], x[q]);
        }
        keepRightHandSide(4, x, w);
        BandSubstitute4(BandMatrix{s.SystemMatrix.data(), s.NodeCount, s.HalfBandwidth, s.SweepVariant}, x[0], x[1], x[2], x[3]);
        refine(4, x, w);
        for (int q = 0; q < 4; ++q) finish(e[q], first + q, x[q], primary[q], w);
        reportProgress(worker, 4);
    }

    // Up to `kSolveLanes` sources through one conjugate-gradient run, which reads the matrix and
    // the incomplete factor once per iteration for all of them.
    void lanes(std::int64_t first, int count, int worker) {
        WorkerScratch& w = scratch[static_cast<std::size_t>(worker)];
        std::int32_t e[kSolveLanes];
        float* x[kSolveLanes];
        const float* guess[kSolveLanes] = {};
        for (int q = 0; q < count; ++q) {
            e[q] = s.SourceList[static_cast<std::size_t>(first + q)];
            x[q] = fieldFor(first, q, worker);
            if (s.SecondaryScheme) {
                steps.ComputeSourceTerm(s, e[q], w.primary[q].data(), x[q]);
            } else {
                steps.BuildSourceVector(s, e[q], x[q]);
                if (guessing() && steps.FirstGuess(s, e[q], w.primary[q].data())) guess[q] = w.primary[q].data();
            }
        }
        SolveIterativeLanes(s, x, e, count, worker, nullptr, guess);
        for (int q = 0; q < count; ++q) finish(e[q], first + q, x[q], w.primary[q].data(), w);
        reportProgress(worker, count);
    }

    void piece(std::int64_t first, std::int64_t end, int worker) {
        std::int64_t next = first;
        if (end - first > 3 && !s.IterativeSolver)
            for (; end - next >= 4; next += 4) four(next, worker);
        if (UsesSolveLanes(s))
            for (; end - next >= 2; next += std::min<std::int64_t>(kSolveLanes, end - next))
                lanes(next, static_cast<int>(std::min<std::int64_t>(kSolveLanes, end - next)), worker);
        for (; next < end; ++next) single(next, worker);
    }
};

} // namespace

bool UsesSolveLanes(const EngineState& s) {
    return s.IterativeSolver && s.IterativeMethod == 0;
}

void SolveSourceList(EngineState& s, SourceSteps& steps) {
    const int workers = s.Pool != nullptr ? std::max(s.Pool->workerCount(), 1) : 1;
    std::vector<WorkerScratch> scratch(static_cast<std::size_t>(workers));
    // Spare fields for the sources a forward job's worker solves together: the lane run of the
    // iterative solver, or the band substitution of four.
    const int spare = s.JobMode != 0 ? 0 : UsesSolveLanes(s) ? (s.SourceList.size() > 1 ? kSolveLanes - 1 : 0)
                                     : (!s.IterativeSolver && s.SourceList.size() > 3 ? 3 : 0);
    for (auto& w : scratch)
        for (int q = 0; q < spare; ++q) w.laneFields[q].assign(static_cast<std::size_t>(s.NodeCount), 0.0f);
    // Primary fields (or first guesses) for as many sources as one worker solves at once.
    if (s.SecondaryScheme || UsesSolveLanes(s))
        for (auto& w : scratch)
            for (int q = 0; q < (UsesSolveLanes(s) ? kSolveLanes : 4); ++q)
                w.primary[q].assign(static_cast<std::size_t>(s.NodeCount), 0.0f);
    if (!s.IterativeSolver && !s.ResidualMatrix.empty()) {
        const int kept = s.SourceList.size() > 3 ? 4 : 1;
        for (auto& w : scratch)
            for (int q = 0; q < kept; ++q) {
                w.rhs4[q].assign(static_cast<std::size_t>(s.NodeCount), 0.0f);
                w.correction4[q].assign(static_cast<std::size_t>(s.NodeCount), 0.0f);
            }
    }
    const std::int64_t count = static_cast<std::int64_t>(s.SourceList.size());
    const std::int64_t divisor = std::max<std::int64_t>(1, s.ProgressDivisor);
    SourceRun run{s, steps, scratch, {}, (count + divisor - 1) / divisor, {}};
    if (s.Pool != nullptr)
        s.Pool->RunParallelTask(TaskSources, count, [&](const TaskPiece& p) { run.piece(p.first, p.end, p.worker); });
    else
        run.piece(0, count, 0);
}

} // namespace qv::engine
