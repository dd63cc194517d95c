#include "core/electrode_spacing.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "core/survey_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qv {

namespace {

// Cells of MinElectrodeSpacing: a too-close pair lies in the same or a neighbouring cell.
std::int64_t cell(double v) {
    return static_cast<std::int64_t>(std::floor(std::clamp(v / MinElectrodeSpacing, -1e18, 1e18)));
}

std::uint64_t cellKey(std::int64_t i, std::int64_t j, std::int64_t k) {
    std::uint64_t h = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(j) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return h;
}

bool tooClose(const std::array<double, 3>& p, const std::array<double, 3>& q) {
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    // Differences taken one by one first: the squared distance of denormal points is 0.
    return p != q && std::fabs(dx) < MinElectrodeSpacing && std::fabs(dy) < MinElectrodeSpacing &&
           std::fabs(dz) < MinElectrodeSpacing && std::hypot(dx, dy, dz) < MinElectrodeSpacing;
}

} // namespace

std::string PointText(const std::array<double, 3>& p) {
    return "(" + FloatToTextShortest(p[0]) + ", " + FloatToTextShortest(p[1]) + ", " + FloatToTextShortest(p[2]) +
           ")";
}

std::optional<std::pair<std::size_t, std::size_t>> TooClosePoints(const std::vector<std::array<double, 3>>& points) {
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> grid;
    grid.reserve(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const std::array<double, 3>& p = points[k];
        const std::int64_t ci = cell(p[0]), cj = cell(p[1]), ck = cell(p[2]);
        for (std::int64_t i = ci - 1; i <= ci + 1; ++i)
            for (std::int64_t j = cj - 1; j <= cj + 1; ++j)
                for (std::int64_t l = ck - 1; l <= ck + 1; ++l) {
                    const auto it = grid.find(cellKey(i, j, l));
                    if (it == grid.end()) continue;
                    for (std::size_t other : it->second)
                        if (tooClose(p, points[other])) return std::make_pair(other, k);
                }
        std::vector<std::size_t>& here = grid[cellKey(ci, cj, ck)];
        // A point met before (the same electrode again) is kept once, so repeats cost nothing.
        bool seen = false;
        for (std::size_t other : here) seen = seen || points[other] == p;
        if (!seen) here.push_back(k);
    }
    return std::nullopt;
}

std::string RawElectrodeSpacingProblem(const ararofdoubleM& rows) {
    static constexpr std::array<int, 4> slots{rawcol::A, rawcol::B, rawcol::M, rawcol::N};
    std::vector<std::array<double, 3>> points;
    std::vector<std::size_t> recordOf;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const arofdoubleM& row = rows[r];
        for (int c : slots) {
            if (static_cast<std::size_t>(c + rawcol::Depth) >= row.size() || isNoValue(row[c + rawcol::X])) continue;
            std::array<double, 3> p{row[c + rawcol::X], row[c + rawcol::Y], row[c + rawcol::Depth]};
            for (double& v : p) {
                if (isNoValue(v)) v = 0.0;
                if (!std::isfinite(v))
                    return "Data record " + std::to_string(r + 1) + " holds an electrode coordinate that is not a number.";
            }
            points.push_back(p);
            recordOf.push_back(r);
        }
    }
    const auto pair = TooClosePoints(points);
    if (!pair) return {};
    const std::size_t r1 = recordOf[pair->first], r2 = recordOf[pair->second];
    const std::string where = r1 == r2 ? "Data record " + std::to_string(r1 + 1) + " places"
                                       : "Data records " + std::to_string(r1 + 1) + " and " + std::to_string(r2 + 1) +
                                             " place";
    return where + " electrodes at " + PointText(points[pair->first]) + " and " + PointText(points[pair->second]) +
           ", closer than " + FloatToTextShortest(MinElectrodeSpacing) +
           " m without coinciding: such positions cannot be told apart. Check the coordinates and their units.";
}

} // namespace qv
