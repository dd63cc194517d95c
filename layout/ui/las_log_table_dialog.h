// "Export text data": the columns of a ".las" log file, opened when "Logging mode(graphic)" loads one.
#pragma once

// "Export text data": the rows of a log file in a table whose first two rows say, per column,
// what the column holds (a curve or the depth) and in which unit; "Start" and "End" mark the rows
// of data, "OK" takes the table.

#include "layout/log_import.h"

#include <QDialog>

class QTableWidget;
class QToolButton;

namespace qv {

class Texpdfrmlog : public QDialog {
    Q_OBJECT
public:
    explicit Texpdfrmlog(QWidget* parent = nullptr);

    /// The column types offered (type 0 unassigned, 1..3 curves, 4 the depth) and the units of each.
    static const QStringList& TypeNames();
    static QStringList UnitNames(int type);

    /// Shows the rows of a log file; false (an empty table) when no line holds a number.
    bool LoadTable(const std::string& text);
    /// The table as read, with the rows of data marked by "Start" and "End".
    const LogTable& table() const { return table_; }
    /// Type and unit chosen for every column of the file.
    std::vector<LogColumn> columns() const;
    /// Sets the type and unit of file column `column` (from 0), as the combo boxes would.
    void setColumn(int column, int type, int unit);

    /// "Start" and "End": the grid's current row becomes the first or the last row of data.
    void SetStartClick();
    void SetEndClick();

    QTableWidget* AdvStringGrid1 = nullptr;
    QToolButton* OkButton = nullptr;
    QToolButton* StartButton = nullptr;
    QToolButton* EndButton = nullptr;

private:
    void fillUnits(int gridColumn, int type);
    LogTable table_;
};

} // namespace qv
