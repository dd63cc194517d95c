/*
 * Edits a section's contour levels through a grid that is just a view: an accepted value, check
 * mark or colour goes straight into the LevelEditorData lists, and FillGrid rebuilds the cells
 * from them. Levels are stored unscaled and shown multiplied by Factor, so text read back is
 * divided by Factor before it is stored. The itemChanged signal also fires for the window's own
 * writes, and filling_ keeps those from being taken as user edits. Presses on the grid and its
 * header arrive through eventFilter, which leads to the palette, automatic and colour dialogs.
 */
#include "charts/ui/level_editor.h"

#include "charts/level_files.h"
#include "charts/ui/palette_dialog.h"
#include "charts/ui/qt_color.h"
#include "common/no_value.h"
#include "core/number_text.h"
#include "platform/file_names.h"
#include "platform/ui/file_dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qv {

namespace {


// Paints the colour cells: a band cell shows the colours below and above its level in its upper
// and lower half, a line cell a line across its middle.
class ColorCellDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the lists, so a repaint of the viewport is enough to show a changed
    // colour.
    ColorCellDelegate(const LevelEditorData& data, QObject* parent) : QStyledItemDelegate(parent), data_(data) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto k = static_cast<std::size_t>(index.row()); // grid row k shows level k (0-based)
        // An empty line colour list leaves both colour columns unpainted, the fill column
        // included.
        if (data_.LineColors.empty()) return;
        const QRect r = option.rect;
        if (index.column() == Tcontsetfrm::ColFill) {
            // The lower half takes the odd pixel: a cell 21 high from top 0 has mid 10, giving
            // rows 0 to 9 above and 10 to 20 below.
            const int mid = r.top() + r.height() / 2;
            if (k < data_.FillColors.size()) painter->fillRect(QRect(r.left(), r.top(), r.width(), mid - r.top()), toQColor(data_.FillColors[k]));
            if (k + 1 < data_.FillColors.size()) painter->fillRect(QRect(r.left(), mid, r.width(), r.bottom() - mid + 1), toQColor(data_.FillColors[k + 1]));
        } else if (index.column() == Tcontsetfrm::ColLine && k < data_.LineColors.size()) {
            painter->save();
            painter->setPen(QPen(toQColor(data_.LineColors[k]), 2));
            const int mid = r.top() + r.height() / 2;
            painter->drawLine(r.left() + 2, mid, r.right() - 2, mid);
            painter->restore();
        }
    }

private:
    const LevelEditorData& data_; // the window's lists
};

// Grid cells and the "Automatic" window share this text form, so a refused edit gets back exactly
// the text FillGrid gave it.
QString shown(double v) { return QString::fromStdString(FloatToTextDigits(v, 1, 1)); }

} // namespace

// Apply does no more than accept the dialog; the caller reads the three inputs after exec and
// changes the levels itself.
Tmimalevfrm::Tmimalevfrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Automatic"));
    auto* form = new QFormLayout(this);
    minEdit = new QLineEdit(this);
    maxEdit = new QLineEdit(this);
    logarithmic = new QCheckBox(tr("Logarithmic"), this);
    auto* apply = new QPushButton(tr("Apply"), this);
    apply->setObjectName("apply");
    form->addRow(tr("Minimal value"), minEdit);
    form->addRow(tr("Maximal value"), maxEdit);
    form->addRow(logarithmic);
    form->addRow(apply);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
}

Tcontsetfrm::Tcontsetfrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Edit levels"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Use right click on table to change contour colors"), this));
    grid_ = new QTableWidget(0, 5, this);
    grid_->setHorizontalHeaderLabels({"#", "C_color", "L_color", "Level", "L_visible"});
    const int widths[5] = {36, 64, 64, 64, 64};
    for (int c = 0; c < 5; ++c) grid_->setColumnWidth(c, widths[c]);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(21);
    // A view does not take ownership of a column delegate, so the grid is passed as the parent
    // that deletes it.
    grid_->setItemDelegateForColumn(ColFill, new ColorCellDelegate(data, grid_));
    grid_->setItemDelegateForColumn(ColLine, new ColorCellDelegate(data, grid_));
    // These triggers work on editable items alone. FillGrid leaves the editable flag off the
    // number, colour and check box cells, so typing reaches the Level column only.
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    for (int c : {ColFill, ColLine}) grid_->horizontalHeaderItem(c)->setToolTip(tr("Use right click for palette setup"));
    // A scroll area receives its mouse events on the viewport, so the filters sit there and not on
    // the header and grid themselves.
    grid_->horizontalHeader()->viewport()->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    layout->addWidget(grid_);

    auto* row = new QHBoxLayout;
    auto* load = new QPushButton(tr("Load"), this);
    auto* save = new QPushButton(tr("Save"), this);
    auto* close = new QPushButton(tr("Close"), this);
    row->addWidget(load);
    row->addWidget(save);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);

    connect(grid_, &QTableWidget::itemChanged, this, &Tcontsetfrm::levelEdited);
    // Edits are already in the lists when the window closes, so there is nothing to take over or
    // undo here.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(load, &QPushButton::clicked, this, [this] {
        const QString path = openFileName(this, tr("Load levels"), {}, tr("Level files (*.lvl *.lev *.clr)"));
        if (!path.isEmpty()) LoadLevels(path);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        const QString path = saveFileName(this, tr("Save levels"), {}, tr("Levels files (*.lvl)"));
        if (!path.isEmpty()) SaveLevels(path);
    });
}

void Tcontsetfrm::FillGrid() {
    filling_ = true;
    // There is one more fill colour than levels: 6 colours give 5 rows. The cast to int comes
    // before the subtraction, so an empty list gives -1, raised to 0, instead of a huge unsigned
    // count.
    const int rows = std::max(0, static_cast<int>(data.FillColors.size()) - 1);
    grid_->setRowCount(rows);
    for (int k = 0; k < rows; ++k) {
        auto* number = new QTableWidgetItem(QString::number(k + 1));
        number->setFlags(Qt::ItemIsEnabled);
        // The table owns its items and deletes the one it replaces, so refilling existing rows
        // leaks nothing.
        grid_->setItem(k, ColNumber, number);
        for (int c : {ColFill, ColLine}) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled);
            item->setToolTip(tr("Use right click to set specific color"));
            grid_->setItem(k, c, item);
        }
        // A row without a stored level shows 0; levelEdited ignores edits of such a row.
        const double level = static_cast<std::size_t>(k) < data.Levels.size() ? data.Levels[k] * data.Factor : 0.0;
        auto* value = new QTableWidgetItem(shown(level));
        value->setTextAlignment(Qt::AlignCenter);
        grid_->setItem(k, ColLevel, value);
        auto* visible = new QTableWidgetItem;
        visible->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        const bool on = static_cast<std::size_t>(k) < data.LineVisible.size() && data.LineVisible[k];
        visible->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        grid_->setItem(k, ColVisible, visible);
    }
    filling_ = false;
    // The colours are not held in the items, so an explicit repaint makes the delegates read the
    // lists again.
    grid_->viewport()->update();
}

void Tcontsetfrm::levelEdited(QTableWidgetItem* item) {
    if (filling_) return;
    const auto k = static_cast<std::size_t>(item->row());
    if (item->column() == ColVisible) {
        // Visibility is stored without setting LevelsChanged, which stands for changed level
        // values.
        if (k < data.LineVisible.size()) data.LineVisible[k] = item->checkState() == Qt::Checked;
        return;
    }
    if (item->column() != ColLevel || k >= data.Levels.size()) return;
    const double v = TextToFloatChecked(item->text().toStdString(), false, 0, 0);
    if (isNoValue(v)) {
        // Refused: the cell goes back to the level it stands for.
        filling_ = true;
        item->setText(shown(data.Levels[k] * data.Factor));
        filling_ = false;
        return;
    }
    // Back to stored units: with Factor 2, a typed 10 is stored as 5.
    data.Levels[k] = v / data.Factor;
    data.LevelsChanged = true;
}

void Tcontsetfrm::setAllVisible(bool visible) {
    std::fill(data.LineVisible.begin(), data.LineVisible.end(), visible);
    FillGrid();
}

bool Tcontsetfrm::LoadLevels(const QString& path) {
    std::string error;
    // The qualifier is needed because the member of the same name hides the free function.
    const bool ok = qv::LoadLevels(nativeFileName(path), data, &error);
    if (!ok) QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
    // Refilled after a failure too, so the grid matches the lists either way.
    FillGrid();
    return ok;
}

bool Tcontsetfrm::SaveLevels(const QString& path) {
    std::string name = nativeFileName(path), error;
    if (qv::SaveLevels(name, data, &error)) return true;
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
    return false;
}

void Tcontsetfrm::OpenAutomatic() {
    // The first and last level are offered as limits, so an empty list has nothing to open with.
    if (data.Levels.empty()) return;
    Tmimalevfrm window(this);
    window.minEdit->setText(shown(data.Levels.front() * data.Factor));
    window.maxEdit->setText(shown(data.Levels.back() * data.Factor));
    if (window.exec() == QDialog::Accepted) ApplyAutomatic(window);
}

void Tcontsetfrm::ApplyAutomatic(const Tmimalevfrm& window) {
    double min = TextToFloatChecked(window.minEdit->text().toStdString(), false, 0, 0);
    double max = TextToFloatChecked(window.maxEdit->text().toStdString(), false, 0, 0);
    // One unreadable limit drops the whole request, and the levels stay as they were.
    if (isNoValue(min) || isNoValue(max)) return;
    min /= data.Factor;
    max /= data.Factor;
    // A refusal by AutomaticLevels leaves both the changed flag and the grid alone.
    if (!AutomaticLevels(data.Levels, min, max, window.logarithmic->isChecked())) return;
    data.LevelsChanged = true;
    FillGrid();
}

void Tcontsetfrm::OpenPaletteDialog(bool fill) {
    TGradPalette* palette = fill ? data.FillPalette : data.LinePalette;
    if (!palette) return;
    Tgradfrmsetup dialog(*palette, this);
    dialog.PaletteHistogram = BuildLevelHistogram(data.Levels, LevelsLogarithmic, LevelDataValues);
    dialog.LoadPalette();
    dialog.exec();
    arofintM& colours = fill ? data.FillColors : data.LineColors;
    // The dialog's result is not looked at, so closing it in any way takes the colours from the
    // palette and replaces those set cell by cell. The argument is the last index: 6 colours pass
    // 5, and an empty list would pass -1.
    if (!colours.empty()) colours = palette->GetColorTable(static_cast<int>(colours.size()) - 1);
    FillGrid();
}

void Tcontsetfrm::editCellColor(int row, int column, bool upperHalf) {
    const auto k = static_cast<std::size_t>(row);
    arofintM& colours = column == ColLine ? data.LineColors : data.FillColors;
    // A fill cell stands for two bands: in row 2 the upper half edits fill colour 2 and the lower
    // half fill colour 3. A line cell has one colour, so the half does not matter.
    const std::size_t index = column == ColLine ? k : (upperHalf ? k : k + 1);
    if (index >= colours.size()) return;
    const QColor chosen = QColorDialog::getColor(toQColor(colours[index]), this);
    // A cancelled colour dialog returns an invalid colour, which keeps the old one. The caller
    // repaints the grid.
    if (chosen.isValid()) colours[index] = fromQColor(chosen);
}

bool Tcontsetfrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress) return QDialog::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    if (watched == grid_->horizontalHeader()->viewport()) {
        const int column = grid_->horizontalHeader()->logicalIndexAt(pos);
        if (column == ColVisible) {
            // The left button shows all lines, any other button hides them.
            setAllVisible(mouse->button() == Qt::LeftButton);
            return true;
        }
        // Passed on unhandled, so the header can still resize columns with the left button.
        if (mouse->button() != Qt::RightButton) return false;
        if (column == ColFill || column == ColLine) OpenPaletteDialog(column == ColFill);
        else if (column == ColLevel) OpenAutomatic();
        grid_->viewport()->update();
        return true;
    }
    if (watched == grid_->viewport() && mouse->button() == Qt::RightButton) {
        const QModelIndex index = grid_->indexAt(pos);
        if (index.isValid() && (index.column() == ColFill || index.column() == ColLine)) {
            const QRect cell = grid_->visualRect(index);
            // The half under the mouse picks the colour the delegate painted there.
            editCellColor(index.row(), index.column(), pos.y() < cell.center().y());
        }
        grid_->viewport()->update();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qv
