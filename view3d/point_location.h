#pragma once

// Where a point lies in the structured model mesh: the surface elevation under it and the mesh
// nodes, with interpolation weights, that represent it. Node arrays are [i][j][k] with k = 0 the
// top node of a column and z growing downwards.

#include "core/arrays.h"
#include "core/box_buckets.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

/// One node reference with a weight: (first index, second index, layer index, weight).
struct ni {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t layer = 0;
    double weight = 0.0;
    friend bool operator==(const ni&, const ni&) = default;
};
using arofni = std::vector<ni>;

/// Corners C0..C3 of a quad: (a, b), (a+1, b), (a+1, b+1), (a, b+1), as (x, y).
using QuadCorners = std::array<complex, 4>;

/// kind 0: the bilinear map P(u, v) = (1-u)(1-v) C0 + u(1-v) C1 + uv C2 + (1-u)v C3;
/// kind 1: dP/du; kind 2: dP/dv.
complex BilinearAt(int kind, double u, double v, const QuadCorners& quad);

/// Inverts the bilinear map by Newton's method from (0.5, 0.5) (at most 20 steps, stops when the
/// squared step is below 1e-12). Fills `weights` with 4 entries whose re parts are the corner
/// weights w0..w3 and returns (u, v).
complex InverseBilinear(const QuadCorners& quad, const complex& p, arofcomplexM& weights);

/// The (first, second) node indices of the column or quad that GridZAtPoint last used.
struct GridHit {
    std::int32_t a = 0;
    std::int32_t b = 0;
};

/// Elevation of the top node surface at (x, y): a node within 1e-4, else the quad that holds the
/// point (bilinear weights), else the nearest top node. An empty grid gives 0. For many points on
/// one grid use SurfaceGrid, which answers the same without a pass over every node per point.
double GridZAtPoint(const arararoffloat3dM& nodes, double x, double y, GridHit* hit = nullptr);

/// Underwater settings that decide which layer a point in or under the water attaches to.
struct WaterPlacement {
    arofdoubleM waterParams; ///< [0] water level, [1] resistivity, [2] sublayer count; < 3 entries: none
    bool waterInverted = false;
};

/// The top node surface of a node array, bucketed once so that each look-up visits only the nodes
/// and quads around the point. Every answer is the one of a pass over all nodes and quads in index
/// order (first index wins, points on shared edges and corners included), bit for bit.
/// Borrows `nodes`: they must outlive it and stay unchanged.
class SurfaceGrid {
public:
    explicit SurfaceGrid(const arararoffloat3dM& nodes);

    /// GridZAtPoint(nodes, x, y, hit).
    double zAt(double x, double y, GridHit* hit = nullptr) const;
    /// LocatePointInMesh(mode, nodes, out, x, y, depth, water).
    bool locate(int mode, arofni& out, double x, double y, double depth, const WaterPlacement& water = {}) const;
    /// The first quad (a outer, b inner) whose corners' box and outline hold (x, y).
    bool findQuad(double x, double y, int& qa, int& qb) const;

private:
    /// Top nodes within `reach` of (x, y) along both axes, and possibly a few more, in index order
    /// (a * ny + b); every node for a point that is not finite.
    void nodesNear(double x, double y, double reach, std::vector<std::int32_t>& out) const;

    const arararoffloat3dM& nodes_;
    int nx_ = 0, ny_ = 0;
    BoxBuckets nodeBuckets_; ///< top nodes with finite x and y, by position
    BoxBuckets quadBuckets_; ///< quads by the box of their corners
    std::vector<std::int32_t> openQuads_; ///< quads whose box is not a number: tried for every point
};

/// Mesh nodes and weights representing the point (x, y, depth). mode is the electrode's placement
/// mode: 0 surface, 2 underwater, anything else placed by depth. Entries of weight 0 are removed.
/// Returns false, with an empty list, for a point outside every quad and not on a node column:
/// such a point is not attached to the mesh and the caller must not treat it as located.
bool LocatePointInMesh(int mode, const arararoffloat3dM& nodes, arofni& out, double x, double y, double depth,
                       const WaterPlacement& water = {});

} // namespace qv
