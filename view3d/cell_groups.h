#pragma once

// Grouping of model cells into inversion parameters: by the per-layer grouping table, by connected
// blocks of equal value, and folding of blanked cells into their neighbours' groups. Cell arrays
// are [first cell index][second cell index][layer]; -1 means no group.

#include "core/arrays.h"
#include "core/view3d_state.h"

#include <cstdint>
#include <vector>

namespace qv {

/// Groups from the layer grouping table for the cell shape of `model` (at least one cell). A table
/// without one entry per layer is replaced by the default (1, 1, layer index). The outermost cells
/// of each row and column (and, unless `twoD`, of the second axis) are groups of their own. With
/// `foldBlanked`, blanked cells of `cellMask` take the group of the nearest open cell. Returns the
/// number of groups after renumbering.
int BuildCellGroups(const arararofdoubleM& model, apoint3& layerGrouping, bool twoD, bool foldBlanked,
                    const arararofboolM& cellMask, arararofintM& cellGroups);

/// One group per face-connected block of exactly equal values of `model`; returns the count.
int GroupEqualCells(const arararofdoubleM& model, arararofintM& groups);

/// Gives every blanked cell the group of the nearest open cell along -a, +a, -b, +b in its layer
/// (earlier directions win ties), or one new shared group when none is found.
void GroupBlankedCells(const arararofboolM& cellMask, arararofintM& cellGroups);

/// Renumbers groups to 0..n-1 in order of first appearance (layer outermost, then first, then
/// second index) and returns n.
int RenumberCellGroups(arararofintM& groups);

} // namespace qv
