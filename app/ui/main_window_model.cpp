// The model section of the main window: its pane under the data area, what it asks of the 3D
// model ("Automatic" range, whether a logarithmic scale is offered), and the plane it shows after
// every open.
#include "app/ui/trip_main_form.h"

#include "app/ui/user_prompts.h"
#include "charts/ui/model_section_2d.h"
#include "view3d/model_data.h"
#include "view3d/model_planes.h"

#include <QSplitter>

#include <algorithm>

namespace qv {

namespace {

bool validParam(int p) {
    return p == 0 || p == 1;
}

/// The plane's cells as the section's mesh has them: one column per cell column, one value per row.
template <class T> bool fitsSection(const std::vector<std::vector<T>>& plane, const ModelSectionData& d) {
    return static_cast<int>(plane.size()) == d.MaxCol + 1 &&
           std::all_of(plane.begin(), plane.end(),
                       [&](const auto& c) { return static_cast<int>(c.size()) == d.MaxRow + 1; });
}

} // namespace

void TripMainForm::createModelSection() {
    // The data charts join the upper pane of this splitter with the main-window data views.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName("abcBiSplit4");
    auto* dataPane = new QWidget(split);
    dataPane->setObjectName("abcSplitPane11");
    TModelSection2d1 = new TTModelSection2d(split);
    TModelSection2d1->setObjectName("TModelSection2d1");
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    setCentralWidget(split);

    TTModelSection2d& section = *TModelSection2d1;
    section.data().ScaleMode = 1;
    section.ShowMessage = [this](const QString& text) { prompts_->showMessage(text); };
    section.LogScaleAllowed = [this] {
        const ModelState& m = appState_.model;
        return validParam(m.CurParam) && m.ParamLogAllowed[m.CurParam] != 0;
    };
    // "Automatic": the shown plane goes back into the model, whose whole range is then taken.
    section.AutomaticRangeSource = [this](double& lower, double& upper, bool& chargeability) {
        ModelState& m = appState_.model;
        const int p = m.CurParam;
        if (!validParam(p) || m.ParamModel[p].empty()) return false;
        const ModelSectionData& d = TModelSection2d1->data();
        if (!d.Layers.empty()) SetPlaneDouble(m.PlaneDir, m.PlaneRow, m.ParamModel[p], d.Layers[0]);
        AutoColorRange(m, p);
        lower = m.ParamRange[p].re;
        upper = m.ParamRange[p].im;
        chargeability = p == ParamIp;
        return true;
    };
}

void TripMainForm::showModelPlane() {
    const ModelState& m = appState_.model;
    const int p = m.CurParam;
    if (!validParam(p) || m.ModelNodes.empty() || m.ParamModel[p].empty() || m.ParamCellLimits[p].empty())
        return;
    TTModelSection2d& section = *TModelSection2d1;
    ararofcomplexM nodes;
    GetNodePlane(m.PlaneDir, m.PlaneRow, m.ModelNodes, nodes);
    if (!section.SetMesh(nodes, 1)) return;
    ModelSectionData& d = section.data();
    ararofdoubleM values;
    GetPlaneDouble(m.PlaneDir, m.PlaneRow, m.ParamModel[p], values);
    if (fitsSection(values, d)) d.Layers[0] = std::move(values);
    ararofcomplexM limits;
    GetPlaneComplex(m.PlaneDir, m.PlaneRow, m.ParamCellLimits[p], limits);
    if (fitsSection(limits, d)) d.CellLimits = std::move(limits);
    // A range that cannot be drawn (not yet set) leaves the section's own.
    d.SetColorRange(m.ParamRange[p].re, m.ParamRange[p].im);
    section.PlaneDir = m.PlaneDir;
    section.ClearImage();
}

} // namespace qv
