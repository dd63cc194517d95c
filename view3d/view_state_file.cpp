#include "view3d/view_state_file.h"

#include <algorithm>
#include <cmath>

namespace qv {

// The items as the project file lays them out, matched to the view settings by their start values:
// three integers (display mode 0, smooth colours 0, default opacity 50), hide half-space (off),
// cell size (0.5), automatic slide direction (on), isosurface smoothness (5), three switches
// (volume fog off, an unused one, survey points on), and per isosurface value, percent and shown.

void ApplyViewFileSettings(const View3DFileSettings& file, View3DState& view) {
    view.ViewMode = std::clamp(file.ints135[0], 0, 4);
    view.SmoothColors = file.ints135[1] != 0 ? 1 : 0;
    view.DefaultOpacity = std::clamp(file.ints135[2], 0, 100);
    view.HideHalfSpace = file.bool138 ? 1 : 0;
    view.CellSizeFactor = std::isnan(file.real139) ? 0.5 : std::clamp(file.real139, 0.0, 1.0);
    view.AutoSlideDirection = file.bool140 ? 1 : 0;
    view.IsoSmoothness = std::clamp(file.int141, 0, 100);
    view.VolumeFog = file.switches142[0] ? 1 : 0;
    view.ShowElectrodes = file.switches142[2] ? 1 : 0;
    for (int s = 0; s < 3; ++s) {
        view.IsoValues[s] = file.axes[s].a;
        view.IsoPercents[s] = std::clamp(file.axes[s].b, 0.0, 100.0);
        view.IsoShown[s] = file.axes[s].flag ? 1 : 0;
        view.IsoSurfaces[s].clear();
    }
}

void StoreViewFileSettings(const View3DState& view, View3DFileSettings& file) {
    file.ints135[0] = view.ViewMode;
    file.ints135[1] = view.SmoothColors;
    file.ints135[2] = view.DefaultOpacity;
    file.bool138 = view.HideHalfSpace != 0;
    file.real139 = view.CellSizeFactor;
    file.bool140 = view.AutoSlideDirection != 0;
    file.int141 = view.IsoSmoothness;
    file.switches142[0] = view.VolumeFog != 0;
    file.switches142[2] = view.ShowElectrodes != 0;
    for (int s = 0; s < 3; ++s) {
        file.axes[s].a = view.IsoValues[s];
        file.axes[s].b = view.IsoPercents[s];
        file.axes[s].flag = view.IsoShown[s] != 0;
    }
}

} // namespace qv
