/*
 * Turns model cells into what a scene draws from: NodeFaceColors and NodeTexCoord average cells
 * into a node value through NodeValue, then hand that value to ValueToTexCoord and OpacityOf under
 * the settings gathered by ColouringOf. The remaining functions take points rather than cells and
 * supply draw order, normals, facing and area. Nothing is kept between calls except the sort's
 * per-thread buffers, which are refilled before they are read.
 */
#include "view3d/scene_helpers.h"

#include "core/numerics.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qv {

namespace {

// Needs a size of at least 1: with 0 the upper bound would be -1, below the lower one, which
// std::clamp does not allow.
int clampIndex(int v, std::size_t size) { return std::clamp(v, 0, static_cast<int>(size) - 1); }

Vec3 unitOrUp(double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    // A degenerate face has no direction; facing the viewer keeps it lit like its neighbours.
    if (!(len > 0.0) || !std::isfinite(len)) return {0.0, 0.0, 1.0};
    return {x / len, y / len, z / len};
}

/// The cell-corner node of corner c (0..3) of a face starting at node (i, j, k) in direction dir.
void faceCorner(int dir, int c, int i, int j, int k, int& ci, int& cj, int& ck) {
    ci = i;
    cj = j;
    ck = k;
    const bool second = c == 1 || c == 2; // corners 1 and 2 step along the face's first axis
    const bool third = c == 2 || c == 3;  // corners 2 and 3 step along its second axis
    switch (dir) {
    case 0: ci += second; ck += third; break;
    case 1: cj += second; ck += third; break;
    default: ci += second; cj += third; break;
    }
}

/// Scratch of SortByDepth, grown once per thread.
struct DepthSortScratch {
    std::vector<std::uint64_t> keys, keys2;
    std::vector<std::int32_t> index2;
};

/// An unsigned key whose order is the numeric order of d; -0 equals +0, NaN follows +infinity.
std::uint64_t orderedKey(double d) {
    // All bits set lies above the key of +infinity, 0xFFF0000000000000, and gives NaNs one shared
    // key whatever their sign or payload.
    if (std::isnan(d)) return ~std::uint64_t{0};
    if (d == 0.0) d = 0.0;
    const auto bits = std::bit_cast<std::uint64_t>(d);
    // Bit patterns of positive doubles already rise with the value, so setting the top bit only
    // lifts them above the negatives. Negative patterns rise with the magnitude, so inverting them
    // reverses their order: -2 becomes 0x3FFF..., -1 becomes 0x400F... and 1 becomes 0xBFF0...
    return (bits & (std::uint64_t{1} << 63)) ? ~bits : bits | (std::uint64_t{1} << 63);
}

} // namespace

SceneColouring ColouringOf(const ModelState& model) {
    SceneColouring c;
    const int p = model.CurParam;
    // Only 0 and 1 select a parameter. The default result has null cells, which the node functions
    // test before reading.
    if (p != 0 && p != 1) return c;
    c.cells = &model.ParamModel[p];
    c.range = model.ParamRange[p];
    c.isLog = model.ParamIsLog[p] != 0;
    c.opacityCurve = &model.OpacityCurves[p];
    return c;
}

double ValueToTexCoord(double v, const complex& range, bool isLog) {
    const double mn = range.re, mx = range.im;
    if (std::isnan(v)) v = mn;
    if (v < mn) v = mn;
    if (v > mx) v = mx;
    double t = 0.5;
    // Range (1, 100) and v = 10 give ln 10 / ln 100 = 0.5 here, but 90 / 99 = 0.91 on the linear
    // branch. When mn equals mx neither formula runs and t keeps 0.5.
    if (isLog && mn > 0.0 && mx > 0.0 && v > 0.0) {
        const double width = std::log(mx / mn);
        if (width != 0.0) t = std::log(mx / v) / width;
    } else if (mx != mn) {
        t = (mx - v) / (mx - mn);
    }
    if (!std::isfinite(t)) t = 0.5;
    return std::min(0.99, std::max(t, 0.01));
}

double NodeValue(const arararofdoubleM& cells, int i, int j, int k, bool isLog) {
    const std::size_t ni = cells.size(), nj = cells[0].size(), nk = cells[0][0].size();
    double values[8];
    int n = 0;
    bool positive = true;
    for (int di = -1; di <= 0; ++di)
        for (int dj = -1; dj <= 0; ++dj)
            for (int dk = -1; dk <= 0; ++dk) {
                // At i = 0 both i - 1 and i land on cell 0, so it weighs double; at i = ni both
                // land on ni - 1. The divisor can therefore stay 8 at the border.
                const double v = cells[clampIndex(i + di, ni)][clampIndex(j + dj, nj)][clampIndex(k + dk, nk)];
                positive = positive && v > 0.0;
                values[n++] = v;
            }
    double sum = 0.0;
    // Averaging logarithms puts a node between cells of 1 and 100 at 10, where the arithmetic mean
    // would give 50.5.
    if (isLog && positive) {
        for (double v : values) sum += std::log(v);
        return std::exp(sum / 8.0);
    }
    for (double v : values) sum += v;
    return sum / 8.0;
}

double OpacityOf(const SceneColouring& c, double value) {
    if (!c.opacityCurve || c.opacityCurve->empty()) return 1.0;
    const double percent = InterpTable(*c.opacityCurve, value);
    if (!std::isfinite(percent)) return 1.0;
    return std::clamp(percent / 100.0, 0.0, 1.0);
}

void NodeFaceColors(const SceneColouring& c, int i, int j, int k, arofcomplexM& out, bool reverse, int dir) {
    out.resize(4);
    if (dir < 0 || dir > 2 || !c.cells || c.cells->empty()) return;
    for (int corner = 0; corner < 4; ++corner) {
        int ci, cj, ck;
        faceCorner(dir, corner, i, j, k, ci, cj, ck);
        const double v = NodeValue(*c.cells, ci, cj, ck, c.isLog);
        // Opacity is looked up from the averaged node value, not averaged from the opacities of
        // the cells.
        out[corner] = {ValueToTexCoord(v, c.range, c.isLog), OpacityOf(c, v)};
    }
    if (reverse) {
        std::swap(out[0], out[3]);
        std::swap(out[1], out[2]);
    }
}

double NodeTexCoord(const SceneColouring& c, int i, int j, int k, std::array<double, 2>& out) {
    if (!c.cells || c.cells->empty()) {
        out = {0.5, 1.0};
        return 0.0;
    }
    const double v = NodeValue(*c.cells, i, j, k, c.isLog);
    out = {ValueToTexCoord(v, c.range, c.isLog), OpacityOf(c, v)};
    return v;
}

void SortByDepth(const aroffloat3dM& items, arofintM& order) {
    const std::size_t n = items.size();
    order.resize(n);
    for (std::size_t t = 0; t < n; ++t) order[t] = static_cast<int>(t);
    if (n < 2) return;

    thread_local DepthSortScratch s;
    s.keys.resize(n);
    for (std::size_t t = 0; t < n; ++t) s.keys[t] = orderedKey(items[t].w);

    if (n <= 64) {
        // Insertion sort: stable, and cheaper than the radix passes for a handful of faces.
        for (std::size_t a = 1; a < n; ++a) {
            const std::uint64_t key = s.keys[a];
            const int idx = order[a];
            std::size_t b = a;
            // The strict comparison stops at an equal key, which is what keeps equal depths in
            // index order.
            for (; b > 0 && s.keys[b - 1] > key; --b) {
                s.keys[b] = s.keys[b - 1];
                order[b] = order[b - 1];
            }
            s.keys[b] = key;
            order[b] = idx;
        }
        return;
    }

    // Least-significant-digit radix sort, 8 bits a pass: every pass is stable, so equal keys keep
    // index order. Passes whose digit is the same for every key (most of the exponent bytes of
    // depths in 0..1) are skipped.
    std::array<std::array<std::size_t, 256>, 8> count{};
    // The passes only reorder the keys, so the counts of all eight digits can be taken in one
    // sweep beforehand and stay valid.
    for (std::size_t t = 0; t < n; ++t)
        for (int d = 0; d < 8; ++d) ++count[d][(s.keys[t] >> (8 * d)) & 0xFF];
    s.keys2.resize(n);
    s.index2.resize(n);
    std::uint64_t* keyIn = s.keys.data();
    std::uint64_t* keyOut = s.keys2.data();
    std::int32_t* idxIn = order.data();
    std::int32_t* idxOut = s.index2.data();
    for (int d = 0; d < 8; ++d) {
        std::array<std::size_t, 256>& c = count[d];
        if (std::any_of(c.begin(), c.end(), [n](std::size_t v) { return v == n; })) continue;
        std::size_t sum = 0;
        // Counts become start positions: 2, 0, 3 turn into 0, 2, 2. Each key placed below then
        // advances the start of its digit.
        for (std::size_t& v : c) {
            const std::size_t here = v;
            v = sum;
            sum += here;
        }
        const int shift = 8 * d;
        for (std::size_t t = 0; t < n; ++t) {
            const std::size_t at = c[(keyIn[t] >> shift) & 0xFF]++;
            keyOut[at] = keyIn[t];
            idxOut[at] = idxIn[t];
        }
        std::swap(keyIn, keyOut);
        std::swap(idxIn, idxOut);
    }
    // Each pass that runs swaps the buffers, so an odd number of them leaves the result in index2
    // and it has to be copied back.
    if (idxIn != order.data()) std::copy(idxIn, idxIn + n, order.begin());
}

Vec3 TriangleNormal(const float3d& p0, const float3d& p1, const float3d& p2) {
    const double ux = p0.x - p1.x, uy = p0.y - p1.y, uz = p0.z - p1.z;
    const double vx = p2.x - p1.x, vy = p2.y - p1.y, vz = p2.z - p1.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(len > 0.0) || !std::isfinite(len)) return {0.0, 0.0, 1.0};
    const Vec3 unit{nx / len, ny / len, nz / len};
    // P0 = (1, 0, 0), P1 = (0, 0, 0), P2 = (0, 1, 0) give z = 1, towards the viewer; exchanging P0
    // and P2 turns the normal round.
    return {-unit.x, unit.y, unit.z};
}

Vec3 QuadNormal(const float3d& p0, const float3d& p1, const float3d& p2, const float3d& p3) {
    // Both triangles run in the same sense around the shared diagonal P0-P2, so a flat convex quad
    // gets two equal normals and a unit result; a bent one gives a vector shorter than 1.
    const Vec3 a = TriangleNormal(p0, p1, p2), b = TriangleNormal(p2, p3, p0);
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
}

bool IsFrontFacing(const float3d* p) {
    // This is twice the signed area: (0, 0), (1, 0), (0, 1) give 1 and pass, while swapping the
    // last two points gives -1.
    return (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[0].x - p[2].x) * (p[0].y - p[1].y) > 0.0;
}

Vec3 PlaneUnitNormal(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                     double z3) {
    const double ax = x1 - x2, ay = y1 - y2, az = z1 - z2;
    const double bx = x3 - x2, by = y3 - y2, bz = z3 - z2;
    // The sign of x is kept here, unlike in TriangleNormal, so the two functions are not
    // interchangeable.
    return unitOrUp(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
}

double QuadArea(const complex& p0, const complex& p1, const complex& p2, const complex& p3) {
    const double first = (p1.re - p0.re) * (p2.im - p0.im) - (p0.re - p2.re) * (p0.im - p1.im);
    const double second = (p3.re - p2.re) * (p0.im - p2.im) - (p2.re - p0.re) * (p2.im - p3.im);
    // Each half is made positive before adding, so the winding does not matter: the unit square
    // gives 0.5 + 0.5 = 1 either way round.
    return std::abs(first) / 2.0 + std::abs(second) / 2.0;
}

} // namespace qv
