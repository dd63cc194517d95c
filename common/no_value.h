#pragma once

namespace qv {

/// The no-value marker of every array, parser result, record field and file of both programs.
/// It is tested by exact equality, never with a tolerance.
inline constexpr double NoValue = 123456789.0;

inline constexpr bool isNoValue(double v) { return v == NoValue; }

} // namespace qv
