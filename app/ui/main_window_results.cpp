// Whether the results in the window still stand. Each calculated value, run and Cole-Cole model is
// marked with the model and readings it was made on when it is made; after every click and key of
// the user, and before a view, a save or the misfit shows one, a result whose mark no longer matches
// the state now is dropped. A command that writes model cells or readings therefore needs to drop
// nothing itself: no road can forget to.
#include "app/ui/main_window.h"

#include "app/data_views.h"
#include "app/ui/view3d_links.h"
#include "qc/ui/data_table_window.h"
#include "qc/ui/rms_per_iteration_window.h"
#include "view3d/model_data.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QWidget>

namespace qv {

namespace {

/// Looks again once the command a click or a key started has run: every command of the user ends
/// with a release. Several releases of one command (a press passed on to the parents) look once.
class ResultsWatch : public QObject {
public:
    explicit ResultsWatch(TripMainForm& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // A window closed by the program, not by a click or a key, ends a command too.
        const bool windowClosed =
            type == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
        if ((type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease || type == QEvent::Drop || windowClosed) &&
            !posted_) {
            posted_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    posted_ = false;
                    window_.ReconcileResults();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    TripMainForm& window_;
    bool posted_ = false;
};

} // namespace

void TripMainForm::createResultsWatch() {
    qApp->installEventFilter(new ResultsWatch(*this));
}

CurrentMarks TripMainForm::marksNow(bool withReadings) const {
    const AppState& s = appState_;
    return MarksNow({s.survey, s.mesh, s.model, view3dLinks_->saved, s.project.ActiveChannelIndex}, withReadings);
}

std::vector<ResultMark> TripMainForm::calculatedNow() const {
    return CalculatedDigests(appState_.survey, appState_.project.ActiveChannelIndex);
}

void TripMainForm::markRewrittenResults(const std::vector<ResultMark>& before) {
    const std::vector<ResultMark> after = calculatedNow();
    if (after == before) return;
    MarkRewritten(resultMarks_, marksNow(false), appState_.survey, before, after);
}

void TripMainForm::markShownRun(int mode) {
    const SurveyState& survey = appState_.survey;
    const int step = survey.Channels.empty() ? 0 : appState_.project.ActiveChannelIndex;
    const CurrentMarks now = marksNow(mode == 1);
    if (step < 0 || static_cast<std::size_t>(step) >= now.runs.size()) return;
    if (mode == 1)
        shownRun_ = ChannelRun{rmsiter()->Points(), StatusPanel(7)->text(), misfitIterations_, now.runs[step],
                               now.readings, step};
    else
        forwardReport_ = ForwardReport{StatusPanel(7)->text(), now.runs[step]};
}

void TripMainForm::ReconcileResults() {
    // A modal window may try a model and put the old one back when cancelled (the smoothing's
    // preview): what stands is judged once it has closed.
    if (reconciling_ || CalculationRunning() || openDepth_ > 0 || !view3dLinks_ || QApplication::activeModalWidget())
        return;
    reconciling_ = true;
    const auto done = qScopeGuard([this] { reconciling_ = false; });
    AppState& s = appState_;
    const bool runsHeld = shownRun_.has_value() || !channelRuns_.empty();
    const CurrentMarks now = marksNow(runsHeld);

    // An automatic colour range follows the model shown, whatever changed it; a survey just opened
    // brings the range it was saved with.
    if (shownModelSurvey_ != s.survey.Serial) {
        shownModelSurvey_ = s.survey.Serial;
        shownModelMarks_ = now.loaded;
    } else if (shownModelMarks_ != now.loaded) {
        shownModelMarks_ = now.loaded;
        const std::array<complex, 2> before = s.model.ParamRange;
        if (Colorscaleauto1->isChecked()) AutoColorRangeAll(s.model);
        if (s.model.ParamRange[0].re != before[0].re || s.model.ParamRange[0].im != before[0].im ||
            s.model.ParamRange[1].re != before[1].re || s.model.ParamRange[1].im != before[1].im) {
            showModelPlane();
            Draw3DModel();
        }
    }

    const bool valuesDropped = DropStaleResults(s.survey, resultMarks_, now, s.project.ActiveChannelIndex);
    const auto stands = [&now](const ChannelRun& run) {
        return run.step >= 0 && static_cast<std::size_t>(run.step) < now.runs.size() &&
               run.model == now.runs[static_cast<std::size_t>(run.step)] && run.readings == now.readings;
    };
    bool runDropped = false;
    for (auto run = channelRuns_.begin(); run != channelRuns_.end();) {
        if (stands(run->second)) {
            ++run;
        } else {
            run = channelRuns_.erase(run);
            runDropped = true;
        }
    }
    if (shownRun_ && !stands(*shownRun_)) {
        if (StatusPanel(7)->text() == shownRun_->report) StatusPanel(7)->clear();
        rmsiter()->Clear();
        shownRun_.reset();
        misfitIterations_ = 0;
        runDropped = true;
    }
    const std::size_t shownStep = s.survey.Channels.empty() ? 0 : static_cast<std::size_t>(s.project.ActiveChannelIndex);
    if (forwardReport_ && (shownStep >= now.runs.size() || forwardReport_->model != now.runs[shownStep])) {
        if (StatusPanel(7)->text() == forwardReport_->report) StatusPanel(7)->clear();
        forwardReport_.reset();
    }
    if (!valuesDropped && !runDropped) return;
    if (valuesDropped && !AnyCalculated(s.survey)) s.project.ForwardDone = false;
    for (int q : {ParamResistivity, ParamIp})
        s.project.RmsPerParam[static_cast<std::size_t>(q)] = RmsMisfit(s.survey, q, valueOptions());
    UpdateMisfit(misfitIterations_);
    if (!valuesDropped) return;
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
    if (tblfrm_->isVisible()) fillDataTable();
}

} // namespace qv
