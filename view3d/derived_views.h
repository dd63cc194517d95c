#pragma once

// Derived views of the shown parameter: the metal factor (1), the time-lapse changing factor (2)
// and the three Cole-Cole models (3 chargeability, 4 time constant, 5 c exponent) take the place
// of the parameter's model on the section and in the 3D view until the user returns. Everything
// the base parameter had is saved when it is left and comes back exactly on return, also after a
// switch from one derived view to another.

#include "core/model_state.h"
#include "core/survey_state.h"
#include "view3d/plane_display.h"
#include "view3d/view_settings_store.h"

#include <array>
#include <functional>
#include <string>

namespace qv {

/// Derived view numbers (`DerivedParam`).
inline constexpr int DerivedNone = -1;
inline constexpr int DerivedMetalFactor = 1;
inline constexpr int DerivedChangingFactor = 2;
inline constexpr int DerivedColeColeChargeability = 3;
inline constexpr int DerivedTimeConstant = 4;
inline constexpr int DerivedCExponent = 5;

/// What a base parameter had when it was left for a derived view (`extpardata`).
struct extpardata {
    bool saved = false;
    arararofdoubleM model;
    arararofcomplexM limits;
    arofcomplexM opacity;
    complex bounds;
    complex startValues;
    double unitFactor = 1.0;
    std::uint8_t isLog = 0, present = 0, logValues = 0;
    std::string shortName, longName, title;
    complex range;
    double markerValue = 0.0;
};

/// One saved base state per base parameter.
using SavedBaseStates = std::array<extpardata, 2>;

/// The model of parameter q as the base parameter holds it: the saved copy while q is shown in a
/// derived view, else its model.
const arararofdoubleM& BaseModel(const ModelState& model, const SavedBaseStates& saved, int q);

/// The values of derived view d with the shape of the shown model; empty when the view has no data
/// (no models for the metal factor, fewer than two channel models of the shown shape, Cole-Cole
/// models not computed or of another shape). Metal factor: m * 1000 / rho of the base models (0
/// where rho is not positive). Changing factor: per cell the mean over the channels of
/// |g - v| / max(|g|, |v|, 1e-10) * 100, g the geometric mean of the channels' values.
arararofdoubleM ComputeDerivedModel(const ModelState& model, const SurveyState& survey, const SavedBaseStates& saved,
                                    int d);

/// What switching views works on; all borrowed.
struct DerivedViewContext {
    PlaneDisplay& plane;
    ViewSettingsStore& settings;
    const SurveyState& survey;
    SavedBaseStates& saved;
    DataViewChoice choice;
    /// The main window stores the working data of its current channel into the channel arrays
    /// (before the changing factor is computed from a base view). May be empty.
    std::function<void()> storeChannel;
};

/// d in 1..5 enters derived view d (nothing, and false, when it has no data); -1 returns to the
/// base parameter (false when no derived view is shown). The shown plane follows.
bool SelectModelParam(DerivedViewContext& c, int d);

} // namespace qv
