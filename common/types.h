#pragma once

#include <cstdint>

namespace qv {

/// A pair of doubles used as a complex number, a 2D point or a (min, max) pair.
struct complex {
    double re = 0.0;
    double im = 0.0;
    friend bool operator==(const complex&, const complex&) = default;
};

/// A 3D point with a fourth value and a node number; both programs use this 40-byte layout.
struct float3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
    std::int32_t node = 0;
    friend bool operator==(const float3d&, const float3d&) = default;
};
static_assert(sizeof(float3d) == 40, "float3d must keep its 40-byte layout");

} // namespace qv
