// "Settings" of a log (scale, colour, depth unit), opened by "Logging mode(graphic)" in "Add borehole data".
#pragma once

// "Settings" of a log: logarithm, norming, data index, colour, the depth unit of an import and the
// title, filled from a borehole and written back into it.

#include "layout/boreholes.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qv {

class ColorButton;

class Tcrsett : public QDialog {
    Q_OBJECT
public:
    explicit Tcrsett(QWidget* parent = nullptr);

    /// The controls from `tolog`, `norming`, `dataindex`, `color` and `caption` of `c`.
    void fill(const carotagedata& c);
    /// The controls' values into those fields of `c`.
    void takeBack(carotagedata& c) const;
    /// The factor of "Depth units": 1 (m), 1000 (km) or 0.3048 (ft).
    double depthFactor() const;

    QCheckBox* CheckBox1 = nullptr;    ///< "To logarithm"
    QComboBox* ComboBox1 = nullptr;    ///< "Type of norming"
    QSpinBox* SpinEdit1 = nullptr;     ///< "Data index"
    ColorButton* dfsColorButton1 = nullptr; ///< "Color"
    QComboBox* ComboBox2 = nullptr;    ///< "Depth units"
    QLineEdit* Edit1 = nullptr;        ///< "Title"
    QPushButton* Button1 = nullptr;    ///< "Close"
};

} // namespace qv
