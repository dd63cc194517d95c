#pragma once

// Small geometry routines that the mesh generation shares.

#include "common/types.h"
#include "core/arrays.h"

namespace qv {

/// Crossing-number test: true when `point` lies inside `polygon` (vertices in order, closed
/// implicitly). An edge counts when the point's y lies in [y_a, y_b) or [y_b, y_a) and the edge
/// crosses that y to the right of the point.
bool PointInPolygon(const complex& point, const arofcomplexM& polygon);

/// Moore-Penrose pseudo-inverse V W+ U^T of the square matrix `a` from its singular value
/// decomposition A = U W V^T; singular values below 1e-12 of the largest count as zero.
/// An empty matrix gives an empty result.
ararofdoubleM PseudoInverse(const ararofdoubleM& a);

} // namespace qv
