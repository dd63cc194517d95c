#include "view3d/ui/chart3d.h"

#include "charts/ui/gl_format.h"
#include "charts/ui/qt_color.h"

#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QWheelEvent>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr int MinZoom = 1, MaxZoom = 300, ZoomStep = 2;
constexpr double DegreesPerPixel = 0.5;
const QColor WallColor(240, 240, 240);
const QColor WallEdgeColor(150, 150, 150);

QFont fontOf(const FontStyle& f, qreal scale) {
    QFont font(QString::fromStdString(f.name));
    font.setPointSizeF(std::max(1, f.size) * scale);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

/// Picture position (y down) of a canvas point.
QPointF pictureOf(const SceneProjection& s, const float3d& canvasPoint) {
    std::array<double, 3> w{0.0, 0.0, 0.0};
    ProjectPoint(s, float3d{canvasPoint.x, -canvasPoint.y, -canvasPoint.z, 0.0, 0}, w);
    return {w[0], s.viewport[1] + s.viewport[3] - w[1]};
}

/// Decimals that show the ticks of a step apart.
int decimalsFor(double step) {
    if (!(step > 0.0)) return 0;
    return std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 10);
}

AxisRange rangeOf(const AxisStyle& a) { return {a.minimum, a.maximum, a.inverted != 0}; }

void initAxis(AxisStyle& a, const char* title, bool inverted) {
    a.title = title;
    a.inverted = inverted ? 1 : 0;
    a.minimum = 0.0;
    a.maximum = 1.0;
}

} // namespace

Chart3D::Chart3D(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(LegacyGlFormat());
    setMinimumSize(40, 40);
    initAxis(BottomAxis, "X", false);
    // Depths grow downwards: the surface is at the top of the box.
    initAxis(LeftAxis, "Z", true);
    initAxis(DepthAxis, "Y", false);
}

Chart3D::~Chart3D() {
    if (context() && isValid()) {
        makeCurrent();
        canvas_.releaseTextures();
        doneCurrent();
    }
    releasePrivateContext();
}

void Chart3D::SetAxisRange(AxisStyle& axis, double minimum, double maximum) {
    if (minimum > maximum) std::swap(minimum, maximum);
    axis.minimum = minimum;
    axis.maximum = maximum;
    axis.automatic = 0;
}

void Chart3D::meshBoundsChanged(const std::array<double, 6>& bounds) {
    AxisStyle* axes[3] = {&BottomAxis, &DepthAxis, &LeftAxis}; // x, y, z
    for (int a = 0; a < 3; ++a) {
        double lo = bounds[2 * a], hi = bounds[2 * a + 1];
        // An empty mesh scans no node and leaves +1e30 / -1e30: an empty box shows 0..1 instead.
        if (lo > hi || !std::isfinite(lo) || !std::isfinite(hi)) {
            lo = 0.0;
            hi = 1.0;
        }
        SetAxisRange(*axes[a], lo, hi);
    }
    Repaint();
}

void Chart3D::SetZoom(int zoom) {
    view_.Zoom = std::clamp(zoom, MinZoom, MaxZoom);
    Repaint();
}

void Chart3D::SetRotation(double degrees) {
    if (!std::isfinite(degrees)) return;
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0.0) degrees += 360.0;
    view_.Rotation = degrees;
    Repaint();
}

void Chart3D::SetElevation(double degrees) {
    if (!std::isfinite(degrees)) return;
    degrees = std::fmod(degrees, 360.0);
    if (degrees > 180.0) degrees -= 360.0;
    if (degrees < -180.0) degrees += 360.0;
    view_.Elevation = std::clamp(degrees, -90.0, 90.0);
    Repaint();
}

void Chart3D::SetOffsets(double horizontal, double vertical) {
    if (!std::isfinite(horizontal) || !std::isfinite(vertical)) return;
    view_.HorizOffset = horizontal;
    view_.VertOffset = vertical;
    Repaint();
}

void Chart3D::SetEqualAxisScale(bool on) {
    equalScale_ = on;
    Repaint();
}

Chart3DLayout Chart3D::layoutFor(int w, int h) const {
    return LayoutChart3D(w, h, Margins, rangeOf(BottomAxis), rangeOf(LeftAxis), rangeOf(DepthAxis), equalScale_);
}

Chart3DLayout Chart3D::layout() const {
    const qreal dpr = devicePixelRatioF();
    return layoutFor(static_cast<int>(std::lround(width() * dpr)), static_cast<int>(std::lround(height() * dpr)));
}

void Chart3D::initializeGL() {
    glProblem_ = LegacyGlProblem(context());
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        canvas_.releaseTextures();
        doneCurrent();
    });
}

void Chart3D::paintGL() {
    ++paintCount_;
    const qreal dpr = devicePixelRatioF();
    const int w = static_cast<int>(std::lround(width() * dpr)), h = static_cast<int>(std::lround(height() * dpr));
    if (!glProblem_.isEmpty()) {
        QOpenGLFunctions* f = context()->functions();
        f->glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT);
        QPainter painter(this);
        painter.setPen(Qt::black);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, glProblem_);
        return;
    }
    drawScene(canvas_, w, h);
    QPainter painter(this);
    painter.setWorldTransform(QTransform::fromScale(1.0 / dpr, 1.0 / dpr));
    drawLabels(painter);
}

void Chart3D::resetGlState() {
    // The labels' painter leaves its own programs and buffers bound; fixed-function drawing needs
    // none of them.
    QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
    f->glUseProgram(0);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    f->glActiveTexture(GL_TEXTURE0);
    for (GLenum cap : {GL_BLEND, GL_LIGHTING, GL_LIGHT0, GL_LIGHT1, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_CULL_FACE,
                       GL_ALPHA_TEST, GL_LINE_STIPPLE, GL_POLYGON_OFFSET_FILL, GL_SCISSOR_TEST, GL_STENCIL_TEST,
                       GL_COLOR_MATERIAL, GL_FOG})
        glDisable(cap);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Normals pass the zoom's scaling: OpenGL must make them unit again for the lighting.
    glEnable(GL_NORMALIZE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glShadeModel(GL_FLAT);
    glLineWidth(1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
}

void Chart3D::drawScene(GLCanvas3D& canvas, int w, int h) {
    drawing_ = true;
    resetGlState();
    glViewport(0, 0, w, h);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The picture stays opaque whatever is blended into it: the widget's frame is composed into
    // the window, and pictures are read as premultiplied colours.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);

    frameLayout_ = layoutFor(w, h);
    frameProjection_ = MakeSceneProjection(frameLayout_, view_);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(frameProjection_.projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(frameProjection_.modelView.data());
    canvas.beginFrame(w, h, frameProjection_);

    if (View3DWalls) drawWalls(frameLayout_, frameProjection_);
    applyLights();
    if (OnAfterDraw) OnAfterDraw(canvas);

    canvas.UnbindBrushBitmap();
    for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_LIGHTING, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_CULL_FACE,
                       GL_ALPHA_TEST, GL_LINE_STIPPLE, GL_POLYGON_OFFSET_FILL})
        glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    drawing_ = false;
}

void Chart3D::drawWalls(const Chart3DLayout& l, const SceneProjection& s) {
    const double xs[2] = {l.left, l.right}, ys[2] = {l.top, l.bottom}, zs[2] = {0.0, l.depth};
    // Per axis the two faces of the box across it; the far one is a wall.
    // Corner (u, v) of the face at `side` across `axis`, u and v the two free coordinates.
    auto corner = [&](int axis, int side, int u, int v) -> float3d {
        switch (axis) {
        case 0: return {xs[side], ys[u], zs[v], 0.0, 0};
        case 1: return {xs[u], ys[side], zs[v], 0.0, 0};
        default: return {xs[u], ys[v], zs[side], 0.0, 0};
        }
    };
    for (int axis = 0; axis < 3; ++axis) {
        double depth[2];
        for (int side = 0; side < 2; ++side) {
            const float3d a = corner(axis, side, 0, 0), b = corner(axis, side, 1, 1);
            std::array<double, 3> w{0.0, 0.0, 0.0};
            ProjectPoint(s, float3d{(a.x + b.x) / 2, -(a.y + b.y) / 2, -(a.z + b.z) / 2, 0.0, 0}, w);
            depth[side] = w[2];
        }
        const int side = depth[1] > depth[0] ? 1 : 0;
        const float3d q[4] = {corner(axis, side, 0, 0), corner(axis, side, 0, 1), corner(axis, side, 1, 1),
                              corner(axis, side, 1, 0)};
        auto quad = [&q](GLenum mode, const QColor& colour) {
            glColor4ub(static_cast<GLubyte>(colour.red()), static_cast<GLubyte>(colour.green()),
                       static_cast<GLubyte>(colour.blue()), 255);
            glBegin(mode);
            for (const float3d& p : q) glVertex3d(p.x, -p.y, -p.z);
            glEnd();
        };
        // The fill sits a little behind its own plane, so edges and whatever lies on the wall show.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
        quad(GL_QUADS, WallColor);
        glDisable(GL_POLYGON_OFFSET_FILL);
        quad(GL_LINE_LOOP, WallEdgeColor);
    }
}

void Chart3D::applyLights() {
    const bool any = Light.Visible || Light1.Visible;
    if (!any) {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        return;
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const auto viewer = ViewerModelView(frameLayout_, view_);
    glLoadMatrixd(viewer.data());
    const GLenum ids[2] = {GL_LIGHT0, GL_LIGHT1};
    const ChartLight* lights[2] = {&Light, &Light1};
    for (int i = 0; i < 2; ++i) {
        if (!lights[i]->Visible) {
            glDisable(ids[i]);
            continue;
        }
        const auto& p = lights[i]->Position;
        const GLfloat position[4] = {static_cast<GLfloat>(p[0]), static_cast<GLfloat>(-p[1]),
                                     static_cast<GLfloat>(-p[2]), lights[i]->UseDirection ? 0.0f : 1.0f};
        const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
        const GLfloat diffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};
        const GLfloat specular[4] = {0.3f, 0.3f, 0.3f, 1.0f};
        glLightfv(ids[i], GL_POSITION, position);
        glLightfv(ids[i], GL_AMBIENT, ambient);
        glLightfv(ids[i], GL_DIFFUSE, diffuse);
        glLightfv(ids[i], GL_SPECULAR, specular);
        glEnable(ids[i]);
    }
    glPopMatrix();
    // The faces' colours are their materials; no light but the chart's own.
    const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    const GLfloat materialSpecular[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, materialSpecular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLfloat>(std::clamp(Shininess, 0.0, 1.0) * 128.0));
    glEnable(GL_LIGHTING);
}

void Chart3D::drawLabels(QPainter& painter) const {
    const Chart3DLayout& l = frameLayout_;
    const SceneProjection& s = frameProjection_;
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const AxisStyle* axes[3] = {&BottomAxis, &LeftAxis, &DepthAxis};
    const AxisMapping* maps[3] = {&l.axes.Bottom, &l.axes.Left, &l.axes.Depth};
    for (int a = 0; a < 3; ++a) {
        const AxisStyle& style = *axes[a];
        drawnLabels_[static_cast<std::size_t>(a)].clear();
        if (!style.visible) continue;
        const AxisLabelEdge edge = ChooseAxisLabelEdge(a, l, s);
        const QPointF from = pictureOf(s, edge.from), to = pictureOf(s, edge.to);
        const QPointF out(edge.outX, edge.outY);
        if (style.axisPen.visible) {
            painter.setPen(QPen(toQColor(style.axisPen.color), std::max(1, style.axisPen.width)));
            painter.drawLine(from, to);
        }
        double extent = 0.0; // how far the labels reach out from the edge
        if (style.labels) {
            painter.setFont(fontOf(style.labelsFont, scale * labelScale_));
            const QFontMetricsF metrics(painter.font());
            const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
            const arofdoubleM ticks =
                AxisTickValues(style.minimum, style.maximum, length, a == 1 ? 2.5 * metrics.height() : 70.0);
            const int decimals = decimalsFor(ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0);
            for (double v : ticks) {
                float3d p = edge.from;
                const double at = maps[a]->Position(v);
                if (a == 0) p.x = at;
                if (a == 1) p.y = at;
                if (a == 2) p.z = at;
                const QPointF tick = pictureOf(s, p);
                painter.setPen(toQColor(style.ticksPen.color));
                painter.drawLine(tick, tick + out * style.tickLength);
                // "+ 0.0" keeps a negated 0 from reading "-0".
                const QString text = QString::number((a == 1 ? LeftLabelFactor * v : v) + 0.0, 'f', decimals);
                drawnLabels_[static_cast<std::size_t>(a)] << text;
                const QSizeF size = metrics.size(Qt::TextSingleLine, text);
                const double half = std::abs(out.x()) * size.width() / 2 + std::abs(out.y()) * size.height() / 2;
                const double reach = style.tickLength + 3.0 + half;
                extent = std::max(extent, reach + half);
                const QPointF centre = tick + out * reach;
                painter.setPen(toQColor(style.labelsFont.color));
                painter.drawText(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size),
                                 Qt::AlignCenter, text);
            }
        }
        if (style.titleVisible && !style.title.empty()) {
            painter.setFont(fontOf(style.titleFont, scale * labelScale_));
            const QFontMetricsF metrics(painter.font());
            const QString text = QString::fromStdString(style.title);
            const QSizeF size = metrics.size(Qt::TextSingleLine, text);
            const double half = std::abs(out.x()) * size.width() / 2 + std::abs(out.y()) * size.height() / 2;
            const QPointF centre = (from + to) / 2 + out * (std::max(extent, 6.0) + 4.0 + half);
            painter.setPen(toQColor(style.titleFont.color));
            painter.drawText(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), Qt::AlignCenter,
                             text);
        }
    }
}

bool Chart3D::ensurePrivateContext(QString& reason) {
    if (privateContext_) {
        reason = glProblem_;
        return glProblem_.isEmpty();
    }
    privateSurface_ = std::make_unique<QOffscreenSurface>();
    privateSurface_->setFormat(format());
    privateSurface_->create();
    privateContext_ = std::make_unique<QOpenGLContext>();
    privateContext_->setFormat(format());
    if (!privateSurface_->isValid() || !privateContext_->create() ||
        !privateContext_->makeCurrent(privateSurface_.get())) {
        glProblem_ = QStringLiteral("no OpenGL context");
    } else {
        glProblem_ = LegacyGlProblem(privateContext_.get());
        privateCanvas_ = std::make_unique<GLCanvas3D>();
    }
    reason = glProblem_;
    return glProblem_.isEmpty();
}

void Chart3D::releasePrivateContext() {
    if (privateContext_ && privateSurface_ && privateCanvas_ && privateContext_->makeCurrent(privateSurface_.get())) {
        privateCanvas_->releaseTextures();
        privateContext_->doneCurrent();
    }
    privateCanvas_.reset();
    privateContext_.reset();
    privateSurface_.reset();
}

QImage Chart3D::renderToImage(int w, int h, QString* reason) {
    QString why;
    auto fail = [&](const QString& text) {
        if (reason) *reason = text;
        return QImage();
    };
    if (drawing_) return fail(QStringLiteral("the 3D view is being drawn"));
    if (w < 1 || h < 1) return fail(QStringLiteral("empty picture"));
    const bool own = context() && isValid();
    GLCanvas3D* canvas = &canvas_;
    if (own) {
        makeCurrent();
        if (!glProblem_.isEmpty()) {
            doneCurrent();
            return fail(glProblem_);
        }
    } else {
        if (!ensurePrivateContext(why)) return fail(why);
        if (!privateContext_->makeCurrent(privateSurface_.get())) return fail(QStringLiteral("no OpenGL context"));
        canvas = privateCanvas_.get();
    }
    QImage image;
    {
        QOpenGLFramebufferObjectFormat fboFormat;
        fboFormat.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        QOpenGLFramebufferObject fbo(w, h, fboFormat);
        if (!fbo.isValid()) {
            why = QStringLiteral("no OpenGL framebuffer of %1 x %2 pixels").arg(w).arg(h);
        } else {
            fbo.bind();
            drawScene(*canvas, w, h);
            {
                QOpenGLPaintDevice device(w, h);
                QPainter painter(&device);
                drawLabels(painter);
            }
            image = fbo.toImage();
            fbo.release();
        }
    }
    if (own)
        doneCurrent();
    else
        privateContext_->doneCurrent();
    if (image.isNull()) return fail(why.isEmpty() ? QStringLiteral("the picture could not be read") : why);
    if (reason) reason->clear();
    return image;
}

QImage Chart3D::renderScaledImage(int w, int h, QString* reason) {
    const qreal dpr = devicePixelRatioF();
    const double fx = w / std::max(1.0, width() * dpr), fy = h / std::max(1.0, height() * dpr);
    const Chart3DMargins margins = Margins;
    const View3DOptions view = view_;
    Margins.left = static_cast<int>(std::lround(margins.left * fx));
    Margins.right = static_cast<int>(std::lround(margins.right * fx));
    Margins.top = static_cast<int>(std::lround(margins.top * fy));
    Margins.bottom = static_cast<int>(std::lround(margins.bottom * fy));
    view_.HorizOffset *= fx;
    view_.VertOffset *= fy;
    labelScale_ = std::min(fx, fy);
    QImage image = renderToImage(w, h, reason);
    Margins = margins;
    view_ = view;
    labelScale_ = 1.0;
    return image;
}

void Chart3D::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        dragButton_ = event->button();
        dragStart_ = event->position().toPoint();
        dragStartView_ = view_;
        event->accept();
        return;
    }
    QOpenGLWidget::mousePressEvent(event);
}

void Chart3D::mouseMoveEvent(QMouseEvent* event) {
    if (dragButton_ == Qt::NoButton || !(event->buttons() & dragButton_)) {
        QOpenGLWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint d = event->position().toPoint() - dragStart_;
    if (dragButton_ == Qt::LeftButton) {
        SetRotation(dragStartView_.Rotation + d.x() * DegreesPerPixel);
        SetElevation(dragStartView_.Elevation + d.y() * DegreesPerPixel);
    } else {
        // From where the last move left the picture, not from the centre again.
        SetOffsets(dragStartView_.HorizOffset + d.x(), dragStartView_.VertOffset + d.y());
    }
    event->accept();
}

void Chart3D::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == dragButton_) dragButton_ = Qt::NoButton;
    QOpenGLWidget::mouseReleaseEvent(event);
}

void Chart3D::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        QOpenGLWidget::wheelEvent(event);
        return;
    }
    const int steps = std::max(1, std::abs(delta) / 120);
    SetZoom(view_.Zoom + (delta > 0 ? 1 : -1) * steps * ZoomStep);
    event->accept();
}

} // namespace qv
