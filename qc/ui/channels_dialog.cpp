/*
 * Shows channel rows as an editable table and hands them back as plain values. setRows stores the
 * value kind and builds the cells, the user types, copies or pastes, and rows() reads the cells
 * back into the same row structure. Decisions leave through two callbacks: accept consults
 * onAccept before closing, and the popup command passes the check marks to onDeleteUnchecked. The
 * delegate of the value column shares kind_ with the window, so setRows changes the heading and
 * the typing rule together.
 */
#include "qc/ui/channels_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace qv {

namespace {

constexpr int NumberColumn = 0;
constexpr int ValueColumn = 1;
constexpr int NameColumn = 2;
constexpr int UsedColumn = 3;

/// Commits a typed channel value only when the rule of the window's value kind takes it; a refused
/// text leaves the cell as it was.
class ValueDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the kind, not a copy, so a later change of the window's kind applies to
    // the next edit without a new delegate.
    ValueDelegate(const ChannelValueKind& kind, QObject* parent) : QStyledItemDelegate(parent), kind_(kind) {}
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        // Returning before the base call is what refuses the text: the base class is what writes
        // the editor's text to the model.
        if (line && !ReadChannelValue(line->text().toStdString(), kind_)) {
            QApplication::beep();
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    const ChannelValueKind& kind_; // the window's, which outlives its delegate
};

QTableWidgetItem* cell(const QString& text, bool editable) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    // A new table item is editable by default, so a read-only cell has to have that flag taken
    // away.
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString textAt(const QTableWidget& grid, int row, int column) {
    const QTableWidgetItem* item = grid.item(row, column);
    // A cell without an item reads as empty text, so callers need no null check.
    return item ? item->text() : QString();
}

} // namespace

void ChannelGrid::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteClipboard();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// Copies the bounding rectangle of the selection, including cells inside it that are not selected.
// Cells (1,1) and (3,2) give rows 1 to 3 and columns 1 to 2, that is three lines of two
// tab-separated fields. The used column has no text, so it copies as an empty field.
void ChannelGrid::copySelection() {
    const QModelIndexList picked = selectedIndexes();
    if (picked.isEmpty()) return;
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const QModelIndex& i : picked) {
        top = std::min(top, i.row());
        bottom = std::max(bottom, i.row());
        left = std::min(left, i.column());
        right = std::max(right, i.column());
    }
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        QStringList fields;
        for (int c = left; c <= right; ++c) fields << textAt(*this, r, c);
        lines << fields.join('\t');
    }
    QApplication::clipboard()->setText(lines.join('\n'));
}

void ChannelGrid::pasteClipboard() {
    const int rowsBefore = rowCount();
    QString text = QApplication::clipboard()->text();
    text.remove('\r');
    // Drops one closing line break, so "1\n2\n" gives two lines rather than a third, empty one
    // that would blank the cell below.
    if (text.endsWith('\n')) text.chop(1);
    if (text.isEmpty()) return;
    const QModelIndex start = currentIndex().isValid() ? currentIndex() : model()->index(0, 0);
    const QStringList lines = text.split('\n');
    // Lines beyond the last row are dropped: with 5 rows and a paste of 4 lines starting at row 3,
    // rows 3 and 4 are filled and the other two lines ignored. Columns are cut off likewise.
    for (int l = 0; l < lines.size() && start.row() + l < rowsBefore; ++l) {
        const QStringList fields = lines[l].split('\t');
        for (int f = 0; f < fields.size() && start.column() + f < columnCount(); ++f) {
            QTableWidgetItem* target = item(start.row() + l, start.column() + f);
            // A read-only cell still uses up its field, so the fields after it stay aligned with
            // their columns.
            if (target && (target->flags() & Qt::ItemIsEditable)) target->setText(fields[f]);
        }
    }
    setRowCount(rowsBefore);
}

Tchfrm::Tchfrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Tchfrm");
    setWindowTitle("Channels");
    resize(360, 480);
    AdvStringGrid1 = new ChannelGrid(0, 4, this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setHorizontalHeaderLabels({"", ChannelValueHeader(kind_).c_str(), "", ""});
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The grid does not take ownership of a column delegate, so the delegate gets the grid as its
    // parent to be deleted with it.
    AdvStringGrid1->setItemDelegateForColumn(ValueColumn, new ValueDelegate(kind_, AdvStringGrid1));
    AdvStringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Deleteunchecked1 = PopupMenu1->addAction("Delete unchecked");
    Deleteunchecked1->setObjectName("Deleteunchecked1");
    connect(Deleteunchecked1, &QAction::triggered, this, &Tchfrm::Deleteunchecked1Click);
    connect(AdvStringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(AdvStringGrid1->viewport()->mapToGlobal(at)); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &Tchfrm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Tchfrm::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AdvStringGrid1);
    layout->addWidget(buttons);
}

void Tchfrm::setRows(ChannelValueKind kind, const std::vector<ChannelRow>& rows) {
    QTableWidget& g = *AdvStringGrid1;
    if (!rows.empty()) {
        // The delegate reads this same field, so the assignment also switches the rule for typed
        // values.
        kind_ = kind;
        g.horizontalHeaderItem(ValueColumn)->setText(QString::fromStdString(ChannelValueHeader(kind)));
    }
    // Deletes the old items but keeps the headings. The row count must be set before the loop,
    // because setItem needs an existing row.
    g.clearContents();
    g.setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < g.rowCount(); ++r) {
        const ChannelRow& row = rows[static_cast<std::size_t>(r)];
        g.setItem(r, NumberColumn, cell(QString::fromStdString(row.number), false));
        g.setItem(r, ValueColumn, cell(QString::fromStdString(row.value), true));
        g.setItem(r, NameColumn, cell(QString::fromStdString(row.name), true));
        // The check state alone carries the value of this cell; its text stays empty and cannot be
        // edited.
        QTableWidgetItem* used = cell(QString(), false);
        used->setFlags(used->flags() | Qt::ItemIsUserCheckable);
        used->setCheckState(row.used ? Qt::Checked : Qt::Unchecked);
        g.setItem(r, UsedColumn, used);
    }
}

// Reads the grid from top to bottom, so entry i is grid row i. Texts are returned as they stand in
// the cells, and a row without a used item counts as unchecked.
std::vector<ChannelRow> Tchfrm::rows() const {
    std::vector<ChannelRow> out;
    const QTableWidget& g = *AdvStringGrid1;
    for (int r = 0; r < g.rowCount(); ++r) {
        const QTableWidgetItem* used = g.item(r, UsedColumn);
        out.push_back({textAt(g, r, NumberColumn).toStdString(), textAt(g, r, ValueColumn).toStdString(),
                       textAt(g, r, NameColumn).toStdString(), used && used->checkState() == Qt::Checked});
    }
    return out;
}

// Overrides the dialog's own accept, so the OK button passes through here. Without a callback the
// window simply closes.
void Tchfrm::accept() {
    if (onAccept && !onAccept()) return;
    QDialog::accept();
}

// Turns the check marks into a mask in row order: checked, unchecked, checked gives true, false,
// true. The grid is not changed here; the callback decides what happens to the rows.
void Tchfrm::Deleteunchecked1Click() {
    arofboolM keep;
    for (const ChannelRow& row : rows()) keep.push_back(row.used);
    if (onDeleteUnchecked) onDeleteUnchecked(keep);
}

} // namespace qv
