#pragma once

// Small list and geometry routines that the mesh generation and the text data reader share.

#include "common/types.h"
#include "core/arrays.h"

namespace qv {

/// Puts node positions or depths into ascending order in place: a strictly ascending list is left
/// alone, a strictly descending one is reversed, anything else (also equal neighbours) is heap-sorted.
void EnsureAscendingArray(arofdoubleM& values);

/// Appends `value` unless `list` already holds it (searched from the last element down).
void AddUniqueInt(arofintM& list, int value);

/// Appends `value` unless it is NoValue or some entry lies closer than `tolerance`
/// (|entry - value| < tolerance; searched from the last entry down).
void AddDistinctValue(arofdoubleM& list, double tolerance, double value);

/// Crossing-number test: true when `point` lies inside `polygon` (vertices in order, closed
/// implicitly). An edge counts when the point's y lies in [y_a, y_b) or [y_b, y_a) and the edge
/// crosses that y to the right of the point.
bool PointInPolygon(const complex& point, const arofcomplexM& polygon);

/// Moore-Penrose pseudo-inverse V W+ U^T of the square matrix `a` from its singular value
/// decomposition A = U W V^T; singular values below 1e-12 of the largest count as zero.
/// An empty matrix gives an empty result.
ararofdoubleM PseudoInverse(const ararofdoubleM& a);

} // namespace qv
