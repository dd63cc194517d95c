#pragma once

// Everything a pseudo-section chart knows apart from its window: the scattered points, their
// triangulation, the value range, the contour levels and colours, the display flags and the
// settings line in which the chart's look is stored. The chart widget adds axes, series and the
// painting; tests and command-line tools drive this part directly.

#include "charts/axis_transform.h"
#include "charts/contour_picture.h"
#include "charts/contouring.h"
#include "charts/grad_palette.h"
#include "charts/settings_line.h"
#include "charts/triangulation.h"
#include "common/no_value.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

/// Where the mouse is relative to the plot rectangle: 0 inside, 1 left of it, 2 right, 3 above,
/// 4 below. The corners keep the previous area.
std::uint8_t CursorAreaOf(int x, int y, int left, int top, int right, int bottom, std::uint8_t previous);

/// The value found under a point of the picture.
struct LocatedValue {
    int triangle = 0;  ///< 1-based triangle holding the point
    double value = 0.0;
    double gradX = 0.0; ///< d value / d x in drawing coordinates
    double gradY = 0.0; ///< d value / d y
};

class PseudoSectionData : public ContourLevels, public LevelRange, public TriangleMesh {
public:
    PseudoSectionData();

    // Point set: 1-based, element 0 unused, at least four spare elements after the last point.
    ar3d PointList = ar3d(4);
    int PointCount = 1; ///< number of points plus one
    bool PointsMoved = false;
    std::vector<std::array<int, 2>> PointKeys; ///< filled by the caller, one pair per point (0-based)
    double ScaleX = 1.0, ScaleY = 1.0;

    // Gridded input instead of the point list.
    bool GridMode = false;
    ararofcomplexM GridNodes;
    ararofdoubleM GridValues;

    TGradPalette FillPalette, LinePalette;

    // Value range (RangeMin, RangeMax, LogScale, FixedLimits come from LevelRange).
    double DataMin = 0.0, DataMax = 0.0;
    double UserMin = NoValue, UserMax = NoValue;
    double ValueScale = 1.0; ///< every value shown as text is multiplied by it

    // Display flags.
    bool ShowIsolines = true;
    bool ShowLabels = false;
    bool ShowColorBar = true;
    bool FillContours = true;
    bool ColorByValue = false;
    bool SmoothMode = false;
    int HullTrimMode = -1;
    int DisplayMode = 0;
    std::string ColorBarTitle;
    ChartMargins Margins;
    bool PointSeriesActive = true; ///< the data point marks are shown

    /// Colour bar on, linear scale, the default palettes, margins and 16 levels.
    void SetDefaults();

    /// Appends a point (the list grows by 1000 when fewer than four spare elements would remain).
    /// Sets PointsMoved when the element held other coordinates before. An empty text becomes the
    /// value's text.
    void AddPoint(double x, double y, double value, bool flag, std::string_view text);

    /// Number of points (PointCount - 1).
    int pointTotal() const { return PointCount - 1; }

    /// Gridded mode: points and (when retriangulating) triangles from the grid. Otherwise with
    /// fewer than three points the chart is emptied (returns false); else the value range is
    /// refreshed and, when retriangulating, the points are triangulated, linked and trimmed with
    /// `trim` (its mode is replaced by HullTrimMode).
    bool Rebuild(bool retriangulate, HullTrimSettings trim = {});

    /// DataMin/DataMax (2 % of the values dropped at each end) and the effective range.
    void ComputeValueRange();

    /// Levels, show flags and colours for the current range.
    void ComputeLevels();

    /// The settings line ("-999 ..." with palettes, levels, margins, flags and custom levels).
    std::string GetSettingsText();
    /// Reads a settings line in the current or the older layout. Returns false and changes
    /// nothing when the line is too short or its counts do not fit it.
    bool SetSettingsText(std::string_view line);

    // Drawing coordinates and the contour image.
    /// X, Y of every point from OrigX, OrigY through the axes' transforms.
    void UpdateDrawingCoordinates(const AxisTransform& xAxis, const AxisTransform& yAxis);
    /// Minimum and maximum of OrigX and OrigY (false with no points).
    bool GetDataExtent(double& minX, double& minY, double& maxX, double& maxY) const;
    /// The same of X and Y.
    bool GetPlotExtent(double& minX, double& minY, double& maxX, double& maxY) const;
    /// Extents, ranges and image scales from the plot extent; nothing with fewer than two points.
    void UpdateDrawScale();
    int XToImage(double x) const;
    int YToImage(double y) const;

    /// Fills, isolines of the current levels into `picture` in image coordinates. With no levels or
    /// fewer than three triangles the picture stays empty. Fills are left out in smooth mode.
    void DrawContours(ContourPicture& picture);

    /// The triangle under (x, y) in drawing coordinates and the linearly interpolated value there.
    std::optional<LocatedValue> LocateValue(double x, double y) const;
    /// The band or level text of a value at the cursor: "<" first level, level k-1 " - " level k,
    /// ">" last level; the level itself when an isoline passes within `lineReach` drawing units
    /// (measured along the gradient). Empty outside the triangles or without levels.
    std::string CursorValueTextAt(double x, double y, double lineReachX, double lineReachY) const;

    /// Colour of point i when colouring by value (band colour, or the smooth colour in smooth mode).
    TColor PointColor(int i) const;
    /// Texture coordinate of a value in the smooth palette, clamped to [0.01, 0.99].
    double ValueToTexCoord(double v) const;
    /// The smooth palette colour of a value (from the palette's lookup table).
    TColor SmoothColorOfValue(double v) const;
};

} // namespace qv
