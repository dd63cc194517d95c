#pragma once

// Geometric factors, apparent values and pseudo-depth levels of the loaded survey.

#include "core/survey_state.h"
#include "core/survey_ui.h"

namespace qv {

/// The largest geometric factor (m) a datum takes: beyond it the potentials of its electrodes
/// cancel, and the datum has none.
inline constexpr double LargestGeometricFactor = 1e12;

/// One pass over all data: the geometric factor G (m) from the 3-D electrode positions with image
/// current electrodes for buried and underwater electrodes,
///   G = 2 pi / sum over (A,M)+, (A,N)-, (B,M)-, (B,N)+ of s (0.5/r + 0.5/r'),
/// the horizontal factor G2 from plan distances (remote electrodes infinitely far), the sign
/// convention (negative G without signed data: M and N exchanged, G and R made positive) and the
/// apparent values (apparent resistivity = |R G|; R = apparent / G where only the apparent value
/// was given). Sums use extended precision. With `rebuildLevels` also warns about mostly negative
/// G R products of signed data and rebuilds `PseudoDepthLevels` and every datum's `level`.
void ComputeGeometricFactors(SurveyState& survey, bool rebuildLevels, SurveyUi& ui);

} // namespace qv
