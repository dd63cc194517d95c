/*
 * Computes the responses of the current model and, on request, the raw Jacobian, one electrode
 * group at a time. CurrentGroup tells the field solve and the sensitivity step which group is in
 * hand, so a group's entries are added before the next group is solved. A joint run repeats the
 * sequence with DataKind at 1.
 */
#include "engine/inversion/forward_pass.h"

#include "engine/forward/electrode_potentials.h"
#include "engine/frame/calculation.h"
#include "engine/frame/engine_state.h"
#include "engine/frame/messages.h"
#include "engine/inversion/sensitivity.h"

#include <string>
#include <thread>

namespace qv::engine {

namespace {

const char* const kForwardLabel = "Forward modeling ";

void forwardProgress(EngineState& s) {
    s.ShowProgress = true;
    s.ProgressPrefix = kForwardLabel;
}

// Every group: its pole fields, then (when wanted) the Jacobian entries they give.
void runPasses(EngineState& s, InversionState& inv, bool withSensitivities) {
    const auto groups = static_cast<std::int32_t>(s.ElectrodeGroups.size());
    for (std::int32_t p = 0; p < groups; ++p) {
        s.CurrentGroup = p;
        forwardProgress(s);
        SolveAllSources(s);
        if (!withSensitivities) continue;
        PrintStatus("Sensitivity matrix calculation " + std::to_string(p + 1) + "/" + std::to_string(groups) + " ");
        std::this_thread::yield();
        ComputeSensitivity(s, inv);
    }
}

} // namespace

void ForwardAndSensitivity(EngineState& s, InversionState& inv, bool withSensitivities) {
    inv.SensitivityWanted = withSensitivities;
    PrintStatus(kForwardLabel);
    std::this_thread::yield();
    forwardProgress(s);
    AssembleSystem(s);
    // The storage must be ready before the first group, since the passes add to it group by group.
    if (withSensitivities) AllocSensitivity(s, inv);
    runPasses(s, inv, withSensitivities);
    ComputeDataResponses(s);
    if (s.JointRun) {
        s.DataKind = 1;
        forwardProgress(s);
        AssembleSystem(s);
        AllocSensitivity(s, inv);
        runPasses(s, inv, withSensitivities);
        ComputeDataResponses(s);
        // The driver goes on with the resistivity rows, so the current kind must be 0 again on
        // return.
        s.DataKind = 0;
    }
    inv.SensitivityWanted = false;
}

} // namespace qv::engine
