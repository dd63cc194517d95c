#pragma once

// A point series with what the section charts need beyond QCustomPlot's graphs: a colour per
// point, a text mark per point, pointer styles of the old charts, extra value lists kept by name
// beside the points, and a hit test that says which point lies under the mouse.

#include <qcustomplot.h>

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

namespace qv {

class ChartPointSeries : public QCPAbstractPlottable {
    Q_OBJECT
public:
    enum class Pointer { None, Circle, DiagonalCross, Cross, Triangle, DownTriangle, Square };

    ChartPointSeries(QCPAxis* keyAxis, QCPAxis* valueAxis);
    /// An invisible series outside the legend whose points mark a picture's corners (owned by the plot).
    static ChartPointSeries* extentSeries(QCPAxis* keyAxis, QCPAxis* valueAxis);

    struct Point {
        double x = 0.0;
        double y = 0.0;
        QColor color; ///< invalid: the series' pen colour
        QString label;
        std::optional<Pointer> shape; ///< the point's own pointer instead of the series'
        bool lineBreak = false;       ///< with `drawLine`: no line from this point to the next
    };

    void clear();
    void addPoint(double x, double y, const QString& label = {}, const QColor& color = {});
    int count() const { return static_cast<int>(points_.size()); }
    const Point& point(int i) const { return points_[i]; }
    Point& point(int i) { return points_[i]; }

    Pointer pointer = Pointer::Circle;
    int pointerSize = 2;      ///< pixels from the centre to the edge
    /// Closed pointers are filled: in the point's own colour, else in the series brush, else in
    /// the pen colour (else they are clear).
    bool filled = false;
    QColor pointerBorder;     ///< frame of filled pointers; invalid: the pen colour
    bool drawLine = false;    ///< the points joined by a line in the pen colour (curves)
    bool marksVisible = false; ///< the labels are drawn beside the points
    /// Vertical error bars from the value lists "ErrorLower" to "ErrorUpper" (one entry per point).
    bool errorBars = false;
    /// The error bars span "ErrorLower" .. "ErrorUpper" on the key axis instead (horizontal bars).
    bool errorBarsAlongKey = false;
    QFont marksFont;

    /// The frame colour and pointer size of one point, asked while drawing. An invalid frame keeps
    /// the series' own pen rule; the size starts as `pointerSize`.
    struct PointerStyle {
        QColor frame;
        int size = 2;
    };
    std::function<void(int index, PointerStyle& style)> pointerStyle;

    /// Extra value lists by name (for example the tags of curves). A list whose name begins with
    /// "vis" hides every point whose entry is not 0, with the line into it and out of it.
    QHash<QString, QVector<double>> valueLists;
    /// Whether a "vis" list hides point i.
    bool pointHidden(int i) const;

    /// Index of the point whose pointer lies within `tolerance` pixels of `pixel`, else -1.
    int pointAt(const QPointF& pixel, double tolerance = -1) const;

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    /// `range` widened by the error-bar ends, when they are drawn.
    QCPRange withErrorBars(QCPRange range, bool foundRange, QCP::SignDomain inSignDomain) const;
    /// `own` is the point's own colour, invalid when it has none.
    void drawPointer(QCPPainter* painter, const QPointF& c, const QColor& own, const PointerStyle& style,
                     Pointer shape) const;
    QVector<Point> points_;
};

} // namespace qv
