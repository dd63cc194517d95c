#pragma once

// The borehole positions table: caption, X and Y of every borehole, edited in place.

#include "layout/boreholes.h"

#include <QDialog>

#include <functional>

class QTableWidget;
class QTableWidgetItem;

namespace qv {

/// "Locations" for boreholes: one row per borehole with its caption and its plan position (one
/// decimal). A cell edited to a text that does not read as a number is refused with a message and
/// gets its last number back. On closing, X and Y are read back (a decimal comma counts as a point).
class BoreholePositionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit BoreholePositionsDialog(QWidget* parent = nullptr);

    /// Says why an edit was refused; unset: a message box over the table.
    std::function<void(const QString&)> showMessage;

    /// Fills the table from `list`.
    void fill(const arcar& list);
    /// The positions of the table written into `list` (same length as filled).
    void takeBack(arcar& list) const;

    QTableWidget* AdvStringGrid1 = nullptr;

private:
    void cellEdited(QTableWidgetItem* item);
    bool filling_ = false;
};

} // namespace qv
