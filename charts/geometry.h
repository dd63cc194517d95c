#pragma once

#include <vector>

namespace qv {

/// A point in drawing (data) coordinates. The chart geometry is computed in these coordinates so
/// that any renderer can map it to its own pixels.
struct DPoint {
    double x = 0.0;
    double y = 0.0;
};

inline bool operator==(const DPoint& a, const DPoint& b) { return a.x == b.x && a.y == b.y; }

using DPolygon = std::vector<DPoint>;

} // namespace qv
