#pragma once

// The borehole positions table: caption, X and Y of every borehole, edited in place.

#include "layout/boreholes.h"

#include <QDialog>

class QTableWidget;

namespace qv {

/// "Locations" for boreholes: one row per borehole with its caption and its plan position (one
/// decimal). On closing, X and Y are read back (a decimal comma counts as a point); a cell that
/// does not read as a number keeps the borehole where it was.
class BoreholePositionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit BoreholePositionsDialog(QWidget* parent = nullptr);

    /// Fills the table from `list`.
    void fill(const arcar& list);
    /// The positions of the table written into `list` (same length as filled).
    void takeBack(arcar& list) const;

    QTableWidget* AdvStringGrid1 = nullptr;
};

} // namespace qv
