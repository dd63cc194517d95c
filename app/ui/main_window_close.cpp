// Closing the main window: the save question and the settings written back.
#include "app/ui/main_window.h"

#include "app/ui/user_prompts.h"
#include "qc/ui/rms_per_iteration_window.h"

#include <QCloseEvent>

namespace qv {

void TripMainForm::closeEvent(QCloseEvent* event) {
    // The run under way is still on the call stack: it is stopped first, and the window closes
    // when the run has ended.
    if (runContext_) {
        event->ignore();
        if (prompts_->askYesNoCancel("Stop the calculation?") == UserPrompts::Answer::Yes) {
            closeAfterRun_ = true;
            abcToolbarButton1Click();
        }
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    event->setAccepted(canClose);
}

void TripMainForm::FormCloseQuery(bool& canClose) {
    if (!AskSaveChanges()) {
        canClose = false;
        return;
    }
    settings_.ShowProgress = Showprogress1->isChecked();
    settings_.ColorScaleAuto = Colorscaleauto1->isChecked();
    WriteAppSettings(settingsPath_, settings_);
}

// Asks whenever the project changed since it was opened or saved: a forward run, a new mesh or an
// edited model is work. A forward run done before the last save is saved with it, so it asks
// nothing more. A save that did not happen (cancelled or failed) keeps the window open, so "Yes"
// never loses the project.
bool TripMainForm::askSaveBeforeOpen() {
    if (!AskSaveChanges()) return false;
    saveQuestionAnswered_ = true;
    return true;
}

// The misfit plot stands on top of the main window: it would cover the question, and what comes
// after it (another survey, or the end) is not its run's. It comes back only when nothing happens.
bool TripMainForm::AskSaveChanges() {
    if (!state().ProjectChanged) return true;
    const bool plotShown = rmsiter() && rmsiter()->isVisible();
    if (plotShown) rmsiter()->hide();
    bool goOn = true;
    switch (prompts_->askYesNoCancel("Save changes to project?")) {
    case UserPrompts::Answer::Yes:
        goOn = SpeedButton3Click(1);
        break;
    case UserPrompts::Answer::No:
        break;
    case UserPrompts::Answer::Cancel:
        goOn = false;
        break;
    }
    if (!goOn && plotShown) rmsiter()->show();
    return goOn;
}

} // namespace qv
