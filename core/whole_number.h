#pragma once

// Range checks before a number read from outside text becomes an integer: converting a double
// outside the target's range (or NaN) to an integer type is undefined behaviour, so the check must
// come first, not after the cast.

#include <cmath>

namespace qv {

/// True when `v` is a whole number within [lo, hi]; false for NaN and infinities.
inline bool isWholeIn(double v, double lo, double hi) { return v >= lo && v <= hi && v == std::trunc(v); }

/// True when `v` lies within [lo, hi]; false for NaN.
inline bool isWithin(double v, double lo, double hi) { return v >= lo && v <= hi; }

} // namespace qv
