// The model section of the main window: its pane under the data area, what it asks of the 3D
// model ("Automatic" range, whether a logarithmic scale is offered), the plane it shows after
// every open, the edits it hands back to the model, and the keys it gets from the window. The two
// data panes above it line up with it when its "Model setup" changes its margins.
#include "app/ui/main_window.h"

#include "app/ui/user_prompts.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/model_setup_dialog.h"
#include "charts/ui/pseudo_section_2d.h"
#include "view3d/model_data.h"

#include <QKeyEvent>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

namespace qv {

namespace {

bool validParam(int p) {
    return p == 0 || p == 1;
}

} // namespace

void TripMainForm::createModelSection() {
    // The data charts join the upper pane of this splitter with the main-window data views.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName("abcBiSplit4");
    auto* dataPane = new QWidget(split);
    dataPane->setObjectName("abcSplitPane11");
    auto* paneSplit = new QSplitter(Qt::Vertical, dataPane);
    paneSplit->setObjectName("abcBiSplit1");
    PseudoSection2d1 = new TPseudoSection2d(paneSplit);
    PseudoSection2d1->setObjectName("PseudoSection2d1");
    PseudoSection2d2 = new TPseudoSection2d(paneSplit);
    PseudoSection2d2->setObjectName("PseudoSection2d2");
    auto* dataLayout = new QVBoxLayout(dataPane);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->addWidget(paneSplit);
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
        storeModelPlane();
        AutoColorRange(m, p);
        lower = m.ParamRange[p].re;
        upper = m.ParamRange[p].im;
        chargeability = p == ParamIp;
        return true;
    };
    // Edits reach the model at once, so that saving or another plane keeps them; the 3D view
    // shows them, and the section's colour scale, which it is coloured by.
    section.OnAfterChangingParameter = [this] { sectionEdited(); };
    section.OnAfterChangeCB = [this] { sectionColourScaleChanged(); };
    // "Apply" of "Model setup", on this section or on a floating window's, lines the data panes up.
    QPointer<TripMainForm> self(this);
    TSetupfrm::MainPaneMargins = [self](int left, int right) {
        if (self) self->alignDataPanes(left, right);
    };
}

void TripMainForm::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event->key());
    QMainWindow::keyPressEvent(event);
}

void TripMainForm::FormKeyDown(int key) {
    if (!CalculationRunning()) TModelSection2d1->KeyDown(key);
}

void TripMainForm::alignDataPanes(int left, int right) {
    for (TPseudoSection2d* pane : {PseudoSection2d1, PseudoSection2d2}) {
        pane->data().Margins.left = left;
        pane->data().Margins.right = right;
        QMargins m = pane->axisRect()->margins();
        m.setLeft(left);
        m.setRight(right);
        pane->axisRect()->setMargins(m);
        pane->replot();
    }
}

} // namespace qv
