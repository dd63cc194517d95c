/*
 * Solves the step's linear system by applying an operator again and again instead of holding a
 * matrix. SolveNormalEquations calls NormalOperatorProduct up to twice per iteration; that one
 * goes to data space with JacobianTimesVector, back with JacobianTransposeTimes, then adds the
 * regularisation, coupling and layer terms. ComputeDataGradient builds the data part of the
 * right-hand side with the same transpose and the same SolveFactor. The routines share the scratch
 * in run.Solver, so two of them must not run at once on one InversionRun.
 */
#include "engine/inversion/normal_equations.h"

#include "engine/frame/kernels.h"
#include "engine/frame/messages.h"
#include "engine/frame/worker_pool.h"
#include "engine/inversion/data_misfit.h"
#include "engine/inversion/inversion_run.h"
#include "engine/inversion/regularisation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

namespace qv::engine {

namespace {

// Tasks run on the engine's pool; without one (tests driving the routines directly) on the
// calling thread.
WorkerPool& poolOf(const EngineState& s) {
    static WorkerPool inlinePool(0);
    return s.Pool != nullptr ? *s.Pool : inlinePool;
}

// The pointers are fetched again for every product, so a Jacobian reallocated between two products
// cannot leave stale ones behind.
void collectColumns(InversionRun& run) {
    const ipararoffloatM& J = run.s.Jacobian;
    run.Solver.Columns.resize(J.size());
    for (std::size_t l = 0; l < J.size(); ++l) run.Solver.Columns[l] = J[l].data();
}

// The product operands: with "Reduced IP" in a joint run the columns from ParamCount on see the
// second data block; otherwise every column spans the whole data vector.
SensitivityProduct productOf(InversionRun& run) {
    const EngineState& s = run.s;
    SensitivityProduct p;
    p.rows = run.Solver.Columns.data();
    p.rowCount = static_cast<std::int64_t>(s.Jacobian.size());
    p.jointBlocks = s.JointRun && s.JointBlocks;
    p.dataCount = s.Jacobian.empty() ? 0 : static_cast<std::int64_t>(s.Jacobian[0].size());
    p.parameterCount = s.ParameterCount;
    return p;
}

float dot(std::size_t n, const float* a, const float* b) { return DotRowAVX(static_cast<std::int64_t>(n), a, b); }

} // namespace

void JacobianTimesVector(InversionRun& run, const float* y, arofsinglem& z) {
    collectColumns(run);
    SensitivityProduct p = productOf(run);
    p.productVector = y;
    NormalEquationScratch& w = run.Solver;
    RunProductData(poolOf(run.s), p, w.PieceSums, w.DataSum);
    z.assign(w.DataSum.begin(), w.DataSum.end());
}

void JacobianTransposeTimes(InversionRun& run, const float* z, float* out) {
    collectColumns(run);
    SensitivityProduct p = productOf(run);
    p.productVector = z;
    RunProductModel(poolOf(run.s), p, out);
}

// x and out must be different arrays: without limits y is x itself, and it is read again by the
// later terms after out has been written. The solver keeps to this by pairing p with v and s with
// t.
void NormalOperatorProduct(InversionRun& run, const float* x, float* out) {
    EngineState& s = run.s;
    InversionState& inv = run.inv;
    NormalEquationScratch& w = run.Solver;
    const std::size_t n = s.Jacobian.size();
    const bool limits = s.Inversion.LimitBased;
    const float* mask = limits ? inv.FreeMask.data() : nullptr;

    const float* y = x;
    if (limits) {
        w.Masked.resize(n);
        for (std::size_t i = 0; i < n; ++i) w.Masked[i] = x[i] * mask[i];
        y = w.Masked.data();
    }
    JacobianTimesVector(run, y, w.DataVector);
    JacobianTransposeTimes(run, w.DataVector.data(), out);
    // Only the J^T J part is masked on the way out here. The regularisation takes the masked y but
    // adds its result unmasked, so under limits the operator is in general not symmetric, which a
    // plain conjugate gradient solver would require.
    if (limits)
        for (std::size_t i = 0; i < n; ++i) out[i] *= mask[i];

    // J holds the weights over DataWeightScale: the other terms come down by its square alike.
    const double f = SolveFactor(inv);
    w.Regularised.resize(n);
    RegularisationProduct(s, inv, y, n, inv.CurrentFactor * f, w.Regularised.data());
    for (std::size_t i = 0; i < n; ++i) out[i] += w.Regularised[i];

    if (s.JointRun) run.Terms.Coupling.Jacobian.addNormalProduct(x, mask, s.Inversion.CrossPushingFactor * f, w.CouplingScratch, out);
    if (s.Inversion.LayeredTerm) LayerProduct(inv, run.Terms.Layers, x, mask, s.Inversion.LayeredPushingFactor * f, out);
}

// b and solution must not be the same array, since solution is zeroed before b is read.
void SolveNormalEquations(InversionRun& run, const arofsinglem& b, std::int32_t maxIterations, arofsinglem& solution) {
    NormalEquationScratch& w = run.Solver;
    const std::size_t n = b.size();
    solution.assign(n, 0.0f);
    const double bb = dot(n, b.data(), b.data());
    if (n == 0 || bb == 0.0) return;

    for (arofsinglem* v : {&w.X, &w.Best, &w.V, &w.S, &w.T}) v->assign(n, 0.0f);
    w.R.assign(b.begin(), b.end());
    w.RHat.assign(b.begin(), b.end());
    w.P.assign(b.begin(), b.end());
    float* x = w.X.data();
    float* r = w.R.data();
    const float* rhat = w.RHat.data();
    float* p = w.P.data();
    float* v = w.V.data();
    float* sv = w.S.data();
    float* t = w.T.data();

    double bestResidual = 1e30;
    for (std::int32_t it = 1; it <= maxIterations; ++it) {
        if (it % 4 == 0) {
            const double percent = std::nearbyint(static_cast<double>(it) / maxIterations * 100.0);
            PrintStatus("Solve system  " + FormatNumber(percent, 0, false) + " %");
            std::this_thread::yield();
        }
        NormalOperatorProduct(run, p, v);
        const double rho = dot(n, r, rhat);
        const double vr = dot(n, v, rhat);
        // The test comes before x and r change. In the first iteration Best still holds zeros, so
        // a breakdown there returns zeros.
        if (rho == 0.0 || vr == 0.0 || !std::isfinite(rho / vr)) break; // breakdown: keep the best
        const auto alpha = static_cast<float>(rho / vr);
        for (std::size_t i = 0; i < n; ++i) sv[i] = r[i] - alpha * v[i];
        NormalOperatorProduct(run, sv, t);
        const double tt = dot(n, t, t);
        // t = 0 means s = 0 (A is regular): x + alpha p solves the system.
        const auto omega = tt != 0.0 ? static_cast<float>(dot(n, t, sv) / tt) : 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = x[i] + alpha * p[i] + omega * sv[i];
            r[i] = sv[i] - omega * t[i];
        }
        const double q = static_cast<double>(dot(n, r, r)) / bb;
        if (std::isnan(q)) break;
        // The residual can rise again between iterations, so the best iterate is kept apart from
        // x. The first one is stored even if its ratio exceeds 1e30.
        if (q < bestResidual || it == 1) {
            std::copy(x, x + n, w.Best.data());
            bestResidual = q;
        }
        // With maxIterations below 16 this never fires, and the loop runs to its limit unless it
        // breaks down.
        if (q < 1e-7 && it >= 16) break;
        if (omega == 0.0f) break; // the next direction would divide by omega
        const double rhoNext = dot(n, r, rhat);
        const auto beta = static_cast<float>((rhoNext / rho) * (static_cast<double>(alpha) / omega));
        // v must still be A times the old p here.
        for (std::size_t i = 0; i < n; ++i) p[i] = r[i] + beta * (p[i] - omega * v[i]);
    }
    solution.assign(w.Best.begin(), w.Best.end());
}

void ComputeDataGradient(InversionRun& run) {
    EngineState& s = run.s;
    InversionState& inv = run.inv;
    const std::size_t n = s.Jacobian.size();
    inv.DataGradient.resize(n);
    JacobianTransposeTimes(run, inv.ResidualVector.data(), inv.DataGradient.data());
    // The penalty gradients need the same factor as their operator terms; a different one would
    // change the solution, not just the scale of the system.
    const double f = SolveFactor(inv);
    if (s.JointRun) {
        // Bounding by g.size() means that an empty or shorter gradient leaves the remaining
        // entries as they are.
        const arofsinglem& g = run.Terms.Coupling.Gradient;
        for (std::size_t i = 0; i < n && i < g.size(); ++i)
            inv.DataGradient[i] = static_cast<float>(inv.DataGradient[i] - s.Inversion.CrossPushingFactor * f * g[i]);
    }
    if (s.Inversion.LayeredTerm) {
        const arofsinglem& g = run.Terms.Layers.Gradient;
        for (std::size_t i = 0; i < n && i < g.size(); ++i)
            inv.DataGradient[i] = static_cast<float>(inv.DataGradient[i] - s.Inversion.LayeredPushingFactor * f * g[i]);
    }
}

} // namespace qv::engine
