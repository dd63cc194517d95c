#pragma once

// The files a pseudo-section hands to other programs: the XYZ point file, the blanking polygon
// and the level file Surfer grids and contours with, the script that drives Surfer's script
// runner, the KML ground overlay of a background picture, and the transparency chunk its PNG
// needs. Texts are built here; the chart's window only chooses the names and writes them.

#include "charts/pseudo_section_data.h"
#include "common/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// What the exports need of the chart's axes: labels show (value + offset) x factor.
struct SectionAxes {
    bool leftInverted = false; ///< the left axis runs downwards (depths)
    double xFactor = 1.0;      ///< label factor of the bottom axis
    double yFactor = 1.0;      ///< label factor of the left axis
    double yOffset = 0.0;      ///< label offset of the left axis
};

/// `WriteXyzFile`'s lines: the header "X Y Z LOG10(Z)" (log scale) or "X Y  Z", then one line per
/// point in the 23-character exponent form: X = OrigX * xFactor, Y = |yFactor| * (OrigY + yOffset)
/// * s (s = -1 on an inverted left axis), Z = Value * ValueScale and, on a log scale, log10(Z).
/// When the first point's value equals the last's, the first Z is nudged (x 1.0001 on a log scale,
/// + 0.000001 otherwise) so that a gridding program never meets a constant Z column.
std::vector<std::string> XyzFileLines(const PseudoSectionData& data, const SectionAxes& axes);
/// Writes them (CR LF) through a temporary file; false with a message on failure.
bool WriteXyzFile(const std::string& path, const PseudoSectionData& data, const SectionAxes& axes,
                  std::string* error);

/// The outline of the triangulation as a closed chain of point indices: boundary edges traced
/// from the first one in triangle order, rotated to start at the leftmost point, turned so that
/// the signed-area sum of consecutive vertex triples is not positive, and closed by its first
/// point. Empty without triangles; a chain that cannot be closed ends after as many steps as
/// there are boundary edges, with what was found.
std::vector<int> BlankingOutline(const PseudoSectionData& data);
/// `WriteBlankingFile`'s lines: "<vertices>,1", then the outline, the four corners of the
/// points' bounding box and the outline's first vertex again, each as "x y" in the exponent
/// form with y = yFactor * s * Y (drawing coordinates).
std::vector<std::string> BlankingFileLines(const PseudoSectionData& data, const SectionAxes& axes);
bool WriteBlankingFile(const std::string& path, const PseudoSectionData& data, const SectionAxes& axes,
                       std::string* error);

/// `WriteLevelFile`: the chart's levels (times ValueScale), line colours, line visibility and
/// fill colours as an LVL2 level file.
std::vector<std::string> SectionLevelFileLines(const PseudoSectionData& data);
bool WriteLevelFile(const std::string& path, const PseudoSectionData& data, std::string* error);

/// Grid nodes along x and y: Round(Min(Max(10 sqrt(pointCount), 30), 200)), halves to even;
/// `pointCount` is the number of points plus one.
int SurferGridSize(int pointCount);

/// "RGB(r,g,b)" of a colour ($00BBGGRR).
std::string SurferRgbText(TColor color);

/// A path as a string literal of the script's Basic: every double quote doubled.
std::string SurferQuoted(const std::string& path);

/// The inputs of the Surfer script.
struct SurferScriptInput {
    std::string dataFile, gridFile, levelFile, blankingFile; ///< full paths
    int zColumn = 3;
    int numCols = 30, numRows = 30;
    arofintM fillColors, lineColors;
    arofboolM showLine;
    int levelCount = 0;
    bool showIsolines = true;
};
/// The script lines ("Sub Main" .. "End Sub"): grid the data, draw the filled contour map with
/// the level file and the per-level colours, blank the outside with the blanking file.
std::vector<std::string> SurferScriptLines(const SurferScriptInput& in);

/// The ground-overlay box in degrees.
struct KmlBox {
    double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
};
/// The box of two (latitude, longitude) corners: north and east the greater, south and west
/// the lesser.
KmlBox KmlBoxOf(const complex& latLon1, const complex& latLon2);
/// The 21 KML lines of a ground overlay showing `pictureName` (XML-escaped) over `box`, the
/// edges with 8 decimals.
std::vector<std::string> KmlFileLines(const std::string& pictureName, const KmlBox& box);

/// Declares black transparent in a PNG of 16-bit RGB samples (colour type 2, depth 16): a tRNS
/// chunk with the colour (0, 0, 0) goes right after the header chunk. False with a message when
/// the bytes are not such a PNG or already carry a tRNS chunk; `png` is then unchanged.
bool AddPngTransparentBlack(std::vector<std::uint8_t>& png, std::string* error);

} // namespace qv
