// The slice depths of the model in Surfer, opened from "Draw to surfer" in the "Import/Export" menu.
#pragma once

#include <QDialog>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace qv {

/// The slice dialog of "Draw to surfer": a table of depths at which horizontal slices of the model
/// are drawn, proposed evenly inside the model and edited by the user, with the grid size of the
/// slices. "Build" keeps the depths that are numbers inside the model and closes with OK.
class Tsrffrm : public QDialog {
    Q_OBJECT
public:
    explicit Tsrffrm(QWidget* parent = nullptr);

    /// The model's (top, bottom) depth, measured from the surface when the flag is set, absolute
    /// otherwise. Without it the range is (0, 0).
    std::function<std::pair<double, double>(bool fromSurface)> modelDepthRange;

    /// `SetSliceDepths`: takes the model's depth range and proposes `count` evenly spaced depths.
    void SetSliceDepths(int count);

    /// The depths "Build" kept, in table order.
    const std::vector<double>& depths() const { return depths_; }
    double top() const { return top_; }
    double bottom() const { return bottom_; }

    QTableWidget* StringGrid1 = nullptr; // child: column 0 the slice number, column 1 its depth
    QSpinBox* SpinEdit1 = nullptr;       // "X grid number"
    QSpinBox* SpinEdit2 = nullptr;       // "Y grid number"
    QSpinBox* SpinEdit3 = nullptr;       // "Number of slices to plot"
    QCheckBox* CheckBox1 = nullptr;      // "3D"
    QCheckBox* CheckBox2 = nullptr;      // "From surface"
    QPushButton* Button1 = nullptr;      // "Build"

private:
    /// "Build" (`Button1Click`).
    void build();

    double top_ = 0.0;
    double bottom_ = 0.0;
    std::vector<double> depths_;
};

} // namespace qv
