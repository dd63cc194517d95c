#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

/// Fields of the main window that decide its own behaviour, with their values at start.
/// The settings that projects carry join them as their subsystems arrive (inversion options with
/// the engine link, chart settings with the charts, model state with the 3D view).
struct MainFormState {
    /// The project changed since it was opened or last saved (closing then asks to save).
    bool ProjectChanged = false;

    // The open pipeline.
    /// First file name of the last open; "Edit file" opens it.
    std::string CurrentDataFile;
    /// First file chosen in the Open dialog; the caption names it when "tmp.w3d" was loaded.
    std::string OpenedSourceFile;
    /// The files of an open that an importer converted into the work folder, each with the user's
    /// file it was converted from, which the open's messages name.
    std::vector<std::pair<std::string, std::string>> ConvertedFrom;
    /// The last open read a binary project.
    bool ProjectLoaded = false;
    /// A survey made by the program itself is being opened (caption "[Synthetic data]", no IP detection).
    bool SyntheticData = false;
    /// An instrument importer's "tmp.w3d" is being opened.
    bool InstrumentImport = false;
    /// Data display of the main window: 1 "Point map", 2 "3D pseudosection".
    std::int32_t DataDisplayMode = 1;
    /// Which view's display settings are stored and restored: 0 the model views, 1 the data views.
    std::int32_t ViewSelector = 0;
    /// Point-position mode of the data points.
    std::int32_t PositionMode = 0;
    /// Active channel of the channel combo box.
    std::int32_t CurrentChannel = 0;
    /// Program setup " Cell grouping".
    bool CellGrouping = false;
    /// Menu "Process repeats", "Mesh for MN only", "Show data filter" ("2D mode", whether a
    /// forward calculation ran and whether observed data are loaded: see ProjectSettings).
    bool ProcessRepeats = false;
    bool MeshForMNOnly = false;
    bool ShowDataFilter = false;

    // Data views. Their other state travels in the project (ProjectSettings).
    /// Display multiplier per parameter: element 1 is 1 for "Percent", 10 for "mV/V".
    std::array<double, 2> IPUnitFactors{1.0, 1.0};
    /// "Misfit in percents".
    bool MisfitInPercents = false;
    /// The plan view mode and the grouping of the graphs the user chose in the "Data" menu, which a
    /// new survey keeps; -1 while the user chose none. The mode an open sets for a line or borehole
    /// survey, and the grouping the graphs of a line with too many groups fall back to, are that
    /// survey's alone.
    std::int32_t UserPlanViewMode = -1;
    std::int32_t UserIsoPlotMode = -1;
};

} // namespace qv
