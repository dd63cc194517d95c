// Commands that edit the loaded survey as a whole ("Options" - "Extra" and two switches of the
// "File" menu), the channel table of "Time lapse" - "Channels" with the channel combo, and the EM
// coupling removal. The survey work itself lives in qc/; these handlers ask, call and redraw.
#include "app/ui/main_window.h"

#include "app/data_views.h"
#include "app/model_results.h"
#include "app/ui/menu_items.h"
#include "app/ui/menu_tracker.h"
#include "app/ui/pipeline_ui.h"
#include "app/ui/user_prompts.h"
#include "core/channels.h"
#include "core/geometric_factors.h"
#include "meshui/model_setup.h"
#include "qc/em_coupling.h"
#include "qc/survey_editing.h"
#include "qc/ui/channels_dialog.h"
#include "qc/ui/data_table_window.h"
#include "qc/ui/remote_electrodes_dialog.h"
#include "qc/ui/rms_per_iteration_window.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>

namespace qv {

QMenu* TripMainForm::extraMenu() { return SubmenuNamed(Options1, "Extra", "Extra1"); }

void TripMainForm::createSurveyEditingCommands() {
    chfrm_ = std::make_unique<Tchfrm>(this);
    rmtfrm_ = std::make_unique<Trmtfrm>(this);
    MainFormState& form = appState_.form;

    // Switches read when data are loaded.
    findremoteauto1 = new QAction("Mesh for MN only", File1);
    findremoteauto1->setObjectName("findremoteauto1");
    Showdatafilter1 = new QAction("Show data filter", File1);
    Showdatafilter1->setObjectName("Showdatafilter1");
    for (QAction* item : {findremoteauto1, Showdatafilter1}) {
        item->setCheckable(true);
        SetMenuTag(item, KeepMenuOpenTag);
    }
    findremoteauto1->setChecked(form.MeshForMNOnly);
    Showdatafilter1->setChecked(form.ShowDataFilter);
    File1->insertActions(Savefile1, {findremoteauto1, Showdatafilter1});
    connect(findremoteauto1, &QAction::toggled, this, [this](bool on) { appState_.form.MeshForMNOnly = on; });
    connect(Showdatafilter1, &QAction::toggled, this, [this](bool on) { appState_.form.ShowDataFilter = on; });

    QMenu* extra = extraMenu();
    Processrepeats1 = AddMenuItem(extra, "Process repeats", "Processrepeats1", true);
    SetMenuTag(Processrepeats1, KeepMenuOpenTag);
    Processrepeats1->setChecked(form.ProcessRepeats);
    connect(Processrepeats1, &QAction::toggled, this, [this](bool on) { appState_.form.ProcessRepeats = on; });
    const struct {
        const char* caption;
        const char* name;
        void (TripMainForm::*handler)();
    } commands[] = {
        {"Remove masked records", "Removemaskedrecords1", &TripMainForm::Removemaskedrecords1Click},
        {"Edit remote electrodes", "Editremoteelectrodes1", &TripMainForm::Editremoteelectrodes1Click},
        {"Remote to infinite ", "Remotetoinfinite1", &TripMainForm::Remotetoinfinite1Click},
        {"Make all finite", "Makeallfinite1", &TripMainForm::Makeallfinite1Click},
        {"EM coupling removal", "EMcouplingremoval1", &TripMainForm::EMcouplingremoval1Click},
        {"Copy calc to measured", "Copycalctomeasured1", &TripMainForm::Copycalctomeasured1Click},
    };
    for (const auto& c : commands) {
        QAction* item = AddMenuItem(extra, c.caption, c.name);
        connect(item, &QAction::triggered, this, c.handler);
        if (c.handler == &TripMainForm::Copycalctomeasured1Click) Copycalctomeasured1 = item;
    }
    // Calculated data may become measured data only where there are none.
    connect(extra, &QMenu::aboutToShow, this,
            [this] { Copycalctomeasured1->setVisible(!appState_.project.ObservedPresent); });

    Channels1 = new QAction("Channels", Timelapse1);
    Channels1->setObjectName("Channels1");
    Timelapse1->insertAction(Channelplot1, Channels1);
    connect(Channels1, &QAction::triggered, this, &TripMainForm::Channels1Click);
    chfrm_->onDeleteUnchecked = [this](const arofboolM& keep) { deletechans(keep); };
}

void TripMainForm::Remotetoinfinite1Click() {
    if (CalculationRunning() || appState_.survey.Sources.empty()) return;
    if (RemoteToInfinite(appState_.survey, pipelineUi_->surveyUi()) == 0) return; // it said why
    // The values were calculated with the electrodes where they stood.
    DropResults({});
    MarkProjectChanged();
}

void TripMainForm::Editremoteelectrodes1Click() {
    if (CalculationRunning()) return;
    SurveyState& survey = appState_.survey;
    const std::vector<complex> listed = RemoteElectrodePositions(survey);
    if (listed.empty()) {
        StatusPanel(7)->setText("The survey has no remote electrodes");
        return;
    }
    std::vector<std::array<std::string, 2>> shown;
    for (const complex& p : listed) shown.push_back(RemotePositionTexts(p));
    rmtfrm_->setRows(shown);
    std::vector<complex> moved;
    rmtfrm_->onAccept = [&] {
        const std::string error = ReadRemotePositions(listed, shown, rmtfrm_->rows(), moved);
        if (error.empty()) return true;
        prompts_->showMessage(QString::fromStdString(error));
        return false;
    };
    const bool accepted = rmtfrm_->exec() == QDialog::Accepted;
    rmtfrm_->onAccept = nullptr;
    if (!accepted || MoveRemoteElectrodes(survey, listed, moved) == 0) return;
    // The electrodes stand on the model's surface before their distances give the factors.
    if (!appState_.mesh.ExtendedMeshNodes.empty()) UpdateElectrodeElevations(survey, appState_.mesh);
    ComputeGeometricFactors(survey, false, pipelineUi_->surveyUi());
    BuildElectrodeMarkers();
    DropResults({});
    MarkProjectChanged();
}

void TripMainForm::Makeallfinite1Click() {
    if (CalculationRunning()) return;
    const std::vector<elec>& electrodes = appState_.survey.Electrodes;
    const bool remote =
        std::any_of(electrodes.begin(), electrodes.end(), [](const elec& e) { return e.remote != RemoteOrdinary; });
    MakeAllFinite(appState_.survey);
    // The remote electrodes stood nowhere in the mesh the values were calculated on.
    if (remote) DropResults({});
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
    MarkProjectChanged();
}

void TripMainForm::Removemaskedrecords1Click() {
    if (CalculationRunning() || !appState_.project.ObservedPresent) return;
    const MaskedRemoval removed = RemoveMaskedRecords(appState_.survey, appState_.mesh, appState_.project.ActiveLineIndex);
    // A pick names a datum by its place, which has moved.
    PickedDatum = {-1, -1};
    appState_.view3d.PickedDatumElectrodes = {-1, -1, -1, -1};
    BuildElectrodeMarkers();
    BuildSourceReceiverLists(appState_.survey);
    DrawElectrodeLayout();
    if (removed.records > 0) DropResults({-1, -1, true});
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
    Draw3DModel();
    StatusPanel(7)->setText(QString("%1 records and %2 electrodes removed").arg(removed.records).arg(removed.electrodes));
    if (removed.records > 0) MarkProjectChanged();
}

void TripMainForm::Copycalctomeasured1Click() {
    if (CalculationRunning() || appState_.project.ObservedPresent) return;
    if (!AnyCalculated(appState_.survey)) {
        prompts_->showMessage("There are no calculated data yet: calculate the forward problem first");
        return;
    }
    CopyCalcToMeasured(appState_.survey);
    appState_.project.ObservedPresent = true;
    emCouplingRemoved_ = false;
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
    UpdateMisfit();
    MarkProjectChanged();
}

void TripMainForm::EMcouplingremoval1Click() {
    if (CalculationRunning()) return;
    if (appState_.mesh.XYGrid.empty() || !appState_.project.ObservedPresent ||
        appState_.model.CurParam == ParamIp) {
        StatusPanel(7)->setText("EM coupling is removed from measured resistivity data on a mesh");
        return;
    }
    // The removal works on the values in place: a second pass would correct corrected values.
    if (emCouplingRemoved_ &&
        !prompts_->askYesNo("EM coupling has already been removed from these data. Remove it again?"))
        return;
    const auto answer = prompts_->askText("Input working frequency", "Input working frequency", "100", false);
    if (!answer) return;
    const std::optional<double> frequency = ParseWorkingFrequency(answer->toStdString());
    if (!frequency) {
        prompts_->showMessage("The working frequency must be a positive number of Hz");
        return;
    }
    EmCouplingTable table;
    BuildCouplingTable(appState_.survey, *frequency, table);
    const int corrected = RemoveEMCoupling(appState_.survey, table);
    emCouplingRemoved_ = emCouplingRemoved_ || corrected > 0;
    if (corrected > 0) DropResults({-1, -1, true});
    DrawDataSections(true);
    DrawDataPlan();
    StatusPanel(7)->setText(QString("EM coupling removed from %1 data").arg(corrected));
    if (corrected > 0) MarkProjectChanged();
}

void TripMainForm::Channels1Click() {
    std::vector<timelapsrec>& channels = appState_.survey.Channels;
    if (channels.empty() || CalculationRunning()) return;
    channelsShown_ = ChannelRows(channels);
    chfrm_->setRows(channelValueKind(channels), channelsShown_);
    chfrm_->onAccept = [this] {
        const std::string error = ReadChannelRows(appState_.survey.Channels, channelsShown_, chfrm_->rows());
        if (error.empty()) return true;
        prompts_->showMessage(QString::fromStdString(error));
        return false;
    };
    const bool accepted = chfrm_->exec() == QDialog::Accepted;
    chfrm_->onAccept = nullptr;
    if (!accepted) return;
    // The items are named as when the survey was opened ("CH" numbers for IP windows), so a new
    // name shows only where the channels are listed by name. "Delete unchecked" may have moved
    // the active channel while the window showed: the selector names the one whose values are
    // loaded, never the row it stood on before.
    const QSignalBlocker block(ComboBox3);
    const std::vector<std::string> names = ChannelCombo(appState_.survey, appState_.model.CurParam).items;
    for (int i = 0; i < ComboBox3->count() && i < static_cast<int>(names.size()); ++i)
        ComboBox3->setItemText(i, QString::fromStdString(names[static_cast<std::size_t>(i)]));
    ComboBox3->setCurrentIndex(ComboBox3->findData(appState_.project.ActiveChannelIndex));
    MarkProjectChanged();
}

void TripMainForm::deletechans(const arofboolM& keep) {
    SurveyState& survey = appState_.survey;
    ProjectSettings& p = appState_.project;
    if (CalculationRunning() || keep.size() != survey.Channels.size()) return;
    // The working values belong to the active channel; they go home before the channels move.
    StoreChannel(survey, appState_.model, p.ActiveChannelIndex);
    const std::int32_t active = ChannelAfterDeletion(keep, p.ActiveChannelIndex);
    if (!qv::deletechans(survey, keep)) return;
    channelsShown_ = ChannelRows(survey.Channels);
    chfrm_->setRows(channelValueKind(survey.Channels), channelsShown_);
    setchannels();
    p.ActiveChannelIndex = appState_.form.CurrentChannel = std::max(active, 0);
    if (active >= 0) {
        const QSignalBlocker block(ComboBox3);
        ComboBox3->setCurrentIndex(ComboBox3->findData(active));
        LoadChannel(survey, appState_.model, active);
    }
    // The runs kept were those of the channels at their old places, fitted to the readings of all.
    DropResults({-1, -1, true});
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
    RedrawModelPlane();
    MarkProjectChanged();
}

void TripMainForm::ComboBox3Change(int index) {
    if (index < 0) return;
    SurveyState& survey = appState_.survey;
    ProjectSettings& p = appState_.project;
    const QVariant data = ComboBox3->itemData(index);
    const int channel = data.isValid() ? data.toInt() : index;
    if (channel < 0 || channel >= static_cast<int>(survey.Channels.size())) return;
    if (CalculationRunning()) {
        // The run works on the active channel's values: the choice waits until it ends.
        const QSignalBlocker block(ComboBox3);
        ComboBox3->setCurrentIndex(ComboBox3->findData(p.ActiveChannelIndex));
        return;
    }
    SaveViewSettings();
    StoreChannel(survey, appState_.model, p.ActiveChannelIndex);
    p.ActiveChannelIndex = appState_.form.CurrentChannel = channel;
    LoadChannel(survey, appState_.model, channel);
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
    // An open data table would go on showing the readings of the step before as this one's.
    if (tblfrm_->isVisible()) fillDataTable();
    RedrawModelPlane();
    showChannelRun(channel);
}

void TripMainForm::keepChannelRun() {
    if (appState_.survey.Channels.size() < 2 || !shownRun_) return;
    channelRuns_[shownRun_->step] = *shownRun_;
}

void TripMainForm::showChannelRun(int channel) {
    const auto run = channelRuns_.find(channel);
    UpdateMisfit(run != channelRuns_.end() ? run->second.iterations : 0);
    // Before any run of a channel the views keep what they show (the run of a survey opened without
    // channel runs, or nothing).
    if (channelRuns_.empty()) return;
    rmsiter()->SetPoints(run != channelRuns_.end() ? run->second.rms : std::vector<QPointF>{});
    StatusPanel(7)->setText(run != channelRuns_.end() ? run->second.report : QString());
    if (run != channelRuns_.end())
        shownRun_ = run->second;
    else
        shownRun_.reset();
}

void TripMainForm::DropResults(const ResultsChange& change) {
    AppState& s = appState_;
    DropCalculatedValues(s.survey, change);
    if (!change.readingsOnly && !AnyCalculated(s.survey)) s.project.ForwardDone = false;
    for (auto run = channelRuns_.begin(); run != channelRuns_.end();)
        run = ChangeReachesStep(s.survey, change, run->first) ? channelRuns_.erase(run) : std::next(run);
    // The curve and the report are those of the last run: of the loaded step where there are steps.
    const bool shownRunGone =
        s.survey.Channels.size() < 2 || ChangeReachesStep(s.survey, change, s.project.ActiveChannelIndex);
    if (shownRunGone && rmsiter()->PointCount() > 0) {
        rmsiter()->Clear();
        StatusPanel(7)->clear();
    }
    if (shownRunGone) shownRun_.reset();
    for (int q : {ParamResistivity, ParamIp})
        s.project.RmsPerParam[static_cast<std::size_t>(q)] = RmsMisfit(s.survey, q, valueOptions());
    UpdateMisfit(shownRunGone ? 0 : misfitIterations_);
    // Changed readings are redrawn by the command that changed them, a dragged point as it moves.
    if (change.readingsOnly) return;
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
    if (tblfrm_->isVisible()) fillDataTable();
}

QString TripMainForm::shownChannelText() const {
    const ModelState& m = appState_.model;
    if (!ChannelCombo(appState_.survey, m.CurParam == ParamIp ? ParamIp : ParamResistivity).visible) return {};
    const int at = ComboBox3->findData(appState_.project.ActiveChannelIndex);
    if (at < 0 || ComboBox3->count() < 2) return {};
    return QString("channel \"%1\" (%2 of %3)").arg(ComboBox3->itemText(at)).arg(at + 1).arg(ComboBox3->count());
}

QString TripMainForm::withShownChannel(const QString& title) const {
    const QString channel = shownChannelText();
    return channel.isEmpty() ? title : title + " - " + channel;
}

void TripMainForm::RedrawModelPlane() {
    ModelState& m = appState_.model;
    if (appState_.mesh.XYGrid.empty() || m.CurParam < 0) return;
    const int p = m.CurParam;
    m.CurParam = -1;
    ShowParamPlane(p);
    if (m.CurParam == -1) m.CurParam = p; // a parameter without a model shows no plane
}

} // namespace qv
