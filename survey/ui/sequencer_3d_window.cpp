/*
 * Runs a window in which cables are drawn on a plan, measurement sequences are generated for them,
 * and the result is saved, loaded or written out as a synthetic survey. Handlers change the design
 * the window holds, and the Fill and Draw methods rebuild tables and charts from it. While
 * controls are set from the design, updating_ is raised so that their change signals do not come
 * back as user edits. Generation runs in a worker thread on its own copy of the active cable, and
 * its result enters the design in finishGeneration, in the window's thread.
 */
#include "survey/ui/sequencer_3d_window.h"

#include "charts/ui/chart_point_series.h"
#include "common/no_value.h"
#include "core/number_text.h"
#include "survey/sequencer_files.h"
#include "survey/sequencer_project.h"
#include "survey/synthetic_survey.h"
#include "charts/ui/projection_chart.h"
#include "survey/ui/save_file_dialog.h"
#include "survey/ui/add_cable_dialog.h"
#include "platform/file_names.h"
#include "platform/ui/file_dialogs.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <random>

namespace qv {

namespace {

// Filters of the save dialog, by the writers' filter index (1-based), and their extensions.
const QStringList SaveFilters = {"Sequence project (*.swz)", "Quarvelin file (*.w3d)", "MAE sequences (*.sem)",
                                 "IRIS sequences (*.swi)"};
// Indexed by filter number minus one, so the order must match SaveFilters and the cases of
// SpeedButton5Click: filter 3 is ".sem" here and SaveSequenceMae there.
const QStringList SaveExtensions = {".swz", ".w3d", ".sem", ".swi"};
const QString OpenFilter = "Sequence project (*.swz)";

// Geometry table columns.
enum GeometryColumn { GcRow = 0, GcInd, GcX, GcY, GcZ, GcRmt, GcSkp, GeometryColumns };
// Sequence table columns.
enum SequenceColumn { ScRow = 0, ScA, ScB, ScM, ScN, ScK, ScSkip, SequenceColumns };

const QColor InactiveCable = Qt::blue;
const QColor ActiveCable = Qt::red;

QString qs(const std::string& s) { return QString::fromStdString(s); }

/// A number of a settings edit: the stored value whole, or with its decimals.
QString filterText(double v) {
    // 200 and 0.5 take this branch; 12.5 is neither whole nor below 1 in size and takes the next.
    if (v == std::round(v) || std::fabs(v) < 1.0) return qs(WholeOrSmallText(v));
    return qs(FloatToTextGeneral(v, 15));
}

/// Keeps its one child square and centred, so that equal axis ranges give equal scales.
class SquareBox : public QWidget {
public:
    // The child is placed by hand in resizeEvent and not by a layout, which would stretch it over
    // the full area.
    explicit SquareBox(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
        child_->setParent(this);
        setMinimumSize(200, 200);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The shorter side decides and the rest is split evenly: a 500 by 400 box gives the child
        // 400 by 400 at x = 50, y = 0.
        const int side = std::min(width(), height());
        child_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    }

private:
    QWidget* child_; // owned as a Qt child
};

} // namespace

/// The sequence table over the active sequence: "#", A, B, M, N by electrode number ("*"
/// absent), K with one decimal, and the "skip" check, the only editable cell.
class SequenceTableModel : public QAbstractTableModel {
public:
    // The model holds no rows of its own: row count and cells are read from the window's active
    // cable and sequence, so code that switches or replaces the active sequence must call reload()
    // to make the view ask again.
    SequenceTableModel(Tfrmsrv3d& window, QObject* parent) : QAbstractTableModel(parent), window_(window) {}

    void reload() {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        const sequence* s = window_.design().ActiveSequence();
        // A flat table has no children, hence 0 for a valid parent; 0 also stands for no active
        // sequence.
        return parent.isValid() || !s ? 0 : static_cast<int>(s->measurements.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : SequenceColumns; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* titles[SequenceColumns] = {"#", "A", "B", "M", "N", "K", "skip"};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= SequenceColumns)
            return {};
        return QString(titles[section]);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const cable* c = window_.design().ActiveCable();
        const sequence* s = window_.design().ActiveSequence();
        if (!c || !s || index.row() < 0 || index.row() >= static_cast<int>(s->measurements.size())) return {};
        const measrec& m = s->measurements[static_cast<std::size_t>(index.row())];
        // Answered before the role filter below, which would turn this role away; other columns do
        // fall through to it, get an empty value and so show no check box.
        if (role == Qt::CheckStateRole && index.column() == ScSkip) return m.skip ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
        case ScRow:
            return index.row() + 1;
        case ScA:
            // The measurement stores positions in the cable's electrode list, negative when
            // absent, so the cable is needed to find the number shown.
            return qs(ElectrodeNumberText(*c, m.a));
        case ScB:
            return qs(ElectrodeNumberText(*c, m.b));
        case ScM:
            return qs(ElectrodeNumberText(*c, m.m));
        case ScN:
            return qs(ElectrodeNumberText(*c, m.n));
        case ScK:
            return QString::number(m.k, 'f', 1);
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == ScSkip) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::CheckStateRole || index.column() != ScSkip) return false;
        // The window's handler stores the flag and redraws the chart that depends on it;
        // dataChanged then repaints just this cell, without a model reset.
        window_.AdvStringGrid1CheckBoxClick(index.row(), value.toInt() == Qt::Checked);
        emit dataChanged(index, index);
        return true;
    }

private:
    Tfrmsrv3d& window_; // owns this model
};

// One run of the generator, shared by the window and the worker through shared_ptr so that it
// lives until both have let go. The inputs are set before the thread starts, the result is read
// after wait(), and stop is atomic because the window sets it while the worker reads it.
struct Tfrmsrv3d::Generation : public GeneratorProgress {
    // A copy, so that edits to the design during the run do not reach the worker.
    cable input;
    GeneratorSettings settings;
    // Where the result belongs; checked again against the number of cables when the run ends.
    int cableIndex = -1;
    unsigned seed = 0;
    GenerationResult result;
    std::atomic<bool> stop{false};
    std::atomic<int> percent{0};
    Tfrmsrv3d* window = nullptr; // outlives the worker: the window waits for it before it goes

    void progress(int p) override {
        percent = p;
        // The dialog lives in the window's thread; the call is dropped when the window is gone.
        QMetaObject::invokeMethod(
            window,
            [w = window, p] {
                // A queued call may arrive after finishGeneration has dropped the dialog.
                if (w->progressDialog_) w->progressDialog_->setValue(p);
            },
            Qt::QueuedConnection);
    }
    // Stopping is cooperative: the generator has to ask, and the thread is not ended by force.
    bool cancelled() const override { return stop; }
};

// Messages and dialogs go through std::function members, so a caller can replace them. Controls
// must exist before they are connected, and FormCreate comes last because it fills them.
Tfrmsrv3d::Tfrmsrv3d(QWidget* parent) : QDialog(parent) {
    setObjectName("Tfrmsrv3d");
    setWindowTitle("Sequencer 3D");
    resize(1200, 760);
    showMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    saveDialog = [this](int& filterIndex) { return AskSaveFileName(this, "Save", SaveFilters, filterIndex); };
    openDialog = [this] { return openFileName(this, "Load", QString(), OpenFilter); };
    Formcbl = new TFormcbl(this);
    runCableDialog = [](TFormcbl& dialog) { return dialog.exec() == QDialog::Accepted; };
    buildControls();
    connectControls();
    FormCreate();
}

// The worker holds a plain pointer to this window, so the destructor asks it to stop and waits for
// it before the members go; the result is dropped.
Tfrmsrv3d::~Tfrmsrv3d() {
    cancelGeneration();
    finishGeneration(false);
}

// Creates widgets and chart series without connecting their signals, so filling a list here runs
// no handler.
void Tfrmsrv3d::buildControls() {
    auto button = [this](const char* name, const char* text, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    auto combo = [this](const char* name, const char* hint) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->setToolTip(hint);
        c->setMinimumWidth(120);
        return c;
    };
    auto edit = [this](const char* name, const char* text, const char* hint) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(name);
        e->setToolTip(hint);
        return e;
    };

    SpeedButton1 = button("SpeedButton1", "    Add cable", "Add new cable to survey");
    SpeedButton1->setStatusTip("Add new node by left click, close path by right click");
    SpeedButton2 = button("SpeedButton2", "Remove cable", "Remove active cable from survey");
    ComboBox1 = combo("ComboBox1", "Choose active cable from the list");
    SpeedButton5 = button("SpeedButton5", "     Save", "Save sequence, project or w3d file");
    SpeedButton6 = button("SpeedButton6", "     Load", "Load project");
    SpeedButton7 = button("SpeedButton7", "     Modelling", "Create dataset and go to modeling");
    auto* tools = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton1, SpeedButton2, ComboBox1, SpeedButton5,
                                                      SpeedButton6, SpeedButton7})
        tools->addWidget(w);
    tools->addStretch();

    Chart1 = new QCustomPlot;
    Chart1->setObjectName("Chart1");
    Chart1->setMouseTracking(true);
    Chart1->xAxis->setLabel("X, m");
    Chart1->yAxis->setLabel("Y, m");
    // A square axis rect in the square chart: equal ranges are equal scales.
    Chart1->axisRect()->setAutoMargins(QCP::msNone);
    // Left plus right and top plus bottom both come to 72, so the axis rect stays square: a chart
    // of 472 pixels leaves 400 by 400.
    Chart1->axisRect()->setMargins(QMargins(60, 12, 12, 60));
    auto* planBox = new SquareBox(Chart1, this);

    // Geometry page.
    AdvStringGrid2 = new QTableWidget(this);
    AdvStringGrid2->setObjectName("AdvStringGrid2");
    AdvStringGrid2->setColumnCount(GeometryColumns);
    AdvStringGrid2->setHorizontalHeaderLabels({"#", "ind", "X", "Y", "Z", "rmt", "skp"});
    AdvStringGrid2->verticalHeader()->hide();
    AdvStringGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    // Sequence page.
    ComboBox3 = combo("ComboBox3", "Electrodes array");
    // The position in this list is cast to SequencerArray, and sequence::array is used as a
    // position in it, so the names must stay in the order of that enum.
    for (const char* name : SequencerArrayNames) ComboBox3->addItem(name);
    ComboBox4 = combo("ComboBox4", "Sub-array");
    ComboBox5 = combo("ComboBox5", "Geometry of the dipoles");
    Edit1 = edit("Edit1", "1000", "Do not create records with geometric coefficient more than");
    Edit2 = edit("Edit2", "0", "Minimum dipole length in sequence");
    Edit3 = edit("Edit3", "200", "Maximum dipole length in sequence");
    CheckBox1 = new QCheckBox(" Unstable check", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2 = new QCheckBox(" Add reciprocity", this);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox2->setToolTip("Add reciprocity measurements for 2/4 electrodes arrays");
    SpeedButton3 = button("SpeedButton3", "     Add sequence", "Add new sequence to active cable");
    SpeedButton4 = button("SpeedButton4", "Remove sequence", "Remove actice sequence from survey");
    ComboBox2 = combo("ComboBox2", "Choose active sequence from the list");
    auto* settings = new QFormLayout;
    settings->addRow("Array", ComboBox3);
    settings->addRow("Sub-array", ComboBox4);
    settings->addRow("Geometry", ComboBox5);
    settings->addRow(" MaxK", Edit1);
    settings->addRow(" MinDIP", Edit2);
    settings->addRow(" MaxDIP", Edit3);
    settings->addRow(CheckBox1);
    settings->addRow(CheckBox2);
    auto* sequenceButtons = new QHBoxLayout;
    sequenceButtons->addWidget(SpeedButton3);
    sequenceButtons->addWidget(SpeedButton4);
    sequenceButtons->addWidget(ComboBox2, 1);
    AdvStringGrid1 = new QTableView(this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    AdvStringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    AdvStringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    sequenceModel_ = new SequenceTableModel(*this, this);
    // Setting the model also gives the view its selection model, to which connectControls
    // connects; another setModel later would replace it and lose that connection.
    AdvStringGrid1->setModel(sequenceModel_);
    auto* sequencePage = new QWidget(this);
    auto* sequenceLayout = new QVBoxLayout(sequencePage);
    sequenceLayout->addLayout(settings);
    sequenceLayout->addLayout(sequenceButtons);
    sequenceLayout->addWidget(AdvStringGrid1, 1);

    Chart7 = new ProjectionChart(this);
    Chart7->setObjectName("Chart7");
    Chart7->setAxisTitles("x", " y", "psz");

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->addTab(AdvStringGrid2, "Geometry");
    PageControl1->addTab(sequencePage, "Sequence");
    PageControl1->addTab(Chart7, "Pseudo3D");

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(planBox);
    split->addWidget(PageControl1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* status = new QStatusBar(this);
    status->setObjectName("StatusBar1");
    status->setSizeGripEnabled(false);
    statusPanel0_ = new QLabel(this);
    statusPanel0_->setMinimumWidth(180);
    statusPanel1_ = new QLabel(this);
    status->addWidget(statusPanel0_);
    status->addWidget(statusPanel1_, 1);

    auto* root = new QVBoxLayout(this);
    root->addLayout(tools);
    root->addWidget(split, 1);
    root->addWidget(status);

    // The plan: one series per cable (made while drawing), the path being drawn, its electrodes,
    // and the hidden corners that make room for a new cable.
    pathSeries_ = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    pathSeries_->drawLine = true;
    pathSeries_->pointer = ChartPointSeries::Pointer::None;
    pathSeries_->setPen(QPen(Qt::darkGreen, 1, Qt::DashLine));
    placedSeries_ = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    placedSeries_->setPen(QPen(Qt::darkGreen));
    placedSeries_->marksVisible = true;
    // Two corner points without markers; fitPlan counts them, which leaves room on the plan before
    // the first node is set.
    extentSeries_ = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    extentSeries_->pointer = ChartPointSeries::Pointer::None;
    // Chart1MouseDown handles the clicks itself, so QCustomPlot's own selection is turned off.
    for (ChartPointSeries* s : {pathSeries_, placedSeries_, extentSeries_}) s->setSelectable(QCP::stNone);

    // Built hidden; AdvStringGrid1ClickCell shows it when a measurement is picked.
    ArrayWindow = new QDialog(this, Qt::Tool);
    ArrayWindow->setObjectName("Formarray");
    ArrayWindow->setWindowTitle("Array");
    ArrayWindow->resize(420, 420);
    Chart2 = new QCustomPlot(ArrayWindow);
    Chart2->setObjectName("Chart2");
    (new QVBoxLayout(ArrayWindow))->addWidget(Chart2);
    arrayElectrodes_ = new ChartPointSeries(Chart2->xAxis, Chart2->yAxis);
    arrayElectrodes_->filled = true;
    // Created after arrayElectrodes_, so that the chosen A, B, M and N are painted over the other
    // electrodes.
    arrayChosen_ = new ChartPointSeries(Chart2->xAxis, Chart2->yAxis);
    arrayChosen_->filled = true;
    arrayChosen_->pointerSize = 5;
}

void Tfrmsrv3d::connectControls() {
    // Wraps a handler so that it is skipped while updating_ is set; otherwise refilling a combo
    // box in code would run its handler in the middle of the refill.
    auto guarded = [this](void (Tfrmsrv3d::*handler)()) {
        return [this, handler] {
            if (!updating_) (this->*handler)();
        };
    };
    connect(SpeedButton1, &QToolButton::clicked, this, &Tfrmsrv3d::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &Tfrmsrv3d::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &Tfrmsrv3d::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &Tfrmsrv3d::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &Tfrmsrv3d::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &Tfrmsrv3d::SpeedButton6Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &Tfrmsrv3d::SpeedButton7Click);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, guarded(&Tfrmsrv3d::ComboBox1Change));
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, guarded(&Tfrmsrv3d::ComboBox2Change));
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, guarded(&Tfrmsrv3d::ComboBox3Change));
    // itemChanged fires for text, check state and background alike, so what ShowGeometryValues
    // writes must be masked by updating_ or it would come back here as edits.
    connect(AdvStringGrid2, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (updating_) return;
        const int column = item->column();
        if (column == GcRmt || column == GcSkp) {
            AdvStringGrid2CheckBoxClick(item->row(), column, item->checkState() == Qt::Checked);
            return;
        }
        // A refused text goes back to the stored value.
        if (!AdvStringGrid2CellValidate(item->row(), column, item->text())) ShowGeometryValues();
    });
    connect(AdvStringGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!updating_ && current.isValid()) AdvStringGrid1ClickCell(current.row());
            });
    // A click on the row that is already current changes no selection, so this second route brings
    // back an array window that was closed. On a new row both routes run with the same row number.
    connect(AdvStringGrid1, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) AdvStringGrid1ClickCell(index.row());
    });
    connect(Chart1, &QCustomPlot::mousePress, this,
            [this](QMouseEvent* e) { Chart1MouseDown(e->position(), e->button(), e->modifiers()); });
    connect(Chart1, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { Chart1MouseMove(e->position()); });
    connect(Chart1, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* e) {
        if (e->angleDelta().y() != 0) Chart1MouseWheel(e->angleDelta().y() > 0);
    });
}

void Tfrmsrv3d::FormCreate() {
    updating_ = true;
    ComboBox3->setCurrentIndex(0);
    updating_ = false;
    // Called directly because the change above is masked and index 0 may already have been
    // current; the sub-array and geometry lists would otherwise stay empty.
    ComboBox3Change();
    refreshAll();
    Chart1->xAxis->setRange(0, 100);
    Chart1->yAxis->setRange(0, 100);
    // The tool window opens centred over the sequencer.
    ArrayWindow->move(x() + (width() - ArrayWindow->width()) / 2, y() + (height() - ArrayWindow->height()) / 2);
}

QPointF Tfrmsrv3d::planToPixel(double x, double y) const {
    return {Chart1->xAxis->coordToPixel(x), Chart1->yAxis->coordToPixel(y)};
}

// The inverse of planToPixel. Both follow the current axis ranges, so a pixel matches a plan
// position only until the next zoom or fit.
complex Tfrmsrv3d::pixelToPlan(const QPointF& pixel) const {
    return {Chart1->xAxis->pixelToCoord(pixel.x()), Chart1->yAxis->pixelToCoord(pixel.y())};
}

QString Tfrmsrv3d::statusText(int panel) const { return panel == 0 ? statusPanel0_->text() : statusPanel1_->text(); }

// Rebuilds the views from design_ after the cables or the active cable changed. The picked
// measurement is cleared before DrawArrayView, since its row belonged to the former sequence. The
// generator controls are left alone; SpeedButton6Click calls ShowSequenceSettings afterwards for
// them.
void Tfrmsrv3d::refreshAll() {
    FillCableList();
    FillSequenceList();
    DrawPlan();
    FillGeometryTable();
    FillSequenceTable();
    DrawPseudo3D();
    shownMeasurement_ = -1;
    DrawArrayView();
}

void Tfrmsrv3d::FillCableList() {
    // Clearing, adding and selecting can each emit currentIndexChanged; unmasked, ComboBox1Change
    // would call refreshAll from inside this refill.
    updating_ = true;
    ComboBox1->clear();
    for (const std::string& item : CableListItems(design_)) ComboBox1->addItem(qs(item));
    ComboBox1->setCurrentIndex(design_.activeCable);
    ComboBox1->setEnabled(!design_.Cables.empty());
    updating_ = false;
    // This also replaces the drawing hint of SpeedButton1Click once a cable is finished.
    statusPanel1_->setText(qs(CableStatusText(design_)));
}

void Tfrmsrv3d::FillSequenceList() {
    updating_ = true;
    ComboBox2->clear();
    if (const cable* c = design_.ActiveCable())
        for (const sequence& s : c->sequences) ComboBox2->addItem(qs(s.name));
    ComboBox2->setCurrentIndex(design_.activeSequence);
    ComboBox2->setEnabled(design_.ActiveSequence() != nullptr);
    updating_ = false;
}

// Makes fresh cells for the active cable and leaves their content to ShowGeometryValues, which can
// then run alone after an edit, when the number of electrodes is unchanged.
void Tfrmsrv3d::FillGeometryTable() {
    updating_ = true;
    QTableWidget* g = AdvStringGrid2;
    const cable* c = design_.ActiveCable();
    const int rows = c ? static_cast<int>(c->electrodes.size()) : 0;
    g->setRowCount(rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < GeometryColumns; ++column) {
            auto* item = new QTableWidgetItem;
            const bool check = column == GcRmt || column == GcSkp;
            // Cells of the "#" column keep just this flag and can be neither selected nor edited.
            Qt::ItemFlags flags = Qt::ItemIsEnabled;
            if (check) flags |= Qt::ItemIsUserCheckable;
            else if (column != GcRow) flags |= Qt::ItemIsEditable | Qt::ItemIsSelectable;
            item->setFlags(flags);
            item->setTextAlignment(Qt::AlignCenter);
            g->setItem(row, column, item);
        }
    updating_ = false;
    ShowGeometryValues();
}

void Tfrmsrv3d::ShowGeometryValues() {
    const cable* c = design_.ActiveCable();
    // Cells exist only for the rows FillGeometryTable made; with another count item() could return
    // null.
    if (!c || AdvStringGrid2->rowCount() != static_cast<int>(c->electrodes.size())) return;
    updating_ = true;
    for (std::size_t i = 0; i < c->electrodes.size(); ++i) {
        const cableelectrode& e = c->electrodes[i];
        const int row = static_cast<int>(i);
        const bool far = ElectrodeTooFar(*c, i);
        auto item = [&](int column) { return AdvStringGrid2->item(row, column); };
        item(GcRow)->setText(QString::number(row + 1));
        item(GcInd)->setText(QString::number(e.number));
        // Rounding remains are shown as a plain zero: an X of 4e-8 gives "0".
        item(GcX)->setText(std::fabs(e.x) < 1e-6 ? QString("0") : qs(WholeOrSmallText(e.x)));
        item(GcY)->setText(qs(WholeOrSmallText(e.y)));
        item(GcZ)->setText(qs(WholeOrSmallText(e.z)));
        // White is set as well as red, so that a marked cell recovers once its electrode is no
        // longer too far.
        for (int column : {GcX, GcY, GcZ}) item(column)->setBackground(far ? QColor(Qt::red) : QColor(Qt::white));
        item(GcRmt)->setCheckState(e.rmt ? Qt::Checked : Qt::Unchecked);
        item(GcSkp)->setCheckState(e.skp ? Qt::Checked : Qt::Unchecked);
    }
    updating_ = false;
}

void Tfrmsrv3d::FillSequenceTable() {
    // Masks a row change during the reset, which would otherwise open the array window through
    // AdvStringGrid1ClickCell.
    updating_ = true;
    sequenceModel_->reload();
    updating_ = false;
}

void Tfrmsrv3d::DrawPlan() {
    // removePlottable deletes the series, so the stored pointers are dropped right after it.
    for (ChartPointSeries* s : cableSeries_) Chart1->removePlottable(s);
    cableSeries_.clear();
    auto addCable = [this](std::size_t index) {
        const cable& c = design_.Cables[index];
        const bool active = static_cast<int>(index) == design_.activeCable;
        auto* s = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
        s->drawLine = true;
        s->marksVisible = true;
        s->setPen(QPen(active ? ActiveCable : InactiveCable, active ? 2 : 1));
        s->setSelectable(QCP::stNone);
        // One entry per point with the index of its cable, kept in step with addPoint;
        // Chart1MouseDown reads it to tell which cable was clicked.
        QVector<double>& owner = s->valueLists["TMPINT"];
        for (const cableelectrode& e : c.electrodes) {
            s->addPoint(e.x, e.y, QString::number(e.number));
            owner.push_back(static_cast<double>(index));
        }
        cableSeries_.push_back(s);
    };
    // The active cable is drawn last, over the others.
    for (std::size_t i = 0; i < design_.Cables.size(); ++i)
        if (static_cast<int>(i) != design_.activeCable) addCable(i);
    if (design_.ActiveCable()) addCable(static_cast<std::size_t>(design_.activeCable));

    // The cable in progress comes from drawing_ and enters design_ only with the right click that
    // finishes it.
    pathSeries_->clear();
    for (const complex& p : drawing_.path()) pathSeries_->addPoint(p.re, p.im);
    placedSeries_->clear();
    for (std::size_t i = 0; i < drawing_.placed().size(); ++i)
        placedSeries_->addPoint(drawing_.placed()[i].re, drawing_.placed()[i].im, QString::number(i + 1));
    // Queued, so that several redraws within one event are painted once.
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// Gives both axes one common range over all X and Y values, which keeps equal scales on the square
// chart. Electrodes with X 0..100 and Y 0..20 give lo = 0, hi = 100, pad = 5 and so -5..105 on
// both axes. With no points the view is left as it is.
void Tfrmsrv3d::fitPlan() {
    bool any = false;
    double lo = 0, hi = 0;
    auto take = [&](double v) {
        // The first value sets both ends; starting from 0 would force the origin into the range.
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    };
    for (const cable& c : design_.Cables)
        for (const cableelectrode& e : c.electrodes) {
            take(e.x);
            take(e.y);
        }
    for (int i = 0; i < extentSeries_->count(); ++i) {
        take(extentSeries_->point(i).x);
        take(extentSeries_->point(i).y);
    }
    if (!any) return;
    const double pad = std::max(1.0, 0.05 * (hi - lo));
    Chart1->xAxis->setRange(lo - pad, hi + pad);
    Chart1->yAxis->setRange(lo - pad, hi + pad);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// Collects the measurements of all cables that are not skipped and have a depth, red for the
// active sequence and blue for the others, then the electrodes in black at depth 0.
void Tfrmsrv3d::DrawPseudo3D() {
    std::vector<ProjectionChart::Point> points;
    for (std::size_t ci = 0; ci < design_.Cables.size(); ++ci) {
        const cable& c = design_.Cables[ci];
        for (std::size_t si = 0; si < c.sequences.size(); ++si) {
            // Both indices must match, because each cable counts its sequences from 0.
            const bool active = static_cast<int>(ci) == design_.activeCable && static_cast<int>(si) == design_.activeSequence;
            for (const measrec& m : c.sequences[si].measurements)
                if (!m.skip && !isNoValue(m.psdepth))
                    points.push_back({m.x, m.y, m.psdepth, active ? QColor(Qt::red) : QColor(Qt::blue)});
        }
    }
    for (const cable& c : design_.Cables)
        for (const cableelectrode& e : c.electrodes) points.push_back({e.x, e.y, 0.0, QColor(Qt::black)});
    Chart7->setPoints(std::move(points));
}

// Draws the electrodes of all cables and, over them, the lettered electrodes of the picked
// measurement. shownMeasurement_ is a row of the active sequence, or -1 for none; a row out of
// range shows no letters.
void Tfrmsrv3d::DrawArrayView() {
    arrayElectrodes_->clear();
    arrayChosen_->clear();
    for (std::size_t ci = 0; ci < design_.Cables.size(); ++ci) {
        const QColor colour = static_cast<int>(ci) == design_.activeCable ? QColor(Qt::lightGray) : QColor(Qt::black);
        for (const cableelectrode& e : design_.Cables[ci].electrodes) arrayElectrodes_->addPoint(e.x, e.y, {}, colour);
    }
    const cable* c = design_.ActiveCable();
    const sequence* s = design_.ActiveSequence();
    if (c && s && shownMeasurement_ >= 0 && shownMeasurement_ < static_cast<int>(s->measurements.size())) {
        const measrec& m = s->measurements[static_cast<std::size_t>(shownMeasurement_)];
        auto show = [&](std::int32_t e, const QColor& colour, const char* label) {
            if (e < 0) return;
            const cableelectrode& el = c->electrodes[static_cast<std::size_t>(e)];
            arrayChosen_->addPoint(el.x, el.y, label, colour);
        };
        show(m.a, Qt::red, "A");
        show(m.b, Qt::red, "B");
        show(m.m, Qt::blue, "M");
        show(m.n, Qt::blue, "N");
    }
    arrayChosen_->marksVisible = true;
    Chart2->rescaleAxes();
    for (QCPAxis* axis : {Chart2->xAxis, Chart2->yAxis}) {
        const QCPRange r = axis->range();
        // The margin is at least one unit: 0..100 grows by 5 to -5..105, while 0..10 grows by 1 to
        // -1..11.
        const double pad = std::max(1.0, 0.05 * r.size());
        axis->setRange(r.lower - pad, r.upper + pad);
    }
    Chart2->replot(QCustomPlot::rpQueuedReplot);
}

// Begins a new cable. The dialog gives electrode count and spacing, drawing_.Start returns a
// corner, and this corner with the origin makes fitPlan leave room. The mouse handlers then build
// the cable, which joins the design on the right click.
void Tfrmsrv3d::SpeedButton1Click() {
    if (generating() || !runCableDialog(*Formcbl)) return;
    const complex corner = drawing_.Start(Formcbl->electrodeCount(), Formcbl->spacing());
    extentSeries_->clear();
    extentSeries_->addPoint(0, 0);
    extentSeries_->addPoint(corner.re, corner.im);
    DrawPlan();
    fitPlan();
    statusPanel1_->setText("Left click to add node to cable, right click to finish editing");
}

void Tfrmsrv3d::SpeedButton2Click() {
    // Refused during a run, because finishGeneration stores its result by cable index, which a
    // removal would shift.
    if (generating() || !design_.ActiveCable()) return;
    RemoveActiveCable(design_);
    refreshAll();
}

void Tfrmsrv3d::ComboBox1Change() {
    SelectCable(design_, ComboBox1->currentIndex());
    refreshAll();
}

// Switching the sequence leaves cables and electrodes untouched, so only the views that depend on
// the sequence are rebuilt. An index out of range, such as -1 from an empty list, is ignored.
void Tfrmsrv3d::ComboBox2Change() {
    const cable* c = design_.ActiveCable();
    const int index = ComboBox2->currentIndex();
    if (!c || index < 0 || index >= static_cast<int>(c->sequences.size())) return;
    design_.activeSequence = index;
    shownMeasurement_ = -1;
    FillSequenceTable();
    DrawPseudo3D();
    DrawArrayView();
    ShowSequenceSettings();
}

// Refills the sub-array and geometry lists for the chosen array and selects their defaults. It
// ends with updating_ false, so a caller that goes on setting controls must raise the flag again,
// as ShowSequenceSettings does.
void Tfrmsrv3d::ComboBox3Change() {
    const auto array = static_cast<SequencerArray>(std::max(0, ComboBox3->currentIndex()));
    updating_ = true;
    ComboBox4->clear();
    for (const std::string& item : SequencerSubArrayItems(array)) ComboBox4->addItem(qs(item));
    ComboBox4->setCurrentIndex(ComboBox4->count() ? 0 : -1);
    ComboBox4->setEnabled(ComboBox4->count() > 0);
    ComboBox5->clear();
    for (const std::string& item : SequencerGeometryItems(array)) ComboBox5->addItem(qs(item));
    ComboBox5->setCurrentIndex(DefaultSequencerGeometry(array));
    ComboBox5->setEnabled(ComboBox5->count() > 0);
    updating_ = false;
}

// Puts the settings stored with the active sequence back into the controls. The array goes first,
// since choosing it rebuilds the lists from which sub-array and geometry are then picked.
void Tfrmsrv3d::ShowSequenceSettings() {
    const sequence* s = design_.ActiveSequence();
    if (!s) return;
    updating_ = true;
    ComboBox3->setCurrentIndex(s->array);
    updating_ = false;
    ComboBox3Change();
    updating_ = true;
    // -1 is what SpeedButton3Click passes for an array without such a list; the default set by
    // ComboBox3Change then stays.
    if (s->subarray != -1) ComboBox4->setCurrentIndex(s->subarray);
    if (s->geometry != -1) ComboBox5->setCurrentIndex(s->geometry);
    CheckBox1->setChecked(s->unstableCheck);
    CheckBox2->setChecked(s->addReciprocity);
    Edit1->setText(filterText(s->maxK));
    Edit2->setText(filterText(s->minDip));
    Edit3->setText(filterText(s->maxDip));
    updating_ = false;
}

// Checks the settings, starts GenerateSequence in a worker thread and returns without waiting. The
// thread's finished signal leads to finishGeneration, which adds the sequence. If a filter text is
// refused, the error is shown and no run starts.
void Tfrmsrv3d::SpeedButton3Click() {
    if (generating() || !design_.ActiveCable()) return;
    GeneratorSettings s;
    s.array = static_cast<SequencerArray>(std::max(0, ComboBox3->currentIndex()));
    s.subArray = ComboBox4->count() ? ComboBox4->currentIndex() : -1;
    s.geometry = ComboBox5->count() ? ComboBox5->currentIndex() : -1;
    s.unstableCheck = CheckBox1->isChecked();
    s.addReciprocity = CheckBox2->isChecked();
    std::string error;
    if (!ReadGeneratorFilters(Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString(), s,
                              error)) {
        showMessage(qs(error));
        return;
    }
    generation_ = std::make_shared<Generation>();
    generation_->input = *design_.ActiveCable();
    generation_->settings = s;
    generation_->cableIndex = design_.activeCable;
    generation_->seed = std::random_device{}();
    generation_->window = this;

    progressDialog_ = new QProgressDialog("Generating the sequence", "Cancel", 0, 100, this);
    progressDialog_->setObjectName("GenerationProgress");
    progressDialog_->setWindowModality(Qt::WindowModal);
    // A run that ends within 300 ms finishes without showing the dialog.
    progressDialog_->setMinimumDuration(300);
    // Reaching 100 must neither hide nor reset the dialog, because the thread may still be
    // working; finishGeneration removes it.
    progressDialog_->setAutoClose(false);
    progressDialog_->setAutoReset(false);
    connect(progressDialog_, &QProgressDialog::canceled, this, &Tfrmsrv3d::cancelGeneration);

    // Captured by both lambdas below, so the data outlives generation_, which finishGeneration
    // empties.
    std::shared_ptr<Generation> run = generation_;
    worker_ = QThread::create([run] {
        UnstableRandom random(run->seed);
        run->result = GenerateSequence(run->input, run->settings, random, run.get());
    });
    worker_->setParent(this);
    // A stale call (the window closed meanwhile and a new generation began) finds another run.
    connect(
        worker_, &QThread::finished, this,
        [this, run] {
            if (generation_ == run) finishGeneration(true);
        },
        Qt::QueuedConnection);
    worker_->start();
}

// Only raises the flag; the thread goes on until the generator sees it. The destructor and done()
// therefore call finishGeneration next, while after Cancel in the dialog the finished signal does
// it.
void Tfrmsrv3d::cancelGeneration() {
    if (generation_) generation_->stop = true;
}

// Ends a run: waits for the thread, removes the progress dialog and, with apply, adds the result
// to the design. The wait blocks the window, so a run that is ended early must be cancelled first.
// Without a worker it returns at once, so done() and the destructor may both call it.
void Tfrmsrv3d::finishGeneration(bool apply) {
    if (!worker_) return;
    // After this the worker no longer writes, so the result can be read without a lock and the
    // thread object deleted.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    // A modal progress dialog runs the event loop inside setValue(), and this may be reached from
    // there (the queued end of the worker): the dialog goes once that call has returned.
    if (progressDialog_) {
        // The dialog shows itself once its minimum duration has passed unless it was reset; that
        // time may come while the message below is open, and it would stand over it.
        progressDialog_->reset();
        progressDialog_->hide();
        progressDialog_->deleteLater();
        progressDialog_ = nullptr;
    }
    // Empties generation_ before a message box runs the event loop, so that a queued end of the
    // same run no longer matches it and is ignored.
    std::shared_ptr<Generation> run = std::move(generation_);
    // A dropped run leaves the design alone and does not emit generationFinished.
    if (!apply) return;
    const bool cableStillThere = run->cableIndex >= 0 && run->cableIndex < static_cast<int>(design_.Cables.size());
    // An outcome other than Empty or Added changes nothing and shows no message, but still emits
    // generationFinished.
    if (run->result.outcome == GenerationOutcome::Empty) {
        showMessage("No records has been added");
    } else if (run->result.outcome == GenerationOutcome::Added && cableStillThere) {
        cable& c = design_.Cables[static_cast<std::size_t>(run->cableIndex)];
        // Taken before the move below, which may leave the source empty.
        const std::size_t count = run->result.seq.measurements.size();
        c.sequences.push_back(std::move(run->result.seq));
        design_.activeCable = run->cableIndex;
        // The new sequence is the last one: with two already present it gets index 2.
        design_.activeSequence = static_cast<std::int32_t>(c.sequences.size()) - 1;
        shownMeasurement_ = -1;
        FillSequenceList();
        FillSequenceTable();
        DrawPseudo3D();
        DrawArrayView();
        showMessage(QString::number(count) + " records has been added");
    }
    emit generationFinished();
}

// accept() and reject() both end here, so a run is stopped whichever way the dialog is left.
void Tfrmsrv3d::done(int result) {
    // A window closed during a generation drops it, as Cancel does.
    cancelGeneration();
    finishGeneration(false);
    QDialog::done(result);
}

// The picked row belonged to the removed sequence, so it is cleared before DrawArrayView runs. The
// controls then take the settings of the sequence that is active now, if there is one.
void Tfrmsrv3d::SpeedButton4Click() {
    if (generating() || !design_.ActiveSequence()) return;
    RemoveActiveSequence(design_);
    shownMeasurement_ = -1;
    FillSequenceList();
    FillSequenceTable();
    DrawPseudo3D();
    DrawArrayView();
    ShowSequenceSettings();
}

// Passes ok through, so that a caller can show the error and stop in a single test.
bool Tfrmsrv3d::report(bool ok, const std::string& error) {
    if (!ok) showMessage(qs(error));
    return ok;
}

// Writes the design in the format of the chosen filter: the project, the w3d file or one of two
// instrument formats. The filter is remembered for the next save only when a name was given, since
// Cancel returns before it is stored.
void Tfrmsrv3d::SpeedButton5Click() {
    if (generating()) return;
    int filter = saveFilterIndex_;
    const QString name = saveDialog(filter);
    if (name.isEmpty() || filter < 1 || filter > static_cast<int>(SaveFilters.size())) return;
    saveFilterIndex_ = filter;
    const QFileInfo chosen(name);
    // The extension comes from the filter and replaces the typed one: "line1.swz" with filter 2
    // becomes "line1.w3d".
    const std::string file =
        nativeFileName(QDir(chosen.path()).filePath(chosen.completeBaseName() + SaveExtensions[filter - 1]));
    std::string error;
    switch (filter) {
    case 1:
        report(SaveSequenceProject(file, design_, error), error);
        return;
    case 2: {
        const SequenceWriteResult r = SaveSequenceModelFile(file, design_);
        report(r.ok, r.error);
        return;
    }
    default: {
        // These writers return a list of the files they wrote, which is shown to the user; success
        // with an empty list is reported as having no sequence.
        const SequenceWriteResult r = filter == 3 ? SaveSequenceMae(file, design_) : SaveSequenceIris(file, design_);
        if (!report(r.ok, r.error)) return;
        if (r.written.empty()) {
            showMessage("There is no sequence to write");
            return;
        }
        QString list = "Written:";
        for (const std::string& f : r.written) list += "\n" + shownFileName(fileNameFromNative(f));
        showMessage(list);
        return;
    }
    }
}

// Loads a project into design_, rebuilds the views, fits the plan to the loaded cables and shows
// the settings of the active sequence. A failed load shows the error and refreshes nothing.
void Tfrmsrv3d::SpeedButton6Click() {
    if (generating()) return;
    const QString name = openDialog();
    if (name.isEmpty()) return;
    std::string error;
    if (!LoadSequenceProject(nativeFileName(name), design_, error)) {
        showMessage(qs(error));
        return;
    }
    refreshAll();
    fitPlan();
    ShowSequenceSettings();
}

// Writes the design as a survey into the work folder and closes the window as accepted. It needs a
// folder and at least one measurement that is not skipped; if either is lacking or writing fails,
// a message is shown and the window stays open.
void Tfrmsrv3d::SpeedButton7Click() {
    if (generating()) return;
    if (workFolder_.isEmpty()) {
        showMessage("There is no work folder to write the survey into");
        return;
    }
    // Counted over all cables and sequences, not just the active ones, because the whole design is
    // passed on.
    std::size_t kept = 0;
    for (const cable& c : design_.Cables)
        for (const sequence& s : c.sequences)
            kept += static_cast<std::size_t>(std::count_if(s.measurements.begin(), s.measurements.end(),
                                                           [](const measrec& m) { return !m.skip; }));
    if (kept == 0) {
        showMessage("There are no measurements to model: add a sequence first");
        return;
    }
    const SequenceWriteResult r = WriteDesignedSurvey(workFolder_.toStdString(), SequenceModelText(design_));
    if (!report(r.ok, r.error)) return;
    accept();
}

// Takes the new text of an "ind", X, Y or Z cell into the active cable. False means nothing was
// stored, and the itemChanged handler then restores the old text.
bool Tfrmsrv3d::AdvStringGrid2CellValidate(int row, int column, const QString& text) {
    cable* c = design_.ActiveCable();
    if (!c || row < 0 || row >= static_cast<int>(c->electrodes.size())) return false;
    cableelectrode& e = c->electrodes[static_cast<std::size_t>(row)];
    const std::string t = text.trimmed().toStdString();
    if (column == GcInd) {
        int number = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), number);
        // The whole text must be an integer: "12" is taken, "12a" and "12.5" leave characters
        // over, and from_chars does not accept the plus sign of "+5".
        if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return false;
        e.number = number;
    } else if (column == GcX || column == GcY || column == GcZ) {
        const double v = TextToFloatChecked(t, false, 0, 0);
        // The no-value mark must not be stored as a coordinate.
        if (isNoValue(v)) return false;
        (column == GcX ? e.x : column == GcY ? e.y : e.z) = v;
    } else {
        return false;
    }
    // Rewrites the cells in their usual format and renews the red marks of all rows, because the
    // distance test looks at the whole cable.
    ShowGeometryValues();
    DrawPlan();
    DrawPseudo3D();
    DrawArrayView();
    return true;
}

// Stores the flag with the electrode; measurements already generated are not changed.
void Tfrmsrv3d::AdvStringGrid2CheckBoxClick(int row, int column, bool checked) {
    cable* c = design_.ActiveCable();
    if (!c || row < 0 || row >= static_cast<int>(c->electrodes.size())) return;
    cableelectrode& e = c->electrodes[static_cast<std::size_t>(row)];
    if (column == GcRmt) e.rmt = checked;
    if (column == GcSkp) e.skp = checked;
    DrawPlan();
}

void Tfrmsrv3d::AdvStringGrid1ClickCell(int row) {
    const sequence* s = design_.ActiveSequence();
    if (!s || row < 0 || row >= static_cast<int>(s->measurements.size())) return;
    shownMeasurement_ = row;
    if (!ArrayWindow->isVisible()) ArrayWindow->show();
    DrawArrayView();
}

// Called by the table model, which repaints its own cell. The pseudo-3D chart has to be redrawn
// because it leaves skipped measurements out.
void Tfrmsrv3d::AdvStringGrid1CheckBoxClick(int row, bool checked) {
    sequence* s = design_.ActiveSequence();
    if (!s || row < 0 || row >= static_cast<int>(s->measurements.size())) return;
    s->measurements[static_cast<std::size_t>(row)].skip = checked;
    DrawPseudo3D();
}

// The effect of a click depends on drawing_.mode(). During drawing, left adds a node and right
// finishes; while waiting, left without Shift starts the path; when idle, left without Shift picks
// a cable by one of its electrodes. Other combinations do nothing.
void Tfrmsrv3d::Chart1MouseDown(const QPointF& pixel, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    const complex at = pixelToPlan(pixel);
    const bool shift = modifiers & Qt::ShiftModifier;
    if (button == Qt::LeftButton) {
        if (drawing_.mode() == DrawingMode::Drawing || (drawing_.mode() == DrawingMode::Waiting && !shift)) {
            drawing_.LeftClick(at);
            DrawPlan();
            return;
        }
        if (drawing_.mode() != DrawingMode::Idle || shift) return;
        // A click on an electrode of a drawn cable makes that cable active.
        for (auto it = cableSeries_.rbegin(); it != cableSeries_.rend(); ++it) {
            // Series are tried from the last one back, because the active cable is drawn last:
            // where electrodes overlap, the one on top is found first.
            const int point = (*it)->pointAt(pixel);
            if (point < 0) continue;
            const int index = static_cast<int>((*it)->valueLists["TMPINT"].value(point, -1));
            // The active cable needs no rebuild, and returning here keeps a cable underneath it
            // from being picked.
            if (index == design_.activeCable) return;
            SelectCable(design_, index);
            refreshAll();
            return;
        }
        return;
    }
    if (button == Qt::RightButton && drawing_.mode() == DrawingMode::Drawing) {
        std::optional<cable> made = drawing_.RightClick(at);
        if (!made) return;
        design_.Cables.push_back(std::move(*made));
        SelectCable(design_, static_cast<int>(design_.Cables.size()) - 1);
        // The corners that made room must go before fitPlan, which would still count them.
        extentSeries_->clear();
        refreshAll();
        // A cable longer than its path runs past the last node: show all of it.
        fitPlan();
    }
}

// The position is shown in any mode; the plan is redrawn only during drawing, when drawing_
// follows the mouse.
void Tfrmsrv3d::Chart1MouseMove(const QPointF& pixel) {
    const complex at = pixelToPlan(pixel);
    statusPanel0_->setText(qs(FloatToTextDigits(at.re, 1, 0) + " " + FloatToTextDigits(at.im, 1, 0)));
    if (drawing_.mode() != DrawingMode::Drawing) return;
    drawing_.MouseMove(at);
    DrawPlan();
}

// Each step moves both ends of the range by 1%: from 0..100, up gives dx = -1 and 1..99, down
// gives dx = 1 and -1..101.
void Tfrmsrv3d::Chart1MouseWheel(bool up) {
    const QCPRange x = Chart1->xAxis->range(), y = Chart1->yAxis->range();
    const double dx = 0.01 * x.size() * (up ? -1.0 : 1.0), dy = 0.01 * y.size() * (up ? -1.0 : 1.0);
    // Both axes take the horizontal range, so the plan keeps equal scales.
    Chart1->xAxis->setRange(x.lower - dx, x.upper + dx);
    Chart1->yAxis->setRange(x.lower - dy, x.upper + dy);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace qv
