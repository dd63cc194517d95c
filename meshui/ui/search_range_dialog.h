// "Set search range": node counts of the automatic search, opened by "Search" in "Simple grid maker".
#pragma once

// "Set search range": the smallest and largest node count of the grid maker's automatic search.

#include <QDialog>

class QSpinBox;

namespace qv {

class Tmmfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tmmfrm(QWidget* parent = nullptr);
    /// Shows the dialog with `lo`, `hi`; true on "Search", with the boxes' values read back.
    bool ask(int& lo, int& hi);

    QSpinBox* SpinEdit1 = nullptr; ///< "Min grid size", 2..200
    QSpinBox* SpinEdit2 = nullptr; ///< "Max grid size", 2..200
};

} // namespace qv
