#pragma once

// The a-priori boundaries of an inversion: one plan polygon per node level of the model mesh and,
// per level, the plan cells inside it. The masks of all levels go to the engine with the job; the
// polygons are what the "Set apriori boundaries" window edits. No Qt.

#include "core/arrays.h"

#include <string>

namespace qv {

/// The node grid of one level as a grid of a single level (its (x, y) are what a plan polygon is
/// tested against); empty when the level does not exist.
arararoffloat3dM LevelPlanNodes(const arararoffloat3dM& nodes, int level);

/// Node levels of the grid (0 without nodes).
int NodeLevelCount(const arararoffloat3dM& nodes);

/// The plan cells of `level` inside `polygon`; empty for a polygon of fewer than 3 points (so a
/// level never keeps the mask of a polygon it no longer has).
ararofboolM LevelMask(const arofcomplexM& polygon, const arararoffloat3dM& nodes, int level);

/// Puts the boundaries in shape for the node grid: one polygon per node level (all empty when the
/// count differs, as after a mesh change) and every level's mask recomputed from its polygon.
/// `boundaries`: one polygon (closed: first point repeated; empty: none) per node level;
/// `mask`: the plan cells [level][i][j] inside them.
void FitBoundariesToNodes(ararofcomplexM& boundaries, arararofboolM& mask, const arararoffloat3dM& nodes);

/// The outline of the whole node grid at `level`: along j = 0 for i ascending, i = last for j
/// ascending, j = last for i descending, i = 0 for j descending, ending on its first point.
arofcomplexM WholePlaneOutline(const arararoffloat3dM& nodes, int level);

/// "depth = " and the mean over all node columns of |z(level) - z(0)|.
std::string LevelDepthText(const arararoffloat3dM& nodes, int level);

/// What "Copy boundaries to project and close" keeps: a level without polygon keeps no mask.
void DropMasksWithoutPolygon(const ararofcomplexM& boundaries, arararofboolM& mask);

/// The mask fits the model of `nodes`: empty, or one level per node level, each level empty or of
/// (nodes i - 1) x (nodes j - 1) plan cells. A job must not carry a mask of another mesh.
bool BoundaryMaskFits(const arararofboolM& mask, const arararoffloat3dM& nodes);

} // namespace qv
