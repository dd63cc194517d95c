#pragma once

// The point location as it was before its searches were bucketed: every look-up passes over all
// top nodes and quads in index order. The bucketed searches must answer exactly as this does.

#include "core/point_in_polygon.h"
#include "view3d/point_location.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::reference {
namespace {

const float3d& top(const arararoffloat3dM& n, int a, int b) { return n[a][b][0]; }

QuadCorners quadAt(const arararoffloat3dM& n, int a, int b) {
    return {complex{top(n, a, b).x, top(n, a, b).y}, complex{top(n, a + 1, b).x, top(n, a + 1, b).y},
            complex{top(n, a + 1, b + 1).x, top(n, a + 1, b + 1).y}, complex{top(n, a, b + 1).x, top(n, a, b + 1).y}};
}

bool inBoxAndQuad(const QuadCorners& q, double x, double y) {
    double x0 = q[0].re, x1 = q[0].re, y0 = q[0].im, y1 = q[0].im;
    for (const complex& c : q) {
        x0 = std::min(x0, c.re);
        x1 = std::max(x1, c.re);
        y0 = std::min(y0, c.im);
        y1 = std::max(y1, c.im);
    }
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    return PointInPolygon({x, y}, arofcomplexM(q.begin(), q.end()));
}

/// The first quad in index order (a outer) that holds (x, y); false when none does.
bool findQuad(const arararoffloat3dM& nodes, double x, double y, int& qa, int& qb) {
    const int nx = static_cast<int>(nodes.size());
    const int ny = nx > 0 ? static_cast<int>(nodes[0].size()) : 0;
    for (int a = 0; a + 1 < nx; ++a)
        for (int b = 0; b + 1 < ny; ++b)
            if (inBoxAndQuad(quadAt(nodes, a, b), x, y)) {
                qa = a;
                qb = b;
                return true;
            }
    return false;
}

int waterSublayers(const WaterPlacement& w) {
    return w.waterParams.size() >= 3 ? static_cast<int>(std::nearbyint(w.waterParams[2])) : 0;
}

/// Layer of an underwater point at a column whose water-bottom node lies at depth zBottom.
int underwaterLayer(const WaterPlacement& w, int K, double zBottom) {
    if (zBottom > w.waterParams[0]) return 0;
    return w.waterInverted ? 0 : K;
}

double GridZAtPoint(const arararoffloat3dM& nodes, double x, double y, GridHit* hit) {
    const int nx = static_cast<int>(nodes.size());
    if (nx == 0 || nodes[0].empty() || nodes[0][0].empty()) return 0.0;
    const int ny = static_cast<int>(nodes[0].size());
    auto setHit = [hit](int a, int b) {
        if (hit) *hit = {a, b};
    };
    for (int a = 0; a < nx; ++a)
        for (int b = 0; b < ny; ++b)
            if (std::hypot(top(nodes, a, b).x - x, top(nodes, a, b).y - y) < 1e-4) {
                setHit(a, b);
                return top(nodes, a, b).z;
            }
    int qa, qb;
    if (findQuad(nodes, x, y, qa, qb)) {
        setHit(qa, qb);
        arofcomplexM w;
        InverseBilinear(quadAt(nodes, qa, qb), {x, y}, w);
        return w[0].re * top(nodes, qa, qb).z + w[1].re * top(nodes, qa + 1, qb).z +
               w[2].re * top(nodes, qa + 1, qb + 1).z + w[3].re * top(nodes, qa, qb + 1).z;
    }
    double best = 1e30;
    int ba = 0, bb = 0;
    for (int a = 0; a < nx; ++a)
        for (int b = 0; b < ny; ++b) {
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


/// Entries on one node column; false when the depth lies outside the column.
bool locateOnColumn(int mode, const arararoffloat3dM& nodes, int a, int b, double depth, int K,
                    const WaterPlacement& water, arofni& out) {
    const auto& col = nodes[a][b];
    const int nz = static_cast<int>(col.size());
    const bool underwater = water.waterParams.size() >= 3;
    if (mode == 0) {
        out = {{a, b, K, 1.0}};
        return true;
    }
    if (mode == 2 && underwater) {
        out = {{a, b, underwaterLayer(water, K, col[K].z), 1.0}};
        return true;
    }
    if (underwater && depth <= col[K].z) {
        out = {{a, b, 0, 1.0}};
        return true;
    }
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
    return false;
}

/// Moves the weight of a corner onto its partner: entries are in corner order per layer.
void moveWeight(arofni& out, int from, int to) {
    const std::size_t layers = out.size() / 4;
    for (std::size_t l = 0; l < layers; ++l) {
        out[l * 4 + to].weight += out[l * 4 + from].weight;
        out[l * 4 + from].weight = 0.0;
    }
}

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

bool LocatePointInMesh(int mode, const arararoffloat3dM& nodes, arofni& out, double x, double y, double depth,
                       const WaterPlacement& water) {
    out.clear();
    const int nx = static_cast<int>(nodes.size());
    if (nx == 0 || nodes[0].empty() || nodes[0][0].empty()) return false;
    const int ny = static_cast<int>(nodes[0].size());
    const int nz = static_cast<int>(nodes[0][0].size());
    const int K = waterSublayers(water);
    if (K < 0 || K >= nz) return false; // a sublayer count the mesh cannot hold attaches nothing

    for (int a = 0; a < nx; ++a)
        for (int b = 0; b < ny; ++b)
            if (std::fabs(top(nodes, a, b).x - x) < 1e-4 && std::fabs(top(nodes, a, b).y - y) < 1e-4 &&
                locateOnColumn(mode, nodes, a, b, depth, K, water, out)) {
                std::erase_if(out, [](const ni& e) { return e.weight == 0.0; });
                return !out.empty();
            }

    int qa, qb;
    if (!findQuad(nodes, x, y, qa, qb)) return false;
    arofcomplexM w;
    const complex uv = InverseBilinear(quadAt(nodes, qa, qb), {x, y}, w);
    const std::array<std::array<int, 2>, 4> corner{{{qa, qb}, {qa + 1, qb}, {qa + 1, qb + 1}, {qa, qb + 1}}};
    auto z = [&](int c, int q) { return nodes[corner[c][0]][corner[c][1]][q].z; };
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
        auto zAt = [&](int q) {
            double s = 0.0;
            for (int c = 0; c < 4; ++c) s += w[c].re * z(c, q);
            return s;
        };
        if (depth <= zAt(0) + 0.01) {
            addLayer(0, 1.0, true);
        } else {
            for (int q = nz - 2; q >= 0; --q) {
                const double zq = zAt(q), zq1 = zAt(q + 1);
                if (depth == zq || (q == 0 && depth < zq)) {
                    addLayer(q, 1.0, false);
                    t = 0.0;
                } else if (depth == zq1 || (q == nz - 2 && depth > zq1)) {
                    addLayer(q + 1, 1.0, false);
                    t = 1.0;
                } else if (zq < depth && depth < zq1) {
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
    std::erase_if(out, [](const ni& e) { return e.weight == 0.0; });
    return !out.empty();
}

} // namespace
} // namespace qv::reference
