#pragma once

// A linear filter that turns samples of a function at log-spaced nodes into its cosine or sine
// transform at given abscissae: the function is expanded in Gaussians exp(-a^2 s^2) (or
// s exp(-a^2 s^2)) whose parameters a are the nodes, the coefficients come from the pseudo-inverse
// of the collocation matrix, and each Gaussian's transform is known in closed form. The matrices
// are held in extended precision; inputs and outputs are doubles. No state.

#include "common/arrays.h"

#include <vector>

namespace qv {

using aroffloatM = std::vector<long double>;
using araroffloatM = std::vector<aroffloatM>;

aroffloatM CopyFloats(const aroffloatM& a);
araroffloatM CopyFloats2D(const araroffloatM& a);

/// exp(-a^2 s^2) (even) or s exp(-a^2 s^2) (odd).
long double GaussBasis(bool odd, long double s, long double a);
/// Cosine transform of the even basis, sqrt(pi)/(2a) exp(-t^2/(4a^2)), or sine transform of the
/// odd basis, sqrt(pi) t/(4a^3) exp(-t^2/(4a^2)).
long double GaussBasisTransform(bool odd, long double t, long double a);

/// A = U diag(w) V^T of an m x n extended matrix (m >= n); A becomes U; w comes out non-negative
/// and unsorted. False when the shape is wrong (nothing changed) or some singular value did not
/// converge within 130 sweeps (the decomposition is still complete).
bool SvdDecomposeExt(araroffloatM& a, aroffloatM& w, araroffloatM& v);

/// Pseudo-inverse of a square matrix: singular values below 1e-8 of the largest count as zero.
/// An all-zero (or empty) matrix gives the zero matrix.
araroffloatM PseudoInverseExt(const araroffloatM& a);

/// The filter, one row per target and one column per node: F = c T G+ with T_rj the transform of
/// basis j at target r, G_ij basis j at node i, c = 2/pi (odd) or -2/pi (even). `used` is the
/// number of basis functions and is limited to the node count.
ararofdoubleM TransformFilterAt(const arofdoubleM& nodes, const arofdoubleM& targets, int used, bool odd);

/// `count` nodes log-spaced from min to max (written to `nodes`) and the filter at `targets`.
ararofdoubleM BuildTransformFilter(int count, int used, const arofdoubleM& targets, bool odd, arofdoubleM& nodes,
                                   double min, double max);

} // namespace qv
