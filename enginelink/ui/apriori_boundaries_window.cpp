/*
 * Lets the user outline an area on one mesh level at a time and turns it into a mask of plan
 * cells. The level on show lives in a working polygon and mask: loadLevel fills them from the
 * per-level arrays, and storeLevel writes them back when a polygon closes, the whole plane is
 * taken or the level is about to change. The plan chart draws the working copy, while the 3D chart
 * reads the per-level arrays, so an edit must be stored before that chart is repainted. Showing
 * the window restarts this cycle from the arrays the caller filled.
 */
#include "enginelink/ui/apriori_boundaries_window.h"

#include "enginelink/apriori_boundaries.h"
#include "enginelink/ui/plan_polygon_editor.h"
#include "view3d/ui/canvas_primitives.h"
#include "view3d/ui/chart3d.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

constexpr TColor Silver = rgbColor(192, 192, 192);
constexpr TColor Blue = rgbColor(0, 0, 255);

} // namespace

TFormcont1::TFormcont1(QWidget* parent) : QDialog(parent) {
    setObjectName("Formcont1");
    setWindowTitle("Set apriori boundaries ");
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    SpeedButton1 = PlanToolButton(this, "SpeedButton1", "Draw", "Add user defined polygon");
    SpeedButton1->setCheckable(true);
    SpeedButton2 = PlanToolButton(this, "SpeedButton2", "Whole plane", "Add whole plane");
    SpeedButton3 = PlanToolButton(this, "SpeedButton3", "Remove", "Remove current boundary");
    SpeedButton4 = PlanToolButton(this, "SpeedButton4", "Copy and close", "Copy boundaries to project and close");
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setToolTip("Caurrent boundary index");
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpinEdit1, Label1})
        bar->addWidget(w);
    bar->addStretch();
    layout->addLayout(bar);
    abcBiSplit1 = new QSplitter(Qt::Horizontal, this);
    abcBiSplit1->setObjectName("abcBiSplit1");
    Chart1 = new PlanPolygonEditor(abcBiSplit1);
    Chart1->setObjectName("Chart1");
    Chart3 = new Chart3D(abcBiSplit1);
    Chart3->setObjectName("Chart3");
    Chart3->BottomAxis.title = "x";
    Chart3->DepthAxis.title = " y";
    Chart3->LeftAxis.title = "z ";
    Chart3->Shininess = 0.05;
    // Seen from above at an angle: the marked planes are horizontal.
    Chart3->SetRotation(20.0);
    Chart3->SetElevation(35.0);
    Chart3->OnAfterDraw = [this](GLCanvas3D& canvas) { Chart3AfterDraw(canvas); };
    // Tracking delivers mouse moves without a pressed button; the event filter needs them to give
    // the chart the focus on mere hovering.
    Chart3->setMouseTracking(true);
    Chart3->setFocusPolicy(Qt::StrongFocus);
    Chart3->installEventFilter(this);
    abcBiSplit1->setSizes({1000, 1000});
    layout->addWidget(abcBiSplit1, 1);

    connect(SpeedButton1, &QToolButton::clicked, this, &TFormcont1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFormcont1::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFormcont1::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TFormcont1::SpeedButton4Click);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TFormcont1::SpinEdit1Change);
    connect(Chart1, &PlanPolygonEditor::polygonClosed, this, &TFormcont1::polygonClosed);
    // setChecked raises toggled but not clicked, so following the editor's state does not run
    // SpeedButton1Click again.
    connect(Chart1, &PlanPolygonEditor::drawingChanged, SpeedButton1, &QToolButton::setChecked);
}

// The arrays are read here, so they must be filled before the window is shown. The set-up runs
// ahead of the base handler.
void TFormcont1::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

bool TFormcont1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Chart3 && event->type() == QEvent::MouseMove) Chart3->setFocus();
    return QDialog::eventFilter(watched, event);
}

// The nodes go in first because fitAxes takes its range from the nodes the editor holds.
void TFormcont1::FitAxes() {
    Chart1->setPlanNodes(LevelPlanNodes(Nodes, level_));
    Chart1->fitAxes();
}

void TFormcont1::DrawBoundary() { Chart1->showClosedPolygon(polygon_, mask_); }

void TFormcont1::FormShow() {
    // Ends a drawing left open when the window was last closed, so the new session starts with
    // zooming and panning on.
    Chart1->setDrawing(false);
    FitBoundariesToNodes(Boundaries, BoundaryMask, Nodes);
    const int levels = NodeLevelCount(Nodes);
    // Only inner levels carry a boundary: the surface and the bottom of the mesh have no cells
    // on both sides.
    const bool editable = levels >= 3;
    // With five levels (0 to 4) the box runs from 1 to 3. With two levels it is pinned to 0 and
    // the editing controls are disabled.
    level_ = editable ? 1 : 0;
    {
        // level_ is already the new level here, but polygon_ and mask_ still hold the previous
        // session's data. An unblocked change would reach SpinEdit1Change, whose storeLevel would
        // write that old data over what the caller supplied.
        const QSignalBlocker block(SpinEdit1);
        SpinEdit1->setRange(editable ? 1 : 0, editable ? levels - 2 : 0);
        SpinEdit1->setValue(level_);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton1, SpeedButton2, SpeedButton3, SpinEdit1})
        w->setEnabled(editable);
    loadLevel(level_);

    // Start values beyond any real coordinate: the first node replaces both ends. If there are no
    // nodes, lo stays at 1e30 and the test below leaves the axes alone.
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (const araroffloat3dM& row : Nodes)
        for (const aroffloat3dM& column : row)
            for (const float3d& n : column) {
                const double v[3] = {n.x, n.y, n.z};
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], v[a]);
                    hi[a] = std::max(hi[a], v[a]);
                }
            }
    if (lo[0] < 1e20) {
        Chart3D::SetAxisRange(Chart3->BottomAxis, lo[0], hi[0]);
        Chart3D::SetAxisRange(Chart3->DepthAxis, lo[1], hi[1]);
        Chart3D::SetAxisRange(Chart3->LeftAxis, lo[2], hi[2]);
    }
    Chart3->SetZoom(50);
    Chart3->Repaint();
}

// Replaces the working copy without saving it, so a caller that leaves an edited level must call
// storeLevel first. A level that the arrays do not reach loads as empty.
void TFormcont1::loadLevel(int level) {
    level_ = level;
    // A negative level would wrap to a huge index in the unsigned conversion, hence the floor at
    // 0.
    const std::size_t k = static_cast<std::size_t>(std::max(level, 0));
    polygon_ = k < Boundaries.size() ? Boundaries[k] : arofcomplexM{};
    mask_ = k < BoundaryMask.size() ? BoundaryMask[k] : ararofboolM{};
    FitAxes();
    DrawBoundary();
    Label1->setText(QString::fromStdString(LevelDepthText(Nodes, level_)));
}

// Level 0 is never written, as it is no inner level. Both arrays must reach the index before
// either is touched, so a polygon is not stored without its mask.
void TFormcont1::storeLevel() {
    const std::size_t k = static_cast<std::size_t>(std::max(level_, 0));
    if (level_ < 1 || k >= Boundaries.size() || k >= BoundaryMask.size()) return;
    Boundaries[k] = polygon_;
    BoundaryMask[k] = mask_;
}

void TFormcont1::SpinEdit1Change(int value) {
    const int levels = NodeLevelCount(Nodes);
    if (levels < 3) return;
    Chart1->setDrawing(false);
    // The order matters: storeLevel still writes to the old level_, and loadLevel then moves on.
    // Going from 2 to 3 puts the working copy into entry 2 before entry 3 is read. A half-drawn
    // line is lost, since polygon_ changes only when a polygon closes.
    storeLevel();
    loadLevel(std::clamp(value, 1, levels - 2));
}

void TFormcont1::SpeedButton1Click() {
    // The editor's state decides, not the button's check mark, which merely follows through
    // drawingChanged. polygon_ is kept while drawing, so giving up brings the old boundary back.
    const bool on = !Chart1->drawing();
    Chart1->setDrawing(on);
    // Left without closing: the level's boundary shows again.
    on ? Chart1->setInsideMask({}) : DrawBoundary();
}

void TFormcont1::polygonClosed(const arofcomplexM& polygon) {
    // The argument refers to the editor's own line, which DrawBoundary replaces further down, so
    // it has to be copied first.
    polygon_ = polygon;
    mask_ = LevelMask(polygon_, Nodes, level_);
    storeLevel();
    DrawBoundary();
    Chart3->Repaint();
}

void TFormcont1::SpeedButton2Click() {
    // The button is disabled on a mesh without inner levels, but the method is public and needs
    // its own guard.
    if (level_ < 1) return;
    Chart1->setDrawing(false);
    polygon_ = WholePlaneOutline(Nodes, level_);
    mask_ = LevelMask(polygon_, Nodes, level_);
    storeLevel();
    DrawBoundary();
    Chart3->Repaint();
}

void TFormcont1::SpeedButton3Click() {
    Chart1->setDrawing(false);
    // Only the polygon is emptied. The mask may stay behind, because both charts ignore the mask
    // of a level with an empty polygon; SpeedButton4Click deals with such leftovers before
    // accepting.
    polygon_.clear();
    const std::size_t k = static_cast<std::size_t>(std::max(level_, 0));
    if (level_ >= 1 && k < Boundaries.size()) Boundaries[k].clear();
    DrawBoundary();
    Chart3->Repaint();
}

void TFormcont1::SpeedButton4Click() {
    Chart1->setDrawing(false);
    // The working copy needs no storing here: closing, filling and removing have each updated the
    // arrays already.
    DropMasksWithoutPolygon(Boundaries, BoundaryMask);
    accept();
}

void TFormcont1::Chart3AfterDraw(GLCanvas3D& canvas) {
    const int levels = NodeLevelCount(Nodes);
    // A box needs at least two nodes each way. The sizes of the first row and the level count are
    // then used for the whole grid, so it must be rectangular and equally deep.
    if (levels < 1 || Nodes.size() < 2 || Nodes[0].size() < 2) return;
    const ChartAxes3D& axes = Chart3->frameLayout().axes;
    // Canvas position (x right, y down, z away) of node (i, j, k).
    auto at = [&](std::size_t i, std::size_t j, std::size_t k) {
        const float3d& p = Nodes[i][j][k];
        return float3d{axes.Bottom.Position(p.x), axes.Left.Position(p.z), axes.Depth.Position(p.y), 0.0, 0};
    };
    const std::size_t li = Nodes.size() - 1, lj = Nodes[0].size() - 1, lk = static_cast<std::size_t>(levels - 1);

    // The mesh box: the outline of the top and bottom levels and the four corner columns.
    canvas.Pen = CanvasPen{Blue, 1, CanvasPenStyle::Solid};
    canvas.ApplyPen();
    auto line = [&](const float3d& a, const float3d& b) {
        canvas.MoveTo3D(a.x, a.y, a.z);
        canvas.LineTo3D(b.x, b.y, b.z);
    };
    // The edges run from node to node rather than corner to corner, so they follow uneven node
    // positions. With 4 by 3 nodes, a level takes 6 segments along i and 4 along j.
    for (std::size_t k : {std::size_t{0}, lk}) {
        for (std::size_t i = 0; i < li; ++i) {
            line(at(i, 0, k), at(i + 1, 0, k));
            line(at(i, lj, k), at(i + 1, lj, k));
        }
        for (std::size_t j = 0; j < lj; ++j) {
            line(at(0, j, k), at(0, j + 1, k));
            line(at(li, j, k), at(li, j + 1, k));
        }
    }
    for (std::size_t i : {std::size_t{0}, li})
        for (std::size_t j : {std::size_t{0}, lj})
            for (std::size_t k = 0; k < lk; ++k) line(at(i, j, k), at(i, j, k + 1));

    canvas.Pen.style = CanvasPenStyle::Clear;
    canvas.Brush = CanvasBrush{};
    canvas.Brush.color = Silver;
    // The limit lk keeps boundary arrays that are longer than the mesh from indexing past its
    // nodes; the loops over the mask are bounded by li and lj for the same reason.
    for (std::size_t k = 0; k < Boundaries.size() && k < BoundaryMask.size() && k <= lk; ++k) {
        if (Boundaries[k].empty()) continue;
        const ararofboolM& mask = BoundaryMask[k];
        for (std::size_t i = 0; i < mask.size() && i < li; ++i)
            for (std::size_t j = 0; j < mask[i].size() && j < lj; ++j) {
                if (!mask[i][j]) continue;
                const float3d& n0 = Nodes[i][j][k];
                const float3d& n1 = Nodes[i + 1][j][k];
                const float3d& n3 = Nodes[i][j + 1][k];
                // Counter-clockwise corners in plan face the other way in canvas coordinates.
                const double cross = (n1.x - n0.x) * (n3.y - n0.y) - (n1.y - n0.y) * (n3.x - n0.x);
                const float3d a = at(i, j, k), b = at(i + 1, j, k), c = at(i + 1, j + 1, k), d = at(i, j + 1, k);
                if (cross > 0)
                    DrawFlatQuad(canvas, a, b, c, d, {-1.0, -1.0, -1.0});
                else
                    DrawFlatQuad(canvas, d, c, b, a, {1.0, 1.0, 1.0});
            }
    }
}

} // namespace qv
