#pragma once

// Our 3D chart: an axis box drawn with fixed-function OpenGL in a compatibility context. The box
// has three axes (BottomAxis across, LeftAxis up the picture, DepthAxis into it) whose look and
// range are kept as axis styles (the project's axis texts), walls on the far sides, tick labels and
// titles painted over the OpenGL picture, and a view that the user turns (left drag), moves
// (middle drag) and zooms (wheel). Whatever is drawn inside the box is drawn by the after-draw
// handler on the canvas the chart hands it, in the same frame. The chart draws only when Qt paints
// it: Repaint() asks for a frame, so any number of requests before the next paint give one frame.

#include "core/style_text.h"
#include "view3d/chart3d_geometry.h"
#include "view3d/model_data.h"
#include "view3d/ui/gl_canvas3d.h"

#include <QImage>
#include <QOpenGLWidget>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QPainter;

namespace qv {

/// One OpenGL light of the chart. The position is given in the canvas coordinates of the unturned
/// view, so the light stays with the viewer while the box turns.
struct ChartLight {
    bool Visible = false;
    std::array<double, 3> Position{0.0, 0.0, -1000.0};
    /// A light from a direction (the position's direction from the origin) instead of a point.
    bool UseDirection = false;
};

class Chart3D : public QOpenGLWidget, public MeshBoundsListener {
    Q_OBJECT
public:
    explicit Chart3D(QWidget* parent = nullptr);
    ~Chart3D() override;

    // Axes: their look and range (`minimum`, `maximum`). Each new mesh sets the ranges to its bounds
    // (MeshBoundsListener); a range set by hand stays until then.
    AxisStyle BottomAxis;
    AxisStyle LeftAxis;
    AxisStyle DepthAxis;
    /// Sets a range (swapped when minimum > maximum); the axis is no longer automatic.
    static void SetAxisRange(AxisStyle& axis, double minimum, double maximum);
    /// LeftAxis labels are its values times this. z is kept positive down, so the labels read it as
    /// an elevation, as the model section's do: one ground, one sign.
    double LeftLabelFactor = -1.0;
    /// The tick labels the last frame drew along BottomAxis (0), LeftAxis (1) or DepthAxis (2).
    const QStringList& drawnLabels(int axis) const { return drawnLabels_[static_cast<std::size_t>(axis)]; }

    /// x on BottomAxis, y on DepthAxis, z on LeftAxis; the bounds of an empty mesh (minimum above
    /// maximum) put them back to 0..1.
    void meshBoundsChanged(const std::array<double, 6>& bounds) override;

    // The view.
    int Zoom() const { return view_.Zoom; }
    double Rotation() const { return view_.Rotation; }
    double Elevation() const { return view_.Elevation; }
    double HorizOffset() const { return view_.HorizOffset; }
    double VertOffset() const { return view_.VertOffset; }
    /// Zoom in per cent, kept within 1..300.
    void SetZoom(int zoom);
    /// Degrees, brought into 0..360.
    void SetRotation(double degrees);
    /// Degrees, brought into -180..180 and kept within -90..90 (from below to from above).
    void SetElevation(double degrees);
    void SetOffsets(double horizontal, double vertical);
    bool EqualAxisScale() const { return equalScale_; }
    /// The three axes take the same pixels per unit.
    void SetEqualAxisScale(bool on);
    /// Walls on the far sides of the box.
    bool View3DWalls = true;
    /// Space around the box's plot rectangle, pixels.
    Chart3DMargins Margins;

    // Lights (applied at the start of every frame; the after-draw handler may change them and call
    // applyLights()).
    ChartLight Light;
    ChartLight Light1;
    /// Fraction 0..1 of the materials' shininess.
    double Shininess = 0.05;
    /// Light and Light1 into OpenGL now (inside a drawing only).
    void applyLights();

    /// Draws inside the box after the chart, on the canvas of this frame (context current, the
    /// chart's matrices loaded, depth test on, lighting as set). Unset: an empty box.
    std::function<void(GLCanvas3D&)> OnAfterDraw;

    /// Asks for a new frame (coalesced until the next paint); never draws itself.
    void Repaint() { update(); }
    /// Frames painted on screen so far.
    int paintCount() const { return paintCount_; }

    /// The chart drawn into a picture of w x h pixels through a framebuffer object in the chart's
    /// context (a private off-screen one while the widget has none yet), after-draw handler
    /// included. A null image, with the reason in `reason`, when OpenGL cannot draw it.
    QImage renderToImage(int w, int h, QString* reason = nullptr);
    /// The chart as the screen shows it, drawn into a picture of w x h pixels: margins, view offsets
    /// and label fonts stretch with the picture, so the model fills the same share of it as of the
    /// widget. The view (zoom, rotation, offsets) is left as it was.
    QImage renderScaledImage(int w, int h, QString* reason = nullptr);

    /// Why OpenGL cannot draw this chart; empty when it can (known once the widget has a context).
    const QString& glProblem() const { return glProblem_; }

    /// The axis box of the widget's current size.
    Chart3DLayout layout() const;
    /// The view options and projection of the widget's current size.
    View3DOptions viewOptions() const { return view_; }
    /// During a drawing: the box and the projection of that drawing.
    const Chart3DLayout& frameLayout() const { return frameLayout_; }
    const SceneProjection& frameProjection() const { return frameProjection_; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    Chart3DLayout layoutFor(int w, int h) const;
    /// One frame into the bound framebuffer of w x h pixels: OpenGL part.
    void drawScene(GLCanvas3D& canvas, int w, int h);
    /// Labels and titles over the frame just drawn.
    void drawLabels(QPainter& painter) const;
    void drawWalls(const Chart3DLayout& l, const SceneProjection& s);
    void resetGlState();
    bool ensurePrivateContext(QString& reason);
    void releasePrivateContext();

    View3DOptions view_;
    bool equalScale_ = false;
    QString glProblem_;
    int paintCount_ = 0;
    bool drawing_ = false;
    double labelScale_ = 1.0; // label fonts of a stretched picture (renderScaledImage)
    mutable std::array<QStringList, 3> drawnLabels_; // by drawLabels
    Chart3DLayout frameLayout_;
    SceneProjection frameProjection_;
    GLCanvas3D canvas_; // of the widget's context

    // A private context for pictures while the widget has none of its own.
    std::unique_ptr<QOffscreenSurface> privateSurface_;
    std::unique_ptr<QOpenGLContext> privateContext_;
    std::unique_ptr<GLCanvas3D> privateCanvas_;

    // Mouse dragging.
    Qt::MouseButton dragButton_ = Qt::NoButton;
    QPoint dragStart_;
    View3DOptions dragStartView_;
};

} // namespace qv
