// The model section as the plane display sees it: title, axes, extent and picture.
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/model_section_2d.h"

#include <algorithm>

namespace qv {

void TTModelSection2d::setTitleText(const std::string& text) {
    Title->setText(QString::fromStdString(text));
}

std::string TTModelSection2d::titleText() const { return Title->text().toStdString(); }

// Takes effect at the next replot, since only labels, directions and the tick label factor are set
// here.
void TTModelSection2d::setAxisHeading(const SectionAxisHeading& heading) {
    yAxis->setLabel(QString::fromStdString(heading.leftTitle));
    xAxis->setLabel(QString::fromStdString(heading.bottomTitle));
    // An inverted axis grows downward (left) or leftward (bottom).
    yAxis->setRangeReversed(heading.leftInverted);
    xAxis->setRangeReversed(heading.bottomInverted);
    chartTicker(yAxis).LabelFactor = heading.leftLabelFactor;
}

// Only stores the flags; setPlotExtent reads them the next time it runs.
void TTModelSection2d::setEqualScales(bool left, bool bottom) {
    EqualScaleLeft = left;
    EqualScaleBottom = bottom;
}

// Keeps the two corners as points in ExtentSeries, where plotExtent finds them again, then fits
// both axes to them.
void TTModelSection2d::setPlotExtent(const SectionExtent& e) {
    ExtentSeries->clear();
    ExtentSeries->addPoint(e.hMin, e.vMin);
    ExtentSeries->addPoint(e.hMax, e.vMax);
    const double dh = e.hMax - e.hMin, dv = e.vMax - e.vMin;
    // A zero or negative width would leave no usable range, so the axis then spans one unit: hMin
    // = hMax = 5 gives 5 to 6.
    xAxis->setRange(e.hMin, dh > 0.0 ? e.hMax : e.hMin + 1.0);
    // As for the mesh's own extent, the vertical axis leaves 5 % above the plot.
    yAxis->setRange(e.vMin - (dv > 0.0 ? dv : 1.0) * 5.0 / 95.0, dv > 0.0 ? e.vMax : e.vMin + 1.0);
    // Runs after both ranges are set, because the adjustment starts from the axes as they stand;
    // either flag alone is enough.
    if (EqualScaleLeft || EqualScaleBottom) {
        updateLayout();
        applyEqualScale(xAxis, yAxis);
    }
    replot(QCustomPlot::rpQueuedReplot);
}

// Falls back to the bounds in data_ until setPlotExtent has stored two points. Corners may have
// been stored in either order, so they are sorted here.
SectionExtent TTModelSection2d::plotExtent() const {
    if (ExtentSeries->count() < 2) return {data_.XMin, data_.XMax, data_.ZMin, data_.ZMax};
    const auto& a = ExtentSeries->point(0);
    const auto& b = ExtentSeries->point(1);
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

std::array<double, 2> TTModelSection2d::bottomAxisRange() const {
    return {xAxis->range().lower, xAxis->range().upper};
}

void TTModelSection2d::rebuildPaletteTexture() {
    if (data_.SmoothMode) BuildPaletteTexture();
}

} // namespace qv
