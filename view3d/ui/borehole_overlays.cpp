#include "view3d/ui/borehole_overlays.h"

#include "charts/ui/qt_color.h"
#include "core/style_text.h"
#include "view3d/borehole_scene.h"
#include "view3d/model_data.h"
#include "view3d/ui/canvas_primitives.h"
#include "view3d/ui/gl_canvas3d.h"

#include <QPainter>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The colour-scale strip keeps its texture beside the boreholes' textures.
constexpr int MaxBoreholeTextures = GLCanvas3D::TextureCacheSize - 1;

float3d screenPoint(const ChartAxes3D& axes, const Vec3& p) {
    float3d s;
    s.x = axes.Bottom.Position(p.x);
    s.y = axes.Left.Position(p.z);
    s.z = axes.Depth.Position(p.y);
    return s;
}

float3d asPoint(const Vec3& v) {
    float3d p;
    p.x = v.x;
    p.y = v.y;
    p.z = v.z;
    return p;
}

CanvasPen logPen(const carotagedata& c) {
    CanvasPen pen;
    pen.color = c.color;
    SeriesStyle style;
    if (!c.seriesstyle.empty() && ApplySeriesStyleText(style, c.seriesstyle)) {
        pen.color = style.linePen.color;
        pen.width = std::max(1, style.linePen.width);
        pen.style = static_cast<CanvasPenStyle>(std::clamp(style.linePen.style, 0, 5));
    }
    return pen;
}

double pixelLength(const AxisMapping& a) { return std::fabs(a.LastPixel - a.FirstPixel); }

/// Layer by layer, the section's colours of a column that follows the section's own scale: a new
/// colour range or log scale of the section leaves the colour table as it was but changes these.
arofintM sectionColours(const SectionColorSource& colors, const carotagedata& c) {
    arofintM out;
    for (std::size_t at = 0; at < c.shown.size(); at += 2) {
        const double v = c.shown[at].im;
        out.push_back(colors.ValueToSectionColor(c.tolog ? std::exp(v) : v));
    }
    return out;
}

} // namespace

BoreholeOverlays3D::BoreholeOverlays3D(ModelScene3D& scene, const std::vector<carotagedata>& boreholes,
                                       const bckg& plan)
    : scene_(scene), boreholes_(boreholes), plan_(plan) {
    scene_.setOverlayPass(SceneOverlay::Boreholes, [this](SceneFrame& f) { DrawBoreholes3D(f); });
    scene_.setOverlayPass(SceneOverlay::XYBackground, [this](SceneFrame& f) { DrawXYBackground3D(f); });
}

BoreholeOverlays3D::~BoreholeOverlays3D() {
    scene_.setOverlayPass(SceneOverlay::Boreholes, nullptr);
    scene_.setOverlayPass(SceneOverlay::XYBackground, nullptr);
}

QImage BoreholeOverlays3D::paintColumn(SceneFrame& f, const carotagedata& c, complex scale, int side) const {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    const arofintM& table = f.colors.ColorScaleBitmap();
    const bool ownScale = c.kind == 3 && IsCurrentBaseParam(f.model, c.dataindex);
    for (const LayerRows& band : ColumnLayerRows(c, side)) {
        const std::size_t at = 2 * band.layer;
        const QRect rows(0, std::min(band.top, band.bottom), side, std::abs(band.bottom - band.top) + 1);
        if (c.kind == 2) {
            const TColor colour = at < c.colors.size() ? c.colors[at] : 0;
            const int pattern = at < c.patterns.size() ? c.patterns[at] : 0;
            painter.fillRect(rows, Qt::white);
            painter.fillRect(rows, LayerBrush ? LayerBrush(pattern, colour) : QBrush(toQColor(colour)));
            continue;
        }
        double value = at < c.shown.size() ? c.shown[at].im : 0.0;
        TColor colour = 0xFFFFFF;
        if (ownScale) {
            colour = f.colors.ValueToSectionColor(c.tolog ? std::exp(value) : value);
        } else if (!table.empty()) {
            const double span = std::fabs(scale.im - scale.re);
            const double k = span > 0.0 ? (scale.im - value) * static_cast<double>(table.size()) / span : 0.0;
            const double last = static_cast<double>(table.size() - 1);
            colour = table[static_cast<std::size_t>(std::isfinite(k) ? std::clamp(std::round(k), 0.0, last) : 0.0)];
        }
        painter.fillRect(rows, toQColor(colour));
    }
    painter.end();
    // The canvas uploads a picture bottom row first: mirrored, the column's top lies at texture
    // row 0, where the tube's top corners take their texture.
    return image.mirrored(false, true);
}

void BoreholeOverlays3D::DrawBoreholes3D(SceneFrame& f) {
    if (boreholes_.empty()) return;
    const ChartAxes3D& axes = f.axes;
    const int side = std::max(1, static_cast<int>(std::lround(pixelLength(axes.Left))));
    // A new height in pixels (a resize or zoom), a new list or new section colours: every texture is
    // painted again.
    if (textures_.size() != boreholes_.size() || paintedSide_ != side ||
        paintedTable_ != f.colors.ColorScaleBitmap()) {
        textures_.assign(boreholes_.size(), QImage());
        painted_.assign(boreholes_.size(), PaintKey{});
        paintedTable_ = f.colors.ColorScaleBitmap();
        paintedSide_ = side;
        f.canvas.releaseTextures();
    }
    const bool texture1D = glIsEnabled(GL_TEXTURE_1D) == GL_TRUE;
    int textured = 0;
    for (std::size_t i = 0; i < boreholes_.size(); ++i) {
        const carotagedata& c = boreholes_[i];
        const complex scale = SharedHoleScale(boreholes_, i);
        const BoreholeAxis axis = HoleAxis(c);
        if (c.kind == 0) {
            glDisable(GL_TEXTURE_1D);
            f.canvas.Pen = logPen(c);
            const double width = (axes.Bottom.Maximum - axes.Bottom.Minimum) * c.widthpct / 100.0 * 2.0;
            const std::vector<Vec3> points = LogPoints3D(c, scale, width);
            for (std::size_t k = 0; k < points.size(); ++k) {
                const float3d s = screenPoint(axes, points[k]);
                if (k == 0) f.canvas.MoveTo3D(s.x, s.y, s.z);
                else f.canvas.LineTo3D(s.x, s.y, s.z);
            }
            glEnable(GL_TEXTURE_1D);
            continue;
        }
        const float3d top = screenPoint(axes, axis.top), bottom = screenPoint(axes, axis.bottom);
        const double r = (pixelLength(axes.Bottom) + pixelLength(axes.Depth)) * c.widthpct / 100.0 / 2.0;
        QImage& texture = textures_[i];
        if (textured < MaxBoreholeTextures) {
            ++textured;
            const bool ownScale = c.kind == 3 && IsCurrentBaseParam(f.model, c.dataindex);
            PaintKey key{c.kind, c.curve, c.shown, c.colors, c.patterns, c.dataindex, c.tolog, scale, ownScale,
                         ownScale ? sectionColours(f.colors, c) : arofintM{}};
            if (texture.height() != side || !(painted_[i] == key)) {
                painted_[i] = std::move(key);
                texture = paintColumn(f, c, scale, side);
                ++texturesPainted_;
            }
        }
        f.canvas.Pen.style = CanvasPenStyle::Clear;
        f.canvas.Brush.style = CanvasBrushStyle::Clear;
        f.canvas.Brush.color = 0xFFFFFF;
        f.canvas.Brush.transparentColor = -1;
        f.canvas.Brush.bitmap = texture;
        const auto quads = TubeCorners({top.x, top.y, top.z}, {bottom.x, bottom.y, bottom.z}, r);
        for (int v = 0; v < static_cast<int>(quads.size()); ++v) {
            const auto& q = quads[static_cast<std::size_t>(v)];
            const Vec3 n = PlaneUnitNormal(q[0].x, q[0].y, q[0].z, q[1].x, q[1].y, q[1].z, q[2].x, q[2].y, q[2].z);
            DrawTiledQuad(f.canvas, asPoint(q[0]), asPoint(q[1]), asPoint(q[2]), asPoint(q[3]), side, v,
                          TubeSegmentCount, {-n.x, -n.y, -n.z});
        }
        f.canvas.Brush.bitmap = QImage();
        f.canvas.Brush.style = CanvasBrushStyle::Solid;
    }
    if (texture1D) glEnable(GL_TEXTURE_1D);
    else glDisable(GL_TEXTURE_1D);
    f.canvas.Pen.width = 1;
    f.canvas.Pen.style = CanvasPenStyle::Solid;
}

void BoreholeOverlays3D::DrawXYBackground3D(SceneFrame& f) {
    const QImage picture = PlanPicture ? PlanPicture() : QImage();
    if (picture.isNull()) return;
    GLint driverLimit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverLimit);
    const PlanTextureSize size = PlanTextureFor(picture.width(), picture.height(), driverLimit);
    if (size.side == 0) return;
    // The square picture is kept while its source is the same, so its texture stays cached.
    if (planSquare_.isNull() || planSource_ != picture.cacheKey() || planLimit_ != driverLimit) {
        planSquare_ = QImage(size.side, size.side, QImage::Format_RGB32);
        planSquare_.fill(Qt::black);
        QPainter painter(&planSquare_);
        painter.drawImage(QRect(0, 0, size.width, size.height), picture);
        painter.end();
        planSource_ = picture.cacheKey();
        planLimit_ = driverLimit;
    }
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.9f);
    f.canvas.Pen.style = CanvasPenStyle::Clear;
    f.canvas.Brush.style = CanvasBrushStyle::Solid;
    f.canvas.Brush.color = 0xFFFFFF;
    aroffloat3dM corners;
    for (const float3d& c : plan_.corners) corners.push_back(screenPoint(f.axes, {c.x, c.y, c.z}));
    const Vec3 n = PlaneUnitNormal(corners[0].x, corners[0].y, corners[0].z, corners[1].x, corners[1].y,
                                   corners[1].z, corners[2].x, corners[2].y, corners[2].z);
    // The picture sits at the top left of the square, whose top is texture row 1 once uploaded.
    const arofcomplexM coords{{0.0, 1.0}, {size.u, 1.0}, {size.u, 1.0 - size.v}, {0.0, 1.0 - size.v}};
    DrawTexturedPolygon(f.canvas, corners, coords, n, 0, planSquare_, plan_.transparentcolor);
    f.canvas.Brush.bitmap = QImage();
    f.canvas.Brush.transparentColor = -1;
    f.canvas.Pen.style = CanvasPenStyle::Solid;
    glDisable(GL_ALPHA_TEST);
}

} // namespace qv
