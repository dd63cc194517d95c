#pragma once

// The computations built on the roughness operator: the entry factors and the regularisation
// gradient (once per iteration), the product of the regularisation operator with a vector (inside
// every solver iteration), the robust per-class weights (M3) and the regularisation energy of the
// misfit.
//
// Notation: rows j over the parameters (both halves of a joint run; the chargeability half uses
// the same operator with every index shifted by ParamCount), d_j = m_j - ref_j, s = ParamWeights,
// lambda0 = BaseDamping, eps the focusing threshold of the current kind (M30 / M31), M26 the
// sharpness. Weight of a difference x by the method M8: 4 eps/(x^2 + eps); 1 arctan|x|/|x| (1 at
// 0); else 1. Smallness focus c_j = eps/(d_j^2 + eps) with method 4, else 0.
// Classes: one (index 0) holding every entry with the norm code M28 = 0; the direction codes
// 1..3 (1..7 with the diagonal filter) with M28 = 1, 1..6 (1..14) with M28 = 2; nc their number.
// Class residual of row j in class k with row weights omega on a vector x:
//   r_kj = sum_{t in k} omega_t (x_j - x_nb) + x_j (M26 c_j + lambda0)/nc,
// the row term only when sum_{t in k} omega_t != 0 for M28 = 1 or 2.

#include "engine/inversion/inversion_state.h"

#include <cstdint>

namespace qv::engine {

/// Number of classes nc of the norm code M28 (1, or 3 / 7 for L2, 6 / 14 for L0).
std::int32_t RegularisationClassCount(const EngineState& s);

/// The weight function of a difference for the method M8 (focusing threshold of the current kind).
double DifferenceWeight(const EngineState& s, double x);

/// `ComputeRegularisationGradient` into `RegularisationGradient` (zeroed first; nothing more
/// without roughness), at m = `IterationStartParams`: the entry factors f_t = phi(D) + phi'(D)
/// (d_j - d_nb) for methods 1 and 4 (else 1), D = m_nb - m_j, from the first half; then
///   M28 = 0:    G_j = r_0j with omega = w phi(D) on d, times the robust weight, divided by s_j;
///   M28 = 1, 2: per class the residual r_kj with omega = w phi(D) on d, times the robust weight,
///               then G_nb -= w_t r_kj per entry and G_j += r_kj (lambda0/nc + sum w_t).
/// Also keeps the smallness focus c_j for the operator product.
void ComputeRegularisationGradient(const EngineState& s, InversionState& inv);

/// `RegularisationProduct`(v, lambda) -> out (same length as v; any aliasing of v and out is
/// not allowed): lambda v without roughness; else, on x = v s, the class residuals with
/// omega = w f (M28 = 0: divided by s_j; M28 = 1, 2: transposed as in the gradient), times
/// lambda. No allocation after the first call.
void RegularisationProduct(const EngineState& s, InversionState& inv, const float* v, std::size_t n, double lambda,
                           float* out);

/// `ComputeRobustClassWeights` (M3): per class and row g = |sum_{t in k} w_t (d_j - d_nb)| at
/// `ParamVector`, then per class vector and half 1/(g + eps) scaled so that their square roots
/// have mean 1 (a half whose entries sum to 0 becomes all 1; entries never set become 0).
void ComputeRobustClassWeights(const EngineState& s, InversionState& inv);

/// The regularisation energy E at `ParamVector`, omega = w phi(D) from the current parameters:
/// M28 = 0 sum_j |r_0j| (times the robust weights); M28 = 1, 2 sum_k sum_j (r_kj x weight)^2.
double RegularisationEnergy(const EngineState& s, const InversionState& inv);

} // namespace qv::engine
