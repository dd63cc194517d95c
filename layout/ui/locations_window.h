// "Locations": a table of the survey points' x, y and z, opened by the "Table" button of "Line settings".
#pragma once

#include "core/survey_line_window.h"

#include <QDialog>

#include <functional>
#include <vector>

class QSortFilterProxyModel;
class QTableView;
class QToolButton;

namespace qv {

class LocationsModel;

/// "Locations": an editable table of the x, y and z of a list of points, which it changes in
/// place. The table may be sorted by X (then Y), Y (then X) or Z; every edit, check box, paste and
/// colour works on the point the row shows. Points that share their x and y with another are red.
/// Ctrl+C copies the selected cells and Ctrl+V pastes tab-separated text at the selection without
/// adding rows; "Import" reads coordinates by point name from a text file.
class Tlocfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tlocfrm(QWidget* parent = nullptr);
    ~Tlocfrm() override;

    /// Shows `points` (borrowed until the next call): one row each, numbered from 1, coordinates
    /// at 2 decimals, boxes unchecked, sorted by Y and then X.
    void setPoints(std::vector<fdata>* points);
    /// The point shown in table row `row`.
    int pointOfRow(int row) const;

    /// "Import": a file by name (left click).
    void SpeedButton1Click();
    /// Ctrl+C and Ctrl+V on the table.
    void copySelection();
    void pasteClipboard();

    /// The file chooser of "Import" and the message box; tests replace them.
    std::function<QString()> chooseImportFile;
    std::function<void(const QString&)> showMessage;

    QTableView* AdvStringGrid1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;

private:
    void sortBy(int column);

    LocationsModel* model_ = nullptr;        // child
    QSortFilterProxyModel* proxy_ = nullptr; // child
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace qv
