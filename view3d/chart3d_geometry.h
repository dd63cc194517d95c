#pragma once

// The geometry of the 3D chart without OpenGL: the three axes' value-to-pixel conversions, the
// placement of the axis box in the picture, the model-view and projection matrices of a view
// (zoom, rotation, elevation, offsets), the projection of points to window coordinates
// (gluProject's arithmetic), the model-to-chart mapping, and the analysis of the view direction
// that the model passes share. No state; safe from any thread on distinct data.
//
// Canvas space: x grows to the right along BottomAxis, y down the picture along LeftAxis, z away
// from the viewer along DepthAxis, all in pixels. An OpenGL vertex is (x, -y, -z); with rotation,
// elevation and offsets 0 and zoom 100 the vertex of canvas point (x, y, 0) lands on picture pixel
// (x, y). Model x runs along BottomAxis, model y along DepthAxis, model z along LeftAxis.

#include "common/types.h"
#include "core/arrays.h"

#include <array>
#include <vector>

namespace qv {

/// Value-to-pixel conversion of one axis: Minimum goes to FirstPixel, Maximum to LastPixel,
/// linearly in between (and beyond).
struct AxisMapping {
    double Minimum = 0.0;
    double Maximum = 1.0;
    double FirstPixel = 0.0;
    double LastPixel = 1.0;

    /// Real-valued (unrounded) pixel position; a range of zero width maps to the middle.
    double Position(double value) const;
    /// The real position rounded to the nearest pixel (halves away from zero).
    int IntPosition(double value) const;
    /// Pixels per unit of value (signed: negative when the pixels run against the values).
    double PixelsPerUnit() const;
};

/// The three axes of a 3D chart.
struct ChartAxes3D {
    AxisMapping Bottom; ///< canvas x
    AxisMapping Left;   ///< canvas y
    AxisMapping Depth;  ///< canvas z
};

/// Canvas point of a model point for OpenGL's projection: (Bottom(x), -Left(z), -Depth(y)) with
/// the real conversion, fourth value and node number 0.
float3d ModelToChartPoint(const ChartAxes3D& axes, const float3d& p);

/// The matrices and viewport of one drawing (column-major, as OpenGL keeps them).
struct SceneProjection {
    std::array<double, 16> modelView{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<double, 16> projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<int, 4> viewport{0, 0, 1, 1};
};

/// gluProject: window x, y (OpenGL's, growing upwards) and depth (0..1) of (x, y, z). False, with
/// out untouched, when the point projects to infinity (clip w = 0).
bool ProjectPoint(const SceneProjection& s, const float3d& p, std::array<double, 3>& out);
/// Window depth of p; its window x and y go to `window` (untouched with the depth 0 when the point
/// projects to infinity).
double ProjectDepth(const SceneProjection& s, const float3d& p, std::array<double, 2>& window);

/// Where the axis box goes: its picture, the margins left around the plot rectangle (pixels).
struct Chart3DMargins {
    int left = 40;
    int top = 30;
    int right = 40;
    int bottom = 40;
};

/// One axis' values: the range and whether it runs against its usual direction (BottomAxis:
/// minimum at the left; LeftAxis: minimum at the bottom; DepthAxis: minimum at the front).
struct AxisRange {
    double minimum = 0.0;
    double maximum = 1.0;
    bool inverted = false;
};

/// The axis box in canvas pixels.
struct Chart3DLayout {
    int width = 0, height = 0;       ///< picture size
    double left = 0.0, right = 0.0;  ///< box front, canvas x
    double top = 0.0, bottom = 0.0;  ///< box front, canvas y
    double depth = 0.0;              ///< box from canvas z = 0 to depth
    ChartAxes3D axes;
    /// The plot rectangle has a width (the model is drawn only then).
    bool hasPlotWidth() const { return right > left; }
};

/// Places the axis box in a picture of width x height pixels. Each axis spans the plot rectangle
/// (BottomAxis its width, LeftAxis its height, DepthAxis as long as the width); with `equalScale`
/// all three take the same pixels per unit, the largest that fits, and the box is centred. A range
/// given with minimum > maximum is swapped.
Chart3DLayout LayoutChart3D(int width, int height, const Chart3DMargins& margins, AxisRange bottom, AxisRange left,
                            AxisRange depth, bool equalScale);

/// The user's view of the box.
struct View3DOptions {
    int Zoom = 100;           ///< per cent; 100 draws the box at its layout size
    double Rotation = 0.0;    ///< degrees about the vertical; positive turns the front to the right
    double Elevation = 0.0;   ///< degrees; positive looks from above
    double HorizOffset = 0.0; ///< pixels the picture is moved to the right
    double VertOffset = 0.0;  ///< pixels the picture is moved down
};

/// Orthographic projection of one pixel per unit over the picture and a model-view that turns the
/// box about its centre: translate(centre + offsets) * scale(zoom) * rotX(elevation) *
/// rotY(rotation) * translate(-box centre). The depth range holds the box turned any way and as much
/// again around it.
SceneProjection MakeSceneProjection(const Chart3DLayout& layout, const View3DOptions& view);

/// The model-view without the turns (the viewer's frame): lights placed in it stay with the viewer.
std::array<double, 16> ViewerModelView(const Chart3DLayout& layout, const View3DOptions& view);

/// Tick values of an axis: multiples of 1, 2 or 5 x 10^n inside [minimum, maximum], the smallest
/// step that leaves at least `minSpacing` pixels between ticks on an axis `pixelLength` long.
/// Empty for an empty or non-finite range; at most 100 values.
arofdoubleM AxisTickValues(double minimum, double maximum, double pixelLength, double minSpacing);

/// Where an axis' labels go: the box edge (canvas points) and the direction (picture pixels, y
/// down, unit length) that leads away from the box.
struct AxisLabelEdge {
    float3d from, to;
    double outX = 0.0, outY = 1.0;
};

/// The edge of the box that carries the labels of axis 0 (Bottom), 1 (Left) or 2 (Depth) in this
/// view: of the four edges parallel to the axis, the lowest in the picture for Bottom and Depth,
/// the leftmost for Left.
AxisLabelEdge ChooseAxisLabelEdge(int axis, const Chart3DLayout& layout, const SceneProjection& s);

/// How a model pass walks the cells in this view.
struct SceneViewAnalysis {
    /// Box faces nearest first: 0 first j, 1 first i, 2 last j, 3 last i, 4 first k, 5 last k.
    std::array<int, 6> FaceOrder{0, 1, 2, 3, 4, 5};
    /// Per axis (0 i, 1 j, 2 k): step +1 from start -1 when the first-index face is the far one
    /// (its centre's depth >= the last-index face's), else step -1 from the highest node index.
    std::array<int, 3> step{1, 1, 1};
    std::array<int, 3> start{-1, -1, -1};
};

/// Analyses the view of the node grid `nodes` (non-empty) through `axes` and `s`: the box faces'
/// centres (means of their corners' model coordinates) as projected depths, sorted by repeated
/// passes of adjacent swaps (ties keep their order), and the far side of each axis.
SceneViewAnalysis AnalyseView(const arararoffloat3dM& nodes, const ChartAxes3D& axes, const SceneProjection& s);

} // namespace qv
