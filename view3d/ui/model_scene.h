#pragma once

// The frame of one drawing of the 3D model view (`Draw3DModel`): the entry test, the lights, the
// overlay passes, the analysis of the view direction, the transparency and colour-texture set-up,
// and the dispatch to the pass of the display mode. The passes themselves are registered by the
// code that owns them:
//
//   scene.setModePass(ViewModePieCut, [](SceneFrame& f) { ... });   // one per ViewMode 0..4
//   scene.setOverlayPass(SceneOverlay::ElectrodeMarkers, ...);       // markers, outline, ...
//
// A pass runs inside the chart's OpenGL frame with the chart's matrices loaded and gets the
// per-drawing values of the SceneFrame. A mode without a pass draws nothing; registering again
// replaces a pass, an empty function removes it.
//
// Order of one drawing: electrode markers (ShowElectrodes), cutting-plane outline (ShowCutPlane),
// SmoothColorMode := 1, boreholes and plan background (their menu items), view analysis,
// transparency (modes 1, 2, 4: DefaultOpacity, at least 1 %; modes 0, 3: none), colour texture
// (SmoothColors, not in Isosurface mode nor Inside with small cells), the mode pass (Isosurface
// continues into Multi-slide with VolumeFog), transparency ended, cell-group edges
// (ShowCellGroups3D, cleared by the drawing that shows them), texture released.

#include "core/model_state.h"
#include "core/project_settings.h"
#include "core/view3d_state.h"
#include "view3d/chart3d_geometry.h"
#include "view3d/scene_helpers.h"
#include "view3d/section_color_source.h"

#include <QImage>

#include <array>
#include <functional>

namespace qv {

class Chart3D;
class GLCanvas3D;

/// Display modes (`ViewMode`).
inline constexpr int ViewModePieCut = 0;
inline constexpr int ViewModeInside = 1;
inline constexpr int ViewModeMultiSlide = 2;
inline constexpr int ViewModeIsosurface = 3;
inline constexpr int ViewModeCrossPlanes = 4;

/// The passes drawn around the mode pass, in drawing order.
enum class SceneOverlay { ElectrodeMarkers, CutPlaneOutline, Boreholes, XYBackground, CellGroupEdges };

/// What one drawing hands its passes. Valid only while the drawing runs.
struct SceneFrame {
    Chart3D& chart;
    GLCanvas3D& canvas;
    const ModelState& model;
    View3DState& view;
    const View3DFileSettings& settings;
    const SectionColorSource& colors;

    SceneProjection projection; ///< read from OpenGL once; every projection of the drawing uses it
    ChartAxes3D axes;           ///< the chart's axes in this drawing
    SceneViewAnalysis analysis; ///< FaceOrder and the traversal of each axis from the far side
    SceneColouring colouring;   ///< the shown parameter
    bool SmoothInside = false;  ///< Inside mode with cells larger than 0.95 and smooth colours
    bool VolumeFog = false;     ///< the slices are the fog of the Isosurface mode: always smooth
    std::array<double, 2> window{0.0, 0.0}; ///< window x, y of the last ProjectDepth

    /// Canvas point of a model point (for projection).
    float3d ModelToChartPoint(const float3d& p) const { return qv::ModelToChartPoint(axes, p); }
    /// Window depth of a canvas point; its window x, y go to `window`.
    double ProjectDepth(const float3d& p) { return qv::ProjectDepth(projection, p, window); }
    bool ProjectPoint(const float3d& p, std::array<double, 3>& out) const {
        return qv::ProjectPoint(projection, p, out);
    }
    TColor ValueToSectionColor(double v) const { return colors.ValueToSectionColor(v); }
    double ValueToTexCoord(double v) const { return qv::ValueToTexCoord(v, colouring.range, colouring.isLog); }
    void NodeFaceColors(int i, int j, int k, arofcomplexM& out, bool reverse, int dir) const {
        qv::NodeFaceColors(colouring, i, j, k, out, reverse, dir);
    }
    double NodeTexCoord(int i, int j, int k, std::array<double, 2>& out) const {
        return qv::NodeTexCoord(colouring, i, j, k, out);
    }
};

using ScenePass = std::function<void(SceneFrame&)>;

class ModelScene3D {
public:
    /// Draws the model of `model` with the view state `view` and `settings` into `chart`, coloured
    /// by `colors`; installs itself as the chart's after-draw handler. All borrowed: they must
    /// outlive the scene.
    ModelScene3D(Chart3D& chart, const ModelState& model, View3DState& view, const View3DFileSettings& settings,
                 const SectionColorSource& colors);
    ~ModelScene3D();
    ModelScene3D(const ModelScene3D&) = delete;
    ModelScene3D& operator=(const ModelScene3D&) = delete;

    /// Asks the chart for a new frame. The drawing happens when the chart paints, so a burst of
    /// calls gives one frame and a call from inside a drawing does not recurse.
    void Draw3DModel();

    /// One drawing into the chart's current frame (the chart's after-draw handler).
    void DrawFrame(GLCanvas3D& canvas);

    /// The pass of display mode `viewMode` (0..4; others are ignored).
    void setModePass(int viewMode, ScenePass pass);
    void setOverlayPass(SceneOverlay overlay, ScenePass pass);

    /// Drawings that passed the entry test.
    int framesDrawn() const { return framesDrawn_; }

private:
    bool modelDrawable() const;
    void runOverlay(SceneOverlay overlay, SceneFrame& frame);
    const QImage& colorScaleImage();

    Chart3D& chart_;
    const ModelState& model_;
    View3DState& view_;
    const View3DFileSettings& settings_;
    const SectionColorSource& colors_;
    std::array<ScenePass, 5> modePasses_;
    std::array<ScenePass, 5> overlayPasses_;
    arofintM stripColors_; // the colours colorScaleImage_ was made of
    QImage colorScaleImage_;
    int framesDrawn_ = 0;
};

} // namespace qv
