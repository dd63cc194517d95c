#pragma once

// The "Cell setup" dialog: the value and the limits of the cell under the cursor of a model
// section, applied to that cell or, row by row as the check boxes say, to every selected cell.
// One dialog serves the run; the section's cell popup tells it the section and the cell.

#include "charts/model_section_editing.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class TTModelSection2d;

class TCellSetup : public QDialog {
    Q_OBJECT
public:
    explicit TCellSetup(QWidget* parent = nullptr);

    /// The dialog every section's "Display cell setup" shows: made at the first use, kept.
    static TCellSetup& Shared();

    QPointer<TTModelSection2d> Section;
    int CellCol = -1, CellRow = -1;

    /// Fills the dialog from the cell.
    void LoadCell();
    /// Writes the dialog into the section; false, with nothing changed and the reason shown,
    /// when a text it would write is no number in the range RangeLabel names (ApplyCellSetup).
    bool ApplyCell();

    QLineEdit* Edit3 = nullptr; ///< value
    QLineEdit* Edit2 = nullptr; ///< lower limit
    QLineEdit* Edit1 = nullptr; ///< upper limit
    QCheckBox* CheckBox1 = nullptr; ///< the value to every selected cell
    QCheckBox* CheckBox4 = nullptr; ///< the lower limit to every selected cell
    QCheckBox* CheckBox5 = nullptr; ///< the upper limit to every selected cell
    QLabel* RangeLabel = nullptr;   ///< what the three rows take
    QPushButton* abcPicBtn1 = nullptr; ///< "Apply"
    QPushButton* abcPicBtn2 = nullptr; ///< "Cancel"

private:
    CellSetupTexts shown_;
};

} // namespace qv
