// The mesh constructor's hand edits of the XY grid (row removal and insertion, node drag), the
// survey rotation, the two alternative-mesh tools and the "XYZ view" tab.
#include "meshui/ui/mesh_constructor_window.h"

#include "charts/ui/chart_point_series.h"
#include "charts/ui/projection_chart.h"
#include "common/no_value.h"
#include "mesh/mesh_settings.h"
#include "mesh/z_levels.h"
#include "meshui/ui/simple_grid_maker_window.h"
#include "meshui/ui/trapezoidal_mesh_window.h"
#include "meshui/xy_mesh_editing.h"

#include <qcustomplot.h>

#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// The custom context menu policy makes Qt emit customContextMenuRequested on a right click, which
// connectEditingControls hooks up; without it the button would stay silent there.
QToolButton* modeButton(const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(true);
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    return b;
}

// "X- subdiv" (checked) and "Y- subdiv" as one radio pair.
QMenu* subdivMenu(QWidget* parent, const char* name) {
    // The parent owns the menu and the menu owns the group. A QActionGroup is exclusive by
    // default, so checking one entry unchecks the other.
    auto* menu = new QMenu(parent);
    menu->setObjectName(name);
    auto* group = new QActionGroup(menu);
    for (const char* text : {"X- subdiv", "Y- subdiv"}) {
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        group->addAction(a);
    }
    // The order of the two entries is a rule: subdivDirection and editPress address them by index,
    // 0 for "X- subdiv" and 1 for "Y- subdiv".
    menu->actions()[0]->setChecked(true);
    return menu;
}

std::vector<std::pair<double, double>> electrodePlan(const MeshState& mesh) {
    std::vector<std::pair<double, double>> xy;
    for (const datump& e : mesh.MeshElectrodes) xy.emplace_back(e.x, e.y);
    return xy;
}

} // namespace

// Chart1 and PageControl1 must exist before this runs, since the cursor curve and the new tab are
// attached to them. connectEditingControls has to come afterwards because it uses the buttons and
// menus made here.
void Tmshfrm::buildEditingControls(QToolBar* bar) {
    SpeedButton2 = modeButton("SpeedButton2", "Remove rows", "Remove XY row mode");
    SpeedButton3 = modeButton("SpeedButton3", "Add rows", "Add XY row mode");
    SpeedButton7 = modeButton("SpeedButton7", "Move nodes", "edit mesh nodes by mouse");
    PopupMenu1 = subdivMenu(this, "PopupMenu1");
    PopupMenu2 = subdivMenu(this, "PopupMenu2");
    SpeedButton5 = new QToolButton;
    SpeedButton5->setObjectName("SpeedButton5");
    SpeedButton5->setText("Rotate");
    SpeedButton5->setToolTip("Rotate surveys geometry by angle. Angle is set in the box beside.");
    SpeedButton6 = new QToolButton;
    SpeedButton6->setObjectName("SpeedButton6");
    SpeedButton6->setText("Undo rotation");
    SpeedButton6->setToolTip("Undo rotation. Return surveys geometry back.");
    SpeedButton10 = modeButton("SpeedButton10", "Trapezoidal", "Set trapezoidal mesh");
    // Made by modeButton for its right-click policy only: the button opens a dialog and holds no
    // mode, so it must not stay pressed.
    SpeedButton10->setCheckable(false);
    SpeedButton11 = modeButton("SpeedButton11", "Simple grid", "Set simple  mesh");
    SpeedButton11->setCheckable(false);
    for (QToolButton* b : {SpeedButton2, SpeedButton3, SpeedButton7}) bar->addWidget(b);
    bar->addWidget(SpeedButton5);
    bar->addWidget(SpeedButton6);
    bar->addWidget(SpeedButton10);
    bar->addWidget(SpeedButton11);

    // A QCPCurve orders its points by a parameter and not by x, so it can hold vertical lines and
    // several separate segments at once.
    CursorSeries = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    CursorSeries->setName("ChartTool3");
    CursorSeries->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    CursorSeries->setVisible(false);

    Chart2 = new ProjectionChart;
    Chart2->setObjectName("Chart2");
    PageControl1->addTab(Chart2, "XYZ view");

    Trmptrap1 = new Trmptrap(this);
    Tgrdmaker1 = new Tgrdmaker(this);
}

void Tmshfrm::connectEditingControls() {
    const std::pair<QToolButton*, EditMode> modes[] = {
        {SpeedButton2, EditMode::RemoveRow}, {SpeedButton3, EditMode::AddRow}, {SpeedButton7, EditMode::MoveNode}};
    for (const auto& [button, mode] : modes) {
        connect(button, &QToolButton::clicked, this, [this, mode] { toggleEditMode(mode); });
        // PopupMenu3 is not made in buildEditingControls and must exist by now, because the lambda
        // below copies the pointer.
        QMenu* menu = mode == EditMode::RemoveRow ? PopupMenu1 : (mode == EditMode::AddRow ? PopupMenu2 : PopupMenu3);
        connect(button, &QWidget::customContextMenuRequested, this,
                [button, menu](const QPoint& at) { menu->popup(button->mapToGlobal(at)); });
    }
    connect(SpeedButton5, &QToolButton::clicked, this, &Tmshfrm::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &Tmshfrm::SpeedButton6Click);
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { SpeedButton10Click(false); });
    connect(SpeedButton10, &QWidget::customContextMenuRequested, this, [this] { SpeedButton10Click(true); });
    connect(SpeedButton11, &QToolButton::clicked, this, [this] { SpeedButton11Click(false); });
    connect(SpeedButton11, &QWidget::customContextMenuRequested, this, [this] { SpeedButton11Click(true); });
    connect(Chart1, &QCustomPlot::mousePress, this, &Tmshfrm::editPress);
    connect(Chart1, &QCustomPlot::mouseMove, this, &Tmshfrm::editMove);
    connect(Chart1, &QCustomPlot::mouseRelease, this, &Tmshfrm::editRelease);
    // Filling on each switch to the tab lets the view pick up edits made while another tab was in
    // front.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == Chart2) FillXYZView();
    });
}

Tmshfrm::EditMode Tmshfrm::editMode() const { return editMode_; }

// Choosing the active mode again switches it off. Qt has already flipped the clicked button, so
// all three check marks are set afresh from editMode_; setChecked does not emit clicked, so this
// does not call itself again.
void Tmshfrm::toggleEditMode(EditMode mode) {
    editMode_ = editMode_ == mode ? EditMode::None : mode;
    SpeedButton2->setChecked(editMode_ == EditMode::RemoveRow);
    SpeedButton3->setChecked(editMode_ == EditMode::AddRow);
    SpeedButton7->setChecked(editMode_ == EditMode::MoveNode);
    pickedNode_.reset();
    // While a mode is on the mouse edits instead of zooming or panning.
    const bool on = editMode_ != EditMode::None;
    Chart1->setInteractions(on ? QCP::Interactions() : QCP::Interactions(QCP::iRangeDrag | QCP::iRangeZoom));
    // Only leaving the modes wipes the cursor lines; on a change from one mode to another the next
    // mouse move redraws them.
    if (!on) {
        CursorSeries->setVisible(false);
        CursorSeries->data()->clear();
        Chart1->replot();
    }
}

// Gives 0 for "X- subdiv" and 1 for "Y- subdiv". MoveNode would read PopupMenu1 too, so callers
// test for that mode first.
int Tmshfrm::subdivDirection(EditMode mode) const {
    const QMenu* menu = mode == EditMode::AddRow ? PopupMenu2 : PopupMenu1;
    return menu->actions()[1]->isChecked() ? 1 : 0;
}

// Called after XYGrid was changed in place. The logic is told first, so that the redraw and the
// listeners of meshChanged work on its updated state.
void Tmshfrm::afterGridEdit() {
    logic_.MeshEdited();
    drawMesh();
    emit meshChanged();
}

void Tmshfrm::editPress(QMouseEvent* event) {
    const EditMode mode = editMode();
    const double x = Chart1->xAxis->pixelToCoord(event->position().x());
    const double y = Chart1->yAxis->pixelToCoord(event->position().y());
    MeshState& mesh = logic_.mesh();
    if (mode == EditMode::RemoveRow || mode == EditMode::AddRow) {
        QMenu* menu = mode == EditMode::RemoveRow ? PopupMenu1 : PopupMenu2;
        if (event->button() == Qt::LeftButton) {
            // Both edit functions share one signature, so a single pointer serves either mode. A
            // false result counts as "nothing changed" and brings neither redraw nor signal.
            auto edit = mode == EditMode::RemoveRow ? &RemoveXYRow : &AddXYRow;
            const RowDirection dir = subdivDirection(mode) == 0 ? RowDirection::Lines : RowDirection::Rows;
            if (edit(mesh.XYGrid, mesh.MeshAxisAngle1, mesh.MeshAxisAngle2, dir, x, y)) afterGridEdit();
        } else if (event->button() == Qt::RightButton) {
            // A right click flips the direction by checking the other entry. The lines are redrawn
            // here because the mouse has not moved, and they would otherwise still show the old
            // direction.
            menu->actions()[subdivDirection(mode) == 0 ? 1 : 0]->setChecked(true);
            drawCursorLines(event->position());
        }
    }
    // Every press drops an earlier pick, so pressing another button in the middle of a drag
    // cancels it.
    pickedNode_.reset();
    if (mode == EditMode::MoveNode && event->button() == Qt::LeftButton) {
        // PickNode is given the mouse in pixels and this conversion for the nodes, so the two are
        // compared on the screen and not in survey units.
        auto toPixel = [this](double px, double py) {
            return std::make_pair(Chart1->xAxis->coordToPixel(px), Chart1->yAxis->coordToPixel(py));
        };
        pickedNode_ = PickNode(mesh.XYGrid, toPixel, event->position().x(), event->position().y());
    }
}

void Tmshfrm::editMove(QMouseEvent* event) {
    if (editMode() != EditMode::None) drawCursorLines(event->position());
}

// Completes a node drag. The pick is copied and cleared first, so each early return below leaves
// nothing behind for a later release.
void Tmshfrm::editRelease(QMouseEvent* event) {
    const auto picked = pickedNode_;
    pickedNode_.reset();
    if (editMode() != EditMode::MoveNode || !picked) return;
    ararofcomplexM& grid = logic_.mesh().XYGrid;
    const auto [i, j] = *picked;
    // The indexes date from the press; they are checked against the grid as it is now, before
    // anything is read through them.
    if (i >= grid.size() || j >= grid[i].size()) return;
    const double x = Chart1->xAxis->pixelToCoord(event->position().x());
    const double y = Chart1->yAxis->pixelToCoord(event->position().y());
    // A drop outside the node's box is ignored. The grid was not touched during the drag, so there
    // is nothing to restore.
    if (!NodeDropBoxOf(grid, i, j).contains(x, y)) return;
    grid[i][j] = {x, y};
    afterGridEdit();
}

// Through the mouse, a line along the second mesh direction (the node line "X- subdiv" works on),
// along the first ("Y- subdiv"), or both while nodes are moved; an angle a of the boxes runs
// along (cos a, -sin a) as in the direction preview.
void Tmshfrm::drawCursorLines(const QPointF& mouse) {
    const EditMode mode = editMode();
    const double a1 = editValue(logic_.controls.AxisAngleX), a2 = editValue(logic_.controls.AxisAngleY);
    QVector<double> t, xs, ys;
    // If either angle box yields NoValue the vectors stay empty, and the code below then clears
    // and hides the curve.
    if (mode != EditMode::None && a1 != NoValue && a2 != NoValue) {
        const double x = Chart1->xAxis->pixelToCoord(mouse.x()), y = Chart1->yAxis->pixelToCoord(mouse.y());
        // A NaN point breaks the curve; without it the end of the first line would be joined to
        // the start of the second.
        const double gap = std::numeric_limits<double>::quiet_NaN();
        auto line = [&](double degrees) {
            // Each line reaches 1e7 units to both sides of the mouse. For 30 degrees dx is about
            // 8.66e6 and dy is -5e6, so it falls to the right; for 90 degrees it is vertical.
            const double r = degrees * M_PI / 180.0, dx = std::cos(r) * 1e7, dy = -std::sin(r) * 1e7;
            for (const auto& [px, py] : {std::pair{x - dx, y - dy}, std::pair{x + dx, y + dy}, std::pair{gap, gap}}) {
                // The parameter is the running index, 0 to 5 for two lines, which is what allows
                // setData below to be told that the data is already sorted.
                t << t.size();
                xs << px;
                ys << py;
            }
        };
        if (mode == EditMode::MoveNode || subdivDirection(mode) == 0) line(a2);
        if (mode == EditMode::MoveNode || subdivDirection(mode) == 1) line(a1);
    }
    CursorSeries->setData(t, xs, ys, true);
    CursorSeries->setVisible(!t.isEmpty());
    // A queued replot merges the requests of a burst of mouse moves into fewer repaints.
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// Each line takes three points, counting its NaN gap: 6 points while moving nodes give 2, 3 points
// in a row mode give 1.
int Tmshfrm::cursorLineCount() const { return CursorSeries->visible() ? CursorSeries->dataCount() / 3 : 0; }

void Tmshfrm::SpeedButton5Click() {
    SetTopoMap(false); // the picture was drawn for the plan as it stood
    logic_.controls.SurveyRotation = Edit10->text().toStdString();
    // The signal goes out only when runGuarded reports success, while the map has been switched
    // off either way.
    if (runGuarded([this] { logic_.RotateSurvey(logic_.controls.SurveyRotation); })) emit meshChanged();
}

void Tmshfrm::SpeedButton6Click() {
    SetTopoMap(false);
    if (runGuarded([this] { logic_.UndoRotation(); })) emit meshChanged();
}

// The common course of both tools. A right click offers removal, asking only if there is an
// alternative mesh; a left click prepares the dialog, runs it modally and takes its rows only once
// accepted. `rows` is called inside runGuarded, so a failure while building them is handled like
// one in the logic.
void Tmshfrm::runMeshTool(bool rightButton, const QString& removeQuestion, QDialog* tool,
                          const std::function<void()>& prepare, const std::function<ararofdoubleM()>& rows) {
    if (rightButton) {
        if (logic_.HasAlternativeMesh() && askYesNo(removeQuestion) && runGuarded([this] { logic_.RemoveAlternativeMesh(); }))
            emit meshChanged();
        return;
    }
    prepare();
    if (tool->exec() != QDialog::Accepted) return;
    if (runGuarded([&] { logic_.UseAlternativeMesh(rows()); })) emit meshChanged();
}

// The lambdas hold `editor` by reference, which works because runMeshTool calls them before it
// returns. The electrodes are handed over anew at each opening, as the plan may have changed since
// the last one.
void Tmshfrm::SpeedButton10Click(bool rightButton) {
    TrapEditor& editor = Trmptrap1->editor();
    runMeshTool(
        rightButton, "Remove trapezoidal mesh?", Trmptrap1,
        [&] {
            editor.SetElectrodes(electrodePlan(logic_.mesh()));
            Trmptrap1->ShowPoints();
        },
        [&] { return editor.LineGeometryRows(); });
}

void Tmshfrm::SpeedButton11Click(bool rightButton) {
    GridMaker& maker = Tgrdmaker1->maker();
    runMeshTool(
        rightButton, "Remove grid mesh?", Tgrdmaker1,
        [&] {
            // The electrodes go in before the drawing, so that the dialog opens on the current
            // plan.
            maker.SetElectrodes(electrodePlan(logic_.mesh()));
            Tgrdmaker1->DrawPoints();
        },
        [&] { return maker.LineGeometryRows(); });
}

void Tmshfrm::FillXYZView() {
    MeshState& mesh = logic_.mesh();
    // Every electrode, not the mesh's list of plan positions, which keeps one electrode per
    // borehole. Until a mesh gave the electrodes their z (positive down) the depth in the file
    // (negative for a buried electrode) places them.
    const aelc& electrodes = logic_.survey().Electrodes;
    // One nonzero z is enough to use z for all electrodes. Otherwise the sign of the depth is
    // turned: a depth of -3 is drawn at 3, positive down.
    const bool placed = std::any_of(electrodes.begin(), electrodes.end(), [](const elec& e) { return e.z != 0.0; });
    std::vector<ProjectionChart::Point> points;
    for (const elec& e : electrodes)
        if (e.remote != RemoteInfinite) points.push_back({e.x, e.y, placed ? e.z : -e.depth, QColor(255, 0, 0)});
    std::vector<std::array<double, 3>> wire;
    // Besides drawing, this stores new NodeDepths in the mesh state. With no grid, or when the
    // levels fail, `wire` stays empty and setPolyline below replaces the earlier outline with
    // nothing.
    if (!mesh.XYGrid.empty() && runGuarded([&] {
            mesh.NodeDepths = BuildZLevels(mesh, logic_.controls, logic_, mesh.XYGrid, logic_.controls.ZRowCount,
                                           editValue(logic_.controls.ZStartHeight), editValue(logic_.controls.ZIncrement));
        }))
        wire = MeshOutline3D(mesh.XYGrid, mesh.NodeDepths);
    Chart2->setPoints(std::move(points));
    Chart2->setPolyline(std::move(wire));
}

} // namespace qv
