// The main window's side of the engine: starting and probing it at start-up, "Restart library".
#include "app/ui/main_window.h"

#include "app/ui/user_prompts.h"
#include "enginelink/engine_process.h"
#include "enginelink/work_folder.h"

namespace qv {

// Sets up the work folder, starts the calculation engine in it and tells the user what stands in
// its way; a second command restarts it. If the folder cannot be made, the set-up stops before an
// engine object exists, so the restart has to test for one. Both paths then raise the flag that
// asks for full input.
void TripMainForm::startEngine() {
    workFolder_ = std::make_unique<WorkFolder>();
    if (!workFolder_->isValid()) {
        prompts_->showMessage(tr("Cannot create the work folder for the calculation engine: %1")
                                  .arg(workFolder_->errorString()));
        return;
    }
    const QString program = options_.enginePath.isEmpty() ? EngineProcess::DefaultEngineProgram() : options_.enginePath;
    engine_ = std::make_unique<EngineProcess>(program, workFolder_->path());
    if (engine_->EngineFileExists()) engine_->StartEngine();
    appState_.survey.EngineNeedsFullInput = 1;
    engineAvx_ = engine_->ProbeEngineAvx();
    if (engineAvx_ == 0) prompts_->showMessage("Use another library for processors without AVX2 support");
    // A missing file is reported first. The antivirus hint needs all three: the file exists, the
    // probe gave -1 and no engine is running.
    if (!engine_->EngineFileExists())
        prompts_->showMessage("quarvelin64 not found");
    else if (engineAvx_ == -1 && !engine_->IsEngineRunning())
        prompts_->showMessage("Check your antivirus settings there are some problems with library run");
}

void TripMainForm::Restartlibrary1Click() {
    if (engine_) engine_->RestartEngine();
    appState_.survey.EngineNeedsFullInput = 1;
}

} // namespace qv
