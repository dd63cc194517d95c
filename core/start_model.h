#pragma once

// The homogeneous start model proposed from freshly loaded data, the clean initial state of every
// datum and the detection of the parameters the survey supports.

#include "core/arrays.h"
#include "core/model_state.h"
#include "core/survey_state.h"

#include <array>

namespace qv {

/// Mean of `values` after dropping, round by round, the values whose deviation from the mean
/// exceeds dmin + (dmax - dmin) / 3, until a round drops nothing or at most five remain.
/// No value is skipped; an empty list gives NaN.
double TrimmedMean(const arofdoubleM& values);

/// Start value v = exp(TrimmedMean of ln|apparent resistivity|) rounded to one significant digit
/// (10 without data): StartModelValues, colour ranges (v/10..10v, IP 0..20) and widened
/// resistivity limits `minParam`/`maxParam` (index 0); then every datum gets its saved copies,
/// cleared calculated values and all use flags set.
void InitStartModelFromData(SurveyState& survey, ModelState& model, std::array<double, 2>& minParam,
                            std::array<double, 2>& maxParam);

/// ParamPresent: resistivity always, IP when some datum has an observed IP value or an IP-kind
/// channel value.
void DetectIPData(const SurveyState& survey, ModelState& model);

/// What a survey holds of a chargeability (observed IP values and IP-kind channel values): none
/// (also without the parameter, `ParamPresent`), 0 at every reading that has one (what an
/// instrument that measured the resistivity only writes), or a measured one.
enum class ChargeabilityData { None, ZeroEverywhere, Measured };
ChargeabilityData SurveyChargeability(const SurveyState& survey, const ModelState& model);

/// The survey carries a chargeability to invert.
inline bool HasChargeability(const SurveyState& survey, const ModelState& model) {
    return SurveyChargeability(survey, model) == ChargeabilityData::Measured;
}

} // namespace qv
