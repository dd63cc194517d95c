/*
 * Builds the "3D settings" dialog and the popup menus, and turns what the user does there into
 * changes of the shared view state, the model, the file settings and the chart. ShowSettings
 * copies the current state into the controls and is called before the dialog runs; meanwhile
 * SettingsLock keeps handlers that test it from writing the values back. Handlers store the new
 * value first, rebuild the isosurfaces where these depend on it, and then ask the host to redraw.
 * The dialog also filters events of the section and the 3D chart, for stepping planes with the
 * wheel and opening itself on a right press.
 */
#include "view3d/ui/view3d_settings_window.h"

#include "charts/ui/chart_hooks.h"
#include "charts/ui/qt_color.h"
#include "core/number_text.h"
#include "view3d/isosurfaces.h"
#include "view3d/model_data.h"
#include "view3d/settings_values.h"
#include "view3d/ui/chart3d.h"
#include "view3d/ui/opacity_editor_window.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcustomplot.h>

namespace qv {

namespace {

const char* const SmoothHint = "Type of image\nOFF: each cell has a specific color corresponding to parameter.\n"
                               "ON: interpolation of color between the cell's nodes.";

// The initial state is set before buildControls makes its connections, so it runs no handler.
QCheckBox* checkBox(QWidget* parent, const char* caption, const char* name, bool checked = false) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// The range starts at 0; for the cut sliders the maximum given here is only a start, as
// ShowSettings sets it from the model.
QSlider* slider(QWidget* parent, const char* name, const char* hint, int maximum) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setToolTip(hint);
    s->setRange(0, maximum);
    return s;
}

// The object name is more than a label: item() finds the action by it later.
QAction* menuItem(QMenu* menu, const char* caption, const char* name, bool checkable = false) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
}

/// A slider in a row behind its caption: a bare slider does not say what it moves.
void addCaptioned(QWidget* page, QVBoxLayout* layout, const QString& caption, QSlider* s) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(caption, page);
    // The label is named after its slider, for example "TrackBar4Label" for "TrackBar4", so the
    // slider must have its name already.
    label->setObjectName(s->objectName() + "Label");
    label->setBuddy(s);
    row->addWidget(label);
    row->addWidget(s, 1);
    layout->addLayout(row);
}

/// Three cut sliders on a page, one per plane direction. Each is named for the planes it moves, as
/// the model section names the plane it shows ("XZ plane, row: 5"): the first moves the XZ planes
/// along y, so naming it after an axis reads as the wrong one.
std::array<QSlider*, 3> cutSliders(QWidget* page, QVBoxLayout* layout, int firstNumber) {
    static const char* const captions[3] = {"XZ plane", "YZ plane", "XY plane"};
    std::array<QSlider*, 3> sliders{};
    for (int d = 0; d < 3; ++d) {
        // Numbers run on from firstNumber: 1 gives TrackBar1 to TrackBar3, 5 gives TrackBar5 to
        // TrackBar7. The position in the array is the plane direction used as index into CutIndex.
        const QByteArray name = "TrackBar" + QByteArray::number(firstNumber + d);
        sliders[d] = slider(page, name.constData(), "Index of cutting plane", 10);
        addCaptioned(page, layout, captions[d], sliders[d]);
    }
    return sliders;
}

} // namespace

Tfrm3dset::Tfrm3dset(const PlaneDisplay& plane, View3DFileSettings& fileSettings, Chart3D& chart, Frm3dsetHost host,
                     QWidget* parent)
    : QDialog(parent, Qt::Tool), plane_(plane), fileSettings_(fileSettings), chart_(chart), host_(std::move(host)) {
    setObjectName("frm3dset");
    setWindowTitle("3D settings");
    buildControls();
    // Wide enough for the five page tabs.
    resize(520, 330);
    buildMenus();
    // The editor borrows the model and the section data and reads them again in Prepare, so both
    // must live as long as this dialog.
    gipstrans_ = new Tgipstrans(plane_.model, plane_.section.sectionData(), this);
    // The callback looks into host_ when the mouse is released, not when it is set up here.
    gipstrans_->onRelease = [this] {
        if (host_.redraw) host_.redraw();
    };
}

Tfrm3dset::~Tfrm3dset() = default;

void Tfrm3dset::buildControls() {
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1);
    // The page is created without a parent and belongs to the tab widget once addTab has taken it.
    auto newPage = [](const char* name) {
        auto* page = new QWidget;
        page->setObjectName(name);
        return std::pair{page, new QVBoxLayout(page)};
    };

    // "Pie-cut"
    auto [pie, pieLayout] = newPage("TabSheet1");
    SmoothBoxes[0] = checkBox(pie, "Smooth", "CheckBox4", true);
    pieLayout->addWidget(SmoothBoxes[0]);
    PieSliders = cutSliders(pie, pieLayout, 1);
    // The order of the addTab calls matters: the tab index is stored as ViewMode, and index 3 is
    // tested for as the isosurface page. A tab put in between would shift the meaning of stored
    // modes.
    PageControl1->addTab(pie, "Pie-cut");

    // "Inside"
    auto [inside, insideLayout] = newPage("TabSheet2");
    // The slider holds whole percent while the view state holds a fraction: position 35 is stored
    // as 0.35.
    TrackBar4 = slider(inside, "TrackBar4", "Size of cells in percent of actual size", 100);
    addCaptioned(inside, insideLayout, "Cell size, %", TrackBar4);
    auto* filters = new QGroupBox("Filters", inside);
    auto* filtersLayout = new QVBoxLayout(filters);
    CheckBox1 = checkBox(filters, "Hide half-space", "CheckBox1", true);
    CheckBox1->setToolTip("Remove half-space cells if ON");
    CheckBox2 = checkBox(filters, "Cutted by planes", "CheckBox2");
    filtersLayout->addWidget(CheckBox1);
    filtersLayout->addWidget(CheckBox2);
    insideLayout->addWidget(filters);
    PageControl1->addTab(inside, "Inside");

    // "Multi-slide"
    auto [multi, multiLayout] = newPage("TabSheet3");
    SmoothBoxes[1] = checkBox(multi, "Smooth", "CheckBox7", true);
    CheckBox13 = checkBox(multi, "Automatic", "CheckBox13", true);
    CheckBox13->setToolTip("Automatic choice of cutting direction depends on point of view.");
    multiLayout->addWidget(SmoothBoxes[1]);
    multiLayout->addWidget(CheckBox13);
    PageControl1->addTab(multi, "Multi-slide");

    // "Isosurface"
    auto [iso, isoLayout] = newPage("TabSheet4");
    for (int n = 0; n < 3; ++n) {
        auto* row = new QHBoxLayout;
        const QByteArray number = QByteArray::number(n + 1);
        // The three kinds of control are numbered from different starts: the first row has
        // CheckBox9, TrackBar8 and Edit9, the last CheckBox11, TrackBar10 and Edit11.
        IsoBoxes[n] = checkBox(iso, ("Isosurface" + number).constData(), ("CheckBox" + QByteArray::number(9 + n)).constData());
        IsoSliders[n] = slider(iso, ("TrackBar" + QByteArray::number(8 + n)).constData(), "Chooses isosurface value", 100);
        // The surface is rebuilt when the user lets go, not on every step of a drag.
        IsoSliders[n]->setTracking(false);
        IsoEdits[n] = new QLineEdit(iso);
        IsoEdits[n]->setObjectName("Edit" + QString::number(9 + n));
        row->addWidget(IsoBoxes[n]);
        row->addWidget(IsoSliders[n], 1);
        row->addWidget(IsoEdits[n]);
        isoLayout->addLayout(row);
    }
    auto* smoothRow = new QHBoxLayout;
    auto* label6 = new QLabel("Smoothness", iso);
    label6->setObjectName("Label6");
    TrackBar11 = slider(iso, "TrackBar11", "Smoothness factor of isosurfaces", 20);
    CheckBox12 = checkBox(iso, "VolRender", "CheckBox12");
    CheckBox12->setToolTip("Adds half-transparent colored \"fog\" ");
    smoothRow->addWidget(label6);
    smoothRow->addWidget(TrackBar11, 1);
    smoothRow->addWidget(CheckBox12);
    isoLayout->addLayout(smoothRow);
    Chart1 = new QCustomPlot(iso);
    Chart1->setObjectName("Chart1");
    Chart1->setMinimumHeight(60);
    // This is the graph that showIsoPage fetches as graph(0), so it has to stay the first one of
    // the chart.
    Chart1->addGraph()->setName("Series1");
    Chart1->yAxis->setVisible(false);
    auto* strip = new ChartDrawHook(Chart1, QStringLiteral("strip"));
    // The strip is computed at drawing time from the section's colours and the axis as they are
    // then, so a replot is enough to bring it up to date.
    strip->paint = [this](QCPPainter* p) { drawIsoStrip(p); };
    isoLayout->addWidget(Chart1);
    PageControl1->addTab(iso, "Isosurface");

    // "Cross-planes"
    auto [cross, crossLayout] = newPage("TabSheet5");
    SmoothBoxes[2] = checkBox(cross, "Smooth", "CheckBox8", true);
    crossLayout->addWidget(SmoothBoxes[2]);
    CrossSliders = cutSliders(cross, crossLayout, 5);
    PageControl1->addTab(cross, "Cross-planes");
    for (QCheckBox* box : SmoothBoxes) box->setToolTip(SmoothHint);

    // Bottom row.
    auto* bottom = new QHBoxLayout;
    abcPicBtn1 = new QPushButton("Ok", this);
    abcPicBtn1->setObjectName("abcPicBtn1");
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("...");
    SpeedButton1->setToolTip("Sets opacity vs parameter");
    auto* label1 = new QLabel("Opacity", this);
    label1->setObjectName("Label1");
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(0, 100);
    // Set before valueChanged is connected below; otherwise the start value would go through
    // onOpacity and be stored as the user's choice.
    SpinEdit1->setValue(50);
    SpinEdit1->setToolTip("Sets default opacity (0-100)");
    bottom->addWidget(abcPicBtn1);
    bottom->addWidget(SpeedButton1);
    bottom->addWidget(label1);
    bottom->addWidget(SpinEdit1);
    bottom->addStretch();
    layout->addLayout(bottom);

    View3DState& view = plane_.view;
    // The copies of this lambda in the connections refer to the shared view state, so they test
    // the lock as it is when the signal arrives.
    auto locked = [&view] { return view.SettingsLock != 0; };
    for (int d = 0; d < 3; ++d) {
        // The pie-cut and cross-planes sliders of one direction drive the same cut; the one not
        // being moved catches up when the page changes.
        connect(PieSliders[d], &QSlider::valueChanged, this, [this, d](int v) { onCutSlider(d, v); });
        connect(CrossSliders[d], &QSlider::valueChanged, this, [this, d](int v) { onCutSlider(d, v); });
    }
    // A box's clicked signal comes from the user, not from setChecked, so filling in the boxes in
    // ShowSettings does not lead back here.
    for (QCheckBox* box : SmoothBoxes) connect(box, &QCheckBox::clicked, this, &Tfrm3dset::onSmooth);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this, locked](int page) {
        // The page shows the cuts as they are now.
        const QSignalBlocker block(PageControl1);
        // Both slider sets are brought to the stored cuts. Their signals are blocked, as showing a
        // cut again must not count as moving it.
        for (auto* sliders : {&PieSliders, &CrossSliders})
            for (int d = 0; d < 3; ++d) {
                const QSignalBlocker b((*sliders)[d]);
                (*sliders)[d]->setValue(plane_.view.CutIndex[d]);
            }
        // Done ahead of the lock test, so the page's colour axis is prepared also when
        // ShowSettings is what switches the page.
        if (page == 3) showIsoPage();
        // When ShowSettings selects the page, the mode is already the stored one and no redraw is
        // wanted.
        if (locked()) return;
        plane_.view.ViewMode = page;
        host_.redraw();
    });
    connect(TrackBar4, &QSlider::valueChanged, this, [this, locked](int v) {
        if (locked()) return;
        plane_.view.CellSizeFactor = v / 100.0;
        host_.redraw();
    });
    connect(CheckBox1, &QCheckBox::clicked, this, [this, locked](bool on) {
        if (locked()) return;
        plane_.view.HideHalfSpace = on ? 1 : 0;
        host_.redraw();
    });
    // This choice is kept in the file settings, not in the view state like its neighbour "Hide
    // half-space".
    connect(CheckBox2, &QCheckBox::clicked, this, [this](bool on) {
        fileSettings_.CutByPlanes = on;
        host_.redraw();
    });
    connect(CheckBox13, &QCheckBox::clicked, this, [this, locked](bool on) {
        if (locked()) return;
        plane_.view.AutoSlideDirection = on ? 1 : 0;
        host_.redraw();
    });
    connect(CheckBox12, &QCheckBox::clicked, this, [this, locked](bool on) {
        if (locked()) return;
        plane_.view.VolumeFog = on ? 1 : 0;
        host_.redraw();
    });
    for (int n = 0; n < 3; ++n) {
        connect(IsoBoxes[n], &QCheckBox::clicked, this, [this, n](bool on) { onIsoShown(n, on); });
        // Without tracking the position changes when the user completes a drag or a step.
        connect(IsoSliders[n], &QSlider::valueChanged, this, [this, n](int v) { onIsoSlider(n, v); });
        // textChanged is sent for text set by code as well, which is why onIsoEdit checks for the
        // keyboard focus.
        connect(IsoEdits[n], &QLineEdit::textChanged, this, [this, n] { onIsoEdit(n); });
    }
    connect(TrackBar11, &QSlider::valueChanged, this, [this, locked](int v) {
        if (locked()) return;
        plane_.view.IsoSmoothness = v;
        // Smoothness changes the shape of the surfaces, so they are built again before the redraw;
        // a redraw alone would show the old ones.
        BuildIsosurfaces(plane_.model, plane_.view);
        host_.redraw();
    });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &Tfrm3dset::onOpacity);
    // Ok has no values left to take over, since the handlers stored them at once. It builds the
    // surfaces again in isosurface mode, redraws and closes.
    connect(abcPicBtn1, &QPushButton::clicked, this, [this] {
        if (plane_.view.ViewMode == 3) BuildIsosurfaces(plane_.model, plane_.view);
        host_.redraw();
        accept();
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        // The parameter or its colour range may have changed since the editor was last open, so it
        // is filled anew before it is shown.
        prepareOpacityEditor();
        gipstrans_->exec();
    });
}

// Creates both popup menus first by name and then connects their actions. The names are what
// item() and SyncMenuChecks rely on, so renaming an action here means changing it there too.
void Tfrm3dset::buildMenus() {
    pm1 = new QMenu(this);
    pm1->setObjectName("pm1");
    QAction* settings = menuItem(pm1, "3D view settings", "N3Dviewsettings1");
    settings->setToolTip("Show 3D plotting main dialogue");
    QAction* openGl = menuItem(pm1, "OpenGL settings", "OpenGLsettings1");
    openGl->setVisible(false);
    QAction* preview = menuItem(pm1, "Print preview", "Printpreview1");
    QMenu* planeCut = pm1->addMenu("Plane cut");
    planeCut->setObjectName("Planecut1");
    planeCut->setToolTip("Select cutting direction for 2D section");
    // The array index is the plane direction: 0 for XZ, 1 for YZ, 2 for XY. The handlers below
    // pass it on as such.
    QAction* planes[3] = {menuItem(planeCut, "XZ", "XZ2", true), menuItem(planeCut, "YZ", "YZ2", true),
                          menuItem(planeCut, "XY", "XY2", true)};
    QMenu* model = pm1->addMenu("Model");
    model->setObjectName("Model2");
    QAction* halfspace = menuItem(model, "Halfspace value", "Halfspacevalue1");
    QAction* clearModel = menuItem(model, "Clear model", "Clearmodel1");
    QAction* clearLimits = menuItem(model, "Clear limits", "Clearlimits1");
    QAction* minMax = menuItem(model, "MinMax auto", "MinMaxauto1");
    // Connected by the model smoothing window.
    menuItem(model, "Smooth/raster", "Smoothraster1")->setEnabled(false);
    QMenu* axes = pm1->addMenu("Axises settings");
    axes->setObjectName("Axisessettings1");
    // The index 0, 1 or 2 is handed to axisDialog, which picks the axis by it.
    QAction* axisItems[3] = {menuItem(axes, "X - axis", "Xaxis1"), menuItem(axes, "Y - axis", "Yaxis1"),
                             menuItem(axes, "Z - axis", "Zaxis1")};
    QMenu* show = pm1->addMenu("Show");
    show->setObjectName("Show1");
    QAction* cutPlane = menuItem(show, "Cutting plane", "Cuttingplane1", true);
    QAction* surveyPoints = menuItem(show, "Survey points", "Surveypoints1", true);
    QAction* boreholes = menuItem(show, "Boreholes", "Boreholes2", true);
    QAction* background = menuItem(show, "Background", "Background1", true);
    QAction* blank = menuItem(show, "Blank cells", "Blankcells1", true);
    blank->setVisible(false);
    QAction* sync = menuItem(show, "Synchronous cut", "Synchronouscut1", true);
    QAction* equal = menuItem(pm1, "X:Y:Z =  1:1:1", "XYZ1111");
    equal->setCheckable(true);
    equal->setToolTip("Sets equal scales for 3D model");

    connect(settings, &QAction::triggered, this, [this] {
        ShowSettings();
        exec();
    });
    connect(preview, &QAction::triggered, this, &Tfrm3dset::printPreview);
    // The three entries form no exclusive group, so a click would leave two of them ticked.
    // Setting the marks from PlaneDir each time the submenu opens corrects this and also follows
    // changes made elsewhere.
    connect(planeCut, &QMenu::aboutToShow, this, [this, planes] {
        for (int d = 0; d < 3; ++d) planes[d]->setChecked(plane_.model.PlaneDir == d);
    });
    for (int d = 0; d < 3; ++d)
        connect(planes[d], &QAction::triggered, this, [this, d] {
            // A new direction opens at the cut last stored for that direction, not at the position
            // of the plane shown before.
            qv::ShowModelPlane(plane_, d, plane_.view.CutIndex[d]);
        });
    connect(halfspace, &QAction::triggered, this, &Tfrm3dset::halfspaceValue);
    connect(clearModel, &QAction::triggered, this, [this] {
        // The host hears of the reset before the plane is shown again, so what it updates is in
        // place for the new drawing.
        ResetParamModel(plane_.model, plane_.model.CurParam);
        if (host_.modelReset) host_.modelReset();
        Redisplay();
    });
    connect(clearLimits, &QAction::triggered, this, [this] {
        ClearParamLimits(plane_.model, plane_.model.CurParam);
        Redisplay();
    });
    connect(minMax, &QAction::triggered, this, [this] {
        // Works on the whole model, whereas "Clear limits" above is given the current parameter.
        AutoColorRangeAll(plane_.model);
        Redisplay();
    });
    for (int a = 0; a < 3; ++a) connect(axisItems[a], &QAction::triggered, this, [this, a] { axisDialog(a); });
    connect(show, &QMenu::aboutToShow, this, [this, blank] { blank->setChecked(plane_.view.HideBlankedCells != 0); });
    connect(cutPlane, &QAction::triggered, this, [this](bool on) {
        plane_.view.ShowCutPlane = on ? 1 : 0;
        host_.redraw();
    });
    connect(surveyPoints, &QAction::triggered, this, [this](bool on) {
        plane_.view.ShowElectrodes = on ? 1 : 0;
        host_.redraw();
        // The survey points also concern the data plan, which is redrawn only if the host has
        // supplied a function for it.
        if (host_.redrawDataPlan) host_.redrawDataPlan();
    });
    connect(boreholes, &QAction::triggered, this, [this](bool on) {
        fileSettings_.BoreholesShown = on;
        host_.redraw();
    });
    connect(background, &QAction::triggered, this, [this](bool on) {
        fileSettings_.BackgroundShown = on;
        host_.redraw();
    });
    // The check mark says that blanked cells are hidden.
    connect(blank, &QAction::triggered, this, [this](bool on) {
        plane_.view.HideBlankedCells = on ? 1 : 0;
        // With BlankingMode 1 the change goes through Redisplay, which shows the section plane
        // again too; in other modes only the 3D view is redrawn.
        if (plane_.view.BlankingMode == 1)
            Redisplay();
        else
            host_.redraw();
    });
    // Needs no redraw: the flag is merely stored here, and Redisplay reads it the next time.
    connect(sync, &QAction::triggered, this, [this](bool on) { plane_.view.SyncCut = on ? 1 : 0; });
    connect(equal, &QAction::triggered, this, [this](bool on) {
        // The setting is kept twice: the chart draws by its own copy, from which SyncMenuChecks
        // takes the mark, and the file settings hold the other. Both must be set together.
        chart_.SetEqualAxisScale(on);
        fileSettings_.EqualAxisScale3D = on;
        if (host_.redrawDataPlan) host_.redrawDataPlan();
        host_.redraw();
    });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // An action group is exclusive by default, so ticking one of the three modes clears the other
    // two.
    auto* modes = new QActionGroup(PopupMenu1);
    // A doubled ampersand shows as a single one in a menu: "Current&&+" reads "Current&+". A
    // single one would mark a shortcut letter instead.
    for (auto [caption, name] : {std::pair{"Current", "Current1"}, {"Current&&+", "Current2"}, {"Current&&-", "Current3"}}) {
        QAction* a = menuItem(PopupMenu1, caption, name, true);
        modes->addAction(a);
    }
    // item() searches pm1 as well as PopupMenu1, so both menus must exist before it is first
    // called.
    item("Current1")->setChecked(true);
    PopupMenu1->addSeparator();
    // Stays outside the group and can therefore be ticked along with one of the modes above.
    menuItem(PopupMenu1, "All params", "Allparams1", true);
}

// Looks through pm1 first, then PopupMenu1, and gives null for an unknown name. The callers here
// use the result at once, so their names must match those given in buildMenus.
QAction* Tfrm3dset::item(const char* name) const {
    // The submenus are children of pm1, so its search reaches their items.
    for (QMenu* menu : {pm1, PopupMenu1})
        if (auto* a = menu->findChild<QAction*>(name)) return a;
    return nullptr;
}

bool Tfrm3dset::logShown() const {
    // A CurParam other than 1 counts as parameter 0; the same mapping is used wherever this window
    // indexes the arrays that hold one entry per parameter.
    const int p = plane_.model.CurParam == 1 ? 1 : 0;
    return plane_.model.ParamIsLog[p] != 0;
}

// The lock is a flag, not a counter: with nested suspensions the first resumeHandlers would
// already open it for the outer one.
void Tfrm3dset::suspendHandlers() { plane_.view.SettingsLock = 1; }
void Tfrm3dset::resumeHandlers() { plane_.view.SettingsLock = 0; }

// Fills the controls from the stored state under the lock, so that signals sent by setValue and
// setText do not store values or redraw in between. Call it before exec, as the menu entry and the
// right press do.
void Tfrm3dset::ShowSettings() {
    suspendHandlers();
    View3DState& view = plane_.view;
    const ModelState& model = plane_.model;
    const ModelSectionData& section = plane_.section.sectionData();
    const int p = model.CurParam == 1 ? 1 : 0;
    CheckBox13->setChecked(view.AutoSlideDirection != 0);
    // Comes before the isosurface percents and values are read from the view below, because it
    // works on the view with the colour limits of the section.
    PrepareSettingsValues(model, view, section.ColorMin, section.ColorMax);
    CheckBox12->setChecked(view.VolumeFog != 0);
    CheckBox1->setChecked(view.HideHalfSpace != 0);
    CheckBox2->setChecked(fileSettings_.CutByPlanes);
    // Rounding matters: 0.29 * 100.0 is slightly less than 29 in floating point, and cutting it
    // off would show 28.
    TrackBar4->setValue(static_cast<int>(std::lround(view.CellSizeFactor * 100.0)));
    for (QCheckBox* box : SmoothBoxes) box->setChecked(view.SmoothColors != 0);
    SpinEdit1->setValue(view.DefaultOpacity);
    TrackBar11->setValue(view.IsoSmoothness);
    for (int n = 0; n < 3; ++n) {
        IsoBoxes[n]->setChecked(view.IsoShown[n] != 0);
        IsoSliders[n]->setValue(static_cast<int>(std::lround(view.IsoPercents[n])));
        // Values are stored in the model's unit and multiplied by the factor for display: 0.01
        // with a factor of 1000 appears as 10.
        IsoEdits[n]->setText(QString::fromStdString(FloatToTextDigits(view.IsoValues[n] * model.ParamUnitFactor[p], 0, 1)));
        IsoEdits[n]->setStyleSheet(QString());
    }
    for (int d = 0; d < 3; ++d) {
        // Positions count from 0, so 12 node planes give a last position of 11. An empty model
        // gives 0 instead of -1.
        const int last = std::max(0, NodePlaneCount(model, d) - 1);
        for (QSlider* s : {PieSliders[d], CrossSliders[d]}) {
            // The maximum has to come first: a slider limited to 10 would cut a stored index of 15
            // down to 10.
            s->setMaximum(last);
            s->setValue(view.CutIndex[d]);
        }
    }
    // A stored mode outside 0 to 4 only affects which tab opens, 7 selecting the last one; the
    // stored value itself stays.
    PageControl1->setCurrentIndex(std::clamp(view.ViewMode, 0, 4));
    // If the isosurface tab was already current, no currentChanged signal comes, so the page is
    // prepared explicitly.
    if (view.ViewMode == 3) showIsoPage();
    resumeHandlers();
}

// setChecked does not send triggered, so updating the marks causes no redraw. The plane directions
// and "Blank cells" are missing here because their menus set them on opening.
void Tfrm3dset::SyncMenuChecks() {
    item("Cuttingplane1")->setChecked(plane_.view.ShowCutPlane != 0);
    item("Synchronouscut1")->setChecked(plane_.view.SyncCut != 0);
    item("Surveypoints1")->setChecked(plane_.view.ShowElectrodes != 0);
    item("XYZ1111")->setChecked(chart_.EqualAxisScale());
    item("Boreholes2")->setChecked(fileSettings_.BoreholesShown);
    item("Background1")->setChecked(fileSettings_.BackgroundShown);
}

void Tfrm3dset::onCutSlider(int dir, int position) { MoveCutSlider(plane_, dir, position); }

// The three boxes on different pages stand for one setting, so a click on one is copied to the
// others before the value is stored.
void Tfrm3dset::onSmooth(bool checked) {
    for (QCheckBox* box : SmoothBoxes) {
        const QSignalBlocker block(box);
        box->setChecked(checked);
    }
    plane_.view.SmoothColors = checked ? 1 : 0;
    host_.redraw();
}

// Ignored while the controls are being filled or the dialog is hidden. The surfaces are built
// again for ticking and unticking alike, as the set of shown ones changes in both cases.
void Tfrm3dset::onIsoShown(int n, bool checked) {
    if (plane_.view.SettingsLock || !isVisible()) return;
    plane_.view.IsoShown[n] = checked ? 1 : 0;
    BuildIsosurfaces(plane_.model, plane_.view);
    host_.redraw();
}

void Tfrm3dset::onIsoSlider(int n, int position) {
    View3DState& view = plane_.view;
    // A position equal to the rounded stored percent is no change: with 37.4 stored, position 37
    // leaves the exact value alone.
    if (view.SettingsLock || position == static_cast<int>(std::lround(view.IsoPercents[n]))) return;
    const int p = plane_.model.CurParam == 1 ? 1 : 0;
    view.IsoPercents[n] = position;
    view.IsoValues[n] = IsoValueAt(position, view.IsoRange, logShown());
    {
        // Blocked so that the text written here does not come back through onIsoEdit as typed
        // input.
        const QSignalBlocker block(IsoEdits[n]);
        IsoEdits[n]->setText(
            QString::fromStdString(FloatToTextDigits(view.IsoValues[n] * plane_.model.ParamUnitFactor[p], 0, 1)));
        IsoEdits[n]->setStyleSheet(QString());
    }
    // For a surface that is not shown, storing the value is enough; ticking its box builds it
    // later.
    if (view.IsoShown[n]) {
        BuildIsosurfaces(plane_.model, view);
        host_.redraw();
    }
}

// Takes over a typed isosurface value as the user writes. Text that cannot be used turns red and
// leaves the last good value in force, so a half-typed number does no harm to the picture.
void Tfrm3dset::onIsoEdit(int n) {
    View3DState& view = plane_.view;
    // Only what the user types counts; text set by the window itself does nothing.
    if (view.SettingsLock || !IsoEdits[n]->hasFocus()) return;
    const int p = plane_.model.CurParam == 1 ? 1 : 0;
    const auto entry = IsoValueFromText(IsoEdits[n]->text().toStdString(), plane_.model.ParamUnitFactor[p],
                                        view.IsoRange, logShown());
    IsoEdits[n]->setStyleSheet(entry ? QString() : QStringLiteral("color: red"));
    if (!entry) return;
    view.IsoPercents[n] = entry->percent;
    view.IsoValues[n] = entry->value;
    {
        // Without the block, onIsoSlider could replace the typed value by one computed from the
        // slider's whole percent.
        const QSignalBlocker block(IsoSliders[n]);
        IsoSliders[n]->setValue(entry->percent);
    }
    if (view.IsoShown[n]) {
        BuildIsosurfaces(plane_.model, view);
        host_.redraw();
    }
}

void Tfrm3dset::onOpacity(int value) {
    View3DState& view = plane_.view;
    if (view.SettingsLock) return;
    view.DefaultOpacity = value;
    // The default opacity is stored in either case, but the current parameter's curve is flattened
    // only while the dialog is visible. This replaces a shape drawn in the opacity editor.
    if (isVisible()) {
        const int p = plane_.model.CurParam == 1 ? 1 : 0;
        FlattenOpacity(plane_.model.OpacityCurves[p], value);
    }
    host_.redraw();
}

// Gives the small chart the section's colour range as its horizontal axis. Two points, 0 at the
// lower and 1 at the upper limit, span the range; the strip and histogram are added by
// drawIsoStrip during the replot.
void Tfrm3dset::showIsoPage() {
    const ModelSectionData& s = plane_.section.sectionData();
    QCPGraph* series = Chart1->graph(0);
    series->data()->clear();
    series->addData(s.ColorMin, 0.0);
    series->addData(s.ColorMax, 1.0);
    const bool log = s.EffectiveScaleMode() == 1;
    Chart1->xAxis->setScaleType(log ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    if (log)
        Chart1->xAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    else
        Chart1->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    // An empty or reversed range leaves the axis as it was.
    if (s.ColorMax > s.ColorMin) Chart1->xAxis->setRange(s.ColorMin, s.ColorMax);
    Chart1->yAxis->setRange(0.0, 1.0);
    // A queued replot is done once control is back in the event loop, and several requests before
    // that end in one drawing.
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// Colours the plot column by column, then draws the histogram line on top; in the opposite order
// the colours would cover the line.
void Tfrm3dset::drawIsoStrip(QCPPainter* painter) {
    const ModelSectionData& s = plane_.section.sectionData();
    const QRect plot = Chart1->axisRect()->rect();
    const int start = plot.left(), end = plot.right();
    for (int x = start; x <= end; ++x) {
        painter->setPen(toQColor(s.ValueToColor(Chart1->xAxis->pixelToCoord(x))));
        painter->drawLine(QLineF(x, plot.top(), x, plot.bottom() - 1));
    }
    const auto line = HistogramPolyline(plane_.view.ValueHistogram, start, end, plot.bottom());
    // Without a histogram line the coloured strip stands alone.
    if (line.empty()) return;
    QPolygon polygon;
    for (const PixelPoint& p : line) polygon << QPoint(p.x, p.y);
    painter->setPen(QColor(192, 192, 192));
    painter->drawPolyline(polygon);
}

void Tfrm3dset::prepareOpacityEditor() {
    gipstrans_->Prepare();
}

void Tfrm3dset::Redisplay() {
    RedisplayPlane(plane_);
    // A plane shown without "Synchronous cut" does not redraw the 3D view by itself.
    if (!plane_.view.SyncCut) host_.redraw();
}

// Asks for a new half-space value and resets the parameter's model to it. Input that is not one
// number is asked for again, up to three times in all; a number that is refused brings a message
// and ends the dialogue, as does cancelling or a host without askText.
void Tfrm3dset::halfspaceValue() {
    ModelState& m = plane_.model;
    const int p = m.CurParam == 1 ? 1 : 0;
    const double unit = m.ParamUnitFactor[p];
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The value is offered in the display unit, and the same factor goes to ReadHalfspaceValue
        // for reading the answer.
        const QString offered = QString::fromStdString(FloatToTextDigits(m.StartModelValues[p].re * unit, 1, 1));
        const auto answer = host_.askText ? host_.askText("Set halfspace", "value", offered) : std::nullopt;
        if (!answer) return;
        const HalfspaceAnswer read = ReadHalfspaceValue(answer->toStdString(), unit, m.ParamBounds[p]);
        if (!read.oneNumber) continue;
        if (!read.value) {
            if (host_.showMessage) host_.showMessage(QString::fromStdString(read.message));
            return;
        }
        // Must be stored before ResetParamModel, which gets only the model and the parameter index
        // and so has no other way to learn the new value.
        m.StartModelValues[p] = complex{*read.value, *read.value};
        ResetParamModel(m, p);
        if (host_.modelReset) host_.modelReset();
        Redisplay();
        return;
    }
}

void Tfrm3dset::axisDialog(int axis) {
    // Maps the menu order to the chart's axes: X is the bottom axis, Y the depth axis and Z the
    // left one.
    AxisStyle* styles[3] = {&chart_.BottomAxis, &chart_.DepthAxis, &chart_.LeftAxis};
    AxisStyle& style = *styles[axis];
    QDialog dialog(this);
    dialog.setObjectName("AxisDialog");
    dialog.setWindowTitle(axis == 0 ? "X - axis" : axis == 1 ? "Y - axis" : "Z - axis");
    auto* form = new QFormLayout(&dialog);
    auto* title = new QLineEdit(QString::fromStdString(style.title), &dialog);
    title->setObjectName("Title");
    auto* automatic = new QCheckBox("Automatic", &dialog);
    automatic->setObjectName("Automatic");
    automatic->setChecked(style.automatic != 0);
    auto* minimum = new QLineEdit(QString::number(style.minimum), &dialog);
    minimum->setObjectName("Minimum");
    auto* maximum = new QLineEdit(QString::number(style.maximum), &dialog);
    maximum->setObjectName("Maximum");
    form->addRow("Title", title);
    form->addRow(automatic);
    form->addRow("Minimum", minimum);
    form->addRow("Maximum", maximum);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The style is written only below this point, so cancelling leaves the axis untouched.
    if (dialog.exec() != QDialog::Accepted) return;
    style.title = title->text().toStdString();
    // A result of 123456789.0 is treated below as text that does not read. Equal limits, such as 5
    // and 5, are turned down as well and make the axis automatic.
    const double lo = TextToFloatChecked(minimum->text().toStdString(), true, 0.0, 0.0);
    const double hi = TextToFloatChecked(maximum->text().toStdString(), true, 0.0, 0.0);
    // A range that does not read keeps the axis automatic.
    if (!automatic->isChecked() && lo != 123456789.0 && hi != 123456789.0 && lo != hi)
        Chart3D::SetAxisRange(style, lo, hi);
    else
        style.automatic = 1;
    chart_.Repaint();
}

void Tfrm3dset::printPreview() {
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName("PrintPreview");
    // The light stands in front of the picture on paper.
    const auto light = chart_.Light.Position;
    chart_.Light.Position[2] = 0.0;
    // The preview asks for its pages again whenever it needs them, for example after a change of
    // paper, so the picture is rendered inside this handler and the changed light must last until
    // exec returns.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        QPainter painter(target);
        const QRect page = painter.viewport();
        // A very small or collapsed chart is still rendered at 100 pixels or more in either
        // direction.
        const QImage picture = chart_.renderToImage(std::max(chart_.width(), 100), std::max(chart_.height(), 100));
        if (picture.isNull()) return;
        // The picture fills the page as far as its proportions allow: 800 x 600 on a page of 1000
        // x 1000 becomes 1000 x 750.
        const QSize size = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(page.topLeft(), size), picture);
    });
    preview.exec();
    // Put back only after the preview has closed; otherwise the chart on screen would keep the
    // light meant for paper.
    chart_.Light.Position = light;
    chart_.Repaint();
}

void Tfrm3dset::OnSectionChanged() { TakeSectionColourScale(plane_); }

// A host that supplies no twoDMode function counts as not being in 2D mode.
void Tfrm3dset::OnSectionParamChanged() { WriteSectionEdits(plane_, host_.twoDMode && host_.twoDMode()); }

void Tfrm3dset::HookViewEvents(QWidget* section) {
    // Remembered so that eventFilter can tell the section, which takes the wheel, from the 3D
    // chart.
    section_ = section;
    for (QWidget* w : {section, static_cast<QWidget*>(&chart_)}) {
        w->installEventFilter(this);
        // Without tracking, move events arrive only while a button is held, and the focus would
        // not follow the cursor.
        w->setMouseTracking(true);
        if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::WheelFocus);
    }
}

void Tfrm3dset::wheelOnSection(int step) {
    // Turns queued while a plane is being shown are dropped, so fast turns do not pile up.
    if (wheelPending_) return;
    wheelPending_ = true;
    StepSectionPlane(plane_, step);
    // A timer of 0 fires once the event loop runs again, and only then is the next turn accepted.
    QTimer::singleShot(0, this, [this] { wheelPending_ = false; });
}

bool Tfrm3dset::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
        // The wheel acts on the chart under the cursor.
        if (!widget->hasFocus()) widget->setFocus(Qt::MouseFocusReason);
        return false;
    case QEvent::Wheel:
        if (widget == section_) {
            // Only the sign counts: 120 and 240 both step by one plane. A purely sideways turn
            // gives 0 and is swallowed without a step.
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (delta != 0) wheelOnSection(delta > 0 ? +1 : -1);
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
        // A right press on the 3D chart opens the settings in place of the chart's own handling.
        // The view is redrawn after closing, whichever way the dialog was left.
        if (widget == &chart_ && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            ShowSettings();
            exec();
            host_.redraw();
            return true;
        }
        return false;
    default: return false;
    }
}

} // namespace qv
