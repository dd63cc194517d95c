#pragma once

// Plan geometry around the survey lines: the corridor drawn around a line and used to pick the
// points that belong to it, the inside test of a plan polygon, and the rebuilding of lines as
// straight segments through their farthest points. Plan coordinates (x, y) in `complex`.

#include "common/types.h"
#include "core/arrays.h"
#include "core/survey_line_window.h"

namespace qv {

/// Joint of the line through p1 and p2 with the line through p3 and p4. For parallel lines: p2
/// when p2 = p3, p1 when p3 = p1, p2 when p2 = p4, else the mean of p2 and p3 (for the offset
/// sides of a line that runs back on itself this is the vertex they turn around).
complex IntersectLines(complex p1, complex p2, complex p3, complex p4);

/// Half-width of the corridor: the plan's visible diagonal √(rangeX² + rangeY²) times
/// perMille / 1000.
double CorridorHalfWidth(double rangeX, double rangeY, int perMille);

/// Closed polygon around the polyline `vertices` at `halfWidth` on both sides (the right side in
/// vertex order, then the left side backwards, then the first point again). The two ends reach
/// 0.1 % of their end segments beyond the end vertices; interior vertices get mitre joints. Fewer
/// than two vertices give an empty polygon; a line whose last vertex equals its first gives that
/// vertex twice (no area).
arofcomplexM BuildLineCorridor(const arofcomplexM& vertices, double halfWidth);

/// Every line that lists points becomes the segment between the two of them farthest apart
/// (the earlier pair on ties), from the smaller to the larger x + y; its vertices and nodes both.
/// Lines without points keep their vertices.
void StraightenLines(SurveyLineWindow& window);

} // namespace qv
