// The 3D view of the main window: the window's two columns (the plan pane above the 3D chart
// `Chart3` on the left, the data and model sections on the right), the drawing of the model hooked
// into the chart (coloured by the model section's colour scale), the redraw requests, and the view
// settings that travel in the project.
#include "app/ui/main_window.h"

#include "app/ui/pipeline_ui.h"
#include "charts/ui/model_section_2d.h"
#include "core/style_text.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "view3d/section_color_source.h"
#include "layout/ui/borehole_column_painter.h"
#include "layout/ui/view_backgrounds.h"
#include "view3d/ui/borehole_overlays.h"
#include "view3d/ui/chart3d.h"
#include "view3d/isosurfaces.h"
#include "view3d/ui/mode_passes.h"
#include "view3d/ui/model_scene.h"
#include "view3d/view_state_file.h"

#include <QSplitter>
#include <QVBoxLayout>

#include <utility>

namespace qv {

void TripMainForm::createView3D() {
    // The window's layout: the plan and 3D pseudo-section pane above the 3D model view on the left,
    // the data sections and the model section (abcBiSplit4) on the right.
    QWidget* sections = takeCentralWidget();
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName("abcBiSplit2");
    auto* leftPane = new QWidget(split);
    leftPane->setObjectName("abcSplitPane3");
    auto* rightPane = new QWidget(split);
    rightPane->setObjectName("abcSplitPane4");
    auto* leftSplit = new QSplitter(Qt::Vertical, leftPane);
    leftSplit->setObjectName("abcBiSplit3");
    auto* planPane = new QWidget(leftSplit);
    planPane->setObjectName("abcSplitPane5");
    auto* pane = new QWidget(leftSplit);
    pane->setObjectName("abcSplitPane10");
    Chart3 = new Chart3D(pane);
    Chart3->setObjectName("Chart3");
    // Halves to start with (the sizes are weights until the window has its size); the 3D chart
    // has no preferred size of its own.
    for (QSplitter* s : {split, leftSplit}) {
        s->setStretchFactor(0, 1);
        s->setStretchFactor(1, 1);
        s->setSizes({1000, 1000});
    }
    for (auto [outer, inner] :
         {std::pair<QWidget*, QWidget*>{leftPane, leftSplit}, {pane, Chart3}, {rightPane, sections}}) {
        if (!inner) continue;
        auto* layout = new QVBoxLayout(outer);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(inner);
        inner->show(); // the sections' splitter was hidden when it left the window's centre
    }
    setCentralWidget(split);

    // Init3DView: the drawing of the model becomes the chart's after-draw handler.
    sectionColors_ = std::make_unique<ModelSectionColorSource>(TModelSection2d1->data());
    scene3d_ = std::make_unique<ModelScene3D>(*Chart3, appState_.model, appState_.view3d,
                                              appState_.project.View3D, *sectionColors_);
    modePasses3d_ = std::make_unique<ModelModePasses>(*scene3d_);
    modePasses3d_->HalfSpaceValue = [this](int k) { return TModelSection2d1->data().ColumnParam(k); };
    boreholes3d_ = std::make_unique<BoreholeOverlays3D>(*scene3d_, appState_.project.Boreholes,
                                                        appState_.project.XYBackground);
    boreholes3d_->LayerBrush = [](int pattern, TColor colour) { return LayerBrush(pattern, colour); };
    boreholes3d_->PlanPicture = [this] { return viewBackgrounds_ ? viewBackgrounds_->planPicture() : QImage(); };
    pipelineUi_->meshBounds = Chart3;
    connect(mshfrm_.get(), &Tmshfrm::meshChanged, this, &TripMainForm::Draw3DModel);
    apply3DViewSettings();
}

void TripMainForm::Draw3DModel() {
    if (!scene3d_) return;
    // The main window asks for a drawing after the model, the parameter or the colours changed:
    // the isosurfaces follow the model they are shown with.
    if (appState_.view3d.ViewMode == ViewModeIsosurface) BuildIsosurfaces(appState_.model, appState_.view3d);
    scene3d_->Draw3DModel();
}

void TripMainForm::apply3DViewSettings() {
    const ProjectSettings& p = appState_.project;
    Chart3->SetZoom(p.Model3DZoom);
    Chart3->SetRotation(p.Model3DRotation);
    Chart3->SetElevation(p.Model3DElevation);
    Chart3->SetEqualAxisScale(p.View3D.EqualAxisScale3D);
    // Left, bottom, depth; an empty or damaged text keeps the axis as it is.
    AxisStyle* axes[3] = {&Chart3->LeftAxis, &Chart3->BottomAxis, &Chart3->DepthAxis};
    for (int a = 0; a < 3; ++a)
        if (!p.Model3DAxisStyles[a].empty()) ApplyAxisStyleText(*axes[a], p.Model3DAxisStyles[a], true);

    // The display mode and its settings; the views of the previous model go.
    View3DState& view = appState_.view3d;
    ApplyViewFileSettings(p.View3D, view);
    // The project keeps the 3D view's "Blank cells" as "Blanking cut".
    view.HideBlankedCells = p.BlankingCut ? 1 : 0;
    modePasses3d_->ResetCellCentres();
    Draw3DModel();
}

void TripMainForm::store3DViewSettings() {
    ProjectSettings& p = appState_.project;
    p.Model3DZoom = Chart3->Zoom();
    p.Model3DRotation = Chart3->Rotation();
    p.Model3DElevation = Chart3->Elevation();
    p.View3D.EqualAxisScale3D = Chart3->EqualAxisScale();
    const AxisStyle* axes[3] = {&Chart3->LeftAxis, &Chart3->BottomAxis, &Chart3->DepthAxis};
    for (int a = 0; a < 3; ++a)
        p.Model3DAxisStyles[a] = AxisStyleText(*axes[a]);
    StoreViewFileSettings(appState_.view3d, p.View3D);
    p.BlankingCut = appState_.view3d.HideBlankedCells != 0;
}

} // namespace qv
