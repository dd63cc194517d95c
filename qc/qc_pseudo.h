#pragma once

// The two pseudo-sections of the quality-control window: records split by array orientation,
// each row a clickable point at (x, pseudo-depth), and the contoured points in which records at
// one position (within 0.1) are merged into their mean value.

#include "qc/qc_curves.h"
#include "qc/qc_work_table.h"

#include <array>
#include <string>
#include <vector>

namespace qv {

/// Which section a class goes to: 0 the left one (classes 2, 4, 8), 1 the right one.
int QcPseudoSide(int classCode);

struct QcPseudoPoint {
    double x = 0.0;
    double y = 0.0;
    int row = 0;
    bool selected = false;
};
struct QcContourPoint {
    double x = 0.0;
    double y = 0.0;
    double value = 0.0;
    int merged = 1; ///< rows averaged into it
};
struct QcPseudoSection {
    std::vector<QcPseudoPoint> points;    ///< every drawn row, in row order
    std::vector<QcContourPoint> contour;  ///< the merged points of the contour picture
    bool visible = false;                 ///< more than two points
};

struct QcPseudoSections {
    std::array<QcPseudoSection, 2> sides;
    bool xValid = false;
    double xMin = 0.0, xMax = 0.0; ///< over the rows that opened a contour point
    std::string title;
    bool logContours = true;
};

/// The sections of the current data type: the per-cent misfit with DrawCalculated. With
/// `showSelected` false, selected rows stay out of the contours.
QcPseudoSections BuildQcPseudoSections(const QcWorkTable& table, const std::array<bool, 10>& shownClasses,
                                       bool showSelected);

/// The point picked by a click on `clicked` of `points` when `last` was picked before: a second
/// click on the same point moves to the next point at the same x and y, wrapping round.
int QcNextStackedPoint(const std::vector<QcPseudoPoint>& points, int clicked, int last);

/// Pointer size (pixels from the centre) of an unselected row's point: min(round(sqrt|MN /
/// minimum spacing|) + 1, 10).
int QcPseudoPointSize(double mnSpacing, double minSpacing);

} // namespace qv
