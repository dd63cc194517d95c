#pragma once

// Electrode positions the calculation cannot tell apart: points a hair apart (denormal numbers,
// a misplaced exponent) make distances, geometric factors and mesh spacings overflow.

#include "core/arrays.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

/// Electrodes closer than this (metres) without coinciding are refused.
inline constexpr double MinElectrodeSpacing = 1e-6;

/// Indices (ascending) of two of `points` closer than MinElectrodeSpacing without coinciding, or
/// nothing. Runs in O(n) expected time over the distinct points. Points must be finite.
std::optional<std::pair<std::size_t, std::size_t>> TooClosePoints(const std::vector<std::array<double, 3>>& points);

/// "(x, y, z)" of a point for messages.
std::string PointText(const std::array<double, 3>& p);

/// Why the electrode positions of the reader rows `rows` (RawRowWidth columns, see rawcol) cannot
/// be used, or empty: a coordinate that is not a finite number, or two electrodes closer than
/// MinElectrodeSpacing without coinciding. The message names the data record (from 1) and the
/// coordinates. Absent coordinates (NoValue) are skipped; an absent y or depth counts as 0.
/// Runs in O(n) expected time over the distinct positions.
std::string RawElectrodeSpacingProblem(const ararofdoubleM& rows);

} // namespace qv
