#pragma once

// Triangulation of the scattered points of a pseudo-section: Delaunay insertion with
// circumcircle tests, the regular triangulation of gridded input, the neighbour links between
// triangles and the trimming of thin triangles along the outline.

#include "core/arrays.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// One scattered point of a pseudo-section (56 bytes in the original layout).
struct dVertex3d {
    double X = 0.0;     ///< x in drawing coordinates
    double Y = 0.0;     ///< y in drawing coordinates
    double Value = 0.0; ///< the contoured value
    bool Flag = false;  ///< stored for the caller; never read by the chart
    double OrigX = 0.0; ///< x as given
    double OrigY = 0.0; ///< y as given
    std::string Text;   ///< point label
};
using ar3d = std::vector<dVertex3d>;

/// One triangle of the 1-based triangle list. Edge e joins vertex e and vertex (e + 1) mod 3.
/// The arrays hold the record's numbered fields: P[0] is `P1`, Nb[2] is `Nb3` and so on.
struct Triangle {
    std::array<std::int32_t, 3> P{0, 0, 0};          ///< point indices into the 1-based point list
    std::array<std::int32_t, 3> Nb{0, 0, 0};         ///< neighbour across edge e; 0 = none
    std::array<std::uint8_t, 3> NbEdge{255, 255, 255}; ///< the shared edge as the neighbour numbers it; 255 = none
    std::array<std::int32_t, 3> Border{0, 0, 0};     ///< 1 when edge e lies on the outline
    std::array<std::uint8_t, 3> Visited{0, 0, 0};    ///< per-edge marks of one isoline trace
    std::uint8_t Removed = 0;                        ///< removed by hull trimming; skipped by all drawing
};

/// The triangles of a chart and the extents of the points they were made from.
struct TriangleMesh {
    std::vector<Triangle> Triangles = std::vector<Triangle>(1); ///< 1-based: entry 0 unused
    int TriangleCount = 0;
    double MinX = 0.0, MaxX = 0.0, MinY = 0.0, MaxY = 0.0;
    double RangeX = 0.0, RangeY = 0.0;

    const Triangle& tri(int k) const { return Triangles[static_cast<std::size_t>(k)]; }
    Triangle& tri(int k) { return Triangles[static_cast<std::size_t>(k)]; }
};

/// How the thin outline triangles are trimmed: `mode` -1 keeps every triangle; 0, 1, 2 trim with a
/// linear, square-root or logarithmic y scale. The plot size (pixels) gives the aspect in which
/// "thin" is judged.
struct HullTrimSettings {
    int mode = -1;
    double plotWidth = 1.0;
    double plotHeight = 1.0;
};

/// Delaunay triangulation of the points 1..n of the 1-based `points` (drawing coordinates X, Y).
/// The circumcircle tests run in coordinates where the y range is stretched onto the x range.
/// Fewer than three distinct points, or all points on one line, give no triangles. Of points with
/// identical coordinates only the first (in insertion order) is used. The point list is not
/// changed. Returns `mesh.TriangleCount`; the triangles run clockwise in an x-right, y-up frame.
int Triangulate(const ar3d& points, int n, TriangleMesh& mesh);

/// Circumcircle of the triangle (x1, y1), (x2, y2), (x3, y3): true when (xp, yp) lies inside or on
/// it. A triangle whose vertices lie on one horizontal or vertical line (within 1e-9) reports every
/// point inside and leaves r2 at the no-value marker and the centre unchanged.
bool CircumCircle(double xp, double yp, double x1, double y1, double x2, double y2, double x3,
                  double y3, double& xc, double& yc, double& r2);

/// Neighbour links, shared-edge numbers and border flags of triangles 1..count, then hull trimming.
/// `points` supplies the vertex coordinates for the trimming.
void BuildAdjacency(TriangleMesh& mesh, int count, const ar3d& points, const HullTrimSettings& trim);

/// Removes thin triangles along the outline that bridge concave parts of the point cloud.
/// Nothing happens for a negative mode.
void TrimHullTriangles(TriangleMesh& mesh, const ar3d& points, const HullTrimSettings& trim);

/// Gridded mode: R rows of C nodes become the points r * C + c + 1 (row by row) and, when
/// `retriangulate`, two triangles per cell with their links (no hull trimming). Rows of unequal
/// length or fewer than 2 x 2 nodes give no triangles.
void BuildGridTriangles(const ararofcomplexM& gridNodes, const ararofdoubleM& gridValues,
                        bool retriangulate, ar3d& points, int& pointCount, TriangleMesh& mesh);

} // namespace qv
