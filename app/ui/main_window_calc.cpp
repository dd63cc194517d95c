// The calculations of the main window: the forward run, the inversion with its stop, and the program
// setup. A run keeps the window responsive through the listener below: the gauge and the status
// follow the engine, every new model is shown as it arrives, and the commands that would change
// what the engine works on are off until the run ends.
#include "app/ui/main_window.h"

#include "app/model_results.h"
#include "app/ui/inversion_menu.h"
#include "app/ui/pipeline_ui.h"
#include "app/ui/program_setup_form.h"
#include "app/ui/user_prompts.h"
#include "charts/ui/model_section_2d.h"
#include "core/geometric_factors.h"
#include "app/data_views.h"
#include "enginelink/engine_run.h"
#include "enginelink/inversion_end.h"
#include "enginelink/memory_estimate.h"
#include "meshui/mesh_constructor.h"
#include "meshui/model_setup.h"
#include "view3d/model_data.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QToolBar>

namespace qv {

namespace {

class MainWindowRunListener : public EngineRunListener {
public:
    explicit MainWindowRunListener(TripMainForm& w) : w_(w) {}

    void engineProgress(int percent) override { w_.StatusProgress()->setValue(std::clamp(percent, 0, 100)); }
    void engineStatus(const std::string& text) override { w_.StatusPanel(7)->setText(QString::fromStdString(text)); }
    void processEvents() override { QApplication::processEvents(); }
    // The run loop and the result reader nest their disables; only the outermost enable counts.
    void setCommandsEnabled(bool enabled) override {
        depth_ += enabled ? -1 : 1;
        if (depth_ == (enabled ? 0 : 1)) onCommandsEnabled(enabled);
    }
    void dataUpdated() override {
        w_.DrawDataSections(true);
        w_.DrawDataSections(false);
        w_.DrawDataPlan();
    }
    double updateMisfit(int p) override {
        ModelState& m = w_.appState().model;
        const int shown = m.CurParam;
        m.CurParam = p;
        w_.UpdateMisfit();
        m.CurParam = shown;
        return w_.appState().project.RmsPerParam[static_cast<std::size_t>(p == 1 ? 1 : 0)];
    }
    void modelUpdated() override { onModelUpdated(); }
    void rmsPoint(int iteration, double rms) override { w_.RmsIterationPoint(iteration, rms); }
    void smoothingFactorReported(double) override {}

    std::function<void(bool)> onCommandsEnabled;
    std::function<void()> onModelUpdated;

private:
    TripMainForm& w_;
    int depth_ = 0;
};

} // namespace

void TripMainForm::createCalcCommands() {
    auto* toolbar = findChild<QToolBar*>("dfsToolBar1");
    SpeedButton4 = toolbar->addAction("Program setup", this, &TripMainForm::SpeedButton4Click);
    SpeedButton4->setObjectName("SpeedButton4");
    SpeedButton6 = toolbar->addAction("Calculates forward problem", this, &TripMainForm::SpeedButton6Click);
    SpeedButton6->setObjectName("SpeedButton6");
    abcToolbarButton1 = toolbar->addAction("Start inversion", this, &TripMainForm::abcToolbarButton1Click);
    abcToolbarButton1->setObjectName("abcToolbarButton1");
    Programsetup1 = new QAction("Program setup", Options1);
    Programsetup1->setObjectName("Programsetup1");
    Options1->insertAction(Inversion1->menuAction(), Programsetup1);
    connect(Programsetup1, &QAction::triggered, this, &TripMainForm::Programsetup1Click);

    setupForm_ = std::make_unique<TSetupForm>(SetupTarget{appState_.calculation, appState_.inversion, appState_.survey,
                                                          appState_.mesh, appState_.model, appState_.project,
                                                          appState_.form.CellGrouping, appState_.view3d.LayerGrouping,
                                                          &appState_.form.IPUnitFactors},
                                              this);
    // The count is the job's, as after "Apply": the cells the grouping joins are one parameter.
    setupForm_->onShown = [this] {
        const ModelState& m = appState_.model;
        const bool grouped = appState_.project.ObservedPresent &&
                             !m.ParamModel[m.CurParam == ParamIp ? ParamIp : ParamResistivity].empty();
        StatusPanel(7)->setText(memoryEstimateText(
            grouped ? BuildInversionGroups(setupForm_->Grouping(), setupForm_->ComboBox10->currentIndex()) : -1));
    };
    setupForm_->showMessage = [this](const QString& text) { prompts_->showMessage(text); };
    setupForm_->oneLineTwoD = [this] {
        return meshConstructor_->controls.MeshType == meshtype::OneLine && appState_.project.TwoDMode;
    };
    auto listener = std::make_unique<MainWindowRunListener>(*this);
    listener->onCommandsEnabled = [this](bool on) { setCalcCommandsEnabled(on); };
    listener->onModelUpdated = [this] {
        ModelState& m = appState_.model;
        if (Colorscaleauto1->isChecked()) AutoColorRangeAll(m);
        showModelPlane();
        Draw3DModel();
        MarkProjectChanged();
    };
    runListener_ = std::move(listener);
    createTimeLapseCommands();
    createParameterButtons();
    createNewModelCommand();

    InversionMenu::Hooks hooks;
    hooks.changed = [this] { MarkProjectChanged(); };
    hooks.waterLevelChanged = [this] {
        AppState& s = appState_;
        const ModelSetupFlags flags{s.form.MeshForMNOnly, s.project.ObservedPresent, s.form.DataDisplayMode};
        PrepareModelAfterLoad(s.survey, s.mesh, s.model, s.view3d, s.project, flags);
        ComputeGeometricFactors(s.survey, false, pipelineUi_->surveyUi());
        DrawDataSections(true);
        DrawDataSections(false);
        DrawDataPlan();
    };
    inversionMenu_ = new InversionMenu(*Inversion1, appState_, *prompts_, std::move(hooks), this);
    connect(Showprogress1, &QAction::triggered, this, [this](bool on) {
        settings_.ShowProgress = on;
        appState_.inversion.ShowProgress = on;
    });
}

// The data of all sources and the inverted cells against what the calculation would need.
QString TripMainForm::memoryEstimateText(std::int64_t params) {
    std::int64_t data = 0;
    for (const source& src : appState_.survey.Sources) data += static_cast<std::int64_t>(src.data.size());
    std::int64_t cells = params;
    if (cells < 0) {
        cells = 0;
        for (const auto& plane : appState_.model.ParamModel[ParamResistivity])
            for (const auto& column : plane) cells += static_cast<std::int64_t>(column.size());
    }
    const CalculationSetup& c = appState_.calculation;
    const std::string estimate = EstimateMemory(appState_.survey, appState_.mesh, c.SolverType == 1,
                                                appState_.inversion.JointInversion, data, cells, AvailableMemoryGb());
    return QStringLiteral("%1 records,  %2 params %3").arg(data).arg(cells).arg(QString::fromStdString(estimate));
}

void TripMainForm::setCalcCommandsEnabled(bool enabled) {
    for (QAction* a : findChild<QToolBar*>("dfsToolBar1")->actions())
        if (a != abcToolbarButton1) a->setEnabled(enabled);
    for (QMenu* menu : {File1, Options1}) menu->menuAction()->setEnabled(enabled);
    Restartlibrary1->setEnabled(enabled);
    TModelSection2d1->setEnabled(enabled);
    Clearall1->setEnabled(enabled);
    Newmodel2->setEnabled(enabled);
    imelapseinversion1->setEnabled(enabled && !timeLapseRunning_);
}

RunResult TripMainForm::runCalculation(int mode) {
    EngineRunContext ctx{CalculationInputs(appState_), SentJob{}, 0, false, RunLimits{}};
    runContext_ = &ctx;
    // The inversion button is the one command left on during any run, and it stops that run: it
    // says so, for a forward run too, and takes its own caption and hint back afterwards.
    const QString caption = abcToolbarButton1->text();
    const QString hint = abcToolbarButton1->toolTip();
    const QString stop = mode == 1 ? QStringLiteral("Stop inversion") : QStringLiteral("Stop calculation");
    abcToolbarButton1->setText(stop);
    abcToolbarButton1->setToolTip(stop);
    const std::vector<ResultMark> before = calculatedNow();
    const RunResult result = RunCalculation(*engine_, ctx, mode, *runListener_);
    runContext_ = nullptr;
    // What the run handed back was made on the model it left, before anything may judge it.
    markRewrittenResults(before);
    if (result.resultsRead > 0) markShownRun(mode);
    abcToolbarButton1->setText(caption);
    abcToolbarButton1->setToolTip(hint);
    if (result.status != RunStatus::Failed) {
        // A forward run stopped before its result was read computed nothing: the calculated values
        // are still those of the run before, and the project holds nothing new.
        if (mode == 0 && result.resultsRead > 0) {
            appState_.project.ForwardDone = true;
            MarkProjectChanged();
        }
        // A run stopped before it handed back a result leaves the calculated values of the run
        // before; their misfit shown after it would read as this run's result.
        if (result.status == RunStatus::Stopped && result.resultsRead == 0)
            ClearMisfit();
        else
            UpdateMisfit(mode == 1 ? ctx.rmsIteration : 0);
        if (mode == 1 && result.status == RunStatus::Finished) reportInversionEnd(ctx);
    } else {
        prompts_->showMessage(QString::fromStdString(result.message));
    }
    if (mode == 1) {
        // Again with the report and iteration count the end of the run left (a kept best iteration).
        if (result.resultsRead > 0) markShownRun(mode);
        keepChannelRun();
        QApplication::beep();
    }
    // A time-lapse run closes the window once its channel loop has stored the last channel.
    if (closeAfterRun_ && !timeLapseRunning_) {
        closeAfterRun_ = false;
        close();
    }
    return result;
}

// A run that did not fit must not read like a result. Where an earlier iteration fitted better the
// user chooses which model to keep, as with any inversion program that lists its iterations: the
// best one is the usual choice, and the last one may still be wanted to see where the run went.
void TripMainForm::reportInversionEnd(const EngineRunContext& ctx) {
    AppState& s = appState_;
    // The time-lapse loop goes on from each channel's last model and asks nothing in between; only
    // a series that cannot be a result stops it with a word.
    if (timeLapseRunning_) {
        if (const std::string warning = MisfitWarning(ctx.rmsSeries); !warning.empty())
            prompts_->showMessage(QString::fromStdString(warning));
        return;
    }
    const int kind = ctx.sent.dataKind == 1 ? ParamIp : ParamResistivity;
    const DataValueOptions shownOptions = valueOptions();
    DataValueOptions relative = shownOptions;
    relative.misfitInPercents = true;
    const double ip = s.form.IPUnitFactors[1];

    InversionEndFacts facts;
    facts.rms = ctx.rmsSeries;
    facts.iterations = ctx.rmsIterations;
    facts.param = kind;
    facts.unit = kind == ParamIp && !shownOptions.misfitInPercents ? IpUnitName(ip) : "%";
    // A chargeability reading near 0 makes any relative misfit huge (a real Syscal line: 966 % for a
    // fit of 0.2 per cent points), so only resistivities are judged against a relative limit.
    if (kind == ParamResistivity) {
        facts.relativeMisfit = RmsMisfit(s.survey, kind, relative);
        facts.declaredError = DeclaredResistivityError(s.survey);
    }
    const std::size_t k = static_cast<std::size_t>(kind);
    // A chargeability of 0 is the ground's own floor, not a bound the data pressed the model to.
    facts.limits = CellsAtLimits(s.model.ParamModel[k], s.calculation.MinParam[k], s.calculation.MaxParam[k],
                                 kind == ParamResistivity || s.calculation.MinParam[k] > 0.0);
    const double shownFactor = kind == ParamIp ? ip : 1.0;
    facts.minimum = s.calculation.MinParam[k] * shownFactor;
    facts.maximum = s.calculation.MaxParam[k] * shownFactor;
    facts.paramUnit = kind == ParamIp ? IpUnitName(ip) : "ohm m";
    // The readings behind the misfit judged, so that the few that decide it can be named.
    const DataValueOptions& judged = kind == ParamResistivity ? relative : shownOptions;
    for (const MisfitTerm& t : MisfitTerms(s.survey, kind, judged)) {
        const auto electrode = [](const char* name, std::int32_t e) {
            return e >= 0 ? std::string(name) + std::to_string(e + 1) : std::string();
        };
        std::string name;
        for (const std::string& part : {electrode("A", t.src->a), electrode("B", t.src->b), electrode("M", t.datum->m),
                                        electrode("N", t.datum->n)})
            if (!part.empty()) name += (name.empty() ? "" : " ") + part;
        const double shownValue = kind == ParamIp ? ip : 1.0;
        facts.readings.push_back({name, t.observed * shownValue, t.calculated * shownValue, t.term});
    }
    facts.valueUnit = kind == ParamIp ? IpUnitName(ip) : "ohm";
    facts.signsKept = s.survey.SignedDataAllowed;
    const InversionEndVerdict verdict = JudgeInversionEnd(facts);
    if (verdict.text.empty()) return;
    const QString text = QString::fromStdString(verdict.text);
    if (verdict.bestIteration == 0 || ctx.best.iteration != verdict.bestIteration) {
        prompts_->showMessage(text);
        return;
    }
    const QString question = text + QStringLiteral("\n\nKeep the model of iteration %1 instead of the last one?")
                                        .arg(verdict.bestIteration);
    if (!prompts_->askYesNo(question)) return;
    const std::vector<ResultMark> before = calculatedNow();
    if (!RestoreIterationResult(ctx.best, s.survey, s.model)) return;
    markRewrittenResults(before);
    markShownRun(1);
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
    UpdateMisfit(verdict.bestIteration);
    if (Colorscaleauto1->isChecked()) AutoColorRangeAll(s.model);
    showModelPlane();
    Draw3DModel();
    MarkProjectChanged();
    StatusPanel(7)->setText(QStringLiteral("The model of iteration %1 is kept").arg(verdict.bestIteration));
}

void TripMainForm::SpeedButton6Click() {
    if (CalculationRunning() || appState_.mesh.XYGrid.empty() || !engine_) return;
    runCalculation(0);
}

void TripMainForm::abcToolbarButton1Click() {
    if (runContext_) {
        StopEngineRun(*engine_, *runContext_);
        return;
    }
    if (appState_.mesh.XYGrid.empty() || !engine_) return;
    if (!appState_.project.ObservedPresent) {
        StatusPanel(7)->setText("Inversion needs field data: open a data file");
        return;
    }
    runCalculation(1);
}

void TripMainForm::SpeedButton4Click() {
    if (CalculationRunning() || appState_.mesh.XYGrid.empty()) return;
    setupForm_->LoadSettings();
    if (setupForm_->exec() == QDialog::Accepted) {
        if (appState_.model.CurParam == 1 && appState_.survey.EngineNeedsFullInput)
            prompts_->showMessage("Recalculate resistivity forward problem before IP modeling");
        if (setupForm_->SolverSettingsChanged() && !appState_.mesh.XYGrid.empty()) {
            meshConstructor_->RebuildMesh();
            // The model stays; what was calculated on the mesh before does not.
            DropResults({});
        }
        showModelPlane(); // turning grouping off may have turned the section
        MarkProjectChanged();
    }
    Draw3DModel();
}

} // namespace qv
