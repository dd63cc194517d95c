#include "app/ui/pipeline_ui.h"

#include "app/ui/user_prompts.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>

namespace qv {

MainWindowPipelineUi::MainWindowPipelineUi(UserPrompts& prompts, QWidget* parent)
    : prompts_(prompts), parent_(parent),
      progress_(std::make_unique<QProgressDialog>(QString(), QStringLiteral("Cancel"), 0, 100, parent)) {
    progress_->setObjectName(QStringLiteral("openProgress"));
    progress_->setWindowTitle(QStringLiteral("Opening"));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(1000);
    // A new dialog would show itself after its delay even without a step; it waits for an open.
    progress_->reset();
}

MainWindowPipelineUi::~MainWindowPipelineUi() = default;

bool MainWindowPipelineUi::openProgress(const std::string& step, int percent) {
    if (percent <= 0 || !clock_.isValid()) clock_.start();
    progress_->setLabelText(QString::fromStdString(step));
    // A quick open shows nothing and takes no events; once it has taken longer than the dialog's
    // minimum duration, the window shows (modal: the main window's commands wait) and its Cancel
    // button is answered between the steps.
    if (clock_.elapsed() >= progress_->minimumDuration()) {
        if (!progress_->isVisible()) progress_->show();
        progress_->setValue(std::clamp(percent, 0, 100));
        QCoreApplication::processEvents();
    }
    const bool goOn = !progress_->wasCanceled();
    if (!goOn || percent >= 100) endProgress();
    return goOn;
}

void MainWindowPipelineUi::endProgress() {
    clock_.invalidate();
    progress_->reset();
    progress_->hide();
}

void MainWindowPipelineUi::hideChannelViews() {
    if (onHideChannelViews) onHideChannelViews();
}

bool MainWindowPipelineUi::askYesNo(const std::string& question) {
    return prompts_.askYesNo(QString::fromStdString(question));
}

void MainWindowPipelineUi::resetProjectViews() {
    if (onResetProjectViews) onResetProjectViews();
}

void MainWindowPipelineUi::applyMeshSettings() {
    if (onApplyMeshSettings) onApplyMeshSettings();
}

void MainWindowPipelineUi::rebuildAfterLoad(const ProjectLoadInfo& info) {
    if (onRebuildAfterLoad) onRebuildAfterLoad(info);
}

// The data filter window is not part of the program yet: the data pass unfiltered.
bool MainWindowPipelineUi::runDataFilter(DataFilterDialog& dialog) {
    return onRunDataFilter ? onRunDataFilter(dialog) : false;
}

void MainWindowPipelineUi::showMessage(const std::string& text) { prompts_.showMessage(QString::fromStdString(text)); }

bool MainWindowPipelineUi::showLineSettings(SurveyLineWindow& window) {
    return onShowLineSettings ? onShowLineSettings(window) : true;
}

MultiFileMode MainWindowPipelineUi::chooseMultiFileMode() {
    QMessageBox box(parent_);
    box.setWindowTitle("Multi-files case");
    box.setText("How should the files be combined?");
    const char* captions[] = {"Collect survey", "Collect from 2D", "Collect Res", "Collect IP"};
    QPushButton* buttons[4];
    for (int i = 0; i < 4; ++i) buttons[i] = box.addButton(captions[i], QMessageBox::AcceptRole);
    // No escape button: the window closes only with a choice.
    box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    box.exec();
    for (int i = 0; i < 4; ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<MultiFileMode>(i);
    return MultiFileMode::CollectSurvey;
}

void MainWindowPipelineUi::placeLine(LinePlacementDialog& dialog) {
    if (onPlaceLine) onPlaceLine(dialog);
}

void MainWindowPipelineUi::clearLayoutPreview() {
    if (onClearLayoutPreview) onClearLayoutPreview();
}

void MainWindowPipelineUi::closeLayoutPreview() {
    if (onCloseLayoutPreview) onCloseLayoutPreview();
}

std::optional<std::string> MainWindowPipelineUi::inputBox(const std::string& caption, const std::string& prompt,
                                                          const std::string& defaultText) {
    const auto answer = prompts_.askText(QString::fromStdString(caption), QString::fromStdString(prompt),
                                         QString::fromStdString(defaultText), false);
    if (!answer) return std::nullopt;
    return answer->toStdString();
}

} // namespace qv
