#pragma once

// Worker task 0: solve the finite-element system for a unit current at each electrode of
// `SourceList` and turn each solution into the contributions of the data that use the electrode.
// The source terms, window systems and electrode potentials come from `SourceSteps`.

#include "engine/frame/engine_state.h"

#include <cstdint>

namespace qv::engine {

/// The per-electrode steps the source task relies on (source terms, window systems, potentials).
/// Called concurrently from several workers, each on its own vectors.
class SourceSteps {
public:
    virtual ~SourceSteps() = default;
    /// Secondary scheme: primary potential of electrode e into `primary`, right-hand side into `x`.
    virtual void ComputeSourceTerm(const EngineState& s, std::int32_t e, float* primary, float* x) = 0;
    /// Secondary scheme, direct solver: the same for four electrodes at once.
    virtual void ComputeSourceTerms4(const EngineState& s, const std::int32_t e[4], float* const primary[4],
                                     float* const x[4]) = 0;
    /// Total scheme: right-hand side of electrode e into x; returns the first row that may be nonzero.
    virtual std::int64_t BuildSourceVector(const EngineState& s, std::int32_t e, float* x) = 0;
    /// Total scheme, conjugate gradients: a first guess of the (unscaled) potential of a unit
    /// current at electrode e into `guess`; false when there is none and the solve starts from 0.
    virtual bool FirstGuess(const EngineState& /*s*/, std::int32_t /*e*/, float* /*guess*/) { return false; }
    /// Window correction: the local system of `window` from the solution x (rows by the window's
    /// offsets, right-hand side of `LocalSize` values).
    virtual void BuildWindowSystem(const EngineState& s, const elecdrec& window, const float* x, float* rows,
                                   float* rhs) = 0;
    /// Copies the local solution of `window` back into x.
    virtual void CopyWindowSolution(const EngineState& s, const elecdrec& window, float* x, const float* local) = 0;
    /// Potential of electrode m in the solution x of a unit current at electrode e.
    virtual double ElectrodePotential(const EngineState& s, std::int32_t e, std::int32_t m, const float* x) = 0;
    /// Secondary scheme: potential of electrode m for a unit current at electrode e, from the
    /// secondary field x of e (its source term computed before): the primary potential at m plus
    /// x at m.
    virtual double SecondaryElectrodePotential(const EngineState& s, std::int32_t e, std::int32_t m,
                                               const float* x) = 0;
};

/// True when sources are solved `kSolveLanes` at a time (the conjugate-gradient solver).
bool UsesSolveLanes(const EngineState& s);

/// Runs task 0 over `SourceList` on the pool (or the calling thread without one). Solutions go to
/// `Solutions`[worker] in a forward job and to `Solutions`[position] in an inversion. Every source
/// gets the same bits whatever the number of workers.
void SolveSourceList(EngineState& s, SourceSteps& steps);

} // namespace qv::engine
