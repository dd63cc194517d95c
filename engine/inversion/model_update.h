#pragma once

// One smoothing factor turned into one updated model and its misfit: the right-hand side, the
// regularised solve, the step factors of limit-based inversion, the step length, the new cell
// values, their evaluation (a forward run, or for a line-search candidate of resistivity a
// linearised prediction of the data) and the misfit.
//
// New cell value of parameter j for step length alpha: t = transform of the value of its first
// cell (bounded with M11, else plain); v = ParamWeights_j ModelUpdate_j alpha + t (for
// resistivity clamped to [-10, 20] in float32); back-transformed; then limited to
// [max(global lower, cell min), min(global upper, cell max)] ((0, 0) cell limits: global only).
//
// Every routine starts from the models saved at the start of the iteration, so bounded re-solves
// and line-search candidates never accumulate updates. A stop seen on the way returns no misfit;
// the driver then hands back the accepted model of the iteration start.

#include "engine/inversion/inversion_run.h"

#include <cstdint>
#include <optional>

namespace qv::engine {

/// The effective (lower, upper) limits of parameter p of `kind`.
std::array<double, 2> ParameterLimits(const EngineState& s, const InversionState& inv, std::int32_t kind, std::int32_t p);

/// The new value of parameter p of `kind` (row `row` of the parameter vectors) for step length
/// `alpha` from the current model, before (`limited` false) or after the limits.
double UpdatedValue(const EngineState& s, const InversionState& inv, std::int32_t kind, std::int32_t p, std::size_t row,
                    double alpha, bool limited);

/// `FindSolution`(lambda): solves for ModelUpdate (with M11 at most three times, shrinking the
/// step factors of parameters that leave their limits), applies and evaluates it; the misfit, or
/// nothing when a stop was seen.
std::optional<double> FindSolution(InversionRun& run, double lambda);

/// `ApplyBounds`: restores the saved models; multiplies FreeMask_j by (1 + 2q)/3 for every
/// parameter whose new value (with the step actually applied, FreeMask_j ModelUpdate_j) leaves
/// its limits, q the part of the step inside them. True when any did.
bool ApplyBounds(InversionRun& run);

/// `UpdateModelAndEvaluate`(lambda): the saved models plus the update with the chosen step length,
/// written into every cell; then the forward run (with sensitivities when wanted and another
/// iteration follows) or, for a line-search candidate of resistivity, the predicted data change;
/// returns the misfit, or nothing when a stop was seen first.
std::optional<double> UpdateModelAndEvaluate(InversionRun& run, double lambda);

/// `StepLength`: 1, or with M40 for resistivity the alpha of 0.2, 0.3 .. 1.2 whose linearised
/// data give the smallest sum of |weighted log residuals| (the first of equal values).
double StepLength(InversionRun& run);

/// `PredictDataChange`: for resistivity, PredictedChange := J dsigma in response units, dsigma
/// the conductivity change from the saved to the current model; false for chargeability.
bool PredictDataChange(InversionRun& run);

} // namespace qv::engine
