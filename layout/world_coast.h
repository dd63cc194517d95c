#pragma once

// The coarse world coastlines drawn under the zone grid of the "UTM zone" window (generated data,
// see scripts/make-world-coast).

#include <cstdint>
#include <span>

namespace qv {

/// Ends one coastline in the list.
inline constexpr std::int16_t WorldCoastBreak = 32767;

/// Pairs (longitude, latitude) in quarter degrees, longitude in -180..180; a pair of
/// WorldCoastBreak ends a line.
std::span<const std::int16_t> WorldCoastQuarterDegrees();

} // namespace qv
