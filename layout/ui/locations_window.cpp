/*
 * Edits a borrowed list of points in place through a table model, a sorting proxy and a view. The
 * model keeps one row per point in list order and adds what the table needs beside the
 * coordinates: check marks, twin flags and the number of decimals. The proxy only reorders rows,
 * so a row of the view must pass through pointOfRow() before it can index the list. Cell edits
 * arrive through setData(), while import and paste change the list directly and then call
 * refresh() to bring texts and colours up to date.
 */
#include "layout/ui/locations_window.h"

#include "core/number_text.h"
#include "layout/locations.h"
#include "platform/file_names.h"
#include "platform/ui/file_dialogs.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMessageBox>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

/// The points as table rows, in their own order; the proxy sorts them.
class LocationsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Starts over with another list, or with none, which gives zero rows. The check marks begin
    // cleared whatever `selected` holds in the points. checks_ gets its size only here, so a list
    // whose length changes has to be set again before it is shown.
    void setPoints(std::vector<fdata>* points) {
        beginResetModel();
        points_ = points;
        checks_.assign(points ? points->size() : 0, false);
        decimals_ = 2;
        twins_ = points ? TwinFlags(*points) : std::vector<bool>();
        endResetModel();
    }
    std::vector<fdata>* points() const { return points_; }
    // Sends no signal; the caller has to follow with refresh() for the new precision to appear.
    void setDecimals(int decimals) { decimals_ = decimals; }
    /// Every row again (coordinates and colours may change anywhere after an edit).
    void refresh() {
        // The flags are recomputed for the whole list, since moving one point can make a distant
        // row a twin or end its being one.
        twins_ = points_ ? TwinFlags(*points_) : std::vector<bool>();
        // An empty table has no last row to name, so nothing is announced for it.
        if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, LocColumnCount - 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // The table is flat: a valid parent is a cell, and cells have no children.
        return parent.isValid() || !points_ ? 0 : static_cast<int>(points_->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : LocColumnCount; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* names[LocColumnCount] = {"name", "X", "Y", "Z", "v"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < LocColumnCount)
            return QString(names[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() >= LocX && index.column() <= LocZ) f |= Qt::ItemIsEditable;
        if (index.column() == LocCheck) f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!points_ || !index.isValid()) return {};
        const std::size_t i = static_cast<std::size_t>(index.row());
        const fdata& p = (*points_)[i];
        const int c = index.column();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // The row here is the model's own, so the number belongs to the point and travels with
            // it when the view is sorted: the first point of the list stays 1.
            if (c == LocName) return QString::number(index.row() + 1);
            if (c >= LocX && c <= LocZ)
                return QString::fromStdString(FloatToTextDigits(c == LocX ? p.x : c == LocY ? p.y : p.z, decimals_, 1));
            return {};
        case Qt::CheckStateRole:
            if (c == LocCheck) return checks_[i] ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::ForegroundRole:
            // The number column keeps its normal colour even when the point is a twin.
            if (c != LocName && i < twins_.size() && twins_[i]) return QColor(Qt::red);
            return {};
        default:
            return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!points_ || !index.isValid()) return false;
        const std::size_t i = static_cast<std::size_t>(index.row());
        fdata& p = (*points_)[i];
        if (role == Qt::CheckStateRole && index.column() == LocCheck) {
            checks_[i] = value.toInt() == Qt::Checked;
            // The mark is written to the point as well, so code that sees only the list can read
            // it. Coordinates are untouched, so announcing this one cell is enough.
            p.selected = checks_[i] ? 1 : 0;
            emit dataChanged(index, index);
            return true;
        }
        if (role != Qt::EditRole) return false;
        // A cell that is not a number changes no point; the row shows the point as it stands.
        if (!SetLocationCell(p, index.column(), value.toString().toStdString())) return false;
        // A new coordinate can change the twin colour of other rows, so the whole table is
        // announced and not just this cell.
        refresh();
        return true;
    }

private:
    std::vector<fdata>* points_ = nullptr; // borrowed
    // Indexed by point and not by view row, so a mark stays with its point through sorting.
    std::vector<bool> checks_;
    std::vector<bool> twins_;
    // Back to 2 with each setPoints(); a successful import lowers it to 1.
    int decimals_ = 2;
};

namespace {

/// X sorts by x then y, Y by y then x, Z by z alone.
class LocationsSortProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // The proxy passes indexes of the source model, so their rows index the list directly. Pairs
    // compare by their first member and use the second for ties: by X, (5, 9) comes before (5,
    // 12), and both before (7, 1). The list is not null here, because a null list has no rows to
    // compare.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const auto* model = static_cast<const LocationsModel*>(sourceModel());
        const fdata& a = (*model->points())[static_cast<std::size_t>(left.row())];
        const fdata& b = (*model->points())[static_cast<std::size_t>(right.row())];
        switch (left.column()) {
        case LocX: return std::pair(a.x, a.y) < std::pair(b.x, b.y);
        case LocY: return std::pair(a.y, a.x) < std::pair(b.y, b.x);
        default: return a.z < b.z;
        }
    }
};

} // namespace

Tlocfrm::Tlocfrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Tlocfrm");
    setWindowTitle("Locations");
    resize(520, 600);
    auto* layout = new QVBoxLayout(this);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("Import");
    SpeedButton1->setToolTip("Import coordinates by point name from a text file");
    layout->addWidget(SpeedButton1);

    model_ = new LocationsModel(this);
    proxy_ = new LocationsSortProxy(this);
    proxy_->setSourceModel(model_);
    // Rows stay where they are while their values are edited; only a header click sorts.
    proxy_->setDynamicSortFilter(false);
    AdvStringGrid1 = new QTableView(this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setModel(proxy_);
    AdvStringGrid1->setAlternatingRowColors(true);
    AdvStringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->horizontalHeader()->setSectionsClickable(true);
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    AdvStringGrid1->setColumnWidth(LocName, 90);
    layout->addWidget(AdvStringGrid1, 1);

    // Header clicks go through sortBy(), not the view's built-in sorting, so that clicks on the
    // number and check columns can be ignored.
    connect(AdvStringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, &Tlocfrm::sortBy);
    connect(SpeedButton1, &QToolButton::clicked, this, &Tlocfrm::SpeedButton1Click);
    // The window takes Ctrl+C and Ctrl+V; they act on the table only while it has the focus.
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, [this] {
        if (AdvStringGrid1->hasFocus()) copySelection();
    });
    auto* paste = new QShortcut(QKeySequence::Paste, this);
    connect(paste, &QShortcut::activated, this, [this] {
        if (AdvStringGrid1->hasFocus()) pasteClipboard();
    });

    chooseImportFile = [this] {
        return openFileName(this, "Import", QString(), "Coordinates text file (*.txt *.dat *.csv);;All files (*)");
    };
    showMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
}

Tlocfrm::~Tlocfrm() = default;

void Tlocfrm::setPoints(std::vector<fdata>* points) {
    model_->setPoints(points);
    // Forgetting the last column makes the sortBy() below start ascending. Otherwise a second
    // list, set while Y was already ascending, would come up descending.
    sortColumn_ = -1;
    proxy_->sort(-1);
    sortOrder_ = Qt::AscendingOrder;
    sortBy(LocY);
}

int Tlocfrm::pointOfRow(int row) const { return proxy_->mapToSource(proxy_->index(row, 0)).row(); }

void Tlocfrm::sortBy(int column) {
    if (column < LocX || column > LocZ) return;
    // A repeated click on a column flips the order, and another column starts ascending: X, X, X,
    // Z gives ascending, descending, ascending, ascending.
    sortOrder_ = column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = column;
    proxy_->sort(column, sortOrder_);
    AdvStringGrid1->horizontalHeader()->setSortIndicatorShown(true);
    AdvStringGrid1->horizontalHeader()->setSortIndicator(column, sortOrder_);
}

void Tlocfrm::SpeedButton1Click() {
    std::vector<fdata>* points = model_->points();
    if (!points) return;
    const QString file = chooseImportFile();
    if (file.isEmpty()) return;
    std::size_t used = 0;
    std::string error;
    if (!ImportLocationsFile(*points, nativeFileName(file), used, error)) {
        showMessage(QString::fromStdString(error));
        return;
    }
    // The precision is set before refresh(), which makes the view read the texts again.
    model_->setDecimals(1);
    model_->refresh();
}

void Tlocfrm::copySelection() {
    const QModelIndexList cells = AdvStringGrid1->selectionModel()->selectedIndexes();
    if (cells.isEmpty()) return;
    // The selection is reduced to its bounding rectangle in view rows, so the text follows the
    // order on screen. Cells are joined by tabs and each row ends in a newline: X and Y of two
    // rows give "x1\ty1\nx2\ty2\n". A cell of the check column has no display text and yields an
    // empty field.
    int top = cells[0].row(), bottom = top, left = cells[0].column(), right = left;
    for (const QModelIndex& c : cells) {
        top = std::min(top, c.row());
        bottom = std::max(bottom, c.row());
        left = std::min(left, c.column());
        right = std::max(right, c.column());
    }
    QString text;
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            if (c > left) text += '\t';
            text += proxy_->index(r, c).data().toString();
        }
        text += '\n';
    }
    QApplication::clipboard()->setText(text);
}

void Tlocfrm::pasteClipboard() {
    std::vector<fdata>* points = model_->points();
    if (!points) return;
    // The top-left cell of the selection, else the current cell.
    const QModelIndexList selected = AdvStringGrid1->selectionModel()->selectedIndexes();
    // The selected indexes come in no promised order, so the first one is only a starting guess
    // that the loop moves to the topmost row and, within it, the leftmost cell.
    QModelIndex at = selected.isEmpty() ? AdvStringGrid1->currentIndex() : selected.first();
    for (const QModelIndex& c : selected)
        if (c.row() < at.row() || (c.row() == at.row() && c.column() < at.column())) at = c;
    if (!at.isValid()) return;
    // Maps each view row to its point before anything changes, so that pasted lines run down the
    // table as sorted. If the view shows points 4, 0, 2 and the paste starts in row 1, the rows
    // from there on are points 0 and 2.
    std::vector<std::int32_t> shown(static_cast<std::size_t>(proxy_->rowCount()));
    for (int r = 0; r < proxy_->rowCount(); ++r) shown[static_cast<std::size_t>(r)] = pointOfRow(r);
    const PasteOutcome out = PasteLocations(*points, shown, static_cast<std::size_t>(at.row()), at.column(),
                                            QApplication::clipboard()->text().toStdString());
    if (!out.ok) showMessage(QString::fromStdString(out.message));
    // Runs after a refused paste too, so the table shows whatever the points hold now.
    model_->refresh();
}

} // namespace qv
