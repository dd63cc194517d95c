#pragma once

// Plane geometry that places the electrodes of a 2-D line in 3-D: a point at a fraction of a
// polyline's length, the foot of a perpendicular, and the direction angle of a vector. The text
// data reader and the "2D to 3D converter" preview share them.

#include "common/types.h"
#include "core/arrays.h"

namespace qv {

/// The point at fraction `t` of the length of `polyline`, interpolated linearly inside the segment
/// that holds it (a segment qualifies while t <= its end fraction + 1e-7). `p` is left unchanged
/// when no segment qualifies (t beyond 1 + 1e-7, fewer than two points, or a polyline of zero
/// length).
void PolylinePointAtFraction(const arofcomplexM& polyline, complex& p, double t);

/// The foot of the perpendicular from `q` onto the infinite line through `a` and `b`.
/// When a and b coincide the line has no direction; `f` is then `a`.
void ProjectPointOnLine(const complex& a, const complex& b, const complex& q, complex& f);

/// The same foot computed directly: with (dx, dy) = b - a, d = dx q.x + dy q.y and
/// e = dy a.x - dx a.y, f = ((dx d + dy e), (dy d - dx e)) / (dx^2 + dy^2).
/// When a and b coincide `f` is `a`.
void FootOfPerpendicular(const complex& q, const complex& a, const complex& b, complex& f);

/// The direction angle of (dx, dy) in degrees, anticlockwise from the x axis, in (-180, 180];
/// 0 for the zero vector.
double AzimuthDeg(double dx, double dy);

/// The end of a line that starts at `start`, runs `length` (the 2-D distance from its start to its
/// end) in the direction `angleDeg` (degrees anticlockwise from x): start + length (cos A, sin A).
complex LineEndFromAngle(const complex& start, double length, double angleDeg);

/// Moves the start of a line of direction `angleDeg` along the line so that its distance from F,
/// the foot of `reference` on the line through `start` and `end`, is the nearest whole multiple of
/// `step`, on the side where the start lay: the result is F + o (cos A, sin A) with
/// o = step round(|F - start| / step), negated when F lies ahead of the start
/// (|AzimuthDeg(F - start) - A| <= 90). Preconditions: step > 0, start and end differ.
complex SnapLineStart(const complex& start, const complex& end, const complex& reference, double angleDeg,
                      double step);

} // namespace qv
