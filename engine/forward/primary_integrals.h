#pragma once

// Element integrals of the gradient of a point source's potential, for the secondary scheme's
// right-hand side.
//
// The secondary right-hand side of an element is (sigma0 - sigma_e) times the vector
// g_a = integral over the element of grad N_a . grad phi_p, with phi_p = C / |x - p| (and its image
// for a buried electrode). Sampling phi_p at the nodes and multiplying by the element matrix
// replaces phi_p by its trilinear interpolant, whose gradient is far off within a few cells of the
// source: near 1/r that error does not shrink as the cells do, and it is what put the secondary
// field wrong next to a contrast at a current electrode. Here g is integrated from the analytic
// gradient instead:
// - near the point, exactly: with N_a harmonic on the element's parallelepiped and 1/r harmonic
//   away from p, Green's identity turns the volume integral into
//       g_a = - (closed surface integral of (N_a(b) - N_a(p)) dOmega_p(b)),
//   dOmega_p the solid angle a surface element subtends at p. A face whose plane holds p adds
//   nothing; the others are integrated by Gauss rules on rectangles subdivided towards p. This
//   holds wherever p lies: inside, on a face, edge or corner, or outside (an image point);
// - farther away, by the 2 x 2 x 2 Gauss rule of the volume integral (relative error below 3e-3
//   from two element sizes on, 1e-3 from three).
// The element is the parallelepiped of its centre Jacobian, x = c + J xi, xi in [-1, 1]^3, the
// same geometry its element matrix is built on.

#include "engine/frame/engine_state.h"

#include <array>
#include <cstdint>

namespace qv::engine {

/// One element's parallelepiped: x = centre + J xi for xi in [-1, 1]^3 (J[r][q] = dx_r / dxi_q).
struct ElementFrame {
    std::array<double, 3> centre{};
    std::array<std::array<double, 3>, 3> J{};
    std::array<std::array<double, 3>, 3> inverse{};
    double volumeFactor = 0.0; ///< |det J|: volume over 8
    double size = 0.0;         ///< longest edge vector, 2 |J column|
};

/// The frame of grid element `e` from the positions of its nodes (`NodePoints`, where electrodes
/// placed on a node take their coordinates from). False for an element without volume.
bool ElementFrameOf(const EngineState& s, const element& e, ElementFrame& f);

/// Elements whose centre lies closer to the point than this many element sizes are integrated
/// exactly; the others by the Gauss rule.
inline constexpr double kExactIntegralReach = 2.0;

/// The element's 2 x 2 x 2 Gauss points in physical coordinates.
void GaussPointsOf(const ElementFrame& f, std::array<std::array<double, 3>, 8>& points);

/// g_a += the 2 x 2 x 2 Gauss rule of the integral of grad N_a . v over the element, with v given
/// at the points of `GaussPointsOf`.
void AddGaussGradientIntegrals(const ElementFrame& f, const std::array<std::array<double, 3>, 8>& v,
                               std::array<double, 8>& g);

/// g_a = integral over the element of grad N_a . grad (1 / |x - p|), a = 0..7 in the grid's corner
/// order, added to `g`. `corner` is the element corner p sits on (its local coordinates are then
/// exact), or -1.
void AddPointSourceIntegrals(const ElementFrame& f, const std::array<double, 3>& p, int corner,
                             std::array<double, 8>& g);

} // namespace qv::engine
