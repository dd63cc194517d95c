#pragma once

// Data weights from measured errors, error gates for display and small helpers of the data model.

#include "common/types.h"
#include "core/arrays.h"

#include <cstdint>

namespace qv {

/// Weight scales of the two weighting modes: w = scale / (scale + |x|) for an error width x.
inline constexpr double LogWeightScale = 0.1; ///< mode 0, x in decades
inline constexpr double LinWeightScale = 1.0; ///< mode 1, x in tens of the value's unit

/// The weight (0..1] of a datum with value `value` and error `error`. mode: 0 logarithmic,
/// 1 linear; errorKind: 0 absolute error in the value's unit, 1 the width itself, 2 per cent of
/// the value. NoValue as value or error gives 1.
double DatumWeightFromError(std::int32_t mode, std::int32_t errorKind, double value, double error);

/// Lower and upper end of the error bar of `value` with `weight` (inverse of DatumWeightFromError):
/// both equal the value when `showErrorGates` is off, the value is 0 or the weight is 1 or more.
/// The full width is limited to 4 decades (logarithmic) or 100 (linear). A negative value in
/// logarithmic mode gives negative gates only with `signedDataAllowed`.
void ErrorGateBounds(std::int32_t mode, double& lower, double& upper, double value, double weight, bool showErrorGates,
                     bool signedDataAllowed);

/// The value that the views show: x with signed data, else |x| (NoValue stays itself).
double DisplayValue(double x, bool signedDataAllowed);

} // namespace qv
