// The "Time lapse" menu's inversion commands: one inversion per channel from the selected one on,
// its two options, and "Clear all models". The channel loop itself lives in app/time_lapse; this
// window shows each channel as it comes and runs each inversion as "Start inversion" would.
#include "app/ui/main_window.h"

#include "app/model_results.h"
#include "app/time_lapse.h"
#include "app/ui/user_prompts.h"
#include "qc/ui/data_table_window.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>

namespace qv {

namespace {

class WindowLapseHost : public TimeLapseHost {
public:
    WindowLapseHost(std::function<void(int)> select, std::function<void()> redraw, std::function<RunResult()> invert)
        : select_(std::move(select)), redraw_(std::move(redraw)), invert_(std::move(invert)) {}
    void channelSelected(int channel) override { select_(channel); }
    void modelChanged() override { redraw_(); }
    RunResult invert() override { return invert_(); }

private:
    std::function<void(int)> select_;
    std::function<void()> redraw_;
    std::function<RunResult()> invert_;
};

} // namespace

void TripMainForm::createTimeLapseCommands() {
    auto add = [this](const char* caption, const char* name, void (TripMainForm::*handler)()) {
        QAction* item = Timelapse1->addAction(caption);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    imelapseinversion1 = add("Time lapse inversion", "imelapseinversion1", &TripMainForm::imelapseinversion1Click);
    Nextfromprevious1 = add("Next from previous", "Nextfromprevious1", &TripMainForm::Nextfromprevious1Click);
    Nextfromprevious1->setCheckable(true);
    add("Max iter numb for next", "Maxiternumbfornext1", &TripMainForm::Maxiternumbfornext1Click);
    Clearall1 = add("Clear all models", "Clearall1", &TripMainForm::Clearall1Click);
    createColeColeCommand();
}

// Triggering a checkable action has already flipped its mark; the option is the mark.
void TripMainForm::Nextfromprevious1Click() {}

void TripMainForm::Maxiternumbfornext1Click() {
    // 0, as a new project holds it, is no limit of its own: the lapses after the first run as many
    // iterations as the first. The prompt offers it, so it must take it back.
    const ValueRule rule{"Iterations for the lapses after the first (0: as many as the first)",
                         NumbersFrom(0, MaxIterationsForNextLimit, true)};
    if (const auto value = AskValue(*prompts_, "Set maximal iterations number for lapses>1 ", rule,
                                    QString::number(appState_.project.MaxIterationsForNext),
                                    ParseMaxIterationsForNext)) {
        appState_.project.MaxIterationsForNext = *value;
        MarkProjectChanged();
    }
}

void TripMainForm::Clearall1Click() {
    if (CalculationRunning() || appState_.mesh.XYGrid.empty()) return;
    // Every step's model goes, and with it every fit a step's run made.
    if (ClearAllChannelModels(appState_)) ReconcileResults();
    showModelPlane();
    Draw3DModel();
    MarkProjectChanged();
}

void TripMainForm::imelapseinversion1Click() {
    if (CalculationRunning() || timeLapseRunning_ || appState_.mesh.XYGrid.empty() || !engine_) return;
    if (!appState_.project.ObservedPresent) {
        StatusPanel(7)->setText("Inversion needs field data: open a data file");
        return;
    }
    timeLapseRunning_ = true;
    imelapseinversion1->setEnabled(false);
    WindowLapseHost host(
        [this](int channel) {
            // The loop stores and loads the channels itself; the combo only shows where it is.
            const QSignalBlocker block(ComboBox3);
            appState_.form.CurrentChannel = channel;
            if (ComboBox3->count() > channel) ComboBox3->setCurrentIndex(channel);
        },
        [this] {
            showModelPlane();
            Draw3DModel();
            DrawDataSections(true);
            DrawDataSections(false);
            DrawDataPlan();
            if (tblfrm_->isVisible()) fillDataTable();
        },
        [this] { return runCalculation(1); });
    const TimeLapseOutcome outcome = RunTimeLapse(appState_, Nextfromprevious1->isChecked(), host);
    if (!outcome.refusal.empty()) prompts_->showMessage(QString::fromStdString(outcome.refusal));
    if (outcome.channelsInverted > 0) MarkProjectChanged();
    imelapseinversion1->setEnabled(true);
    timeLapseRunning_ = false;
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
}

} // namespace qv
