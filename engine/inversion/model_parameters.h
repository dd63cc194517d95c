#pragma once

// Model parameters: groups of model cells that share one value (the cell-parameter map of the
// job), the transforms between a cell value (resistivity in ohm m, chargeability in per cent) and
// the float32 parameter the solver sees, the limit-based (bounded) transform, the float32 copies
// of the weights and the right-hand side of the regularised normal equations.
//
// Plain transform T of a cell value x of kind k: ln x for resistivity (k = 0); for chargeability
// (k = 1) LinLog with the norming factor c = M42: sign(x) log10(1 + |x|/c), or x/10 when c is the
// no-value marker. Where the inversion works "with the kind switched", these routines take the
// kind as an argument instead of exchanging DataKind and OtherKind.

#include "engine/inversion/inversion_state.h"

#include <cstdint>
#include <stdexcept>

namespace qv::engine {

/// An inversion job whose settings or model cannot be inverted (the message says why).
class InversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// `LinLogForward`: sign(x) log10(1 + |x|/c), sign +1 for x >= 0; x/10 when c is the no-value
/// marker. c > 0.
double LinLogForward(double x, double c);
/// `LinLogInverse`: sign(y) (10^|y| - 1) c; y * 10 when c is the no-value marker.
double LinLogInverse(double y, double c);

/// The plain transform of a cell value of `kind` (0 ln, 1 LinLog with M42).
double PlainTransform(const EngineState& s, std::int32_t kind, double x);
/// Its inverse.
double PlainInverse(const EngineState& s, std::int32_t kind, double t);

/// `BoundedArgument`: artanh of the limit-normalised argument b = A (2 (t - Lower)/(Upper - Lower)
/// - 1), b clamped to -0.9999 when b <= -1 and to 0.9999 when b >= 1.
double BoundedArgument(const BoundedTransform& r, double t);
/// `SetUpBoundedTransform`: fills `r` for the limits (cell values; lower < upper) so that the
/// transformed range maps onto the reals with scale and offset chosen from the points one fifth
/// inside the limits. `normFactor` is the LinLog factor used without the log flag.
void SetUpBoundedTransform(BoundedTransform& r, double lower, double upper, bool logFlag, double normFactor);
/// `BoundedForward`: plain transform of the record's kind, then the bounded transform.
double BoundedForward(double x, const BoundedTransform& r);
/// The inverse: t = ((Upper + Lower) A + tanh((y - Offset)/Scale)(Upper - Lower)) / (2 A), then
/// the inverse plain transform. Gives values between the limits widened by (u - l)/18.
double BoundedInverse(double y, const BoundedTransform& r);
/// 1/q'(t) of the bounded transform, (Upper - Lower)(1 - b^2)/(2 A Scale) with b unclamped.
double BoundedInverseSlope(const BoundedTransform& r, double t);

/// Refuses (InversionError) the settings that would make the transforms or weights undefined:
/// limits that are not increasing or a resistivity limit not above 0 with M11, a LinLog factor of
/// a kind in use that is not above 0, a focusing threshold not above 0 where it divides. Called at
/// the set-up of an inversion job, before anything is transformed.
void CheckInversionSettings(const EngineState& s);

/// Sets up both bounded-transform records from (M21, M22) with the log flag and (M23, M24)
/// without it (driver, once per run with M11).
void SetUpBoundedTransforms(const EngineState& s, InversionState& inv);

/// `BuildParamCells`: `ParamCount` and `ParamCells` from `CellParamMap`. Refuses map entries
/// below -1 and more parameters than cells.
void BuildParamCells(EngineState& s, InversionState& inv);

/// `ElementParamIndex`: `ElementParams` of every element, and the per-parameter lists of the
/// elements that contribute to sensitivities (size at least 1e-6).
void ElementParamIndex(EngineState& s, InversionState& inv);

/// `UniformParamModels`: gives all cells of a parameter the back-transformed mean of the plain
/// transform over its cells (resistivity means clamped to [-10, 20] in float32), clamped to the
/// kind's global limits; both kinds in joint runs. A parameter without cells is left alone.
/// Refuses a resistivity that is not above 0 in a parameterised cell.
void UniformParamModels(EngineState& s, const InversionState& inv);

/// `OtherKindToParameters`: `OtherKindParams`[p] := plain transform of the other kind's value at
/// the first cell of p (0 for a parameter without cells, and for every parameter when the job sent
/// no model of the other kind, as for a survey without chargeability).
void OtherKindToParameters(const EngineState& s, InversionState& inv);

/// `ModelToParameters`: `ParamVector` from the first cell of every parameter: the bounded
/// transform with M11, else the plain one; the other kind follows in joint runs.
void ModelToParameters(const EngineState& s, InversionState& inv);

/// The value of the first cell of parameter p in the model of `kind` (0 without cells).
double ParamCellValue(const EngineState& s, const InversionState& inv, std::int32_t kind, std::int32_t p);

/// `ComputeColumnNorms`: `ColumnNorms`[l] := float32 sum of squares of Jacobian column l.
void ComputeColumnNorms(const EngineState& s, InversionState& inv);

/// `CopyWeightsToWorkVectors`: `ColumnScale` := `ParamWeights`, `DataWeightsF` := `DataWeights` /
/// `DataWeightScale` in float32.
void CopyWeightsToWorkVectors(const EngineState& s, InversionState& inv);

/// `BuildRightHandSide`(lambda): `RightHandSide` from `DataGradient`, `RegularisationGradient` and
/// (with M11) `FreeMask`, computed in double:
///   g - lambda r / 2 (methods 1, 4; with M11 g f - lambda r / (2 f) for norm L1, g f - lambda r / 2
///   otherwise), g (or g f) for methods 0, 2 and 3.
void BuildRightHandSide(const EngineState& s, InversionState& inv, double lambda);

} // namespace qv::engine
