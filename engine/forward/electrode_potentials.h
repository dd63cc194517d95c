#pragma once

// The pieces between the solver and the data: the point-source right-hand side of the total
// scheme, the singularity-removal window correction around an electrode on a node, the potential
// of a field at a receiving electrode, and the data values of an inversion pass.

#include "engine/frame/engine_state.h"

#include <cstdint>

namespace qv::engine {

struct ElementConductivities;

/// Total scheme: `field` := 0, then field[node] := weight for every (node, weight) pair of the
/// electrode (weight x `DiagonalScale`[node] for the iterative solver). Returns the first row from
/// which the vector may be nonzero for the direct solver (smallest node number - 1), 10000000 for
/// the iterative solver (unused there).
std::int32_t BuildSourceVector(const EngineState& s, std::int32_t electrode, float* field);

/// Local system of a window from the global field: `rows` (one row of `LocalSize` values per entry
/// of the window's `Offsets`, entry i of row k coupling local i with i + Offsets[k]) and `rhs`
/// (`LocalSize` values). Nodes with a fixed value move their coupling to the right-hand side with
/// the global field value; the electrode's node gets the unit current. Overwrites both.
void BuildWindowSystem(const EngineState& s, const ElementConductivities& c, const elecdrec& window, const float* field,
                       float* rows, float* rhs);

/// field[global] := solution[local] for every window node that has a global number and a local
/// index; the others keep their global value.
void CopyWindowSolution(const elecdrec& window, float* field, const float* solution);

/// Distance between two electrodes (x, y and grid-frame depth), at least 0.01.
double ElectrodeDistance(const EngineState& s, std::int32_t e, std::int32_t m);
/// Distance from electrode e to the float32 position of a node, at least 0.01.
double ElectrodeNodeDistance(const EngineState& s, std::int32_t e, std::int32_t node);
/// The field value at the k-th node of electrode m.
float ElectrodeNodeValue(const EngineState& s, std::int32_t m, std::size_t k, const float* field);

/// Potential of the field of current electrode e at receiving electrode m. One node: its value.
/// Several nodes: the weights average r_k v_k (r_k the node's distance from e), which is constant
/// for a field falling off as 1/r, and the average is divided by the distance e-m: geometrically
/// when all values have one sign and none is 0, else in a signed-log form.
double ElectrodePotential(const EngineState& s, std::int32_t e, std::int32_t m, const float* field);

/// Secondary scheme: the primary potential of current electrode e (unit current) at receiving
/// electrode m, in closed form from the half-space of e's source term (its `Conductivity0`,
/// `SolidAngle` and, when buried, `ImageDepth`): 1/(sigma0 Omega r), or (1/r + 1/r')/(2 sigma0 Omega)
/// for a buried e, r at least 0.01.
double PrimaryPotentialAt(const EngineState& s, std::int32_t e, std::int32_t m);

/// The field at receiving electrode m interpolated with its node weights (sum of w_k v_k): the
/// secondary field is smooth, unlike the total one, so the weights are taken as they stand.
double InterpolatedPotential(const EngineState& s, std::int32_t m, const float* field);

/// Inversion passes: the responses, apparent values and chargeabilities of every datum of every
/// source from its A and B contributions, for the current `DataKind`. An inversion without signed
/// data replaces a response of exactly 0 by 1e-6. Main thread, after `SolveAllSources`.
void ComputeDataResponses(EngineState& s);

} // namespace qv::engine
