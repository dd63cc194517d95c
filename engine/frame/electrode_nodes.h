#pragma once

// Electrodes on the grid in the secondary scheme: the elements around each electrode, the ground
// surface table of the grid (`SurfaceColumns`), and the solid angle under which the ground
// surrounds a surface electrode (2 pi on flat ground, more in a valley, less on a ridge).
// `MapElectrodeToNodes` and `ComputeSolidAngles` are declared with the other set-up steps.

#include "engine/frame/hex_grid.h"

namespace qv::engine {

/// 2 pi: the solid angle of flat ground, and the value kept whenever an estimate is implausible.
inline constexpr double kFlatSolidAngle = 6.283185307179586;

/// Two-dimensional estimate in the vertical section through the neighbours P1, P2 of R:
/// 2 (theta1 + theta2), theta the angle between the downward vertical and the direction to the
/// neighbour; 2 pi when the result is above 3.5 pi, below pi/2 or undefined.
double EdgeSolidAngle(const Point3& P1, const Point3& P2, const Point3& R);

/// Sum of the spherical excesses of the four triangles fanning from the neighbours' centre;
/// negative sums gain 4 pi; the same limits as `EdgeSolidAngle`.
double NodeSolidAngle(const Point3& P1, const Point3& P2, const Point3& P3, const Point3& P4, const Point3& R);

/// Signed spherical excess of the triangle (Pa, Pb, C) seen from R (R moves up by 1e-6 while it
/// lies on a corner).
double TriangleSolidAngle(const Point3& Pa, const Point3& Pb, const Point3& C, const Point3& R);

/// arccos of x with |x| rounded to single precision and limited to 1, the sign kept.
double ClampedArcCos(double x);

} // namespace qv::engine
