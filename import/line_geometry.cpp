/*
 * Computes plan points for a line, with x in re and y in im. SnapLineStart builds on the other
 * functions: ProjectPointOnLine finds a foot through FootOfPerpendicular, and LineEndFromAngle
 * steps from that foot along the direction. Nothing is kept between calls, and lines of zero
 * length are caught before the divisions by that length.
 */
#include "import/line_geometry.h"

#include "core/complex_math.h"
#include "core/numerics.h"

#include <cmath>
#include <numbers>

namespace qv {

void PolylinePointAtFraction(const arofcomplexM& polyline, complex& p, double t) {
    double length = 0.0;
    for (std::size_t k = 1; k < polyline.size(); ++k) length += ComplexAbs(ComplexSub(polyline[k], polyline[k - 1]));
    // A zero length would make every end fraction infinite or NaN; no segment holds a point then.
    if (!(length > 0.0)) return;
    double s = 0.0;
    // For (0,0), (3,4), (3,9) both segments are 5 long, so t = 0.75 passes the first end fraction
    // 0.5 and gives (3, 6.5).
    for (std::size_t k = 1; k < polyline.size(); ++k) {
        const double e = s + ComplexAbs(ComplexSub(polyline[k], polyline[k - 1])) / length;
        // Summed fractions can round to just under 1; the tolerance still lets t = 1 find the last
        // segment.
        if (t <= e + 1e-7) {
            p = MakeComplex(LinInterp(s, polyline[k - 1].re, e, polyline[k].re, t),
                            LinInterp(s, polyline[k - 1].im, e, polyline[k].im, t));
            return;
        }
        s = e;
    }
}

void FootOfPerpendicular(const complex& q, const complex& a, const complex& b, complex& f) {
    const double dx = b.re - a.re;
    const double dy = b.im - a.im;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0.0) {
        f = a;
        return;
    }
    const double d = dx * q.re + dy * q.im;
    // e carries the line's offset from the origin: a = (0,1), b = (2,1), q = (1,5) give d = 2, e =
    // -2 and the foot (1,1).
    const double e = dy * a.re - dx * a.im;
    f = MakeComplex((dx * d + dy * e) / len2, (dy * d - dx * e) / len2);
}

void ProjectPointOnLine(const complex& a, const complex& b, const complex& q, complex& f) {
    const complex ab = ComplexSub(b, a);
    const double len = ComplexAbs(ab);
    if (len == 0.0) {
        f = a;
        return;
    }
    const complex far = ComplexScale(ab, 100000.0 / len);
    FootOfPerpendicular(q, ComplexSub(a, far), ComplexAdd(b, far), f);
}

complex LineEndFromAngle(const complex& start, double length, double angleDeg) {
    const double a = angleDeg * std::numbers::pi / 180.0;
    return MakeComplex(start.re + std::cos(a) * length, start.im + std::sin(a) * length);
}

complex SnapLineStart(const complex& start, const complex& end, const complex& reference, double angleDeg,
                      double step) {
    complex foot;
    ProjectPointOnLine(start, end, reference, foot);
    const complex toFoot = ComplexSub(foot, start);
    // A foot 12 away with step 5 gives 10; one nearer than half a step gives 0, which puts the
    // start on the foot.
    double offset = step * std::nearbyint(ComplexAbs(toFoot) / step);
    if (std::abs(AzimuthDeg(toFoot.re, toFoot.im) - angleDeg) <= 90.0) offset = -offset;
    return LineEndFromAngle(foot, offset, angleDeg);
}

double AzimuthDeg(double dx, double dy) {
    if (dx == 0.0 && dy == 0.0) return 0.0;
    constexpr double toDeg = 180.0 / std::numbers::pi;
    if (dx == 0.0) return dy > 0.0 ? 90.0 : -90.0;
    // atan covers only the right half-plane, so the left is turned by 180: (-1,1) gives -45, then
    // 135.
    const double base = std::atan(dy / dx) * toDeg;
    if (dx > 0.0) return base;
    return dy >= 0.0 ? base + 180.0 : base - 180.0;
}

} // namespace qv
