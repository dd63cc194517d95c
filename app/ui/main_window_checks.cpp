// The data checking commands of the main window: the model histogram (where the model's colour
// range is set), the RMS-per-iteration plot of a running inversion, the data filter of the open
// pipeline, removal by misfit and by instability, the synthetic replacement, the data table and
// weights from the signal level.
#include "app/ui/main_window.h"

#include "app/data_views.h"
#include "app/model_results.h"

#include "app/ui/menu_items.h"

#include "app/ui/pipeline_ui.h"
#include "app/ui/user_prompts.h"
#include "charts/ui/input_dialog_window.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/pseudo_section_2d.h"
#include "common/no_value.h"
#include "core/number_text.h"
#include "core/survey_ui.h"
#include "qc/misfit_removal.h"
#include "qc/signal_weights.h"
#include "qc/unstable_records.h"
#include "qc/ui/data_filter_dialog.h"
#include "qc/ui/data_misfits_window.h"
#include "qc/ui/data_table_window.h"
#include "qc/ui/model_histogram_window.h"
#include "qc/ui/rms_per_iteration_window.h"
#include "qc/ui/signal_weights_window.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include <cmath>

namespace qv {

namespace {

// Connects the data checking windows to the survey and model held in appState_.
// createDataCheckCommands has to run first: it makes the windows once, and the handlers reuse the
// same objects at every call. The commands that edit records refuse to start while a calculation
// runs, ask for a threshold or weights in a modal window, and write to the survey only after it is
// accepted. Both removals finish in redrawAfterDataCheck, which refreshes the views and drops
// results that rested on removed records. The parameter worked on is IP when CurParam says so, and
// resistivity for any other value.
int shownParamOf(const ModelState& m) { return m.CurParam == ParamIp ? ParamIp : ParamResistivity; }

constexpr const char* NoCalculatedData = "No calculated data: run the forward problem or an inversion first";

} // namespace

// Model1, Options1, pipelineUi_ and the toolbar dfsToolBar1 must exist before this runs, because
// it uses them directly.
void TripMainForm::createDataCheckCommands() {
    distrfrm_ = std::make_unique<Tdistrfrm>(this);
    rmsiter_ = std::make_unique<Trmsiter>(this);
    filtf_ = std::make_unique<Tfiltf>(this);
    rmsfrm_ = std::make_unique<Trmsfrm>(this);
    tblfrm_ = std::make_unique<Ttblfrm>(this);
    weifrm_ = std::make_unique<Tweifrm>(this);

    Hipsogram1 = AddMenuItem(Model1, "Model histogram", "Hipsogram1");
    connect(Hipsogram1, &QAction::triggered, this, &TripMainForm::Hipsogram1Click);

    QMenu* extra = SubmenuNamed(Options1, "Extra", "Extra1");
    const auto item = [&](const char* caption, const char* name, void (TripMainForm::*handler)()) {
        connect(AddMenuItem(extra, caption, name), &QAction::triggered, this, handler);
    };
    item("Remove data with big misfit", "Removedatawithbigmisfit1", &TripMainForm::Removedatawithbigmisfit1Click);
    item("Get synthetic for big misfit", "Getsyntheticforbigmisfit1", &TripMainForm::Getsyntheticforbigmisfit1Click);
    item("Remove unstable records", "Removeunstablerecords1", &TripMainForm::RemoveUnstableRecords);
    item("Set user weights", "Setuserweights1", &TripMainForm::Setuserweights1Click);

    auto* toolbar = findChild<QToolBar*>("dfsToolBar1");
    SpeedButton1 = toolbar->addAction("Data editor", this, &TripMainForm::SpeedButton1Click);
    SpeedButton1->setObjectName("SpeedButton1");

    // Read runs only after the window is accepted, so a cancelled filter returns false without it.
    pipelineUi_->onRunDataFilter = [this](DataFilterDialog& dialog) {
        filtf_->Fill(dialog);
        if (filtf_->exec() != QDialog::Accepted) return false;
        filtf_->Read(dialog);
        return true;
    };

    tblfrm_->onPick = [this](int source, int datum) { PickDatum(source, datum); };
    tblfrm_->onChanged = [this] { MarkProjectChanged(); };
    // Closing the table ends the pick through the same handler that the charts call when a point
    // is released.
    tblfrm_->onClosed = [this] { OnSectionClearPick(*PseudoSection2d1); };
    // A new survey replaces the records the table shows.
    pipelineUi_->onHideChannelViews = [this, previous = pipelineUi_->onHideChannelViews] {
        // The earlier hook was copied into the lambda before the assignment replaced it, so it
        // still runs, and runs first. It may be empty, hence the test.
        if (previous) previous();
        tblfrm_->hide();
    };
    pickHooks.dataTableVisible = [this] { return tblfrm_->isVisible(); };
    pickHooks.selectDataTableRow = [this](int source, int datum) { tblfrm_->SelectRecord(source, datum); };
}

// Besides extending the curve, this decides where a new one begins. With 5 as the last point, a 6
// is added to the curve, while a 5 or a 3 clears it first.
void TripMainForm::RmsIterationPoint(int iteration, double rms) {
    // A number the plot has passed already starts a new run's curve.
    if (iteration <= 1 || iteration <= rmsiter_->LastIteration()) rmsiter_->Clear();
    // The window must leave the toolbar free: its "Stop inversion" button stops the run.
    const auto* toolbar = findChild<QToolBar*>("dfsToolBar1");
    // The rectangle is in screen coordinates, because the plot is a window of its own and not a
    // child laid out beside the toolbar.
    const QRect bar(toolbar->mapToGlobal(QPoint(0, 0)), toolbar->size());
    rmsiter_->AddPoint(iteration, rms, this, Showprogress1->isChecked(), bar);
}

void TripMainForm::Hipsogram1Click() {
    AppState& s = appState_;
    if (!s.project.ObservedPresent && !s.project.ForwardDone) return;
    const int p = shownParamOf(s.model);
    Tdistrfrm& f = *distrfrm_;
    // The window object is reused, so values from its previous opening have to go before new ones
    // are appended.
    f.ModelValues.clear();
    for (const auto& plane : s.model.ParamModel[static_cast<std::size_t>(p)])
        for (const auto& column : plane) f.ModelValues.insert(f.ModelValues.end(), column.begin(), column.end());
    f.DataValues.clear();
    for (const source& src : s.survey.Sources)
        for (const datrec& d : src.data) {
            // The values come from the observed fields, never the calculated ones. Records without
            // an observation are skipped, so the list can be shorter than the record count, or
            // empty.
            const double v = p == ParamIp ? d.obsIp : d.obsRoa;
            if (!isNoValue(v)) f.DataValues.push_back(v);
        }
    ModelSectionData& section = TModelSection2d1->data();
    f.SetParam(p);
    f.SetAxis(s.model.ParamIsLog[static_cast<std::size_t>(p)] != 0,
              QString::fromStdString(s.model.ParamLongName[static_cast<std::size_t>(p)]) + " distribution",
              s.form.IPUnitFactors[static_cast<std::size_t>(p)]);
    // The window starts from the section's present colour range, and its two limits are also how
    // the answer comes back.
    f.LowerLimit = section.ColorMin;
    f.UpperLimit = section.ColorMax;
    f.BuildHistogram();
    f.exec();
    // The result of exec is not consulted; the limits themselves decide. Equal limits such as 10
    // and 10 would give a range of no width and are refused, and the negated comparison refuses
    // NaN too.
    if (isNoValue(f.LowerLimit) || isNoValue(f.UpperLimit) || !(f.LowerLimit < f.UpperLimit)) return;
    // Unchanged limits stop here, so merely looking at the histogram does not mark the project as
    // changed.
    if (section.ColorMin == f.LowerLimit && section.ColorMax == f.UpperLimit) return;
    section.ColorMin = f.LowerLimit;
    section.ColorMax = f.UpperLimit;
    TModelSection2d1->ClearImage();
    sectionColourScaleChanged();
    Draw3DModel();
    MarkProjectChanged();
}

void TripMainForm::redrawAfterDataCheck(int removed) {
    MarkProjectChanged();
    // An open table still lists the records from before the removal, so it is filled again.
    if (tblfrm_->isVisible()) SpeedButton1Click();
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
    // With nothing removed the calculated results still match the survey, so they are kept and
    // only the misfit text is renewed.
    if (removed == 0) {
        UpdateMisfit();
        return;
    }
    DropResults({-1, -1, true});
    prompts_->showMessage(QString::number(removed) + " records removed");
}

void TripMainForm::Removedatawithbigmisfit1Click() {
    AppState& s = appState_;
    if (CalculationRunning()) return;
    // UpdateMisfit reconciles the results first, so the mean below is not taken from results that
    // no longer stand.
    UpdateMisfit();
    const int p = shownParamOf(s.model);
    // The threshold is compared with the records' own misfits, so it starts from their mean, not
    // from the RMS of the relative misfit the status bar shows.
    const double mean = MeanRecordMisfit(s.survey, p, valueOptions());
    const MisfitOptions options{p, s.form.MisfitInPercents, s.form.IPUnitFactors[1], s.survey.SignedDataAllowed};
    // The choice to include IP makes sense only while resistivity is shown and the model has IP as
    // well.
    const bool offerIp = p == ParamResistivity && s.model.ParamPresent[1] != 0;
    // The missing mean is tested first, so the NoValue marker is never doubled into a threshold. A
    // mean of 4 opens the window at 8.
    if (isNoValue(mean) || !rmsfrm_->OpenMisfit(s.survey, options, 2.0 * mean, offerIp)) {
        prompts_->showMessage(NoCalculatedData);
        return;
    }
    if (rmsfrm_->exec() != QDialog::Accepted) return;
    // With IP shown the last argument is true whatever the window holds; with resistivity shown it
    // follows the user's choice.
    redrawAfterDataCheck(RemoveAboveThreshold(s.survey, rmsfrm_->Threshold(), p, p == ParamIp || rmsfrm_->WithIp()));
}

void TripMainForm::Getsyntheticforbigmisfit1Click() {
    AppState& s = appState_;
    if (CalculationRunning()) return;
    UpdateMisfit();
    const int p = shownParamOf(s.model);
    // Compared with each record's |o - c| / (|o| + |c|), as in the misfit window.
    const double mean = MeanRecordMisfit(s.survey, p, valueOptions());
    if (isNoValue(mean)) {
        prompts_->showMessage(NoCalculatedData);
        return;
    }
    // The suggested level is twice the mean, so a mean of 3.2 suggests 6.4.
    double level = 2.0 * mean;
    std::vector<InputDialogField> fields(1);
    fields[0].label.assign(1, '%'); // not "%": g++ 12 warns falsely on a one-character assignment
    fields[0].prompt = "all data with misfit more than defined value will remove";
    fields[0].text = FloatToTextDigits(level, 2, 1);
    InputDialogWindow own(this);
    // levelDialog, when set, answers in place of the window made here.
    if (!(levelDialog ? *levelDialog : own).runInputDialog("Set misfit level %", fields)) return;
    level = TextToFloatChecked(fields[0].text, true, 0.1, 100.0);
    // Text that gives no usable number ends the command before a record is touched.
    if (isNoValue(level)) return;
    const int replaced = ReplaceBigMisfitBySynthetic(s.survey, p, false, true, level, s.survey.SignedDataAllowed);
    MarkProjectChanged();
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
    // Results are dropped only if at least one record was replaced, since they were calculated for
    // the former data.
    if (replaced > 0)
        DropResults({-1, -1, true});
    else
        UpdateMisfit();
}

void TripMainForm::RemoveUnstableRecords() {
    AppState& s = appState_;
    if (CalculationRunning() || s.survey.Sources.empty()) return;
    // A set instabilitySeed makes the random draw repeatable; otherwise each call is seeded
    // afresh.
    std::mt19937_64 rng(instabilitySeed ? *instabilitySeed : std::random_device{}());
    rmsfrm_->OpenInstability(s.survey, rng);
    if (rmsfrm_->exec() != QDialog::Accepted) return;
    // This removal needs no calculated data, only a survey with sources.
    redrawAfterDataCheck(RemoveUnstable(s.survey, rmsfrm_->Threshold()));
}

void TripMainForm::Setuserweights1Click() {
    AppState& s = appState_;
    if (CalculationRunning()) return;
    WeightTable table = FillWeightTable(s.survey);
    if (table.empty()) return;
    // The table is moved into the window, so the local one must not be read afterwards. The edited
    // weights come back through Table(), and the survey stays as it was if the window is
    // cancelled.
    weifrm_->Open(std::move(table));
    if (weifrm_->exec() != QDialog::Accepted) return;
    WriteWeightsBack(s.survey, weifrm_->Table());
    MarkProjectChanged();
    DrawDataSections(true);
}

void TripMainForm::fillDataTable() {
    // Results are reconciled before the table reads the survey, so that it does not list
    // calculated values that no longer stand.
    ReconcileResults();
    AppState& s = appState_;
    const int p = shownParamOf(s.model);
    tblfrm_->FillTable(s.survey, {p == ParamIp, s.form.IPUnitFactors[1], s.mesh.BoreholeSurvey != 0},
                       s.project.ObservedPresent);
}

// Serves both the toolbar button and the refresh after a removal; on a table already open it
// refills the rows and brings the window to the front.
void TripMainForm::SpeedButton1Click() {
    AppState& s = appState_;
    if (!s.project.ForwardDone && !s.project.ObservedPresent) return;
    fillDataTable();
    tblfrm_->show();
    tblfrm_->raise();
}

} // namespace qv
