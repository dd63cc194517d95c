/*
 * Builds and runs the modal mesh dialog: it turns user input into fields of the shared
 * MeshSettings and calls on the MeshConstructor, then draws the resulting grid, electrodes and
 * topography. Widget signals write straight into logic_.controls, and controlsChanged copies the
 * settings back into the widgets under the updating_ flag, so the two directions do not feed each
 * other. Commands that may throw run through runGuarded, and meshChanged goes out only after they
 * succeed. Topography imports are prepared in a separate step object and handed over at the end.
 * The chart layers the elevation picture under the mesh lines, and fitAxes must run before the 1:1
 * ratio is applied.
 */
#include "meshui/ui/mesh_constructor_window.h"

#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/offscreen_gl_renderer.h"
#include "common/no_value.h"
#include "core/number_text.h"
#include "mesh/mesh_correction.h"
#include "mesh/mesh_error.h"
#include "mesh/same_cell_check.h"
#include "meshui/topography.h"
#include "meshui/ui/topography_step_runner.h"
#include "platform/file_names.h"
#include "platform/ui/file_dialogs.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// Hands the widget back so that creating, naming and storing fit in one expression. The object
// names matter beyond display: connectControls looks up the topography menu entries by them.
template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// A value set later outside lo..hi is clamped by the spin box itself, so these limits also bound
// what controlsChanged can show.
QSpinBox* spin(const char* name, int lo, int hi) {
    auto* box = named(new QSpinBox, name);
    box->setRange(lo, hi);
    return box;
}

QLineEdit* edit(const char* name) { return named(new QLineEdit, name); }

QCheckBox* check(const char* name, const QString& caption) { return named(new QCheckBox(caption), name); }

QToolButton* tool(const char* name, const QString& text, const QString& hint) {
    auto* b = named(new QToolButton, name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

// Both conversions go by UTF-8. File names do not use ss: they pass through nativeFileName before
// they reach the logic.
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

} // namespace

// The order matters: the widgets must exist before controlsChanged fills them, and they are filled
// before connectControls, so the first fill reaches no handler. The logic is held by reference and
// must outlive the window.
Tmshfrm::Tmshfrm(MeshConstructor& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
    setObjectName("mshfrm");
    setWindowTitle("Mesh constructor");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    resize(1000, 700);
    // The questions, notes and file choosers are function members, and the rest of the window
    // calls only these, so they can be replaced without touching the handlers. Anything but Yes,
    // closing the box included, counts as no.
    askYesNo = [this](const QString& q) {
        return QMessageBox::question(this, windowTitle(), q, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    showMessage = [this](const QString& m) { QMessageBox::information(this, windowTitle(), m); };
    // Cancel gives nullopt, which keeps it apart from an empty text that was confirmed.
    askText = [this](const QString& title, const QString& value) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, title, title, QLineEdit::Normal, value, &ok);
        if (!ok) return std::nullopt;
        return answer;
    };
    // The handlers take an empty name from any of these choosers as a cancelled dialog and do
    // nothing.
    chooseZFile = [this] { return openFileName(this, "Load", {}, "Text files (*.txt *.dat);;All files (*)"); };
    chooseTopoFile = [this] { return openFileName(this, "Import topography", {}, "3 columns text file (*)"); };
    chooseTopoSaveFile = [this] {
        return saveFileName(this, "Save topography", {}, "3 columns text file (*)");
    };
    chooseCoordsFile = [this] { return openFileName(this, "Import coordinates", {}, "4(5) columns text file (*)"); };
    chooseCoordsSaveFile = [this] {
        return saveFileName(this, "Export coordinates", {}, "4(5) columns text file (*)");
    };
    topoRenderer_ = std::make_unique<OffscreenGlRenderer>();
    buildControls();
    logic_.setView(this);
    controlsChanged();
    connectControls();
    logic_.UpdateControlStates();
}

// The logic holds a plain pointer to this window and lives on after it, so the pointer is
// withdrawn here; otherwise a later callback would reach a destroyed view.
Tmshfrm::~Tmshfrm() { logic_.setView(nullptr); }

// Creates the widgets, chart series and layouts, which take ownership through Qt parents. Apart
// from the picture's resize callback and the event filters, nothing here reacts to input yet;
// connectControls adds that and relies on every pointer set here.
void Tmshfrm::buildControls() {
    auto* top = new QVBoxLayout(this);
    auto* bar = named(new QToolBar, "ToolBar1");
    SpeedButton1 = tool("SpeedButton1", "Rebuild",
                        "Rebuilds mesh with new settings. Process can be very time consuming for large surveys.");
    SpeedButton9 = tool("SpeedButton9", "Same cell",
                        "Check for electrodes in same cell. This situation not good for accuracy of forward problem.");
    SpeedButton12 = tool("SpeedButton12", "1:1", "Choose  plot scale 1:1 or for  best fitting");
    CorrectButton = tool("SpeedButton13", "Correct", "Correct mesh");
    PopupMenu3 = named(new QMenu(this), "PopupMenu3");
    Correctmesh1 = PopupMenu3->addAction("Correct mesh");
    Correctmesh1->setObjectName("Correctmesh1");
    Autocorrection1 = PopupMenu3->addAction("Autocorrection");
    Autocorrection1->setObjectName("Autocorrection1");
    Autocorrection1->setCheckable(true);
    Autocorrection1->setChecked(logic_.Autocorrection);
    CorrectButton->setMenu(PopupMenu3);
    // InstantPopup makes a plain click open the menu, so the button has no click handler of its
    // own and the work hangs on the two actions.
    CorrectButton->setPopupMode(QToolButton::InstantPopup);
    Edit10 = edit("Edit10");
    Edit10->setToolTip("Surveys rotation angle");
    Edit10->setMaximumWidth(60);
    SpeedButton4 = tool("SpeedButton4", "Topo",
                        "Show/hide topography map (left click) or load topography from xyz file(right click)");
    SpeedButton4->setCheckable(true);
    // With this policy a right click emits customContextMenuRequested, which opens PopupMenu4,
    // while the left click stays free to toggle the map.
    SpeedButton4->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu4 = named(new QMenu(this), "PopupMenu4");
    const std::pair<const char*, const char*> topoItems[] = {{"Importtopography1", "Import topography"},
                                                             {"Removetopography1", "Remove topography"},
                                                             {"Savetopography1", "Save topography"},
                                                             {"Importcoordinates1", "Import coordinates"},
                                                             {"Exportcoordinates1", "Export coordinates"},
                                                             {"Bingtopography1", "Bing topography"}};
    // The names are lookup keys: connectControls finds each action by them, so a name changed here
    // must be changed there too, or that entry would be left without a handler.
    for (const auto& [name, text] : topoItems) PopupMenu4->addAction(text)->setObjectName(name);
    for (QToolButton* b : {SpeedButton1, SpeedButton9, SpeedButton12, CorrectButton, SpeedButton4}) bar->addWidget(b);
    bar->addWidget(Edit10);
    top->addWidget(bar);

    auto* body = new QHBoxLayout;
    top->addLayout(body, 1);
    PageControl1 = named(new QTabWidget, "PageControl1");
    Chart1 = named(new QCustomPlot, "Chart1");
    // The default axis rectangle sits in cell (0, 0); the new row pushes it down and leaves that
    // cell free for the title.
    Chart1->plotLayout()->insertRow(0);
    Chart1->plotLayout()->addElement(0, 0, new QCPTextElement(Chart1, "XY view"));
    Chart1->xAxis->setLabel("x");
    Chart1->yAxis->setLabel("y");
    Chart1->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // A curve rather than a graph, because mesh lines may run in any direction and double back in
    // x. A curve joins its points by a separate running parameter, whereas a graph sorts them by
    // x.
    Series2 = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Series2->setName("Series2");
    Series2->setPen(QPen(QColor(0, 0, 128)));
    Series1 = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    Series1->setName("Series1");
    Series1->setPen(QPen(QColor(0, 128, 0)));
    Series1->filled = true;
    Series1->pointerSize = 3;
    MarkedSeries = Chart1->addGraph();
    MarkedSeries->setLineStyle(QCPGraph::lsNone);
    MarkedSeries->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::red, Qt::red, 7));
    PreviewSeries = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    PreviewSeries->setPen(QPen(Qt::red));
    PreviewSeries->setVisible(false);
    // The topography map: a picture under the mesh lines, spanning the grid's two corners.
    lnsrsSeries4 = Chart1->addGraph();
    lnsrsSeries4->setName("lnsrsSeries4");
    // With neither line nor symbol this series draws nothing. It only holds two opposite corners
    // of the grid, so that fitAxes counts the extent of the map while the map is shown.
    lnsrsSeries4->setLineStyle(QCPGraph::lsNone);
    lnsrsSeries4->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    lnsrsSeries4->setVisible(false);
    // The extra layer lies below "main", where the series are drawn; without it the opaque picture
    // could cover the mesh lines.
    Chart1->addLayer("topo", Chart1->layer("main"), QCustomPlot::limBelow);
    TopoImageTool = new ChartImageItem(Chart1->xAxis, Chart1->yAxis);
    TopoImageTool->setObjectName("TopoImageTool");
    TopoImageTool->setLayer("topo");
    TopoImageTool->setVisible(false);
    // The map may be switched off before the queued call runs, hence the test of topoMapOn_ inside
    // it. Passing this as the context drops the call if the window is gone by then.
    TopoImageTool->resized = [this](const QRect&) {
        // Called while the chart paints: render for the new size on the next turn of the loop.
        QMetaObject::invokeMethod(this, [this] { if (topoMapOn_) { RenderTopoPicture(); Chart1->replot(); } },
                                  Qt::QueuedConnection);
    };
    Series3 = Chart1->addGraph();
    Series3->setName("Series3");
    Series3->setLineStyle(QCPGraph::lsNone);
    Series3->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, QColor(90, 60, 20), 5));
    Series3->setVisible(false);
    // Move events then arrive with no button held as well, which the position readout in
    // chartMouseMove depends on.
    Chart1->setMouseTracking(true);
    PageControl1->addTab(Chart1, "XY view");
    body->addWidget(PageControl1, 1);

    auto* panel = new QVBoxLayout;
    body->addLayout(panel);
    auto* mainForm = new QFormLayout;
    // The item order is the stored value: the index goes unchanged into MeshType, and likewise for
    // ComboBox2 and ComboBox3. New entries belong at the end unless the code that reads the
    // settings changes too.
    ComboBox1 = named(new QComboBox, "ComboBox1");
    ComboBox1->addItems({"Regular", "General", "One line"});
    ComboBox2 = named(new QComboBox, "ComboBox2");
    ComboBox2->addItems({"Automatic", "Manual"});
    mainForm->addRow("Mesh type", ComboBox1);
    mainForm->addRow("Divide type", ComboBox2);
    panel->addLayout(mainForm);

    auto* angles = named(new QGroupBox(" Axes angles"), "GroupBox1");
    angles->setCheckable(false);
    auto* anglesForm = new QFormLayout(angles);
    CheckBox2 = check("CheckBox2", "Set by hand");
    Edit1 = edit("Edit1");
    Edit2 = edit("Edit2");
    CheckBox1 = check("CheckBox1", "Orthogonal");
    anglesForm->addRow(CheckBox2);
    anglesForm->addRow("X-axis, degree", Edit1);
    anglesForm->addRow("Y-axis, degree", Edit2);
    anglesForm->addRow(CheckBox1);
    panel->addWidget(angles);

    GroupBoxDiv = named(new QGroupBox(" Div number"), "GroupBox2");
    auto* divForm = new QFormLayout(GroupBoxDiv);
    CheckBox3 = check("CheckBox3", "");
    CheckBox4 = check("CheckBox4", "");
    SpinEdit1 = spin("SpinEdit1", 2, 500);
    SpinEdit2 = spin("SpinEdit2", 2, 500);
    // A right click on a division count then asks for a step length through askStep instead of
    // opening the spin box's own menu.
    for (QSpinBox* s : {SpinEdit1, SpinEdit2}) s->setContextMenuPolicy(Qt::CustomContextMenu);
    // A form row takes a single field widget, so the check box that releases the count and the
    // count itself share a margin-free container, with the spare width going to the count.
    auto row = [](QWidget* a, QWidget* b) {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(a);
        l->addWidget(b, 1);
        return w;
    };
    divForm->addRow("X-axis", row(CheckBox3, SpinEdit1));
    divForm->addRow("Y-axis", row(CheckBox4, SpinEdit2));
    panel->addWidget(GroupBoxDiv);

    GroupBoxExtra = named(new QGroupBox(" Extra div"), "GroupBox3");
    auto* extraForm = new QFormLayout(GroupBoxExtra);
    SpinEdit3 = spin("SpinEdit3", 0, 10);
    SpinEdit4 = spin("SpinEdit4", 0, 10);
    extraForm->addRow("X-axis", SpinEdit3);
    extraForm->addRow("Y-axis", SpinEdit4);
    panel->addWidget(GroupBoxExtra);

    GroupBox5 = named(new QGroupBox(" Axes ranges"), "GroupBox5");
    auto* rangeForm = new QFormLayout(GroupBox5);
    CheckBox8 = check("CheckBox8", "Set by hand");
    // The numbers do not follow the rows: Edit3 and Edit4 are the minimum of x and y, Edit5 and
    // Edit6 the maximum. connectControls and chartMousePress both rely on this pairing.
    Edit3 = edit("Edit3");
    Edit4 = edit("Edit4");
    Edit5 = edit("Edit5");
    Edit6 = edit("Edit6");
    rangeForm->addRow(CheckBox8);
    rangeForm->addRow("X-axis, min", Edit3);
    rangeForm->addRow("X-axis, max", Edit5);
    rangeForm->addRow("Y-axis, min", Edit4);
    rangeForm->addRow("Y-axis, max", Edit6);
    panel->addWidget(GroupBox5);

    CheckBox5 = check("CheckBox5", "Insert extra nodes");
    panel->addWidget(CheckBox5);
    auto* topo = named(new QGroupBox(" Topography"), "GroupBox4");
    auto* topoForm = new QFormLayout(topo);
    CheckBox6 = check("CheckBox6", "Smooth mesh");
    // Hidden, yet still bound to SmoothMesh in both directions, so a stored setting survives the
    // window unchanged.
    CheckBox6->setVisible(false);
    CheckBox7 = check("CheckBox7", "Krigging topo");
    SpinEdit6 = spin("SpinEdit6", 0, 5);
    topoForm->addRow(CheckBox6);
    topoForm->addRow(CheckBox7);
    topoForm->addRow("Topo smoothness", SpinEdit6);
    panel->addWidget(topo);
    CheckBox10 = check("CheckBox10", "Secondary");
    CheckBox10->setToolTip("For secondary calculation scheme");
    panel->addWidget(CheckBox10);

    ComboBox3 = named(new QComboBox, "ComboBox3");
    ComboBox3->addItems({"Surface", "Borehole"});
    panel->addWidget(ComboBox3);
    // GroupBox6 serves the surface case and GroupBox7 the borehole case. refreshStates decides
    // which is visible and gives both the same caption.
    GroupBox6 = named(new QGroupBox("Z - axis"), "GroupBox6");
    auto* zForm = new QFormLayout(GroupBox6);
    Edit7 = edit("Edit7");
    Edit8 = edit("Edit8");
    SpinEdit5 = spin("SpinEdit5", 3, 500);
    Edit9 = edit("Edit9");
    zForm->addRow("Start height", Edit7);
    zForm->addRow("Increment", Edit8);
    zForm->addRow("Div number", SpinEdit5);
    zForm->addRow("Topo coeff ", Edit9);
    panel->addWidget(GroupBox6);
    GroupBox7 = named(new QGroupBox("Z - axis"), "GroupBox7");
    auto* bhForm = new QFormLayout(GroupBox7);
    SpinEdit7 = spin("SpinEdit7", 0, 100);
    SpinEdit8 = spin("SpinEdit8", 0, 5);
    CheckBox9 = check("CheckBox9", "Regular dividing");
    SpeedButton8 = tool("SpeedButton8", "Load", "Load  Z mesh from text file. Z values should be set as depth from surface.");
    SpeedButton8->setContextMenuPolicy(Qt::CustomContextMenu);
    bhForm->addRow("Div number", SpinEdit7);
    bhForm->addRow("Extra div", SpinEdit8);
    bhForm->addRow(CheckBox9);
    bhForm->addRow(SpeedButton8);
    panel->addWidget(GroupBox7);

    GroupBoxSparsity = named(new QGroupBox(" Sparsity"), "GroupBox8");
    auto* spForm = new QFormLayout(GroupBoxSparsity);
    SpinEdit9 = spin("SpinEdit9", 10, 99);
    SpinEdit10 = spin("SpinEdit10", 10, 99);
    spForm->addRow("X-axis", SpinEdit9);
    spForm->addRow("Y-axis", SpinEdit10);
    // Starts hidden, while its two spin boxes stay tied to SparsityX and SparsityY.
    GroupBoxSparsity->setVisible(false);
    panel->addWidget(GroupBoxSparsity);

    panel->addStretch(1);
    Button1 = named(new QPushButton("Apply and close"), "Button1");
    Button1->setToolTip("Generate mesh and go to inversion mode");
    // In a dialog, Enter in a text box triggers an auto-default button; without this line,
    // confirming a typed number could apply the mesh and close the window.
    Button1->setAutoDefault(false);
    panel->addWidget(Button1);

    // The filter watches the focus of these boxes: the angle boxes show and hide the direction
    // preview, and the range boxes record which corner an Alt+click on the chart should fill.
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6}) e->installEventFilter(this);
    buildEditingControls(bar);
}

// Ties each widget to one field of logic_.controls. The lambdas keep references to those fields,
// so the controls object must stay in place for as long as the window lives; assigning new values
// into it is fine, replacing the object is not.
void Tmshfrm::connectControls() {
    MeshSettings& c = logic_.controls;
    // The lambda captures the settings field itself, not the helper's parameter, so it stays valid
    // after the helper returns. While updating_ is set the change came from the settings and is
    // not written back. The last argument marks fields after which the enabled and visible states
    // have to be worked out again.
    auto onCombo = [this](QComboBox* box, std::int32_t& field, bool states) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, &field, states](int index) {
            if (updating_) return;
            field = index;
            if (states) logic_.UpdateControlStates();
        });
    };
    onCombo(ComboBox1, c.MeshType, false);
    onCombo(ComboBox2, c.DivideType, true);
    onCombo(ComboBox3, c.ZSurveyType, true);
    auto onCheck = [this](QCheckBox* box, bool& field, bool states) {
        connect(box, &QCheckBox::toggled, this, [this, &field, states](bool on) {
            if (updating_) return;
            field = on;
            if (states) logic_.UpdateControlStates();
        });
    };
    onCheck(CheckBox1, c.Orthogonal, false);
    onCheck(CheckBox2, c.OwnAxisAngles, true);
    onCheck(CheckBox3, c.OwnDivisionsX, true);
    onCheck(CheckBox4, c.OwnDivisionsY, true);
    onCheck(CheckBox5, c.InsertExtraNodes, false);
    onCheck(CheckBox6, c.SmoothMesh, false);
    onCheck(CheckBox7, c.KrigingTopo, false);
    onCheck(CheckBox8, c.OwnAxisRanges, true);
    onCheck(CheckBox9, c.BoreholeRegularDividing, true); // the Z caption follows "Regular dividing"
    onCheck(CheckBox10, c.SecondaryScheme, false);
    // The text is stored exactly as typed, half-finished numbers included; parsing is left to the
    // code that uses it, such as askStep. The depth flag recomputes the control states, which
    // include the Z caption.
    auto onEdit = [this](QLineEdit* box, std::string& field, bool depth) {
        connect(box, &QLineEdit::textChanged, this, [this, &field, depth](const QString& text) {
            if (updating_) return;
            field = ss(text);
            if (depth) logic_.UpdateControlStates();
        });
    };
    onEdit(Edit1, c.AxisAngleX, false);
    onEdit(Edit2, c.AxisAngleY, false);
    onEdit(Edit3, c.RangeMinX, false);
    onEdit(Edit4, c.RangeMinY, false);
    onEdit(Edit5, c.RangeMaxX, false);
    onEdit(Edit6, c.RangeMaxY, false);
    onEdit(Edit7, c.ZStartHeight, true);
    onEdit(Edit8, c.ZIncrement, true);
    onEdit(Edit9, c.TopoCoefficient, false);
    onEdit(Edit10, c.SurveyRotation, false);
    auto onSpin = [this](QSpinBox* box, std::int32_t& field, bool depth) {
        connect(box, &QSpinBox::valueChanged, this, [this, &field, depth](int value) {
            if (updating_) return;
            field = value;
            if (depth) logic_.UpdateControlStates();
        });
    };
    onSpin(SpinEdit1, c.DivisionsX, false);
    onSpin(SpinEdit2, c.DivisionsY, false);
    onSpin(SpinEdit3, c.ExtraDivisionsX, false);
    onSpin(SpinEdit4, c.ExtraDivisionsY, false);
    onSpin(SpinEdit5, c.ZRowCount, true);
    onSpin(SpinEdit6, c.TopoSmoothness, false);
    onSpin(SpinEdit7, c.BoreholeDivisions, false);
    onSpin(SpinEdit8, c.BoreholeExtraDivisions, true);
    onSpin(SpinEdit9, c.SparsityX, false);
    onSpin(SpinEdit10, c.SparsityY, false);

    // textEdited fires for typing only, not for setText. So filling in the other angle from code
    // neither starts a second preview nor sends the two boxes chasing each other.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& t) { anglePreviewEdited(1, t); });
    connect(Edit2, &QLineEdit::textEdited, this, [this](const QString& t) { anglePreviewEdited(2, t); });
    connect(SpinEdit1, &QWidget::customContextMenuRequested, this, [this] { askStep(0); });
    connect(SpinEdit2, &QWidget::customContextMenuRequested, this, [this] { askStep(1); });
    connect(SpeedButton1, &QToolButton::clicked, this, &Tmshfrm::SpeedButton1Click);
    connect(SpeedButton9, &QToolButton::clicked, this, &Tmshfrm::SpeedButton9Click);
    connect(SpeedButton12, &QToolButton::clicked, this, &Tmshfrm::SpeedButton12Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &Tmshfrm::SpeedButton4Click);
    connect(SpeedButton4, &QWidget::customContextMenuRequested, this, &Tmshfrm::SpeedButton4RightClick);
    // The lookup goes by the object names given in buildControls.
    connect(PopupMenu4->findChild<QAction*>("Importtopography1"), &QAction::triggered, this, &Tmshfrm::Importtopography1Click);
    connect(PopupMenu4->findChild<QAction*>("Removetopography1"), &QAction::triggered, this, &Tmshfrm::Removetopography1Click);
    connect(PopupMenu4->findChild<QAction*>("Savetopography1"), &QAction::triggered, this, &Tmshfrm::Savetopography1Click);
    connect(PopupMenu4->findChild<QAction*>("Bingtopography1"), &QAction::triggered, this, &Tmshfrm::Bingtopography1Click);
    connect(PopupMenu4->findChild<QAction*>("Importcoordinates1"), &QAction::triggered, this, &Tmshfrm::Importcoordinates1Click);
    connect(PopupMenu4->findChild<QAction*>("Exportcoordinates1"), &QAction::triggered, this, &Tmshfrm::Exportcoordinates1Click);
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { SpeedButton8Click(false); });
    connect(SpeedButton8, &QWidget::customContextMenuRequested, this, [this] { SpeedButton8Click(true); });
    connect(Button1, &QPushButton::clicked, this, &Tmshfrm::Button1Click);
    // This one has no updating_ test: when controlsChanged sets the check mark, the handler merely
    // writes back the value it was set from.
    connect(Autocorrection1, &QAction::toggled, this, [this](bool on) { logic_.Autocorrection = on; });
    connect(Correctmesh1, &QAction::triggered, this, [this] {
        // Without a grid there is nothing to correct, and the command ends before MeshEdited is
        // called.
        if (logic_.mesh().XYGrid.empty()) return;
        if (runGuarded([this] {
                logic_.MeshEdited();
                CorrectMesh(logic_.mesh(), logic_.mesh().XYGrid, 1);
            }))
            emit meshChanged();
        // Outside the guard on purpose: if the correction throws partway, the chart still shows
        // the grid as it now stands.
        drawMesh();
    });
    connect(Chart1, &QCustomPlot::mouseMove, this, &Tmshfrm::chartMouseMove);
    connect(Chart1, &QCustomPlot::mousePress, this, &Tmshfrm::chartMousePress);
    connectEditingControls();
}

// Copies the settings into the widgets, never the other way round. The flag is raised for the
// whole fill, because setting one widget would otherwise fire its handler and recompute the states
// while the others still show old values.
void Tmshfrm::controlsChanged() {
    const MeshSettings& c = logic_.controls;
    updating_ = true;
    ComboBox1->setCurrentIndex(c.MeshType);
    ComboBox2->setCurrentIndex(c.DivideType);
    ComboBox2->setEnabled(c.DivideTypeEnabled);
    ComboBox3->setCurrentIndex(c.ZSurveyType);
    const std::pair<QCheckBox*, bool> checks[] = {
        {CheckBox1, c.Orthogonal},      {CheckBox2, c.OwnAxisAngles},    {CheckBox3, c.OwnDivisionsX},
        {CheckBox4, c.OwnDivisionsY},   {CheckBox5, c.InsertExtraNodes}, {CheckBox6, c.SmoothMesh},
        {CheckBox7, c.KrigingTopo},     {CheckBox8, c.OwnAxisRanges},    {CheckBox9, c.BoreholeRegularDividing},
        {CheckBox10, c.SecondaryScheme}};
    for (const auto& [box, on] : checks) box->setChecked(on);
    const std::pair<QLineEdit*, const std::string*> edits[] = {
        {Edit1, &c.AxisAngleX},      {Edit2, &c.AxisAngleY},     {Edit3, &c.RangeMinX},    {Edit4, &c.RangeMinY},
        {Edit5, &c.RangeMaxX},       {Edit6, &c.RangeMaxY},      {Edit7, &c.ZStartHeight}, {Edit8, &c.ZIncrement},
        {Edit9, &c.TopoCoefficient}, {Edit10, &c.SurveyRotation}};
    // setText moves the cursor to the end and clears the undo history, so an unchanged box is left
    // alone; otherwise a refresh while the user types would disturb the input.
    for (const auto& [box, text] : edits)
        if (box->text() != qs(*text)) box->setText(qs(*text));
    const std::pair<QSpinBox*, std::int32_t> spins[] = {
        {SpinEdit1, c.DivisionsX},        {SpinEdit2, c.DivisionsY},
        {SpinEdit3, c.ExtraDivisionsX},   {SpinEdit4, c.ExtraDivisionsY},
        {SpinEdit5, c.ZRowCount},         {SpinEdit6, c.TopoSmoothness},
        {SpinEdit7, c.BoreholeDivisions}, {SpinEdit8, c.BoreholeExtraDivisions},
        {SpinEdit9, c.SparsityX},         {SpinEdit10, c.SparsityY}};
    for (const auto& [box, value] : spins) box->setValue(value);
    Autocorrection1->setChecked(logic_.Autocorrection);
    refreshStates();
    updating_ = false;
}

// Only reads logic_.states, which the logic must have brought up to date before. Groups that do
// not apply to the chosen mode are hidden; single fields that are fixed at the moment are greyed
// out instead.
void Tmshfrm::refreshStates() {
    const MeshControlStates& s = logic_.states;
    GroupBoxExtra->setVisible(s.extraDivVisible);
    GroupBox5->setVisible(s.axesRangesVisible);
    CheckBox5->setEnabled(s.insertExtraNodesEnabled);
    CheckBox6->setEnabled(s.smoothMeshEnabled);
    CheckBox3->setEnabled(s.countChecksEnabled);
    CheckBox4->setEnabled(s.countChecksEnabled);
    ComboBox3->setVisible(s.zSurveyTypeVisible);
    GroupBox6->setVisible(s.surfaceZVisible);
    GroupBox7->setVisible(s.boreholeZVisible);
    SpinEdit1->setEnabled(s.countXEnabled);
    SpinEdit2->setEnabled(s.countYEnabled);
    Edit1->setEnabled(s.anglesEnabled);
    Edit2->setEnabled(s.anglesEnabled);
    GroupBox6->setTitle(qs(s.zCaption));
    GroupBox7->setTitle(qs(s.zCaption));
}

// Refills the electrode symbols without touching the axes; showModal calls drawMesh afterwards,
// which fits the view. Usage 1 is drawn as an upward triangle, usage 2 as a downward one, and
// other values keep the default symbol.
void Tmshfrm::drawElectrodes() {
    Series1->clear();
    for (const datump& e : logic_.mesh().MeshElectrodes) {
        Series1->addPoint(e.x, e.y);
        if (e.usage == 1 || e.usage == 2)
            Series1->point(Series1->count() - 1).shape =
                e.usage == 1 ? ChartPointSeries::Pointer::Triangle : ChartPointSeries::Pointer::DownTriangle;
    }
    // Marks from an earlier same-cell question belong to the previous electrodes and must not stay
    // on the new ones.
    MarkedSeries->data()->clear();
    Chart1->replot();
}

void Tmshfrm::drawMesh() {
    // One curve with breaks: every node line along j, then every one along i, is the outline of
    // every cell (i, j), (i+1, j), (i+1, j+1), (i, j+1).
    const ararofcomplexM& g = logic_.mesh().XYGrid;
    QVector<double> t, x, y;
    const double gap = std::numeric_limits<double>::quiet_NaN();
    auto add = [&](double px, double py) {
        // The parameter is the number of points so far (0, 1, 2, ...), which keeps the drawing
        // order equal to the order of adding.
        t << t.size();
        x << px;
        y << py;
    };
    // The width of the first row is used for all rows, so the grid has to be rectangular. An empty
    // grid gives nj = 0, both loops add nothing and the old mesh disappears from the chart.
    const std::size_t ni = g.size(), nj = ni ? g[0].size() : 0;
    // Each node line is followed by one NaN point that breaks the curve. A grid of 3 by 2 nodes
    // gives 3 * (2 + 1) = 9 points here and 2 * (3 + 1) = 8 in the second loop, 17 in all.
    for (std::size_t i = 0; i < ni; ++i) {
        for (std::size_t j = 0; j < nj; ++j) add(g[i][j].re, g[i][j].im);
        add(gap, gap);
    }
    for (std::size_t j = 0; j < nj; ++j) {
        for (std::size_t i = 0; i < ni; ++i) add(g[i][j].re, g[i][j].im);
        add(gap, gap);
    }
    // The last argument states that the parameters already ascend, which saves a sort.
    Series2->setData(t, x, y, true);
    // The map comes before the fit, since its two corner points take part in the axis ranges.
    if (topoMapOn_) refreshTopoMap();
    fitAxes();
    // This changes the y range to match the x scale, so it has to follow fitAxes, which would
    // overwrite it.
    if (equalScale_) Chart1->yAxis->setScaleRatio(Chart1->xAxis, 1.0);
    Chart1->replot();
}

// Sets both axes to the union of the extents of the listed series, visible ones only. With 1:1
// scaling on, the caller has to apply the ratio again afterwards.
void Tmshfrm::fitAxes() {
    // The cursor and direction previews run 1e7 from the mouse: they follow the view, never set it.
    QCPRange xs, ys;
    bool any = false;
    for (QCPAbstractPlottable* p : std::initializer_list<QCPAbstractPlottable*>{Series2, Series1, MarkedSeries, Series3,
                                                                                lnsrsSeries4}) {
        if (!p->visible()) continue;
        bool foundX = false, foundY = false;
        const QCPRange x = p->getKeyRange(foundX), y = p->getValueRange(foundY);
        // An empty series reports no range; taking its default 0..0 would drag the view to the
        // origin.
        if (!foundX || !foundY) continue;
        // The first range found is copied rather than merged, because xs and ys start as 0..0 and
        // expand would keep zero inside the view.
        if (any) {
            xs.expand(x);
            ys.expand(y);
        } else {
            xs = x, ys = y, any = true;
        }
    }
    // With nothing to show, the axes keep their present ranges.
    if (!any) return;
    // A straight line or a single point gets the other axis's width (or 1 m) about it.
    const double fallback = std::max({xs.size(), ys.size(), 1.0});
    for (auto [axis, range] : {std::pair{Chart1->xAxis, xs}, std::pair{Chart1->yAxis, ys}}) {
        // Example: electrodes down one borehole at x = 5 with y from 0 to 20 give an x range of
        // width 0. The fallback is max(0, 20, 1) = 20, so x becomes -5..15. A zero-width range
        // could not be drawn.
        if (range.size() <= 0.0) range = QCPRange(range.center() - fallback / 2, range.center() + fallback / 2);
        axis->setRange(range);
    }
}

// Each use starts with the map off and the first tab in front, with controls and chart refilled
// from the logic. Electrodes come before the mesh because drawMesh fits the axes to both. exec
// returns only once done has let the dialog close.
void Tmshfrm::showModal() {
    SetTopoMap(false);
    PageControl1->setCurrentIndex(0);
    controlsChanged();
    drawElectrodes();
    drawMesh();
    exec();
}

// Marks the electrodes in question in red while the question is open and removes the marks
// whatever the answer. `marked` is indexed like MeshElectrodes, and the loop stops at the shorter
// of the two.
bool Tmshfrm::confirmSameCell(const std::string& question, const std::vector<bool>& marked) {
    QVector<double> x, y;
    const adatump& e = logic_.mesh().MeshElectrodes;
    for (std::size_t k = 0; k < e.size() && k < marked.size(); ++k)
        if (marked[k]) {
            x << e[k].x;
            y << e[k].y;
        }
    MarkedSeries->setData(x, y, true);
    Chart1->replot();
    const bool yes = askYesNo(qs(question));
    MarkedSeries->data()->clear();
    Chart1->replot();
    return yes;
}

bool Tmshfrm::confirmTopographyFix(const std::string& question) { return askYesNo(qs(question)); }

bool Tmshfrm::confirmCoarserMesh(const std::string& question) { return askYesNo(qs(question)); }

void Tmshfrm::tellTopographyNote(const std::string& note) { showMessage(qs(note)); }

// With the map off nothing needs redrawing: SetTopoMap reads the elevations afresh when it is
// switched on again.
void Tmshfrm::topographyChanged() {
    if (topoMapOn_) {
        refreshTopoMap();
        Chart1->replot();
    }
}

// The button is checkable, so Qt has already flipped it when this runs; without a grid it must be
// released by hand. Otherwise topoMapOn_ decides the new state, and SetTopoMap sets the button to
// match.
void Tmshfrm::SpeedButton4Click() {
    if (logic_.mesh().XYGrid.empty()) {
        SpeedButton4->setChecked(false);
        return;
    }
    SetTopoMap(!topoMapOn_);
}

void Tmshfrm::SpeedButton4RightClick() {
    if (logic_.mesh().XYGrid.empty()) return;
    PopupMenu4->popup(SpeedButton4->mapToGlobal(QPoint(0, SpeedButton4->height())));
}

// Only picks the file and names the work; the reading fills the prepared step, and the mesh is not
// touched until useTopographyStep hands that step over.
void Tmshfrm::Importtopography1Click() {
    if (logic_.mesh().XYGrid.empty()) return;
    const QString file = chooseTopoFile();
    if (file.isEmpty()) return;
    const std::string path = nativeFileName(file);
    useTopographyStep("Reading and checking the topography points", [path](PreparedTopography& step, LdlSolver* pool,
                                                                          StepProgress& progress) {
        MeshConstructor::PrepareTopographyFile(path, step, pool, &progress);
    });
}

// Shared tail of the file import and the map service. The work fills a local step object taken
// from the logic, and the current topography changes only in UsePreparedTopography, after the work
// has succeeded. That last call is guarded separately, so a failure there shows its message and
// sends no meshChanged.
void Tmshfrm::useTopographyStep(const QString& label,
                                const std::function<void(PreparedTopography&, LdlSolver*, StepProgress&)>& work) {
    PreparedTopography step = logic_.StartTopographyStep();
    LdlSolver* pool = &logic_.solver();
    QString error;
    if (!RunTopographyStep(this, label, [&](StepProgress& progress) { work(step, pool, progress); }, topographyStepBegins,
                           error)) {
        // Cancelled: the topography stays as it was, without a word; refused: the reason.
        if (!error.isEmpty()) showMessage(error);
        return;
    }
    if (runGuarded([&] { logic_.UsePreparedTopography(std::move(step)); })) emit meshChanged();
}

// The map goes off first, so a topographyChanged call during the removal finds nothing to redraw.
void Tmshfrm::Removetopography1Click() {
    if (logic_.mesh().XYGrid.empty()) return;
    SetTopoMap(false);
    if (runGuarded([this] { logic_.RemoveTopography(); })) emit meshChanged();
}

void Tmshfrm::Savetopography1Click() {
    if (logic_.mesh().XYGrid.empty()) return;
    const QString file = chooseTopoSaveFile();
    if (file.isEmpty()) return;
    // Writing the file leaves the mesh as it is, so unlike the neighbouring commands this one
    // emits nothing.
    runGuarded([&] { logic_.SaveTopographyFile(nativeFileName(file)); });
}

// Asks for elevations at points derived from the grid, joins the two lists into x, y, z points and
// then follows the same checked path as a file import. A missing service or a failed request ends
// with a message before anything has changed.
void Tmshfrm::Bingtopography1Click() {
    if (logic_.mesh().XYGrid.empty()) return;
    if (!fetchElevations) {
        showMessage("No map service is available.");
        return;
    }
    const arofcomplexM points = TopographyRequestPoints(logic_.mesh().XYGrid);
    arofdoubleM elevations;
    QString message;
    if (!fetchElevations(points, elevations, message)) {
        showMessage(message + "\nThe topography is kept as it was.");
        return;
    }
    aroffloat3dM topo;
    if (!runGuarded([&] { topo = MeshConstructor::FetchedTopographyPoints(points, elevations); })) return;
    // The points are moved into the step, so this work can run only once; topo is empty
    // afterwards. It is held by reference, which is valid because useTopographyStep is called
    // while topo is still in scope.
    useTopographyStep("Checking the topography points", [&topo](PreparedTopography& step, LdlSolver* pool,
                                                               StepProgress& progress) {
        MeshConstructor::PrepareTopographyPoints(std::move(topo), step, pool, &progress);
    });
}

// A request to switch on without a grid counts as off. The button, the corner series and the
// picture all follow topoMapOn_, so the map should be switched only through here.
void Tmshfrm::SetTopoMap(bool on) {
    topoMapOn_ = on && !logic_.mesh().XYGrid.empty();
    SpeedButton4->setChecked(topoMapOn_);
    lnsrsSeries4->setVisible(topoMapOn_);
    if (!topoMapOn_) {
        TopoImageTool->setVisible(false);
        Series3->setVisible(false);
        // Empty values also stop RenderTopoPicture, whose size test then fails, should it be
        // called while the map is off.
        TopoNodeValues.clear();
        Chart1->replot();
        return;
    }
    refreshTopoMap();
    Chart1->replot();
}

// Reads the node elevations again, places the picture over the grid's bounding box and updates the
// topography points. Values and corners must be set before RenderTopoPicture, which reads both. It
// does not replot; that is left to the callers.
void Tmshfrm::refreshTopoMap() {
    const ararofcomplexM& g = logic_.mesh().XYGrid;
    if (g.empty()) return;
    TopoNodeValues = logic_.NodeElevations(g);
    // All nodes are searched, because on a turned or distorted grid the extremes need not lie at
    // its first and last nodes.
    double xmin = g[0][0].re, xmax = xmin, ymin = g[0][0].im, ymax = ymin;
    for (const auto& row : g)
        for (const complex& p : row) {
            xmin = std::min(xmin, p.re), xmax = std::max(xmax, p.re);
            ymin = std::min(ymin, p.im), ymax = std::max(ymax, p.im);
        }
    lnsrsSeries4->setData(QVector<double>{xmin, xmax}, QVector<double>{ymin, ymax});
    // Column 0, row 0 of the picture is the upper-left corner: (x min, y max).
    TopoImageTool->corner1->setCoords(xmin, ymax);
    TopoImageTool->corner2->setCoords(xmax, ymin);
    TopoImageTool->setVisible(true);
    RenderTopoPicture();
    QVector<double> x, y;
    for (const complex& p : TopographyMapPoints(logic_.mesh())) {
        x << p.re;
        y << p.im;
    }
    Series3->setData(x, y);
    Series3->setVisible(true);
    RenderTopoPicture();
}

// Draws each grid cell as a quad into an off-screen picture of the item's exact pixel size. Each
// node carries a position in the colour table rather than a colour, so the colours between nodes
// run along the table instead of being mixed from the corner colours.
void Tmshfrm::RenderTopoPicture() {
    const ararofcomplexM& g = logic_.mesh().XYGrid;
    // TopoNodeValues must have been made for this grid; if the row counts differ, the old picture
    // stays until refreshTopoMap has read new values.
    if (g.empty() || TopoNodeValues.size() != g.size()) return;
    const QRect rect = TopoImageTool->pixelRect();
    const double xmin = TopoImageTool->corner1->coords().x(), xmax = TopoImageTool->corner2->coords().x();
    const double ymax = TopoImageTool->corner1->coords().y(), ymin = TopoImageTool->corner2->coords().y();
    // Besides an item without pixels, this rules out a zero extent, by which corner would divide.
    if (rect.width() < 1 || rect.height() < 1 || xmax <= xmin || ymax <= ymin) return;
    OffscreenGlRenderer& gl = *topoRenderer_;
    gl.freeTexture(); // the colour table is made anew for every picture
    // Without a context the picture is hidden, so no map of an earlier grid or size remains on
    // view.
    if (!gl.CreateSmoothContext(rect.width(), rect.height())) {
        TopoImageTool->showBitmap = false;
        return;
    }
    gl.BuildPaletteTexture(TopoColorTable(1024));
    const ararofdoubleM t = TopoTextureCoordinates(TopoNodeValues);
    const double w = rect.width(), h = rect.height();
    // Turns a node into picture pixels, with y counted down from ymax like the picture's rows.
    // With w = 200 and x from 0 to 50, a node at x = 25 lands at 100, and a node at ymax gets 0.
    // The texture coordinate comes first because glVertex2d takes the one that is current.
    auto corner = [&](std::size_t i, std::size_t j) {
        glTexCoord1d(t[i][j]);
        glVertex2d((g[i][j].re - xmin) / (xmax - xmin) * w, (ymax - g[i][j].im) / (ymax - ymin) * h);
    };
    const QImage picture = gl.RenderSmoothImage([&] {
        // Under OpenGL's default modulation, white passes the table colours through unchanged.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBegin(GL_QUADS);
        // Writing i + 1 < size instead of i < size - 1 avoids unsigned wrap-around. The inner loop
        // is limited by the shorter of two neighbouring rows, and a single row or column draws
        // nothing.
        for (std::size_t i = 0; i + 1 < g.size(); ++i)
            for (std::size_t j = 0; j + 1 < g[i].size() && j + 1 < g[i + 1].size(); ++j) {
                glNormal3d(0.0, 0.0, -1.0);
                // The corners go round the cell; taking them row by row would make the quad cross
                // itself.
                corner(i, j);
                corner(i + 1, j);
                corner(i + 1, j + 1);
                corner(i, j + 1);
            }
        glEnd();
    });
    // A failed rendering gives a null image, and the next line then hides the picture instead of
    // showing an empty one.
    TopoImageTool->bitmap = picture.convertToFormat(QImage::Format_RGB32);
    TopoImageTool->showBitmap = !picture.isNull();
}

// Runs a command and turns a std::exception into a message box and a false result. Callers use the
// result to decide whether to emit meshChanged or go on. Changes the command made before it threw
// are not undone here.
bool Tmshfrm::runGuarded(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()));
        return false;
    }
}

void Tmshfrm::SpeedButton1Click() {
    // Override cursors stack, so each one set needs its own restore. runGuarded returns normally
    // after a std::exception too, which lets the restore below run in both cases.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool built = runGuarded([this] { logic_.SpeedButton1Click(); });
    QApplication::restoreOverrideCursor();
    if (built) emit meshChanged();
}

// Listeners hear of the mesh before the dialog tries to close. done can still refuse, in which
// case the window stays open with the new mesh already announced.
void Tmshfrm::Button1Click() {
    if (logic_.mesh().XYGrid.empty()) {
        showMessage("Rebuild the mesh first.");
        return;
    }
    if (!runGuarded([this] { logic_.Button1Click(); })) return;
    emit meshChanged();
    done(QDialog::Accepted);
}

void Tmshfrm::SpeedButton9Click() {
    runGuarded([this] { CheckElectrodesInSameCell(logic_.mesh(), logic_.survey(), logic_); });
}

// The right button drops the loaded levels at once, without a question; the left button loads them
// from a file and reports a change only if that succeeds.
void Tmshfrm::SpeedButton8Click(bool rightButton) {
    if (rightButton) {
        logic_.ClearBoreholeLevels();
        emit meshChanged();
        return;
    }
    const QString file = chooseZFile();
    if (file.isEmpty()) return;
    if (runGuarded([&] { logic_.LoadBoreholeLevels(nativeFileName(file)); })) emit meshChanged();
}

// Switching on keeps the x range and adapts y alone; switching off fits everything again. The flag
// is kept, and drawMesh applies the ratio after each later fit.
void Tmshfrm::SpeedButton12Click() {
    equalScale_ = !equalScale_;
    if (equalScale_)
        Chart1->yAxis->setScaleRatio(Chart1->xAxis, 1.0);
    else
        fitAxes();
    Chart1->replot();
}

// Lets the user give a step in metres instead of a division count. It does nothing unless the
// count of that axis is set by hand, or if either range limit is not a readable number.
void Tmshfrm::askStep(int axis) {
    MeshSettings& c = logic_.controls;
    if (!(axis == 0 ? c.OwnDivisionsX : c.OwnDivisionsY)) return;
    const double lo = editValue(axis == 0 ? c.RangeMinX : c.RangeMinY);
    const double hi = editValue(axis == 0 ? c.RangeMaxX : c.RangeMaxY);
    const std::int32_t count = axis == 0 ? c.DivisionsX : c.DivisionsY;
    if (lo == NoValue || hi == NoValue) return;
    // The absolute value lets the two limits be entered in either order.
    const double range = std::fabs(hi - lo);
    const QString title = axis == 0 ? "Set X axis step, m" : "Set Y axis step, m";
    // The present step is offered as the default: a range of 0 to 100 with 50 divisions comes to
    // 2.
    const auto answer = askText(title, qs(FloatToTextDigits(range / count, 1, 1)));
    if (!answer) return;
    const std::int32_t n = NodeCountFromStep(range, ss(*answer));
    // A negative count means the answer gave no usable step; the old count then stays.
    if (n < 0) return;
    (axis == 0 ? c.DivisionsX : c.DivisionsY) = n;
    controlsChanged();
}

// Runs on each keystroke in an angle box. Under "Orthogonal" it also sets the other axis, both the
// setting and the box. Text that is not a valid angle is stored, but leaves the other angle and
// the drawn preview as they were.
void Tmshfrm::anglePreviewEdited(int which, const QString& text) {
    MeshSettings& c = logic_.controls;
    (which == 1 ? c.AxisAngleX : c.AxisAngleY) = ss(text);
    const std::string other = OrthogonalAngleText(ss(text));
    if (other.empty()) return; // not an angle up to 180
    if (c.Orthogonal) {
        (which == 1 ? c.AxisAngleY : c.AxisAngleX) = other;
        // The setting has just been written, so the flag keeps the other box's textChanged handler
        // quiet.
        updating_ = true;
        (which == 1 ? Edit2 : Edit1)->setText(qs(other));
        updating_ = false;
    }
    showDirectionPreview(which, text);
}

// 301 parallel lines, k = -100..200, at k % of the vertical (first direction) or horizontal
// (second) range, each reaching one range beyond both ends of the other axis, turned by
// q = 180 - a (first) or 270 - a (second) degrees about the lower-left corner; 180 more when q > 90.
void Tmshfrm::showDirectionPreview(int which, const QString& text) {
    const double a = TextToFloatChecked(ss(text), true, 0.0, 180.0);
    if (a == NoValue) return;
    const QCPRange xr = Chart1->xAxis->range(), yr = Chart1->yAxis->range();
    double q = (which == 1 ? 180.0 : 270.0) - a;
    // A half turn keeps the direction of the lines but swaps sides, and the lines reach k = 200 on
    // one side and only -100 on the other. After this step the cosine of q is never negative, so
    // the longer side points up (first) or right (second), into the view. For the first direction,
    // a = 30 gives 150, then 330; a = 120 gives 60 and stays.
    if (q > 90.0) q += 180.0;
    const double t = q * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
    const double x0 = xr.lower, y0 = yr.lower;
    QVector<double> keys, xs, ys;
    const double gap = std::numeric_limits<double>::quiet_NaN();
    // Turns a point about the lower-left corner of the view. The key is the running number, which
    // keeps the points in drawing order.
    auto add = [&](double x, double y) {
        const double dx = x - x0, dy = y - y0;
        keys << keys.size();
        xs << x0 + dx * c - dy * s;
        ys << y0 + dx * s + dy * c;
    };
    for (int k = -100; k <= 200; ++k) {
        if (which == 1) {
            const double y = y0 + k / 100.0 * yr.size();
            add(xr.lower - xr.size(), y);
            add(xr.upper + xr.size(), y);
        } else {
            const double x = x0 + k / 100.0 * xr.size();
            add(x, yr.lower - yr.size());
            add(x, yr.upper + yr.size());
        }
        // The NaN point separates this line from the next, so each line takes exactly three
        // entries, a count previewLineCount relies on.
        keys << keys.size();
        xs << gap;
        ys << gap;
    }
    PreviewSeries->setData(keys, xs, ys, true);
    PreviewSeries->setVisible(true);
    Chart1->replot();
}

// Leaving early when nothing is shown saves a replot each time an angle box loses focus.
void Tmshfrm::hideDirectionPreview() {
    if (!PreviewSeries->visible()) return;
    PreviewSeries->setVisible(false);
    PreviewSeries->data()->clear();
    Chart1->replot();
}

// Each line is two ends and a NaN break, so a full preview of 903 points gives 301.
int Tmshfrm::previewLineCount() const { return PreviewSeries->visible() ? PreviewSeries->dataCount() / 3 : 0; }

// Reports the cursor position in chart units, rounded to whole numbers, and skips the work when
// nobody listens.
void Tmshfrm::chartMouseMove(QMouseEvent* event) {
    if (!onMousePosition) return;
    const double x = Chart1->xAxis->pixelToCoord(event->position().x());
    const double y = Chart1->yAxis->pixelToCoord(event->position().y());
    onMousePosition(QString("%1 %2").arg(std::nearbyint(x), 0, 'f', 0).arg(std::nearbyint(y), 0, 'f', 0));
}

// Alt+click takes a corner of the axis ranges from the chart, but only with manual division,
// ranges set by hand and a range box entered before. The last such box chooses the corner, and
// both coordinates are written: with Edit4 (y minimum) last in focus, the click sets the minimum
// of x and of y.
void Tmshfrm::chartMousePress(QMouseEvent* event) {
    const MeshSettings& c = logic_.controls;
    if (!(event->modifiers() & Qt::AltModifier) || c.DivideType != dividetype::Manual || !c.OwnAxisRanges ||
        !lastRangeEdit_)
        return;
    const double x = Chart1->xAxis->pixelToCoord(event->position().x());
    const double y = Chart1->yAxis->pixelToCoord(event->position().y());
    const bool minimum = lastRangeEdit_ == Edit3 || lastRangeEdit_ == Edit4;
    // As many digits as the view's scale shows: whole metres on a large survey, millimetres on a
    // borehole pair a few centimetres apart.
    const double shown = std::max(Chart1->xAxis->range().size(), Chart1->yAxis->range().size());
    (minimum ? logic_.controls.RangeMinX : logic_.controls.RangeMaxX) = RangeText(x, shown, false);
    (minimum ? logic_.controls.RangeMinY : logic_.controls.RangeMaxY) = RangeText(y, shown, false);
    // The settings were written directly, so the boxes are refilled from them here.
    controlsChanged();
}

// The last range box is remembered rather than looked up at the click, because clicking the chart
// may already have moved the focus. Events are passed on to the base class in every case, so the
// boxes keep their normal behaviour.
bool Tmshfrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        for (QLineEdit* e : {Edit3, Edit4, Edit5, Edit6})
            if (watched == e) lastRangeEdit_ = e;
        if (watched == Edit1 || watched == Edit2) {
            // Entering an angle box ends the choice of a corner, so a later Alt+click changes no
            // range until a range box gets the focus again.
            lastRangeEdit_ = nullptr;
            showDirectionPreview(watched == Edit1 ? 1 : 2, static_cast<QLineEdit*>(watched)->text());
        }
    } else if (event->type() == QEvent::FocusOut && (watched == Edit1 || watched == Edit2)) {
        hideDirectionPreview();
    }
    return QDialog::eventFilter(watched, event);
}

// Accepting, rejecting and closing the dialog all end up here in Qt, so this is the one place
// where the logic can refuse. On a refusal the base class is not called, and the dialog stays open
// with exec still running. The logic is told whether the close is an acceptance.
void Tmshfrm::done(int result) {
    if (!logic_.FormCloseQuery(result == QDialog::Accepted)) return;
    QDialog::done(result);
}

} // namespace qv
