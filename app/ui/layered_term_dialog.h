// "Extra layered term ": the layered-term settings, opened from "Layered term" in the "Optimization" menu.
#pragma once

// "Extra layered term ": the four layered-term settings of the inversion. The "Layered term" item
// of the "Inversion" menu fills the window, shows it and takes the values back however it closes.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace qv {

struct InversionOptions;

class Thrzsm : public QDialog {
    Q_OBJECT
public:
    explicit Thrzsm(QWidget* parent = nullptr);

    /// The controls from the settings.
    void Fill(const InversionOptions& options);
    /// The controls into the settings: the pushing factor only when it is a number not above 1000.
    void Take(InversionOptions& options) const;

    QCheckBox* CheckBox1 = nullptr; ///< "  Enable"
    QLineEdit* Edit6 = nullptr;     ///< "  Pushing factor"
    QSpinBox* SpinEdit1 = nullptr;  ///< "  Num top layers off", 0..5
    QSpinBox* SpinEdit2 = nullptr;  ///< "  Window size", 1..5
};

} // namespace qv
