#include "meshui/delaunay.h"

#include "common/no_value.h"
#include "meshui/step_progress.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv::delaunay {

namespace {

/// The circle through three points as `CircumCircle` finds it; false (r2 the no-value marker, xc
/// and yc untouched) when it finds none.
bool findCircle(double x1, double y1, double x2, double y2, double x3, double y3, double& xc, double& yc,
                double& r2) {
    constexpr double eps = 1e-6;
    r2 = NoValue;
    if (std::fabs(y1 - y2) < eps && std::fabs(y2 - y3) < eps) return false;
    // The centre is where the perpendicular bisectors of two sides meet; a horizontal side has a
    // vertical bisector, so its x is the side's midpoint.
    if (std::fabs(y2 - y1) < eps) {
        const double m2 = -(x3 - x2) / (y3 - y2);
        const double mx2 = (x2 + x3) / 2.0, my2 = (y2 + y3) / 2.0;
        xc = (x2 + x1) / 2.0;
        yc = m2 * (xc - mx2) + my2;
    } else if (std::fabs(y3 - y2) < eps) {
        const double m1 = -(x2 - x1) / (y2 - y1);
        const double mx1 = (x1 + x2) / 2.0, my1 = (y1 + y2) / 2.0;
        xc = (x3 + x2) / 2.0;
        yc = m1 * (xc - mx1) + my1;
    } else {
        const double m1 = -(x2 - x1) / (y2 - y1);
        const double m2 = -(x3 - x2) / (y3 - y2);
        if (m1 == m2) return false;
        const double mx1 = (x1 + x2) / 2.0, my1 = (y1 + y2) / 2.0;
        const double mx2 = (x2 + x3) / 2.0, my2 = (y2 + y3) / 2.0;
        xc = (m1 * mx1 - m2 * mx2 + my2 - my1) / (m1 - m2);
        yc = m2 * (xc - mx2) + my2;
    }
    r2 = (x2 - xc) * (x2 - xc) + (y2 - yc) * (y2 - yc);
    return true;
}

} // namespace

bool CircumCircle(double xp, double yp, double x1, double y1, double x2, double y2, double x3, double y3,
                  double& xc, double& yc, double& r2) {
    if (!findCircle(x1, y1, x2, y2, x3, y3, xc, yc, r2)) return false;
    return (xp - xc) * (xp - xc) + (yp - yc) * (yp - yc) <= r2;
}

namespace {

/// The triangles of one triangulation. Each point removes every triangle whose circle holds it
/// and fills the hole with triangles to it. Which triangles go depends only on their circles, so
/// instead of testing every triangle made so far, a point tests only the circles that can still
/// reach a point to come: a circle that misses the rest of the points' box (right of the present
/// x) is dropped for good, and the others are filed in horizontal stripes by their height, so a
/// point meets only the circles of its stripe and the few that span many stripes.
///
/// The triangles also stand in a list in the order a plain array would hold them (a removed one
/// replaced by the last, new ones appended): the nodes on a shared edge take the first triangle
/// of that list, and the hole's edges come in the order a scan of that array meets the removed
/// triangles, which decides the order of the new ones.
class Builder {
public:
    Builder(const arver& v, std::int32_t n, double xmax, double ymin, double ymax)
        : v_(v), xmax_(xmax), ymin_(ymin), ymax_(ymax) {
        // About two points per stripe on a square set.
        stripes_.resize(static_cast<std::size_t>(std::clamp(std::sqrt(static_cast<double>(n)) / 2.0, 1.0, 4096.0)));
        height_ = (ymax_ - ymin_) / static_cast<double>(stripes_.size());
        if (!(height_ > 0.0) || !std::isfinite(height_)) stripes_.resize(1);
    }

    void add(std::int32_t a, std::int32_t b, std::int32_t c) {
        std::int32_t id;
        if (!free_.empty()) {
            id = free_.back();
            free_.pop_back();
            tri_[id] = {a, b, c};
            ++gen_[id];
        } else {
            id = static_cast<std::int32_t>(tri_.size());
            tri_.push_back({a, b, c});
            pos_.push_back(0);
            gen_.push_back(0);
            tested_.push_back(0);
        }
        pos_[id] = static_cast<std::int32_t>(order_.size());
        order_.push_back(id);
        Circle cc;
        const TriVertex &p = v_[a], &q = v_[b], &r = v_[c];
        // A triangle without a circle is never removed: it just stays in the list.
        tested_[id] = findCircle(p.x, p.y, q.x, q.y, r.x, r.y, cc.xc, cc.yc, cc.r2);
        if (!tested_[id]) return;
        const Entry e{cc, id, gen_[id]};
        // The stripes the circle's height meets, held a little wide against rounding; a circle
        // whose numbers are not finite is tested by every point, as it would be by a plain scan.
        const double reach = std::sqrt(cc.r2), slack = 1e-9 * (std::fabs(cc.yc) + reach) + 1e-9;
        const double lo = stripeOf(cc.yc - reach - slack), hi = stripeOf(cc.yc + reach + slack);
        if (!(hi - lo < WideStripes)) {
            wide_.push_back(e);
            return;
        }
        for (auto k = static_cast<std::size_t>(lo); k <= static_cast<std::size_t>(hi); ++k) stripes_[k].push_back(e);
    }

    /// Inserts point p: the triangles whose circle holds it go, the hole's edges seen once make
    /// triangles with p.
    void insert(std::int32_t p) {
        const double xp = v_[p].x, yp = v_[p].y;
        hole_.clear();
        // A point whose y is no number lies in no circle (its tests all fail).
        if (const double k = stripeOf(yp); k >= 0.0) scan(stripes_[static_cast<std::size_t>(k)], xp, yp);
        scan(wide_, xp, yp);
        if (hole_.empty()) return;

        // The removal as a forward scan of the list does it: the first removed position takes
        // the last triangle, which is tested there next.
        std::sort(hole_.begin(), hole_.end());
        std::size_t lo = 0, hi = hole_.size();
        edges_.clear();
        while (lo < hi) {
            const std::int32_t at = hole_[lo];
            const std::int32_t id = order_[static_cast<std::size_t>(at)];
            const auto& t = tri_[id];
            edges_.push_back({t[0], t[1]});
            edges_.push_back({t[1], t[2]});
            edges_.push_back({t[2], t[0]});
            free_.push_back(id);
            const std::int32_t last = static_cast<std::int32_t>(order_.size()) - 1;
            if (at == last) {
                order_.pop_back();
                ++lo;
                continue;
            }
            const std::int32_t moved = order_.back();
            order_[static_cast<std::size_t>(at)] = moved;
            pos_[moved] = at;
            order_.pop_back();
            if (hole_[hi - 1] == last)
                --hi; // the moved triangle goes too, from its new place
            else
                ++lo;
        }

        // An edge met in both directions lies inside the hole: every copy goes. The edges are
        // counted by direction in a small hash table of their end pairs.
        std::size_t size = 16;
        while (size < 2 * edges_.size()) size *= 2;
        table_.assign(size, {~std::uint64_t{0}, 0});
        slot_.resize(edges_.size());
        for (std::size_t e = 0; e < edges_.size(); ++e) {
            const auto a = static_cast<std::uint32_t>(edges_[e][0]), b = static_cast<std::uint32_t>(edges_[e][1]);
            const std::uint64_t key = (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b);
            std::size_t h = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & (size - 1);
            while (table_[h].first != key && table_[h].first != ~std::uint64_t{0}) h = (h + 1) & (size - 1);
            table_[h].first = key;
            table_[h].second |= a < b ? 1u : 2u; // directions met
            slot_[e] = h;
        }
        for (std::size_t e = 0; e < edges_.size(); ++e)
            if (table_[slot_[e]].second != 3u) add(edges_[e][0], edges_[e][1], p);
    }

    /// The triangles of the list, in its order, that use no vertex above n.
    void result(std::int32_t n, artr& triangles) const {
        triangles.reserve(order_.size() + 1);
        for (const std::int32_t id : order_) {
            const auto& t = tri_[id];
            if (t[0] <= n && t[1] <= n && t[2] <= n) triangles.push_back({t[0], t[1], t[2], 0});
        }
    }

private:
    struct Circle {
        double xc = 0.0, yc = 0.0, r2 = NoValue;
    };
    struct Entry {
        Circle circle;
        std::int32_t id;
        std::uint32_t gen; ///< the triangle's generation when filed: a reused id files anew
    };
    /// A circle spanning more stripes than this is tested by every point.
    static constexpr double WideStripes = 8.0;

    /// The stripe of height y; NaN for a y (or points' box) that is no number.
    double stripeOf(double y) const {
        if (stripes_.size() == 1) return y == y ? 0.0 : y;
        const double k = std::floor((y - ymin_) / height_);
        return std::clamp(k, 0.0, static_cast<double>(stripes_.size() - 1)); // NaN stays NaN
    }

    /// Tests the circles filed in `list` against point (xp, yp): those holding it go into the
    /// hole, those that can hold no point to come are dropped; entries of triangles gone are
    /// dropped on the way.
    void scan(std::vector<Entry>& list, double xp, double yp) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const Entry& e = list[k];
            const double dx = xp - e.circle.xc, dy = yp - e.circle.yc;
            const bool holds = dx * dx + dy * dy <= e.circle.r2;
            // Most circles neither hold the point nor are done with; only the others are looked
            // up (an entry of a triangle gone, or of an id used again, is dropped then).
            if (!holds && !missesRest(e.circle, xp)) {
                list[kept++] = e;
                continue;
            }
            if (gen_[e.id] != e.gen || !tested_[e.id]) continue;
            tested_[e.id] = 0;
            if (holds) hole_.push_back(pos_[e.id]);
        }
        list.resize(kept);
    }

    /// True when no point from here on can lie in the circle: it misses the box of x from `xp`
    /// on and the points' y, by more than the rounding of the circle test.
    bool missesRest(const Circle& c, double xp) const {
        const double nx = std::clamp(c.xc, xp, xmax_) - c.xc, ny = std::clamp(c.yc, ymin_, ymax_) - c.yc;
        return nx * nx + ny * ny > c.r2 * (1.0 + 1e-9) + 1e-300;
    }

    const arver& v_;
    double xmax_, ymin_, ymax_, height_ = 1.0;
    std::vector<std::array<std::int32_t, 3>> tri_; ///< by id; ids of removed triangles are reused
    std::vector<std::uint32_t> gen_;               ///< by id: times the id was reused
    std::vector<char> tested_;                     ///< by id: a circle still tested
    std::vector<std::int32_t> pos_;                ///< id -> place in order_
    std::vector<std::int32_t> order_;              ///< the list, as ids
    std::vector<std::int32_t> free_;
    std::vector<std::vector<Entry>> stripes_;
    std::vector<Entry> wide_;
    // Scratch of one insertion.
    std::vector<std::int32_t> hole_;
    std::vector<std::array<std::int32_t, 2>> edges_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> table_; ///< end pair -> directions met
    std::vector<std::size_t> slot_;
};

/// Places already inserted, filed by cells of the circle test's resolution: a point within
/// 1e-6 in both x and y of one inserted before is the same place to the circle test (which takes
/// two points within 1e-6 in y for a horizontal side), and inserting it breaks the triangulation
/// apart (hundreds of thousands of overlapping triangles from a few such pairs, or no end). Such a
/// point is left out; the one inserted first stands for both.
class SamePlaces {
public:
    bool repeats(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        const std::int64_t cx = cell(x), cy = cell(y);
        for (std::int64_t i = cx - 1; i <= cx + 1; ++i)
            for (std::int64_t j = cy - 1; j <= cy + 1; ++j) {
                const auto found = cells_.find(key(i, j));
                if (found == cells_.end()) continue;
                for (const auto& [px, py] : found->second)
                    if (std::fabs(px - x) < Resolution && std::fabs(py - y) < Resolution) return true;
            }
        cells_[key(cx, cy)].push_back({x, y});
        return false;
    }

private:
    static constexpr double Resolution = 1e-6;
    /// Beyond 2^62 resolutions (4.6e12 m) neighbouring doubles lie farther apart than the
    /// resolution, so only equal values can repeat there: such a value is filed under its own bits,
    /// which also keeps the cell number (and its neighbours') inside the integer.
    static std::int64_t cell(double v) {
        const double q = std::floor(v / Resolution);
        if (std::fabs(q) < 0x1p62) return static_cast<std::int64_t>(q);
        return std::bit_cast<std::int64_t>(v);
    }
    static std::uint64_t key(std::int64_t i, std::int64_t j) {
        return static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(j);
    }
    std::unordered_map<std::uint64_t, std::vector<std::pair<double, double>>> cells_;
};

} // namespace

std::int32_t Triangulate(std::int32_t n, arver& vertices, artr& triangles, StepProgress* progress) {
    if (n < 3 || static_cast<std::int32_t>(vertices.size()) <= n) {
        triangles.assign(1, {0, 0, 0, 0});
        return 0;
    }
    // Room for the super-triangle after vertex n.
    if (static_cast<std::int32_t>(vertices.size()) < n + 4) vertices.resize(static_cast<std::size_t>(n) + 4);
    const std::size_t h = vertices.size() + 9;
    vertices.resize(h + 1);

    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int32_t a, std::int32_t b) { return vertices[a].x < vertices[b].x; });

    double xmin = vertices[1].x, xmax = xmin, ymin = vertices[1].y, ymax = ymin;
    for (std::int32_t k = 2; k <= n; ++k) {
        xmin = std::min(xmin, vertices[k].x);
        xmax = std::max(xmax, vertices[k].x);
        ymin = std::min(ymin, vertices[k].y);
        ymax = std::max(ymax, vertices[k].y);
    }
    const double dmax = std::max(xmax - xmin, ymax - ymin);
    const double xmid = std::trunc((xmax + xmin) / 2.0), ymid = std::trunc((ymax + ymin) / 2.0);
    vertices[n + 1] = {xmid - 2.0 * dmax, ymid - dmax, 0.0};
    vertices[n + 2] = {xmid, ymid + 2.0 * dmax, 0.0};
    vertices[n + 3] = {xmid + 2.0 * dmax, ymid - dmax, 0.0};

    Builder b(vertices, n, xmax, ymin, ymax);
    b.add(n + 1, n + 2, n + 3);
    SamePlaces seen;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (progress && k % 4096 == 0) {
            StepCheckpoint(progress);
            progress->done(static_cast<double>(k) / static_cast<double>(n));
        }
        const TriVertex& p = vertices[order[k]];
        if (seen.repeats(p.x, p.y)) continue;
        b.insert(order[k]);
    }
    triangles.assign(1, {0, 0, 0, 0});
    b.result(n, triangles);
    return static_cast<std::int32_t>(triangles.size()) - 1;
}

void AddVertex(arver& vertices, std::int32_t& counter, bool& changed, double z, double x, double y) {
    if (static_cast<std::int32_t>(vertices.size()) < counter + 2) vertices.resize(vertices.size() + 49);
    TriVertex& v = vertices[static_cast<std::size_t>(counter)];
    if (v.x != x || v.y != y) changed = true;
    v = {x, y, z};
    ++counter;
}

void AddElectrodeVertex(MeshState& mesh, double z, double x, double y) {
    AddVertex(mesh.ElectrodeTriVertices, mesh.ElectrodeTriNext, mesh.ElectrodeTriChanged, z, x, y);
}

void AddTopoVertex(MeshState& mesh, double z, double x, double y) {
    AddVertex(mesh.TopoTriVertices, mesh.TopoTriNext, mesh.TopoTriChanged, z, x, y);
}

void BuildElectrodeTriangulation(MeshState& mesh) {
    const std::int32_t before = mesh.ElectrodeTriNext;
    mesh.ElectrodeTriNext = 1;
    mesh.ElectrodeTriChanged = false;
    mesh.ElectrodeTriIndex.clear();
    for (std::size_t k = 0; k < mesh.MeshElectrodes.size(); ++k) {
        const datump& e = mesh.MeshElectrodes[k];
        if (e.z == NoValue) continue;
        mesh.ElectrodeTriIndex.push_back(static_cast<std::int32_t>(k));
        AddElectrodeVertex(mesh, e.z, e.x, e.y);
    }
    if (mesh.ElectrodeTriNext != before) mesh.ElectrodeTriChanged = true;
    const std::int32_t n = mesh.ElectrodeTriNext - 1;
    if (n < 3) {
        mesh.ElectrodeTriCount = 0;
        mesh.ElectrodeTriangles.assign(1, {0, 0, 0, 0});
    } else if (mesh.ElectrodeTriChanged || mesh.ElectrodeTriCount == 0) {
        mesh.ElectrodeTriCount = Triangulate(n, mesh.ElectrodeTriVertices, mesh.ElectrodeTriangles);
    }
}

void BuildTopoTriangulation(MeshState& mesh, StepProgress* progress) {
    const std::int32_t before = mesh.TopoTriNext;
    mesh.TopoTriNext = 1;
    mesh.TopoTriChanged = false;
    for (const float3d& p : mesh.TopoPoints) AddTopoVertex(mesh, p.z, p.x, p.y);
    const std::int32_t n = mesh.TopoTriNext - 1;
    if (n < 3) {
        mesh.TopoTriCount = 0;
        mesh.TopoTriangles.assign(1, {0, 0, 0, 0});
    } else if (mesh.TopoTriChanged || mesh.TopoTriNext != before || mesh.TopoTriCount == 0) {
        mesh.TopoTriCount = Triangulate(n, mesh.TopoTriVertices, mesh.TopoTriangles, progress);
    }
}

} // namespace qv::delaunay
