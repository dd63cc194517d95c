/*
 * Copies single planes out of and back into 3-D arrays and condenses a whole model into an extent
 * or a colour range. The readers share detail::getPlane and differ only in the conversion of each
 * element; the writers share setPlane, which refuses what does not fit instead of adjusting it.
 * The colour range collects the usable values, sorts them with HeapSortDoubles and picks two
 * positions from the sorted list.
 */
#include "view3d/model_planes.h"

#include "common/no_value.h"

#include <cmath>
#include <utility>

namespace qv {

void GetNodePlane(int dir, int row, const arararoffloat3dM& nodes, ararofcomplexM& out) {
    detail::getPlane(dir, row, nodes, out, [dir](const float3d& n) {
        return dir == 0 ? complex{n.x, n.z} : dir == 1 ? complex{n.y, n.z} : complex{n.x, n.y};
    });
}

void GetPlaneFloat3d(int dir, int row, const arararoffloat3dM& A, std::vector<aroffloat3dM>& out) {
    detail::getPlane(dir, row, A, out, detail::Identity<float3d>{});
}

void GetPlaneDouble(int dir, int row, const arararofdoubleM& A, ararofdoubleM& out) {
    detail::getPlane(dir, row, A, out, detail::Identity<double>{});
}

void GetPlaneBool(int dir, int row, const arararofboolM& A, ararofboolM& out) {
    if (A.empty()) return;
    detail::getPlane(dir, row, A, out, [](bool b) { return b; });
}

void GetPlaneInt(int dir, int row, const arararofintM& A, ararofintM& out) {
    detail::getPlane(dir, row, A, out, detail::Identity<int>{});
}

void GetPlaneComplex(int dir, int row, const arararofcomplexM& A, ararofcomplexM& out) {
    detail::getPlane(dir, row, A, out, detail::Identity<complex>{});
}

namespace {

// Unlike getPlane, this does not lower a row that is too large, so a caller holding a node row
// must first limit it to the last cell plane.
template <class T> void setPlane(int dir, int row, Grid3<T>& A, const Grid2<T>& plane) {
    if (dir < 0 || dir > 2 || row < 0 || A.empty() || A[0].empty() || plane.empty()) return;
    const std::size_t ni = A.size(), nj = A[0].size(), nk = A[0][0].size();
    const std::size_t np = dir == 1 ? nj : ni;
    const std::size_t nq = dir == 2 ? nj : nk;
    const std::size_t fixedCount = dir == 0 ? nj : dir == 1 ? ni : nk;
    if (plane.size() != np || plane[0].size() != nq || static_cast<std::size_t>(row) >= fixedCount) return;
    // Only the first column's length was compared above, so the inner loop also stops at the end
    // of a shorter column and leaves the remaining cells as they were.
    for (std::size_t p = 0; p < np; ++p)
        for (std::size_t q = 0; q < nq && q < plane[p].size(); ++q) {
            // A plain reference cannot bind to an element of vector<bool>, so this template does
            // not serve boolean masks.
            T& dst = dir == 0 ? A[p][row][q] : dir == 1 ? A[row][p][q] : A[p][q][row];
            dst = plane[p][q];
        }
}

} // namespace

void SetPlaneDouble(int dir, int row, arararofdoubleM& A, const ararofdoubleM& plane) { setPlane(dir, row, A, plane); }

void SetPlaneComplex(int dir, int row, arararofcomplexM& A, const ararofcomplexM& plane) {
    setPlane(dir, row, A, plane);
}

std::array<double, 6> MeshBoundsOf(const arararoffloat3dM& nodes) {
    std::array<double, 6> b{1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
    for (const auto& plane : nodes)
        for (const auto& column : plane)
            for (const float3d& n : column) {
                // The running bound comes first in each call, so a NaN coordinate compares false
                // and is passed over.
                b[0] = std::min(b[0], n.x);
                b[1] = std::max(b[1], n.x);
                b[2] = std::min(b[2], n.y);
                b[3] = std::max(b[3], n.y);
                b[4] = std::min(b[4], n.z);
                b[5] = std::max(b[5], n.z);
            }
    return b;
}

void HeapSortDoubles(arofdoubleM& values) {
    const std::size_t n = values.size();
    if (n < 2) return;
    // 1-based heap positions over the 0-based vector.
    auto at = [&values](std::size_t pos) -> double& { return values[pos - 1]; };
    // Builds a heap with the largest value on top: each new value climbs past its parent at c / 2
    // while it is larger.
    for (std::size_t m = 2; m <= n; ++m)
        for (std::size_t c = m; c > 1 && at(c) > at(c / 2); c /= 2) std::swap(at(c), at(c / 2));
    for (std::size_t e = n; e >= 2; --e) {
        // The largest remaining value goes to the end of the shrinking range, then the value
        // brought to the top sinks below its larger child. For {3, 1, 2} the passes give {2, 1, 3}
        // and then {1, 2, 3}.
        std::swap(at(1), at(e));
        const std::size_t last = e - 1;
        std::size_t parent = 1;
        while (2 * parent <= last) {
            std::size_t child = 2 * parent;
            if (child + 1 <= last && at(child + 1) > at(child)) ++child;
            if (!(at(parent) < at(child))) break;
            std::swap(at(parent), at(child));
            parent = child;
        }
    }
}

complex AutoColorRangeOf(const arararofdoubleM& model, bool clampAtZero) {
    // Cells without a value (a Cole-Cole cell that could not be fitted) hold the no-value marker;
    // counted in, a few of them would stretch the range to the marker's size.
    arofdoubleM flat;
    for (const auto& plane : model)
        for (const auto& column : plane)
            for (double v : column)
                if (std::isfinite(v) && !isNoValue(v)) flat.push_back(v);
    // A model without usable values becomes a single zero, which ends as the range -1 to 1, or 0
    // to 1 when clamped.
    if (flat.empty()) flat.push_back(0.0);
    HeapSortDoubles(flat);
    const double h = static_cast<double>(flat.size()) - 1.0;
    // For the 101 values 0 to 100 the positions are 1 and 99, giving a range of about 0.83 to
    // 118.8. With only 11 values they round to 0 and 10, the smallest and largest value.
    const auto r1 = static_cast<std::size_t>(std::nearbyint(h * 0.01));
    const auto r99 = static_cast<std::size_t>(std::nearbyint(h * 0.99));
    double lo = flat[r1] / 1.2;
    double hi = flat[r99] * 1.2;
    if (lo == hi) {
        lo -= 1.0;
        hi += 1.0;
    }
    // Clamping comes after the limits are moved apart, so an all-zero model still keeps a range of
    // width 1.
    if (clampAtZero) lo = std::max(lo, 0.0);
    return {lo, hi};
}

} // namespace qv
