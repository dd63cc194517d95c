#pragma once

// Which faces and cells the display modes of the 3D view draw, without OpenGL: the faces of
// Pie-cut (the block beyond the three cuts), of Multi-slide (every slice along one axis, far to
// near) and of the twelve Cross-planes panels; the blanking of faces and cells; the choices of the
// Inside mode (cell filter, opaque or transparent pass, shrinking). The drawing passes walk these.
//
// A face lies on a node plane: direction 0 (XZ) has node index j fixed, 1 (YZ) i fixed, 2 (XY) k
// fixed; (i, j, k) is its first node and (ci, cj, ck) the cell whose colour it takes.

#include "core/view3d_state.h"

#include <array>
#include <vector>

namespace qv {

struct ModelFace {
    int dir = 0;
    int i = 0, j = 0, k = 0;
    int ci = 0, cj = 0, ck = 0;
    friend bool operator==(const ModelFace&, const ModelFace&) = default;
};

/// Cell counts (nx, ny, nz) of the model.
using CellCounts = std::array<int, 3>;

/// The cut indices of the view as (ci, cj, ck) node indices along i, j, k, clamped into 0..cells.
std::array<int, 3> CutNodes(const View3DState& view, const CellCounts& n);

/// Pie-cut: the six faces of the block i >= ci, j >= cj, k >= ck: XZ faces at j = cj and j = ny,
/// XY faces at k = ck and k = nz, YZ faces at i = ci and i = nx. No blanking applies.
void PieCutFaces(const CellCounts& n, const std::array<int, 3>& cut, std::vector<ModelFace>& out);

/// Slice direction of Multi-slide from the largest window areas of the box's face pairs:
/// XY (2) when aXY is the largest (ties included), else XZ (0) when aXZ >= aYZ, else YZ (1).
int ChooseSlideDirection(double aXY, double aXZ, double aYZ);

/// Multi-slide faces of direction `dir`, slices and cells far to near: `farFirst`[a] says the far
/// end of axis a (i, j, k) is its last index. One slice per cell layer, or per node plane when
/// `smooth`. The flat colour is that of the cell at the slice (clamped to the last cell).
void MultiSlideFaces(const CellCounts& n, int dir, const std::array<bool, 3>& farFirst, bool smooth,
                     std::vector<ModelFace>& out);

/// The faces of Cross-planes panel p (0..11; 0-3 XZ at j = cj, 4-7 XY at k = ck, 8-11 YZ at i = ci;
/// quadrant p % 4: 0 a < ca, b < cb; 1 a >= ca, b < cb; 2 both >=; 3 a < ca, b >= cb).
void CrossPlanePanelFaces(const CellCounts& n, const std::array<int, 3>& cut, int panel,
                          std::vector<ModelFace>& out);

/// The node indices (i, j, k) of the nineteen Cross-planes points and the four points of each panel.
std::array<std::array<int, 3>, 19> CrossPlanePoints(const CellCounts& n, const std::array<int, 3>& cut);
extern const std::array<std::array<int, 4>, 12> CrossPlanePanels;

/// Panel order of Cross-planes: panels sorted by their depth ascending, returned last first (the
/// panel whose nearest point is farthest is drawn first).
std::array<int, 12> CrossPlaneDrawOrder(const std::array<double, 12>& panelDepths);

/// Whether the view's blanking leaves out a face (by CellMask of its cell, or by ColumnMask when all
/// its node columns are flagged) or a cell (ColumnMask: its four node columns).
bool FaceBlanked(const View3DState& view, const ModelFace& f);
bool CellBlanked(const View3DState& view, int i, int j, int k);

/// Inside mode: true when the cell is drawn. `start` are the cut nodes when "Cutted by planes" is
/// checked, else zeros; `layerStart` the start (half-space) value per layer (empty: none).
bool InsideCellShown(const View3DState& view, const std::array<int, 3>& start, int i, int j, int k,
                     double value, const arofdoubleM& layerStart);
/// Inside mode: an opacity above 0.95 is drawn opaque in the first pass, the rest blended after.
inline bool InsideOpaque(double opacity) { return opacity > 0.95; }
/// Inside mode: cells are shrunk towards their centre at size factors up to 0.95.
inline bool InsideShrinks(double cellSizeFactor) { return cellSizeFactor <= 0.95; }

} // namespace qv
