#pragma once

// The forward pass: `SolveAllSources` (declared with the other calculation steps in
// engine/frame/calculation.h) runs worker task 0 (`SolveSourceList`) with the engine's own source
// terms, window systems and electrode potentials. It needs the system assembled (and, for the
// direct solver, factorised) by `AssembleSystem`, and the grid, electrode node lists and windows of
// the job.
//
// What `SolveAllSources` reads and leaves:
// - the electrodes: `CurrentElectrodes` in a forward job (JobMode 0), `ElectrodeGroups`
//   [`CurrentGroup`] in an inversion pass (JobMode 1), copied into `SourceList`;
// - every datum of every source that uses one of them as A gets `ContributionA` = V(M) - V(N), as B
//   `ContributionB` = V(N) - V(M), for a unit current at that electrode (V(N) = 0 without N); a
//   pole source's `ContributionB` keeps what it held;
// - inversion passes: `Solutions`[p] holds the corrected total potential field (unit current,
//   every grid node) of the electrode at position p of the group list, for the sensitivities;
//   forward jobs reuse `Solutions`[worker] as scratch, so only the contributions count there;
// - each electrode solved under the secondary scheme holds its `Conductivity0` and `ImageDepth`.
// Responses are formed afterwards: `ComputeDataResponses` (inversion) or the engine loop (forward).
// A forward job ends the pass with the step line "[[step] 0 ".

#include "engine/forward/source_task.h"
#include "engine/forward/source_terms.h"

namespace qv::engine {

/// The source task's steps on the engine state: source terms and primary potentials (secondary
/// scheme), point sources (total scheme), window systems and electrode potentials. Holds the
/// element conductivities of the pass, computed on construction. The source terms write
/// `Conductivity0` and `ImageDepth` of their own electrode, hence the non-const state (not owned).
class ForwardSteps : public SourceSteps {
public:
    explicit ForwardSteps(EngineState& s);

    void ComputeSourceTerm(const EngineState& s, std::int32_t e, float* primary, float* x) override;
    void ComputeSourceTerms4(const EngineState& s, const std::int32_t e[4], float* const primary[4],
                             float* const x[4]) override;
    std::int64_t BuildSourceVector(const EngineState& s, std::int32_t e, float* x) override;
    bool FirstGuess(const EngineState& s, std::int32_t e, float* guess) override;
    void BuildWindowSystem(const EngineState& s, const elecdrec& window, const float* x, float* rows,
                           float* rhs) override;
    void CopyWindowSolution(const EngineState& s, const elecdrec& window, float* x, const float* local) override;
    double ElectrodePotential(const EngineState& s, std::int32_t e, std::int32_t m, const float* x) override;
    double SecondaryElectrodePotential(const EngineState& s, std::int32_t e, std::int32_t m, const float* x) override;

private:
    EngineState& state_;
    ElementConductivities conductivities_;
};

} // namespace qv::engine
