/*
 * Turns one trial regularisation factor into an updated model and its misfit. FindSolution solves
 * for the scaled step and, with limit-based inversion, lets ApplyBounds shrink the parts that
 * overshoot before solving again. UpdateModelAndEvaluate then goes back to the saved models, picks
 * a step length, writes the new cell values and gets the response from a forward pass or a linear
 * prediction. Before a call, SavedModels and IterationStartParams must describe the start of the
 * iteration, since each trial begins from them. The scratch vectors and factors in InversionRun
 * are shared, and each user refills them.
 */
#include "engine/inversion/model_update.h"

#include "engine/inversion/data_misfit.h"
#include "engine/inversion/forward_pass.h"
#include "engine/inversion/model_parameters.h"
#include "engine/inversion/roughness_operator.h"

#include <algorithm>
#include <cmath>

namespace qv::engine {

namespace {

std::int32_t halves(const EngineState& s) { return s.JointRun ? 2 : 1; }
std::int32_t kindOfHalf(const EngineState& s, std::int32_t half) { return half == 0 ? s.DataKind : s.OtherKind(); }

// The models of both halves as they were at the start of the iteration.
void restoreSavedModels(InversionRun& run) {
    for (std::int32_t half = 0; half < halves(run.s); ++half) {
        const auto kind = static_cast<std::size_t>(kindOfHalf(run.s, half));
        run.s.EngineModels[kind] = run.SavedModels[kind];
    }
}

// The transform of the value x of `kind` that the parameters use: bounded with M11, else plain.
double parameterTransform(const EngineState& s, const InversionState& inv, std::int32_t kind, double x) {
    return s.Inversion.LimitBased ? BoundedForward(x, inv.BoundedTransforms[static_cast<std::size_t>(kind)])
                           : PlainTransform(s, kind, x);
}

double firstCellValue(const arararofdoubleM& model, const InversionState& inv, std::int32_t p) {
    // Requires a parameter with at least one cell; callers skip empty lists first.
    const CellIndex& c = inv.ParamCells[static_cast<std::size_t>(p)].front();
    return model[static_cast<std::size_t>(c[0])][static_cast<std::size_t>(c[1])][static_cast<std::size_t>(c[2])];
}

void writeParameter(EngineState& s, const InversionState& inv, std::int32_t kind, std::int32_t p, double value) {
    arararofdoubleM& model = s.EngineModels[static_cast<std::size_t>(kind)];
    for (const CellIndex& c : inv.ParamCells[static_cast<std::size_t>(p)])
        model[static_cast<std::size_t>(c[0])][static_cast<std::size_t>(c[1])][static_cast<std::size_t>(c[2])] = value;
}

// The factors that take the scaled Jacobian back to raw sensitivities (voltage by conductivity):
// per resistivity data row 1/(DataFactors DataWeightsF), per resistivity parameter
// 1/(ParamFactors ColumnScale); a zero product gives 0.
void unscalingFactors(InversionRun& run) {
    const InversionState& inv = run.inv;
    const auto D = static_cast<std::size_t>(run.s.DataCount);
    const auto P = static_cast<std::size_t>(run.s.ParameterCount);
    run.RowFactors.resize(D);
    for (std::size_t i = 0; i < D; ++i) {
        // Multiplied in double so that two small float32 factors do not underflow to 0. A factor
        // of 0 removes the row from the prediction instead of making it infinite.
        const double f = static_cast<double>(inv.DataFactors[i]) * static_cast<double>(inv.DataWeightsF[i]);
        run.RowFactors[i] = f != 0.0 ? 1.0 / f : 0.0;
    }
    run.ColumnFactors.resize(P);
    for (std::size_t p = 0; p < P; ++p) {
        const double f = static_cast<double>(inv.ParamFactors[p]) * static_cast<double>(inv.ColumnScale[p]);
        run.ColumnFactors[p] = f != 0.0 ? 1.0 / f : 0.0;
    }
}

// run.DataScratch := raw J dsigma in response units over the resistivity rows, where
// run.ModelScratch holds dsigma per resistivity parameter (the rest of the vector 0).
void predictedChange(InversionRun& run) {
    const auto P = static_cast<std::size_t>(run.s.ParameterCount);
    // Rescales ModelScratch in place, so the conductivity changes are gone afterwards and must be
    // filled in again before another call.
    for (std::size_t p = 0; p < P; ++p)
        run.ModelScratch[p] = static_cast<float>(static_cast<double>(run.ModelScratch[p]) * run.ColumnFactors[p]);
    JacobianTimesVector(run, run.ModelScratch.data(), run.DataScratch);
    // Only the first DataCount rows are converted to response units; in a joint run any rows after
    // them stay scaled.
    for (std::size_t i = 0; i < run.RowFactors.size(); ++i)
        run.DataScratch[i] = static_cast<float>(static_cast<double>(run.DataScratch[i]) * run.RowFactors[i]);
}

} // namespace

std::array<double, 2> ParameterLimits(const EngineState& s, const InversionState& inv, std::int32_t kind, std::int32_t p) {
    const InversionSettings& m = s.Inversion;
    std::array<double, 2> limits = kind == 0 ? std::array<double, 2>{m.ResistivityMin, m.ResistivityMax} : std::array<double, 2>{m.ChargeabilityMin, m.ChargeabilityMax};
    const auto& cells = inv.ParamCells[static_cast<std::size_t>(p)];
    const arararofcomplexM& table = s.ModelLimits[static_cast<std::size_t>(kind)];
    if (cells.empty()) return limits;
    const auto i = static_cast<std::size_t>(cells.front()[0]), j = static_cast<std::size_t>(cells.front()[1]),
               k = static_cast<std::size_t>(cells.front()[2]);
    // A kind whose job sent no per-cell limits has none.
    if (i >= table.size() || j >= table[i].size() || k >= table[i][j].size()) return limits;
    const complex cell = table[i][j][k];
    // A pair of zeros means that the cell has no limits of its own.
    if (cell.re == 0.0 && cell.im == 0.0) return limits;
    // The tighter limit wins on each side: global limits of 1 to 1000 with cell limits of 10 to
    // 5000 give 10 to 1000.
    return {std::max(limits[0], cell.re), std::min(limits[1], cell.im)};
}

double UpdatedValue(const EngineState& s, const InversionState& inv, std::int32_t kind, std::int32_t p, std::size_t row,
                    double alpha, bool limited) {
    // The step is added to whatever the model holds now, so the models must be back at their saved
    // state; otherwise the step would pile up on an earlier trial.
    const double t = parameterTransform(s, inv, kind, firstCellValue(s.EngineModels[static_cast<std::size_t>(kind)], inv, p));
    // ModelUpdate is in the solver's scaled units and ParamWeights brings it back to parameter
    // units. With the plain transform, 100 ohm m is 4.605; a weighted step of 0.5 at alpha 0.2
    // gives 4.705, or about 110.5 ohm m.
    double v = static_cast<double>(inv.ParamWeights[row]) * static_cast<double>(inv.ModelUpdate[row]) * alpha + t;
    if (kind == 0) v = static_cast<double>(std::clamp(static_cast<float>(v), -10.0f, 20.0f));
    double value = s.Inversion.LimitBased ? BoundedInverse(v, inv.BoundedTransforms[static_cast<std::size_t>(kind)])
                                   : PlainInverse(s, kind, v);
    // With limited off the raw value comes back, which ApplyBounds needs to see how far a step
    // overshoots.
    if (limited) {
        const auto limits = ParameterLimits(s, inv, kind, p);
        value = std::max(value, limits[0]);
        value = std::min(value, limits[1]);
    }
    return value;
}

bool ApplyBounds(InversionRun& run) {
    const EngineState& s = run.s;
    InversionState& inv = run.inv;
    restoreSavedModels(run);
    const auto P = s.ParameterCount;
    bool hit = false;
    for (std::int32_t half = 0; half < halves(s); ++half) {
        const std::int32_t kind = kindOfHalf(s, half);
        for (std::int32_t p = 0; p < P; ++p) {
            if (inv.ParamCells[static_cast<std::size_t>(p)].empty()) continue;
            const auto row = static_cast<std::size_t>(half * P + p);
            // The step that would be applied is FreeMask x ModelUpdate.
            const double c = UpdatedValue(s, inv, kind, p, row, inv.FreeMask[row], false);
            const auto limits = ParameterLimits(s, inv, kind, p);
            const double bound = c < limits[0] ? limits[0] : c > limits[1] ? limits[1] : c;
            if (bound == c) continue;
            const double start = inv.IterationStartParams[row];
            const double inside = std::fabs(parameterTransform(s, inv, kind, bound) - start);
            // The floor keeps the division below defined when the step hardly moves the parameter.
            const double whole = std::max(std::fabs(parameterTransform(s, inv, kind, c) - start), 1e-7);
            // q is the part of the step inside the limit; a start already outside gives q > 1,
            // which must not widen the step.
            const double q = std::min(inside / whole, 1.0);
            // The factor runs from 1/3, when nothing of the step fits, to 1. If half of it fits, q
            // is 0.5 and the step shrinks to 2/3. This need not land on the limit; the final clamp
            // in UpdatedValue does that.
            inv.FreeMask[row] = static_cast<float>(inv.FreeMask[row] * (1.0 + 2.0 * q) / 3.0);
            hit = true;
        }
    }
    return hit;
}

// Tries several step lengths on the linearised response, without touching the models or running a
// forward pass, and returns the one with the smallest weighted absolute misfit. Only resistivity
// enters, even in a joint run, though the result scales the steps of both halves.
double StepLength(InversionRun& run) {
    EngineState& s = run.s;
    const InversionState& inv = run.inv;
    if (s.DataKind != 0 || !s.Inversion.LengthStep) return 1.0;
    unscalingFactors(run);
    const std::int32_t P = s.ParameterCount;
    run.ModelScratch.assign(s.Jacobian.size(), 0.0f);
    double best = 1.0, bestMisfit = 1e30;
    for (int k = 0; k <= 10; ++k) {
        // Eleven trials, from 0.2 to 1.2 in steps of 0.1.
        const double alpha = k / 10.0 + 0.2;
        for (std::int32_t p = 0; p < P; ++p) {
            float& dsigma = run.ModelScratch[static_cast<std::size_t>(p)];
            dsigma = 0.0f;
            if (inv.ParamCells[static_cast<std::size_t>(p)].empty()) continue;
            const double updated = UpdatedValue(s, inv, 0, p, static_cast<std::size_t>(p), alpha, true);
            // The Jacobian works on conductivity, so the change is a difference of reciprocals:
            // going from 100 to 125 ohm m gives 0.008 - 0.010 = -0.002.
            dsigma = static_cast<float>(1.0 / updated - 1.0 / ParamCellValue(s, inv, 0, p));
        }
        predictedChange(run);
        double misfit = 0.0;
        std::size_t row = 0;
        for (const Source& src : s.EngineSources)
            for (const datrec& d : src.Data) {
                // The rows must be walked source by source in the order of the Jacobian rows,
                // since row is the only link between a reading and its predicted change.
                const double predicted = d.Response + static_cast<double>(run.DataScratch[row++]);
                misfit += std::fabs((DataTransform(s, 0, d.Observed) - DataTransform(s, 0, predicted)) * d.Weight);
            }
        // The strict comparison keeps the shorter step on a tie and passes over a NaN misfit. If
        // no trial gets below the starting value, the length stays 1.
        if (misfit < bestMisfit) {
            best = alpha;
            bestMisfit = misfit;
        }
    }
    return best;
}

bool PredictDataChange(InversionRun& run) {
    EngineState& s = run.s;
    InversionState& inv = run.inv;
    if (s.DataKind != 0) return false;
    unscalingFactors(run);
    const std::int32_t P = s.ParameterCount;
    run.ModelScratch.assign(s.Jacobian.size(), 0.0f);
    for (std::int32_t p = 0; p < P; ++p) {
        if (inv.ParamCells[static_cast<std::size_t>(p)].empty()) continue;
        const double now = ParamCellValue(s, inv, 0, p);
        // The new values are already in the models here, so the old ones come from SavedModels,
        // unlike in StepLength, where the models still hold the old state.
        const double saved = firstCellValue(run.SavedModels[0], inv, p);
        run.ModelScratch[static_cast<std::size_t>(p)] = static_cast<float>(1.0 / now - 1.0 / saved);
    }
    predictedChange(run);
    inv.PredictedChange.assign(run.DataScratch.begin(), run.DataScratch.begin() + s.DataCount);
    return true;
}

std::optional<double> UpdateModelAndEvaluate(InversionRun& run, double) {
    EngineState& s = run.s;
    InversionState& inv = run.inv;
    const InversionSettings& m = s.Inversion;
    // Tested before the models are changed, so a stop at this point leaves them as they are.
    if (StopRequested(s, inv)) return std::nullopt;
    // An earlier trial may have left its own values in the models.
    restoreSavedModels(run);
    const double alpha = StepLength(run);
    const std::int32_t P = s.ParameterCount;
    for (std::int32_t half = 0; half < halves(s); ++half) {
        const std::int32_t kind = kindOfHalf(s, half);
        for (std::int32_t p = 0; p < P; ++p)
            if (!inv.ParamCells[static_cast<std::size_t>(p)].empty())
                writeParameter(s, inv, kind, p, UpdatedValue(s, inv, kind, p, static_cast<std::size_t>(half * P + p), alpha, true));
    }

    inv.PredictionOn = false;
    if (!m.LineSearch || s.DataKind == 1 || inv.SensitivityWanted) {
        // Sensitivities are skipped once IterationNo has reached MaxIterations, even if they are
        // wanted.
        ForwardAndSensitivity(s, inv, inv.SensitivityWanted && inv.IterationNo < run.MaxIterations);
    } else {
        inv.PredictionOn = PredictDataChange(run);
        if (!inv.PredictionOn) ForwardAndSensitivity(s, inv, false);
    }

    // The coupling and layered parts of the misfit are taken at the new parameters in every
    // method, so the parameter vector follows the model.
    double rms;
    ModelToParameters(s, inv);
    if (m.Method != 0 && inv.RoughnessOn) {
        arofsinglem kept = inv.ReferenceParams;
        // The reference is swapped only for this misfit and put back below, so the next solve
        // still sees the one it started with. It has to follow ModelToParameters, which brings
        // ParamVector to the new model.
        inv.ReferenceParams = m.ReferenceModel == 3 ? inv.IterationStartParams : MakeReferenceModel(s, inv);
        rms = ComputeMisfit(s, inv, true);
        inv.ReferenceParams = std::move(kept);
    } else {
        rms = ComputeMisfit(s, inv, false);
    }
    // The prediction holds for this one misfit only; left on, the flag would carry over into later
    // evaluations.
    inv.PredictionOn = false;
    return rms;
}

std::optional<double> FindSolution(InversionRun& run, double lambda) {
    EngineState& s = run.s;
    InversionState& inv = run.inv;
    const bool limits = s.Inversion.LimitBased;
    inv.CurrentFactor = lambda;
    // Each trial factor starts with full steps, so reductions made for an earlier one do not carry
    // over.
    if (limits) inv.FreeMask.assign(inv.ParamVector.size(), 1.0f);
    for (int solves = 1;; ++solves) {
        // UpdateModelAndEvaluate leaves ParamVector at the trial model, so it is reset before
        // every solve.
        inv.ParamVector = inv.IterationStartParams;
        BuildRightHandSide(s, inv, inv.CurrentFactor * SolveFactor(inv));
        SolveNormalEquations(run, inv.RightHandSide, 70, inv.ModelUpdate);
        if (!limits) break;
        const bool hit = ApplyBounds(run);
        for (std::size_t i = 0; i < inv.ModelUpdate.size(); ++i) inv.ModelUpdate[i] *= inv.FreeMask[i];
        // Ends when no parameter overshoots, or after the third solve. Otherwise the reduced
        // FreeMask enters the next right-hand side and the step is solved afresh. After the third
        // solve any remaining overshoot is left to the clamp in UpdatedValue.
        if (!hit || solves == 3) break;
    }
    if (StopRequested(s, inv)) return std::nullopt;
    return UpdateModelAndEvaluate(run, lambda);
}

} // namespace qv::engine
