// The model's planes on the model section, the derived views of the "Model" menu, the display
// settings texts stored per chart combination, the per-project view reset and the new model that
// "Mesh constructor" builds.
// The rules live in view3d/ (plane_display, derived_views, view_settings_store, project_views);
// this file answers their questions with the main window's charts and menus.
#include "app/ui/main_window.h"

#include "app/data_views.h"
#include "app/model_results.h"
#include "app/ui/menu_items.h"
#include "app/ui/user_prompts.h"
#include "app/ui/view3d_links.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/floating_section_window.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/projection_chart.h"
#include "charts/ui/pseudo_section_2d.h"
#include "core/channels.h"
#include "core/style_text.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "view3d/project_views.h"
#include "view3d/ui/chart3d.h"
#include "view3d/ui/mode_passes.h"
#include "view3d/ui/view3d_settings_window.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace qv {

// ---- the main window's answers ----

void MainWindowPlaneEvents::planeShown() { window_.OnPlaneShown(); }
void MainWindowPlaneEvents::draw3DModel() { window_.Draw3DModel(); }

// In 2D mode the section is the one under the shown line.
bool MainWindowPlaneEvents::lineRunsBackward(int dir) const {
    // Direction is judged by the two end nodes of the active line, whatever the line does between
    // them. Outside 2D mode, or without a usable line, the answer is false.
    const AppState& s = window_.appState();
    if (!s.project.TwoDMode) return false;
    const std::int32_t line = ActiveLineId(s.survey, s.project.ActiveLineIndex);
    // The line id serves as an index into SurveyLines3D, so a negative or too large one is caught
    // before the access.
    if (line < 0 || static_cast<std::size_t>(line) >= s.survey.SurveyLines3D.size()) return false;
    const arofcomplexM& nodes = s.survey.SurveyLines3D[static_cast<std::size_t>(line)].nodes;
    if (nodes.size() < 2) return false;
    // Direction 0 compares x, held in re, and any other direction y, held in im. A line from x =
    // 100 to x = 0 gives 0 < 100, so it runs backward.
    return dir == 0 ? nodes.back().re < nodes.front().re : nodes.back().im < nodes.front().im;
}

namespace {

// The plan is pane 4 in the window's own numbering. The result can be null, and the callers test
// for it.
TPseudoSection2d* chartOf(TripMainForm& w, ViewChart chart) {
    switch (chart) {
    case ViewChart::Section1: return w.PseudoSection(1);
    case ViewChart::Section2: return w.PseudoSection(2);
    case ViewChart::Plan: return w.PseudoSection(4);
    }
    return nullptr;
}

// Both axes belong to the first section pane: every choice other than its left axis means its
// horizontal one.
QCPAxis* axisOf(TripMainForm& w, ViewAxis axis) {
    TPseudoSection2d* chart = w.PseudoSection(1);
    if (!chart) return nullptr;
    return axis == ViewAxis::Section1Left ? chart->yAxis : chart->xAxis;
}

// A style text knows just two scales, so a symmetric logarithmic axis cannot be named by it;
// applyAxisText allows for that.
AxisTransform::Kind scaleOf(const AxisStyle& style) {
    return style.logarithmic ? AxisTransform::Kind::Log : AxisTransform::Kind::Linear;
}

} // namespace

// 0 stands in for the mode when there is no chart.
int MainWindowViewCharts::section1DisplayMode() const {
    const TPseudoSection2d* chart = window_.PseudoSection(1);
    return chart ? chart->data().DisplayMode : 0;
}

// A missing chart gives an empty text, and applyChartText ignores one, so saving and restoring
// views works without the charts.
std::string MainWindowViewCharts::chartText(ViewChart chart) {
    TPseudoSection2d* c = chartOf(window_, chart);
    return c ? c->data().GetSettingsText() : std::string();
}

void MainWindowViewCharts::applyChartText(ViewChart chart, const std::string& text) {
    if (TPseudoSection2d* c = chartOf(window_, chart)) c->SetSettingsText(text);
}

std::string MainWindowViewCharts::axisText(ViewAxis axis) {
    QCPAxis* a = axisOf(window_, axis);
    if (!a) return {};
    // No null test is needed here: axisOf has returned an axis, so the first pane exists.
    const auto* chart = static_cast<const TPseudoSection2d*>(window_.PseudoSection(1));
    AxisStyle style;
    style.automatic = chart->AutomaticAxes ? 1 : 0;
    style.inverted = a->rangeReversed() ? 1 : 0;
    // A symmetric logarithmic axis is written as not logarithmic, since the text has one flag for
    // the scale. applyAxisText keeps such an axis as it is, so that flag does no harm on the way
    // back.
    style.logarithmic = chartTicker(a).Transform.kind == AxisTransform::Kind::Log ? 1 : 0;
    style.visible = a->visible() ? 1 : 0;
    style.title = a->label().toStdString();
    style.minimum = a->range().lower;
    style.maximum = a->range().upper;
    return AxisStyleText(style);
}

void MainWindowViewCharts::applyAxisText(ViewAxis axis, const std::string& text) {
    QCPAxis* a = axisOf(window_, axis);
    AxisStyle style;
    // The text is read into a local style first, so an empty or unreadable one leaves the axis
    // untouched.
    if (!a || text.empty() || !ApplyAxisStyleText(style, text, false)) return;
    TPseudoSection2d& chart = *window_.PseudoSection(1);
    a->setRangeReversed(style.inverted != 0);
    a->setVisible(style.visible != 0);
    // An empty title keeps the label the axis already has.
    if (!style.title.empty()) a->setLabel(QString::fromStdString(style.title));
    AxisTransform transform = chartTicker(a).Transform;
    // The scale is changed when its kind really differs, and never on a symmetric logarithmic
    // axis. The existing transform is taken as the base, so its other settings survive the change
    // of kind.
    if (transform.kind != AxisTransform::Kind::SymLog && transform.kind != scaleOf(style)) {
        transform.kind = scaleOf(style);
        chart.setAxisScale(a, transform);
    }
    // The range comes last, after any change of scale, so the stored limits are the ones that
    // remain. An automatic axis keeps its range, and so does one with limits such as 5 and 5,
    // which span nothing.
    if (!style.automatic && style.minimum < style.maximum) a->setRange(style.minimum, style.maximum);
}

void MainWindowViewCharts::copySection1AxesToSection2() {
    TPseudoSection2d* from = window_.PseudoSection(1);
    TPseudoSection2d* to = window_.PseudoSection(2);
    if (!from || !to) return;
    // Direction, visibility, label and scale are passed on, but no range.
    for (auto [a, b] : {std::pair{from->xAxis, to->xAxis}, {from->yAxis, to->yAxis}}) {
        b->setRangeReversed(a->rangeReversed());
        b->setVisible(a->visible());
        b->setLabel(a->label());
        const AxisTransform t = chartTicker(a).Transform;
        // A transform is handed over when the kinds differ; with equal kinds the second pane keeps
        // its own.
        if (chartTicker(b).Transform.kind != t.kind) to->setAxisScale(b, t);
    }
}

// ---- the main window ----

PlaneDisplay TripMainForm::planeDisplay() {
    // Bundles the state and the section that the plane functions work on, made afresh by each
    // caller. It uses view3dLinks_, so createPlaneDisplay must have created that before the first
    // call.
    return PlaneDisplay{appState_.model, appState_.view3d, appState_.project.View3D, *TModelSection2d1,
                        view3dLinks_->events};
}

// The choice picks which stored settings text is meant. Saving and restoring both build it here,
// so a text is found again under the combination it was saved for.
DataViewChoice TripMainForm::dataViewChoice() const {
    const ProjectSettings& p = appState_.project;
    DataViewChoice c;
    c.dataKind = p.DataQuantityShown;
    c.dataView = p.DataSetShown;
    c.displayMode = p.DataSectionMode;
    c.flaggedLine = IsUnstructuredLine(appState_.survey, p.ActiveLineIndex);
    return c;
}

void TripMainForm::createPlaneDisplay() {
    // Comes first: planeDisplay, called further down, reads events from these links.
    view3dLinks_ = std::make_unique<View3DLinks>(*this);

    Model1->addSeparator();
    MFfactordisplay1 = AddMenuItem(Model1, "MF factor display", "MFfactordisplay1");
    imelapsesummury1 = AddMenuItem(Model1, "Timelapse summary", "imelapsesummury1");
    Colecolemodel1 = AddSubmenu(Model1, "Cole-cole model", "Colecolemodel1");
    Chargeability1 = AddMenuItem(Colecolemodel1, "Chargeability", "Chargeability1");
    imeconstant1 = AddMenuItem(Colecolemodel1, "Time constant", "imeconstant1");
    Cexponent1 = AddMenuItem(Colecolemodel1, "C exponent", "Cexponent1");
    // Pairs each menu item with the view it shows, so one loop gives them all the same behaviour.
    const std::pair<QAction*, int> views[] = {{MFfactordisplay1, DerivedMetalFactor},
                                              {imelapsesummury1, DerivedChangingFactor},
                                              {Chargeability1, DerivedColeColeChargeability},
                                              {imeconstant1, DerivedTimeConstant},
                                              {Cexponent1, DerivedCExponent}};
    for (auto [item, view] : views) {
        // Qt flips the mark of a checkable item on each click by itself; updateDerivedViewItems
        // sets it from DerivedParam, which is what counts.
        item->setCheckable(true);
        // The command of the view shown returns to the base parameter.
        connect(item, &QAction::triggered, this, [this, view] {
            // With the time constant shown, its command passes DerivedNone; with any other view
            // shown it passes DerivedTimeConstant.
            SelectModelParam(appState_.model.DerivedParam == view ? DerivedNone : view);
        });
    }

    // The settings window reaches the main window through these callbacks alone. They are moved
    // into it, so host must not be used after the window is made.
    Frm3dsetHost host;
    host.redraw = [this] { Draw3DModel(); };
    host.twoDMode = [this] { return N2Dmode1->isChecked(); };
    // A hidden data plan is not redrawn for a change of settings.
    host.redrawDataPlan = [this] {
        if (Chart7->isVisible()) DrawDataPlan();
    };
    host.askText = [this](const QString& title, const QString& prompt, const QString& text) {
        return prompts_->askText(title, prompt, text, false);
    };
    host.showMessage = [this](const QString& text) { prompts_->showMessage(text); };
    host.modelReset = [this] { ReconcileResults(); };
    PlaneDisplay plane = planeDisplay();
    frm3dset_ = std::make_unique<Tfrm3dset>(plane, appState_.project.View3D, *Chart3, std::move(host), this);
    frm3dset_->HookViewEvents(TModelSection2d1);
    // Found by its object name and used without a test, so the tool bar must exist before this
    // method runs.
    auto* toolbar = findChild<QToolBar*>("dfsToolBar1");
    SpeedButton9 = toolbar->addAction("3D settings submenu", this, &TripMainForm::SpeedButton9Click);
    SpeedButton9->setObjectName("SpeedButton9");
}

void TripMainForm::SpeedButton9Click() {
    // Without a mesh there is nothing to set, and the menu does not open.
    if (appState_.mesh.XYGrid.empty()) return;
    // The marks are brought up to date before the menu opens, since the view may have changed in
    // other ways since it was last shown.
    frm3dset_->SyncMenuChecks();
    frm3dset_->pm1->popup(QCursor::pos());
}

// Brings the visibility and marks of the derived views in line with the shown parameter and the
// survey's channels. It has to run again after either of them changes.
void TripMainForm::updateDerivedViewItems() {
    const ModelState& m = appState_.model;
    const SurveyState& s = appState_.survey;
    const bool channels = s.Channels.size() > 1;
    // The first channel's kind speaks for all channels. The count is tested first, so Channels[0]
    // is not read from an empty list.
    const bool ipChannels = channels && s.Channels[0].kind > 1;
    MFfactordisplay1->setVisible(m.CurParam == ParamIp);
    MFfactordisplay1->setChecked(m.DerivedParam == DerivedMetalFactor);
    imelapsesummury1->setVisible(m.CurParam == ParamResistivity && channels && s.Channels[0].kind <= 1);
    imelapsesummury1->setChecked(m.DerivedParam == DerivedChangingFactor);
    // Cole-Cole models of the IP model's columns and rows.
    const arararofdoubleM& first = s.ExtraModels[0];
    const arararofdoubleM& ip = m.ParamModel[ParamIp];
    // The sizes must agree in both directions, or the views would combine cells that do not belong
    // together: 40 columns of 12 rows against 40 of 10 hides the submenu. Rows are compared on the
    // first column, which the two empty tests make accessible.
    const bool coleCole = !first.empty() && !ip.empty() && first.size() == ip.size() && first[0].size() == ip[0].size();
    Colecolemodel1->menuAction()->setVisible(m.CurParam == ParamIp && ipChannels && coleCole);
    Chargeability1->setChecked(m.DerivedParam == DerivedColeColeChargeability);
    imeconstant1->setChecked(m.DerivedParam == DerivedTimeConstant);
    Cexponent1->setChecked(m.DerivedParam == DerivedCExponent);
}

// This and the next methods wrap the plane functions around a fresh PlaneDisplay. The qv:: prefix
// is needed where the names are equal, because the member hides the free function.
void TripMainForm::ShowModelPlane(int dir, int row) {
    PlaneDisplay d = planeDisplay();
    qv::ShowModelPlane(d, dir, row);
}

void TripMainForm::ShowParamPlane(int index) {
    PlaneDisplay d = planeDisplay();
    qv::ShowParamPlane(d, index);
}

void TripMainForm::showModelPlane() {
    PlaneDisplay d = planeDisplay();
    RedisplayPlane(d);
}

void TripMainForm::showParameterAndPlane() {
    PlaneDisplay d = planeDisplay();
    ShowOpenedModel(d);
}

void TripMainForm::storeModelPlane() {
    PlaneDisplay d = planeDisplay();
    StoreSectionPlane(d);
}

// Takes the section's edits into the model and marks the project as changed, so that they are not
// lost unnoticed. Whether 2D mode applies is read from the menu item at that moment.
void TripMainForm::sectionEdited() {
    PlaneDisplay d = planeDisplay();
    WriteSectionEdits(d, N2Dmode1->isChecked());
    MarkProjectChanged();
}

void TripMainForm::sectionColourScaleChanged() {
    PlaneDisplay d = planeDisplay();
    TakeSectionColourScale(d);
}

// The texts are filed under the parameter in CurParam and the present data view. Save before
// changing either and restore afterwards, as switchParameter does; in the other order the old look
// would be stored under the new parameter.
void TripMainForm::SaveViewSettings() {
    ViewSettingsStore s{appState_.project.View3D.settingsLines, appState_.model, *TModelSection2d1,
                        view3dLinks_->charts, !appState_.mesh.XYGrid.empty()};
    qv::SaveViewSettings(s, appState_.model.CurParam, dataViewChoice());
}

void TripMainForm::RestoreViewSettings() {
    ViewSettingsStore s{appState_.project.View3D.settingsLines, appState_.model, *TModelSection2d1,
                        view3dLinks_->charts, !appState_.mesh.XYGrid.empty()};
    qv::RestoreViewSettings(s, appState_.model.CurParam, dataViewChoice());
}

// Switches to derived view d, or back to the base parameter with DerivedNone, and then sets which
// commands are available. The return value passes on whether the view changed.
bool TripMainForm::SelectModelParam(int d) {
    PlaneDisplay plane = planeDisplay();
    ViewSettingsStore store{appState_.project.View3D.settingsLines, appState_.model, *TModelSection2d1,
                            view3dLinks_->charts, !appState_.mesh.XYGrid.empty()};
    // The callback lets the switch store the working data back into the current channel when it
    // needs to.
    DerivedViewContext c{plane, store, appState_.survey, view3dLinks_->saved, dataViewChoice(), [this] {
                             StoreChannel(appState_.survey, appState_.model, appState_.form.CurrentChannel);
                         }};
    const bool changed = qv::SelectModelParam(c, d);
    // A derived view is only looked at: whatever would change or save the model waits.
    const bool base = appState_.model.DerivedParam == DerivedNone;
    // Set on each call, even when nothing changed, so the commands always follow DerivedParam. A
    // tool bar, menu or item that is not found by name is skipped.
    if (auto* toolbar = findChild<QToolBar*>("dfsToolBar1")) toolbar->setEnabled(base);
    // The Model menu is not in this list, so the command that leads back to the base parameter
    // stays within reach.
    for (const char* name : {"File1", "Buffer1", "imelapse1", "Extra1", "Boreholes1", "Inversion1", "Cutting1", "Data1",
                             "ImportExport1"})
        if (auto* menu = findChild<QMenu*>(name)) menu->menuAction()->setEnabled(base);
    for (const char* name : {"Qualitycontrolmodule1", "Newmodel2", "Setsurveylines1", "Programsetup1"})
        if (auto* item = findChild<QAction*>(name)) item->setEnabled(base);
    return changed;
}

void TripMainForm::ResetProjectViews() {
    ResetProjectViewState(appState_.survey, appState_.model, appState_.view3d, appState_.project);
    // The data charts are refilled by every successful open; a refused one leaves them showing
    // the work that stays.
    modePasses3d_->ResetCellCentres();
    TImpform::CloseAll();
}

// Supplies the shared routine with what needs the window: the modal constructor, the cell centres'
// reset and the 3D chart for the mesh bounds. False tells Newmodel2Click to leave the survey and
// its results as they are.
bool TripMainForm::NewModelFromMesh(bool acceptWithoutOk, bool clearBoreholes) {
    PlaneDisplay d = planeDisplay();
    NewModelHooks hooks;
    hooks.runMeshConstructor = [this] {
        // showModal returns when the constructor is closed, so the result read next is the user's
        // answer.
        mshfrm_->showModal();
        return mshfrm_->result() == QDialog::Accepted;
    };
    hooks.resetCellCentres = [this] { modePasses3d_->ResetCellCentres(); };
    hooks.meshBounds = Chart3;
    // The hooks and the plane display are locals, which is enough because they are used during
    // this call.
    return qv::NewModelFromMesh(d, appState_.mesh, appState_.project, hooks, acceptWithoutOk, clearBoreholes);
}

} // namespace qv
