#pragma once

// The data behind the "Line settings" window: the survey points, the survey lines with their
// vertices, and the projection of points onto a polyline line (foot, distance from the line and
// distance along it). The survey-line builder drives it; the window shows and edits it.

#include "common/types.h"
#include "core/arrays.h"
#include "core/survey_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// One survey point of the line window.
struct fdata {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double value = NoValue;
    std::uint8_t selected = 0;  ///< 1 when the point takes part in the active line
    std::int32_t kind = 0;      ///< marker kind (the electrode's role)
    std::string name;
    double projX = NoValue;     ///< foot on its line; NoValue when the point has no foot
    double projY = 0.0;
    double along = 0.0;         ///< distance of the foot along the line from its first vertex (negative before it)
    double best = 1e100;        ///< distance of the point from its line
    std::int32_t line = -100;   ///< index of the line the foot belongs to, -100 none
    std::int32_t index = 0;     ///< the point's own index
};

/// Foot of the perpendicular from p onto the infinite line through a and b.
complex FootOfPerpendicular(complex p, complex a, complex b);
/// Distance of p from the infinite line through a and b.
double DistanceToLine(complex p, complex a, complex b);

/// Result of ProjectOnSegment: distance 1e99 when the segment does not take the point.
struct SegmentProjection {
    double distance = 1e99;
    double sign = 1.0; ///< -1 when the foot lies before the first vertex of the line
    complex foot;
};

/// Foot of p on the segment a-b (vertex `segmentIndex` to the next). The first segment reaches
/// 100000 units back beyond a, the last one 100000 beyond b (`isEndSegment`), a two-vertex line
/// both ways (`twoVertexLine`). A segment of zero length takes no point.
SegmentProjection ProjectOnSegment(complex a, complex b, complex p, std::int32_t segmentIndex, bool isEndSegment,
                                   bool twoVertexLine);

/// State of the "Line settings" window (TFormsurv).
struct SurveyLineWindow {
    std::vector<fdata> SurveyPoints;
    ararofcomplexM LineNodes;       ///< vertices of line i
    std::vector<tlines3d> Lines;    ///< one per entry of LineNodes
    std::int32_t ActiveLineSpin = 0; ///< "Active line index": active line + 1, 0 none

    /// Selects the points listed in line i (all others deselected) and makes it the active line.
    void SelectLine(std::int32_t i);
    /// Feet of the selected points on line k; stored in the points only.
    void ProjectPointsOnLine(std::int32_t k);
    /// Projects the selected points onto the active line.
    void ShowActiveLine();
    /// Rebuilds the point and distance lists of the active line (or of a new line) from the
    /// selected points, in point order.
    void AssignPointsToLine(bool newLine);
    /// What ShowLines does to the data: the active line shown and its points reassigned.
    void ShowLines();
    /// "Goto Interpretation mode": assigns the active line, drops lines without points when there
    /// are two or more lines and numbers the rest from 1.
    void GotoInterpretationMode();
};

} // namespace qv
