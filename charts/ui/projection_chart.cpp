/*
 * Projects points and a wire from three dimensions onto the plane of a chart whose own axes are
 * hidden. New data go through fitBox, which finds the common box and scale, and then through
 * redraw, which projects everything again and ends in fitRanges. Turning the view needs a full
 * redraw because the projected coordinates change, while zooming and resizing only need new axis
 * ranges.
 */
#include "charts/ui/projection_chart.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace qv {

namespace {

constexpr double DegToRad = 3.14159265358979323846 / 180.0;

// QColor has no ordering, so the map in redraw is keyed by the packed colour value, alpha
// included.
QRgb keyOf(const QColor& c) { return c.rgba(); }

} // namespace

ProjectionChart::ProjectionChart(QWidget* parent) : QCustomPlot(parent) {
    xAxis->setVisible(false);
    yAxis->setVisible(false);
    axisRect()->setAutoMargins(QCP::msNone);
    axisRect()->setMargins(QMargins(4, 4, 4, 4));
    setFocusPolicy(Qt::ClickFocus);
    redraw();
}

void ProjectionChart::setPoints(std::vector<Point> points) {
    points_ = std::move(points);
    fitBox();
    redraw();
}

void ProjectionChart::setPolyline(std::vector<std::array<double, 3>> vertices, const QColor& color) {
    wire_ = std::move(vertices);
    wireColor_ = color;
    fitBox();
    redraw();
}

// One scale serves all three directions, so proportions are kept and the longest side becomes 1. A
// box of 200 x 100 x 50 gets the scale 1/200 and sides of 1, 0.5 and 0.25. With no data, or a
// single place, the span is 0 and the scale stays 1 to avoid dividing by zero.
void ProjectionChart::fitBox() {
    lo_ = hi_ = {0, 0, 0};
    bool first = true;
    auto widen = [&](const std::array<double, 3>& v) {
        // A gap vertex is left out whole, since a NaN taken as the first value would stay in the
        // box.
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return;
        for (std::size_t k = 0; k < 3; ++k) {
            lo_[k] = first ? v[k] : std::min(lo_[k], v[k]);
            hi_[k] = first ? v[k] : std::max(hi_[k], v[k]);
        }
        first = false;
    };
    for (const Point& p : points_) widen({p.x, p.y, p.depth});
    for (const auto& v : wire_) widen(v);
    const double span = std::max({hi_[0] - lo_[0], hi_[1] - lo_[1], hi_[2] - lo_[2]});
    scale_ = span > 0.0 ? 1.0 / span : 1.0;
}

void ProjectionChart::setAxisTitles(const QString& x, const QString& y, const QString& depth) {
    titles_ = {x, y, depth};
    redraw();
}

void ProjectionChart::wheelStep(bool up, bool ctrl) {
    if (ctrl)
        pointerSize_ = std::clamp(pointerSize_ + (up ? 1 : -1), 1, 10);
    else
        zoom_ = std::clamp(zoom_ + (up ? 2 : -2), 0, 100);
    // The point size is part of each graph's scatter style, so it needs new graphs; the zoom only
    // changes the axis ranges.
    if (ctrl)
        redraw();
    else
        fitRanges();
}

void ProjectionChart::setZoomAndPointerSize(int zoom, int pointerSize) {
    zoom_ = std::clamp(zoom, 0, 100);
    pointerSize_ = std::clamp(pointerSize, 1, 10);
    redraw();
    fitRanges();
}

void ProjectionChart::setView(double azimuth, double elevation) {
    // fmod keeps the sign, so 370 becomes 10 and -370 becomes -10.
    azimuth_ = std::fmod(azimuth, 360.0);
    elevation_ = std::clamp(elevation, -90.0, 90.0);
    redraw();
}

QPointF ProjectionChart::project(double x, double y, double depth) const {
    // Normalised to the points' box, depth pointing down.
    const double px = (x - (lo_[0] + hi_[0]) / 2) * scale_, py = (y - (lo_[1] + hi_[1]) / 2) * scale_;
    const double pz = -(depth - (lo_[2] + hi_[2]) / 2) * scale_;
    // The turn about the vertical axis comes first, then the tilt. At elevation 0 the vertical
    // chart coordinate is the depth alone, seen from the side; at 90 it is the turned y alone,
    // seen from above.
    const double a = azimuth_ * DegToRad, e = elevation_ * DegToRad;
    const double right = px * std::cos(a) - py * std::sin(a);
    const double towards = px * std::sin(a) + py * std::cos(a);
    return {right, pz * std::cos(e) + towards * std::sin(e)};
}

void ProjectionChart::redraw() {
    // These calls delete the old graphs, curve and items, so no pointer to them may be kept
    // between redraws.
    clearPlottables();
    clearItems();
    if (!wire_.empty()) {
        auto* curve = new QCPCurve(xAxis, yAxis);
        curve->setPen(QPen(wireColor_));
        QVector<double> t, x, y;
        const double gap = std::numeric_limits<double>::quiet_NaN();
        for (const auto& v : wire_) {
            const bool broken = !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]);
            // QCPCurve interrupts its line at a NaN point, which turns the broken vertex into a
            // visible gap.
            const QPointF s = broken ? QPointF(gap, gap) : project(v[0], v[1], v[2]);
            t << t.size();
            x << s.x();
            y << s.y();
        }
        // The parameter t is the running index and thus already ascending, so the final true lets
        // the curve skip sorting.
        curve->setData(t, x, y, true);
    }
    // One graph per colour keeps the painting cheap for large sequences.
    std::map<QRgb, QCPGraph*> byColour;
    for (const Point& p : points_) {
        // The reference points into the map, so assigning the new graph also records it for later
        // points of that colour.
        QCPGraph*& g = byColour[keyOf(p.color)];
        if (!g) {
            g = addGraph();
            g->setLineStyle(QCPGraph::lsNone);
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, p.color, p.color, 2.0 * pointerSize_));
            g->setAdaptiveSampling(true);
        }
        const QPointF s = project(p.x, p.y, p.depth);
        g->addData(s.x(), s.y());
    }
    // The axis lines from the corner of the box (smallest x and y, surface level).
    if (!points_.empty() || !wire_.empty()) {
        const QPointF origin = project(lo_[0], lo_[1], lo_[2]);
        const QPointF ends[3] = {project(hi_[0], lo_[1], lo_[2]), project(lo_[0], hi_[1], lo_[2]),
                                 project(lo_[0], lo_[1], hi_[2])};
        for (std::size_t k = 0; k < 3; ++k) {
            auto* line = new QCPItemLine(this);
            line->setPen(QPen(Qt::darkGray));
            line->start->setCoords(origin);
            line->end->setCoords(ends[k]);
            auto* title = new QCPItemText(this);
            title->setText(titles_[k].trimmed());
            title->position->setCoords(ends[k]);
            title->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        }
    }
    fitRanges();
}

void ProjectionChart::fitRanges() {
    // Zoom 0..100 % narrows the view up to five times.
    const double half = 0.9 / (1.0 + zoom_ / 25.0);
    // The lower bound of 1 keeps the ratios below finite while the widget has no size.
    const double w = std::max(1, axisRect()->width()), h = std::max(1, axisRect()->height());
    // The longer side gets the wider range, so a unit covers equally many pixels both ways: 400 x
    // 200 pixels at zoom 0 give x -1.8..1.8 and y -0.9..0.9. The normalised box has sides of at
    // most 1, so its corners lie within 0.87 of the centre and fit into 0.9 at any angle.
    xAxis->setRange(-half * std::max(1.0, w / h), half * std::max(1.0, w / h));
    yAxis->setRange(-half * std::max(1.0, h / w), half * std::max(1.0, h / w));
    replot(QCustomPlot::rpQueuedReplot);
}

void ProjectionChart::mousePressEvent(QMouseEvent* event) {
    setFocus();
    dragFrom_ = event->position().toPoint();
    QCustomPlot::mousePressEvent(event);
}

void ProjectionChart::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        // Half a degree per pixel: dragging 40 pixels to the right adds 20 degrees of azimuth. The
        // start point moves along with each event, so only the new movement is added.
        setView(azimuth_ + 0.5 * (p.x() - dragFrom_.x()), elevation_ + 0.5 * (p.y() - dragFrom_.y()));
        dragFrom_ = p;
    }
    QCustomPlot::mouseMoveEvent(event);
}

void ProjectionChart::wheelEvent(QWheelEvent* event) {
    if (event->angleDelta().y() != 0)
        wheelStep(event->angleDelta().y() > 0, event->modifiers() & Qt::ControlModifier);
    event->accept();
}

void ProjectionChart::resizeEvent(QResizeEvent* event) {
    // The base class lays the chart out for the new size first; fitRanges then reads the new axis
    // rectangle.
    QCustomPlot::resizeEvent(event);
    fitRanges();
}

} // namespace qv
