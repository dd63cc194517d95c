#pragma once

// Where a section's background picture lies: the ".sec" description file (the picture's name and
// its two corners), finding a picture that moved beside its description or project, the
// rectangle the "Set rectangle" window shows and reads back through the left axis' label factor
// and offset, and the thinning of point sets drawn as background images.

#include "charts/triangulation.h"
#include "common/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// A ".sec" file: line 1 the picture's file name, line 2 four numbers, the x and y of corner 1
/// and of corner 2 in data coordinates (a decimal comma allowed), with the word "km" when they
/// are kilometres.
struct SecFile {
    std::string picture; ///< the picture as found (the named path, or the same name beside the file)
    complex corner1, corner2;
    bool kilometres = false; ///< line 2 holds "km"
};

/// The largest ".sec" file read: a description is two short lines, so anything larger is none.
inline constexpr std::uintmax_t MaxSecFileBytes = 64 * 1024;

/// Reads a ".sec" file. The picture named in line 1 is looked for as named, then under its file
/// name in the ".sec" file's folder. False with a message (and `out` unchanged) when the file
/// cannot be read (no regular file or larger than MaxSecFileBytes, refused by its status before any
/// open), the picture is found nowhere, or line 2 does not hold exactly four numbers.
bool ReadSecFile(const std::string& path, SecFile& out, std::string* error);

/// `path` when that file exists; else the file of the same name (the part after the last "/" or
/// "\") in `folder` when that exists; else empty.
std::string FindFileBeside(const std::string& path, const std::string& folder);

/// The four fields of the "Set rectangle" window.
struct BackgroundRect {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
};
/// The fields for the current axes: left and right the bottom axis' limits, top and bottom the
/// left axis' minimum and maximum as labelled, (value + offset) x factor.
BackgroundRect RectFromAxes(double xMin, double xMax, double yMin, double yMax, double yFactor, double yOffset);
/// The fields for a ".sec" file's corners on a section whose left axis is labelled (value +
/// offset) x factor: left and right x1 and x2, top and bottom y1 and y2 as labelled, all in metres
/// (kilometres times 1000).
BackgroundRect RectFromSecFile(const SecFile& sec, double yFactor, double yOffset);
/// The corners the fields give: (left, top / factor - offset) and (right, bottom / factor -
/// offset). A factor of 0 is taken as 1.
void CornersFromRect(const BackgroundRect& rect, double yFactor, double yOffset, complex& corner1, complex& corner2);

/// Which points of a point set are kept when it is drawn as a picture: a point closer than
/// `minDistance` (in x and y) to any earlier point of the list, kept or not, is dropped.
std::vector<bool> DistinctPoints(const ar3d& points, double minDistance);

} // namespace qv
