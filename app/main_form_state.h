#pragma once

namespace qv {

/// Fields of the main window that decide its own behaviour, with their values at start.
/// The settings that projects carry join them as their subsystems arrive (inversion options with
/// the engine link, chart settings with the charts, model state with the 3D view).
struct MainFormState {
    /// Observed data are loaded.
    bool ObservedPresent = false;
    /// A forward calculation ran since the data were loaded.
    bool ForwardDone = false;
    /// The project changed since it was opened or last saved (closing then asks to save).
    bool ProjectChanged = false;
    /// Window size of the pseudo-depth level combo box.
    int LevelWindow = 1;
    /// Style of the plan map.
    int PlanMapStyle = 1;
};

} // namespace qv
