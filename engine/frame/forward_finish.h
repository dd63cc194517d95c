#pragma once

#include "engine/frame/engine_state.h"

namespace qv::engine {

/// Turns the unit-current contributions of a forward job into the data values, every datum of every
/// source: resistivity: Response := ContributionA (when A is set) + ContributionB (when B is set),
/// Apparent := |max(|GeometricFactor|, 0.01) x Response|; chargeability: IpResponse from the
/// contributions the same way, Chargeability := (IpResponse - Response) / IpResponse x 100, or 0
/// when IpResponse is 0 (Response is then the uncharged value the job sent).
void FinishForwardData(EngineState& s);

} // namespace qv::engine
