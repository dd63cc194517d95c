// "Extra layered term ": the layered-term settings, opened from "Layered term" in the "Optimization" menu.
#pragma once

// "Extra layered term ": the four layered-term settings of the inversion. The "Layered term" item
// of the "Inversion" menu fills the window, shows it and takes the values back when it is closed
// with OK; Cancel, Escape or the window's close keep the settings as they were.

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QDialogButtonBox;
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
    /// The controls into the settings, after OK took them. A pushing factor left as shown keeps
    /// the stored value (the shown text is rounded).
    void Take(InversionOptions& options) const;
    /// Why OK cannot take the controls (the first field that holds no value in its range), empty
    /// when it can.
    QString Refusal() const;

    /// OK refuses a field with no value in its range: the reason is shown here and the window stays.
    void accept() override;

    /// Shows a refusal of OK to the user.
    std::function<void(const QString&)> showMessage;

    QCheckBox* CheckBox1 = nullptr;         ///< "  Enable"
    QLineEdit* Edit6 = nullptr;             ///< "  Pushing factor"
    QSpinBox* SpinEdit1 = nullptr;          ///< "  Num top layers off", 0..5
    QSpinBox* SpinEdit2 = nullptr;          ///< "  Window size", 1..5
    QDialogButtonBox* Buttons = nullptr;    ///< OK and Cancel

private:
    QString shownFactor_; // the pushing factor's text as Fill put it
};

} // namespace qv
