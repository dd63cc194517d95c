#pragma once

// What a calculation leaves beside the model it was made on: the calculated values of the readings
// (the loaded ones and each time-lapse step's own) and the runs the window keeps of its inversions.
// A new model, a new mesh or changed readings leave some of them with no model or no readings
// behind them; this says which, and drops the calculated values among them.

#include "core/survey_state.h"

#include <vector>

namespace qv {

/// What changed under the results.
struct ResultsChange {
    /// The parameter whose model was replaced (ParamResistivity, ParamIp); -1 both, as after a new
    /// mesh, on which no value was calculated.
    int param = -1;
    /// The time-lapse step whose own model was replaced (the loaded one); -1 every step.
    int step = -1;
    /// Only readings changed: the calculated values are still the model's response, but no run
    /// fitted these readings.
    bool readingsOnly = false;
};

/// Whether `change` takes the results of time-lapse step `step` with it. A step keeps a model of
/// its own only of its family's parameter (IP steps their chargeability): a replaced model of the
/// other parameter takes no step's results, except a resistivity model under IP steps, on which
/// every step's chargeability was calculated.
bool ChangeReachesStep(const SurveyState& survey, const ResultsChange& change, int step);

/// Sets to NoValue every calculated value `change` leaves without its model: the loaded values of
/// the replaced parameter (a chargeability goes with any replaced model, being calculated on the
/// resistivity model too) and the stored values of each step the change reaches; empties the
/// Cole-Cole models, fitted to every IP step's model, when it reaches one. Nothing for a change of
/// readings only.
void DropCalculatedValues(SurveyState& survey, const ResultsChange& change);

/// What a fit is made to: every reading's observed values and use flags, loaded and of each step,
/// in order. An edit that leaves the list as it was changed no reading.
std::vector<double> ReadingsFitted(const SurveyState& survey);

/// Whether any reading's loaded values (those of the loaded step) hold a calculated value.
bool LoadedCalculated(const SurveyState& survey);

/// Whether any reading holds a calculated value, loaded or of a step.
bool AnyCalculated(const SurveyState& survey);

} // namespace qv
