#pragma once

// Plan coordinates (UTM easting and northing of one zone, metres) to WGS84 latitude and longitude.

#include "common/types.h"

#include <cstdint>

namespace qv {

/// `UTMToLatLon`: inverse transverse Mercator (Snyder's series) on the WGS84 ellipsoid. `zone`
/// 1..60 is a northern zone, -1..-60 the same zone south (false northing 10,000 km). Returns
/// (latitude, longitude) in degrees, positive north and east; the longitude is brought into
/// [-180, 180). Coordinates that are not of that zone come out far beyond 90 degrees, which the
/// map requests test for.
complex UTMToLatLon(std::int32_t zone, double northing, double easting);

} // namespace qv
