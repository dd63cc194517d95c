/*
 * Works out which grid elements surround each electrode and how large a solid angle of ground a
 * surface electrode sees. MapElectrodeToNodes has to run first: it sets the buried flag and the
 * element list that ComputeSolidAngles reads. ComputeSolidAngles then builds the table of surface
 * columns, estimates the angle from the neighbouring surface nodes, and links each surface
 * electrode to the columns whose top element is in its list. Depth is the third coordinate and
 * grows downwards, so a smaller value lies higher.
 */
#include "engine/frame/electrode_nodes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace qv::engine {

namespace {

constexpr double kPi = std::numbers::pi;

Point3 sub(const Point3& a, const Point3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const Point3& a, const Point3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm(const Point3& a) {
    return std::sqrt(dot(a, a));
}
Point3 cross(const Point3& a, const Point3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double plausibleOrFlat(double omega) {
    // The accepted magnitudes run from about 1.57 to 11.0, so an estimate of 12 becomes 2 pi. NaN
    // is tested by itself because both comparisons are false for it.
    if (std::isnan(omega) || std::fabs(omega) > 3.5 * kPi || std::fabs(omega) < kPi / 2) return kFlatSolidAngle;
    return omega;
}

std::int32_t nodeOf(const complex& pair) {
    // The node number is held in a floating-point field next to its weight `im`, so it is rounded
    // rather than truncated.
    return static_cast<std::int32_t>(std::nearbyint(pair.re));
}

// The elements with lowest corner in the 2x2x2 block around node (i, j, k) that have a volume,
// ei outer, ek inner.
template <class F>
void forElementsAround(const EngineState& s, const GridIndex& n, F f) {
    // Elements number one fewer than nodes on each axis, hence the upper limit of count - 2. With
    // 10 nodes, node 4 touches elements 3 and 4, node 0 only element 0 and node 9 only element 8.
    for (std::int32_t ei = std::max(n.i - 1, 0); ei <= std::min(n.i, s.NodeCountX - 2); ++ei)
        for (std::int32_t ej = std::max(n.j - 1, 0); ej <= std::min(n.j, s.NodeCountY - 2); ++ej)
            for (std::int32_t ek = std::max(n.k - 1, 0); ek <= std::min(n.k, s.NodeCountZ - 2); ++ek) {
                const std::int32_t e = ElementIndexOf(s, ei, ej, ek);
                if (s.GridElements[static_cast<std::size_t>(e)].Size >= 1e-6) f(e);
            }
}

bool inGrid(const EngineState& s, std::int32_t i, std::int32_t j) {
    return i >= 0 && j >= 0 && i < s.NodeCountX && j < s.NodeCountY;
}

// The section across the edge at one node: along i (alongI) or along j. Electrodes on the
// outermost node lines have a neighbour missing and keep the flat value.
double sectionAngle(const EngineState& s, const GridIndex& n, bool alongI, const Point3& R) {
    const std::int32_t di = alongI ? 1 : 0, dj = alongI ? 0 : 1;
    if (!inGrid(s, n.i - di, n.j - dj) || !inGrid(s, n.i + di, n.j + dj)) return kFlatSolidAngle;
    return EdgeSolidAngle(GridPoint(s, n.i - di, n.j - dj, n.k), GridPoint(s, n.i + di, n.j + dj, n.k), R);
}

void buildSurfaceColumns(EngineState& s) {
    const std::int32_t cx = s.NodeCountX - 1, cy = s.NodeCountY - 1;
    s.SurfaceColumns.assign(static_cast<std::size_t>(cx) * cy, bcrec{});
    for (std::int32_t i = 0; i < cx; ++i) {
        for (std::int32_t j = 0; j < cy; ++j) {
            bcrec& col = s.SurfaceColumns[static_cast<std::size_t>(i) * cy + j];
            std::int32_t k = 0;
            for (;; ++k) {
                col.TopElement = ElementIndexOf(s, i, j, k);
                // Walks down from the top through elements without volume. The walk also ends at
                // the last layer, so TopElement is set for each column, even one that gets no
                // areas.
                if (k == s.NodeCountZ - 2 || s.GridElements[static_cast<std::size_t>(col.TopElement)].Size > 1e-6) break;
            }
            if (k == s.NodeCountZ - 2) continue; // no top element: zero areas
            const Point3 a = GridPoint(s, i, j, k), b = GridPoint(s, i + 1, j, k), c = GridPoint(s, i + 1, j + 1, k),
                         d = GridPoint(s, i, j + 1, k);
            col.Corners = {s.NodeGrid[i][j][k].node, s.NodeGrid[i + 1][j][k].node, s.NodeGrid[i + 1][j + 1][k].node,
                           s.NodeGrid[i][j + 1][k].node};
            // The four corners are split along both diagonals: the first two triangles share b-d,
            // the last two share a-c. Normals below follow the same order.
            col.Areas = {TriangleArea(a, b, d), TriangleArea(b, c, d), TriangleArea(a, b, c), TriangleArea(c, d, a)};
            // With x growing along i and y along j, these products have a negative third component
            // and so point up, out of the ground. Swapping the factors would flip them.
            const Point3 normals[4] = {cross(sub(d, a), sub(b, a)), cross(sub(d, b), sub(c, b)), cross(sub(c, a), sub(b, a)),
                                       cross(sub(d, a), sub(c, a))};
            for (int t = 0; t < 4; ++t) {
                const double len = norm(normals[t]);
                // A collapsed triangle has no direction; its normal stays zero instead of becoming
                // NaN.
                for (int q = 0; q < 3; ++q) col.Normals[t][q] = len > 0.0 ? normals[t][q] / len : 0.0;
            }
        }
    }
}

} // namespace

double ClampedArcCos(double x) {
    const bool negative = x < 0.0;
    // Rounding to single precision turns a cosine such as 1 - 1e-9 into exactly 1, so nearly
    // parallel directions give an angle of exactly 0. The test for zero sides in
    // TriangleSolidAngle benefits from this.
    const double magnitude = std::min(static_cast<double>(static_cast<float>(std::fabs(x))), 1.0);
    return std::acos(negative ? -magnitude : magnitude);
}

double EdgeSolidAngle(const Point3& P1, const Point3& P2, const Point3& R) {
    double omega = 0.0;
    for (const Point3* P : {&P1, &P2}) {
        const Point3 d = sub(*P, R);
        const double len = norm(d);
        if (!(len > 0.0)) return kFlatSolidAngle; // a neighbour on the electrode: no direction
        // On flat ground both directions are horizontal and give pi/2 each, so the result is 2 pi.
        // Neighbours 45 degrees above the electrode give 3 pi/4 each and a result of 3 pi.
        omega += std::acos(std::clamp(d[2] / len, -1.0, 1.0));
    }
    return plausibleOrFlat(2.0 * omega);
}

double TriangleSolidAngle(const Point3& Pa, const Point3& Pb, const Point3& C, const Point3& R) {
    Point3 Rp = R;
    Point3 a, b, c;
    for (;;) {
        a = sub(Pa, Rp);
        b = sub(Pb, Rp);
        c = sub(C, Rp);
        const double la = norm(a), lb = norm(b), lc = norm(c);
        if (la != 0.0 && lb != 0.0 && lc != 0.0) {
            for (int q = 0; q < 3; ++q) {
                a[q] /= la;
                b[q] /= lb;
                c[q] /= lc;
            }
            break;
        }
        // Only the local copy moves, and all three vectors are taken again from the new position,
        // so the triangle is seen from one point. Without the shift a zero length would be divided
        // by.
        Rp[2] -= 1e-6;
    }
    // These are the sides of the spherical triangle, each named for the corner opposite. The
    // spherical law of cosines turns them into vertex angles: three perpendicular directions give
    // three angles of pi/2 and an excess of pi/2, one eighth of a sphere.
    const double alpha = ClampedArcCos(dot(c, b));
    const double beta = ClampedArcCos(dot(a, c));
    const double gamma = ClampedArcCos(dot(b, a));
    // Vertex angle opposite the side `opposite`, between the sides s1 and s2. Sides of length 0 or
    // pi give no angle; both take the right angle (the first is the engine's rule, the second keeps
    // the quotient from dividing by zero).
    auto vertex = [](double opposite, double s1, double s2) {
        const double denominator = std::sin(s1) * std::sin(s2);
        if (s1 == 0.0 || s2 == 0.0 || denominator == 0.0) return kPi / 2;
        return ClampedArcCos((std::cos(opposite) - std::cos(s1) * std::cos(s2)) / denominator);
    };
    const double A = vertex(alpha, beta, gamma);
    const double B = vertex(beta, alpha, gamma);
    const double G = vertex(gamma, beta, alpha);
    const double excess = A + B + G - kPi;
    // The orientation gives the sign, so the order in which the corners are passed matters.
    return dot(cross(c, b), a) >= 0.0 ? excess : -excess;
}

double NodeSolidAngle(const Point3& P1, const Point3& P2, const Point3& P3, const Point3& P4, const Point3& R) {
    Point3 C;
    for (int q = 0; q < 3; ++q) C[q] = (P1[q] + P2[q] + P3[q] + P4[q]) * 0.25;
    double omega = TriangleSolidAngle(P1, P2, C, R) + TriangleSolidAngle(P2, P3, C, R) + TriangleSolidAngle(P3, P4, C, R) +
                   TriangleSolidAngle(P4, P1, C, R);
    // With the neighbours in the order ComputeSolidAngles passes them, ground falling away gives a
    // positive sum and ground rising around the electrode a negative one. A sum of -4.0 becomes
    // 8.57, the rest of the full sphere.
    if (omega < 0.0) omega += 4.0 * kPi;
    return plausibleOrFlat(omega);
}

void MapElectrodeToNodes(EngineState& s, int e) {
    elec& el = s.EngineElectrodes[static_cast<std::size_t>(e)];
    el.Buried = el.Depth - el.SurfaceDepth > 0.01;
    el.Elements.clear();
    if (el.PlacementNodes.size() == 1) {
        forElementsAround(s, NodeGridIndex(s, nodeOf(el.PlacementNodes[0])), [&](std::int32_t g) { el.Elements.push_back(g); });
        return;
    }
    // The elements shared by the largest number of the electrode's nodes (normally the one that
    // contains it); up to 27 distinct candidates for the eight corners of one element.
    std::vector<std::pair<std::int32_t, std::int32_t>> candidates;
    candidates.reserve(27);
    for (const complex& pair : el.PlacementNodes) {
        forElementsAround(s, NodeGridIndex(s, nodeOf(pair)), [&](std::int32_t g) {
            // Searching from the back finds recently added elements sooner; the result does not
            // depend on the direction.
            auto found = std::find_if(candidates.rbegin(), candidates.rend(), [&](const auto& c) { return c.first == g; });
            if (found != candidates.rend())
                ++found->second;
            else
                candidates.emplace_back(g, 0);
        });
    }
    // Counts start at 0, so they are one less than the number of nodes sharing the element. For
    // the eight corners of an element it reaches 7 and a face neighbour 3. Ties are all kept, as
    // for two nodes on an edge, where up to four elements share both.
    std::int32_t best = 0;
    for (const auto& c : candidates) best = std::max(best, c.second);
    for (const auto& c : candidates)
        if (c.second == best) el.Elements.push_back(c.first);
}

void ComputeSolidAngles(EngineState& s) {
    // On flat ground nothing is written: angles, columns and surface cells keep the values they
    // had.
    if (s.FlatSurface) return;
    buildSurfaceColumns(s);
    for (elec& el : s.EngineElectrodes) {
        el.SolidAngle = kFlatSolidAngle;
        if (el.Buried) continue;
        const Point3 R{el.X, el.Y, el.Depth};
        if (el.PlacementNodes.size() == 1) {
            // The node estimate needs all four lateral neighbours; on the outer node lines the
            // flat value set above stays.
            const GridIndex n = NodeGridIndex(s, nodeOf(el.PlacementNodes[0]));
            if (n.i >= 1 && n.j >= 1 && n.i + 1 < s.NodeCountX && n.j + 1 < s.NodeCountY)
                el.SolidAngle = NodeSolidAngle(GridPoint(s, n.i - 1, n.j, n.k), GridPoint(s, n.i, n.j + 1, n.k),
                                               GridPoint(s, n.i + 1, n.j, n.k), GridPoint(s, n.i, n.j - 1, n.k), R);
        } else if (el.PlacementNodes.size() == 2) {
            const GridIndex n0 = NodeGridIndex(s, nodeOf(el.PlacementNodes[0]));
            const GridIndex n1 = NodeGridIndex(s, nodeOf(el.PlacementNodes[1]));
            const double w0 = el.PlacementNodes[0].im, w1 = el.PlacementNodes[1].im;
            if (n1.i == n0.i || n1.j == n0.j) {
                // Nodes with equal i form an edge along j, so the section across it runs along i.
                // Nodes differing in both indices keep the flat value.
                const bool alongI = n1.i == n0.i;
                // Weights 0.25 and 0.75 with angles 6.0 and 7.0 give 6.75.
                el.SolidAngle = w0 * sectionAngle(s, n0, alongI, R) + w1 * sectionAngle(s, n1, alongI, R);
            }
        }
    }
    for (elec& el : s.EngineElectrodes) {
        el.SurfaceCells.clear();
        // The list is cleared before this test, so a buried electrode ends with no surface cells.
        if (el.Buried) continue;
        for (std::size_t c = 0; c < s.SurfaceColumns.size(); ++c)
            if (std::find(el.Elements.begin(), el.Elements.end(), s.SurfaceColumns[c].TopElement) != el.Elements.end())
                el.SurfaceCells.push_back(static_cast<std::int32_t>(c));
    }
}

} // namespace qv::engine
