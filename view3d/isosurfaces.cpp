/*
 * Builds surfaces of equal value through the cell model, as polygons cut out of tetrahedra.
 * BuildIsosurfaces first has ComputeNodeValues turn cell values into node values, stored in the w
 * of the model nodes, and then runs BuildIsosurface for each shown surface. That function hands
 * the eight corners of one cell at a time to TetraIsoPolygons, which walks the crossed edges of
 * six tetrahedra and places a point on each through Crossing. The node values must be current
 * before a surface is built, because the w of the nodes is the only input for the values.
 */
#include "view3d/isosurfaces.h"

#include "view3d/scene_helpers.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// The six tetrahedra of a cell, as cell corners.
constexpr int Tetrahedra[6][4] = {{0, 3, 2, 7}, {1, 6, 4, 5}, {0, 1, 7, 2}, {1, 7, 6, 2}, {0, 1, 7, 4}, {7, 1, 6, 4}};
// Edges of a tetrahedron, as positions in its corner list.
constexpr int TetraEdges[6][2] = {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {0, 3}, {2, 3}};
// The four edges sharing a face with each edge, in walk order.
constexpr int EdgeNeighbours[6][4] = {{1, 2, 3, 4}, {0, 2, 3, 5}, {0, 1, 4, 5}, {0, 1, 4, 5}, {0, 2, 3, 5}, {1, 2, 3, 4}};
// Cell faces whose diagonals the tetrahedra use.
constexpr int DiagonalFaces[4][4] = {{0, 1, 2, 3}, {2, 3, 6, 7}, {4, 5, 6, 7}, {0, 1, 4, 5}};

// -1 plain edge, 0..3 face diagonal on that face, 4 body diagonal.
int DiagonalKind(int a, int b) {
    // Ordering the pair makes the result independent of the direction in which a tetrahedron lists
    // its edge: (7, 1) and (1, 7) both give 4.
    const int lo = std::min(a, b), hi = std::max(a, b);
    auto is = [&](int p, int q) { return lo == p && hi == q; };
    if (is(0, 6) || is(1, 7) || is(2, 4) || is(3, 5)) return 4;
    if (is(0, 2) || is(1, 3)) return 0;
    if (is(2, 7) || is(3, 6)) return 1;
    if (is(4, 6) || is(5, 7)) return 2;
    if (is(0, 5) || is(1, 4)) return 3;
    return -1;
}

double LinInterp(double x0, double y0, double x1, double y1, double x) {
    // Equal abscissas would divide by zero, so the first end is taken.
    if (x0 == x1) return y0;
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// Uses the value as the abscissa and interpolates each coordinate over it, which gives the place
// between a and b where the value reaches v.
tpoint3d Interpolate(const IsoCorner& a, const IsoCorner& b, double v) {
    return {LinInterp(a.value, a.x, b.value, b.x, v), LinInterp(a.value, a.y, b.value, b.y, v),
            LinInterp(a.value, a.z, b.value, b.z, v), 0.0};
}

// Bends the interpolation along a diagonal through its midpoint M, whose value is the mean of the
// face's or cell's corners. With A = 0, B = 10, mean 8 and v = 4, the point lies halfway from A to
// M, a quarter of the way along the diagonal, where a straight interpolation would give 0.4.
tpoint3d Crossing(const std::array<IsoCorner, 8>& c, int ca, int cb, double v) {
    const IsoCorner& A = c[ca];
    const IsoCorner& B = c[cb];
    const int kind = DiagonalKind(ca, cb);
    if (kind < 0) return Interpolate(A, B, v);
    double u = 0.0;
    if (kind == 4) {
        for (const IsoCorner& k : c) u += k.value;
        u /= 8.0;
    } else {
        for (int n : DiagonalFaces[kind]) u += c[n].value;
        u /= 4.0;
    }
    const IsoCorner M{(A.x + B.x) / 2.0, (A.y + B.y) / 2.0, (A.z + B.z) / 2.0, u};
    // The edge is crossed, so v lies between A and B; if it is not between A and M, it must lie
    // between M and B.
    if (v >= std::min(u, A.value) && v <= std::max(u, A.value)) return Interpolate(A, M, v);
    return Interpolate(M, B, v);
}

// Mean of n values, geometric when asked and every value is positive.
double MeanOf(const double* values, int n, bool logarithmic) {
    // One value that is not positive switches the whole mean to arithmetic: 1 and 100 give 10 as a
    // geometric mean, 0 and 100 give 50.
    bool useLog = logarithmic;
    for (int q = 0; q < n && useLog; ++q)
        if (!(values[q] > 0.0)) useLog = false;
    double sum = 0.0;
    for (int q = 0; q < n; ++q) sum += useLog ? std::log(values[q]) : values[q];
    return useLog ? std::exp(sum / n) : sum / n;
}

// Requires one node more than cells along each axis and full rectangular arrays on both sides. The
// callers depend on this when they take the sizes from the first row and column only.
bool ShapesAgree(const arararoffloat3dM& nodes, const arararofdoubleM& cells) {
    if (nodes.size() < 2 || cells.size() + 1 != nodes.size()) return false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].size() + 1 != nodes[i].size() || cells[i].size() != cells[0].size() || cells[0].empty())
            return false;
        for (std::size_t j = 0; j < cells[i].size(); ++j)
            if (cells[i][j].empty() || cells[i][j].size() + 1 != nodes[i][j].size() ||
                cells[i][j].size() != cells[0][0].size())
                return false;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (std::size_t j = 0; j < nodes[i].size(); ++j)
            if (nodes[i].size() != nodes[0].size() || nodes[i][j].size() != nodes[0][0].size()) return false;
    return true;
}

} // namespace

bool IsoBlanking::blanked(int i, int j, int k) const {
    if (!active || !cellMask || cellMask->empty()) return false;
    const arararofboolM& m = *cellMask;
    // A mask of another shape (being rebuilt) blanks only the cells it covers.
    if (i >= static_cast<int>(m.size()) || j >= static_cast<int>(m[i].size()) ||
        k >= static_cast<int>(m[i][j].size()))
        return false;
    return m[i][j][k];
}

// The result borrows the view's mask, so the view must outlive it.
IsoBlanking IsoBlankingOf(const View3DState& view) {
    return {&view.CellMask, view.BlankingMode == 1 && view.HideBlankedCells != 0};
}

// Changes only the w of the nodes, and nothing at all when the shapes disagree. Each smoothing
// pass replaces a node by the mean of itself and its six neighbours along the axes.
void ComputeNodeValues(arararoffloat3dM& nodes, const arararofdoubleM& cells, bool logarithmic, int passes) {
    if (!ShapesAgree(nodes, cells)) return;
    const int nx = static_cast<int>(nodes.size()), ny = static_cast<int>(nodes[0].size()),
              nz = static_cast<int>(nodes[0][0].size());
    std::vector<double> values(static_cast<std::size_t>(nx) * ny * nz), copy;
    auto at = [&](std::vector<double>& a, int i, int j, int k) -> double& {
        // k runs fastest: with ny = 3 and nz = 4, node (1, 2, 3) is at (1 * 3 + 2) * 4 + 3 = 23.
        return a[(static_cast<std::size_t>(i) * ny + j) * nz + k];
    };
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) at(values, i, j, k) = NodeValue(cells, i, j, k, logarithmic);
    for (int pass = 0; pass < passes; ++pass) {
        // The pass reads from this copy; otherwise nodes handled earlier would feed smoothed
        // values into later ones and the result would depend on the loop order.
        copy = values;
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                for (int k = 0; k < nz; ++k) {
                    // Clamping replaces a neighbour outside the grid by the node itself, so a
                    // corner node counts four times among the seven.
                    const double seven[7] = {at(copy, i, j, k),
                                             at(copy, std::max(i - 1, 0), j, k),
                                             at(copy, std::min(i + 1, nx - 1), j, k),
                                             at(copy, i, std::max(j - 1, 0), k),
                                             at(copy, i, std::min(j + 1, ny - 1), k),
                                             at(copy, i, j, std::max(k - 1, 0)),
                                             at(copy, i, j, std::min(k + 1, nz - 1))};
                    at(values, i, j, k) = MeanOf(seven, 7, logarithmic);
                }
    }
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) nodes[i][j][k].w = at(values, i, j, k);
}

// Takes the corners by value, so the shifts made below do not reach the caller. The polygons in
// out are overwritten from the front, which lets one array serve cell after cell.
void TetraIsoPolygons(std::array<IsoCorner, 8> corners, arartpoint3d& out, double v) {
    // A corner exactly at v would leave its edges uncrossed under the strict test below. The shift
    // moves it just off: with v = 100, a corner of 100 becomes 100.01.
    for (IsoCorner& c : corners)
        if (std::abs(c.value - v) < 1e-10) c.value += std::abs(c.value) * 1e-4;
    std::size_t made = 0;
    for (const auto& tetra : Tetrahedra) {
        bool done[6];
        for (int e = 0; e < 6; ++e) {
            const double a = corners[tetra[TetraEdges[e][0]]].value, b = corners[tetra[TetraEdges[e][1]]].value;
            // Edges that are not crossed start as done, so the walk can never step onto them.
            done[e] = !(std::min(a, b) < v && v < std::max(a, b));
        }
        for (int e = 0; e < 6; ++e) {
            if (done[e]) continue;
            if (out.size() <= made) out.emplace_back();
            artpoint3d& polygon = out[made++];
            polygon.clear();
            // The starting edge is not marked done, so the walk can return to it and close. If
            // corner 0 alone is on one side, edges 0, 2 and 4 are crossed; starting at 0, the walk
            // visits 2, 4 and 0 and gives a triangle. Excluding the previous edge keeps it from
            // turning back from 2 to 0 at once.
            int current = e, previous = -1;
            for (;;) {
                int next = -1;
                for (int n : EdgeNeighbours[current])
                    if (!done[n] && n != previous) {
                        next = n;
                        break;
                    }
                if (next < 0) break;
                done[next] = true;
                polygon.push_back(
                    Crossing(corners, tetra[TetraEdges[next][0]], tetra[TetraEdges[next][1]], v));
                previous = current;
                current = next;
                if (current == e) break;
            }
        }
    }
    // Drops polygons left over from an earlier cell that had more of them.
    out.resize(made);
}

void BuildIsosurface(const arararoffloat3dM& nodes, const IsoBlanking& blanking, arartpoint3d& out, double v) {
    out.clear();
    if (nodes.size() < 2 || nodes[0].size() < 2 || nodes[0][0].size() < 2) return;
    const int nx = static_cast<int>(nodes.size()), ny = static_cast<int>(nodes[0].size()),
              nz = static_cast<int>(nodes[0][0].size());
    // Steps in i, j and k for each corner number. The tetrahedron and diagonal tables rely on this
    // numbering, so they can only be changed together.
    static constexpr int Offsets[8][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0},
                                          {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
    arartpoint3d cell;
    std::array<IsoCorner, 8> corners;
    double number = 0.0;
    for (int i = nx - 2; i >= 0; --i)
        for (int j = ny - 2; j >= 0; --j)
            for (int k = nz - 2; k >= 0; --k) {
                // Blanked cells are left out before the counter moves, so they use up no number;
                // cells without a polygon do.
                if (blanking.blanked(i, j, k)) continue;
                double lo = 0.0, hi = 0.0;
                for (int c = 0; c < 8; ++c) {
                    const float3d& n = nodes[i + Offsets[c][0]][j + Offsets[c][1]][k + Offsets[c][2]];
                    corners[c] = {n.x, n.y, n.z, n.w};
                    lo = c == 0 ? n.w : std::min(lo, n.w);
                    hi = c == 0 ? n.w : std::max(hi, n.w);
                }
                // A cell wholly on one side gives nothing (the walk would find no crossed edge);
                // values within the nudge distance still go through the walk.
                if (hi < v - 1e-9 * std::max(1.0, std::abs(v)) || lo > v + 1e-9 * std::max(1.0, std::abs(v))) {
                    number += 1.0;
                    continue;
                }
                TetraIsoPolygons(corners, cell, v);
                for (artpoint3d& p : cell) {
                    // The first point's w carries the number of the cell, shared by all polygons
                    // cut from it.
                    if (!p.empty()) p[0].w = number;
                    out.push_back(std::move(p));
                }
                number += 1.0;
            }
    out.shrink_to_fit();
}

// Works on the current parameter's slot, whatever model it holds, and does nothing unless that is
// parameter 0 or 1 with a model that fits the nodes. The node values are computed once for all
// surfaces. A surface that is not shown is skipped, so its old polygons stay as they are.
void BuildIsosurfaces(ModelState& model, View3DState& view) {
    const int p = model.CurParam;
    if (p != 0 && p != 1) return;
    if (!ShapesAgree(model.ModelNodes, model.ParamModel[p])) return;
    ComputeNodeValues(model.ModelNodes, model.ParamModel[p], model.ParamIsLog[p] != 0, view.IsoSmoothness);
    const IsoBlanking blanking = IsoBlankingOf(view);
    for (int s = 0; s < 3; ++s)
        if (view.IsoShown[s]) BuildIsosurface(model.ModelNodes, blanking, view.IsoSurfaces[s], view.IsoValues[s]);
}

} // namespace qv
