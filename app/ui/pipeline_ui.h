#pragma once

#include "app/open_pipeline.h"
#include "core/survey_line_window.h"
#include "core/survey_ui.h"
#include "import/text_data_reader.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace qv {

class UserPrompts;

/// The windows the open pipeline talks to, as the main window offers them today: questions and
/// messages through the user prompts, the "Multi-files case" choice as a message box with its four
/// buttons, the line settings through `onShowLineSettings`, the data filter through
/// `onRunDataFilter`.
class MainWindowPipelineUi : public OpenPipelineUi, public SurveyUi, public TextDataReaderUi {
public:
    /// `prompts` and `parent` are borrowed and must outlive this object.
    MainWindowPipelineUi(UserPrompts& prompts, QWidget* parent);
    ~MainWindowPipelineUi() override;

    /// Called by the project reader; the main window fills them.
    std::function<void()> onResetProjectViews;
    std::function<void()> onApplyMeshSettings;
    std::function<void(const ProjectLoadInfo&)> onRebuildAfterLoad;
    std::function<void()> onHideChannelViews;
    /// Shows the "Line settings" window on the lines; true when it was left with OK. Unset: the
    /// proposed lines are taken as they stand.
    std::function<bool(SurveyLineWindow&)> onShowLineSettings;
    /// Shows the data filter window on the dialog; true when it was applied. Unset: not shown.
    std::function<bool(DataFilterDialog&)> onRunDataFilter;
    /// The 3D chart's axes (not owned; null: none).
    MeshBoundsListener* meshBounds = nullptr;
    /// The "2D to 3D converter" shown modally on the fields, and the "Survey layout" preview
    /// emptied and closed. Unset: each line keeps the placement the reader proposes.
    std::function<void(LinePlacementDialog&)> onPlaceLine;
    std::function<void()> onClearLayoutPreview;
    std::function<void()> onCloseLayoutPreview;

    // OpenPipelineUi
    TextDataReaderUi& readerUi() override { return *this; }
    SurveyUi& surveyUi() override { return *this; }
    SurveyLineWindow& lineWindow() override { return lineWindow_; }
    void hideChannelViews() override;
    bool askYesNo(const std::string& question) override;
    MeshBoundsListener* meshBoundsListener() override { return meshBounds; }
    /// The "Opening" progress window ("openProgress", a child of the main window) with its Cancel
    /// button, shown once an open has taken longer than its minimum duration (1 s); hidden when
    /// the open ends.
    bool openProgress(const std::string& step, int percent) override;
    /// Hides the progress window (an open that ended early, e.g. on an error).
    void endProgress();

    // ProjectViews
    void resetProjectViews() override;
    void applyMeshSettings() override;
    void rebuildAfterLoad(const ProjectLoadInfo& info) override;

    // SurveyUi
    void prepareForNewData() override {}
    bool runDataFilter(DataFilterDialog& dialog) override;
    void showMessage(const std::string& text) override;
    bool showLineSettings(SurveyLineWindow& window) override;

    // TextDataReaderUi
    MultiFileMode chooseMultiFileMode() override;
    void placeLine(LinePlacementDialog& dialog) override;
    std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText) override;
    void clearLayoutPreview() override;
    void closeLayoutPreview() override;

private:
    UserPrompts& prompts_;       // borrowed
    QWidget* parent_;            // borrowed
    SurveyLineWindow lineWindow_;
    std::unique_ptr<QProgressDialog> progress_; ///< owned here although its Qt parent is the main window
    QElapsedTimer clock_;                       ///< since the open began
};

} // namespace qv
