/*
 * Builds chart objects for the boreholes of a project and keeps them in step with the model
 * section. The object at an index of objects_ belongs to the borehole at the same index of the
 * list, so drawing first checks that both still match. DrawBoreholesOnSection then works out each
 * visible borehole's column and fills its curve or repaints its picture. Range changes, resizes
 * and pictures of the wrong size all meet in scheduleRedraw, which folds them into one later
 * redraw. Mouse moves go the other way, from a pixel back through the picture's transform to a
 * depth and its layer.
 */
#include "layout/ui/section_boreholes.h"

#include "charts/ui/chart_point_series.h"
#include "charts/ui/model_section_2d.h"
#include "core/numerics.h"
#include "layout/borehole_columns.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <numbers>

namespace qv {

// ---- the column picture ----

BoreholeColumnItem::BoreholeColumnItem(QCustomPlot* plot) : QCPAbstractItem(plot) {}

// The fixed format makes each pixel one QRgb, which the cast of the scan line relies on. The mask
// ignores alpha: 0xFFFFFFFF becomes fully transparent, while 0xFFFEFFFF is kept.
void BoreholeColumnItem::setPicture(const QImage& picture) {
    picture_ = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
        for (int x = 0; x < picture_.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF) line[x] = 0;
    }
}

// Turns a point about the borehole's top, then converts it to pixels. With an angle of 90, offset
// 0 and depth 10 it lies at x = axis - 10, y = surface. The value 123456789.0 counts as no turn.
QPointF BoreholeColumnItem::pixelOf(double offset, double depth) const {
    const double t = angle == 123456789.0 ? 0.0 : angle * std::numbers::pi / 180.0;
    const double x = axis + offset * std::cos(t) - depth * std::sin(t);
    const double y = surface + offset * std::sin(t) + depth * std::cos(t);
    QCPAxisRect* rect = clipAxisRect();
    if (!rect) return {};
    return {rect->axis(QCPAxis::atBottom)->coordToPixel(x), rect->axis(QCPAxis::atLeft)->coordToPixel(y)};
}

// Measures the unturned column; fabs allows for axes that run in either direction. The cap of
// 10000 bounds the memory of a picture when the section is zoomed far in.
QSize BoreholeColumnItem::pixelSize() const {
    QCPAxisRect* rect = clipAxisRect();
    if (!rect) return {};
    QCPAxis* h = rect->axis(QCPAxis::atBottom);
    QCPAxis* v = rect->axis(QCPAxis::atLeft);
    const double w = std::fabs(h->coordToPixel(axis + right) - h->coordToPixel(axis + left));
    const double ht = std::fabs(v->coordToPixel(surface + bottom) - v->coordToPixel(surface + top));
    return {static_cast<int>(std::lround(std::min(w, 10000.0))), static_cast<int>(std::lround(std::min(ht, 10000.0)))};
}

// Maps the picture's corners to the column's corners, so both lists must run in the same order. A
// polygon made from a rectangle is closed and has five points, hence mid(0, 4). The all-zero
// matrix returned on failure cannot be inverted, which pictureAt reads as outside.
QTransform BoreholeColumnItem::pictureTransform() const {
    QTransform t;
    const QPolygonF from(QRectF(0, 0, picture_.width(), picture_.height()));
    QPolygonF to;
    to << pixelOf(left, top) << pixelOf(right, top) << pixelOf(right, bottom) << pixelOf(left, bottom);
    if (!QTransform::quadToQuad(QPolygonF(from.mid(0, 4)), to, t)) return QTransform(0, 0, 0, 0, 0, 0);
    return t;
}

std::optional<QPointF> BoreholeColumnItem::pictureAt(const QPointF& pixel) const {
    if (picture_.isNull() || !visible()) return std::nullopt;
    bool invertible = false;
    const QPointF p = pictureTransform().inverted(&invertible).map(pixel);
    // The upper bounds are excluded, so cutting the result down to whole numbers gives an existing
    // column and row.
    if (!invertible || p.x() < 0 || p.y() < 0 || p.x() >= picture_.width() || p.y() >= picture_.height())
        return std::nullopt;
    return p;
}

// A negative distance tells QCustomPlot that the item is not hit, so clicks never select a column.
double BoreholeColumnItem::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

void BoreholeColumnItem::draw(QCPPainter* painter) {
    if (picture_.isNull()) return;
    const QSize want = pixelSize();
    // One pixel of tolerance keeps rounding from asking for a redraw again and again: 101 against
    // 100 passes, 102 does not. The present picture is still drawn, stretched, until the new one
    // is ready.
    if (resized && (std::abs(want.width() - picture_.width()) > 1 || std::abs(want.height() - picture_.height()) > 1))
        resized();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The transform is combined with the painter's own rather than replacing it, so a scale
    // already set on the painter still applies.
    painter->setWorldTransform(pictureTransform(), true);
    painter->drawImage(QPointF(0, 0), picture_);
    painter->restore();
}

// ---- the boreholes on the section ----

SectionBoreholes::SectionBoreholes(TTModelSection2d& section, std::function<arcar&()> boreholes, QObject* parent)
    : QObject(parent), section_(section), boreholes_(std::move(boreholes)) {
    section_.installEventFilter(this);
    // Without tracking, mouse moves arrive only while a button is held, and the layer hint would
    // not follow a free mouse.
    section_.setMouseTracking(true);
    // A new horizontal range rescales the columns, a new chart size repaints their pictures.
    connect(section_.xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] { scheduleRedraw(); });
}

SectionBoreholes::~SectionBoreholes() { freeObjects(); }

// Removing an object from the plot also deletes it. The QPointer members turn null if the plot has
// deleted one earlier, so nothing is freed twice.
void SectionBoreholes::freeObjects() {
    for (Objects& o : objects_) {
        if (o.series) section_.removePlottable(o.series);
        if (o.tool) section_.removeItem(o.tool);
    }
    objects_.clear();
}

void SectionBoreholes::RecreateBoreholeCharts() {
    freeObjects();
    arcar& list = boreholes_();
    objects_.resize(list.size());
    for (std::size_t j = 0; j < list.size(); ++j) {
        const carotagedata& c = list[j];
        auto* series = new ChartPointSeries(section_.xAxis, section_.yAxis);
        series->removeFromLegend();
        series->pointer = ChartPointSeries::Pointer::None;
        // New objects start hidden; ShowMarkedBoreholes or DrawBoreholesOnSection decides which
        // ones appear.
        series->setVisible(false);
        if (c.kind == 0) {
            series->drawLine = true;
            series->marksVisible = true;
            series->setPen(QPen(BoreholeColor(c.color), 0));
        } else {
            auto* tool = new BoreholeColumnItem(&section_);
            tool->setVisible(false);
            tool->resized = [this] { scheduleRedraw(); };
            objects_[j].tool = tool;
        }
        objects_[j].series = series;
    }
}

void SectionBoreholes::ClearBoreholes() {
    freeObjects();
    section_.replot(QCustomPlot::rpQueuedReplot);
}

void SectionBoreholes::ensureObjects() {
    // Objects of a list that was replaced underneath (a project read, a reset) are made again.
    const arcar& list = boreholes_();
    bool fits = objects_.size() == list.size();
    // A log has no column item and every other kind has one. An entry that changed from kind 0 to
    // 2 forces a rebuild, while a change from 2 to 3 can keep its item.
    for (std::size_t j = 0; fits && j < list.size(); ++j) fits = (list[j].kind == 0) == !objects_[j].tool;
    if (!fits) RecreateBoreholeCharts();
}

// Looks only at the plane, not at the horizontal position, and neither moves columns nor replots.
void SectionBoreholes::ShowMarkedBoreholes() {
    ensureObjects();
    const arcar& list = boreholes_();
    for (std::size_t j = 0; j < list.size(); ++j) {
        if (objects_[j].series) objects_[j].series->setVisible(list[j].onsection && list[j].kind == 0);
        if (objects_[j].tool) objects_[j].tool->setVisible(list[j].onsection);
    }
}

double SectionBoreholes::surfaceAt(double x) const {
    const ModelSectionData& d = section_.data();
    if (d.TopX.empty() || d.TopZ.size() < d.TopX.size()) return 0.0;
    return InterpXY(d.TopX, d.TopZ, x);
}

SectionColumnColours SectionBoreholes::colours() const {
    SectionColumnColours c;
    c.table = section_.data().Palette.Table;
    const ModelSectionData* d = &section_.data();
    // The function keeps a pointer into the section's data, so the colours are made afresh for
    // each drawing and not stored.
    c.modelColour = [d](double v) { return static_cast<int>(d->ValueToColor(v)); };
    return c;
}

void SectionBoreholes::DrawBoreholesOnSection(double xmin, double xmax) {
    if (xmin > xmax) std::swap(xmin, xmax);
    lastMin_ = xmin, lastMax_ = xmax;
    ensureObjects();
    arcar& list = boreholes_();
    SectionColumnColours colours = this->colours();
    for (std::size_t j = 0; j < list.size(); ++j) {
        carotagedata& c = list[j];
        Objects& o = objects_[j];
        const bool drawn = c.onsection && c.xsec >= xmin && c.xsec <= xmax;
        if (o.series) o.series->setVisible(drawn && c.kind == 0);
        if (o.tool) o.tool->setVisible(drawn);
        if (!drawn) continue;
        // Comes before the geometry below, which reads the column's edges from the same entry.
        SetColumnEdges(c, xmin, xmax);
        const complex limits = ColumnValueLimits(list, j, xmin, xmax, true);
        const double surface = surfaceAt(c.xsec);
        if (c.kind == 0) {
            // Rebuilt every time: a new width or range must reach the curve as it reaches columns.
            o.series->clear();
            o.series->setPen(QPen(BoreholeColor(c.color), 0));
            const arofcomplexM points = LogCurvePoints(c, limits, surface);
            for (std::size_t k = 0; k < points.size(); ++k)
                o.series->addPoint(points[k].re, points[k].im, k == 0 ? QString::fromStdString(c.caption) : QString());
            continue;
        }
        BoreholeColumnItem& tool = *o.tool;
        const complex span = ColumnDepthSpan(c);
        tool.axis = c.xsec;
        tool.surface = surface;
        // The item wants offsets from its axis: edges 90 and 110 of a borehole at 100 give -10 and
        // 10.
        tool.left = c.colEdges.re - c.xsec;
        tool.right = c.colEdges.im - c.xsec;
        tool.top = span.re;
        tool.bottom = span.im;
        tool.angle = c.angle != 0.0 ? c.angle : 0.0;
        // The colours object is shared by the whole loop, so this flag is set anew for each
        // column.
        colours.ownScale = c.kind == 3 && isShownParameter && isShownParameter(c.dataindex);
        // The size follows from the geometry set just above, so it must be read after it. A
        // picture painted at that size needs no stretching and does not set off another redraw.
        const QSize size = tool.pixelSize();
        tool.setPicture(PaintSectionColumn(c, size.width(), size.height(), limits, colours));
    }
    section_.replot(QCustomPlot::rpQueuedReplot);
}

void SectionBoreholes::RedrawBoreholesOnResize() {
    // Cleared first, so a request that comes up during the redraw is queued again, and a timer
    // still pending after a direct call finds nothing to do.
    redrawQueued_ = false;
    DrawBoreholesOnSection(section_.xAxis->range().lower, section_.xAxis->range().upper);
}

void SectionBoreholes::scheduleRedraw() {
    if (redrawQueued_ || objects_.empty()) return;
    redrawQueued_ = true;
    // Waits for the event loop, so pictures are not replaced while the chart is drawing them, and
    // a resize seen by the event filter has taken effect by then. Giving this object as context
    // drops the call if it is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (redrawQueued_) RedrawBoreholesOnResize();
    });
}

// The first lithology column in list order that lies under the mouse decides; later ones are not
// looked at.
void SectionBoreholes::ShowBoreholeLayerHint(const QPoint& pos) {
    arcar& list = boreholes_();
    for (std::size_t j = 0; j < objects_.size() && j < list.size(); ++j) {
        const carotagedata& c = list[j];
        BoreholeColumnItem* tool = objects_[j].tool;
        if (c.kind != 2 || !tool) continue;
        const std::optional<QPointF> at = tool->pictureAt(pos);
        // Left: coming back names the layer again.
        if (!at) {
            objects_[j].hintLayer = -1;
            continue;
        }
        // Scales the picture row to a depth: row 80 of 200 in a column from 0 to 50 gives 20.
        const double d = tool->top + at->y() / tool->picture().height() * (tool->bottom - tool->top);
        const int i = CurveSegmentAt(c.curve, d);
        if (i == objects_[j].hintLayer) return;
        objects_[j].hintLayer = i;
        const std::string text = LayerHintText(c, i);
        if (text.empty()) return;
        hintText_ = QString::fromStdString(text);
        // Qt leaves a tip with unchanged text where it is, so it is hidden first to make it appear
        // at the new position.
        QToolTip::hideText();
        QToolTip::showText(section_.mapToGlobal(pos), hintText_, &section_);
        return;
    }
}

bool SectionBoreholes::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &section_) {
        if (event->type() == QEvent::MouseMove && !objects_.empty())
            ShowBoreholeLayerHint(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::Resize)
            scheduleRedraw();
    }
    // The base filter returns false, so the section still handles these events itself.
    return QObject::eventFilter(watched, event);
}

const BoreholeColumnItem* SectionBoreholes::columnItem(std::size_t index) const {
    return index < objects_.size() ? objects_[index].tool.data() : nullptr;
}

const ChartPointSeries* SectionBoreholes::logSeries(std::size_t index) const {
    return index < objects_.size() ? objects_[index].series.data() : nullptr;
}

} // namespace qv
