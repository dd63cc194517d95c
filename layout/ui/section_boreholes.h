#pragma once

// The boreholes of the project drawn on the model section: a log as a line scaled across its
// column, every other kind as a picture standing on the section's surface (turned by the
// borehole's inclination). The chart objects belong to this class, one set per borehole of the
// list, and follow the section when it is resized or its horizontal range changes. Lithology
// columns name the layer under the mouse in a hint.

#include "layout/boreholes.h"
#include "layout/ui/borehole_column_painter.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include <qcustomplot.h>

namespace qv {

class ChartPointSeries;
class TTModelSection2d;

/// A column picture on a chart: stretched over the column of a borehole standing at (`axis`,
/// `surface`) between the offsets `left` and `right` of its axis and the depths `top` and
/// `bottom`, turned about its top by `angle` degrees in chart coordinates (as its log would be).
/// White pixels are left out.
class BoreholeColumnItem : public QCPAbstractItem {
    Q_OBJECT
public:
    explicit BoreholeColumnItem(QCustomPlot* plot);

    double axis = 0.0, surface = 0.0, left = 0.0, right = 0.0, top = 0.0, bottom = 0.0, angle = 0.0;
    /// The picture; white becomes transparent.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    /// Size in pixels of the column before it is turned (what a picture should have).
    QSize pixelSize() const;
    /// Where a chart pixel falls in the picture (column, row); nullopt outside it.
    std::optional<QPointF> pictureAt(const QPointF& pixel) const;
    /// Told during drawing when the column's pixel size no longer fits its picture.
    std::function<void()> resized;

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    QPointF pixelOf(double offset, double depth) const;
    QTransform pictureTransform() const;
    QImage picture_;
};

class SectionBoreholes : public QObject {
    Q_OBJECT
public:
    /// `section` and the list `boreholes()` returns are borrowed and outlive this object.
    SectionBoreholes(TTModelSection2d& section, std::function<arcar&()> boreholes, QObject* parent = nullptr);
    ~SectionBoreholes() override;

    /// Whether a model-parameter column of data index `dataindex` shows the section's own
    /// parameter (its colours then come from the section's scale). Unset: never.
    std::function<bool(int dataindex)> isShownParameter;

    /// Frees the chart objects and makes new ones, one set per borehole of the list.
    void RecreateBoreholeCharts();
    /// Frees every chart object (the caller empties the list).
    void ClearBoreholes();
    /// Shows the objects of the boreholes on the plane shown (`onsection`) and hides the others.
    void ShowMarkedBoreholes();
    /// Draws the boreholes on the plane shown whose position lies between the limits.
    void DrawBoreholesOnSection(double xmin, double xmax);
    /// DrawBoreholesOnSection with the section's horizontal range.
    void RedrawBoreholesOnResize();
    /// The hint of the lithology layer under `pos` (chart pixels), if any column lies there.
    void ShowBoreholeLayerHint(const QPoint& pos);

    /// The column picture of borehole `index` as last drawn (null when it has none).
    const BoreholeColumnItem* columnItem(std::size_t index) const;
    /// The log series of borehole `index` (null when it has none).
    const ChartPointSeries* logSeries(std::size_t index) const;
    /// The text of the last layer hint shown.
    const QString& hintText() const { return hintText_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Objects {
        QPointer<ChartPointSeries> series;
        QPointer<BoreholeColumnItem> tool;
        int hintLayer = -1;
    };
    void freeObjects();
    void ensureObjects();
    void scheduleRedraw();
    double surfaceAt(double x) const;
    SectionColumnColours colours() const;

    TTModelSection2d& section_;
    std::function<arcar&()> boreholes_;
    std::vector<Objects> objects_;
    double lastMin_ = 0.0, lastMax_ = 0.0;
    bool redrawQueued_ = false;
    QString hintText_;
};

} // namespace qv
