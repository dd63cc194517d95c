#pragma once

// Pseudo-depths of the data and the vertical layering that the mesh constructor is offered.

#include "core/survey_state.h"
#include "core/survey_ui.h"

#include <cstdint>
#include <string>

namespace qv {

/// The three mesh-constructor controls that findzmesh fills: "Start height" (thickness of the
/// first Z row, text), "Increment" (thickness ratio of consecutive layers, text) and "Div number"
/// (number of Z rows).
struct ZMeshControls {
    std::string startHeight;
    std::string increment;
    std::int32_t divNumber = 0;
};

/// Pseudo-depth (m) of every datum: the depth of the first maximum of the squared sensitivity
///   S(z) = K(z, AM) - K(z, AN) - K(z, BM) + K(z, BN),  K(z, r) = z / (r^2 + z^2)^1.5,
/// over 60 logarithmic depths between dmin/4 and dmax/1.2 of its horizontal electrode distances.
/// In a borehole survey a datum with buried electrodes takes the mean |depth| of its electrodes.
/// A datum without any usable pair (no distance) gets NoValue. zmin and zmax: the 5th percentile
/// / 1.5 and the 95th percentile * 1.1 of the computed pseudo-depths, NoValue with fewer than
/// three. Above 100000 data the user is asked first; on No nothing is computed.
void getstartZ(SurveyState& survey, bool boreholeSurvey, bool observedPresent, SurveyUi& ui, double& zmin,
               double& zmax);

/// Fits the first-layer thickness, growth factor and row count of the mesh to the pseudo-depth
/// range (or, without pseudo-depths, to the electrode distances) and writes them to `controls`.
/// Leaves the controls alone in a borehole survey and when there is no electrode distance at all.
void findzmesh(SurveyState& survey, bool boreholeSurvey, bool observedPresent, ZMeshControls& controls, SurveyUi& ui);

} // namespace qv
