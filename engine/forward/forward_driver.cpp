#include "engine/forward/forward_driver.h"

#include "engine/forward/band_solver.h"
#include "engine/forward/electrode_potentials.h"
#include "engine/forward/iterative_solvers.h"
#include "engine/forward/source_terms.h"
#include "engine/frame/calculation.h"
#include "engine/frame/kernels.h"
#include "engine/frame/messages.h"
#include "engine/frame/worker_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::engine {

namespace {

// Per worker, sized once per pass so that no electrode allocates: the primary potentials of a
// group of four (one buffer outside groups) and the arrays of the window correction.
struct WorkerScratch {
    std::array<fparoffloatM, 4> primary;
    fparoffloatM windowRows;
    fparoffloatM windowRhs;
};

class ForwardPass {
public:
    explicit ForwardPass(EngineState& s) : s_(s) {}

    void run() {
        EngineState& s = s_;
        if (s.JobMode == 1)
            s.SourceList = s.ElectrodeGroups.at(static_cast<std::size_t>(s.CurrentGroup));
        else
            s.SourceList = s.CurrentElectrodes;
        s.ProgressDivisor = 1;
        n_ = static_cast<std::int64_t>(s.SourceList.size());
        const int workers = s.Pool != nullptr ? std::max(1, s.Pool->workerCount()) : 1;
        prepare(workers);
        if (n_ > 0) {
            if (s.Pool != nullptr)
                s.Pool->RunParallelTask(TaskSources, n_, [this](const TaskPiece& p) { item(p.first, p.end - 1, p.worker); });
            else
                item(0, n_ - 1, 0);
        }
        if (s.JobMode == 0) PrintStep(0);
    }

private:
    void prepare(int workers) {
        EngineState& s = s_;
        const auto N = static_cast<std::size_t>(s.NodeCount);
        // The conductivities serve the source terms and the windows; the model is fixed for the pass.
        ComputeElementConductivities(s, conductivities_);
        const std::size_t rows = s.JobMode == 1 ? static_cast<std::size_t>(n_) : static_cast<std::size_t>(workers);
        if (s.Solutions.size() < rows) s.Solutions.resize(rows);
        for (std::size_t r = 0; r < rows; ++r)
            if (s.Solutions[r].size() != N) s.Solutions[r].assign(N, 0.0f);
        if (s.SolveWorkspaces.size() < static_cast<std::size_t>(workers)) s.SolveWorkspaces.resize(static_cast<std::size_t>(workers));

        groupsOfFour_ = s.JobMode == 1 && !s.IterativeSolver;
        std::size_t windowRows = 0, windowSize = 0;
        if (s.WindowLevel > 1)
            for (const elecdrec& w : s.ElectrodeWindows) {
                windowRows = std::max(windowRows, static_cast<std::size_t>(w.LocalSize) * w.Offsets.size());
                windowSize = std::max(windowSize, static_cast<std::size_t>(w.LocalSize));
            }
        scratch_.resize(static_cast<std::size_t>(workers));
        for (WorkerScratch& w : scratch_) {
            const int buffers = !s.SecondaryScheme ? 0 : (groupsOfFour_ ? 4 : 1);
            for (int b = 0; b < buffers; ++b) w.primary[static_cast<std::size_t>(b)].resize(N);
            w.windowRows.resize(windowRows);
            w.windowRhs.resize(windowSize);
        }
    }

    float* row(std::int64_t position, int worker) {
        return s_.Solutions[static_cast<std::size_t>(s_.JobMode == 1 ? position : worker)].data();
    }

    // One item of task 0: positions lo .. hi. In inversion passes with the direct solver, items of
    // at least four positions go through the band factor four right-hand sides at a time.
    void item(std::int64_t lo, std::int64_t hi, int worker) {
        std::int64_t p = lo;
        if (groupsOfFour_ && hi - lo > 2) {
            const std::int64_t groups = (hi - lo + 1) / 4;
            for (std::int64_t g = 0; g < groups; ++g, p += 4) solveFour(p, worker);
        }
        for (; p <= hi; ++p) solveOne(p, worker);
    }

    void solveOne(std::int64_t position, int worker) {
        EngineState& s = s_;
        const std::int32_t e = s.SourceList[static_cast<std::size_t>(position)];
        float* field = row(position, worker);
        WorkerScratch& w = scratch_[static_cast<std::size_t>(worker)];
        if (s.SecondaryScheme) {
            fparoffloatM& rhs = s.Solutions[static_cast<std::size_t>(s.JobMode == 1 ? position : worker)];
            ComputeSourceTerm(s, conductivities_, e, w.primary[0], rhs);
            SolveIterative(s, field, worker, e);
        } else {
            const std::int32_t start = BuildSourceVector(s, e, field);
            SolveIterative(s, field, worker, e, start);
        }
        finish(e, position, field, w, 0);
        report(1, worker);
    }

    void solveFour(std::int64_t position, int worker) {
        EngineState& s = s_;
        WorkerScratch& w = scratch_[static_cast<std::size_t>(worker)];
        std::array<std::int32_t, 4> e{};
        std::array<float*, 4> fields{};
        for (int q = 0; q < 4; ++q) {
            e[q] = s.SourceList[static_cast<std::size_t>(position + q)];
            fields[q] = row(position + q, worker);
        }
        if (s.SecondaryScheme) {
            for (int q = 0; q < 4; ++q) ComputePrimaryPotential(s, conductivities_, e[q], w.primary[q]);
            ComputeSourceTerms4(s, conductivities_, e,
                                {w.primary[0].data(), w.primary[1].data(), w.primary[2].data(), w.primary[3].data()},
                                fields);
        } else {
            for (int q = 0; q < 4; ++q) BuildSourceVector(s, e[q], fields[q]);
        }
        BandSubstitute4(BandMatrix{s.SystemMatrix.data(), s.NodeCount, s.HalfBandwidth, s.SweepVariant}, fields[0],
                        fields[1], fields[2], fields[3]);
        for (int q = 0; q < 4; ++q) finish(e[q], position + q, fields[q], w, q);
        report(4, worker);
    }

    // After the solve: the window correction, the primary potential added back (secondary scheme:
    // total = secondary + primary) and the data contributions.
    void finish(std::int32_t e, std::int64_t position, float* field, WorkerScratch& w, int buffer) {
        EngineState& s = s_;
        const std::int32_t window = s.EngineElectrodes[static_cast<std::size_t>(e)].Window;
        if (s.WindowLevel > 1 && window != -1) {
            const elecdrec& win = s.ElectrodeWindows[static_cast<std::size_t>(window)];
            if (win.LocalSize > 0) {
                BuildWindowSystem(s, conductivities_, win, field, w.windowRows.data(), w.windowRhs.data());
                SolveWindowSystem(win, w.windowRows.data(), w.windowRhs.data());
                CopyWindowSolution(win, field, w.windowRhs.data());
            }
        }
        if (s.SecondaryScheme) {
            const float* primary = w.primary[static_cast<std::size_t>(buffer)].data();
            const std::int64_t N = s.NodeCount;
            const std::int64_t blocks = N - N % 8;
            if (blocks > 0) AddVecAVX(blocks, field, primary);
            for (std::int64_t i = blocks; i < N; ++i) field[i] = field[i] + primary[i];
        }
        StoreContributions(s, e, static_cast<std::int32_t>(position), field);
    }

    // Counts `finished` electrodes as done and prints the progress line.
    void report(std::int64_t finished, int worker) {
        const EngineState& s = s_;
        if (s.JobMode == 0) {
            // Counting and printing under one lock keeps the gauge of a forward job from stepping
            // back when two workers finish at once (one line per electrode: no contention worth
            // avoiding).
            std::lock_guard lock(stepLines_);
            const std::int64_t done = sourcesDone_.fetch_add(finished) + finished;
            PrintLine(SourceStepLine(done, n_, s.IterativeSolver));
        } else {
            const std::int64_t done = sourcesDone_.fetch_add(finished) + finished;
            if (!s.ShowProgress || worker != 0) return;
            std::string line(1, '\t');
            line += GroupProgressLine(s.ProgressPrefix, s.CurrentGroup + 1,
                                      static_cast<std::int64_t>(s.ElectrodeGroups.size()), done, n_);
            PrintLine(line);
        }
        std::this_thread::yield();
    }

    EngineState& s_;
    std::int64_t n_ = 0;
    bool groupsOfFour_ = false;
    ElementConductivities conductivities_;
    std::vector<WorkerScratch> scratch_;
    std::atomic<std::int64_t> sourcesDone_{0};
    std::mutex stepLines_;
};

// V(M) - V(N) of every datum of `src`, stored as its A contribution, or V(N) - V(M) as its B one.
void storeSource(const EngineState& s, Source& src, std::int32_t e, bool asA, const float* field) {
    for (datrec& d : src.Data) {
        const double vm = d.M != -1 ? ElectrodePotential(s, e, d.M, field) : 0.0;
        const double vn = d.N != -1 ? ElectrodePotential(s, e, d.N, field) : 0.0;
        if (asA)
            d.ContributionA = vm - vn;
        else
            d.ContributionB = vn - vm;
    }
}

} // namespace

void StoreContributions(EngineState& s, std::int32_t e, std::int32_t position, const float* field) {
    if (s.JobMode == 1) {
        const auto g = static_cast<std::size_t>(s.CurrentGroup);
        if (g < s.PositionSources.size() && !s.PositionSources[g].empty()) {
            // The list holds only sources that use e: those whose A is e take A contributions.
            for (std::int32_t i : s.PositionSources[g][static_cast<std::size_t>(position)]) {
                Source& src = s.EngineSources[static_cast<std::size_t>(i)];
                storeSource(s, src, e, src.A == e, field);
            }
            return;
        }
    }
    for (Source& src : s.EngineSources) {
        if (s.JobMode == 1 && src.Group != s.CurrentGroup) continue;
        if (src.A == e)
            storeSource(s, src, e, true, field);
        else if (src.B == e)
            storeSource(s, src, e, false, field);
    }
}

void SolveAllSources(EngineState& s) {
    ForwardPass(s).run();
}

} // namespace qv::engine
