#include "core/point_in_polygon.h"

namespace qv {

bool PointInPolygon(const complex& point, const arofcomplexM& polygon) {
    bool inside = false;
    const auto n = polygon.size();
    if (n == 0) return false;
    const complex* a = &polygon[n - 1];
    for (const complex& b : polygon) {
        const bool spans = (point.im >= a->im && point.im < b.im) || (point.im >= b.im && point.im < a->im);
        // spans excludes a horizontal edge, so the division below never sees y_b = y_a.
        if (spans && a->re + (b.re - a->re) * (point.im - a->im) / (b.im - a->im) > point.re) inside = !inside;
        a = &b;
    }
    return inside;
}

} // namespace qv
