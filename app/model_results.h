#pragma once

// What a calculation leaves beside the model it was made on: the calculated values of the readings
// (the loaded ones and each time-lapse step's own) and the runs the window keeps of its inversions.
// A new model, a new mesh or changed readings leave some of them with no model or no readings
// behind them; this says which, and drops the calculated values among them.

#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/survey_state.h"
#include "view3d/derived_views.h"

#include <array>
#include <cstdint>
#include <optional>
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

/// A digest of what a result was made on: the mesh and the electrodes, the cells of the model and,
/// for a run, the readings it fitted. Two states that give one mark are taken as the same.
using ResultMark = std::uint64_t;

/// The state the results are judged against, borrowed as the window holds it.
struct ResultBasis {
    const SurveyState& survey;
    const MeshState& mesh;
    const ModelState& model;
    /// The base models a derived view stands in for while it is shown (the model is the base one).
    const SavedBaseStates& saved;
    /// The time-lapse step whose readings, calculated values and model are the loaded ones.
    int activeStep = 0;
};

/// The marks of the state as it is now, one for each result that can be made on it.
struct CurrentMarks {
    /// The calculated values of the loaded readings: [0] their resistances and apparent
    /// resistivities (made on the resistivity model), [1] their chargeabilities (made on both).
    std::array<ResultMark, 2> loaded{};
    /// Each time-lapse step's calculated values: its own model of the steps' parameter, and the
    /// resistivity model under a chargeability step.
    std::vector<ResultMark> steps;
    /// An inversion of each step (one entry for a survey without steps): the whole model it left.
    std::vector<ResultMark> runs;
    /// The Cole-Cole models: every chargeability step's model they were fitted to.
    ResultMark coleCole = 0;
    /// Every reading's observed values and use flags, of every step (only where asked for).
    ResultMark readings = 0;
};

/// The marks of `basis` now; `withReadings` false leaves `readings` 0 (a run's marks need it, the
/// calculated values' do not). Stepping from one time-lapse step to another without an edit
/// changes no mark: a step's model and readings are taken from where the step keeps them.
CurrentMarks MarksNow(const ResultBasis& basis, bool withReadings);

/// What each result held in the window was made on; no mark where no result is held.
struct ResultMarks {
    std::uint64_t survey = 0; ///< the Serial of the survey the marks belong to; 0 none yet
    std::array<std::optional<ResultMark>, 2> loaded;
    std::vector<std::optional<ResultMark>> steps;
    std::optional<ResultMark> coleCole;
};

/// A digest of the calculated values of each slot of ResultMarks: [0] and [1] the loaded values of
/// each parameter, [2 + k] step k's (for the loaded step `activeStep`, the loaded values of the
/// steps' parameter). A road that may rewrite values takes them before and after.
std::vector<ResultMark> CalculatedDigests(const SurveyState& survey, int activeStep);

/// The values whose digest differs between `before` and `after` were just made on the state `now`
/// describes (a run, a restored iteration): they take its marks; the others keep theirs.
void MarkRewritten(ResultMarks& marks, const CurrentMarks& now, const SurveyState& survey,
                   const std::vector<ResultMark>& before, const std::vector<ResultMark>& after);

/// The Cole-Cole models were just fitted to the steps' models.
void MarkColeCole(ResultMarks& marks, const CurrentMarks& now);

/// The one rule by which a calculated result stands: it stands while the state it was made on is
/// the state now. Every value whose mark differs from the state's now is set to the no-value marker
/// and its mark dropped; the Cole-Cole models go when the steps' models they were fitted to are no
/// longer those. A value held without a mark (the results of a survey just opened, which were
/// saved with its model) is taken as made on the state now. Returns whether anything was dropped.
bool DropStaleResults(SurveyState& survey, ResultMarks& marks, const CurrentMarks& now, int activeStep);

} // namespace qv
