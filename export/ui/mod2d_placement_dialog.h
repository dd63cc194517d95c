#pragma once

// "Set line <file>": where a ".mod2d" section is laid into the plan before it is imported onto the
// mesh: the first and last point of its polyline, "Insert topography" and "Use all points". OK
// takes the fields; Cancel imports nothing from the file.

#include "export/model_import.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;

namespace qv {

class Mod2dPlacementDialog : public QDialog {
    Q_OBJECT
public:
    explicit Mod2dPlacementDialog(QWidget* parent = nullptr);

    /// Fills the fields from `placement` (its first and last point with FloatToTextDigits, 1 digit)
    /// and captions the window with `fileName`.
    void setPlacement(const QString& fileName, const Mod2dPlacement& placement);
    /// The placement with the edited end points and options; intermediate points stay.
    Mod2dPlacement placement() const;

    QLineEdit* Edit1 = nullptr; ///< "  X0"
    QLineEdit* Edit2 = nullptr; ///< "  Y0"
    QLineEdit* Edit3 = nullptr; ///< "  X1"
    QLineEdit* Edit4 = nullptr; ///< "  Y1"
    QCheckBox* CheckBox1 = nullptr; ///< "  Insert topography"
    QCheckBox* CheckBox2 = nullptr; ///< "Use all points"
    QDialogButtonBox* Buttons = nullptr;

private:
    /// OK only while all four fields read as numbers: a field that does not would place the section
    /// at the no-value marker.
    void checkFields();

    Mod2dPlacement placement_;
};

} // namespace qv
