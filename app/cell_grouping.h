#pragma once

// The inversion cell grouping table of the program setup: one record per model layer with the X
// and Y group sizes and the layer group. Layers of one layer group share their sizes, the first
// layer is always in group 0 and the groups follow the layers without gaps.

#include "core/view3d_state.h"

#include <cstddef>

namespace qv {

/// Largest X or Y group size.
inline constexpr int MaxGroupSize = 19;

/// The default table for `layers` layers: every layer its own group of single cells.
apoint3 DefaultCellGrouping(std::size_t layers);

/// True when `groups` joins any cells: a size above 1 or two layers in one group.
bool GroupsCells(const apoint3& groups);

/// Sets the X (or Y) group size of every layer in the layer group of `layer`. Refused (false, no
/// change) for a size outside 1..MaxGroupSize or a layer outside the table.
bool SetGroupX(apoint3& groups, int layer, int size);
bool SetGroupY(apoint3& groups, int layer, int size);

/// Moves `layer` into layer group `group`, then renumbers the groups to start at 0 and close every
/// gap, and gives the layer's new group its X and Y sizes. Refused (false, no change) for the first
/// layer, a negative group, a group beyond the last layer index or beyond the next layer's group.
bool SetLayerGroup(apoint3& groups, int layer, int group);

} // namespace qv
