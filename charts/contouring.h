#pragma once

// Contour levels and their colours, filled colour bands and isolines over a triangulation. All
// geometry comes out in drawing coordinates (the points' X and Y), so any renderer can map it to
// its pixels.

#include "charts/geometry.h"
#include "charts/grad_palette.h"
#include "charts/triangulation.h"

#include <optional>
#include <vector>

namespace qv {

/// The levels of a contoured chart: N ascending levels, a show flag and a line colour per level,
/// and N + 1 band colours (band k lies between level k - 1 and level k).
struct ContourLevels {
    int LevelCount = 16;
    arofdoubleM Levels;
    arofboolM ShowLine;
    arofintM FillColors;
    arofintM LineColors;
    bool CustomLevels = false; ///< levels and colours edited by the user and kept
};

/// The value range the levels are chosen for.
struct LevelRange {
    double RangeMin = 0.0;
    double RangeMax = 1.0;
    bool LogScale = false;
    bool FixedLimits = false;
};

/// Chooses N = LevelCount levels strictly inside the range (evenly, or evenly in the logarithm),
/// rounds each to the power of ten its size and gap allow, snaps a level between a negative and
/// a positive neighbour to 0, and takes the colours from the palettes. With FixedLimits and
/// CustomLevels both on the levels are kept; with CustomLevels on the colours and show flags are.
/// Afterwards no value of points[1..] lies within 1e-10 of a level (such values are nudged), so
/// every level crossing of an edge is strict. Nothing happens without levels or with fewer than
/// two points (`pointCount` = number of points).
void ComputeLevels(ContourLevels& levels, const LevelRange& range, TGradPalette& fillPalette,
                   TGradPalette& linePalette, ar3d& points, int pointCount);

/// Rounds each non-zero level to a multiple of 10^floor(min(log10 |level|, log10 gap)), the gap
/// being the distance to the next level (the previous for the last; a single level uses its own
/// size), halves to even; then an inner level whose lower neighbour is negative and upper
/// neighbour positive becomes 0 (in ascending order, on the already changed neighbours).
void RoundContourLevels(arofdoubleM& levels);

/// One filled polygon of a colour band inside one triangle.
struct BandPolygon {
    int band = 0; ///< index into FillColors
    DPolygon points;
};

/// The band polygons of one triangle, bounded by smooth level curves that continue into the
/// neighbouring triangles; appended to `out`.
void FillTriangle(const TriangleMesh& mesh, const ar3d& points, int triangle, const arofdoubleM& levels,
                  std::vector<BandPolygon>& out);
/// FillTriangle for every triangle not removed, in triangle order.
std::vector<BandPolygon> FillAllTriangles(const TriangleMesh& mesh, const ar3d& points, const arofdoubleM& levels);

/// The curve of `level` through a triangle from its crossing on edge a to its crossing on edge b:
/// 12 points of two quadratic Bezier arcs whose control points are the crossings and whose
/// ends are the midpoints towards the crossings in the neighbours.
std::vector<DPoint> LevelCurveInTriangle(const TriangleMesh& mesh, const ar3d& points, int triangle, int edgeA,
                                         int edgeB, double level);

/// The fill colour of the band holding `value`; the first fill colour (or black) without levels.
TColor BandColorOfValue(double value, const arofdoubleM& levels, const arofintM& fillColors);

/// One traced isoline: the edge crossings in order. A closed line ends with its start point
/// followed by one repetition of it.
struct IsolinePath {
    int level = 0;
    bool closed = false;
    DPolygon points;
};

/// Traces every shown level through the triangles (removed ones skipped): open lines from the
/// outline first, then closed lines. A level is hidden only when `showLine` has one flag per level
/// and its flag is false. Uses the triangles' visited marks as scratch.
std::vector<IsolinePath> TraceIsolines(TriangleMesh& mesh, const ar3d& points, const arofdoubleM& levels,
                                       const arofboolM& showLine);

/// The smooth polyline through a traced isoline: quadratic Bezier arcs between the midpoints of
/// its segments (11 points each), straight end pieces for open lines, no seam for closed ones.
DPolygon SmoothIsoline(const DPolygon& line, bool closed);

} // namespace qv
