/*
 * Builds the padded node array in stages: the XY grid is padded first, the levels are laid under
 * the padded grid, and the Z padding is added below them, so each stage takes the result of the
 * one before. BuildMesh3D reads its Z growth factor from the mesh state, which SetPaddingConstants
 * must have filled beforehand. PaddedMeshShape predicts the resulting size without building,
 * taking its constants from the same helper. The remaining functions work on a finished array, one
 * copying it with checks and the other smoothing its borders.
 */
#include "mesh/mesh_3d.h"

#include "mesh/mesh_error.h"
#include "mesh/mesh_settings.h"
#include "mesh/mesh_ui.h"
#include "mesh/xy_padding.h"
#include "mesh/z_levels.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

struct PaddingConstants {
    std::int32_t xy, z;
    // Index 1 is the growth factor of the Z padding.
    std::array<double, 2> factors;
};

// Zero selects the first set; every other value, negative ones included, selects the second.
PaddingConstants paddingConstantsFor(std::int32_t extendedMeshSize) {
    if (extendedMeshSize == 0)
        return {8, 7, {1.2, 1.15}};
    return {11, 8, {1.12, 1.12}};
}

} // namespace

void SetPaddingConstants(MeshState& mesh) {
    const PaddingConstants c = paddingConstantsFor(mesh.ExtendedMeshSize);
    mesh.XYPaddingCount = c.xy;
    mesh.ZPaddingCount = c.z;
    mesh.PaddingFactors = c.factors;
}

std::array<std::size_t, 3> PaddedMeshShape(const MeshState& mesh, const MeshSettings& settings, std::size_t nx,
                                           std::size_t ny) {
    const PaddingConstants c = paddingConstantsFor(mesh.ExtendedMeshSize);
    // Padding lines are added on both sides, so the count doubles: 8 per side turns 20 grid lines
    // into 36.
    const std::size_t xy = 2 * static_cast<std::size_t>(c.xy);
    // Fallback that stands when the search below throws MeshError: 10 rows and 7 padding levels
    // give 10 + 1 + 7 = 18, the 1 being the surface. A negative row count is taken as 0.
    std::size_t levels = static_cast<std::size_t>(std::max(settings.ZRowCount, 0)) + 1 + static_cast<std::size_t>(c.z);
    try {
        // The same search as BuildZPadding: its count depends on the level list and the padding
        // base, not on the grid.
        const arofdoubleM list = meshLevelList(settings, mesh, settings.ZRowCount, editValue(settings.ZStartHeight),
                                               editValue(settings.ZIncrement));
        const std::size_t n = list.size() - 1;
        // The search starts from the thickness of the lowest cell, where the padding continues the
        // level list.
        double cell = std::fabs(list[n] - list[n - 1]);
        double growth = c.factors[1];
        // Count and growth are local starting values for the search, so the mesh state keeps its
        // own.
        std::int32_t count = c.z;
        SearchPaddingParams(cell, count, growth, list[n], ZPaddingTarget(mesh));
        levels = list.size() + static_cast<std::size_t>(std::max(count, 0));
    } catch (const MeshError&) {
    }
    return {nx + xy, ny + xy, levels};
}

void BuildMesh3D(MeshState& mesh, const MeshSettings& settings, MeshUi& ui, std::int32_t xyPadding,
                 std::int32_t zPadding, arararoffloat3dM& nodes) {
    // The levels must be built on the padded grid, because depths and padded are later read with
    // the same i and j.
    const ararofcomplexM padded = PadXYGrid(mesh, xyPadding, mesh.XYGrid);
    const double startHeight = editValue(settings.ZStartHeight);
    const double increment = editValue(settings.ZIncrement);
    const arararofdoubleM inner = BuildZLevels(mesh, settings, ui, padded, settings.ZRowCount, startHeight, increment);
    std::int32_t count = zPadding;
    const arararofdoubleM depths = BuildZPadding(mesh, settings, inner, settings.ZRowCount, count, startHeight,
                                                 increment, mesh.PaddingFactors[1]);

    // Whatever the input, a mesh that holds a node that is not a number is refused, not handed on.
    for (const auto& row : depths)
        for (const auto& column : row)
            for (double z : column)
                if (!std::isfinite(z)) throw MeshError("The mesh cannot be built: a node depth is not a number.");
    // Both checks come before the first write to nodes, so a build refused here leaves the
    // caller's array as it was.
    for (const auto& row : padded)
        for (const complex& p : row)
            if (!std::isfinite(p.re) || !std::isfinite(p.im))
                throw MeshError("The mesh cannot be built: a node position is not a number.");

    const std::size_t rows = depths.size();
    const std::size_t columns = rows ? depths[0].size() : 0;
    // The first column sets the level count for the whole array.
    const std::size_t levels = columns ? depths[0][0].size() : 0;
    nodes.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        nodes[i].resize(columns);
        for (std::size_t j = 0; j < columns; ++j) {
            auto& column = nodes[i][j];
            // Resizing in place and assigning only x, y and z is what preserves the other fields
            // of existing records; assigning whole records would reset them.
            column.resize(levels);
            // Keeps the copy inside both arrays when a column differs in length from the first:
            // extra depths are dropped, and nodes without a depth keep what they held.
            const std::size_t count3 = std::min(levels, depths[i][j].size());
            for (std::size_t k = 0; k < count3; ++k) {
                column[k].x = padded[i][j].re;
                column[k].y = padded[i][j].im;
                column[k].z = depths[i][j][k];
            }
        }
    }
}

arararoffloat3dM CopyNodes3D(const arararoffloat3dM& nodes) {
    arararoffloat3dM copy(nodes.size());
    // The first row and its first column set the expected shape. An empty array gives an empty
    // copy.
    const std::size_t columns = nodes.empty() ? 0 : nodes[0].size();
    const std::size_t levels = columns ? nodes[0][0].size() : 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Checked before the row is indexed, since the loops below run to the first row's length
        // and would read past the end of a shorter one.
        if (nodes[i].size() != columns) throw MeshError("The mesh cannot be built: its node rows differ in length.");
        copy[i].resize(columns);
        for (std::size_t j = 0; j < columns; ++j) {
            if (nodes[i][j].size() != levels)
                throw MeshError("The mesh cannot be built: its node columns differ in length.");
            copy[i][j].resize(levels);
            for (std::size_t k = 0; k < levels; ++k) {
                const float3d& n = nodes[i][j][k];
                if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
                    throw MeshError("The mesh cannot be built: a node position is not a number.");
                copy[i][j][k] = float3d{n.x, n.y, n.z, 0.0, 0};
            }
        }
    }
    return copy;
}

void SmoothNodeEdges3D(arararoffloat3dM& nodes) {
    // Means are taken from this snapshot, so a node moved earlier in the loop does not influence
    // its neighbours and the visiting order does not matter.
    const arararoffloat3dM copy = nodes;
    const int ni = static_cast<int>(copy.size());
    if (ni == 0)
        return;
    const int nj = static_cast<int>(copy[0].size());
    if (nj == 0)
        return;
    // A 2-node range along an axis at index a: [a-1, a], or [0, 1] at a = 0.
    auto pair = [](int a) { return a == 0 ? std::pair{0, 1} : std::pair{a - 1, a}; };
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j) {
            const int nk = static_cast<int>(copy[i][j].size());
            for (int k = 0; k < nk; ++k) {
                const bool iEdge = i == 0 || i == ni - 1;
                const bool jEdge = j == 0 || j == nj - 1;
                const bool bottom = k == nk - 1;
                std::pair<int, int> ri{i, i}, rj{j, j}, rk{k, k};
                // The most specific case comes first: a bottom corner also satisfies every later
                // test and would otherwise get a smaller box. It averages up to 2 x 2 x 2 = 8
                // nodes, the other three cases up to 4.
                if (iEdge && jEdge && bottom) {
                    ri = pair(i), rj = pair(j), rk = {k - 1, k};
                } else if (iEdge && bottom) {
                    ri = pair(i), rk = {k - 1, k};
                } else if (jEdge && bottom) {
                    rj = pair(j), rk = {k - 1, k};
                } else if (iEdge && jEdge) {
                    ri = pair(i), rj = pair(j);
                } else {
                    // Interior nodes stay, and so do side faces above the bottom and surface
                    // borders away from the corners.
                    continue;
                }
                if (rk.first < 0)
                    rk.first = rk.second; // a single level has no level above the bottom
                double sx = 0, sy = 0, sz = 0;
                int count = 0;
                // The upper bound matters when an axis has one line only: index 0 then asks for
                // [0, 1] and is cut to [0, 0].
                for (int a = ri.first; a <= ri.second && a < ni; ++a)
                    for (int b = rj.first; b <= rj.second && b < nj; ++b)
                        for (int c = rk.first; c <= rk.second; ++c) {
                            // Neighbouring columns may be shorter than this one; their absent
                            // levels are left out of the mean.
                            if (c >= static_cast<int>(copy[a][b].size()))
                                continue;
                            sx += copy[a][b][c].x;
                            sy += copy[a][b][c].y;
                            sz += copy[a][b][c].z;
                            ++count;
                        }
                float3d& node = nodes[i][j][k];
                const float3d& old = copy[i][j][k];
                // The box contains the node itself, so count is at least 1. With old x = 0 and box
                // values 0, 0, 10, 10 the mean is 5 and the node moves to 2.5.
                node.x = (old.x + sx / count) / 2;
                node.y = (old.y + sy / count) / 2;
                node.z = (old.z + sz / count) / 2;
            }
        }
}

} // namespace qv
