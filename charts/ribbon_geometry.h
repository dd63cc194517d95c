#pragma once

// The geometry and colours of curve ribbons: each curve's value at a point pushes a ribbon away
// from the curve, perpendicular to it on screen, by (value - origin) x scale pixels, and the
// ribbon is coloured from the palette's middle at the curve to the value's colour at its edge.

#include "charts/color.h"
#include "core/arrays.h"

#include <array>
#include <vector>

namespace qv {

/// The 257-entry colour table of the six ribbon colours (min, 1/2, lower middle, upper middle,
/// 2/3, max) at the fractions 0, 1/4, 1/2, 1/2, 3/4 and 1 of `n` = 256 entries. Each of the five
/// segments runs from the first used colour at or after its index to the first used colour at or
/// after the next index, interpolated linearly in RGB (components rounded, halves to even); a
/// segment whose ends fall on one entry writes nothing. Entries no segment reaches stay black.
arofintM BuildRibbonColors(const std::array<TColor, 6>& colors, const std::array<bool, 6>& used, int n = 256);

/// The smoothed normals of a curve on screen: at point i the tangent (x[i+1] - x[i-1], y[i+1] -
/// y[i-1]) (one-sided at the ends) scaled to pixels, a = dx uy, b = dy ux, normal (b, a) / |(a, b)|
/// (a zero tangent repeats the last normal, (0, 0) before any); then each normal is the sum of the
/// normals of points i - 4 .. i + 4 weighted 1 / (|i - j| + 1), not renormalised. `ux`, `uy` are
/// chart units per pixel along x and y.
std::vector<complex> RibbonNormals(const arofdoubleM& x, const arofdoubleM& y, double ux, double uy);

/// A ribbon vertex in chart units with the value that colours it.
struct RibbonVertex {
    double x = 0.0, y = 0.0, value = 0.0;
};
/// One filled polygon between two curve points: a quadrilateral (offset i-1, offset i, point i,
/// point i-1) or, where the value crosses the origin, one of the two triangles (offset i-1, C,
/// point i-1) and (C, offset i, point i) meeting at the crossing C on the curve. `base` gives the
/// two vertices of its edge on the curve that is drawn as a line.
struct RibbonPolygon {
    std::vector<RibbonVertex> vertices;
    std::array<int, 2> base{0, 0};
};

/// The offset point of a curve point: x - (v - o) re s ux, y + (v - o) |im| s uy.
RibbonVertex RibbonOffset(double x, double y, double v, const complex& normal, double origin, double scale, double ux,
                          double uy);

/// The polygons of one curve with values `v` (same length as x and y), origin `origin`, `scale`
/// pixels per value unit and `ux`, `uy` chart units per pixel. Curve points and crossings carry
/// the origin's value, offset points their own.
std::vector<RibbonPolygon> RibbonPolygons(const arofdoubleM& x, const arofdoubleM& y, const arofdoubleM& v,
                                          double origin, double scale, double ux, double uy);

/// Texture coordinate of a value: 0.5 + 0.5 (z - o) / (max - o) above the origin, 0.5 (z - min)
/// / (o - min) at or below it. Needs min < origin < max.
double RibbonTexCoord(double z, double origin, double minValue, double maxValue);

/// Min, origin and max are usable only when min < origin < max, all finite.
bool RibbonValuesUsable(double minValue, double origin, double maxValue);

} // namespace qv
