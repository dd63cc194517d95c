/*
 * Builds the polygons and the colour lookup for ribbons drawn along curves. RibbonPolygons takes
 * the normals of the whole curve from RibbonNormals once, pushes both ends of each segment out
 * with RibbonOffset, and splits a segment where its value passes the origin. RibbonTexCoord puts
 * the origin at 0.5, the same middle where BuildRibbonColors changes from its lower to its upper
 * colours. RibbonValuesUsable tests the ordering that keeps the divisors of RibbonTexCoord
 * positive.
 */
#include "charts/ribbon_geometry.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

arofintM BuildRibbonColors(const std::array<TColor, 6>& colors, const std::array<bool, 6>& used, int n) {
    static const double fraction[6] = {0.0, 0.25, 0.5, 0.5, 0.75, 1.0};
    arofintM table(static_cast<std::size_t>(n) + 1, 0);
    auto firstUsed = [&](int from) {
        for (int i = from; i < 6; ++i)
            if (used[static_cast<std::size_t>(i)]) return i;
        return -1;
    };
    // With n = 256 and all six colours used, the segments cover entries 0-64, 64-128, 128-192 and
    // 192-256, and the middle one is empty. If colour 1 is unused, the first segment stretches
    // over 0-128 and the second collapses.
    for (int k = 0; k < 5; ++k) {
        const int s = firstUsed(k), e = firstUsed(k + 1);
        if (s < 0 || e < 0) continue;
        const int a = static_cast<int>(std::floor(n * fraction[s])), b = static_cast<int>(std::floor(n * fraction[e]));
        // Equal ends would also make t below zero divided by zero.
        if (a == b) continue;
        const TColor cs = colors[static_cast<std::size_t>(s)], ce = colors[static_cast<std::size_t>(e)];
        // Both ends are included, so neighbouring segments write their shared entry twice and the
        // later one wins: with all colours used, entry 128 ends as colour 3, not colour 2.
        for (int i = a; i <= b; ++i) {
            const double t = static_cast<double>(i - a) / (b - a);
            auto mix = [&](int from, int to) { return static_cast<int>(roundHalfEven(from + (to - from) * t)); };
            table[static_cast<std::size_t>(i)] = rgbColor(mix(colorRed(cs), colorRed(ce)), mix(colorGreen(cs), colorGreen(ce)),
                                                          mix(colorBlue(cs), colorBlue(ce)));
        }
    }
    return table;
}

std::vector<complex> RibbonNormals(const arofdoubleM& x, const arofdoubleM& y, double ux, double uy) {
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    std::vector<complex> raw(static_cast<std::size_t>(n), complex{0.0, 0.0});
    complex last{0.0, 0.0};
    for (int i = 0; i < n && n > 1; ++i) {
        const int lo = i == 0 ? 0 : i - 1, hi = i == n - 1 ? n - 1 : i + 1;
        const double dx = x[static_cast<std::size_t>(hi)] - x[static_cast<std::size_t>(lo)];
        const double dy = y[static_cast<std::size_t>(hi)] - y[static_cast<std::size_t>(lo)];
        // Multiplying crosswise equals dividing dx by ux and dy by uy, up to the common factor ux
        // uy, which the division by l cancels.
        const double a = dx * uy, b = dy * ux, l = std::sqrt(a * a + b * b);
        if (l > 0.0) last = {b / l, a / l};
        raw[static_cast<std::size_t>(i)] = last;
    }
    std::vector<complex> smooth(static_cast<std::size_t>(n), complex{0.0, 0.0});
    for (int i = 0; i < n; ++i)
        for (int j = std::max(0, i - 4); j <= std::min(n - 1, i + 4); ++j) {
            // On a straight curve the weights add up to about 3.57 at an inner point with four
            // neighbours on each side, and to about 2.28 at an end.
            const double w = 1.0 / (std::abs(i - j) + 1);
            smooth[static_cast<std::size_t>(i)].re += w * raw[static_cast<std::size_t>(j)].re;
            smooth[static_cast<std::size_t>(i)].im += w * raw[static_cast<std::size_t>(j)].im;
        }
    return smooth;
}

RibbonVertex RibbonOffset(double x, double y, double v, const complex& normal, double origin, double scale, double ux,
                          double uy) {
    const double d = (v - origin) * scale;
    // The magnitude of im makes y move the same way for a given sign of d, whichever way the curve
    // runs.
    return {x - d * normal.re * ux, y + d * std::fabs(normal.im) * uy, v};
}

std::vector<RibbonPolygon> RibbonPolygons(const arofdoubleM& x, const arofdoubleM& y, const arofdoubleM& v,
                                          double origin, double scale, double ux, double uy) {
    const std::size_t n = std::min({x.size(), y.size(), v.size()});
    const std::vector<complex> normals = RibbonNormals(x, y, ux, uy);
    std::vector<RibbonPolygon> out;
    for (std::size_t i = 1; i < n; ++i) {
        const RibbonVertex p0{x[i - 1], y[i - 1], origin}, p1{x[i], y[i], origin};
        const RibbonVertex o0 = RibbonOffset(x[i - 1], y[i - 1], v[i - 1], normals[i - 1], origin, scale, ux, uy);
        const RibbonVertex o1 = RibbonOffset(x[i], y[i], v[i], normals[i], origin, scale, ux, uy);
        const double d0 = v[i - 1] - origin, d1 = v[i] - origin;
        if (d0 * d1 <= 0.0) {
            // The value crosses the origin (or touches it) between the points: two triangles
            // meeting on the curve where the interpolated value equals the origin.
            const double t = v[i] != v[i - 1] ? (origin - v[i - 1]) / (v[i] - v[i - 1]) : 0.0;
            // With origin 1 and values 0 and 4, t = 0.25, so the crossing lies a quarter of the
            // way along. Equal values get here only when both sit on the origin.
            const RibbonVertex c{x[i - 1] + t * (x[i] - x[i - 1]), y[i - 1] + t * (y[i] - y[i - 1]), origin};
            out.push_back({{o0, c, p0}, {1, 2}});
            out.push_back({{c, o1, p1}, {0, 2}});
        } else {
            out.push_back({{o0, o1, p1, p0}, {2, 3}});
        }
    }
    return out;
}

double RibbonTexCoord(double z, double origin, double minValue, double maxValue) {
    // With min 0, origin 10 and max 30, z = 5 gives 0.25 and z = 20 gives 0.75. Nothing is
    // clamped, so values outside min..max leave 0..1.
    return z > origin ? 0.5 + 0.5 * (z - origin) / (maxValue - origin) : 0.5 * (z - minValue) / (origin - minValue);
}

bool RibbonValuesUsable(double minValue, double origin, double maxValue) {
    return std::isfinite(minValue) && std::isfinite(origin) && std::isfinite(maxValue) && minValue < origin &&
           origin < maxValue;
}

} // namespace qv
