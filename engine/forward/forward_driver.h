#pragma once

// The forward pass: one solve per current electrode, spread over the worker pool as task 0.
// `SolveAllSources` itself is declared with the other calculation steps
// (engine/frame/calculation.h); it needs the system assembled (and, for the direct solver,
// factorised) by `AssembleSystem`, and the grid, electrode node lists and windows of the job.
//
// What it reads and leaves:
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
//
// Messages: forward jobs print "[[step] " lines from 60 (direct, after the factorisation) or 0
// (iterative) to 100 as electrodes finish, and "[[step] 0 " at the end; inversion passes print
// TAB "[[status]" `ProgressPrefix` " g/G p% " from worker 0 while `ShowProgress` is set.

#include "engine/frame/engine_state.h"

#include <cstdint>

namespace qv::engine {

struct ElementConductivities;

/// The contributions of electrode `e` (position `position` in `SourceList`) from its total field:
/// the sources selected by the job mode and the group's per-position source lists.
void StoreContributions(EngineState& s, std::int32_t e, std::int32_t position, const float* field);

} // namespace qv::engine
