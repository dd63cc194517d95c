/*
 * Runs a whole inversion: set-up, iterations until the limit or a stop, then the final hand-over
 * and the release of the large arrays. InversionRun carries the engine state, the inversion state
 * and a snapshot of the accepted model through all steps. Only the first iteration calls the
 * forward pass here; later ones work on what the previous model update left. Inside an iteration
 * the order is fixed: residuals and weights, scaling of the Jacobian, gradients, update. An update
 * that stops midway gets the snapshot put back.
 */
#include "engine/inversion/inversion_driver.h"

#include "common/result_file.h"
#include "engine/frame/calculation.h"
#include "engine/frame/messages.h"
#include "engine/frame/result_file.h"
#include "engine/inversion/column_tasks.h"
#include "engine/inversion/data_misfit.h"
#include "engine/inversion/forward_pass.h"
#include "engine/inversion/inversion_run.h"
#include "engine/inversion/model_parameters.h"
#include "engine/inversion/model_update.h"
#include "engine/inversion/regularisation.h"
#include "engine/inversion/roughness_operator.h"
#include "engine/inversion/smoothing_factor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace qv::engine {

namespace {

void yieldNow() { std::this_thread::yield(); }

void status(const std::string& text) {
    PrintStatus(text);
    yieldNow();
}

// The stop tests between the steps look for the stop file twice in a row, as they always have:
// the second look costs one stat call and also catches a stop file created just after the first.
// Either look ends the run.
bool stopTwice(InversionRun& run) { return StopRequested(run.s, run.inv) || StopRequested(run.s, run.inv); }

// Sets the divisor of the progress percentage. Without the line search there is one step in setUp
// and two per iteration, so 5 iterations give 11. With it, each iteration has one step here and
// the formula leaves 7 for the first search and 5 for each later one: 33 for 5 iterations.
void plan(InversionRun& run) {
    const InversionSettings& m = run.s.Inversion;
    run.inv.PlannedSteps = m.LineSearch ? m.MaxIterations + 1 + (m.MaxIterations - 1) * 5 + 7 : 2 * m.MaxIterations + 1;
}

// Parameterisation, data weights, edge flags and the operators built once per run.
void setUp(InversionRun& run) {
    EngineState& s = run.s;
    InversionState& inv = run.inv;
    const InversionSettings& m = s.Inversion;
    CheckInversionSettings(s);
    // Written as a negated comparison so that NaN is refused too; the smoothing factor is divided
    // by this value after an iteration.
    if (!(m.DampingDecrease > 0.0))
        throw InversionError("Inversion refused: the damping decrease factor (" + FormatNumber(m.DampingDecrease, 2, true) +
                             ") must be above 0");
    inv.IterationNo = 0;
    inv.SmoothingFactor = m.SmoothingFactor;
    inv.CurrentFactor = m.SmoothingFactor;
    run.MaxIterations = m.MaxIterations;
    if (m.LimitBased) SetUpBoundedTransforms(s, inv);
    inv.RoughnessOn = !(m.Method == 2 || m.Method == 3);
    status("ncores = " + std::to_string(s.CoreCount));
    plan(run);
    run.StepCounter = 0.0;
    PrintStep(0.0);
    yieldNow();
    run.Rms = NoValue;
    inv.StopSeen = false;

    InitDataWeights(s, inv);
    BuildParamCells(s, inv);
    ElementParamIndex(s, inv);
    UniformParamModels(s, inv);
    OtherKindToParameters(s, inv);
    s.ShowProgress = false;
    run.emitStep();

    // The caller's inv may still hold an operator, and a run with RoughnessOn false builds no new
    // one to replace it.
    inv.RoughnessOperator.clear();
    FlagEdgeParameters(s, inv);
    if (inv.RoughnessOn) BuildRoughnessOperator(s, inv);
    if (s.JointRun) BuildCouplingNeighbours(s, inv, run.Terms.Coupling);
    if (m.LayeredTerm) SetUpLayerTerm(s, run.Terms.Layers);
}

// Step 10 of an iteration: every Jacobian column times the float32 data weights of its rows (over
// DataWeightScale), then its column scale.
void weightJacobian(InversionRun& run) {
    EngineState& s = run.s;
    const InversionState& inv = run.inv;
    const std::int64_t P = s.ParameterCount, D = s.DataCount;
    const bool split = s.JointRun && s.JointBlocks;
    ForEachColumn(s, static_cast<std::int64_t>(s.Jacobian.size()), [&](std::int64_t l) {
        iparoffloatM& column = s.Jacobian[static_cast<std::size_t>(l)];
        const float* w = inv.DataWeightsF.data() + (split && l >= P ? D : 0);
        const float scale = inv.ColumnScale[static_cast<std::size_t>(l)];
        for (std::size_t i = 0; i < column.size(); ++i) {
            const float v = column[i] * w[i];
            column[i] = v * scale;
        }
    });
}

// With the line search, the first candidate range spans the squared norms of every tenth column
// (of the weighted Jacobian: the columns hold the weights over DataWeightScale, whose square comes
// back here).
std::array<double, 2> firstCandidateRange(const InversionRun& run) {
    const ipararoffloatM& J = run.s.Jacobian;
    // With a DataWeightScale of 4 SolveFactor is 1/16, so a column sum of 0.5 counts as 8.
    const double unscale = 1.0 / SolveFactor(run.inv);
    double smallest = 1e30, largest = 0.0;
    bool looked = false;
    for (std::size_t l = 0; l < static_cast<std::size_t>(run.s.ParameterCount) && l < J.size(); l += 10) {
        float sum = 0.0f;
        for (float v : J[l]) sum += v * v;
        looked = true;
        // Zero columns are left out of the lower end, as they would pull it to 0.
        if (sum > 0.0f) smallest = std::min(smallest, static_cast<double>(sum) * unscale);
        largest = std::max(largest, static_cast<double>(sum) * unscale);
    }
    // No column looked at, or none with a non-zero sum, gives the default range. The floor of
    // 1e-10 below keeps the logarithms taken by the caller finite.
    if (!looked || smallest >= 1e29) return {0.1, 10.0};
    return {std::max(smallest, 1e-10), std::max(largest, 1e-10)};
}

// The model and data of the iteration start: what a stop inside the update hands back.
void keepAccepted(InversionRun& run) {
    EngineState& s = run.s;
    for (std::int32_t half = 0; half < (s.JointRun ? 2 : 1); ++half) {
        const auto kind = static_cast<std::size_t>(half == 0 ? s.DataKind : s.OtherKind());
        run.SavedModels[kind] = s.EngineModels[kind];
    }
    AcceptedData& a = run.Accepted;
    // The three lists are flat, in source order and datum order within a source; restoreAccepted
    // walks the sources the same way and relies on neither order nor count having changed.
    a.Response.clear();
    a.IpResponse.clear();
    a.Chargeability.clear();
    for (const Source& src : s.EngineSources)
        for (const datrec& d : src.Data) {
            a.Response.push_back(d.Response);
            a.IpResponse.push_back(d.IpResponse);
            a.Chargeability.push_back(d.Chargeability);
        }
    a.Rms = run.Rms;
}

void restoreAccepted(InversionRun& run) {
    EngineState& s = run.s;
    for (std::int32_t half = 0; half < (s.JointRun ? 2 : 1); ++half) {
        const auto kind = static_cast<std::size_t>(half == 0 ? s.DataKind : s.OtherKind());
        s.EngineModels[kind] = run.SavedModels[kind];
    }
    const AcceptedData& a = run.Accepted;
    std::size_t row = 0;
    for (Source& src : s.EngineSources)
        for (datrec& d : src.Data) {
            d.Response = a.Response[row];
            d.IpResponse = a.IpResponse[row];
            d.Chargeability = a.Chargeability[row];
            ++row;
        }
    run.Rms = a.Rms;
    // Left on, it would make ComputeMisfit add PredictedChange to the restored responses.
    run.inv.PredictionOn = false;
}

void finish(InversionRun& run) {
    EngineState& s = run.s;
    PrintStep(0.0);
    yieldNow();
    status(InversionDoneStatus);
    FreeJacobian(s, run.inv);
    // Uses the last iteration whose update finished: a stop during iteration 4 hands over number
    // 3.
    HandOverIterationResult(s, run.CompletedIteration);
    const std::string stop = s.EngineFolder + "stop.tmp";
    // A stop file left behind would end the next run at its first stop test. A missing file is no
    // error here.
    std::remove(stop.c_str());
    yieldNow();
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    unfilledaroffloatM().swap(s.SystemMatrix);
    std::vector<double>().swap(s.ResidualMatrix);
    fparoffloatM().swap(s.PreconditionerFactor);
    fpararoffloatM().swap(s.Solutions);
}

// One iteration; false when a stop ends the run.
bool iterate(InversionRun& run, double& bestLnFactor, std::array<double, 2>& range) {
    EngineState& s = run.s;
    InversionState& inv = run.inv;
    const InversionSettings& m = s.Inversion;
    inv.IterationNo += 1;
    const bool first = inv.IterationNo == 1;
    if (first) ForwardAndSensitivity(s, inv, true);

    ComputeResiduals(s, inv);
    // The first iteration runs on the base weights that InitDataWeights copied.
    if (!first) ReweightData(s, inv);
    // Taken after the reweighting, since that changes the largest weight. If it is 10, the scale
    // is 8 and that row's residual is multiplied by 1.25.
    inv.DataWeightScale = DataWeightScaleOf(inv.DataWeights);
    for (std::size_t i = 0; i < inv.ResidualVector.size(); ++i)
        inv.ResidualVector[i] = static_cast<float>(inv.ResidualVector[i] * (inv.DataWeights[i] / inv.DataWeightScale));
    TransformDataAndJacobian(s, inv);
    if (s.JointRun) {
        s.DataKind = 1;
        TransformDataAndJacobian(s, inv);
        s.DataKind = 0;
    }
    run.emitStep();

    if (first) {
        ComputeColumnNorms(s, inv);
        EstimateSmoothingFactor(run);
        // Fills ParamVector from the starting model, so the reference and previous parameters both
        // begin there.
        ModelToParameters(s, inv);
        inv.ReferenceParams = inv.ParamVector;
        inv.PreviousParams = inv.ParamVector;
    }
    inv.ReferenceParams = MakeReferenceModel(s, inv);
    CopyWeightsToWorkVectors(s, inv);
    weightJacobian(run);
    // ParamVector has to match the model that gave the current responses before the misfit and the
    // gradients use it.
    ModelToParameters(s, inv);
    run.Rms = ComputeMisfit(s, inv, m.Method != 0 && inv.RoughnessOn);
    status("Iteration " + std::to_string(inv.IterationNo));
    // The update has not touched the model yet, so nothing needs restoring.
    if (stopTwice(run)) return false;

    if (m.LineSearch && first) range = firstCandidateRange(run);
    // Must follow the misfit above, because the snapshot includes run.Rms.
    keepAccepted(run);
    inv.IterationStartParams = inv.ParamVector;

    if (s.JointRun) {
        CouplingState& c = run.Terms.Coupling;
        ComputeCouplingGradients(s, c, inv.ParamVector.data(), c.Values);
        BuildCrossGradientJacobian(s, c, inv.ParamVector.data());
        ScaleCouplingJacobian(inv, c);
        CouplingTransposeProduct(c, c.Values);
    }
    if (m.LayeredTerm) {
        LayerTermState& l = run.Terms.Layers;
        ComputeLayerTerm(l, inv.ParamVector.data(), l.Values);
        BuildLayerJacobian(l, inv.ParamVector.data());
        ComputeLayerGradient(inv, l, l.Values);
    }
    // Robust weights count as off until class weights have been computed for this iteration's
    // parameters, and this is settled before the regularisation gradient.
    inv.RobustWeightsOff = true;
    if (m.RobustSmoothness) {
        ComputeRobustClassWeights(s, inv);
        inv.RobustWeightsOff = false;
    }
    ComputeRegularisationGradient(s, inv);
    ComputeDataGradient(run);

    // Stays empty when a stop ended the update before it had a complete result.
    std::optional<double> rms;
    if (m.LineSearch) {
        rms = OptimizeSmoothingFactor(run, std::log(range[0]), std::log(range[1]), bestLnFactor, first ? 6 : 4);
    } else {
        // New sensitivities are wanted only if another planned iteration follows: with a limit of
        // 5, iterations 1 to 4 ask for them and 5 does not.
        inv.SensitivityWanted = inv.IterationNo < run.MaxIterations;
        status("Finding solution  " + std::to_string(inv.IterationNo));
        rms = FindSolution(run, inv.SmoothingFactor);
        inv.SensitivityWanted = false;
        s.ShowProgress = false;
        if (rms) run.emitStep();
    }
    // A stop inside the update: the model and data of the iteration start go back.
    if (!rms) {
        restoreAccepted(run);
    } else {
        run.Rms = *rms;
        run.CompletedIteration = inv.IterationNo;
    }
    status("Done 100%, Iter " + std::to_string(inv.IterationNo) + ", RMS " + FormatNumber(run.Rms, 1, true));
    if (!rms || StopRequested(s, inv)) return false;

    if (m.LineSearch) {
        const double best = std::exp(bestLnFactor);
        // The next search spans a factor of 3 either side of the best value: 0.6 gives 0.2 to 1.8.
        range = {best / 3.0, best * 3.0};
    }
    inv.PreviousParams = inv.IterationStartParams;
    // A stop here skips the hand-over below, but finish still hands over this iteration, as
    // CompletedIteration already counts it.
    if (stopTwice(run)) return false;
    HandOverIterationResult(s, inv.IterationNo);
    // With a decrease of 2, 0.16 becomes 0.08; the last change comes after iteration 19, and the
    // value never drops below 1e-7.
    if (inv.IterationNo < 20 && !m.LineSearch) inv.SmoothingFactor = std::max(inv.SmoothingFactor / m.DampingDecrease, 1e-7);
    return true;
}

} // namespace

void InversionRun::emitStep() {
    StepCounter += 1.0;
    PrintStep(StepCounter / inv.PlannedSteps * 100.0);
    yieldNow();
}

void RunInversion(EngineState& s, InversionState& inv) {
    InversionRun run(s, inv);
    setUp(run);
    double bestLnFactor = 0.0;
    std::array<double, 2> range{0.1, 10.0};
    while (iterate(run, bestLnFactor, range)) {
        // The limit is tested after an iteration, so at least one runs. With StopAtMaxIterations
        // off only a stop ends the loop; finish follows either way.
        if (s.Inversion.StopAtMaxIterations && inv.IterationNo >= run.MaxIterations) break;
    }
    finish(run);
}

void RunInversion(EngineState& s) {
    InversionState inv;
    RunInversion(s, inv);
}

} // namespace qv::engine
