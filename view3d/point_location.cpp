/*
 * Finds where a point sits in the structured mesh by first trying a top node almost exactly under
 * it, then the quad that holds it, whose corner weights come from inverting the bilinear map. The
 * constructor of SurfaceGrid files top nodes and quads in buckets, and the look-ups read those
 * buckets afterwards, so the borrowed node array must not change in between. Elevation look-ups
 * fall back to the nearest node, while mesh location fails outside the quads. The free functions
 * build a grid for a single call.
 */
#include "view3d/point_location.h"

#include "core/point_in_polygon.h"

#include <algorithm>
#include <cmath>

namespace qv {

// The kind 0 weights sum to 1 and those of either derivative sum to 0. For u = 0.25, v = 0.5 the
// kind 0 weights are 0.375, 0.125, 0.125 and 0.375 for C0 to C3.
complex BilinearAt(int kind, double u, double v, const QuadCorners& c) {
    double w0, w1, w2, w3;
    switch (kind) {
    case 1: // d/du
        w0 = -(1 - v);
        w1 = 1 - v;
        w2 = v;
        w3 = -v;
        break;
    case 2: // d/dv
        w0 = -(1 - u);
        w1 = -u;
        w2 = u;
        w3 = 1 - u;
        break;
    default:
        w0 = (1 - u) * (1 - v);
        w1 = u * (1 - v);
        w2 = u * v;
        w3 = (1 - u) * v;
        break;
    }
    return {w0 * c[0].re + w1 * c[1].re + w2 * c[2].re + w3 * c[3].re,
            w0 * c[0].im + w1 * c[1].im + w2 * c[2].im + w3 * c[3].im};
}

// Each pass solves the 2 x 2 system for the step that would remove the remaining offset if the map
// were linear. On a parallelogram the map is linear, so the first step already lands on the answer
// and the second only confirms it. u and v are not clamped: a point outside the quad gives a
// negative weight.
complex InverseBilinear(const QuadCorners& quad, const complex& p, arofcomplexM& weights) {
    double u = 0.5, v = 0.5;
    for (int it = 0; it < 20; ++it) {
        const complex at = BilinearAt(0, u, v, quad);
        const double rx = p.re - at.re, ry = p.im - at.im;
        const complex du = BilinearAt(1, u, v, quad);
        const complex dv = BilinearAt(2, u, v, quad);
        // J = [du dv]; Cramer's rule for J (su, sv) = r.
        const double det = du.re * dv.im - dv.re * du.im;
        const double su = (rx * dv.im - dv.re * ry) / det;
        const double sv = (du.re * ry - rx * du.im) / det;
        u += su;
        v += sv;
        // The step is applied before the test, so the last small correction is part of the result.
        // The limit corresponds to a step length of 1e-6 in u and v.
        if (su * su + sv * sv < 1e-12) break;
    }
    weights.assign(4, complex{});
    weights[0].re = (1 - u) * (1 - v);
    weights[1].re = u * (1 - v);
    weights[2].re = u * v;
    weights[3].re = (1 - u) * v;
    return {u, v};
}

namespace {

const float3d& top(const arararoffloat3dM& n, int a, int b) { return n[a][b][0]; }

// The corners run round the outline, not row by row: PointInPolygon needs an outline, and the
// weights of InverseBilinear follow the same order.
QuadCorners quadAt(const arararoffloat3dM& n, int a, int b) {
    return {complex{top(n, a, b).x, top(n, a, b).y}, complex{top(n, a + 1, b).x, top(n, a + 1, b).y},
            complex{top(n, a + 1, b + 1).x, top(n, a + 1, b + 1).y}, complex{top(n, a, b + 1).x, top(n, a, b + 1).y}};
}

struct Box {
    double x0, x1, y0, y1;
};

// The box starts from the first corner, and std::min and std::max keep their first argument when a
// comparison fails. A NaN in the first corner therefore stays in the box, while a NaN in a later
// corner is passed over.
Box quadBox(const QuadCorners& q) {
    Box b{q[0].re, q[0].re, q[0].im, q[0].im};
    for (const complex& c : q) {
        b.x0 = std::min(b.x0, c.re);
        b.x1 = std::max(b.x1, c.re);
        b.y0 = std::min(b.y0, c.im);
        b.y1 = std::max(b.y1, c.im);
    }
    return b;
}

bool inBoxAndQuad(const QuadCorners& q, double x, double y) {
    const Box b = quadBox(q);
    // Written as rejections so that a NaN box edge rejects nothing and the polygon test decides.
    // Points on the box edge pass.
    if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1) return false;
    return PointInPolygon({x, y}, arofcomplexM(q.begin(), q.end()));
}

int waterSublayers(const WaterPlacement& w) {
    return w.waterParams.size() >= 3 ? static_cast<int>(std::nearbyint(w.waterParams[2])) : 0;
}

/// Layer of an underwater point at a column whose water-bottom node lies at depth zBottom.
int underwaterLayer(const WaterPlacement& w, int K, double zBottom) {
    // Depth grows downwards, so a bottom at 3.0 under a water level of 1.0 has water above it and
    // the point goes to layer 0. A column that is not under water uses layer K, or 0 when
    // inverted. Callers check that the water parameters exist before coming here.
    if (zBottom > w.waterParams[0]) return 0;
    return w.waterInverted ? 0 : K;
}

bool validGrid(const arararoffloat3dM& nodes) {
    // Only the first row and column are looked at; the rest of the array is taken to have the same
    // shape.
    return !nodes.empty() && !nodes[0].empty() && !nodes[0][0].empty();
}

/// Buckets over the box of the finite top nodes, about one per node.
BoxBuckets topNodeBuckets(const arararoffloat3dM& nodes) {
    FiniteBox box;
    std::size_t count = 0;
    if (validGrid(nodes))
        for (const auto& plane : nodes)
            for (const auto& column : plane) {
                ++count;
                box.include(column[0].x, column[0].y);
            }
    return BoxBuckets(box, count);
}

} // namespace

// An unusable array leaves nx_ at 0, which the look-ups test before they touch nodes or buckets.
SurfaceGrid::SurfaceGrid(const arararoffloat3dM& nodes)
    : nodes_(nodes), nodeBuckets_(topNodeBuckets(nodes)), quadBuckets_(topNodeBuckets(nodes)) {
    if (!validGrid(nodes)) return;
    nx_ = static_cast<int>(nodes.size());
    ny_ = static_cast<int>(nodes[0].size());
    for (int a = 0; a < nx_; ++a)
        for (int b = 0; b < ny_; ++b) {
            const float3d& p = top(nodes, a, b);
            // The key packs both indices and is unpacked with / ny_ and % ny_: with ny_ = 5, node
            // (2, 3) is 13.
            if (std::isfinite(p.x) && std::isfinite(p.y)) nodeBuckets_.add(a * ny_ + b, p.x, p.x, p.y, p.y);
        }
    nodeBuckets_.finish();
    for (int a = 0; a + 1 < nx_; ++a)
        for (int b = 0; b + 1 < ny_; ++b) {
            // Quads are numbered with one fewer per row than nodes: with ny_ = 5, quad (2, 3) is 2
            // * 4 + 3 = 11. They are added in rising order, which findQuad relies on to return the
            // lowest index.
            const std::int32_t q = a * (ny_ - 1) + b;
            const Box box = quadBox(quadAt(nodes, a, b));
            // A box edge that is not a number fails no comparison: such a quad is tried everywhere.
            if (std::isnan(box.x0) || std::isnan(box.x1) || std::isnan(box.y0) || std::isnan(box.y1))
                openQuads_.push_back(q);
            else
                quadBuckets_.add(q, box.x0, box.x1, box.y0, box.y1);
        }
    quadBuckets_.finish();
}

void SurfaceGrid::nodesNear(double x, double y, double reach, std::vector<std::int32_t>& out) const {
    out.clear();
    if (!std::isfinite(x) || !std::isfinite(y)) {
        for (std::int32_t k = 0; k < nx_ * ny_; ++k) out.push_back(k);
        return;
    }
    // A node with a coordinate that is not finite is never within reach of a finite point.
    nodeBuckets_.forEachNear(x - reach, x + reach, y - reach, y + reach, [&](std::int32_t k) { out.push_back(k); });
    // Buckets are visited by position, so the keys are sorted to let the node with the lowest
    // index win when several are close enough.
    std::sort(out.begin(), out.end());
}

bool SurfaceGrid::findQuad(double x, double y, int& qa, int& qb) const {
    // A quad needs two nodes along both axes; a single line of nodes has none.
    if (nx_ < 2 || ny_ < 2) return false;
    const int perRow = ny_ - 1;
    auto holds = [&](std::int32_t q) { return inBoxAndQuad(quadAt(nodes_, q / perRow, q % perRow), x, y); };
    std::int32_t found = -1;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        for (std::int32_t q = 0; q < (nx_ - 1) * perRow && found < 0; ++q)
            if (holds(q)) found = q;
    } else {
        // A quad whose box holds the point is filed in the point's bucket, in index order.
        const int c = quadBuckets_.column(x), r = quadBuckets_.row(y);
        for (const std::int32_t* p = quadBuckets_.begin(c, r); p != quadBuckets_.end(c, r); ++p)
            if (holds(*p)) {
                found = *p;
                break;
            }
        for (const std::int32_t q : openQuads_) {
            // The open quads are in rising order too, so this merges two sorted searches. With 12
            // found in the bucket and open quads 7 and 20, 7 is tried and wins if it holds the
            // point, while 20 ends the loop.
            if (found >= 0 && q > found) break;
            if (holds(q)) {
                found = q;
                break;
            }
        }
    }
    if (found < 0) return false;
    qa = found / perRow;
    qb = found % perRow;
    return true;
}

double SurfaceGrid::zAt(double x, double y, GridHit* hit) const {
    if (nx_ == 0) return 0.0;
    const arararoffloat3dM& nodes = nodes_;
    auto setHit = [hit](int a, int b) {
        if (hit) *hit = {a, b};
    };
    // hypot(dx, dy) < 1e-4 needs |dx|, |dy| < 1e-4: the nearby nodes hold every candidate.
    std::vector<std::int32_t> near;
    // The reach is twice the tolerance, which leaves room for rounding in the bucket limits; the
    // exact test follows in the loop.
    nodesNear(x, y, 2e-4, near);
    for (const std::int32_t k : near) {
        const int a = k / ny_, b = k % ny_;
        // A point on a node takes the stored elevation directly, without the rounding of an
        // interpolation.
        if (std::hypot(top(nodes, a, b).x - x, top(nodes, a, b).y - y) < 1e-4) {
            setHit(a, b);
            return top(nodes, a, b).z;
        }
    }
    int qa, qb;
    if (findQuad(x, y, qa, qb)) {
        setHit(qa, qb);
        arofcomplexM w;
        InverseBilinear(quadAt(nodes, qa, qb), {x, y}, w);
        // With weights 0.375, 0.125, 0.125, 0.375 and corner elevations 10, 14, 14, 10 the result
        // is 11.
        return w[0].re * top(nodes, qa, qb).z + w[1].re * top(nodes, qa + 1, qb).z +
               w[2].re * top(nodes, qa + 1, qb + 1).z + w[3].re * top(nodes, qa, qb + 1).z;
    }
    // Outside the quads the elevation is that of the nearest node, not an extrapolation. The
    // strict comparison keeps the first of equally distant nodes, and a point that is not finite
    // beats no distance and so ends at node (0, 0).
    double best = 1e30;
    int ba = 0, bb = 0;
    for (int a = 0; a < nx_; ++a)
        for (int b = 0; b < ny_; ++b) {
            const double d = std::hypot(top(nodes, a, b).x - x, top(nodes, a, b).y - y);
            if (d < best) {
                best = d;
                ba = a;
                bb = b;
            }
        }
    setHit(ba, bb);
    return top(nodes, ba, bb).z;
}

double GridZAtPoint(const arararoffloat3dM& nodes, double x, double y, GridHit* hit) {
    return SurfaceGrid(nodes).zAt(x, y, hit);
}

namespace {

/// Entries on one node column; false when the depth lies outside the column.
bool locateOnColumn(int mode, const arararoffloat3dM& nodes, int a, int b, double depth, int K,
                    const WaterPlacement& water, arofni& out) {
    const auto& col = nodes[a][b];
    const int nz = static_cast<int>(col.size());
    const bool underwater = water.waterParams.size() >= 3;
    // A surface point goes to layer K, the node at the water bottom; without water settings K is
    // 0, the top node.
    if (mode == 0) {
        out = {{a, b, K, 1.0}};
        return true;
    }
    if (mode == 2 && underwater) {
        out = {{a, b, underwaterLayer(water, K, col[K].z), 1.0}};
        return true;
    }
    // A depth at or above the water-bottom node lies in the water and attaches to the top node,
    // not to a sublayer.
    if (underwater && depth <= col[K].z) {
        out = {{a, b, 0, 1.0}};
        return true;
    }
    // The search runs from the bottom up. For node depths 0, 2, 5 and depth 3 it stops at q = 1
    // with weights 2/3 on layer 1 and 1/3 on layer 2. The equality cases come first, so two nodes
    // at the same depth never lead to a division by a zero span.
    for (int q = nz - 2; q >= 0; --q) {
        const double zq = col[q].z, zq1 = col[q + 1].z;
        if (!(zq <= depth && depth <= zq1)) continue;
        if (depth == zq) {
            out = {{a, b, q, 1.0}};
        } else if (depth == zq1) {
            out = {{a, b, q + 1, 1.0}};
        } else {
            const double span = std::fabs(zq - zq1);
            out = {{a, b, q, std::fabs(depth - zq1) / span}, {a, b, q + 1, std::fabs(depth - zq) / span}};
        }
        return true;
    }
    // A depth above the top node or below the bottom one is not clamped here; the caller goes on
    // to the quad search, which does clamp.
    return false;
}

/// Moves the weight of a corner onto its partner: entries are in corner order per layer.
void moveWeight(arofni& out, int from, int to) {
    const std::size_t layers = out.size() / 4;
    for (std::size_t l = 0; l < layers; ++l) {
        // The emptied entry stays in the list with weight 0, because removing it would shift the
        // positions that later moves use.
        out[l * 4 + to].weight += out[l * 4 + from].weight;
        out[l * 4 + from].weight = 0.0;
    }
}

// Pulls a point within 5 % of a quad side onto that side, keeping the total weight. For four
// corner entries with u = 0.03 and v = 0.5, the weights 0.485, 0.015, 0.015, 0.485 become 0.5, 0,
// 0, 0.5. Near a corner the u and v moves combine and one node takes everything.
void snapToNodeLines(arofni& out, double u, double v, double t) {
    if (out.size() != 4 && out.size() != 8) return;
    if (u <= 0.05) {
        moveWeight(out, 1, 0);
        moveWeight(out, 2, 3);
    }
    if (u >= 0.95) {
        moveWeight(out, 0, 1);
        moveWeight(out, 3, 2);
    }
    if (v <= 0.05) {
        moveWeight(out, 3, 0);
        moveWeight(out, 2, 1);
    }
    if (v >= 0.95) {
        moveWeight(out, 0, 3);
        moveWeight(out, 1, 2);
    }
    if (out.size() == 8) {
        // t is the fraction of the way from the upper layer to the lower one, so a small t gathers
        // the weight on the upper layer and a large t on the lower.
        if (t <= 0.05)
            for (int c = 0; c < 4; ++c) {
                out[c].weight += out[4 + c].weight;
                out[4 + c].weight = 0.0;
            }
        if (t >= 0.95)
            for (int c = 0; c < 4; ++c) {
                out[4 + c].weight += out[c].weight;
                out[c].weight = 0.0;
            }
    }
}

} // namespace

bool LocatePointInMesh(int mode, const arararoffloat3dM& nodes, arofni& out, double x, double y, double depth,
                       const WaterPlacement& water) {
    return SurfaceGrid(nodes).locate(mode, out, x, y, depth, water);
}

bool SurfaceGrid::locate(int mode, arofni& out, double x, double y, double depth, const WaterPlacement& water) const {
    out.clear();
    if (nx_ == 0) return false;
    const arararoffloat3dM& nodes = nodes_;
    const int nz = static_cast<int>(nodes[0][0].size());
    const int K = waterSublayers(water);
    if (K < 0 || K >= nz) return false; // a sublayer count the mesh cannot hold attaches nothing

    std::vector<std::int32_t> near;
    nodesNear(x, y, 2e-4, near);
    for (const std::int32_t k : near) {
        const int a = k / ny_, b = k % ny_;
        // The tolerance applies to x and y separately, unlike the distance in zAt: an offset of
        // 0.9e-4 along both axes matches here but not there.
        if (std::fabs(top(nodes, a, b).x - x) < 1e-4 && std::fabs(top(nodes, a, b).y - y) < 1e-4 &&
            locateOnColumn(mode, nodes, a, b, depth, K, water, out)) {
            std::erase_if(out, [](const ni& e) { return e.weight == 0.0; });
            return !out.empty();
        }
    }

    int qa, qb;
    if (!findQuad(x, y, qa, qb)) return false;
    arofcomplexM w;
    const complex uv = InverseBilinear(quadAt(nodes, qa, qb), {x, y}, w);
    // Same corner order as quadAt, so that w[c] belongs to corner[c].
    const std::array<std::array<int, 2>, 4> corner{{{qa, qb}, {qa + 1, qb}, {qa + 1, qb + 1}, {qa, qb + 1}}};
    auto z = [&](int c, int q) { return nodes[corner[c][0]][corner[c][1]][q].z; };
    // The factor is the share of the point that this layer takes; the factors of two neighbouring
    // layers sum to 1.
    auto addLayer = [&](int q, double factor, bool keepZero) {
        for (int c = 0; c < 4; ++c)
            if (keepZero || w[c].re != 0.0) out.push_back({corner[c][0], corner[c][1], q, w[c].re * factor});
    };
    double t = 0.0;
    if (mode == 0) {
        addLayer(K, 1.0, false);
    } else if (mode == 2 && water.waterParams.size() == 3) {
        for (int c = 0; c < 4; ++c)
            if (w[c].re != 0.0) out.push_back({corner[c][0], corner[c][1], underwaterLayer(water, K, z(c, K)), w[c].re});
    } else {
        // Layers may slope across the quad, so a layer's depth under the point is interpolated
        // with the same corner weights.
        auto zAt = [&](int q) {
            double s = 0.0;
            for (int c = 0; c < 4; ++c) s += w[c].re * z(c, q);
            return s;
        };
        // Points above the surface, or no more than 0.01 below it, attach to the top layer.
        if (depth <= zAt(0) + 0.01) {
            addLayer(0, 1.0, true);
        } else {
            for (int q = nz - 2; q >= 0; --q) {
                const double zq = zAt(q), zq1 = zAt(q + 1);
                if (depth == zq || (q == 0 && depth < zq)) {
                    addLayer(q, 1.0, false);
                    t = 0.0;
                } else if (depth == zq1 || (q == nz - 2 && depth > zq1)) {
                    // A depth beyond the last layer is clamped to the bottom nodes instead of
                    // being refused.
                    addLayer(q + 1, 1.0, false);
                    t = 1.0;
                } else if (zq < depth && depth < zq1) {
                    // With interpolated depths 2 and 5 and a point at 3, the upper layer gets 2/3,
                    // the lower 1/3, and t is 1/3.
                    addLayer(q, (zq1 - depth) / (zq1 - zq), false);
                    addLayer(q + 1, (depth - zq) / (zq1 - zq), false);
                    t = (depth - zq) / (zq1 - zq);
                } else {
                    continue;
                }
                break;
            }
        }
    }
    snapToNodeLines(out, uv.re, uv.im, t);
    // Snapping leaves entries of weight 0 behind, so the removal has to come after it.
    std::erase_if(out, [](const ni& e) { return e.weight == 0.0; });
    return !out.empty();
}

} // namespace qv
