#pragma once

// The arithmetic behind the buffer window and the picture series of the 3D view: node values of a
// plane of cells (the contour charts draw nodes, the model holds cells), the number of slides of a
// cut direction, the names of the picture files and the page places of the two-section printout.

#include "core/arrays.h"

#include <string>

namespace qv {

/// Node values of a plane of n x m cells: (n + 1) x (m + 1) values, node (i, j) from the four
/// cells (i-1, j-1), (i, j-1), (i-1, j), (i, j) with every index clamped into the plane, so edge
/// and corner nodes repeat their cells. `logarithmic`: the geometric mean
/// exp((ln a + ln b + ln c + ln d) / 4), otherwise the arithmetic mean (a + b + c + d) / 4.
/// An empty or ragged plane gives an empty result.
ararofdoubleM NodeValuesFromCells(const ararofdoubleM& cells, bool logarithmic);

/// Cell planes along cut direction `dir` (0 XZ: node rows in y, 1 YZ: node columns in x, 2 XY:
/// node levels in z; each minus one) of the node grid; 0 for an empty grid or another direction.
int SlideCount(const arararoffloat3dM& nodes, int dir);

/// The base of a series of picture names: the chosen file name without its extension; a name
/// without an extension is taken whole. Dots in folder names are not extensions.
std::string PictureSeriesBase(const std::string& chosen);
/// Picture `n` of a series: the base, n and ".bmp".
std::string PictureSeriesName(const std::string& base, int n);

/// "Save rotations": RotationPictures pictures, each turned RotationStep degrees further, so the
/// last one is 180 degrees from the first.
inline constexpr int RotationPictures = 11;
inline constexpr double RotationStep = 18.0;
/// The rotation timer of a video: degrees per tick and the tick in milliseconds.
inline constexpr double VideoRotationStep = 5.0;
inline constexpr int VideoRotationMs = 100;
/// The next rotation of the video's turning view: `degrees` + VideoRotationStep, less 360 when
/// that exceeds 360.
double NextVideoRotation(double degrees);

/// A rectangle on the printed page, in the page's units.
struct PageRect {
    double left = 0.0, top = 0.0, width = 0.0, height = 0.0;
};
/// The rectangle left inside a page of `width` x `height` by margins given in per cent of the
/// page (left and right of its width, top and bottom of its height).
PageRect PageRectInMargins(double width, double height, double left, double top, double right, double bottom);
/// The printout of "Print preview": the data section above (margins 10, 5, 10, 60 per cent),
/// the model section below (10, 60, 10, 5), both stretched to their rectangles.
PageRect DataSectionOnPage(double width, double height);
PageRect ModelSectionOnPage(double width, double height);

} // namespace qv
