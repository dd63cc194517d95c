#pragma once

// The structural coupling of a joint resistivity and chargeability inversion. With P parameters
// per kind, x_p = ParamVector[p] (resistivity) and y_p = ParamVector[P + p] (chargeability):
//
// - cross-gradient (default): per qualifying parameter p the differences along the three cell
//   axes, dx_L = mean of x over the neighbours of list L - x_p (0 for an empty list), the same for
//   y, and c = (dx_I, dx_J, dx_K) x (dy_I, dy_J, dy_K), stored at p, P + p and 2P + p. It is zero
//   where the two models change in parallel directions.
// - correlation criterion (M37): one value 1 - |Sxy / sqrt(Sxx Syy)| over the qualifying
//   parameters (0 when sqrt(Sxx Syy) <= 1e-20).
//
// The objective adds M35 |c|^2 / (number of values); the solver linearises it with B = dc/dm:
// M35 B^T c on the right-hand side and M35 B^T B on the operator.
//
// A parameter qualifies when all its cells lie at or below layer M36, above the bottom padding
// and inside the side padding.

#include "engine/inversion/inversion_state.h"
#include "engine/inversion/sparse_rows.h"

#include <array>
#include <cstddef>

namespace qv::engine {

/// The coupling of one run: built once (neighbours, qualification), then every iteration (values,
/// derivatives, gradient).
struct CouplingState {
    /// `CouplingNeighbours`: per parameter the neighbour parameters along the first, second and
    /// third (downward) cell index, each listed once.
    std::vector<std::array<arofintM, 3>> Neighbours;
    arofflagM Qualifies;          // per parameter: takes part in the coupling
    arofsinglem Values;           // `CouplingValues`: 3 P (cross-gradient) or 1 (correlation)
    SparseRows Jacobian;          // `CouplingJacobian` B: 2 P rows, scaled by ParamWeights
    arofsinglem Gradient;         // `CouplingGradient` = B^T Values, 2 P entries
};

/// `BuildCouplingNeighbours`: the qualification of every parameter and, without M37, the
/// neighbour lists: for every cell (i, j, k) of p the parameters at (i+1, j, k), (i, j+1, k) and
/// (i, j, k+1) that are neither -1 nor p.
void BuildCouplingNeighbours(const EngineState& s, const InversionState& inv, CouplingState& c);

/// `ComputeCouplingGradients`: the coupling values for the parameter vector `params` (2 P
/// entries) into `values`. Main thread; allocates only when the size changes.
void ComputeCouplingGradients(const EngineState& s, const CouplingState& c, const float* params, arofsinglem& values);

/// `BuildCrossGradientJacobian`: B at `params` into c.Jacobian (unscaled); delegates to
/// BuildCorrelationJacobian with M37. The derivatives are exact: a list without neighbours
/// contributes a constant 0 difference, so it has no derivative either.
void BuildCrossGradientJacobian(const EngineState& s, CouplingState& c, const float* params);

/// `BuildCorrelationJacobian`: the derivatives of the correlation value (constraint 0):
///   d/dx_p = -sign(r) (dy_p / sqrt(Sxx Syy) - r dx_p / Sxx), r = Sxy / sqrt(Sxx Syy),
/// and the same with x and y exchanged; nothing when sqrt(Sxx Syy) <= 1e-20.
void BuildCorrelationJacobian(const EngineState& s, CouplingState& c, const float* params);

/// `ScaleCouplingJacobian`: every value of row p times ParamWeights[p].
void ScaleCouplingJacobian(const InversionState& inv, CouplingState& c);

/// `CouplingTransposeProduct`: c.Gradient := B^T values.
void CouplingTransposeProduct(CouplingState& c, const arofsinglem& values);

} // namespace qv::engine
