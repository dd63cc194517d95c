/*
 * Turns mouse clicks on a plan chart into a closed polygon and paints the mesh cells beneath it.
 * While drawing mode is on, left clicks extend the line, moves refresh the rubber band and a right
 * click closes the line and reports it by signal. Setters replace the nodes, mask or curves and
 * replot; the cells are painted from the stored nodes and mask by a hook on a layer below the
 * curves. The line is held open when set from outside, but closed, with its first point repeated,
 * after a right click.
 */
#include "enginelink/ui/plan_polygon_editor.h"

#include "charts/ui/chart_hooks.h"

#include <QToolButton>

#include <algorithm>

namespace qv {

namespace {

constexpr const char* CellLayer = "planCells";
const QColor SkyBlue(135, 206, 235);
const QColor Silver(192, 192, 192);

} // namespace

// The parent owns the button, so callers need not delete it.
QToolButton* PlanToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setMinimumHeight(30);
    return b;
}

PlanPolygonEditor::PlanPolygonEditor(QWidget* parent) : QCustomPlot(parent) {
    // The cells go under the series.
    addLayer(CellLayer, layer("main"), QCustomPlot::limBelow);
    cells_ = new ChartDrawHook(this, CellLayer);
    cells_->paint = [this](QCPPainter* painter) { drawCells(painter); };

    // Curves are used because they keep their points in the order given; a QCPGraph would sort
    // them by x and tear the polygon apart. The plot owns them.
    Series1 = new QCPCurve(xAxis, yAxis);
    Series1->setObjectName("Series1");
    Series1->setLineStyle(QCPCurve::lsNone);
    Series1->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::blue, Qt::blue, 6));
    Series2 = new QCPCurve(xAxis, yAxis);
    Series2->setObjectName("Series2");
    Series2->setPen(QPen(Qt::black, 2));
    Series4 = new QCPCurve(xAxis, yAxis);
    Series4->setObjectName("Series4");
    Series4->setPen(QPen(Qt::red, 1, Qt::DotLine));

    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    connect(this, &QCustomPlot::mousePress, this, &PlanPolygonEditor::chartMouseDown);
    connect(this, &QCustomPlot::mouseMove, this, &PlanPolygonEditor::chartMouseMove);
}

void PlanPolygonEditor::setCurve(QCPCurve* curve, const arofcomplexM& points) {
    QVector<double> x, y;
    for (const complex& p : points) {
        x << p.re;
        y << p.im;
    }
    curve->setData(x, y);
}

void PlanPolygonEditor::setPlanNodes(const arararoffloat3dM& levelNodes) {
    nodes_ = levelNodes;
    replot();
}

void PlanPolygonEditor::setInsideMask(const ararofboolM& mask) {
    inside_ = mask;
    replot();
}

void PlanPolygonEditor::setElectrodes(const arofcomplexM& electrodes) {
    setCurve(Series1, electrodes);
    replot();
}

void PlanPolygonEditor::setPolygon(const arofcomplexM& polygon) {
    line_ = polygon;
    // Expects an open polygon. The first point is repeated in the drawn copy alone, while line_
    // keeps the points as they came.
    arofcomplexM shown = polygon;
    if (!shown.empty()) shown.push_back(shown.front());
    setCurve(Series2, shown);
    Series4->data()->clear();
    replot();
}

void PlanPolygonEditor::showClosedPolygon(const arofcomplexM& polygon, const ararofboolM& mask) {
    // The line closes itself.
    arofcomplexM open = polygon;
    // Without this, setPolygon would add the closing point a second time. A stored square has five
    // points: four go on, and five are drawn.
    if (open.size() > 1 && open.front() == open.back()) open.pop_back();
    setPolygon(open);
    setInsideMask(polygon.size() >= 3 ? mask : ararofboolM{});
}

void PlanPolygonEditor::fitAxes() {
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
    for (const araroffloat3dM& row : nodes_)
        for (const aroffloat3dM& column : row)
            if (!column.empty()) {
                x0 = std::min(x0, column[0].x);
                x1 = std::max(x1, column[0].x);
                y0 = std::min(y0, column[0].y);
                y1 = std::max(y1, column[0].y);
            }
    // The start value is still there, so no node was found and the axes keep their range.
    if (x0 >= 1e20) return;
    // Nodes sharing one coordinate would give a range of zero width: x0 = x1 = 40 becomes 40 to
    // 41.
    xAxis->setRange(x0, x1 > x0 ? x1 : x0 + 1.0);
    yAxis->setRange(y0, y1 > y0 ? y1 : y0 + 1.0);
    replot();
}

void PlanPolygonEditor::setDrawing(bool on) {
    // Callers can switch drawing off without asking first: no change means no replot and no
    // signal.
    if (on == drawing_) return;
    drawing_ = on;
    if (on) {
        line_.clear();
        Series2->data()->clear();
        Series4->data()->clear();
        // Otherwise a left press that places a vertex could also drag the plot.
        setInteractions(QCP::Interactions());
    } else {
        Series4->data()->clear();
        setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    }
    replot();
    emit drawingChanged(on);
}

complex PlanPolygonEditor::toPlan(const QPointF& pixel) const {
    return {xAxis->pixelToCoord(pixel.x()), yAxis->pixelToCoord(pixel.y())};
}

void PlanPolygonEditor::chartMouseDown(QMouseEvent* event) {
    if (!drawing_) return;
    const complex p = toPlan(event->position());
    if (event->button() == Qt::LeftButton) {
        line_.push_back(p);
        setCurve(Series2, line_);
        replot();
        return;
    }
    // Closing needs two vertices before the last one: a polygon has at least three corners.
    if (event->button() != Qt::RightButton || line_.size() < 2) return;
    // Left clicks at A and B and a right click at C give A, B, C, A. With fewer than two vertices
    // the right click is ignored and drawing goes on.
    line_.push_back(p);
    line_.push_back(line_.front());
    setCurve(Series2, line_);
    // The mode ends before either signal goes out, so a receiver of polygonClosed finds drawing()
    // false and may replace the line.
    drawing_ = false;
    Series4->data()->clear();
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    replot();
    emit drawingChanged(false);
    emit polygonClosed(line_);
}

void PlanPolygonEditor::chartMouseMove(QMouseEvent* event) {
    if (!drawing_ || line_.empty()) return;
    // With one vertex the band is a single segment to the mouse; from two on it also returns to
    // the first vertex and previews the closed shape.
    arofcomplexM band{line_.back(), toPlan(event->position())};
    if (line_.size() >= 2) band.push_back(line_.front());
    setCurve(Series4, band);
    // Queued, so that a quick run of mouse moves need not repaint the chart for each one.
    replot(QCustomPlot::rpQueuedReplot);
}

void PlanPolygonEditor::drawCells(QCPPainter* painter) {
    if (nodes_.size() < 2 || nodes_[0].size() < 2) return;
    painter->setPen(QPen(Qt::gray, 1));
    // Reads the first node of a column, so the loop checks all four columns for emptiness before
    // calling it.
    auto at = [this](std::size_t i, std::size_t j) {
        const float3d& n = nodes_[i][j][0];
        return QPointF(xAxis->coordToPixel(n.x), yAxis->coordToPixel(n.y));
    };
    for (std::size_t i = 0; i + 1 < nodes_.size(); ++i)
        for (std::size_t j = 0; j + 1 < nodes_[i].size() && j + 1 < nodes_[i + 1].size(); ++j) {
            if (nodes_[i][j].empty() || nodes_[i][j + 1].empty() || nodes_[i + 1][j].empty() ||
                nodes_[i + 1][j + 1].empty())
                continue;
            // A cell that the mask does not reach counts as outside, which lets an empty mask
            // stand for no cells inside.
            const bool in = i < inside_.size() && j < inside_[i].size() && inside_[i][j];
            painter->setBrush(in ? SkyBlue : Silver);
            // The corners go round the cell; taking them row by row would draw a bow tie.
            const QPointF quad[4] = {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
            painter->drawPolygon(quad, 4);
        }
}

} // namespace qv
