// "Data table": every record with its weight and use, opened by the "Data editor" button of the toolbar.
#pragma once

// The window "Data table": every record of the survey in a grid (electrode coordinates, the
// observed apparent value, the weight and a use check box). Weights and use flags are edited in
// place, the coordinate columns sort, and picking a row marks its record in the main window.
// It stays on top without blocking the main window.

#include "core/survey_state.h"
#include "qc/data_table.h"

#include <QWidget>

#include <functional>

class QTableWidget;
class QTableWidgetItem;

namespace qv {

class Ttblfrm : public QWidget {
    Q_OBJECT
public:
    explicit Ttblfrm(QWidget* parent = nullptr);

    /// Fills the grid from `survey` (borrowed; must outlive the window's use of it). The check
    /// boxes change records only when `measuredPresent`.
    void FillTable(SurveyState& survey, const DataTableOptions& options, bool measuredPresent);
    /// Selects the row of (source, record), wherever sorting has put it.
    void SelectRecord(int source, int record);

    /// A record was picked (source, record).
    std::function<void(int, int)> onPick;
    /// A weight or use flag changed.
    std::function<void()> onChanged;
    /// The window closed.
    std::function<void()> onClosed;

    QTableWidget* AdvStringGrid1 = nullptr;
    /// Column 14 draws decay curves.
    bool DecayCurves = false;

    /// The (source, record) of a grid row, by the record number in column 0; (-1, -1) for none.
    std::pair<int, int> RecordOfRow(int row) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void itemChanged(QTableWidgetItem* item);
    void headerClicked(int column);
    void currentCellChanged(int row, int column, int previousRow, int previousColumn);
    SurveyState* survey_ = nullptr; // borrowed
    DataTableOptions options_;
    bool measuredPresent_ = false;
    bool filling_ = false;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace qv
