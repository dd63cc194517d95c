#pragma once

// A small 3D point view drawn on a 2D chart: points (x, y, depth) and polylines broken by gaps,
// turned about the vertical axis and tilted towards the viewer, then projected orthographically;
// depth grows downwards. Three
// axis lines with their titles stand at the corner of the points' box. The mouse turns the view;
// the wheel zooms or, with Ctrl, changes the point size.

#include <qcustomplot.h>

#include <QColor>
#include <QPoint>
#include <QString>

#include <array>
#include <vector>

namespace qv {

class ProjectionChart : public QCustomPlot {
    Q_OBJECT
public:
    struct Point {
        double x = 0.0;
        double y = 0.0;
        double depth = 0.0; ///< positive down
        QColor color;
    };

    explicit ProjectionChart(QWidget* parent = nullptr);

    /// The points to show; replaces the previous ones and redraws.
    void setPoints(std::vector<Point> points);
    const std::vector<Point>& points() const { return points_; }
    /// A wire drawn in `color`: consecutive vertices joined, a vertex with a NaN coordinate breaks
    /// the line. Replaces the previous wire; the view's box covers both the points and the wire.
    void setPolyline(std::vector<std::array<double, 3>> vertices, const QColor& color = Qt::darkBlue);
    const std::vector<std::array<double, 3>>& polyline() const { return wire_; }
    /// The titles of the x, y and depth axes.
    void setAxisTitles(const QString& x, const QString& y, const QString& depth);

    /// Zoom in per cent, 0..100, and the point size in pixels, 1..10.
    int zoom() const { return zoom_; }
    int pointerSize() const { return pointerSize_; }
    /// One wheel step: with `ctrl` the point size -1 (down) / +1 (up) within 1..10, else the zoom
    /// -2 / +2 within 0..100.
    void wheelStep(bool up, bool ctrl);
    /// Zoom and point size as stored (clamped to 0..100 and 1..10).
    void setZoomAndPointerSize(int zoom, int pointerSize);
    /// Turns the view: azimuth about the vertical axis, elevation above the horizon (degrees,
    /// -90..90).
    void setView(double azimuth, double elevation);
    double azimuth() const { return azimuth_; }
    double elevation() const { return elevation_; }

    /// Where a point appears on the chart's plane (before the axes' scaling).
    QPointF project(double x, double y, double depth) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Rebuilds the point graphs and the axis lines.
    void redraw();
    /// Equal scales on both chart axes at the current zoom.
    void fitRanges();

    /// The box and scale of the points and the wire.
    void fitBox();

    std::vector<Point> points_;
    std::vector<std::array<double, 3>> wire_;
    QColor wireColor_ = Qt::darkBlue;
    std::array<QString, 3> titles_{"x", "y", "z"};
    double azimuth_ = 30.0;
    double elevation_ = 25.0;
    int zoom_ = 0;
    int pointerSize_ = 3;
    QPoint dragFrom_;
    // The box of the points (x, y, depth), kept from setPoints.
    std::array<double, 3> lo_{0, 0, 0};
    std::array<double, 3> hi_{0, 0, 0};
    double scale_ = 1.0;
};

} // namespace qv
