/*
 * Lets the user design an electrode sequence and write it out. The controls feed one shared
 * design, `state_`, which is rebuilt in a fixed order: levels from the array and electrode count,
 * then default cell selection, then quadrupoles, then the chart. A change enters that chain at the
 * first stage it affects, so edits to cells or shifts keep the levels as they are. The grid and
 * the chart both select a level cell through `state_`, and `updating_` mutes control signals while
 * code fills the widgets. Writers take the finished design and return a result that is shown on
 * failure.
 */
#include "survey/ui/array_designer_window.h"

#include "charts/ui/chart_point_series.h"
#include "common/no_value.h"
#include "core/number_text.h"
#include "survey/abem_protocol.h"
#include "survey/agi_commands.h"
#include "survey/designer_worksheet.h"
#include "survey/synthetic_survey.h"
#include "survey/ui/array_sketch.h"
#include "survey/ui/save_file_dialog.h"
#include "platform/file_names.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>

namespace qv {

namespace {

// Filters of the save dialog, by the writers' filter index (1-based).
const QStringList SaveFilters = {"Syscal sequence [*.txt] (*.txt)", "ABEM sequence [*.xml] (*.xml)",
                                 "MAE sequence [*.sem] (*.sem)",    "Multimax sequence[*.txt] (*.txt)",
                                 "AGI sequence[*.cmd] (*.cmd)",     "MAE sequence[*.sem] (*.sem)"};

// These limits serve twice: as the ranges of the spin boxes and as the test that stored settings
// must pass in applySettings. Changing one changes what older settings are accepted.
constexpr int ElectrodesMin = 1, ElectrodesMax = 512;
constexpr int CableShiftMin = 1, CableShiftMax = 256;
constexpr int ShiftsMin = 0, ShiftsMax = 10;
constexpr int LinesMin = 1, LinesMax = 20;
constexpr double SpacingMin = 0.01, SpacingMax = 1000.0;
constexpr double ThresholdMin = 10.0, ThresholdMax = 10000.0;
// No field survey lays its lines farther apart; 1e308 once went into the survey file as it stood.
constexpr double LineSeparationMax = 100000.0;

/// What a grid cell holds.
enum CellKind { PlainCell = 0, CheckCell = 1, StepCell = 2 };
// Each grid item carries its CellKind under this role, so itemChanged can tell a check cell from
// the others. An item without the role reads as 0, which is PlainCell.
constexpr int KindRole = Qt::UserRole + 1;

// Unpacks a colour stored as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
QColor rgb(std::int32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Callers must test the result with isNoValue before using it as a spacing.
double spacingFromText(const QString& text) {
    return TextToFloatChecked(text.toStdString(), true, SpacingMin, SpacingMax);
}

/// The step cells edit with a spin editor; the window validates and rewrites the cell.
class StepDelegate : public QStyledItemDelegate {
public:
    StepDelegate(Tsurvfrm1& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

    // Opened only on step cells, because FillLevelGrid gives the editable flag to no other kind.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* spin = new QSpinBox(parent);
        spin->setRange(1, 1000000);
        spin->setFrame(false);
        return spin;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // Cell text that reads as a step of zero or less opens the editor at 1, the lowest value
        // its range allows.
        const int step = StepFromCellText(index.data().toString().toStdString());
        static_cast<QSpinBox*>(editor)->setValue(std::max(1, step));
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* spin = static_cast<QSpinBox*>(editor);
        // Digits typed just before the editor closes may not have been parsed yet; this makes the
        // spin box take them before its text is read.
        spin->interpretText();
        // The model argument is left unused on purpose of routing: the window updates `state_`
        // first and then writes the cell text itself, so grid and design cannot drift apart.
        form_.AdvStringGrid1CellValidate(index.row(), index.column(), spin->text());
    }

private:
    Tsurvfrm1& form_; // the window owns the grid that owns this delegate
};

} // namespace

// The order of the last three calls matters. Filling ComboBox1 in buildControls changes its index
// before any signal is connected, and FormCreate runs the first full rebuild, which needs every
// widget and the chart in place.
Tsurvfrm1::Tsurvfrm1(QWidget* parent) : QDialog(parent) {
    setObjectName("Tsurvfrm1");
    setWindowTitle("Electrodes array settings");
    resize(1100, 720);
    showMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    // Cancel gives nullopt, while OK on an empty field gives an empty string, so callers can tell
    // the two apart.
    askText = [this](const QString& title, const QString& label, const QString& value) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, title, label, QLineEdit::Normal, value, &ok);
        if (!ok) return std::nullopt;
        return text;
    };
    // The filter index goes in as the filter to offer and comes back as the one chosen.
    saveDialog = [this](int& filterIndex) { return AskSaveFileName(this, "Save sequence", SaveFilters, filterIndex); };
    buildControls();
    connectControls();
    FormCreate();
}

Tsurvfrm1::~Tsurvfrm1() = default;

// Widgets get this window or a child as parent, which then deletes them. The inner layouts start
// without a parent and are adopted when they are added to the body and root layouts.
void Tsurvfrm1::buildControls() {
    auto* left = new QVBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    for (const char* name : ArrayNames) ComboBox1->addItem(name);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName("ComboBox2");
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(220, 90);
    left->addWidget(ComboBox1);
    left->addWidget(ComboBox2);
    left->addWidget(Image1);

    auto spin = [this](const char* name, int lo, int hi, int value) {
        auto* s = new QSpinBox(this);
        s->setObjectName(name);
        // The range has to be set before the value: a new QSpinBox allows 0 to 99, so 120 set
        // first would be cut to 99.
        s->setRange(lo, hi);
        s->setValue(value);
        return s;
    };
    GroupBox1 = new QGroupBox("Array's geometry", this);
    GroupBox1->setObjectName("GroupBox1");
    auto* geometry = new QFormLayout(GroupBox1);
    SpinEdit1 = spin("SpinEdit1", ElectrodesMin, ElectrodesMax, state_.electrodeCount);
    Edit1 = new QLineEdit(FloatToTextDigits(state_.spacing, 2, 0).c_str(), this);
    Edit1->setObjectName("Edit1");
    SpinEdit2 = spin("SpinEdit2", CableShiftMin, CableShiftMax, state_.cableShift);
    SpinEdit3 = spin("SpinEdit3", ShiftsMin, ShiftsMax, state_.shiftCount);
    geometry->addRow("Electrodes number", SpinEdit1);
    geometry->addRow("Minimal separation, m", Edit1);
    geometry->addRow("Cable shift, n", SpinEdit2);
    geometry->addRow("Number of shifts", SpinEdit3);
    // Shown by "Create survey"; hidden in the window's first layout.
    GroupBox1->setVisible(false);
    left->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(" Lines", this);
    GroupBox2->setObjectName("GroupBox2");
    auto* lines = new QFormLayout(GroupBox2);
    // The number of lines and their separation are not part of `state_`; they are read from the
    // controls when settings are saved or the survey is created.
    SpinEdit4 = spin("SpinEdit4", LinesMin, LinesMax, 3);
    Edit2 = new QLineEdit("10", this);
    Edit2->setObjectName("Edit2");
    lines->addRow("Lines number", SpinEdit4);
    lines->addRow("Line separation, m", Edit2);
    left->addWidget(GroupBox2);

    auto* buttons = new QHBoxLayout;
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("Create");
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setText("Save");
    SpeedButton2->setToolTip("Save sequence to one of instruments format");
    abcToolbarButton1 = new QToolButton(this);
    abcToolbarButton1->setObjectName("abcToolbarButton1");
    abcToolbarButton1->setText("Colors");
    abcToolbarButton1->setToolTip("Points filled with the colour of their geometric factor");
    abcToolbarButton1->setCheckable(true);
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(abcToolbarButton1);
    buttons->addStretch();
    left->addLayout(buttons);
    left->addStretch();

    AdvStringGrid1 = new QTableWidget(this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    // Row 0 and columns 0 and 1 are the grid's own header cells.
    AdvStringGrid1->horizontalHeader()->hide();
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    AdvStringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
    AdvStringGrid1->setItemDelegate(new StepDelegate(*this, AdvStringGrid1));
    // Mouse presses on a table go to its viewport, so the filter that catches header clicks must
    // be installed there and not on the table.
    AdvStringGrid1->viewport()->installEventFilter(this);

    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    Chart1->setMinimumHeight(250);
    Series1 = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    // The plot's own selection is switched off because a click on a point selects a level cell
    // instead, through chartMousePress and Chart1ClickSeries.
    Series1->setSelectable(QCP::stNone);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    Fillingbymaxcoeff1 = PopupMenu2->addAction("Filling by max coeff");
    Fillingbymaxcoeff1->setObjectName("Fillingbymaxcoeff1");
    Fillingbymaxcoefffull1 = PopupMenu2->addAction("Filling by max coeff [full]");
    Fillingbymaxcoefffull1->setObjectName("Fillingbymaxcoefffull1");

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(AdvStringGrid1);
    split->addWidget(Chart1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addWidget(split, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName("StatusBar1");
    status->setSizeGripEnabled(false);
    statusPanel0_ = new QLabel(this);
    statusPanel1_ = new QLabel(this);
    statusPanel0_->setMinimumWidth(200);
    status->addWidget(statusPanel0_);
    status->addWidget(statusPanel1_, 1);

    auto* root = new QVBoxLayout(this);
    root->addLayout(body, 1);
    root->addWidget(status);
}

void Tsurvfrm1::connectControls() {
    // Wraps a handler so that it does nothing while `updating_` is set. Without it, each value set
    // from code would start a rebuild from a half-filled window.
    auto guarded = [this](void (Tsurvfrm1::*handler)()) {
        return [this, handler] {
            if (!updating_) (this->*handler)();
        };
    };
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, guarded(&Tsurvfrm1::ComboBox1Change));
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, guarded(&Tsurvfrm1::ComboBox2Change));
    connect(SpinEdit1, &QSpinBox::valueChanged, this, guarded(&Tsurvfrm1::SpinEdit1Change));
    connect(SpinEdit2, &QSpinBox::valueChanged, this, guarded(&Tsurvfrm1::SpinEdit2Change));
    connect(SpinEdit3, &QSpinBox::valueChanged, this, guarded(&Tsurvfrm1::SpinEdit3Change));
    connect(Edit1, &QLineEdit::textChanged, this, guarded(&Tsurvfrm1::Edit1Change));
    // itemChanged also fires for text, colour and flags, so only check cells outside a
    // programmatic fill are passed on as user clicks.
    connect(AdvStringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (updating_ || item->data(KindRole).toInt() != CheckCell) return;
        AdvStringGrid1CheckBoxClick(item->row(), item->column(), item->checkState() == Qt::Checked);
    });
    connect(AdvStringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int column, int, int) {
        // The focus test limits this to moves made while the user is in the grid; a current cell
        // that changes for another reason leaves the selection alone.
        if (!updating_ && AdvStringGrid1->hasFocus()) AdvStringGrid1SelectCell(row, column);
    });
    connect(Chart1, &QCustomPlot::mouseMove, this, &Tsurvfrm1::chartMouseMove);
    connect(Chart1, &QCustomPlot::mousePress, this, &Tsurvfrm1::chartMousePress);
    connect(Fillingbymaxcoeff1, &QAction::triggered, this, &Tsurvfrm1::Fillingbymaxcoeff1Click);
    connect(Fillingbymaxcoefffull1, &QAction::triggered, this, &Tsurvfrm1::Fillingbymaxcoefffull1Click);
    connect(abcToolbarButton1, &QToolButton::clicked, this, &Tsurvfrm1::abcToolbarButton1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &Tsurvfrm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &Tsurvfrm1::SpeedButton2Click);
}

void Tsurvfrm1::FormCreate() {
    Chart1->xAxis->setLabel("X,m");
    Chart1->yAxis->setLabel("sp,m");
    Chart1->yAxis->setRangeReversed(true);
    Series1->pointer = ChartPointSeries::Pointer::Circle;
    // The "ind" list runs parallel to the chart points and holds each point's index into
    // `state_.quadrupoles`. Styling, clicks and tips all go through it.
    Series1->valueLists.insert("ind", {});
    // The style is looked up from `state_` for each point, so a changed selection shows after a
    // plain replot and the points need not be rebuilt.
    Series1->pointerStyle = [this](int i, ChartPointSeries::PointerStyle& style) {
        const QVector<double>& ind = Series1->valueLists["ind"];
        if (i < 0 || i >= ind.size()) return;
        const WorksheetPointerStyle s = PointerStyleOf(state_, array(), static_cast<int>(ind[i]));
        style.frame = s.highlighted ? QColor(Qt::red) : QColor(Qt::blue);
        // A negative size means the series keeps its own point size.
        if (s.size >= 0) style.size = s.size;
    };
    updating_ = true;
    // The index is set muted and the handler is then called directly, so the first build runs
    // exactly once, even if the combo box already stood at this entry and would emit nothing.
    ComboBox1->setCurrentIndex(static_cast<int>(ArrayKind::PoleDipole));
    updating_ = false;
    ComboBox1Change();
}

// The combo position is cast straight to the enum, so ArrayNames must list the arrays in the order
// of ArrayKind. With nothing selected the index is -1, which reads as 0.
ArrayKind Tsurvfrm1::array() const { return static_cast<ArrayKind>(std::max(0, ComboBox1->currentIndex())); }

int Tsurvfrm1::subArray() const { return std::max(0, ComboBox2->currentIndex()); }

// The mode affects only where points are drawn, so the worksheet is redrawn and the quadrupoles
// are kept.
void Tsurvfrm1::setPointPositionMode(int mode) {
    if (mode == pointPositionMode_) return;
    pointPositionMode_ = mode;
    DrawWorksheet();
}

void Tsurvfrm1::setGeometryGroupVisible(bool visible) { GroupBox1->setVisible(visible); }
void Tsurvfrm1::setLinesGroupVisible(bool visible) { GroupBox2->setVisible(visible); }
// isHidden reports what was set on the group itself. isVisible would also be false whenever the
// window is not on screen.
bool Tsurvfrm1::geometryGroupVisible() const { return !GroupBox1->isHidden(); }
bool Tsurvfrm1::linesGroupVisible() const { return !GroupBox2->isHidden(); }

// Design values and control contents are stored separately because they can differ: with
// unreadable text in Edit1, `state_.spacing` still holds the last usable spacing.
DesignerSettings Tsurvfrm1::settings() const {
    DesignerSettings s;
    s.electrodeCount = state_.electrodeCount;
    s.spacing = state_.spacing;
    s.shiftCount = state_.shiftCount;
    s.cableShift = state_.cableShift;
    s.spinElectrodes = SpinEdit1->value();
    s.spinCableShift = SpinEdit2->value();
    s.spinShifts = SpinEdit3->value();
    s.spinLines = SpinEdit4->value();
    s.minimalSeparation = Edit1->text().toStdString();
    s.lineSeparation = Edit2->text().toStdString();
    return s;
}

// Restores settings value by value: one that is out of range or empty is skipped and the current
// one stays. The controls are filled muted, so the levels are built once at the end instead of
// after each value.
void Tsurvfrm1::applySettings(const DesignerSettings& s) {
    updating_ = true;
    if (inRange(s.spinElectrodes, ElectrodesMin, ElectrodesMax)) SpinEdit1->setValue(s.spinElectrodes);
    if (inRange(s.spinCableShift, CableShiftMin, CableShiftMax)) SpinEdit2->setValue(s.spinCableShift);
    if (inRange(s.spinShifts, ShiftsMin, ShiftsMax)) SpinEdit3->setValue(s.spinShifts);
    if (inRange(s.spinLines, LinesMin, LinesMax)) SpinEdit4->setValue(s.spinLines);
    if (!s.minimalSeparation.empty()) Edit1->setText(QString::fromStdString(s.minimalSeparation));
    if (!s.lineSeparation.empty()) Edit2->setText(QString::fromStdString(s.lineSeparation));
    updating_ = false;

    // The design follows the controls as their change handlers would set it; the stored values
    // of the design itself come last, where they are usable.
    state_.electrodeCount = SpinEdit1->value();
    state_.cableShift = SpinEdit2->value();
    state_.shiftCount = SpinEdit3->value();
    const double spacing = spacingFromText(Edit1->text());
    if (!isNoValue(spacing)) state_.spacing = spacing;
    // A stored design value overrides the one just taken from its control only if it is in range.
    // With spinElectrodes 48 and electrodeCount 0 the design keeps 48; with electrodeCount 64 it
    // uses 64 while the spin box shows 48.
    if (inRange(s.electrodeCount, ElectrodesMin, ElectrodesMax)) state_.electrodeCount = s.electrodeCount;
    // Both comparisons are false for NaN, so a damaged spacing is skipped as well.
    if (s.spacing >= SpacingMin && s.spacing <= SpacingMax) state_.spacing = s.spacing;
    if (inRange(s.shiftCount, ShiftsMin, ShiftsMax)) state_.shiftCount = s.shiftCount;
    if (inRange(s.cableShift, CableShiftMin, CableShiftMax)) state_.cableShift = s.cableShift;
    BuildLevels(state_, array(), subArray());
    rebuildFromLevels();
}

void Tsurvfrm1::showEvent(QShowEvent* event) {
    // Every showing starts with hollow points.
    abcToolbarButton1->setChecked(false);
    // setChecked does not emit clicked, so abcToolbarButton1Click will not run and the series has
    // to be reset here.
    Series1->filled = false;
    Chart1->replot();
    QDialog::showEvent(event);
}

// The sub-array list must be refilled before the levels are built, because subArray() reads its
// index from it. Clearing and filling are muted, or ComboBox2Change would run against a partial
// list.
void Tsurvfrm1::ComboBox1Change() {
    updating_ = true;
    ComboBox2->clear();
    for (const std::string& name : SubArrayNames(array())) ComboBox2->addItem(QString::fromStdString(name));
    ComboBox2->setCurrentIndex(0);
    ComboBox2->setEnabled(array() != ArrayKind::Schlumberger);
    updating_ = false;
    showSketch();
    BuildLevels(state_, array(), subArray());
    rebuildFromLevels();
}

void Tsurvfrm1::ComboBox2Change() {
    // Wenner and gradient sub-arrays place the electrodes differently: their table and its
    // geometric factors are rebuilt, so that what the grid shows is the sub-array's own.
    if (SubArrayChangesLevels(array())) {
        BuildLevels(state_, array(), subArray());
        rebuildFromLevels();
        return;
    }
    rebuildQuadrupoles();
}

// The electrode count affects the levels themselves, so the table is built anew and the user's
// checks are replaced by the default selection.
void Tsurvfrm1::SpinEdit1Change() {
    state_.electrodeCount = SpinEdit1->value();
    BuildLevels(state_, array(), subArray());
    rebuildFromLevels();
}

void Tsurvfrm1::Edit1Change() {
    const double spacing = spacingFromText(Edit1->text());
    // While the text does not read as a spacing, the design and the chart stay at the last usable
    // one, so typing does not disturb them.
    if (isNoValue(spacing)) return;
    ChangeSpacing(state_, spacing);
    // The grid is refilled because its level column is shown in metres. SelectDefaultCells is not
    // called, so this handler does not reset the user's checks.
    FillLevelGrid();
    rebuildQuadrupoles();
}

// The cable shift, like the shift count below, matters only when quadrupoles are generated, so
// levels, checks and steps survive the change.
void Tsurvfrm1::SpinEdit2Change() {
    state_.cableShift = SpinEdit2->value();
    rebuildQuadrupoles();
}

void Tsurvfrm1::SpinEdit3Change() {
    state_.shiftCount = SpinEdit3->value();
    rebuildQuadrupoles();
}

// To be called after BuildLevels. The default selection comes first because both the check boxes
// and the quadrupoles are derived from it.
void Tsurvfrm1::rebuildFromLevels() {
    SelectDefaultCells(state_, array());
    FillLevelGrid();
    rebuildQuadrupoles();
}

// The common last stage after any change to the selection, steps or shifts. The chart must follow
// at once, since its points hold indices into the quadrupole list that was just replaced.
void Tsurvfrm1::rebuildQuadrupoles() {
    BuildQuadrupoles(state_, array(), subArray());
    DrawWorksheet();
}

void Tsurvfrm1::showSketch() { Image1->setPixmap(ArraySketch(array(), Image1->size())); }

// Level i goes to row i + 1, and its cell j to two columns: the check box at 2j + 2 and the step
// at 2j + 3. Level 0, cell 3 is thus row 1, columns 8 and 9. The cell handlers invert this with
// (column - 2) / 2.
void Tsurvfrm1::FillLevelGrid() {
    updating_ = true;
    QTableWidget* g = AdvStringGrid1;
    // The first level sets the column count for the whole grid, so every level must hold at least
    // that many cells.
    const std::size_t columns = state_.levels.empty() ? 0 : state_.levels[0].cells.size();
    g->clear();
    g->setRowCount(static_cast<int>(state_.levels.size()) + 1);
    g->setColumnCount(static_cast<int>(2 * columns + 2));
    auto put = [&](int row, int column, const QString& text, int kind = PlainCell) {
        auto* item = new QTableWidgetItem(text);
        item->setData(KindRole, kind);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (kind == StepCell) flags |= Qt::ItemIsEditable;
        if (kind == CheckCell) flags |= Qt::ItemIsUserCheckable;
        item->setFlags(flags);
        const bool centred = row == 0 || column <= 2 || text.isEmpty();
        item->setTextAlignment(Qt::AlignVCenter | (centred ? Qt::AlignHCenter : Qt::AlignLeft));
        g->setItem(row, column, item);
        return item;
    };
    put(0, 0, "#");
    put(0, 1, LevelColumnHeader(array()));
    for (std::size_t j = 0; j < columns; ++j) {
        const int c = static_cast<int>(2 * j + 2);
        put(0, c, QString::fromStdString(LevelGridColumnHeader(state_, array(), c - 2)));
        put(0, c + 1, QString::fromStdString(LevelGridColumnHeader(state_, array(), c - 1)));
    }
    for (std::size_t i = 0; i < state_.levels.size(); ++i) {
        const alevel& l = state_.levels[i];
        const int row = static_cast<int>(i) + 1;
        put(row, 0, QString::number(row));
        // Level values are kept in units of the electrode spacing and turned into metres here.
        put(row, 1, QString::fromStdString(LevelValueText(l.value * state_.spacing)));
        for (std::size_t j = 0; j < columns; ++j) {
            const levelcell& cell = l.cells[j];
            const int c = static_cast<int>(2 * j + 2);
            if (!cell.exists) {
                // Cells that do not exist still get blank items, because the striping below calls
                // item() on every row and would otherwise meet a null pointer.
                put(row, c, {});
                put(row, c + 1, {});
                continue;
            }
            put(row, c, {}, CheckCell)->setCheckState(cell.selected ? Qt::Checked : Qt::Unchecked);
            put(row, c + 1, QString::fromStdString(LevelCellText(cell)), StepCell);
        }
    }
    // Row stripes in runs of the column's dipole length, from the column's first cell down.
    for (std::size_t j = 0; j < columns && j < state_.stripes.size(); ++j) {
        const spstr& st = state_.stripes[j];
        // The colours repeat over one entry fewer than the ramp holds, but at least one. With 5
        // entries and first row 2, rows 2 to 5 take colours 0 to 3 and row 6 starts again at 0,
        // since (6 - 2) % 4 is 0. The ramp must not be empty.
        const int runs = std::max(1, static_cast<int>(st.ramp.size()) - 1);
        for (std::size_t i = static_cast<std::size_t>(st.firstRow); i < state_.levels.size(); ++i) {
            const QColor color = rgb(st.ramp[(i - static_cast<std::size_t>(st.firstRow)) % static_cast<std::size_t>(runs)]);
            for (int c : {static_cast<int>(2 * j + 2), static_cast<int>(2 * j + 3)})
                g->item(static_cast<int>(i) + 1, c)->setBackground(color);
        }
    }
    g->resizeColumnsToContents();
    updating_ = false;
}

void Tsurvfrm1::DrawWorksheet() {
    const std::vector<WorksheetPoint> points = BuildWorksheet(state_, array(), pointPositionMode_);
    Series1->clear();
    QVector<double>& ind = Series1->valueLists["ind"];
    const auto& colors = KColorTable();
    for (const WorksheetPoint& p : points) {
        Series1->addPoint(p.x, p.depth, {}, rgb(colors[static_cast<std::size_t>(p.color)]));
        // The quadrupole's index is stored beside the point and must be added in step with it, or
        // clicks and tips would refer to the wrong measurement.
        ind.push_back(p.index);
    }
    Series1->filled = abcToolbarButton1->isChecked();
    Chart1->rescaleAxes();
    for (QCPAxis* axis : {Chart1->xAxis, Chart1->yAxis}) {
        const QCPRange r = axis->range();
        // The margin is 5% of the span but never less than one electrode spacing. At 5 m spacing a
        // 200 m span gets 10 m on each side, and a 40 m span gets 5 m instead of 2.
        const double pad = std::max(r.size() * 0.05, state_.spacing);
        axis->setRange(r.lower - pad, r.upper + pad);
    }
    Chart1->replot();
    statusPanel1_->setText(QString::fromStdString(WorksheetCountText(state_)));
}

void Tsurvfrm1::repaintSeries() { Chart1->replot(); }

void Tsurvfrm1::AdvStringGrid1CheckBoxClick(int row, int column, bool checked) {
    const int level = row - 1, cell = (column - 2) / 2;
    if (level < 0 || column < 2 || static_cast<std::size_t>(level) >= state_.levels.size()) return;
    std::vector<levelcell>& cells = state_.levels[static_cast<std::size_t>(level)].cells;
    if (static_cast<std::size_t>(cell) >= cells.size()) return;
    cells[static_cast<std::size_t>(cell)].selected = checked;
    // The grid is not refilled: the check box already shows the new state, and only the
    // quadrupoles depend on it.
    rebuildQuadrupoles();
}

// Accepts only the step column of an existing cell, which is an odd column from 3 up, and a step
// above zero. On false, neither the design nor the cell text has changed.
bool Tsurvfrm1::AdvStringGrid1CellValidate(int row, int column, const QString& text) {
    const int level = row - 1, cell = (column - 2) / 2;
    if (level < 0 || column < 3 || column % 2 == 0 || static_cast<std::size_t>(level) >= state_.levels.size())
        return false;
    std::vector<levelcell>& cells = state_.levels[static_cast<std::size_t>(level)].cells;
    if (static_cast<std::size_t>(cell) >= cells.size() || !cells[static_cast<std::size_t>(cell)].exists) return false;
    const int step = StepFromCellText(text.toStdString());
    if (step <= 0) return false;
    levelcell& c = cells[static_cast<std::size_t>(cell)];
    // The text is rewritten in the standard form even if the step is the same, but the costlier
    // rebuild runs only for a new value.
    const bool changed = c.step != step;
    c.step = step;
    updating_ = true;
    AdvStringGrid1->item(row, column)->setText(QString::fromStdString(StepCellText(c)));
    updating_ = false;
    if (changed) rebuildQuadrupoles();
    return true;
}

// A left click checks the whole column and any other button clears it. Only the even columns from
// 2 up, which hold check boxes, respond.
void Tsurvfrm1::AdvStringGrid1HeaderClick(int column, bool leftButton) {
    if (column < 2 || column % 2 != 0) return;
    setColumnChecks(column, leftButton);
}

void Tsurvfrm1::setColumnChecks(int column, bool checked) {
    const std::size_t cell = static_cast<std::size_t>((column - 2) / 2);
    // Muted so that the column costs one rebuild at the end; otherwise each changed check box
    // would trigger its own.
    updating_ = true;
    for (std::size_t i = 0; i < state_.levels.size(); ++i) {
        levelcell& c = state_.levels[i].cells[cell];
        if (!c.exists) continue;
        c.selected = checked;
        AdvStringGrid1->item(static_cast<int>(i) + 1, column)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    updating_ = false;
    rebuildQuadrupoles();
}

void Tsurvfrm1::AdvStringGrid1SelectCell(int row, int column) {
    state_.selectedLevel = row - 1;
    state_.selectedColumn = (column - 2) / 2;
    repaintSeries();
}

// Goes from the point to its quadrupole and from there to the level and cell that produced it. A
// miss gives a negative index and leaves the selection as it was.
void Tsurvfrm1::Chart1ClickSeries(int pointIndex) {
    const QVector<double>& ind = Series1->valueLists["ind"];
    if (pointIndex < 0 || pointIndex >= ind.size()) return;
    const Quadrupole& q = state_.quadrupoles[static_cast<std::size_t>(ind[pointIndex])];
    state_.selectedLevel = static_cast<std::int32_t>(q[quad::Level]);
    state_.selectedColumn = static_cast<std::int32_t>(q[quad::Cell]);
    updating_ = true;
    // Level 2, cell 1 becomes row 3, column 4, the check box of that cell. The move is muted
    // because the selection has already been stored.
    AdvStringGrid1->setCurrentCell(state_.selectedLevel + 1, 2 * state_.selectedColumn + 2);
    updating_ = false;
    repaintSeries();
}

QString Tsurvfrm1::ChartTool1GetText(int pointIndex) const {
    const QVector<double> ind = Series1->valueLists.value("ind");
    if (pointIndex < 0 || pointIndex >= ind.size()) return {};
    return QString::fromStdString(WorksheetTip(state_, static_cast<int>(ind[pointIndex])));
}

void Tsurvfrm1::Fillingbymaxcoeff1Click() { fillByThreshold(false); }
void Tsurvfrm1::Fillingbymaxcoefffull1Click() { fillByThreshold(true); }

// Cancel or an unusable number leaves the design untouched. After the fill the grid is redrawn
// directly and not through rebuildFromLevels, whose default selection would overwrite the result.
void Tsurvfrm1::fillByThreshold(bool full) {
    const std::optional<QString> text = askText("Input treshold coeff", "10..10000", "2000");
    if (!text) return;
    const double threshold = TextToFloatChecked(text->toStdString(), true, ThresholdMin, ThresholdMax);
    if (isNoValue(threshold)) return;
    FillByMaxK(state_, full, threshold);
    FillLevelGrid();
    rebuildQuadrupoles();
}

void Tsurvfrm1::abcToolbarButton1Click() {
    Series1->filled = abcToolbarButton1->isChecked();
    DrawWorksheet();
}

// Each check stops with a message and leaves the dialog open, as does a failed write. The dialog
// closes with OK only after the survey has been written.
void Tsurvfrm1::SpeedButton1Click() {
    if (workFolder_.isEmpty()) {
        showMessage("There is no work folder to write the survey into");
        return;
    }
    if (state_.quadrupoles.empty()) {
        showMessage("No measurements are selected: check at least one level cell");
        return;
    }
    // The text is checked although the design has its own spacing: with unreadable text the survey
    // would be written with the last usable value, which is not what the field shows.
    if (isNoValue(spacingFromText(Edit1->text()))) {
        showMessage("The electrode spacing should be a number from 0.01 to 1000");
        return;
    }
    const double separation = TextToFloatChecked(Edit2->text().toStdString(), true, 0, 0);
    // Lines 0 m apart lie on each other; the no-value marker is what unreadable text reads as.
    if (isNoValue(separation) || !(separation > 0.0 && separation <= LineSeparationMax)) {
        showMessage("\"Line separation, m\" takes a number of metres above 0 and at most 100000 (100 km); \"" +
                    Edit2->text() + "\" is not one");
        return;
    }
    const std::string survey = SyntheticSurveyText(state_, SpinEdit4->value(), separation);
    if (!report(WriteDesignedSurvey(workFolder_.toStdString(), survey))) return;
    accept();
}

void Tsurvfrm1::SpeedButton2Click() {
    int filter = saveFilterIndex_;
    const QString name = saveDialog(filter);
    // An empty name means nothing was chosen; returning here also keeps the remembered filter
    // unchanged.
    if (name.isEmpty()) return;
    if (filter >= 1 && filter <= static_cast<int>(SaveFilters.size())) saveFilterIndex_ = filter;
    const std::string file = nativeFileName(name);
    // The format follows from the filter and not from the file extension, since .txt and .sem each
    // belong to two of the filters. The case numbers must match the order of SaveFilters, counted
    // from 1.
    switch (filter) {
    case 1:
        report(SaveSyscal(file, state_));
        return;
    case 2:
        report(SaveAbemProtocol(file, state_, array(), askChannelCount()));
        return;
    case 3:
        report(SaveMaeRoll(file, state_));
        return;
    case 4:
        report(SaveMultimax(file, state_));
        return;
    case 5:
        // Checked for the same reason as in SpeedButton1Click, as the spacing is handed to this
        // writer explicitly. The refusal comes before anything is written.
        if (isNoValue(spacingFromText(Edit1->text()))) {
            showMessage("The electrode spacing should be a number from 0.01 to 1000");
            return;
        }
        report(SaveAgiCommands(file, state_, array(), state_.spacing));
        return;
    case 6:
        report(SaveMae(file, state_));
        return;
    default:
        return;
    }
}

// Asks again until the text is a whole number or the user cancels. A whole number outside the
// limits is not refused but moved to the nearest limit.
int Tsurvfrm1::askChannelCount() {
    const QString fallback = QString::number(AbemDefaultChannels);
    for (;;) {
        const std::optional<QString> text = askText("Enter channel number", "1..20", fallback);
        // Cancel keeps the count offered.
        if (!text) return AbemDefaultChannels;
        bool ok = false;
        const int channels = text->trimmed().toInt(&ok);
        if (ok) return std::clamp(channels, AbemMinChannels, AbemMaxChannels);
        showMessage("\"" + *text + "\" is not a whole number of channels; enter 1..20");
    }
}

// Passes the outcome on, so a caller can stop after a failure whose message has already been
// shown.
bool Tsurvfrm1::report(const SequenceWriteResult& result) {
    if (!result.ok) showMessage(QString::fromStdString(result.error));
    return result.ok;
}

QString Tsurvfrm1::statusText(int panel) const { return panel == 0 ? statusPanel0_->text() : statusPanel1_->text(); }

void Tsurvfrm1::chartMouseMove(QMouseEvent* event) {
    const QPointF pos = event->position();
    statusPanel0_->setText(QString::fromStdString(
        WorksheetPositionText(Chart1->xAxis->pixelToCoord(pos.x()), Chart1->yAxis->pixelToCoord(pos.y()))));
    // A negative index means there is no point under the mouse, and a tip left from an earlier
    // point is then hidden.
    const int index = Series1->pointAt(pos);
    if (index >= 0)
        QToolTip::showText(event->globalPosition().toPoint(), ChartTool1GetText(index), Chart1);
    else
        QToolTip::hideText();
}

void Tsurvfrm1::chartMousePress(QMouseEvent* event) {
    // The right button opens the fill menu and returns, so it never changes the selected cell.
    if (event->button() == Qt::RightButton) {
        PopupMenu2->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton) Chart1ClickSeries(Series1->pointAt(event->position()));
}

// Turns presses on the check column headers in row 0 into column clicks. Returning true keeps the
// press from the table, which would otherwise make the header its current cell; all other events
// go on as usual.
bool Tsurvfrm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == AdvStringGrid1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = AdvStringGrid1->indexAt(mouse->position().toPoint());
        const bool button = mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton;
        if (button && index.isValid() && index.row() == 0 && index.column() >= 2 && index.column() % 2 == 0) {
            AdvStringGrid1HeaderClick(index.column(), mouse->button() == Qt::LeftButton);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qv
