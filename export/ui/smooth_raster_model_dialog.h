// "Smooth/raster model": smooths or rasterises the model, opened from "Smooth/raster" in the 3D view's popup.
#pragma once

// "Smooth/raster model": rasterises or smooths the shown parameter's cell model while the window is
// open, each change starting again from the model as it was when the window opened; "Apply" keeps
// the result, any other close lets the caller put the saved model back.

#include "core/arrays.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QPushButton;
class QSpinBox;

namespace qv {

class Tsmoothfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tsmoothfrm(QWidget* parent = nullptr);

    /// The model as it was when the window opened, and whether the parameter is logarithmic.
    arararofdoubleM SavedModel;
    bool LogParam = false;
    /// The model the operations write into (not owned; the caller sets it before showing).
    arararofdoubleM* Target = nullptr;
    /// `RefreshSlice`: redraws the section from the model.
    std::function<void()> RefreshSlice;
    /// Shows why an operation left the model as it is.
    std::function<void(const QString&)> ShowMessage;

    /// The selected operation with the degree, from SavedModel into Target, then RefreshSlice.
    void RunOperation();

    QComboBox* ComboBox1 = nullptr; ///< "Operation": "Rasterization", "Smoothing"
    QSpinBox* SpinEdit1 = nullptr;  ///< "Degree" 1..20
    QPushButton* Button1 = nullptr; ///< "Apply"
};

} // namespace qv
