// The display options of the data views: the "Data" menu under "Options", the toolbar's line and
// level selectors and the number of neighbouring levels of the plan map. Each command changes one
// element of the view state and redraws exactly the views that show it.
#include "app/ui/main_window.h"

#include "app/data_views.h"
#include "app/ui/menu_items.h"
#include "app/ui/menu_tracker.h"
#include "app/ui/user_prompts.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/pseudo_section_2d.h"
#include "core/plotting_positions.h"
#include "view3d/plane_display.h"
#include "charts/ui/projection_chart.h"
#include "qc/ui/data_table_window.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>

namespace qv {

namespace {

QAction* addCheckItem(QMenu* menu, const QString& caption, const char* name) {
    QAction* item = AddMenuItem(menu, caption, name, true);
    // The options are switched several at a time: the menu stays open.
    SetMenuTag(item, KeepMenuOpenTag);
    return item;
}

} // namespace

void TripMainForm::createDataMenu() {
    Data1 = AddSubmenu(Options1, "Data", "Data1");
    Pseudosection1 = addCheckItem(Data1, "Pseudosection", "Pseudosection1");
    Graphicsplot1 = addCheckItem(Data1, "Graphics plot", "Graphicsplot1");
    Data1->addSeparator();
    N3DpseudosectionON1 = addCheckItem(Data1, "Contour map", "N3DpseudosectionON1");
    Pointmap1 = addCheckItem(Data1, "Point map", "Pointmap1");
    N3Dpseudosection1 = addCheckItem(Data1, "3D pseudosection", "N3Dpseudosection1");
    Data1->addSeparator();
    Observed1 = addCheckItem(Data1, "Observed data", "Observed1");
    Calculateddata1 = addCheckItem(Data1, "Calculated data", "Calculateddata1");
    Datamisfit1 = addCheckItem(Data1, "Data misfit", "Datamisfit1");
    Data1->addSeparator();
    Apparentresistivity1 = addCheckItem(Data1, "Apparent resistivity", "Apparentresistivity1");
    Resistance1 = addCheckItem(Data1, "Resistance", "Resistance1");
    QMenu* position = AddSubmenu(Data1, "Point position", "Pointposition1");
    QMenu* three = AddSubmenu(position, "3 electrodes", "N3electrodes1");
    PP22 = addCheckItem(three, "(M+N)/2", "PP22");
    CPP31 = addCheckItem(three, "(A+M)/2", "CPP31");
    QMenu* four = AddSubmenu(position, "4 electrodes", "N4electrodes1");
    Auto1 = addCheckItem(four, "Auto", "Auto1");
    PP21 = addCheckItem(four, "MN/2", "PP21");
    CCPP41 = addCheckItem(four, "AB-O-MN", "CCPP41");
    Normedres1 = addCheckItem(Data1, "ABMN normed", "Normedres1");
    QMenu* graphs = AddSubmenu(Data1, "Type graphics", "Typegraphics1");
    IsoCC1 = addCheckItem(graphs, "Iso-AB", "IsoCC1");
    IsoPP1 = addCheckItem(graphs, "Iso-MN", "IsoPP1");
    Isopsz1 = addCheckItem(graphs, "Iso-psz", "Isopsz1");
    Data1->addSeparator();
    Errorgates1 = addCheckItem(Data1, "Error gates", "Errorgates1");
    IPunits1 = AddSubmenu(Data1, "IP units", "IPunits1");
    Percent1 = addCheckItem(IPunits1, "Percent", "Percent1");
    mVV1 = addCheckItem(IPunits1, "mV/V", "mVV1");
    Misfitinpercents1 = addCheckItem(IPunits1, "Misfit in percents", "Misfitinpercents1");

    const std::pair<QAction*, void (TripMainForm::*)()> handlers[] = {
        {Pseudosection1, &TripMainForm::Pseudosection1Click},
        {Graphicsplot1, &TripMainForm::Graphicsplot1Click},
        {N3DpseudosectionON1, &TripMainForm::N3DpseudosectionON1Click},
        {Pointmap1, &TripMainForm::Pointmap1Click},
        {N3Dpseudosection1, &TripMainForm::N3Dpseudosection1Click},
        {Observed1, &TripMainForm::Observed1Click},
        {Calculateddata1, &TripMainForm::Calculateddata1Click},
        {Datamisfit1, &TripMainForm::Datamisfit1Click},
        {Apparentresistivity1, &TripMainForm::Apparentresistivity1Click},
        {Resistance1, &TripMainForm::Resistance1Click},
        {PP22, &TripMainForm::PP22Click},
        {CPP31, &TripMainForm::CPP31Click},
        {Auto1, &TripMainForm::Auto1Click},
        {PP21, &TripMainForm::PP21Click},
        {CCPP41, &TripMainForm::CCPP41Click},
        {Normedres1, &TripMainForm::Normedres1Click},
        {IsoCC1, &TripMainForm::IsoCC1Click},
        {IsoPP1, &TripMainForm::IsoPP1Click},
        {Isopsz1, &TripMainForm::Isopsz1Click},
        {Errorgates1, &TripMainForm::Errorgates1Click},
        {Percent1, &TripMainForm::Percent1Click},
        {mVV1, &TripMainForm::mVV1Click},
        {Misfitinpercents1, &TripMainForm::Misfitinpercents1Click},
    };
    for (const auto& [item, handler] : handlers) {
        connect(item, &QAction::triggered, this, handler);
        // The handlers set the marks from the state; a click alone does not.
        connect(item, &QAction::triggered, this, &TripMainForm::Data1Click);
    }
    connect(Data1, &QMenu::aboutToShow, this, &TripMainForm::Data1Click);
    connect(IPunits1, &QMenu::aboutToShow, this, &TripMainForm::IPunits1Click);

    Timelapse1 = new QMenu("Time lapse", this);
    Timelapse1->setObjectName("imelapse1");
    menuBar()->insertMenu(Buffer1->menuAction(), Timelapse1);
    Channelplot1 = Timelapse1->addAction("Channel plot");
    Channelplot1->setObjectName("Channelplot1");
    connect(Channelplot1, &QAction::triggered, this, &TripMainForm::Channelplot1Click);
    Timelapse1->menuAction()->setVisible(false);
}

// Every chart combination keeps its own settings (levels, palettes, scales): those of the
// combination left are stored, those of the new one put back.
void TripMainForm::settingsRoundTrip(const std::function<void()>& change) {
    SaveViewSettings();
    change();
    RestoreViewSettings();
}

void TripMainForm::Data1Click() {
    ProjectSettings& p = appState_.project;
    const bool ip = appState_.model.CurParam == ParamIp;
    IPunits1->menuAction()->setVisible(ip);
    Resistance1->setVisible(!ip);
    Normedres1->setVisible(!ip);
    if (!p.ObservedPresent) p.DataSetShown = DataSetCalculated;
    Observed1->setChecked(p.DataSetShown == DataSetObserved);
    Calculateddata1->setChecked(p.DataSetShown == DataSetCalculated);
    Datamisfit1->setChecked(p.DataSetShown == DataSetMisfit);
    Apparentresistivity1->setText(ip ? "Chargeability" : "Apparent resistivity");
    Apparentresistivity1->setChecked(p.DataQuantityShown == QuantityApparentResistivity);
    Resistance1->setChecked(p.DataQuantityShown == QuantityResistance);
    Pseudosection1->setChecked(p.DataSectionMode == 0);
    Graphicsplot1->setChecked(p.DataSectionMode == 1);
    IsoCC1->setChecked(p.IsoPlotMode == IsoPerSource);
    IsoPP1->setChecked(p.IsoPlotMode == IsoPerReceiver);
    Isopsz1->setChecked(p.IsoPlotMode == IsoPerLevel);
    Normedres1->setChecked(p.NormedResistance);
    Errorgates1->setChecked(p.ShowErrorGates);
    PP22->setChecked(appState_.survey.PointPosition3 == 0);
    CPP31->setChecked(appState_.survey.PointPosition3 == 1);
    Auto1->setChecked(appState_.survey.PointPosition4 == 0);
    PP21->setChecked(appState_.survey.PointPosition4 == 1);
    CCPP41->setChecked(appState_.survey.PointPosition4 == 2);
    N3DpseudosectionON1->setChecked(p.PlanViewMode == 0);
    Pointmap1->setChecked(p.PlanViewMode == 1);
    N3Dpseudosection1->setChecked(p.PlanViewMode == 2);
    IPunits1Click();
}

bool TripMainForm::changeView(std::int32_t& field, std::int32_t value) {
    if (field == value) return false;
    settingsRoundTrip([&] { field = value; });
    return true;
}

void TripMainForm::redrawViews(bool firstPane, bool secondPane, bool plan) {
    if (firstPane) DrawDataSections(true);
    if (secondPane) DrawDataSections(false);
    if (plan) DrawDataPlan();
}

void TripMainForm::Pseudosection1Click() {
    if (changeView(appState_.project.DataSectionMode, 0)) redrawViews(true, true, false);
}

void TripMainForm::Graphicsplot1Click() {
    if (changeView(appState_.project.DataSectionMode, 1)) redrawViews(true, true, false);
}

void TripMainForm::setPlanViewMode(int mode) {
    ProjectSettings& p = appState_.project;
    TPseudoSection2d& plan = *PseudoSection2d4;
    if (p.PlanViewMode == 1 && mode != 1) p.MapPointSize = plan.PointSeries->pointerSize;
    if (!changeView(p.PlanViewMode, mode)) return;
    if (mode == 2) {
        plan.hide();
        Chart7->show();
    } else {
        plan.data().FillContours = mode == 0;
        plan.data().ColorByValue = mode == 1;
        plan.PointSeries->clear();
        plan.PointSeries->pointerSize = mode == 0 ? 2 : p.MapPointSize;
        Chart7->hide();
        plan.show();
    }
    DrawDataPlan();
}

// The user's choice, which the next survey keeps (an open's choice of mode does not count).
void TripMainForm::choosePlanViewMode(int mode) {
    appState_.form.UserPlanViewMode = mode;
    setPlanViewMode(mode);
}

void TripMainForm::N3DpseudosectionON1Click() { choosePlanViewMode(0); }
void TripMainForm::Pointmap1Click() { choosePlanViewMode(1); }
void TripMainForm::N3Dpseudosection1Click() { choosePlanViewMode(2); }

// The second pane shows the calculated data or the misfit by the set shown, so every choice
// redraws it with the plan.
void TripMainForm::Observed1Click() {
    if (appState_.project.ObservedPresent && changeView(appState_.project.DataSetShown, DataSetObserved))
        redrawViews(false, true, true);
}

void TripMainForm::Calculateddata1Click() {
    if (changeView(appState_.project.DataSetShown, DataSetCalculated)) redrawViews(false, true, true);
}

void TripMainForm::Datamisfit1Click() {
    if (appState_.project.ObservedPresent && changeView(appState_.project.DataSetShown, DataSetMisfit))
        redrawViews(false, true, true);
}

void TripMainForm::Apparentresistivity1Click() {
    if (changeView(appState_.project.DataQuantityShown, QuantityApparentResistivity)) redrawViews(true, true, true);
}

void TripMainForm::Resistance1Click() {
    if (changeView(appState_.project.DataQuantityShown, QuantityResistance)) redrawViews(true, true, true);
}

void TripMainForm::setPointPosition(int three, int four) {
    SurveyState& survey = appState_.survey;
    if ((three < 0 || survey.PointPosition3 == three) && (four < 0 || survey.PointPosition4 == four)) return;
    if (three >= 0) survey.PointPosition3 = three;
    if (four >= 0) survey.PointPosition4 = four;
    processfielddata_3(survey);
    ApplyPointPositionMode(survey, appState_.project.ActiveLineIndex);
    MarkProjectChanged();
    redrawViews(true, true, true);
}

void TripMainForm::PP22Click() { setPointPosition(0, -1); }
void TripMainForm::CPP31Click() { setPointPosition(1, -1); }
void TripMainForm::Auto1Click() { setPointPosition(-1, 0); }
void TripMainForm::PP21Click() { setPointPosition(-1, 1); }
void TripMainForm::CCPP41Click() { setPointPosition(-1, 2); }

void TripMainForm::Normedres1Click() {
    appState_.project.NormedResistance = !appState_.project.NormedResistance;
    redrawViews(true, true, true);
}

// The grouping of the graphs is no chart combination of its own: no settings round trip.
void TripMainForm::IsoCC1Click() { setIsoPlotMode(IsoPerSource); }
void TripMainForm::IsoPP1Click() { setIsoPlotMode(IsoPerReceiver); }
void TripMainForm::Isopsz1Click() { setIsoPlotMode(IsoPerLevel); }

void TripMainForm::setIsoPlotMode(int mode) {
    appState_.form.UserIsoPlotMode = mode;
    if (appState_.project.IsoPlotMode == mode) return;
    appState_.project.IsoPlotMode = mode;
    redrawViews(true, true, false);
}

void TripMainForm::Errorgates1Click() {
    appState_.project.ShowErrorGates = !appState_.project.ShowErrorGates;
    DrawDataSections(true);
}

void TripMainForm::IPunits1Click() {
    Percent1->setChecked(appState_.form.IPUnitFactors[1] == 1.0);
    mVV1->setChecked(appState_.form.IPUnitFactors[1] == 10.0);
    Misfitinpercents1->setChecked(appState_.form.MisfitInPercents);
}

// Stored chargeabilities stay in per cent; only what the views show is scaled.
void TripMainForm::setIpUnit(double factor) {
    double& unit = appState_.form.IPUnitFactors[1];
    if (unit == factor) return;
    unit = factor;
    // The model's own IP unit follows: the section takes its factor from it whenever it shows a
    // plane, and the 3D view, its settings and the model exports read it. The section's factor is
    // that of the parameter it shows, so a resistivity section is not scaled.
    ModelState& m = appState_.model;
    m.ParamUnitFactor[ParamIp] = factor;
    ModelSectionData& section = TModelSection2d1->data();
    if (m.CurParam == ParamIp || m.CurParam == ParamResistivity) {
        section.DisplayFactor = m.ParamUnitFactor[static_cast<std::size_t>(m.CurParam)];
        section.ColorBarTitle = SectionBarTitle(m, m.CurParam);
    }
    for (TPseudoSection2d* chart : {PseudoSection2d1, PseudoSection2d2, PseudoSection2d4}) chart->data().ValueScale = factor;
    TModelSection2d1->DrawAllCells();
    section.UpdateStatusTexts();
    ChartRepaint::requestReplot(TModelSection2d1);
    redrawViews(true, true, true);
    Draw3DModel();
    // Every view of a chargeability follows at once, not after the mouse next crosses it: the
    // readout, wherever the mouse is now (the switch may come from the keyboard), the misfit
    // when it is in the IP unit, and an open data table.
    if (readoutChart_ == TModelSection2d1) {
        ShowModelSectionStatus();
    } else {
        for (TPseudoSection2d* chart : {PseudoSection2d1, PseudoSection2d2, PseudoSection2d4})
            if (readoutChart_ == chart) {
                chart->RefreshCursorValueText();
                ShowSectionStatus(*chart);
            }
    }
    UpdateMisfit(misfitIterations_);
    if (tblfrm_->isVisible()) fillDataTable();
}

void TripMainForm::Percent1Click() { setIpUnit(1.0); }
void TripMainForm::mVV1Click() { setIpUnit(10.0); }

void TripMainForm::Misfitinpercents1Click() {
    appState_.form.MisfitInPercents = !appState_.form.MisfitInPercents;
    UpdateMisfit();
}

namespace {

/// Without a mesh the views keep their line and level, and the combo goes back to the one shown
/// rather than naming one that is not. True when `index` is a new choice to show.
bool comboChoice(QComboBox* combo, bool meshExists, int index, int shown) {
    if (!meshExists) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(shown);
        return false;
    }
    return index >= 0 && index != shown;
}

} // namespace

void TripMainForm::ComboBox1Change(int index) {
    ProjectSettings& p = appState_.project;
    if (!comboChoice(ComboBox1, !appState_.mesh.XYGrid.empty(), index, p.ActiveLineIndex)) return;
    p.ActiveLineIndex = index;
    setcprpos(appState_.survey, index);
    redrawViews(true, true, false);
    DrawElectrodeLayout();
    Draw3DModel();
}

void TripMainForm::ComboBox2Change(int index) {
    ProjectSettings& p = appState_.project;
    if (!comboChoice(ComboBox2, !appState_.mesh.XYGrid.empty(), index, p.ActiveLevel)) return;
    p.ActiveLevel = index;
    DrawDataPlan();
}

void TripMainForm::ComboBox2ContextPopup() {
    ProjectSettings& p = appState_.project;
    const auto answer = prompts_->askText("Number of neighbour levels", "0..5", QString::number(p.LevelWindow), false);
    if (!answer) return;
    const std::optional<int> levels = NeighbourLevelsFromText(answer->toStdString());
    if (!levels) return;
    p.LevelWindow = *levels;
    DrawDataPlan();
}

} // namespace qv
