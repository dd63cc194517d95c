// How the model and its shown plane are displayed: the "Model" menu (cells or
// smooth picture, plane direction, "Copy colorscale"), the toolbar's plane
// stepping and the paste button's mouse, the "Cutting" menu (angles, survey
// contour, blanking), the water layer over the section of an underwater survey,
// the mesh constructor's applied mesh and the cell groups the program setup
// shows while its grouping is edited. The rules without windows are in
// app/model_display.
#include "app/ui/main_window.h"

#include "app/ui/menu_items.h"

#include "app/model_display.h"
#include "app/ui/program_setup_form.h"
#include "app/ui/user_prompts.h"
#include "app/ui/view3d_links.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/projection_chart.h"
#include "charts/ui/pseudo_section_2d.h"
#include "meshui/mesh_constructor.h"
#include "meshui/model_setup.h"
#include "view3d/cell_groups.h"
#include "view3d/model_planes.h"
#include "view3d/plane_display.h"
#include "view3d/ui/view3d_settings_window.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolBar>

#include <algorithm>
#include <functional>

namespace qv {

namespace {

/// Hands the mouse presses of one widget to a handler, which eats them when it
/// returns true.
class PressFilter : public QObject {
public:
    // The parent owns the filter. Both uses below pass the watched widget itself as the parent, so
    // the filter goes away together with the widget it watches.
    PressFilter(QObject* parent, std::function<bool(QObject*, QMouseEvent*)> onPress)
        : QObject(parent), onPress_(std::move(onPress)) {}

protected:
    // Qt sends the second press of a quick pair as a double click, not as a press, so both types
    // go to the handler; otherwise every second fast click would be lost. Every other event passes
    // through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: return onPress_(watched, static_cast<QMouseEvent*>(event));
        default: return false;
        }
    }

private:
    std::function<bool(QObject*, QMouseEvent*)> onPress_;
};

/// Charts with this many triangles or fewer hold no picture worth redrawing.
constexpr int FewestTrianglesToRedraw = 5;

} // namespace

// Fills the "Model" and "Cutting" menus, adds the stepping buttons and hooks up the section, the
// mesh constructor and the setup form. It uses all of these directly, so the menus, the toolbar
// "dfsToolBar1" and those objects must exist before it is called.
void TripMainForm::createModelDisplayCommands() {
    Block1 = AddMenuItem(Model1, "Block-section", "Block1", true);
    Smoothsection1 = AddMenuItem(Model1, "Smooth section", "Smoothsection1", true);
    Plane1 = AddSubmenu(Model1, "Plane", "Plane1");
    XZ1 = AddMenuItem(Plane1, "XZ", "XZ1", true);
    YZ1 = AddMenuItem(Plane1, "YZ", "YZ1", true);
    XY1 = AddMenuItem(Plane1, "XY", "XY1", true);
    Plane1->addSeparator();
    Autosize1 = AddMenuItem(Plane1, "Autosize", "Autosize1", true);
    Setcolorscale1 = AddMenuItem(Model1, "Copy colorscale", "Setcolorscale1", false);
    // The check marks are set again from the application state each time a menu is about to open,
    // so a change made elsewhere in the program shows up without telling the menu.
    connect(Model1, &QMenu::aboutToShow, this, &TripMainForm::Model1Click);
    connect(Plane1, &QMenu::aboutToShow, this, &TripMainForm::Plane1Click);
    connect(Block1, &QAction::triggered, this, &TripMainForm::Block1Click);
    connect(Smoothsection1, &QAction::triggered, this, &TripMainForm::Smoothsection1Click);
    connect(XZ1, &QAction::triggered, this, &TripMainForm::XZ1Click);
    connect(YZ1, &QAction::triggered, this, &TripMainForm::YZ1Click);
    connect(XY1, &QAction::triggered, this, &TripMainForm::XY1Click);
    connect(Autosize1, &QAction::triggered, this, &TripMainForm::Autosize1Click);
    connect(Setcolorscale1, &QAction::triggered, this, &TripMainForm::Setcolorscale1Click);

    Cutanglex1 = AddMenuItem(Cutting1, "Cut angle X", "Cutanglex1", false);
    CutangleY1 = AddMenuItem(Cutting1, "Cut angle Y", "CutangleY1", false);
    Surveycontour1 = AddMenuItem(Cutting1, "Survey contour", "Surveycontour1", true);
    Groupsblankcells1 = AddMenuItem(Cutting1, "Groups cutted off cells", "Groupsblankcells1", true);
    Blankingcut1 = AddMenuItem(Cutting1, "Blanking cut", "Blankingcut1", true);
    connect(Cutting1, &QMenu::aboutToShow, this, &TripMainForm::Cutting1Click);
    connect(Cutanglex1, &QAction::triggered, this, &TripMainForm::Cutanglex1Click);
    connect(CutangleY1, &QAction::triggered, this, &TripMainForm::CutangleY1Click);
    connect(Surveycontour1, &QAction::triggered, this, &TripMainForm::Surveycontour1Click);
    connect(Groupsblankcells1, &QAction::triggered, this, &TripMainForm::Groupsblankcells1Click);
    connect(Blankingcut1, &QAction::triggered, this, &TripMainForm::Blankingcut1Click);

    auto* toolbar = findChild<QToolBar*>("dfsToolBar1", Qt::FindDirectChildrenOnly);
    SpeedButton23 = toolbar->addAction("Go to previous 2D section along current cut direction.", this,
                                       &TripMainForm::SpeedButton23Click);
    SpeedButton23->setObjectName("SpeedButton23");
    SpeedButton24 = toolbar->addAction("Go to next 2D section along current cut direction.", this,
                                       &TripMainForm::SpeedButton24Click);
    SpeedButton24->setObjectName("SpeedButton24");

    // The paste button acts on the press, as the window's free area does; its
    // click stays for the keyboard and for scripts.
    auto* paste = findChild<QAction*>("abcToolbarButton3");
    // Eating the press keeps the tool button from going down, so its own click does not follow and
    // the paste runs once. The context menu policy keeps a right press from also raising the main
    // window's menu.
    if (QWidget* button = paste ? toolbar->widgetForAction(paste) : nullptr) {
        button->setContextMenuPolicy(Qt::PreventContextMenu);
        button->installEventFilter(new PressFilter(button, [this](QObject*, QMouseEvent* e) {
            abcToolbarButton3MouseDown(e->button());
            return true;
        }));
    }
    // The window gets the presses that no control under the mouse takes (its free
    // area: the status bar, the empty ends of the toolbar). Its right button
    // opens the paste modes, not a menu of its own.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Without a mesh the press is left to the window; with one it is consumed here, whichever
    // mouse button it was.
    installEventFilter(new PressFilter(this, [this](QObject* watched, QMouseEvent* e) {
        if (watched != this || appState_.mesh.XYGrid.empty()) return false;
        abcToolbarButton3MouseDown(e->button());
        return true;
    }));

    // These three hooks call back into this window: when the section draws, when a mesh has been
    // applied, and when the grouping is edited in the setup form.
    TModelSection2d1->OnBeforeDrawSeries = [this](QPainter* painter) { drawwater(*TModelSection2d1, painter); };
    meshConstructor_->MeshAppliedEvent = [this] { OnMeshApplied(); };
    setupForm_->onGroupingChanged = [this](const apoint3& grouping, int method) { ShowCellGroups(grouping, method); };
}

// ---- "Model" ----

void TripMainForm::Model1Click() {
    // The two items act as a pair driven by SmoothMode. A checkable action toggles itself when
    // clicked, so the click handlers also end here: clicking "Block-section" while it is already
    // on would otherwise leave it unchecked.
    const bool smooth = TModelSection2d1->data().SmoothMode;
    Block1->setChecked(!smooth);
    Smoothsection1->setChecked(smooth);
    updateDerivedViewItems();
}

void TripMainForm::Block1Click() {
    TModelSection2d1->data().SmoothMode = false;
    TModelSection2d1->ClearImage();
    Model1Click();
}

// The mode is switched on first and taken back if there is still no OpenGL context after
// ResetSmoothImage. ClearImage and Model1Click come last, so the picture and the check marks
// follow the mode that really holds in either case.
void TripMainForm::Smoothsection1Click() {
    TTModelSection2d& section = *TModelSection2d1;
    section.data().SmoothMode = true;
    section.ResetSmoothImage();
    if (!section.Smooth.hasContext()) {
        // Without OpenGL the cells stay; the user learns why.
        section.data().SmoothMode = false;
        prompts_->showMessage("The smooth image is not available: " + section.Smooth.lastError());
    }
    section.ClearImage();
    Model1Click();
}

// PlaneDir 0 is XZ, 1 is YZ and 2 is XY; exactly the matching item is checked.
void TripMainForm::Plane1Click() {
    const int dir = appState_.model.PlaneDir;
    XZ1->setChecked(dir == 0);
    YZ1->setChecked(dir == 1);
    XY1->setChecked(dir == 2);
    Autosize1->setChecked(appState_.project.View3D.PlaneAutosize);
}

// Each direction has its own entry in CutIndex, so changing direction shows the plane index held
// for the new one, not the index of the plane just left. dir is used as an array index and must be
// 0, 1 or 2.
void TripMainForm::showPlaneDirection(int dir) {
    ShowModelPlane(dir, appState_.view3d.CutIndex[static_cast<std::size_t>(dir)]);
    Plane1Click();
}

// Flips the project setting, then shows the same plane in the same direction again, so that the
// new setting applies to the plane on screen at once.
void TripMainForm::Autosize1Click() {
    bool& autosize = appState_.project.View3D.PlaneAutosize;
    autosize = !autosize;
    const ModelState& m = appState_.model;
    ShowModelPlane(m.PlaneDir, m.PlaneRow);
    Plane1Click();
}

// Gives the section's palette to the three data charts and the section's smoothness to the 3D
// view. The palettes and levels of all three charts are set before anything is redrawn. A chart
// with 5 triangles still gets the palette but is not redrawn; one with 6 is.
void TripMainForm::Setcolorscale1Click() {
    const ModelSectionData& model = TModelSection2d1->data();
    TPseudoSection2d* const charts[] = {PseudoSection2d1, PseudoSection2d2, PseudoSection2d4};
    for (TPseudoSection2d* chart : charts) {
        model.Palette.CopyTo(chart->data().FillPalette);
        chart->data().ComputeLevels();
    }
    appState_.view3d.SmoothColors = model.SmoothMode ? 1 : 0;
    Draw3DModel();
    for (TPseudoSection2d* chart : charts) {
        if (chart->data().TriangleCount <= FewestTrianglesToRedraw) continue;
        chart->Redraw();
        if (chart->data().SmoothMode) chart->ResetSmoothImage();
    }
    // The 3D pseudo-section is drawn again only while its chart is on screen.
    if (Chart7->isVisible()) Draw3DPseudoSection();
}

// ---- toolbar ----

void TripMainForm::SpeedButton23Click() {
    // Without a mesh there is no plane to step to, so both stepping commands end before they
    // collect the display state. The step is -1 here and +1 in the next command, along the current
    // plane direction.
    if (appState_.mesh.XYGrid.empty()) return;
    PlaneDisplay d = planeDisplay();
    StepSectionPlane(d, -1);
}

void TripMainForm::SpeedButton24Click() {
    if (appState_.mesh.XYGrid.empty()) return;
    PlaneDisplay d = planeDisplay();
    StepSectionPlane(d, +1);
}

// Reached from the paste button and from the window's free area. The button's filter does not look
// at the mesh, so the check is needed here. The right button opens the popup of the 3D settings at
// the cursor; any other button, the middle one included, pastes.
void TripMainForm::abcToolbarButton3MouseDown(Qt::MouseButton button) {
    if (appState_.mesh.XYGrid.empty()) return;
    if (button == Qt::RightButton)
        frm3dset_->PopupMenu1->popup(QCursor::pos());
    else
        abcToolbarButton3Click();
}

// ---- "Cutting" ----

void TripMainForm::Cutting1Click() {
    // Besides the check marks, the two angle captions are rebuilt, so that the menu shows the
    // present angles.
    const View3DState& view = appState_.view3d;
    ProjectSettings& p = appState_.project;
    Cutanglex1->setText(QString::fromStdString(CutAngleCaption(CutAxis::X, view.CutAngleX)));
    CutangleY1->setText(QString::fromStdString(CutAngleCaption(CutAxis::Y, view.CutAngleY)));
    Blankingcut1->setChecked(p.BlankingCut);
    // Opening the menu can change the project settings: with no polygon points left, the user
    // polygon choice is dropped before its check mark is set.
    if (view.UserPolygon.empty()) p.UserPolygonChecked = false;
    Userpolygon1->setChecked(p.UserPolygonChecked);
    Surveycontour1->setChecked(p.SurveyContourChecked);
    Groupsblankcells1->setChecked(appState_.inversion.GroupCutOffCells);
}

// Common end of the commands that change the cut. The blanking is worked out first, because the
// plane shown next must already follow the new cut.
void TripMainForm::reloadCutPlane() {
    UpdateBlanking(appState_.survey, appState_.model, appState_.view3d, appState_.project);
    // The cut changes which cells show, not their values: the plane comes again
    // from the model.
    showModelPlane();
    MarkProjectChanged();
}

// Serves both axes: the reference picks the angle that fills the prompt, while the new value goes
// in through SetCutAngle. Without an answer, or with text that gives no angle, it returns before
// anything has changed.
void TripMainForm::askCutAngle(bool x) {
    View3DState& view = appState_.view3d;
    double& angle = x ? view.CutAngleX : view.CutAngleY;
    const std::optional<QString> answer =
        prompts_->askText(x ? "Set X cutting angle" : "Set Y cutting angle", QString::fromStdString(CutAnglePrompt()),
                          QString::fromStdString(CutAngleText(angle)), false);
    if (!answer) return;
    const std::optional<double> value = ReadCutAngle(answer->toStdString());
    if (!value) return;
    SetCutAngle(x ? CutAxis::X : CutAxis::Y, *value, view, appState_.project);
    // SetCutAngle also receives the project settings, so the two check marks are read back from
    // them instead of being assumed.
    Userpolygon1->setChecked(appState_.project.UserPolygonChecked);
    Surveycontour1->setChecked(appState_.project.SurveyContourChecked);
    reloadCutPlane();
    Draw3DModel();
}

// Choosing the survey contour drops the user polygon, as only one of them can shape the cut. This
// command only switches on: a click on the checked item unchecks it in Qt, and setChecked(true)
// puts the mark back.
void TripMainForm::Surveycontour1Click() {
    ProjectSettings& p = appState_.project;
    p.UserPolygonChecked = false;
    p.SurveyContourChecked = true;
    Userpolygon1->setChecked(false);
    Surveycontour1->setChecked(true);
    reloadCutPlane();
}

void TripMainForm::Blankingcut1Click() {
    ProjectSettings& p = appState_.project;
    p.BlankingCut = !p.BlankingCut;
    // One switch with the 3D view's "Blank cells": the section and the 3D view
    // hide the same cells.
    appState_.view3d.HideBlankedCells = p.BlankingCut ? 1 : 0;
    Blankingcut1->setChecked(p.BlankingCut);
    showModelPlane();
    Draw3DModel();
    MarkProjectChanged();
}

// Nothing is redrawn here. The flag is read when BuildInversionGroups next builds a group table.
void TripMainForm::Groupsblankcells1Click() {
    bool& on = appState_.inversion.GroupCutOffCells;
    on = !on;
    Groupsblankcells1->setChecked(on);
    MarkProjectChanged();
}

// ---- drawing on the section ----

void TripMainForm::drawwater(TTModelSection2d& section, QPainter* painter) {
    // Called back while the section is being drawn, with the painter in use there; a hidden
    // section or a missing painter means nothing to do.
    if (!section.isVisible() || !painter) return;
    const ModelSectionData& d = section.data();
    const std::vector<complex> polygon =
        WaterPolygon(d.TopX, d.TopZ, appState_.survey.WaterParams, appState_.model.PlaneDir);
    if (polygon.empty()) return;
    // Both the picture's rectangle and the plot area go into the clip, since the polygon is built
    // in section coordinates and can reach beyond what is on screen.
    const QRect image = section.ImageTool->bitmapRect();
    const QRect plot = section.axisRect()->rect();
    const IntRect clip = WaterClipRect({image.left(), image.top(), image.right(), image.bottom()},
                                       {plot.left(), plot.top(), plot.right(), plot.bottom()});
    QPolygonF points;
    points.reserve(static_cast<int>(polygon.size()));
    for (const complex& p : polygon)
        points << QPointF(section.xAxis->coordToPixel(p.re), section.yAxis->coordToPixel(p.im));
    // The section goes on drawing with the same painter, so the clip and the brush must not
    // outlast the water; save and restore enclose them.
    painter->save();
    // QRect's right and bottom are the last pixels inside, and the constructor from two points
    // takes them the same way. A rectangle with left 10 and width 100 has right 109, and comes
    // back with width 100.
    painter->setClipRect(QRect(QPoint(clip.left, clip.top), QPoint(clip.right, clip.bottom)));
    painter->setBrush(QBrush(Qt::blue, Qt::SolidPattern));
    painter->drawPolygon(points);
    painter->restore();
}

// The masks are laid out for the cells of the mesh just replaced, so they are dropped and not
// carried over to the new one.
void TripMainForm::OnMeshApplied() {
    ModelSectionData& section = TModelSection2d1->data();
    section.PlaneMask.clear();
    section.PlaneMaskActive = false;
    appState_.view3d.CellMask.clear();
    // The next job carries the new mesh.
    appState_.survey.EngineNeedsFullInput = 1;
}

// Leaves the groups in view3d.CellGroups and their number in CellGroupCount, which it also
// returns. A current parameter other than IP counts as resistivity, so the parameter arrays are
// indexed only with 0 or 1.
int TripMainForm::BuildInversionGroups(const apoint3& grouping, int inversionMethod) {
    AppState& s = appState_;
    ModelState& m = s.model;
    const int p = m.CurParam == ParamIp ? ParamIp : ParamResistivity;
    if (inversionMethod == 3) {
        // "Blocks": connected cells of equal value, of the other parameter when it
        // is the source.
        const int from = s.calculation.ConstructFrom == 1 && m.ParamPresent[0] && m.ParamPresent[1] ? 1 - p : p;
        // "Blocks" ignores the grouping table. The other parameter, 1 - p, is the source only if
        // ConstructFrom is 1 and both parameters are present; with p = 0 that is parameter 1.
        CellGroupCount = GroupEqualCells(m.ParamModel[from], s.view3d.CellGroups);
    } else {
        // The builder works on a copy, so the table of the caller, which is still being edited in
        // the setup form, stays as it is.
        apoint3 table = grouping;
        // Blanked cells are folded only when blanking mode 1 is on and "Groups cutted off cells"
        // is checked; either one alone is not enough.
        const bool foldBlanked = s.view3d.BlankingMode == 1 && s.inversion.GroupCutOffCells;
        CellGroupCount = BuildCellGroups(m.ParamModel[p], table, s.project.TwoDMode, foldBlanked, s.view3d.CellMask,
                                         s.view3d.CellGroups);
    }
    return CellGroupCount;
}

void TripMainForm::ShowCellGroups(const apoint3& grouping, int inversionMethod) {
    if (!setupForm_->isVisible()) return;
    AppState& s = appState_;
    ModelState& m = s.model;
    if (m.ParamModel[m.CurParam == ParamIp ? ParamIp : ParamResistivity].empty()) return;
    // This line does more than fill the status panel: the call inside it builds the groups that
    // the section and the 3D view show below, so it must stay ahead of both.
    StatusPanel(7)->setText(memoryEstimateText(BuildInversionGroups(grouping, inversionMethod)));

    TTModelSection2d& section = *TModelSection2d1;
    // The borders are painted straight into the section's bitmap. The picture is cleared first, so
    // that those of an earlier grouping do not remain under the new ones.
    section.ClearImage();
    const int planes = NodePlaneCount(m, m.PlaneDir);
    const ModelSectionData& d = section.data();
    if (planes > 1 && m.PlaneRow >= 0 && !s.view3d.CellGroups.empty() && !section.ImageTool->bitmap.isNull()) {
        ararofintM plane;
        // NodePlaneCount counts node planes, and cells lie between them, so there is one cell
        // layer fewer. With 11 node planes the layers run from 0 to 9, and a shown plane of 10
        // takes layer 9.
        GetPlaneInt(m.PlaneDir, std::min(m.PlaneRow, planes - 2), s.view3d.CellGroups, plane);
        QPainter painter(&section.ImageTool->bitmap);
        painter.setPen(QPen(Qt::black, 0, Qt::SolidLine));
        const auto pixel = [&](int i, int j) {
            const complex node = d.Nodes[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            return QPoint(section.XToPixel(node.re), section.YToPixel(node.im));
        };
        for (const NodeEdge& e : GroupBorderEdges(plane)) {
            // Edges whose rows lie past the end of the node table, or whose columns lie past the
            // end of row i0, are left out.
            if (e.i1 >= static_cast<int>(d.Nodes.size()) || e.i0 >= static_cast<int>(d.Nodes.size())) continue;
            if (std::max(e.j0, e.j1) >= static_cast<int>(d.Nodes[static_cast<std::size_t>(e.i0)].size())) continue;
            painter.drawLine(pixel(e.i0, e.j0), pixel(e.i1, e.j1));
        }
        // Painting on the bitmap must be finished before the section draws that bitmap itself. The
        // queued replot then runs from the event loop, so several requests in a row cost one
        // repaint.
        painter.end();
        section.replot(QCustomPlot::rpQueuedReplot);
    }
    // Done even when the section got no borders, so the 3D view still shows the new groups.
    s.view3d.ShowCellGroups3D = 1;
    Draw3DModel();
}

} // namespace qv
