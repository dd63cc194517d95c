/*
 * Presents a parsed log file as a grid and collects what each file column holds and in which unit.
 * Grid column 0 carries captions and row numbers, and grid rows 0 and 1 carry the combo boxes, so
 * file column c sits in grid column c + 1 and file row r in grid row r + 2. LoadTable() creates
 * the combo boxes; setColumn() and columns() find them again through their cells, so the grid
 * itself stores the choices. The marks of "Start" and "End" live in table_, which the next
 * LoadTable() replaces.
 */
#include "layout/ui/las_log_table_dialog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

Texpdfrmlog::Texpdfrmlog(QWidget* parent) : QDialog(parent) {
    setObjectName("expdfrmlog");
    setWindowTitle("Export text data");
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    const auto tool = [&](const QString& caption, const QString& hint, const char* name) {
        auto* b = new QToolButton(bar);
        b->setText(caption);
        b->setToolTip(hint);
        b->setObjectName(name);
        bar->addWidget(b);
        return b;
    };
    OkButton = tool("OK", "Import data", "OkButton");
    StartButton = tool("Start", "Set start line of data", "StartButton");
    EndButton = tool("End", "Set end line of data", "EndButton");
    connect(OkButton, &QToolButton::clicked, this, &QDialog::accept);
    connect(StartButton, &QToolButton::clicked, this, &Texpdfrmlog::SetStartClick);
    connect(EndButton, &QToolButton::clicked, this, &Texpdfrmlog::SetEndClick);
    AdvStringGrid1 = new QTableWidget(2, 3, this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setToolTip("Select column headers  in first row");
    AdvStringGrid1->horizontalHeader()->hide();
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid1->setItem(0, 0, new QTableWidgetItem("N"));
    layout->addWidget(AdvStringGrid1);
}

const QStringList& Texpdfrmlog::TypeNames() {
    static const QStringList names{"-", "Curve 1", "Curve 2", "Curve 3", "Depth"};
    return names;
}

QStringList Texpdfrmlog::UnitNames(int type) {
    if (type == LogDepth) return {"m", "km", "ft"};
    if (type >= LogCurve1 && type <= LogCurve3) return {"linear", "log"};
    return {"-"};
}

bool Texpdfrmlog::LoadTable(const std::string& text) {
    table_ = LoadLogTable(text);
    AdvStringGrid1->clear();
    // At least two rows remain even for a text without data, so the heading rows exist in an empty
    // table too.
    AdvStringGrid1->setRowCount(std::max(table_.tableRows(), 2));
    AdvStringGrid1->setColumnCount(table_.maxCols + 1);
    AdvStringGrid1->setItem(0, 0, new QTableWidgetItem(table_.rows.empty() ? "N" : "Type"));
    if (table_.rows.empty()) return false;
    AdvStringGrid1->setItem(1, 0, new QTableWidgetItem("Units"));
    for (int col = 1; col <= table_.maxCols; ++col) {
        auto* type = new QComboBox(AdvStringGrid1);
        type->addItems(TypeNames());
        AdvStringGrid1->setCellWidget(0, col, type);
        auto* unit = new QComboBox(AdvStringGrid1);
        AdvStringGrid1->setCellWidget(1, col, unit);
        // The first fill is explicit because the type box took its items before the connection
        // below existed, so no signal reaches fillUnits() for them.
        fillUnits(col, 0);
        connect(type, &QComboBox::currentIndexChanged, this, [this, col](int t) { fillUnits(col, t); });
    }
    for (std::size_t r = 0; r < table_.rows.size(); ++r) {
        const int row = static_cast<int>(r) + 2;
        AdvStringGrid1->setItem(row, 0, new QTableWidgetItem(QString::number(r + 1)));
        // A row may have fewer words than maxCols; its remaining cells simply get no item.
        for (std::size_t w = 0; w < table_.rows[r].size(); ++w)
            AdvStringGrid1->setItem(row, static_cast<int>(w) + 1,
                                    new QTableWidgetItem(QString::fromStdString(table_.rows[r][w])));
    }
    return true;
}

void Texpdfrmlog::fillUnits(int gridColumn, int type) {
    auto* unit = qobject_cast<QComboBox*>(AdvStringGrid1->cellWidget(1, gridColumn));
    if (!unit) return;
    // Refilling an empty combo box selects its first entry, so a change of type also resets the
    // unit to index 0.
    unit->clear();
    unit->addItems(UnitNames(type));
}

void Texpdfrmlog::setColumn(int column, int type, int unit) {
    auto* t = qobject_cast<QComboBox*>(AdvStringGrid1->cellWidget(0, column + 1));
    auto* u = qobject_cast<QComboBox*>(AdvStringGrid1->cellWidget(1, column + 1));
    if (!t || !u) return;
    // The type goes first because changing it refills the unit list: setColumn(0, 4, 2) selects
    // "Depth" in grid column 1, gets m, km and ft, then picks ft. In the other order the refill
    // would discard the unit.
    t->setCurrentIndex(type);
    u->setCurrentIndex(unit);
}

std::vector<LogColumn> Texpdfrmlog::columns() const {
    std::vector<LogColumn> out;
    for (int col = 1; col < AdvStringGrid1->columnCount(); ++col) {
        const auto* t = qobject_cast<QComboBox*>(AdvStringGrid1->cellWidget(0, col));
        const auto* u = qobject_cast<QComboBox*>(AdvStringGrid1->cellWidget(1, col));
        out.push_back({t ? t->currentIndex() : 0, u ? std::max(u->currentIndex(), 0) : 0});
    }
    return out;
}

void Texpdfrmlog::SetStartClick() {
    // Rows 0 and 1 are headings and -1 means no current row, so neither can become a mark. The
    // mark is kept as a grid row: the first file row is stored as 2.
    if (AdvStringGrid1->currentRow() >= 2) table_.firstRow = AdvStringGrid1->currentRow();
}

void Texpdfrmlog::SetEndClick() {
    if (AdvStringGrid1->currentRow() >= 2) table_.lastRow = AdvStringGrid1->currentRow();
}

} // namespace qv
