/*
 * Rounds with the current floating-point mode, by default 2.5 to 2 and 3.5 to 4.
 */
#include "mesh/mesh_error.h"

#include <cmath>
#include <limits>

namespace qv {

std::int32_t roundToInt32(double value, const char* what) {
    const double r = std::nearbyint(value);
    // Must precede the cast, because converting an out-of-range double to an integer is undefined
    // behaviour.
    if (!std::isfinite(r) || r < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        throw MeshError(std::string(what) + " is out of range.");
    return static_cast<std::int32_t>(r);
}

} // namespace qv
