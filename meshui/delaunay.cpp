#include "meshui/delaunay.h"

#include "common/no_value.h"
#include "meshui/step_progress.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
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
        : v_(v), xmax_(xmax), ymin_(ymin), ymax_(ymax), rootN_(std::sqrt(static_cast<double>(n))) {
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
        removed_ += static_cast<double>(hole_.size());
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

    /// True when the first `inserted` points cost more than a sweep over a grid does: about
    /// sqrt(n) circle tests and a few dozen removed triangles a point (a column of the grid is the
    /// front). Points along a line or a curve cost far more: circles reaching past every point to
    /// come pile up in the wide list, and a point may empty a hole of thousands of slivers.
    bool tooMuchWork(double inserted) const {
        constexpr double testsPerRootN = 4.0, removedPerPoint = 128.0, slack = 1048576.0;
        return scanned_ > testsPerRootN * rootN_ * inserted + slack || removed_ > removedPerPoint * inserted + slack;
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
        scanned_ += static_cast<double>(list.size());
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
    double rootN_;
    double scanned_ = 0.0, removed_ = 0.0; ///< circles tested and triangles removed so far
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

/// A point of the insertion below: its survey coordinates scaled by one power of two, so that no
/// product of the exact tests leaves the range of doubles.
using Place = std::array<double, 2>;

/// A sum of products of doubles kept exactly, as non-overlapping parts in order of size whose
/// largest gives the sign: a product of two doubles is two doubles (the second through the fused
/// multiply-add), and each part added is split into the sum and its rounding error.
class ExactSum {
public:
    void clear() { parts_.clear(); }
    void addProduct(double a, double b) {
        const double p = a * b;
        add(std::fma(a, b, -p));
        add(p);
    }
    int sign() const { return parts_.empty() ? 0 : (parts_.back() > 0.0 ? 1 : -1); }
    /// The parts, smallest first; their exact sum is the value.
    const std::vector<double>& parts() const { return parts_; }

private:
    void add(double b) {
        double q = b;
        std::size_t kept = 0;
        for (const double part : parts_) {
            const double sum = q + part, partBack = sum - q, qBack = sum - partBack;
            const double error = (q - qBack) + (part - partBack);
            q = sum;
            if (error != 0.0) parts_[kept++] = error;
        }
        parts_.resize(kept);
        if (q != 0.0) parts_.push_back(q);
    }

    std::vector<double> parts_;
};

/// a - b as a rounded difference and its rounding error, whose sum is exact.
std::array<double, 2> exactDifference(double a, double b) {
    const double d = a - b, bBack = a - d, aBack = d + bBack;
    return {d, (a - aBack) + (bBack - b)};
}

/// The side and circle tests, exact. A set along a line or a curve is all near ties, which the
/// tests in doubles decide one way here and the other way there, leaving triangles that overlap.
/// Each test is first done in doubles with the known bound of its rounding (a few units of the
/// last place of the sum of its terms' sizes); only a result inside the bound is summed exactly.
constexpr double Unit = 0x1p-53;

/// > 0 when a, b, c turn counter-clockwise, 0 on one line.
int side(const Place& a, const Place& b, const Place& c) {
    const double left = (a[0] - c[0]) * (b[1] - c[1]), right = (a[1] - c[1]) * (b[0] - c[0]);
    const double det = left - right;
    if (std::fabs(det) > (3.0 + 16.0 * Unit) * Unit * (std::fabs(left) + std::fabs(right)))
        return det > 0.0 ? 1 : -1;
    const auto acx = exactDifference(a[0], c[0]), bcy = exactDifference(b[1], c[1]);
    const auto acy = exactDifference(a[1], c[1]), bcx = exactDifference(b[0], c[0]);
    thread_local ExactSum sum; // its parts' storage kept from call to call
    sum.clear();
    for (const double p : acx)
        for (const double q : bcy) sum.addProduct(p, q);
    for (const double p : acy)
        for (const double q : bcx) sum.addProduct(-p, q);
    return sum.sign();
}

/// > 0 when d lies inside the circle through the counter-clockwise a, b, c, 0 on it.
int inCircle(const Place& a, const Place& b, const Place& c, const Place& d) {
    const double adx = a[0] - d[0], ady = a[1] - d[1], bdx = b[0] - d[0], bdy = b[1] - d[1];
    const double cdx = c[0] - d[0], cdy = c[1] - d[1];
    const double bc = bdx * cdy, cb = cdx * bdy, ca = cdx * ady, ac = adx * cdy, ab = adx * bdy, ba = bdx * ady;
    const double aLift = adx * adx + ady * ady, bLift = bdx * bdx + bdy * bdy, cLift = cdx * cdx + cdy * cdy;
    const double det = aLift * (bc - cb) + bLift * (ca - ac) + cLift * (ab - ba);
    const double sizes = (std::fabs(bc) + std::fabs(cb)) * aLift + (std::fabs(ca) + std::fabs(ac)) * bLift +
                         (std::fabs(ab) + std::fabs(ba)) * cLift;
    if (std::fabs(det) > (10.0 + 96.0 * Unit) * Unit * sizes) return det > 0.0 ? 1 : -1;
    const Place* p[3] = {&a, &b, &c};
    thread_local ExactSum sum, lift, cross;
    sum.clear();
    for (int k = 0; k < 3; ++k) {
        // lift(k) * (x(k+1) y(k+2) - x(k+2) y(k+1)), all relative to d.
        const Place &u = *p[k], &v = *p[(k + 1) % 3], &w = *p[(k + 2) % 3];
        const auto ux = exactDifference(u[0], d[0]), uy = exactDifference(u[1], d[1]);
        const auto vx = exactDifference(v[0], d[0]), vy = exactDifference(v[1], d[1]);
        const auto wx = exactDifference(w[0], d[0]), wy = exactDifference(w[1], d[1]);
        lift.clear();
        cross.clear();
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                lift.addProduct(ux[i], ux[j]);
                lift.addProduct(uy[i], uy[j]);
                cross.addProduct(vx[i], wy[j]);
                cross.addProduct(-wx[i], vy[j]);
            }
        for (const double l : lift.parts())
            for (const double c2 : cross.parts()) sum.addProduct(l, c2);
    }
    return sum.sign();
}

/// The points with finite coordinates in x order, scaled by a power of two into (-1, 1), with
/// their vertex numbers.
struct Places {
    std::vector<Place> at;
    std::vector<std::int32_t> number;

    Places(const arver& v, const std::vector<std::int32_t>& xOrder) {
        double largest = 0.0;
        for (const std::int32_t k : xOrder) {
            const TriVertex& p = v[static_cast<std::size_t>(k)];
            if (std::isfinite(p.x) && std::isfinite(p.y)) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
        }
        const double scale = largest > 0.0 ? std::ldexp(1.0, -std::ilogb(largest) - 1) : 1.0;
        at.reserve(xOrder.size());
        number.reserve(xOrder.size());
        for (const std::int32_t k : xOrder) {
            const TriVertex& p = v[static_cast<std::size_t>(k)];
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            at.push_back({p.x * scale, p.y * scale});
            number.push_back(k);
        }
    }

    /// True when no three of the points are off one line (so no triangle has area).
    bool onOneLine() const {
        std::size_t b = 1;
        while (b < at.size() && at[b] == at[0]) ++b;
        for (std::size_t c = b + 1; c < at.size(); ++c)
            if (side(at[0], at[b], at[c]) != 0) return false;
        return true;
    }

    /// Leaves out the points the sweep leaves out: each within a micrometre (in survey units) of
    /// one before it in x order. `seen` holds the places of the points the sweep took so far, whose
    /// vertex numbers are marked in `taken`.
    void dropRepeats(const arver& v, SamePlaces& seen, const std::vector<char>& taken) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < at.size(); ++i) {
            const std::size_t k = static_cast<std::size_t>(number[i]);
            if (!taken[k] && seen.repeats(v[k].x, v[k].y)) continue;
            at[kept] = at[i];
            number[kept++] = number[i];
        }
        at.resize(kept);
        number.resize(kept);
    }
};

/// Position of a point on a Hilbert curve through a 2^16 x 2^16 grid over the box (x0, y0) + size.
std::uint64_t hilbertKey(const Place& p, double x0, double y0, double size) {
    constexpr std::uint32_t cells = 1u << 16;
    const auto cell = [&](double v) {
        return static_cast<std::uint32_t>(std::clamp((v / size) * cells, 0.0, cells - 1.0));
    };
    std::uint32_t x = cell(p[0] - x0), y = cell(p[1] - y0);
    std::uint64_t d = 0;
    for (std::uint32_t s = cells / 2; s > 0; s /= 2) {
        const std::uint32_t rx = (x & s) ? 1u : 0u, ry = (y & s) ? 1u : 0u;
        d += std::uint64_t{s} * s * ((3u * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) x = cells - 1 - x, y = cells - 1 - y;
            std::swap(x, y);
        }
    }
    return d;
}

/// The Delaunay triangulation of the places by insertion: each point finds its triangle by
/// walking from the last one made, removes every triangle whose circle holds it and joins the
/// hole's rim to it. The outside of the hull is covered by ghost triangles, one per hull edge with
/// a vertex at infinity, so no enclosing triangle is needed and the whole hull is triangulated.
/// The points go in a random order refined along a Hilbert curve in rounds of doubling size: a
/// hole then holds a few triangles whatever the layout (expected n log n), and a walk a few steps.
class Cavities {
public:
    explicit Cavities(const Places& places) : places_(places) {}

    /// Triangulates the places; the triangles (counter-clockwise, by vertex number) go to
    /// `triangles` after entry 0. Progress as for Triangulate.
    void run(artr& triangles, StepProgress* progress) {
        triangles.assign(1, {0, 0, 0, 0});
        const std::vector<std::int32_t> order = insertionOrder();
        // The first three points not on one line make the first triangle.
        std::size_t third = 2;
        while (third < order.size() && side(place(order[0]), place(order[1]), place(order[third])) == 0) ++third;
        if (third >= order.size()) return; // all on one line: no triangle has area
        begin(order[0], order[1], order[third]);
        for (std::size_t k = 2; k < order.size(); ++k) {
            if (progress && k % 4096 == 0) {
                StepCheckpoint(progress);
                progress->done(static_cast<double>(k) / static_cast<double>(order.size()));
            }
            if (k != third) insert(order[k]);
        }
        for (const Tri& t : tri_)
            if (t.v[0] != Dead && !ghost(t))
                triangles.push_back({number(t.v[0]), number(t.v[1]), number(t.v[2]), 0});
    }

private:
    static constexpr std::int32_t Ghost = -1, Dead = -2;
    /// v counter-clockwise (a ghost: the hull edge v[i+1] -> v[i+2] with the outside on its left,
    /// v[i] the vertex at infinity); nb[i] the triangle across the edge opposite v[i].
    struct Tri {
        std::array<std::int32_t, 3> v;
        std::array<std::int32_t, 3> nb;
    };
    struct Rim {
        std::int32_t a, b, outer; ///< a hole's edge a -> b and the triangle beyond it
    };

    const Place& place(std::int32_t i) const { return places_.at[static_cast<std::size_t>(i)]; }
    std::int32_t number(std::int32_t i) const { return places_.number[static_cast<std::size_t>(i)]; }
    Tri& tri(std::int32_t t) { return tri_[static_cast<std::size_t>(t)]; }
    const Tri& tri(std::int32_t t) const { return tri_[static_cast<std::size_t>(t)]; }
    static bool ghost(const Tri& t) { return t.v[0] == Ghost || t.v[1] == Ghost || t.v[2] == Ghost; }
    /// Edge opposite v[i] of t: from v[i + 1] to v[i + 2].
    static std::int32_t from(const Tri& t, int i) { return t.v[static_cast<std::size_t>((i + 1) % 3)]; }
    static std::int32_t to(const Tri& t, int i) { return t.v[static_cast<std::size_t>((i + 2) % 3)]; }

    /// The places shuffled and then sorted along the Hilbert curve within rounds of n/2, n/4, ...
    /// entries from the end.
    std::vector<std::int32_t> insertionOrder() const {
        const std::size_t n = places_.at.size();
        std::vector<std::int32_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::mt19937_64 rng(0x5eed);
        for (std::size_t k = n; k > 1; --k) std::swap(order[k - 1], order[static_cast<std::size_t>(rng() % k)]);
        double x0 = 1.0, x1 = -1.0, y0 = 1.0, y1 = -1.0;
        for (const Place& p : places_.at) x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
        const double size = std::max({x1 - x0, y1 - y0, std::numeric_limits<double>::min()});
        std::vector<std::uint64_t> key(n);
        for (std::size_t i = 0; i < n; ++i) key[i] = hilbertKey(places_.at[i], x0, y0, size);
        for (std::size_t hi = n; hi > 0;) {
            const std::size_t lo = hi > 64 ? hi / 2 : 0;
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(lo), order.begin() + static_cast<std::ptrdiff_t>(hi),
                      [&](std::int32_t a, std::int32_t b) {
                          return key[static_cast<std::size_t>(a)] < key[static_cast<std::size_t>(b)];
                      });
            hi = lo;
        }
        return order;
    }

    /// The first triangle and the three ghosts around it.
    void begin(std::int32_t a, std::int32_t b, std::int32_t c) {
        if (side(place(a), place(b), place(c)) < 0) std::swap(b, c);
        tri_ = {{{a, b, c}, {}}, {{b, a, Ghost}, {}}, {{c, b, Ghost}, {}}, {{a, c, Ghost}, {}}};
        for (Tri& s : tri_)
            for (int i = 0; i < 3; ++i)
                for (std::size_t t = 0; t < tri_.size(); ++t)
                    for (int j = 0; j < 3; ++j)
                        if (from(s, i) == to(tri_[t], j) && to(s, i) == from(tri_[t], j))
                            s.nb[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(t);
        mark_.assign(tri_.size(), 0);
        startOf_.assign(places_.at.size() + 1, 0);
        last_ = 0;
    }

    /// Whether t's circle holds place p strictly; for a ghost, whether p lies beyond its hull edge,
    /// or on that edge strictly between its ends.
    bool conflict(const Tri& t, std::int32_t p) const {
        const Place& q = place(p);
        for (int i = 0; i < 3; ++i) {
            if (t.v[static_cast<std::size_t>(i)] != Ghost) continue;
            const Place &a = place(from(t, i)), &b = place(to(t, i));
            if (const int s = side(a, b, q); s != 0) return s > 0;
            const auto within = [](double v, double e0, double e1) {
                return std::min(e0, e1) <= v && v <= std::max(e0, e1);
            };
            return within(q[0], a[0], b[0]) && within(q[1], a[1], b[1]); // q is neither end (no repeats)
        }
        return inCircle(place(t.v[0]), place(t.v[1]), place(t.v[2]), q) > 0;
    }

    /// A triangle in conflict with p: the one holding p (on an edge too), or the ghost of a hull
    /// edge p lies beyond, reached by stepping over edges p lies beyond (a walk that ends in a
    /// Delaunay triangulation).
    std::int32_t locate(std::int32_t p) const {
        std::int32_t t = last_;
        const Place& q = place(p);
        for (;;) {
            const Tri& T = tri(t);
            if (ghost(T)) return t;
            std::int32_t next = -1;
            for (int i = 0; i < 3 && next < 0; ++i)
                if (side(place(from(T, i)), place(to(T, i)), q) < 0) next = T.nb[static_cast<std::size_t>(i)];
            if (next < 0) return t;
            t = next;
        }
    }

    void insert(std::int32_t p) {
        const std::int32_t first = locate(p);
        ++stamp_;
        stack_.assign(1, first);
        mark_[static_cast<std::size_t>(first)] = stamp_;
        rim_.clear();
        hole_.clear();
        while (!stack_.empty()) {
            const std::int32_t t = stack_.back();
            stack_.pop_back();
            hole_.push_back(t);
            for (int i = 0; i < 3; ++i) {
                const std::int32_t u = tri(t).nb[static_cast<std::size_t>(i)];
                if (mark_[static_cast<std::size_t>(u)] == stamp_) continue;
                if (conflict(tri(u), p)) {
                    mark_[static_cast<std::size_t>(u)] = stamp_;
                    stack_.push_back(u);
                } else {
                    rim_.push_back({from(tri(t), i), to(tri(t), i), u});
                }
            }
        }
        for (const std::int32_t t : hole_) {
            tri(t).v = {Dead, Dead, Dead};
            free_.push_back(t);
        }
        const auto startOf = [&](std::int32_t vertex) -> std::int32_t& {
            return startOf_[vertex == Ghost ? places_.at.size() : static_cast<std::size_t>(vertex)];
        };
        made_.clear();
        for (const Rim& r : rim_) {
            std::int32_t id;
            if (!free_.empty()) {
                id = free_.back();
                free_.pop_back();
            } else {
                id = static_cast<std::int32_t>(tri_.size());
                tri_.push_back({});
                mark_.push_back(0);
            }
            tri(id).v = {r.a, r.b, p};
            tri(id).nb[2] = r.outer;
            Tri& o = tri(r.outer);
            for (int j = 0; j < 3; ++j)
                if (from(o, j) == r.b && to(o, j) == r.a) o.nb[static_cast<std::size_t>(j)] = id;
            startOf(r.a) = id;
            made_.push_back(id);
        }
        // The rim is one closed loop: the new triangle on a -> b meets the one starting at b.
        for (const std::int32_t id : made_) {
            const std::int32_t next = startOf(tri(id).v[1]);
            tri(id).nb[0] = next;
            tri(next).nb[1] = id;
            if (!ghost(tri(id))) last_ = id;
        }
    }

    const Places& places_;
    std::vector<Tri> tri_;
    std::vector<std::int32_t> free_;
    std::vector<std::uint32_t> mark_; ///< per triangle: the insertion whose hole took it
    std::uint32_t stamp_ = 0;
    std::int32_t last_ = 0;
    // Scratch of one insertion.
    std::vector<std::int32_t> stack_, hole_, made_, startOf_;
    std::vector<Rim> rim_;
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

    // Points on one line, any line, make no triangle with area.
    Places places(vertices, order);
    if (places.onOneLine()) {
        triangles.assign(1, {0, 0, 0, 0});
        return 0;
    }

    Builder b(vertices, n, xmax, ymin, ymax);
    b.add(n + 1, n + 2, n + 3);
    SamePlaces seen;
    std::vector<char> taken(static_cast<std::size_t>(n) + 1, 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (progress && k % 4096 == 0) {
            StepCheckpoint(progress);
            progress->done(static_cast<double>(k) / static_cast<double>(n));
        }
        const TriVertex& p = vertices[order[k]];
        if (seen.repeats(p.x, p.y)) continue;
        taken[static_cast<std::size_t>(order[k])] = 1;
        b.insert(order[k]);
        // Nearly on one line, or along a curve, the sweep turns quadratic; such points are
        // triangulated by insertion in a spatial order instead.
        if (b.tooMuchWork(static_cast<double>(k + 1))) {
            artr made;
            places.dropRepeats(vertices, seen, taken);
            Cavities(places).run(made, progress);
            triangles = std::move(made);
            return static_cast<std::int32_t>(triangles.size()) - 1;
        }
    }
    triangles.assign(1, {0, 0, 0, 0});
    b.result(n, triangles);
    return static_cast<std::int32_t>(triangles.size()) - 1;
}

bool AlongOneLine(std::int32_t n, const arver& vertices, PointsAlongLine& line) {
    line = PointsAlongLine{};
    // Coordinates relative to the first finite point keep their digits at survey coordinates of
    // millions of metres.
    std::vector<std::int32_t> finite;
    for (std::int32_t k = 1; k <= n && static_cast<std::size_t>(k) < vertices.size(); ++k)
        if (std::isfinite(vertices[static_cast<std::size_t>(k)].x) && std::isfinite(vertices[static_cast<std::size_t>(k)].y))
            finite.push_back(k);
    if (finite.size() < 2) return false;
    const TriVertex& first = vertices[static_cast<std::size_t>(finite[0])];
    double mx = 0.0, my = 0.0;
    for (const std::int32_t k : finite) {
        mx += vertices[static_cast<std::size_t>(k)].x - first.x;
        my += vertices[static_cast<std::size_t>(k)].y - first.y;
    }
    mx /= static_cast<double>(finite.size());
    my /= static_cast<double>(finite.size());
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (const std::int32_t k : finite) {
        const double u = vertices[static_cast<std::size_t>(k)].x - first.x - mx;
        const double w = vertices[static_cast<std::size_t>(k)].y - first.y - my;
        sxx += u * u, syy += w * w, sxy += u * w;
    }
    // The axis of greatest spread: the angle that diagonalises the spread matrix.
    const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    const double dx = std::cos(angle), dy = std::sin(angle);
    double lo = 0.0, hi = 0.0, across0 = 0.0, across1 = 0.0;
    std::vector<std::pair<double, std::int32_t>> placed;
    placed.reserve(finite.size());
    for (const std::int32_t k : finite) {
        const double u = vertices[static_cast<std::size_t>(k)].x - first.x, w = vertices[static_cast<std::size_t>(k)].y - first.y;
        const double along = u * dx + w * dy, across = w * dx - u * dy;
        lo = std::min(lo, along), hi = std::max(hi, along);
        across0 = std::min(across0, across), across1 = std::max(across1, across);
        placed.push_back({along, k});
    }
    if (!(hi > lo) || !(across1 - across0 <= (hi - lo) / 1000.0)) return false;
    std::sort(placed.begin(), placed.end());
    line.x0 = first.x, line.y0 = first.y, line.dx = dx, line.dy = dy;
    line.order.reserve(placed.size());
    line.along.reserve(placed.size());
    for (const auto& [along, k] : placed) {
        line.order.push_back(k);
        line.along.push_back(along);
    }
    return true;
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
