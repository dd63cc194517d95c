#pragma once

// The iterative solvers of the forward problem: preconditioned conjugate gradients and stabilised
// bi-conjugate gradients on the scaled global system (float32 vectors, double step lengths), and
// the unpreconditioned bi-conjugate gradients of a singularity-removal window.

#include "engine/frame/engine_state.h"
#include "engine/frame/kernels.h"

#include <cstdint>

namespace qv::engine {

/// How a solve ended.
struct SolveOutcome {
    std::int32_t iterations = 0;
    bool converged = true; ///< false when the iteration limit ended it above the tolerance
};

/// q := A p for the global system in offset storage (one fused kernel call per offset).
void SystemMatVec(const EngineState& s, const float* p, float* q);

/// Solves the global system for one source electrode. Iterative solver: `x` holds the right-hand
/// side multiplied by `DiagonalScale` and returns the unscaled solution, using the work vectors of
/// `worker`; a solve that reaches `IterationLimit` keeps its iterate and prints a status warning
/// naming `electrode`. Direct solver: the band substitution from row `start`. Workers call this
/// concurrently, each with its own worker index and vector.
SolveOutcome SolveIterative(EngineState& s, float* x, std::int32_t worker, std::int32_t electrode,
                            std::int64_t start = 0, const float* guess = nullptr);

/// The number of sources one lane run of conjugate gradients solves together.
inline constexpr int kSolveLanes = kLanes;

/// Conjugate gradients (`IterativeMethod` 0) for up to `kSolveLanes` sources at once: the matrix
/// and the incomplete factor are read once per iteration for all of them, while each source keeps
/// its own step lengths, residual test and iteration count, exactly as `SolveIterative` would run
/// it alone (only the order of float additions differs). x[l] for l < `count` hold the scaled
/// right-hand sides on entry and the unscaled solutions on return; electrodes[l] names source l in
/// the warning of a source that reached `IterationLimit`. Uses the lane vectors of `worker`.
void SolveIterativeLanes(EngineState& s, float* const* x, const std::int32_t* electrodes, int count,
                         std::int32_t worker, SolveOutcome* outcomes = nullptr, const float* const* guesses = nullptr);

/// y := M x for a window system stored by diagonals: `rows` holds one row of n = `LocalSize`
/// values per entry of the window's `Offsets`, entry i of row k coupling i with i + Offsets[k].
void WindowMatVec(const elecdrec& window, const float* rows, const float* x, float* y);

/// Solves the window system in place (Jacobi scaling, bi-conjugate gradients, tolerance 1e-12 on
/// the squared residual ratio, at most 100 iterations). Scales `rows` and `b`; allocates its own
/// work vectors.
SolveOutcome SolveWindowSystem(const elecdrec& window, float* rows, float* b);

} // namespace qv::engine
