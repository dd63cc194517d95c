// "Add cable": a cable's electrode spacing and count, opened by "Add cable" in the "Sequencer 3D" window.
#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qv {

/// The "Add cable" dialog of the 3D sequencer: the cable's electrode spacing and electrode count.
/// "Create" closes it with OK once the spacing reads as a number above 0 and at most 100 km.
class TFormcbl : public QDialog {
    Q_OBJECT
public:
    explicit TFormcbl(QWidget* parent = nullptr);

    /// The spacing in metres; valid after "Create" closed the dialog with OK.
    double spacing() const;
    int electrodeCount() const;

    /// "Create": refuses a spacing that is not a number above 0 and at most 100 km with a message.
    void Button1Click();

    /// Shows a refusal; tests replace it. Default: a message box.
    std::function<void(const QString&)> showMessage;

    QLineEdit* Edit1 = nullptr;     ///< "Spacing"
    QSpinBox* SpinEdit1 = nullptr;  ///< "Numb of electrodes", 16..256
    QPushButton* Button1 = nullptr; ///< "Create"
};

} // namespace qv
