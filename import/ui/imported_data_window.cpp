/*
 * Shows a parsed text table in a modal dialog, where the user says what each column means and
 * which lines hold data, then hands the table and those answers to WriteTableDataFile. setTable
 * fills the grid; from then on the role cells in the grid's top row, the start and end rows, the
 * remote flags and the two drop-downs hold the answers, and choice() gathers them on demand.
 * Whatever changes a role, a mark or a flag ends in paintMarks, which redraws the colours from
 * that state. Accepting the dialog writes nothing, so WriteDataFile has to be called separately.
 */
#include "import/ui/imported_data_window.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

namespace {

// The role row pushes the table down by one: line r of table_, counted from 0, sits in grid row r
// + 1. Column 0 holds line numbers, so table columns are shifted by one as well.
constexpr int RoleRow = 0;
const QColor MarkedRowColour(192, 192, 192); // silver
const QColor RemoteColour(0, 0, 255);

/// The role drop-down of row 0; no other cell can be edited.
class RoleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Returning no editor is what keeps the other cells read-only, including the gaps of short
    // rows, which have no item and so no flags from fixedItem.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        if (index.row() != RoleRow || index.column() < 1) return nullptr;
        auto* box = new QComboBox(parent);
        box->setObjectName("RoleBox");
        for (const char* name : TableRoleNames()) box->addItem(name);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        const int k = box->findText(index.data().toString());
        // findText gives -1 for a text that is no role name; the first entry is then selected, so
        // the box is not left blank.
        box->setCurrentIndex(k < 0 ? 0 : k);
    }
    // Storing the text changes the item in row 0, which fires itemChanged and so repaints the
    // remote colours for the new role.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }
};

/// The electrode (0 .. 3) whose x column has the role `name`; -1 for any other role.
int remoteElectrode(const QString& name) {
    // The order gives the index into ImportRemoteFlags, so "P1x" is electrode 2. Only x columns
    // count; a double click on a y or z role does nothing.
    static const char* const xs[4] = {"C1x", "C2x", "P1x", "P2x"};
    for (int e = 0; e < 4; ++e)
        if (name == xs[e]) return e;
    return -1;
}

QTableWidgetItem* fixedItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

Texpdfrm::Texpdfrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Texpdfrm");
    setWindowTitle("Imported data");
    resize(577, 660);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("ToolBar1");
    OKButton = toolbar->addAction("OK", this, &QDialog::accept);
    OKButton->setObjectName("OKButton");
    OKButton->setToolTip("Import data");
    StartButton = toolbar->addAction("Start", this, &Texpdfrm::SetStartClick);
    StartButton->setObjectName("StartButton");
    StartButton->setToolTip("Set start line of data");
    EndButton = toolbar->addAction("End", this, &Texpdfrm::SetEndClick);
    EndButton->setObjectName("EndButton");
    EndButton->setToolTip("Set end line of data");
    SurveyKindBox = new QComboBox(toolbar);
    SurveyKindBox->setObjectName("SurveyKindBox");
    // choice() casts the index of the selected entry straight to TableSurveyKind, so the entries
    // must stay in the order of that enum. The same holds for IpUnitBox and TableIpUnit.
    SurveyKindBox->addItems({"Land", "Underwater", "Cross-boreholes"});
    toolbar->addWidget(SurveyKindBox);
    IpUnitBox = new QComboBox(toolbar);
    IpUnitBox->setObjectName("IpUnitBox");
    IpUnitBox->addItems({"IP %", "IP mV/V", "IP deg", "IP mrad"});
    IpUnitBox->setCurrentIndex(1);
    toolbar->addWidget(IpUnitBox);

    AdvStringGrid1 = new QTableWidget(this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setToolTip("Select column headers  in first row");
    AdvStringGrid1->horizontalHeader()->hide();
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->setItemDelegate(new RoleDelegate(AdvStringGrid1));
    // Double click is left out of the edit triggers because it toggles the remote flag; a
    // drop-down opens by clicking a cell already selected or with the edit key.
    AdvStringGrid1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    connect(AdvStringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (row == RoleRow) toggleRemote(column);
    });
    // Data rows are chosen whole; the role row cell by cell, so its drop-downs can be used.
    connect(AdvStringGrid1, &QTableWidget::cellPressed, this, [this](int row, int) {
        AdvStringGrid1->setSelectionBehavior(row == RoleRow ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    });
    // paintMarks sets item backgrounds, which are item changes too; it blocks the grid's signals
    // so that this handler does not call itself without end.
    connect(AdvStringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->row() == RoleRow) paintMarks();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(AdvStringGrid1);

    showMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    // Comes last because it works on the grid built above.
    ResetGrid();
}

// Brings the grid back to an empty two by three frame and forgets table, marks and remote flags.
// The survey kind and IP unit keep their selection, so they carry over to the next table.
void Texpdfrm::ResetGrid() {
    const QSignalBlocker quiet(AdvStringGrid1);
    AdvStringGrid1->clear();
    AdvStringGrid1->setRowCount(2);
    AdvStringGrid1->setColumnCount(3);
    AdvStringGrid1->setItem(0, 0, fixedItem("N"));
    table_.clear();
    StartRow = EndRow = -1;
    // The old marks must go with the old rows, or the next paintMarks would treat them as rows of
    // the new table.
    previousStart_ = previousEnd_ = -1;
    ImportRemoteFlags = {};
}

void Texpdfrm::setTable(TextTable table, std::string fileName, bool fieldsShift) {
    // Must run before table_ is assigned, since it clears table_.
    ResetGrid();
    table_ = std::move(table);
    fileName_ = std::move(fileName);
    fieldsShift_ = fieldsShift;
    std::size_t columns = 0;
    // Rows may differ in length; the longest sets the column count, and shorter rows leave cells
    // without an item, hence the null checks elsewhere.
    for (const auto& row : table_) columns = std::max(columns, row.size());
    const QSignalBlocker quiet(AdvStringGrid1);
    AdvStringGrid1->setRowCount(static_cast<int>(table_.size()) + 1);
    AdvStringGrid1->setColumnCount(static_cast<int>(columns) + 1);
    AdvStringGrid1->setItem(0, 0, fixedItem("N"));
    for (int c = 1; c <= static_cast<int>(columns); ++c) AdvStringGrid1->setItem(RoleRow, c, new QTableWidgetItem("None"));
    for (std::size_t r = 0; r < table_.size(); ++r) {
        const int row = static_cast<int>(r) + 1;
        AdvStringGrid1->setItem(row, 0, fixedItem(QString::number(row)));
        for (std::size_t c = 0; c < table_[r].size(); ++c)
            AdvStringGrid1->setItem(row, static_cast<int>(c) + 1, fixedItem(QString::fromStdString(table_[r][c])));
    }
    // Data starts at the second line by default, leaving the first out, as for a heading. A table
    // of one line gives 1 and 1; an empty one gives 0 and 0, which paintMarks skips.
    StartRow = std::min(2, static_cast<int>(table_.size()));
    EndRow = static_cast<int>(table_.size());
    paintMarks();
}

TableImportChoice Texpdfrm::choice() const {
    TableImportChoice c;
    for (int column = 1; column < AdvStringGrid1->columnCount(); ++column) {
        const QTableWidgetItem* item = AdvStringGrid1->item(RoleRow, column);
        const auto role = item ? tableRoleFromName(item->text().toStdString()) : std::nullopt;
        // A missing item or unknown name still adds None, so roles[k] stays matched to table
        // column k.
        c.roles.push_back(role.value_or(TableRole::None));
    }
    c.firstLine = StartRow;
    c.lastLine = EndRow;
    // currentIndex is -1 when nothing is selected; max turns that into the first entry.
    c.kind = static_cast<TableSurveyKind>(std::max(0, SurveyKindBox->currentIndex()));
    c.unit = static_cast<TableIpUnit>(std::max(0, IpUnitBox->currentIndex()));
    c.remote = ImportRemoteFlags;
    c.fieldsShift = fieldsShift_;
    return c;
}

ImportResult Texpdfrm::WriteDataFile(ImporterUi& ui) const {
    return WriteTableDataFile(table_, choice(), fileName_, ui);
}

void Texpdfrm::toggleRemote(int column) {
    const QTableWidgetItem* item = AdvStringGrid1->item(RoleRow, column);
    const int e = item ? remoteElectrode(item->text()) : -1;
    if (e < 0) return;
    // The flag belongs to the electrode, not the column: if "C1x" is moved to another column, the
    // blue colour moves with it.
    bool& flag = ImportRemoteFlags[static_cast<std::size_t>(e)];
    flag = !flag;
    paintMarks();
    if (flag) showMessage("Remote electrode assigned");
}

void Texpdfrm::SetStartClick() {
    // Row 0 holds the roles and -1 means no current cell; neither can be a data line.
    if (AdvStringGrid1->currentRow() < 1) return;
    StartRow = AdvStringGrid1->currentRow();
    paintMarks();
}

void Texpdfrm::SetEndClick() {
    if (AdvStringGrid1->currentRow() < 1) return;
    EndRow = AdvStringGrid1->currentRow();
    paintMarks();
}

void Texpdfrm::paintMarks() {
    const QSignalBlocker quiet(AdvStringGrid1);
    for (int c = 1; c < AdvStringGrid1->columnCount(); ++c)
        if (QTableWidgetItem* item = AdvStringGrid1->item(RoleRow, c)) {
            const int e = remoteElectrode(item->text());
            // An empty brush restores the default background, so a column loses its blue when its
            // role changes or its flag is cleared.
            item->setBackground(e >= 0 && ImportRemoteFlags[static_cast<std::size_t>(e)] ? QBrush(RemoteColour) : QBrush());
        }
    // Only the marked rows and the rows marked before change colour, so long tables stay quick.
    for (int row : {previousStart_, previousEnd_, StartRow, EndRow}) {
        if (row < 1 || row >= AdvStringGrid1->rowCount()) continue;
        // Moving the start from row 2 to row 5 visits both: 2 matches neither mark and is cleared,
        // 5 turns silver. A row that is still the end keeps its colour.
        const bool marked = row == StartRow || row == EndRow;
        for (int c = 0; c < AdvStringGrid1->columnCount(); ++c)
            if (QTableWidgetItem* item = AdvStringGrid1->item(row, c)) item->setBackground(marked ? QBrush(MarkedRowColour) : QBrush());
    }
    // Remembered only after painting, since the loop above needs the former marks to clear them.
    previousStart_ = StartRow;
    previousEnd_ = EndRow;
}

} // namespace qv
