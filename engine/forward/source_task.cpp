#include "engine/forward/source_task.h"

#include "engine/forward/band_block.h"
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

// Length of a plain vector in a block's storage: the vector kernels want each one aligned.
std::int64_t plainStride(std::int64_t n) {
    return (n + 15) / 16 * 16;
}

struct WorkerScratch {
    fparoffloatM primary[kSolveLanes]; // primary potentials (secondary scheme)
    fparoffloatM rows, rhs;  // window system
    // Fields of the second and later sources solved together in a forward job, where `Solutions`
    // holds only one vector per worker.
    fparoffloatM laneFields[kSolveLanes - 1];
    // Direct solver: a block of fields solved together (interleaved), their right-hand sides as
    // built (kept for the refinement only) and a work block that first holds the plain primary
    // potentials and right-hand sides of four sources, then the corrections of the refinement.
    fparoffloatM fields, kept, work;
    // Direct solver in an inversion under the secondary scheme: one secondary field taken out of
    // the block (the position's vector holds its primary field until the two are added).
    fparoffloatM secondary;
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
        finishField(e, position, x, w);
        if (s.SecondaryScheme && s.JobMode == 1) addField(x, primary);
    }

    // y := y + x over a whole field.
    void addField(float* y, const float* x) const {
        const std::int64_t n = s.NodeCount, blocks = n - n % 8;
        if (blocks > 0) AddVecAVX(blocks, y, x);
        for (std::int64_t i = blocks; i < n; ++i) y[i] += x[i];
    }

    // The window correction of the field and the contributions of its data.
    void finishField(std::int32_t e, std::int64_t position, float* x, WorkerScratch& w) {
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
            SolveIterative(s, x, worker, e);
        } else {
            const std::int64_t start = steps.BuildSourceVector(s, e, x);
            const bool guessed = guessing() && steps.FirstGuess(s, e, w.primary[0].data());
            SolveIterative(s, x, worker, e, start, guessed ? w.primary[0].data() : nullptr);
        }
        finish(e, position, x, w.primary[0].data(), w);
        reportProgress(worker, 1);
    }

    // The field of source `first` + q of a group solved together: a forward job keeps one
    // solution per worker, so the others use the worker's spare fields.
    float* fieldFor(std::int64_t first, int q, int worker) {
        if (s.JobMode == 0 && q > 0) return scratch[static_cast<std::size_t>(worker)].laneFields[q - 1].data();
        return solutionFor(first + q, worker);
    }

    // The direct solver: up to `kBlockLanes` sources share every pass over the band factor, the
    // first substitution and each correction of the refinement alike.
    void block(std::int64_t first, int count, int worker) {
        constexpr int K = kBlockLanes;
        static_assert(K % 4 == 0 && K >= 8, "four primary and four right-hand-side vectors fill the work block");
        WorkerScratch& w = scratch[static_cast<std::size_t>(worker)];
        const std::int64_t n = s.NodeCount;
        float* X = w.fields.data();
        float* plain = w.work.data(); // K plain vectors, each starting on a vector boundary
        const std::int64_t stride = plainStride(n);
        std::int32_t e[K];
        for (int q = 0; q < count; ++q) e[q] = s.SourceList[static_cast<std::size_t>(first + q)];
        // The right-hand sides four at a time (the secondary scheme's sources share one traversal
        // of the elements), each put into its lane.
        for (int q0 = 0; q0 < count; q0 += 4) {
            const int group = std::min(4, count - q0);
            float* primary[4];
            float* rhs[4];
            for (int q = 0; q < group; ++q) {
                // An inversion keeps the primary field of a position in its own vector, where the
                // secondary one is added once solved; a forward job needs it only for the source term.
                primary[q] = s.JobMode == 1 ? solutionFor(first + q0 + q, worker) : plain + q * stride;
                rhs[q] = plain + (4 + q) * stride;
            }
            if (s.SecondaryScheme && group == 4) {
                steps.ComputeSourceTerms4(s, e + q0, primary, rhs);
            } else {
                for (int q = 0; q < group; ++q) {
                    if (s.SecondaryScheme)
                        steps.ComputeSourceTerm(s, e[q0 + q], primary[q], rhs[q]);
                    else
                        steps.BuildSourceVector(s, e[q0 + q], rhs[q]);
                }
            }
            for (std::int64_t i = 0; i < n; ++i)
                for (int q = 0; q < group; ++q) X[i * K + q0 + q] = rhs[q][i];
        }
        for (std::int64_t i = 0; i < n; ++i)
            for (int q = count; q < K; ++q) X[i * K + q] = 0.0f;
        const bool refined = !s.ResidualMatrix.empty();
        if (refined) std::copy(X, X + n * K, w.kept.data());
        BandSubstituteBlock(BandMatrix{s.SystemMatrix.data(), n, s.HalfBandwidth, s.SweepVariant}, X);
        if (refined) RefineBandBlock(s, count, X, w.kept.data(), w.work.data());
        for (int q = 0; q < count; ++q) {
            const std::int64_t position = first + q;
            // A forward job needs the field only for its data: it is taken out of the block into the
            // work block, free once the refinement is done. The secondary field of an inversion's
            // position goes to the worker's own vector first: the data are taken from it alone, then
            // the primary field is added.
            const bool apart = s.JobMode == 1 && s.SecondaryScheme;
            float* x = s.JobMode == 0 ? plain : apart ? w.secondary.data() : solutionFor(position, worker);
            for (std::int64_t i = 0; i < n; ++i) x[i] = X[i * K + q];
            finishField(e[q], position, x, w);
            if (apart) addField(solutionFor(position, worker), x);
        }
        reportProgress(worker, count);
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
        if (!s.IterativeSolver)
            for (; next < end; next += kBlockLanes)
                block(next, static_cast<int>(std::min<std::int64_t>(kBlockLanes, end - next)), worker);
        if (UsesSolveLanes(s))
            for (; end - next >= 2; next += std::min<std::int64_t>(kSolveLanes, end - next))
                lanes(next, static_cast<int>(std::min<std::int64_t>(kSolveLanes, end - next)), worker);
        for (; next < end; ++next) single(next, worker);
    }
};

// A source solved in a lane run with others takes its sums in another order than one solved
// alone, so with conjugate gradients the runs are cut from the list alone, whatever the number of
// workers: kSolveLanes consecutive positions a piece, or one position a piece when the list is no
// longer than one run (every worker can then take one). The direct solver's blocks treat each
// field alike however they are filled, and BiCGStab solves every source alone: both keep the
// chunks of one piece per worker.
PiecePlan sourcePieces(const EngineState& s, std::int64_t count, int workers) {
    if (!UsesSolveLanes(s)) return planPieces(count, workers);
    if (count <= kSolveLanes) return {0, count};
    return {kSolveLanes, (count + kSolveLanes - 1) / kSolveLanes};
}

} // namespace

bool UsesSolveLanes(const EngineState& s) {
    return s.IterativeSolver && s.IterativeMethod == 0;
}

void SolveSourceList(EngineState& s, SourceSteps& steps) {
    const int workers = s.Pool != nullptr ? std::max(s.Pool->workerCount(), 1) : 1;
    std::vector<WorkerScratch> scratch(static_cast<std::size_t>(workers));
    // Spare fields for the sources a forward job's worker solves together in a lane run of the
    // iterative solver.
    const int spare = s.JobMode == 0 && UsesSolveLanes(s) && s.SourceList.size() > 1 ? kSolveLanes - 1 : 0;
    for (auto& w : scratch)
        for (int q = 0; q < spare; ++q) w.laneFields[q].assign(static_cast<std::size_t>(s.NodeCount), 0.0f);
    if (s.IterativeSolver) {
        // Primary fields (or first guesses) for as many sources as one worker solves at once.
        if (s.SecondaryScheme || UsesSolveLanes(s))
            for (auto& w : scratch)
                for (int q = 0; q < (UsesSolveLanes(s) ? kSolveLanes : 1); ++q)
                    w.primary[q].assign(static_cast<std::size_t>(s.NodeCount), 0.0f);
    } else if (!s.SourceList.empty()) {
        const std::size_t block = static_cast<std::size_t>(s.NodeCount) * kBlockLanes;
        for (auto& w : scratch) {
            w.fields.assign(block, 0.0f);
            w.work.assign(static_cast<std::size_t>(plainStride(s.NodeCount)) * kBlockLanes, 0.0f);
            if (!s.ResidualMatrix.empty()) w.kept.assign(block, 0.0f);
            if (s.JobMode == 1 && s.SecondaryScheme) w.secondary.assign(static_cast<std::size_t>(s.NodeCount), 0.0f);
        }
    }
    const std::int64_t count = static_cast<std::int64_t>(s.SourceList.size());
    const std::int64_t divisor = std::max<std::int64_t>(1, s.ProgressDivisor);
    SourceRun run{s, steps, scratch, {}, (count + divisor - 1) / divisor, {}};
    const PiecePlan plan = sourcePieces(s, count, workers);
    const auto solvePiece = [&](const TaskPiece& p) { run.piece(p.first, p.end, p.worker); };
    if (s.Pool != nullptr) {
        s.Pool->RunPieces(TaskSources, count, plan.chunkSize, plan.pieceCount, solvePiece);
    } else {
        WorkerPool callingThread(0);
        callingThread.RunPieces(TaskSources, count, plan.chunkSize, plan.pieceCount, solvePiece);
    }
}

} // namespace qv::engine
