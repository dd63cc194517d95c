/*
 * Lists the survey's records in a grid and writes edited weights and use flags straight back into
 * them. FillTable keeps a pointer to the survey and builds the rows; from then on the number in
 * column 0 ties a row to its record, because sorting moves rows about. Edits and picks arrive as
 * grid signals, are resolved through RecordOfRow and passed on through the callbacks. The filling_
 * flag marks changes made by the code itself, so that they are not taken for the user's.
 */
#include "qc/ui/data_table_window.h"

#include "core/model_state.h"
#include "core/number_text.h"
#include "common/no_value.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// The order must match the cells of a DataTableRow and the column constants. FillTable replaces
// the title "ra" by the symbol of the parameter shown.
constexpr const char* Headers[DataTableColumnCount] = {"#",   "Line", "C1x", "C2x", "P1x", "P2x", "C1y", "C2y", "P1y",
                                                      "P2y", "C1z",  "C2z", "P1z", "P2z", "ra",  "W",   "use"};
constexpr int CurveRole = Qt::UserRole + 1;

// Numbers sort by value; "*" and empty cells after every number.
class NumberItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    // Only the part before the first slash counts, so "12/3" sorts as 12, and 9 comes before 10.
    // When just one side is a number, that side is the smaller; a descending sort therefore puts
    // the other cells first. Two cells without a number compare as text.
    bool operator<(const QTableWidgetItem& other) const override {
        bool a = false, b = false;
        const double x = text().section('/', 0, 0).toDouble(&a);
        const double y = other.text().section('/', 0, 0).toDouble(&b);
        if (a != b) return a;
        return a ? x < y : text() < other.text();
    }
};

// Column 14 as decay curves: the observed channel values against the channel values.
class DecayDelegate : public QStyledItemDelegate {
public:
    // The form is held by reference. The delegate belongs to the grid, which is a child of the
    // form, so the reference outlasts it.
    DecayDelegate(const Ttblfrm& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}
    std::function<std::vector<complex>(int row)> curveOf;
    // Falls back to the ordinary text cell unless curves are switched on, the column is the value
    // column and curveOf is set. A record with fewer than two curve points leaves the cell blank.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!form_.DecayCurves || index.column() != DataTableValueColumn || !curveOf) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const std::vector<complex> curve = curveOf(index.row());
        if (curve.size() < 2) return;
        double x0 = curve[0].re, x1 = x0, y0 = curve[0].im, y1 = y0;
        for (const complex& c : curve) x0 = std::min(x0, c.re), x1 = std::max(x1, c.re), y0 = std::min(y0, c.im), y1 = std::max(y1, c.im);
        const QRectF r = option.rect;
        painter->save();
        painter->setPen(QColor(192, 192, 192));
        painter->setBrush(Qt::white);
        // The outline is drawn one pixel beyond the rectangle's right and bottom edges, so the
        // rectangle is shrunk to stay inside the cell.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        QPolygonF line;
        for (const complex& c : curve) {
            // Each curve is stretched to its own range: with x from 2 to 10, a value of 4 lies at
            // 0.25 of the width. A range of zero width would divide by zero, so such values go to
            // the middle.
            const double fx = x1 > x0 ? (c.re - x0) / (x1 - x0) : 0.5;
            const double fy = y1 > y0 ? (c.im - y0) / (y1 - y0) : 0.5;
            // Screen y grows downward, hence the subtraction from the bottom edge.
            line << QPointF(r.left() + fx * r.width(), r.bottom() - fy * r.height());
        }
        painter->setPen(Qt::black);
        painter->drawPolyline(line);
        painter->restore();
    }

private:
    const Ttblfrm& form_;
};

} // namespace

Ttblfrm::Ttblfrm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("Ttblfrm");
    setWindowTitle("Data table");
    resize(900, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AdvStringGrid1 = new QTableWidget(this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setColumnCount(DataTableColumnCount);
    AdvStringGrid1->verticalHeader()->hide();
    QFont bold = AdvStringGrid1->horizontalHeader()->font();
    bold.setBold(true);
    AdvStringGrid1->horizontalHeader()->setFont(bold);
    AdvStringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    AdvStringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // These triggers open an editor in the weight column alone, as FillTable makes no other cell
    // editable.
    AdvStringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
    layout->addWidget(AdvStringGrid1);
    auto* delegate = new DecayDelegate(*this, AdvStringGrid1);
    // The record is looked up at every paint, so a curve follows its row when the grid is sorted.
    delegate->curveOf = [this](int row) {
        const auto [s, r] = RecordOfRow(row);
        if (!survey_ || s < 0) return std::vector<complex>{};
        return DecayCurve(*survey_, survey_->Sources[static_cast<std::size_t>(s)].data[static_cast<std::size_t>(r)]);
    };
    // The view does not take ownership of a column delegate; it is deleted through the parent
    // given above.
    AdvStringGrid1->setItemDelegateForColumn(DataTableValueColumn, delegate);
    connect(AdvStringGrid1, &QTableWidget::itemChanged, this, &Ttblfrm::itemChanged);
    connect(AdvStringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, &Ttblfrm::headerClicked);
    connect(AdvStringGrid1, &QTableWidget::currentCellChanged, this, &Ttblfrm::currentCellChanged);
}

void Ttblfrm::FillTable(SurveyState& survey, const DataTableOptions& options, bool measuredPresent) {
    survey_ = &survey;
    options_ = options;
    measuredPresent_ = measuredPresent;
    // Curves are switched off when the new data have none, but never switched on here.
    if (!DecayCurvesAvailable(survey, options.ip)) DecayCurves = false;
    const DataTable t = BuildDataTable(survey, options);
    // Keeps the filling and the selection of the first row from reaching the records or onPick.
    filling_ = true;
    QStringList headers;
    for (const char* h : Headers) headers << h;
    // rho_a, or eta_a in its display unit
    headers[DataTableValueColumn] = QString(options.ip ? QChar(0x03B7) : QChar(0x03C1)) + "a";
    if (options.ip) headers[DataTableValueColumn] += QString(", ") + IpUnitName(options.ipValueScale);
    AdvStringGrid1->setHorizontalHeaderLabels(headers);
    AdvStringGrid1->clearContents();
    AdvStringGrid1->setRowCount(static_cast<int>(t.rows.size()));
    for (int r = 0; r < static_cast<int>(t.rows.size()); ++r) {
        const DataTableRow& row = t.rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < DataTableColumnCount; ++c) {
            auto* item = new NumberItem(QString::fromStdString(row.cells[static_cast<std::size_t>(c)]));
            item->setTextAlignment(Qt::AlignCenter);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (c == DataTableWeightColumn) flags |= Qt::ItemIsEditable;
            if (c == DataTableUseColumn) {
                flags |= Qt::ItemIsUserCheckable;
                item->setCheckState(row.use ? Qt::Checked : Qt::Unchecked);
            }
            item->setFlags(flags);
            AdvStringGrid1->setItem(r, c, item);
        }
    }
    for (int c = 0; c < DataTableColumnCount; ++c) AdvStringGrid1->setColumnHidden(c, !t.columnShown[static_cast<std::size_t>(c)]);
    // Forgets the last sort, so that the next click on a sortable header starts in ascending
    // order.
    sortColumn_ = -1;
    if (!t.rows.empty()) AdvStringGrid1->setCurrentCell(0, 0);
    filling_ = false;
}

// Numbers in column 0 start at 1 and record indices at 0: a row reading "37" stands for index 36,
// wherever it is in the grid.
std::pair<int, int> Ttblfrm::RecordOfRow(int row) const {
    const QTableWidgetItem* item = AdvStringGrid1->item(row, 0);
    if (!survey_ || !item) return {-1, -1};
    bool ok = false;
    const int number = item->text().toInt(&ok);
    return ok ? RowToRecord(*survey_, number - 1) : std::pair{-1, -1};
}

void Ttblfrm::SelectRecord(int source, int record) {
    if (!survey_) return;
    const QString number = QString::number(RecordRowIndex(*survey_, source, record) + 1);
    for (int r = 0; r < AdvStringGrid1->rowCount(); ++r)
        if (AdvStringGrid1->item(r, 0) && AdvStringGrid1->item(r, 0)->text() == number) {
            // Selecting by code must not come back through onPick as if the user had chosen the
            // row.
            const QSignalBlocker block(AdvStringGrid1);
            AdvStringGrid1->setCurrentCell(r, 0);
            return;
        }
}

void Ttblfrm::itemChanged(QTableWidgetItem* item) {
    if (filling_ || !survey_) return;
    const auto [s, r] = RecordOfRow(item->row());
    if (s < 0) return;
    datrec& d = survey_->Sources[static_cast<std::size_t>(s)].data[static_cast<std::size_t>(r)];
    // Rewriting the cell below raises itemChanged again; the flag ends that second call at once.
    filling_ = true;
    if (item->column() == DataTableWeightColumn) {
        if (SetRecordWeight(d, options_.ip, item->text().toStdString())) {
            if (onChanged) onChanged();
        } else {
            QApplication::beep();
        }
        // The cell is rewritten from the record in both cases, so a rejected entry gives way to
        // the weight still in force.
        item->setText(QString::fromStdString(FloatToTextShortest(options_.ip ? d.weightIp : d.weight)));
    } else if (item->column() == DataTableUseColumn) {
        if (measuredPresent_) {
            SetRecordUse(d, options_.ip, item->checkState() == Qt::Checked);
            if (onChanged) onChanged();
        }
        // Without measured data the record was left alone, and this puts the tick back to its
        // flag.
        item->setCheckState((options_.ip ? d.useIp : d.use) ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

// Where decay curves are available, a click on the value column switches between numbers and
// curves instead of sorting. Only the painting changes, so a repaint is enough.
void Ttblfrm::headerClicked(int column) {
    if (column == DataTableValueColumn && survey_ && DecayCurvesAvailable(*survey_, options_.ip)) {
        DecayCurves = !DecayCurves;
        AdvStringGrid1->viewport()->update();
        return;
    }
    if (!DataTableCanSort(column)) return;
    // Repeated clicks on one column alternate between ascending and descending; another column
    // starts ascending.
    sortOrder_ = sortColumn_ == column && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = column;
    filling_ = true;
    AdvStringGrid1->sortItems(column, sortOrder_);
    filling_ = false;
}

// The row is negative when no cell is current. Moving to another column of the same row also
// arrives here and reports the record again.
void Ttblfrm::currentCellChanged(int row, int, int, int) {
    if (filling_ || row < 0) return;
    const auto [s, r] = RecordOfRow(row);
    if (s >= 0 && onPick) onPick(s, r);
}

void Ttblfrm::closeEvent(QCloseEvent* event) {
    if (onClosed) onClosed();
    QWidget::closeEvent(event);
}

} // namespace qv
