// "RMS vs iteration": the misfit after each iteration, shown while an inversion runs with "Show progress".
#pragma once

// The window "RMS vs iteration": the misfit after each iteration of the running inversion, a
// small tool window that stays on top beside the main window.

#include <QPointF>
#include <QRect>
#include <QWidget>

#include <vector>

class QCustomPlot;
class QCPGraph;

namespace qv {

class Trmsiter : public QWidget {
    Q_OBJECT
public:
    explicit Trmsiter(QWidget* parent = nullptr);

    /// Empties the plot (an inversion starts).
    void Clear();
    /// Appends the misfit of iteration `iteration` (x); the first point of an empty plot first
    /// places the window, if `showProgress` and hidden, at the top-right corner of `owner`, below
    /// `keepClear` (global coordinates) where it would cover it, and shows it. A NoValue misfit
    /// adds nothing.
    void AddPoint(int iteration, double rms, const QWidget* owner, bool showProgress, const QRect& keepClear = {});
    int PointCount() const;
    /// The iteration of the last point; 0 when there is none.
    int LastIteration() const;
    /// The points (iteration, misfit) in order.
    std::vector<QPointF> Points() const;
    /// The plot shows `points` instead of what it had (a curve kept from another run); the window
    /// is neither shown nor hidden.
    void SetPoints(const std::vector<QPointF>& points);

    QCustomPlot* Chart1 = nullptr;
    QCPGraph* Series1 = nullptr;

private:
    /// The axes around the points: one iteration apart, the misfits with a margin.
    void fitAxes();
};

} // namespace qv
