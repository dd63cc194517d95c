#pragma once

// Values at the nodes of a cell model: the mean of the cells that touch a node, indices clamped
// into the cell range so that border nodes repeat border cells. Logarithmic quantities take the
// geometric mean. Model files, the XYZ and VTK writers and the imports onto a mesh share it.

#include "core/arrays.h"

namespace qv {

/// Node values of a plane of cells [a][b] (rectangular): (na + 1) x (nb + 1)
/// nodes, node (i, j) the mean of the four cells (i-1..i, j-1..j). With `logarithmic` the mean is
/// exp(mean of ln) over the positive cells only; a node without a positive cell takes the smallest
/// positive node value of the plane (1e-30 when no cell at all is positive), so every result is
/// finite and, for a logarithmic quantity, positive. An empty plane gives an empty result.
ararofdoubleM NodeMeans2D(const ararofdoubleM& cells, bool logarithmic);

/// The same over a rectangular 3D cell model [i][j][k]: node (i, j, k) takes the eight cells
/// (i-1..i, j-1..j, k-1..k).
arararofdoubleM NodeMeans3D(const arararofdoubleM& cells, bool logarithmic);

} // namespace qv
