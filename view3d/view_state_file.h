#pragma once

// The 3D view state a project keeps: which stored project items hold which view setting.

#include "core/project_settings.h"
#include "core/view3d_state.h"

namespace qv {

/// Puts the stored view settings of a project into the view state (after opening a project).
void ApplyViewFileSettings(const View3DFileSettings& file, View3DState& view);
/// Stores the view state into the project's view settings (before saving).
void StoreViewFileSettings(const View3DState& view, View3DFileSettings& file);

} // namespace qv
