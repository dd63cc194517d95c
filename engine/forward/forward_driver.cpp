#include "engine/forward/forward_driver.h"

#include "engine/forward/electrode_potentials.h"
#include "engine/frame/calculation.h"
#include "engine/frame/messages.h"

#include <array>

namespace qv::engine {

ForwardSteps::ForwardSteps(EngineState& s) : state_(s) {
    // The model is fixed during a pass: the conductivities serve every source and window.
    ComputeElementConductivities(s, conductivities_);
}

void ForwardSteps::ComputeSourceTerm(const EngineState&, std::int32_t e, float* primary, float* x) {
    engine::ComputeSourceTerm(state_, conductivities_, e, primary, x);
}

void ForwardSteps::ComputeSourceTerms4(const EngineState&, const std::int32_t e[4], float* const primary[4],
                                       float* const x[4]) {
    for (int q = 0; q < 4; ++q) ComputePrimaryPotential(state_, conductivities_, e[q], primary[q]);
    engine::ComputeSourceTerms4(state_, conductivities_, {e[0], e[1], e[2], e[3]},
                                {primary[0], primary[1], primary[2], primary[3]}, {x[0], x[1], x[2], x[3]});
}

std::int64_t ForwardSteps::BuildSourceVector(const EngineState& s, std::int32_t e, float* x) {
    return engine::BuildSourceVector(s, e, x);
}

// The primary potential of the electrode (the half-space of the conductivity around it, or the two
// layers under it): in a ground that is nearly that, it is already most of the answer, and the
// iterations are left with the departure from it.
bool ForwardSteps::FirstGuess(const EngineState&, std::int32_t e, float* guess) {
    ComputePrimaryPotential(state_, conductivities_, e, guess);
    return true;
}

void ForwardSteps::BuildWindowSystem(const EngineState& s, const elecdrec& window, const float* x, float* rows,
                                     float* rhs) {
    engine::BuildWindowSystem(s, conductivities_, window, x, rows, rhs);
}

void ForwardSteps::CopyWindowSolution(const EngineState&, const elecdrec& window, float* x, const float* local) {
    engine::CopyWindowSolution(window, x, local);
}

double ForwardSteps::ElectrodePotential(const EngineState& s, std::int32_t e, std::int32_t m, const float* x) {
    return engine::ElectrodePotential(s, e, m, x);
}

double ForwardSteps::SecondaryElectrodePotential(const EngineState& s, std::int32_t e, std::int32_t m, const float* x) {
    if (s.EngineElectrodes[static_cast<std::size_t>(m)].NodeWeights.empty()) return 0.0; // outside the grid
    return engine::PrimaryPotentialAt(s, e, m) + engine::InterpolatedPotential(s, m, x);
}

void SolveAllSources(EngineState& s) {
    if (s.JobMode == 1)
        s.SourceList = s.ElectrodeGroups.at(static_cast<std::size_t>(s.CurrentGroup));
    else
        s.SourceList = s.CurrentElectrodes;
    s.ProgressDivisor = 1;
    ForwardSteps steps(s);
    SolveSourceList(s, steps);
    if (s.JobMode == 0) PrintStep(0);
}

} // namespace qv::engine
