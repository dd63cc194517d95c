#pragma once

// The window "RMS vs iteration": the misfit after each iteration of the running inversion, a
// small tool window that stays on top beside the main window.

#include <QWidget>

class QCustomPlot;
class QCPGraph;

namespace qv {

class Trmsiter : public QWidget {
    Q_OBJECT
public:
    explicit Trmsiter(QWidget* parent = nullptr);

    /// Empties the plot (an inversion starts).
    void Clear();
    /// Appends the misfit of the next iteration: x = last x + 1, or 1 for the first point, when
    /// the window, if `showProgress` and hidden, is first placed at the top-right corner of
    /// `owner` and shown. A NoValue misfit adds nothing.
    void AddPoint(double rms, const QWidget* owner, bool showProgress);
    int PointCount() const;

    QCustomPlot* Chart1 = nullptr;
    QCPGraph* Series1 = nullptr;
};

} // namespace qv
