#pragma once

// Data transforms, weights and misfit of the inversion. Data rows are numbered in source order,
// datum order within a source; a joint run has the rows of the current kind first, then the
// chargeability rows in the same datum order.
//
// Data transform T of a value v of kind k: resistance (k = 0) ln(max(|v|, 1e-15)), or, when signed
// data are allowed, sign(v) ln(1 + |v|/c) with c = M41; chargeability in per cent (k = 1) LinLog
// with c = M42, sign(v) log10(1 + |v|/c). Either is v/10 when c is the no-value marker.

#include "engine/inversion/inversion_state.h"

#include <cstdint>

namespace qv::engine {

/// The data transform of a value of `kind`.
double DataTransform(const EngineState& s, std::int32_t kind, double v);
/// L'(v) = 1/((|v| + c) ln 10), or 0.1 when c is the no-value marker: the slope of LinLog.
double LinLogSlope(double v, double c);

/// Number of data over all sources.
std::int32_t CountData(const EngineState& s);

/// `InitDataWeights`: sets `DataCount` and builds `DatumGroup`, `DatumBaseWeight` (the DC weight
/// for resistivity rows, the IP weight for chargeability rows) and `DataWeights` (a copy).
void InitDataWeights(EngineState& s, InversionState& inv);

/// `ComputeResiduals`: `ResidualVector` := T(observed) - T(computed) in float32 (chargeability
/// rows compare the observed IP value with the computed chargeability).
void ComputeResiduals(const EngineState& s, InversionState& inv);

/// `ReweightData`: per row group, the robust factor q = 1/sqrt(|residual| + 0.01) scaled to mean
/// 1 over the rows with a non-zero residual (M3), the cap of the effective weight at
/// sqrt(q w)/|residual| S1/S2 (M20), then `DataWeights` := q x base weight x cap factor.
void ReweightData(const EngineState& s, InversionState& inv);

/// The power of two that the solve divides the weights in force by: 2^floor(log2 w) for the largest
/// weight w when w >= 2, else 1. The weights square in the normal equations, where single precision
/// holds 3.4e38: weights of 1e12 (the largest a job may send) would put 1e24 on a row of the
/// operator and 1e48 in its products with the residual. Divided, the largest weight lies in [1, 2)
/// and the data term is as large as with weights of 1; the solve then takes the smoothing,
/// cross-gradient and layered-term weights over the square of the divisor (`SolveFactor`), which
/// leaves its solution as it was. A power of two changes no bit of a solve that held without it.
double DataWeightScaleOf(const arofdoubleM& weights);

/// 1 / `DataWeightScale`^2: what the weights of the other terms of the objective are multiplied by
/// in the solve.
inline double SolveFactor(const InversionState& inv) { return 1.0 / (inv.DataWeightScale * inv.DataWeightScale); }

/// `TransformDataAndJacobian` for the current `DataKind` (the second half of a joint run when
/// DataKind is 1): fills `ParamFactors` (conductivity by transformed parameter) and `DataFactors`
/// (data transform by response), fills the resistivity columns' chargeability rows of a joint run
/// without "Reduced IP" (how the chargeability depends on resistivity), and scales every Jacobian
/// column by the data factors and its parameter factor (in the kind-0 call of
/// a joint run nothing is scaled yet). The scaling always starts from the raw sensitivities: a
/// Jacobian that an earlier iteration already scaled is restored from the kept raw copy, and the
/// raw values are kept whenever a later iteration will reuse them (stop after M17 iterations off
/// and IterationNo >= M17, when the model update computes no new sensitivities).
void TransformDataAndJacobian(EngineState& s, InversionState& inv);

/// `ComputeMisfit`: the weighted mean square of the transformed data residuals (with
/// `PredictedChange` added to the computed resistivity values while `PredictionOn`), plus, with
/// `withModelTerm`, SmoothingFactor x |E| / (length of ParamVector) / 2 (E the regularisation
/// energy), plus the coupling term of a joint run and the extra layered term (M2).
double ComputeMisfit(const EngineState& s, InversionState& inv, bool withModelTerm);

/// Frees the sensitivities, raw and scaled (end of an inversion run).
void FreeJacobian(EngineState& s, InversionState& inv);

} // namespace qv::engine
