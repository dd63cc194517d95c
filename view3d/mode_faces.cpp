/*
 * Lists the grid faces that three display modes draw and decides which faces and cells are left
 * out. The face builders clear their output and fill it with entries that carry a node index for
 * position and a cell index for colour. Nodes run 0..n along an axis and cells 0..n-1, so a face
 * on the last node plane borrows the last cell. The builders take cut nodes as CutNodes returns
 * them and apply no blanking; FaceBlanked, CellBlanked and InsideCellShown are separate tests. The
 * cross-plane functions are tied together by one numbering of twelve panels and nineteen points.
 */
#include "view3d/mode_faces.h"

#include <algorithm>
#include <cmath>

namespace qv {

// The first two entries swap places on the way out. With n = {4, 4, 4}, a CutIndex of {5, 2, 9}
// gives {2, 4, 4}: the upper limit is the cell count itself because these are node indices.
std::array<int, 3> CutNodes(const View3DState& view, const CellCounts& n) {
    // CutIndex is [XZ (along j), YZ (along i), XY (along k)].
    return {std::clamp(view.CutIndex[1], 0, n[0]), std::clamp(view.CutIndex[0], 0, n[1]),
            std::clamp(view.CutIndex[2], 0, n[2])};
}

void PieCutFaces(const CellCounts& n, const std::array<int, 3>& cut, std::vector<ModelFace>& out) {
    out.clear();
    const auto [nx, ny, nz] = n;
    const auto [ci, cj, ck] = cut;
    // The face at the cut takes the cell just beyond it, while the face at ny has no such cell and
    // takes ny - 1. When cj equals ny the block has no thickness: both passes list the same plane,
    // and the XY and YZ loops below add nothing.
    for (int j : {cj, ny})
        for (int i = ci; i < nx; ++i)
            for (int k = ck; k < nz; ++k) out.push_back({0, i, j, k, i, std::min(j, ny - 1), k});
    for (int k : {ck, nz})
        for (int i = ci; i < nx; ++i)
            for (int j = cj; j < ny; ++j) out.push_back({2, i, j, k, i, j, std::min(k, nz - 1)});
    for (int i : {ci, nx})
        for (int j = cj; j < ny; ++j)
            for (int k = ck; k < nz; ++k) out.push_back({1, i, j, k, std::min(i, nx - 1), j, k});
}

// The comparisons include equality, so the order of the tests settles ties: areas 2, 5, 5 give 0,
// and 1 is returned only when YZ beats both others.
int ChooseSlideDirection(double aXY, double aXZ, double aYZ) {
    if (aXY >= aXZ && aXY >= aYZ) return 2;
    if (aXZ >= aXY && aXZ >= aYZ) return 0;
    return 1;
}

void MultiSlideFaces(const CellCounts& n, int dir, const std::array<bool, 3>& farFirst, bool smooth,
                     std::vector<ModelFace>& out) {
    out.clear();
    // Axis of the slices and the two in-plane axes, as 0 i, 1 j, 2 k.
    const int s = dir == 0 ? 1 : dir == 1 ? 0 : 2;
    // Together s, a and b name each axis once for the directions 0, 1 and 2: direction 0 slices
    // along j with i and k in the plane, direction 1 slices along i, and direction 2 along k.
    const int a = dir == 1 ? 1 : 0;
    const int b = dir == 2 ? 1 : 2;
    auto range = [&](int axis, int count) {
        std::vector<int> r(count);
        // With three entries and farFirst set this yields 2, 1, 0, otherwise 0, 1, 2. The order
        // matters because the faces are pushed in exactly this sequence, slices outermost.
        for (int q = 0; q < count; ++q) r[q] = farFirst[axis] ? count - 1 - q : q;
        return r;
    };
    const std::vector<int> slices = range(s, n[s] + (smooth ? 1 : 0));
    const std::vector<int> as = range(a, n[a]), bs = range(b, n[b]);
    for (int sv : slices)
        for (int av : as)
            for (int bv : bs) {
                std::array<int, 3> node{};
                node[s] = sv;
                node[a] = av;
                node[b] = bv;
                std::array<int, 3> cell = node;
                // Only the extra node plane of the smooth case needs the limit: with 3 cells the
                // planes 0, 1, 2, 3 take the cells 0, 1, 2, 2.
                cell[s] = std::min(sv, n[s] - 1);
                out.push_back({dir, node[0], node[1], node[2], cell[0], cell[1], cell[2]});
            }
}

// Row p holds the corners of panel p as indices into the result of CrossPlanePoints. Point 18,
// where the three cuts meet, belongs to every row. Reordering either table means changing the
// other as well as the panel arithmetic in CrossPlanePanelFaces.
const std::array<std::array<int, 4>, 12> CrossPlanePanels = {{{0, 13, 18, 12},
                                                              {13, 1, 14, 18},
                                                              {18, 14, 2, 15},
                                                              {18, 15, 3, 12},
                                                              {4, 12, 18, 16},
                                                              {16, 18, 7, 14},
                                                              {18, 14, 6, 17},
                                                              {18, 17, 5, 12},
                                                              {8, 13, 16, 18},
                                                              {13, 9, 18, 17},
                                                              {18, 17, 10, 15},
                                                              {18, 15, 11, 16}}};

// Points 0-3 are the corners of the XZ plane, 4-7 of the XY plane and 8-11 of the YZ plane. Points
// 12-17 are where two cuts meet on the outside of the box, and 18 is the common point.
std::array<std::array<int, 3>, 19> CrossPlanePoints(const CellCounts& n, const std::array<int, 3>& cut) {
    const auto [nx, ny, nz] = n;
    const auto [ci, cj, ck] = cut;
    return {{{0, cj, 0},
             {nx, cj, 0},
             {nx, cj, nz},
             {0, cj, nz},
             {0, 0, ck},
             {0, ny, ck},
             {nx, ny, ck},
             {nx, 0, ck},
             {ci, 0, 0},
             {ci, ny, 0},
             {ci, ny, nz},
             {ci, 0, nz},
             {0, cj, ck},
             {ci, cj, 0},
             {nx, cj, ck},
             {ci, cj, nz},
             {ci, 0, ck},
             {ci, ny, ck},
             {ci, cj, ck}}};
}

void CrossPlanePanelFaces(const CellCounts& n, const std::array<int, 3>& cut, int panel,
                          std::vector<ModelFace>& out) {
    out.clear();
    // An unknown panel leaves the list empty instead of keeping the previous panel's faces.
    if (panel < 0 || panel > 11) return;
    const int plane = panel / 4, quadrant = panel % 4;
    // In-plane axes (a, b) and the fixed axis, as 0 i, 1 j, 2 k.
    const int axisA = plane == 2 ? 1 : 0;
    const int axisB = plane == 1 ? 1 : 2;
    const int fixed = plane == 0 ? 1 : plane == 1 ? 2 : 0;
    const int dir = plane == 0 ? 0 : plane == 1 ? 2 : 1;
    const int ca = cut[axisA], cb = cut[axisB];
    // The quadrants go round the crossing point, so the high half of a is 1 and 2 but the high
    // half of b is 2 and 3.
    const bool aHigh = quadrant == 1 || quadrant == 2, bHigh = quadrant == 2 || quadrant == 3;
    // A cut at 0 empties the low half and a cut at n the high half. For panel 6 with n = {4, 3, 2}
    // and cut = {1, 1, 2}, i runs 1..3 and j 1..2, giving six faces on node plane k = 2 coloured
    // from cell layer 1.
    for (int av = aHigh ? ca : 0; av < (aHigh ? n[axisA] : ca); ++av)
        for (int bv = bHigh ? cb : 0; bv < (bHigh ? n[axisB] : cb); ++bv) {
            std::array<int, 3> node{};
            node[axisA] = av;
            node[axisB] = bv;
            node[fixed] = cut[fixed];
            std::array<int, 3> cell = node;
            cell[fixed] = std::min(cut[fixed], n[fixed] - 1);
            out.push_back({dir, node[0], node[1], node[2], cell[0], cell[1], cell[2]});
        }
}

std::array<int, 12> CrossPlaneDrawOrder(const std::array<double, 12>& panelDepths) {
    std::array<int, 12> order;
    for (int p = 0; p < 12; ++p) order[p] = p;
    // The depths must not be NaN, which would break the ordering the sort relies on. Since the
    // reversal follows a stable sort, panels of equal depth come out with the higher number first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return panelDepths[a] < panelDepths[b]; });
    std::reverse(order.begin(), order.end());
    return order;
}

namespace {

bool ColumnFlagged(const View3DState& view, int i, int j) {
    const ararofboolM& m = view.ColumnMask;
    // A column outside the mask counts as not flagged, so a missing or too small mask leaves faces
    // and cells visible.
    return i >= 0 && i < static_cast<int>(m.size()) && j >= 0 && j < static_cast<int>(m[i].size()) && m[i][j];
}

bool CellMasked(const View3DState& view, int i, int j, int k) {
    const arararofboolM& m = view.CellMask;
    if (m.empty() || m[0].empty() || m[0][0].empty()) return false;
    // Indices clamped to the mask: a mask of another shape still answers.
    i = std::clamp(i, 0, static_cast<int>(m.size()) - 1);
    // Each level is measured on the row already chosen, so rows of different length are handled.
    j = std::clamp(j, 0, static_cast<int>(m[i].size()) - 1);
    if (m[i][j].empty()) return false;
    k = std::clamp(k, 0, static_cast<int>(m[i][j].size()) - 1);
    return m[i][j][k];
}

} // namespace

bool FaceBlanked(const View3DState& view, const ModelFace& f) {
    if (!view.HideBlankedCells) return false;
    if (view.BlankingMode == 1) return CellMasked(view, f.ci, f.cj, f.ck);
    if (view.BlankingMode != 0) return false;
    switch (f.dir) {
    // An XZ face stands on two node columns, i and i + 1, and one unflagged column is enough to
    // keep it. The YZ case pairs j and j + 1, and an XY face needs all four columns.
    case 0: return ColumnFlagged(view, f.i, f.j) && ColumnFlagged(view, f.i + 1, f.j);
    case 1: return ColumnFlagged(view, f.i, f.j) && ColumnFlagged(view, f.i, f.j + 1);
    default:
        return ColumnFlagged(view, f.i, f.j) && ColumnFlagged(view, f.i + 1, f.j) &&
               ColumnFlagged(view, f.i + 1, f.j + 1) && ColumnFlagged(view, f.i, f.j + 1);
    }
}

// Follows the same mode switch as FaceBlanked, but in column mode a cell always needs its four
// surrounding node columns flagged, whatever k is.
bool CellBlanked(const View3DState& view, int i, int j, int k) {
    if (!view.HideBlankedCells) return false;
    if (view.BlankingMode == 1) return CellMasked(view, i, j, k);
    if (view.BlankingMode != 0) return false;
    return ColumnFlagged(view, i, j) && ColumnFlagged(view, i + 1, j) && ColumnFlagged(view, i + 1, j + 1) &&
           ColumnFlagged(view, i, j + 1);
}

bool InsideCellShown(const View3DState& view, const std::array<int, 3>& start, int i, int j, int k,
                     double value, const arofdoubleM& layerStart) {
    if (i < start[0] || j < start[1] || k < start[2]) return false;
    if (CellBlanked(view, i, j, k)) return false;
    // The half-space test is an absolute difference, so a value within 1e-5 of its layer's start
    // value is hidden. Layers beyond the end of layerStart are not tested.
    if (view.HideHalfSpace && k < static_cast<int>(layerStart.size()) && std::abs(value - layerStart[k]) < 1e-5)
        return false;
    return true;
}

} // namespace qv
