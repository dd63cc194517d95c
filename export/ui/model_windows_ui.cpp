#include "export/ui/model_windows_ui.h"

#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/floating_section_window.h"
#include "charts/ui/model_section_2d.h"

#include <QFileInfo>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace qv {

namespace {

/// The cells fit the mesh the section holds: one list per cell column, one value per cell row.
bool cellsFit(const ModelSectionData& d, const ararofdoubleM& cells) {
    if (static_cast<int>(cells.size()) != d.MaxCol + 1) return false;
    for (const arofdoubleM& column : cells)
        if (static_cast<int>(column.size()) != d.MaxRow + 1) return false;
    return true;
}

/// Moves `window`, the n-th of a row opened together, n title bars below and right of `first`, so
/// that every title stays in sight; kept inside the screen of `first`.
void cascadeBelow(QWidget& window, const QWidget& first, int n) {
    const int step = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window) + 6;
    QPoint at = first.frameGeometry().topLeft() + QPoint(n * step, n * step);
    if (const QScreen* screen = first.screen()) {
        const QRect room = screen->availableGeometry();
        const QSize frame = window.frameGeometry().size();
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - frame.width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - frame.height())));
    }
    window.move(at);
}

} // namespace

QList<QPointer<TImpform>> ShowModelWindows(const std::vector<ModelWindowView>& views, const TTModelSection2d& main,
                                           QWidget* parent) {
    QList<QPointer<TImpform>> windows;
    for (const ModelWindowView& v : views) {
        auto* form = new TImpform(parent);
        form->setWindowTitle(QString::fromStdString(v.title));
        TTModelSection2d& section = *form->TModelSection2d1;
        ModelSectionData& d = section.data();
        main.data().Palette.CopyTo(d.Palette);
        d.Palette.CheckPositions();
        if (v.layered) d.Palette.Stepped = false;
        d.RebuildColorTable();
        d.SmoothMode = v.layered || main.data().SmoothMode;
        d.ScaleMode = v.logScale ? 1 : 0;
        d.DisplayFactor = v.displayFactor;
        d.ColorBarTitle = v.caption;
        d.ReadOnly = true;
        if (!v.nodes.empty()) section.SetMesh(v.nodes, 1);
        if (v.layered) {
            d.LayerModel = v.layers;
            d.LayeredMode = true;
            section.setEqualScales(main.EqualScaleLeft, main.EqualScaleBottom);
            double lower = 0, upper = 0;
            d.LayeredValueRange(lower, upper);
            if (lower <= upper) d.SetAutomaticRange(lower, upper, v.name == "eta");
        } else if (d.hasMesh() && cellsFit(d, v.cells)) {
            d.Layers[0] = v.cells;
        }
        if (v.hasRange) d.SetColorRange(v.range.re, v.range.im);
        form->OutlinePolygon = v.outline;
        chartTicker(section.yAxis).LabelOffset = v.axisOffset;
        section.PaletteChanged();
        form->show();
        if (!windows.isEmpty()) cascadeBelow(*form, *windows.front(), static_cast<int>(windows.size()));
        section.ClearImage();
        windows << form;
    }
    return windows;
}

} // namespace qv
