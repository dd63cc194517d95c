/*
 * Decides which cells of a 3D node grid are blanked and writes true for them into a mask with one
 * entry per cell. UpdatePolygonBlanking chooses one method: a user polygon that keeps the columns
 * inside it, a contour taken from the survey data, or slanted cuts from the four edges. The
 * contour method finds the greatest data depth for each column, spreads it to other columns with
 * FillAlongLine and blanks what lies deeper. Nothing is kept between calls, and z is taken to grow
 * with depth and layer index.
 */
#include "view3d/blanking.h"

#include "common/no_value.h"
#include "core/point_in_polygon.h"
#include "view3d/point_location.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Cells lie between nodes, so each direction needs at least two nodes. The counts come from the
// first row and column, which means the grid must be rectangular. On false the outputs stay unset.
bool cellShape(const arararoffloat3dM& nodes, int& nI, int& nJ, int& nL) {
    if (nodes.size() < 2 || nodes[0].size() < 2 || nodes[0][0].size() < 2) return false;
    nI = static_cast<int>(nodes.size()) - 1;
    nJ = static_cast<int>(nodes[0].size()) - 1;
    nL = static_cast<int>(nodes[0][0].size()) - 1;
    return true;
}

void sizeMask(arararofboolM& mask, int nI, int nJ, int nL, bool value) {
    mask.assign(nI, std::vector<std::vector<bool>>(nJ, std::vector<bool>(nL, value)));
}

/// Even-odd rule, but a point on a vertex (within 1e-10 in both coordinates) is outside.
bool insideCuttingPolygon(const complex& p, const arofcomplexM& poly) {
    for (const complex& v : poly)
        if (std::fabs(v.re - p.re) < 1e-10 && std::fabs(v.im - p.im) < 1e-10) return false;
    return PointInPolygon(p, poly);
}

// Packs a horizontal position into a complex number, x as the real and y as the imaginary part,
// which is the form the polygon routines take.
complex topXY(const arararoffloat3dM& n, int a, int b) { return {n[a][b][0].x, n[a][b][0].y}; }

// Takes cell indices, so the nodes at a + 1 and b + 1 must exist.
complex columnCentre(const arararoffloat3dM& n, int a, int b) {
    const complex c0 = topXY(n, a, b), c1 = topXY(n, a + 1, b), c2 = topXY(n, a + 1, b + 1), c3 = topXY(n, a, b + 1);
    return {(c0.re + c1.re + c2.re + c3.re) / 4.0, (c0.im + c1.im + c2.im + c3.im) / 4.0};
}

double horizontalDistance(const float3d& p, const float3d& q) { return std::hypot(p.x - q.x, p.y - q.y); }

} // namespace

void MarkCellsInside(const arofcomplexM& polygon, const arararoffloat3dM& nodes, ararofboolM& inside) {
    // Leaves the output as it was. UpdatePolygonBlanking relies on this: it passes an empty array
    // and reads a still empty one as a polygon that cuts nothing.
    if (polygon.size() < 3) return;
    if (nodes.size() < 2 || nodes[0].size() < 2 || nodes[0][0].empty()) {
        inside.clear();
        return;
    }
    const int nI = static_cast<int>(nodes.size()) - 1;
    const int nJ = static_cast<int>(nodes[0].size()) - 1;
    inside.assign(nI, std::vector<bool>(nJ, false));
    for (int i = 0; i < nI; ++i)
        for (int j = 0; j < nJ; ++j) {
            const complex n00 = topXY(nodes, i, j), n01 = topXY(nodes, i, j + 1), n10 = topXY(nodes, i + 1, j),
                          n11 = topXY(nodes, i + 1, j + 1);
            int count = 0;
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) {
                    const double s = a / 4.0, t = b / 4.0;
                    // Bilinear weights, which add up to 1. At s = t = 1/4 they are 9/16, 3/16,
                    // 3/16 and 1/16, so the samples stay inside the cell even when it is skewed.
                    const double w00 = (1 - s) * (1 - t), w01 = (1 - s) * t, w10 = s * (1 - t), w11 = s * t;
                    const complex p{w00 * n00.re + w01 * n01.re + w10 * n10.re + w11 * n11.re,
                                    w00 * n00.im + w01 * n01.im + w10 * n10.im + w11 * n11.im};
                    if (insideCuttingPolygon(p, polygon)) ++count;
                }
            // At least five of the nine samples must be inside, so a cell that the outline crosses
            // goes to the side holding most of it.
            inside[i][j] = count > 4;
        }
}

// Weighted mean of the corner heights, where nearer corners count more. The weights 1 - d/e always
// add up to 3. At the centre of a square this is the plain mean, but at a corner the others still
// count: heights 10, 0, 0, 0 on a unit square give 10/3 at the first corner. The corners must not
// all coincide with p, or e would be zero.
double QuadTopAtPoint(const complex& p, const std::array<complex, 4>& corners, const std::array<double, 4>& z) {
    std::array<double, 4> d;
    double e = 0.0;
    for (int c = 0; c < 4; ++c) {
        d[c] = std::hypot(p.re - corners[c].re, p.im - corners[c].im);
        e += d[c];
    }
    double num = 0.0, den = 0.0;
    for (int c = 0; c < 4; ++c) {
        const double a = 1.0 - d[c] / e;
        num += a * z[c];
        den += a;
    }
    return num / den;
}

// Looks both ways from column (a, b) for the highest value on each side and interpolates between
// the two. If either side has no value, the column's own value is returned unchanged, so nothing
// is extrapolated beyond the data.
double FillAlongLine(const ararofdoubleM& G, const arararoffloat3dM& nodes, int a, int b, int da, int db) {
    const int nI = static_cast<int>(G.size());
    const int nJ = nI > 0 ? static_cast<int>(G[0].size()) : 0;
    auto walk = [&](int sa, int sb, int& fa, int& fb) {
        // Lies above the -1e30 that marks an empty column, so such a column is never picked.
        double best = -1e29;
        for (int ia = a + sa, ib = b + sb; ia >= 0 && ia < nI && ib >= 0 && ib < nJ; ia += sa, ib += sb)
            if (G[ia][ib] > best) {
                best = G[ia][ib];
                fa = ia;
                fb = ib;
            }
        return best;
    };
    int fa = a, fb = b, ba = a, bb = b;
    const double vf = walk(da, db, fa, fb);
    if (vf < -1e20) return G[a][b];
    const double vb = walk(-da, -db, ba, bb);
    if (vb < -1e20) return G[a][b];
    const complex cf = columnCentre(nodes, fa, fb), cb = columnCentre(nodes, ba, bb), c = columnCentre(nodes, a, b);
    // Interpolates along the axis on which the two columns are further apart, which keeps the
    // divisor large.
    const bool useY = std::fabs(cf.re - cb.re) <= std::fabs(cf.im - cb.im);
    const double x = useY ? c.im : c.re, x0 = useY ? cf.im : cf.re, x1 = useY ? cb.im : cb.re;
    if (x1 == x0) return vf;
    // With 20 at x0 = 30 and 10 at x1 = 10, a column at x = 15 gets 20 + (-10) * (-15) / (-20) =
    // 12.5.
    return vf + (vb - vf) * (x - x0) / (x1 - x0);
}

void SurveyContourBlanking(const arararoffloat3dM& nodes, const std::vector<DataPlotPoint>& data,
                           arararofboolM& cellMask) {
    int nI, nJ, nL;
    if (!cellShape(nodes, nI, nJ, nL)) {
        cellMask.clear();
        return;
    }
    // The z down to which each column is covered by data; -1e30 means no data yet.
    ararofdoubleM Q(nI, std::vector<double>(nJ, -1e30));
    constexpr double push = 1e-7;
    for (int a = 0; a < nI; ++a)
        for (int b = 0; b < nJ; ++b) {
            std::array<complex, 4> q{topXY(nodes, a, b), topXY(nodes, a + 1, b), topXY(nodes, a + 1, b + 1),
                                     topXY(nodes, a, b + 1)};
            // Widens the quad slightly so that points exactly on an edge or corner are counted, if
            // need be in both neighbouring cells. The signs assume that x grows with a and y with
            // b.
            q[0].re -= push, q[0].im -= push;
            q[1].re += push, q[1].im -= push;
            q[2].re += push, q[2].im += push;
            q[3].re -= push, q[3].im += push;
            const std::array<double, 4> z{nodes[a][b][0].z, nodes[a + 1][b][0].z, nodes[a + 1][b + 1][0].z,
                                          nodes[a][b + 1][0].z};
            double x0 = q[0].re, x1 = q[0].re, y0 = q[0].im, y1 = q[0].im;
            for (const complex& c : q) {
                x0 = std::min(x0, c.re), x1 = std::max(x1, c.re);
                y0 = std::min(y0, c.im), y1 = std::max(y1, c.im);
            }
            const double zTop = *std::max_element(z.begin(), z.end());
            const arofcomplexM poly(q.begin(), q.end());
            for (const DataPlotPoint& d : data) {
                if (isNoValue(d.pseudoDepth)) continue;
                // The interpolated top is never above the largest corner z, so a point failing
                // this test could not raise Q and the costlier polygon test is skipped.
                if (!(zTop + d.pseudoDepth > Q[a][b])) continue;
                if (d.x < x0 || d.x > x1 || d.y < y0 || d.y > y1) continue;
                if (!PointInPolygon({d.x, d.y}, poly)) continue;
                Q[a][b] = std::max(Q[a][b], QuadTopAtPoint({d.x, d.y}, q, z) + d.pseudoDepth);
            }
        }
    // Four directions cover all eight neighbours, because FillAlongLine walks both ways.
    static constexpr std::array<std::array<int, 2>, 4> dirs{{{1, 0}, {0, 1}, {1, 1}, {1, -1}}};
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass reads from a copy, so its result does not depend on the order in which the
        // columns are visited.
        const ararofdoubleM C = Q;
        for (int a = 0; a < nI; ++a)
            for (int b = 0; b < nJ; ++b) {
                double v = C[a][b];
                for (const auto& d : dirs) v = std::max(v, FillAlongLine(C, nodes, a, b, d[0], d[1]));
                Q[a][b] = v;
            }
    }
    // The closing sweep works in place, so columns filled early already serve the later ones.
    // Taking the maximum means that no column ever loses depth.
    for (int a = 0; a < nI; ++a)
        for (int b = 0; b < nJ; ++b)
            for (const auto& d : dirs) Q[a][b] = std::max(Q[a][b], FillAlongLine(Q, nodes, a, b, d[0], d[1]));

    sizeMask(cellMask, nI, nJ, nL, false);
    for (int a = 0; a < nI; ++a)
        for (int b = 0; b < nJ; ++b) {
            // No data in the column and none on both sides of it along any line: the whole column
            // is blanked.
            if (Q[a][b] < -1e20) {
                for (int m = 0; m < nL; ++m) cellMask[a][b][m] = true;
                continue;
            }
            for (int m = 0; m < nL; ++m) {
                double centre = 0.0;
                for (int da = 0; da <= 1; ++da)
                    for (int db = 0; db <= 1; ++db)
                        for (int dm = 0; dm <= 1; ++dm) centre += nodes[a + da][b + db][m + dm].z;
                // Compares the mean z of the cell's eight nodes. With Q = 12 and centres at 5, 15
                // and 25, the first cell stays and the other two are blanked together.
                if (centre / 8.0 > Q[a][b]) {
                    for (int k = m; k < nL; ++k) cellMask[a][b][k] = true;
                    break;
                }
            }
        }
}

namespace {

/// One edge cut: walks the cells of each line inward from an edge column while the accumulated
/// half spacings stay within the reach sin(angle) * layer depth at that edge column.
void edgeCut(const arararoffloat3dM& nodes, arararofboolM& mask, double angleDeg, bool alongSecondAxis, bool fromEnd) {
    // The sizes come from the mask, so it must already be sized to the grid's cells and must not
    // be empty.
    const int nI = static_cast<int>(mask.size()), nJ = static_cast<int>(mask[0].size()),
              nL = static_cast<int>(mask[0][0].size());
    const double sine = std::sin(angleDeg * M_PI / 180.0);
    const int lines = alongSecondAxis ? nI : nJ;
    const int cells = alongSecondAxis ? nJ : nI;
    for (int line = 0; line < lines; ++line) {
        // Node of the line at walk position w (0..cells), layer k.
        auto node = [&](int w, int k) -> const float3d& {
            return alongSecondAxis ? nodes[line][w][k] : nodes[w][line][k];
        };
        const int edge = fromEnd ? cells : 0;
        for (int m = 0; m < nL; ++m) {
            // The reach grows with depth, which gives a slanted cut. At 30 degrees and a depth of
            // 20 it is 10; with columns 8 apart the sums are 4, 8 and 12, so two cells are
            // blanked. An angle of 0 gives no reach and blanks nothing.
            const double reach = std::fabs(sine * (node(edge, 0).z - node(edge, m + 1).z));
            double s = 0.0;
            for (int step = 0; step < cells; ++step) {
                const int c = fromEnd ? cells - 1 - step : step;
                s += 0.5 * horizontalDistance(node(c, m + 1), node(c + 1, m + 1));
                if (s > reach) break;
                if (alongSecondAxis) mask[line][c][m] = true;
                else mask[c][line][m] = true;
            }
        }
    }
}

} // namespace

void UpdatePolygonBlanking(const BlankingRules& rules, const arararoffloat3dM& nodes,
                           const std::vector<DataPlotPoint>& data, arararofboolM& cellMask) {
    int nI, nJ, nL;
    if (!cellShape(nodes, nI, nJ, nL)) {
        cellMask.clear();
        return;
    }
    if (rules.userPolygonOn && !rules.userPolygon.empty()) {
        ararofboolM inside;
        MarkCellsInside(rules.userPolygon, nodes, inside);
        sizeMask(cellMask, nI, nJ, nL, false);
        if (inside.empty()) return; // a polygon of fewer than 3 points cuts nothing
        // The polygon is what to keep: columns outside it are blanked through all layers.
        for (int a = 0; a < nI; ++a)
            for (int b = 0; b < nJ; ++b)
                for (int m = 0; m < nL; ++m) cellMask[a][b][m] = !inside[a][b];
        return;
    }
    if (rules.surveyContourOn) {
        SurveyContourBlanking(nodes, data, cellMask);
        return;
    }
    // The four cuts only ever set flags in the same cleared mask, so their order does not matter
    // and they may overlap. Each angle is applied from both ends of its axis.
    sizeMask(cellMask, nI, nJ, nL, false);
    edgeCut(nodes, cellMask, rules.cutAngleY, true, false);
    edgeCut(nodes, cellMask, rules.cutAngleY, true, true);
    edgeCut(nodes, cellMask, rules.cutAngleX, false, false);
    edgeCut(nodes, cellMask, rules.cutAngleX, false, true);
}

} // namespace qv
