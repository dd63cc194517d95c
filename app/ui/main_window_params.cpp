// The toolbar's "Resistivity mode" and "Chargeability mode": which of the two model parameters the
// model section, the 3D view and the data views show. Shown only for surveys that hold both.
#include "app/ui/main_window.h"

#include "app/data_views.h"
#include "common/no_value.h"
#include "core/channels.h"
#include "core/number_text.h"
#include "view3d/ui/view3d_settings_window.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>

#include <algorithm>

namespace qv {

void TripMainForm::createParameterButtons() {
    auto* toolbar = findChild<QToolBar*>("dfsToolBar1");
    SpeedButton5 = toolbar->addAction("Resistivity mode", this, &TripMainForm::SpeedButton5Click);
    SpeedButton5->setObjectName("SpeedButton5");
    SpeedButton7 = toolbar->addAction("Chargeability mode", this, &TripMainForm::SpeedButton7Click);
    SpeedButton7->setObjectName("SpeedButton7");
    for (QAction* button : {SpeedButton5, SpeedButton7}) {
        button->setCheckable(true);
        button->setVisible(false);
    }
}

void TripMainForm::updateParameterButtons() {
    const ModelState& m = appState_.model;
    const bool both = m.ParamPresent[ParamResistivity] != 0 && m.ParamPresent[ParamIp] != 0;
    SpeedButton5->setVisible(both);
    SpeedButton7->setVisible(both);
    SpeedButton5->setChecked(m.CurParam == ParamResistivity);
    SpeedButton7->setChecked(m.CurParam == ParamIp);
}

void TripMainForm::SpeedButton5Click() { switchParameter(ParamResistivity); }
void TripMainForm::SpeedButton7Click() { switchParameter(ParamIp); }

void TripMainForm::switchParameter(int target) {
    ModelState& m = appState_.model;
    if (!appState_.mesh.XYGrid.empty() && m.CurParam != target && !CalculationRunning()) {
        // The working data and the shown plane go back where they belong before the other
        // parameter is shown.
        if (ChannelCombo(appState_.survey, m.CurParam).visible)
            StoreChannel(appState_.survey, m, appState_.project.ActiveChannelIndex);
        // Each parameter keeps its own chart settings; the section takes the target's look.
        SaveViewSettings();
        ShowParamPlane(-1);
        for (auto& surfaces : appState_.view3d.IsoSurfaces) surfaces.clear();
        m.CurParam = target;
        RestoreViewSettings();
        // The editing cursor value is the shown parameter's own: one never painted with starts
        // from its background, as the first plane does, never from the other parameter's value.
        double& cursor = m.ParamMarkerValue[static_cast<std::size_t>(target)];
        if (isNoValue(cursor)) cursor = m.StartModelValues[static_cast<std::size_t>(target)].re;
        const complex bounds = m.ParamBounds[static_cast<std::size_t>(target)];
        if (bounds.re <= bounds.im) cursor = std::clamp(cursor, bounds.re, bounds.im);
        m.CurParam = -1;
        ShowParamPlane(target);
        if (m.CurParam == -1) m.CurParam = target; // a parameter without a model shows no plane
        frm3dset_->OnSectionChanged();
        SwitchParameterView(target);
        StatusPanel(6)->setText(QString::fromStdString(
            MisfitStatusText(appState_.project.RmsPerParam[static_cast<std::size_t>(target)], 0, target, valueOptions())));
    }
    // A click on the button already down leaves it down.
    updateParameterButtons();
}

} // namespace qv
