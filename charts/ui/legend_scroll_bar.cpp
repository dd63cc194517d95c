#include "charts/ui/legend_scroll_bar.h"

#include <qcustomplot.h>

#include <QScrollBar>

#include <algorithm>

namespace qv {

namespace {

constexpr int BarWidth = 7;
/// Room kept between the legend and the plot's edges.
constexpr int InsetMargin = 12;

} // namespace

LegendScrollBar::LegendScrollBar(QCustomPlot& plot) : QObject(&plot), plot_(plot) {
    bar_ = new QScrollBar(Qt::Vertical, &plot);
    bar_->setObjectName("LegendBar");
    bar_->setFixedWidth(BarWidth);
    bar_->setStyleSheet(QStringLiteral("QScrollBar { background: white; border: 1px solid palette(window-text); }"
                                       "QScrollBar::handle { background: silver; }"));
    bar_->hide();
    connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
        if (!arranging_) setPosition(v);
    });
    connect(&plot_, &QCustomPlot::beforeReplot, this, &LegendScrollBar::arrange);
    connect(&plot_, &QCustomPlot::afterReplot, this, &LegendScrollBar::placeBar);
}

void LegendScrollBar::setActive(bool active) {
    active_ = active;
    if (!active) first_ = 0;
    plot_.replot(QCustomPlot::rpQueuedReplot);
}

void LegendScrollBar::setPosition(int first) {
    const int last = std::max(0, curveCount() - capacity_);
    first_ = std::clamp(first, 0, last);
    plot_.replot(QCustomPlot::rpQueuedReplot);
}

void LegendScrollBar::arrange() {
    // Nothing to do for a chart that does not scroll its legend and has nothing taken out.
    if (arranging_ || (!active_ && scrolledOut_.empty())) return;
    arranging_ = true;
    QCPLegend* legend = plot_.legend;
    // The curves of the legend: those in it now and those this bar took out (unless their owner
    // has removed them from the chart since), in the chart's series order.
    std::vector<QPointer<QCPAbstractPlottable>> members;
    for (int i = 0; i < plot_.plottableCount(); ++i) {
        QCPAbstractPlottable* p = plot_.plottable(i);
        const bool out = std::find(scrolledOut_.begin(), scrolledOut_.end(), p) != scrolledOut_.end();
        if (out || legend->hasItemWithPlottable(p)) members.emplace_back(p);
    }
    for (const auto& p : members)
        if (QCPPlottableLegendItem* item = legend->itemWithPlottable(p)) legend->removeItem(item);
    const int n = static_cast<int>(members.size());
    // As many rows as fit into the plot, measured on the first curve's entry.
    int rowHeight = 20;
    if (n > 0 && members[0]->addToLegend(legend)) {
        QCPPlottableLegendItem* item = legend->itemWithPlottable(members[0]);
        rowHeight = static_cast<QCPLayoutElement*>(item)->minimumOuterSizeHint().height() + legend->rowSpacing();
        legend->removeItem(item);
    }
    const QMargins m = legend->margins();
    const int room = plot_.axisRect()->rect().height() - m.top() - m.bottom() - 2 * InsetMargin;
    capacity_ = std::max(1, room / std::max(1, rowHeight));
    const int shown = active_ ? capacity_ : n;
    first_ = active_ ? std::clamp(first_, 0, std::max(0, n - capacity_)) : 0;
    scrolledOut_.clear();
    for (int k = 0; k < n; ++k) {
        if (k >= first_ && k < first_ + shown)
            members[k]->addToLegend(legend);
        else
            scrolledOut_.push_back(members[k]);
    }
    members_ = std::move(members);
    {
        const QSignalBlocker block(bar_);
        bar_->setRange(0, std::max(0, n - capacity_));
        bar_->setPageStep(capacity_);
        bar_->setValue(first_);
    }
    arranging_ = false;
}

void LegendScrollBar::placeBar() {
    QCPLegend* legend = plot_.legend;
    const bool shown = active_ && legend->visible() && curveCount() > capacity_;
    if (shown) {
        const QRect r = legend->outerRect();
        bar_->setGeometry(r.right() + 1, r.top(), BarWidth, std::max(r.height(), 3 * BarWidth));
    }
    if (bar_->isVisible() != shown) bar_->setVisible(shown);
}

} // namespace qv
