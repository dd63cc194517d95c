/*
 * Runs one drawing of the 3D model inside the chart's paint. The chart calls DrawFrame through its
 * after-draw handler; DrawFrame checks the model, sets lights, transparency and the colour
 * texture, and calls the registered passes with a SceneFrame built for that drawing. Overlays that
 * run before the view analysis must not use frame.analysis, which is still at its defaults then.
 * DrawFrame also writes to the shared view state: it sets SmoothColorMode and clears the request
 * for group edges.
 */
#include "view3d/ui/model_scene.h"

#include "view3d/ui/canvas_primitives.h"
#include "view3d/ui/chart3d.h"
#include "view3d/ui/gl_canvas3d.h"

#include <GL/gl.h>

#include <algorithm>

namespace qv {

ModelScene3D::ModelScene3D(Chart3D& chart, const ModelState& model, View3DState& view,
                           const View3DFileSettings& settings, const SectionColorSource& colors)
    : chart_(chart), model_(model), view_(view), settings_(settings), colors_(colors) {
    // The handler captures this, so the destructor has to remove it before the chart paints again.
    chart_.OnAfterDraw = [this](GLCanvas3D& canvas) { DrawFrame(canvas); };
}

ModelScene3D::~ModelScene3D() { chart_.OnAfterDraw = nullptr; }

void ModelScene3D::Draw3DModel() { chart_.Repaint(); }

void ModelScene3D::setModePass(int viewMode, ScenePass pass) {
    // An index outside the array is ignored; an empty function clears the slot.
    if (viewMode >= 0 && viewMode < static_cast<int>(modePasses_.size())) modePasses_[viewMode] = std::move(pass);
}

void ModelScene3D::setOverlayPass(SceneOverlay overlay, ScenePass pass) {
    overlayPasses_[static_cast<int>(overlay)] = std::move(pass);
}

// An overlay without a registered pass is skipped, since calling an empty std::function would
// throw.
void ModelScene3D::runOverlay(SceneOverlay overlay, SceneFrame& frame) {
    if (const ScenePass& pass = overlayPasses_[static_cast<int>(overlay)]) pass(frame);
}

// Accepts parameters 0 and 1 and a grid with one more node than cells along each axis. Emptiness
// is tested before each [0], so the order of the conditions matters. Inner sizes are read from the
// first row and column, which stand for the rest.
bool ModelScene3D::modelDrawable() const {
    const int p = model_.CurParam;
    if (p != 0 && p != 1) return false;
    const arararoffloat3dM& nodes = model_.ModelNodes;
    if (nodes.empty() || nodes[0].empty() || nodes[0][0].empty()) return false;
    // The passes index cells by node positions: a model of another shape (a load in progress)
    // is not drawn rather than read outside its arrays.
    const arararofdoubleM& cells = model_.ParamModel[p];
    return cells.size() + 1 == nodes.size() && !cells.empty() && cells[0].size() + 1 == nodes[0].size() &&
           !cells[0].empty() && cells[0][0].size() + 1 == nodes[0][0].size();
}

const QImage& ModelScene3D::colorScaleImage() {
    const arofintM& strip = colors_.ColorScaleBitmap();
    if (strip != stripColors_ || colorScaleImage_.isNull()) {
        // A new picture only when the colours change, so its texture is made once and cached.
        stripColors_ = strip;
        // One pixel per colour, in a single row. An empty strip still gives a valid image, one
        // white pixel wide.
        colorScaleImage_ = QImage(std::max<int>(1, static_cast<int>(strip.size())), 1, QImage::Format_RGB32);
        colorScaleImage_.fill(Qt::white);
        for (std::size_t x = 0; x < strip.size(); ++x)
            colorScaleImage_.setPixel(static_cast<int>(x), 0,
                                      qRgb(colorRed(strip[x]), colorGreen(strip[x]), colorBlue(strip[x])));
    }
    return colorScaleImage_;
}

void ModelScene3D::DrawFrame(GLCanvas3D& canvas) {
    // Entry test: nothing to show changes nothing, not even SmoothColorMode.
    if (!modelDrawable() || !chart_.frameLayout().hasPlotWidth()) return;
    ++framesDrawn_;

    // The fields are filled by position, so this list must follow the member order of SceneFrame;
    // the empty braces are the analysis, computed further down.
    SceneFrame frame{chart_, canvas, model_, view_, settings_, colors_, ReadSceneProjection(),
                     chart_.frameLayout().axes, {}, ColouringOf(model_)};
    const int mode = view_.ViewMode;

    // One light in front of the box's centre, lighting both sides of every face.
    const Chart3DLayout& layout = chart_.frameLayout();
    chart_.Light.Visible = true;
    chart_.Light1.Visible = false;
    chart_.Light.Position = {(layout.left + layout.right) / 2.0, (layout.top + layout.bottom) / 2.0, -1000.0};
    chart_.Shininess = 0.05;
    chart_.applyLights();
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);

    if (view_.ShowElectrodes) runOverlay(SceneOverlay::ElectrodeMarkers, frame);
    if (view_.ShowCutPlane) runOverlay(SceneOverlay::CutPlaneOutline, frame);
    view_.SmoothColorMode = 1;
    if (settings_.BoreholesShown) runOverlay(SceneOverlay::Boreholes, frame);
    if (settings_.BackgroundShown) runOverlay(SceneOverlay::XYBackground, frame);

    frame.analysis = AnalyseView(model_.ModelNodes, frame.axes, frame.projection);
    chart_.Light.UseDirection = false;
    chart_.applyLights();

    // A factor of exactly 0.95 still counts as small cells and gets flat colours.
    frame.SmoothInside = mode == ViewModeInside && view_.CellSizeFactor > 0.95 && view_.SmoothColors;
    if (mode == ViewModeInside || mode == ViewModeMultiSlide || mode == ViewModeCrossPlanes) {
        if (mode == ViewModeInside && frame.SmoothInside) glEnable(GL_TEXTURE_1D);
        // The opacity is raised to at least 1, because 0 is what the other modes pass for no
        // transparency.
        canvas.BeginTransparency(std::max(view_.DefaultOpacity, 1));
    } else {
        canvas.BeginTransparency(0);
    }
    // Isosurfaces and flat Inside cells use plain brush colours, so texturing is switched off for
    // them.
    const bool textured = (mode != ViewModeInside || frame.SmoothInside) && mode != ViewModeIsosurface &&
                          view_.SmoothColors;
    if (textured) {
        canvas.Brush.bitmap = colorScaleImage();
        canvas.Brush.transparentColor = -1;
        canvas.BindBrushBitmap();
    } else {
        glDisable(GL_TEXTURE_1D);
    }

    if (mode >= 0 && mode < static_cast<int>(modePasses_.size()) && modePasses_[mode]) modePasses_[mode](frame);
    // Fog borrows the Multi-slide pass, so without that pass there is none.
    const bool fog = mode == ViewModeIsosurface && view_.VolumeFog && modePasses_[ViewModeMultiSlide];
    if (fog) {
        // The fog: textured slices with the node opacities through the whole model.
        canvas.EndTransparency();
        canvas.BeginTransparency(std::max(view_.DefaultOpacity, 1));
        canvas.Brush.bitmap = colorScaleImage();
        canvas.Brush.transparentColor = -1;
        canvas.BindBrushBitmap();
        // Makes multiSlide and drawFaces use smooth colours whatever the view's own setting is.
        frame.VolumeFog = true;
        modePasses_[ViewModeMultiSlide](frame);
        canvas.UnbindBrushBitmap();
    }

    canvas.EndTransparency();
    if (view_.ShowCellGroups3D) {
        runOverlay(SceneOverlay::CellGroupEdges, frame);
        // Clearing the flag makes the edges last for one drawing; they have to be requested again
        // for the next.
        view_.ShowCellGroups3D = 0;
    }
    if (view_.SmoothColorMode == 1 && view_.SmoothColors) canvas.UnbindBrushBitmap();
    glDisable(GL_TEXTURE_1D);
}

} // namespace qv
