/*
 * Builds the per-layer table of cell groups and edits it one layer at a time. Size edits go
 * through one helper that spreads the size over the whole layer group. A regrouping renumbers the
 * table first and then calls the same size setters, so the joined group ends up uniform. Arguments
 * are checked before the table is touched.
 */
#include "app/cell_grouping.h"

namespace qv {

apoint3 DefaultCellGrouping(std::size_t layers) {
    apoint3 groups(layers);
    for (std::size_t i = 0; i < layers; ++i) groups[i] = {1, 1, static_cast<std::int32_t>(i)};
    return groups;
}

bool GroupsCells(const apoint3& groups) {
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].x > 1 || groups[i].y > 1 || groups[i].layerGroup != static_cast<std::int32_t>(i)) return true;
    return false;
}

namespace {

bool validLayer(const apoint3& groups, int layer) { return layer >= 0 && layer < static_cast<int>(groups.size()); }

bool setGroupSize(apoint3& groups, int layer, int size, std::int32_t point3::*field) {
    if (!validLayer(groups, layer) || size < 1 || size > MaxGroupSize) return false;
    const std::int32_t group = groups[static_cast<std::size_t>(layer)].layerGroup;
    for (point3& p : groups)
        if (p.layerGroup == group) p.*field = size;
    return true;
}

} // namespace

bool SetGroupX(apoint3& groups, int layer, int size) { return setGroupSize(groups, layer, size, &point3::x); }
bool SetGroupY(apoint3& groups, int layer, int size) { return setGroupSize(groups, layer, size, &point3::y); }

bool SetLayerGroup(apoint3& groups, int layer, int group) {
    const int last = static_cast<int>(groups.size()) - 1;
    if (layer <= 0 || layer > last || group < 0 || group > last) return false;
    if (layer < last && group > groups[static_cast<std::size_t>(layer) + 1].layerGroup) return false;
    point3& changed = groups[static_cast<std::size_t>(layer)];
    changed.layerGroup = group;
    const std::int32_t shift = groups[0].layerGroup;
    for (point3& p : groups) p.layerGroup -= shift;
    // Each gap is closed by lowering the rest of the table. Moving layer 1 of 0,1,2,3 into group 0
    // gives 0,0,2,3; the gap of 1 at layer 2 then makes it 0,0,1,2.
    for (std::size_t i = 1; i < groups.size(); ++i) {
        const std::int32_t gap = groups[i].layerGroup - groups[i - 1].layerGroup - 1;
        if (gap > 0)
            for (std::size_t j = i; j < groups.size(); ++j) groups[j].layerGroup -= gap;
    }
    // Taken after renumbering and as a copy, since the setters write into the table. The moved
    // layer's sizes replace those its new group had.
    const point3 sizes = changed;
    SetGroupX(groups, layer, sizes.x);
    SetGroupY(groups, layer, sizes.y);
    return true;
}

} // namespace qv
