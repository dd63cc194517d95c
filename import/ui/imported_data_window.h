// "Imported data": a table of measurements and its column roles, opened from "Import text/excel" in "File".
#pragma once

#include "import/table_import.h"

#include <QDialog>

#include <array>
#include <functional>

class QAction;
class QComboBox;
class QTableWidget;

namespace qv {

/// "Imported data": an arbitrary table of measurements in a grid. Row 0 holds each column's role,
/// chosen from a drop-down list; column 0 numbers the table's lines. The user marks the first and
/// last data line ("Start", "End"), the kind of survey and the unit of the IP values, and double
/// clicks the role of an electrode's x column to mark that electrode remote; "OK" closes the
/// window, and WriteDataFile converts the table.
class Texpdfrm : public QDialog {
    Q_OBJECT
public:
    explicit Texpdfrm(QWidget* parent = nullptr);

    /// Empties the grid: 2 rows, 3 columns, "N" in the corner.
    void ResetGrid();
    /// Shows `table` (its first line in row 1), every role "None", the start at line 2, the end at
    /// the last line, no electrode remote; the refusals of WriteDataFile name `fileName`.
    void setTable(TextTable table, std::string fileName, bool fieldsShift = false);
    const TextTable& table() const { return table_; }

    /// The choices as they stand in the window.
    TableImportChoice choice() const;
    /// The table converted with the window's choices, or why it cannot be; `ui` is asked whether
    /// negative resistances keep their signs.
    ImportResult WriteDataFile(ImporterUi& ui) const;

    /// `AdvStringGrid1DblClick` on row 0: toggles the remote mark of the electrode whose x is the
    /// role of `column`; "Remote electrode assigned" when it becomes remote.
    void toggleRemote(int column);
    /// "Start" / "End": the current grid row (above 0) becomes the first / last data line.
    void SetStartClick();
    void SetEndClick();

    /// Shows a message to the user; the application sets it.
    std::function<void(const QString&)> showMessage;

    QTableWidget* AdvStringGrid1 = nullptr; // child
    QAction* OKButton = nullptr;
    QAction* StartButton = nullptr;
    QAction* EndButton = nullptr;
    QComboBox* SurveyKindBox = nullptr; // "Land", "Underwater", "Cross-boreholes"
    QComboBox* IpUnitBox = nullptr;     // "IP %", "IP mV/V", "IP deg", "IP mrad"
    int StartRow = -1, EndRow = -1;      ///< grid rows of the first and last data line
    std::array<bool, 4> ImportRemoteFlags{}; ///< C1, C2, P1, P2

private:
    /// The start and end rows silver, the roles of remote electrodes blue.
    void paintMarks();

    TextTable table_;
    bool fieldsShift_ = false; ///< TableLoad::fieldsShift of the table
    std::string fileName_; ///< the file the table was read from
    int previousStart_ = -1, previousEnd_ = -1; ///< the rows painted as start and end
};

} // namespace qv
