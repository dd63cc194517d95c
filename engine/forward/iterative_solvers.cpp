#include "engine/forward/iterative_solvers.h"

#include "engine/forward/band_solver.h"
#include "engine/forward/preconditioner.h"
#include "engine/frame/kernels.h"
#include "engine/frame/messages.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qv::engine {

namespace {

// Dot products accumulate in float32: blocks of four on the kernel, then a scalar tail.
double dotf(std::int64_t n, const float* a, const float* b) {
    const std::int64_t blocks = n - n % 4;
    float s = blocks > 0 ? DotAlignedAVX(blocks, a, b) : 0.0f;
    for (std::int64_t i = blocks; i < n; ++i) s = s + a[i] * b[i];
    return s;
}

// y := y + a x
void axpy(std::int64_t n, float* y, const float* x, float a) {
    if (n >= 16) {
        AxpyAnyAVX(n, y, x, a);
    } else {
        for (std::int64_t i = 0; i < n; ++i) y[i] = y[i] + a * x[i];
    }
}

void copy(std::int64_t n, float* to, const float* from) {
    std::copy(from, from + n, to);
}

// The operations of one bi-conjugate gradient run: the matrix product and (optionally) the
// preconditioner, over n unknowns.
struct Operator {
    std::int64_t n;
    void (*apply)(const void* context, const float* in, float* out);
    void (*precondition)(const void* context, const float* in, float* out); // null: none
    const void* context;
};

struct BiCgSettings {
    double tolerance;
    std::int32_t limit;
    bool windowRules; // previous r^.v also when not a number; no omega test
};

// Stabilised bi-conjugate gradients; x (= b on entry) receives the solution of the scaled system.
SolveOutcome biCgStab(const Operator& A, const BiCgSettings& set, float* x, float* p, float* v, float* sv, float* t,
                      float* ph, float* sh, float* r, float* rh) {
    const std::int64_t n = A.n;
    SolveOutcome out;
    copy(n, r, x);
    copy(n, rh, r);
    std::fill(p, p + n, 0.0f);
    std::fill(v, v + n, 0.0f);
    const double rr0 = dotf(n, r, r);
    std::fill(x, x + n, 0.0f);
    if (rr0 == 0.0 || set.limit < 1) return out;
    double alpha = 1.0, omega = 1.0, rhoOld = 1.0, rvPrevious = 0.0;
    bool haveRv = false;
    for (std::int32_t it = 1;; ++it) {
        out.iterations = it;
        const double rho = dotf(n, rh, r);
        if (rho == 0.0) break;
        if (it == 1) {
            copy(n, p, r);
        } else {
            const float beta = static_cast<float>((alpha / omega) * (rho / rhoOld));
            const float w = static_cast<float>(omega);
            for (std::int64_t i = 0; i < n; ++i) p[i] = (p[i] - w * v[i]) * beta + r[i];
        }
        const float* pHat = p;
        if (A.precondition != nullptr) {
            A.precondition(A.context, p, ph);
            pHat = ph;
        }
        A.apply(A.context, pHat, v);
        double rv = dotf(n, rh, v);
        if (rv == 0.0 || (set.windowRules && std::isnan(rv))) {
            if (!haveRv) break; // nothing earlier to fall back on
            rv = rvPrevious;
        }
        rvPrevious = rv;
        haveRv = true;
        alpha = rho / rv;
        const float a = static_cast<float>(alpha);
        for (std::int64_t i = 0; i < n; ++i) sv[i] = r[i] - a * v[i];
        const float* sHat = sv;
        if (A.precondition != nullptr) {
            A.precondition(A.context, sv, sh);
            sHat = sh;
        }
        A.apply(A.context, sHat, t);
        const float ts = static_cast<float>(dotf(n, t, sv));
        const float tt = static_cast<float>(dotf(n, t, t));
        if (tt == 0.0f) break; // omega would not be a number
        const float om = ts / tt;
        if (!set.windowRules && !std::isfinite(om)) break;
        omega = om;
        axpy(n, x, pHat, a);
        axpy(n, x, sHat, om);
        for (std::int64_t i = 0; i < n; ++i) r[i] = sv[i] - om * t[i];
        if (dotf(n, r, r) / rr0 < set.tolerance || omega == 0.0) break;
        if (it >= set.limit) {
            out.converged = false;
            break;
        }
        rhoOld = rho;
    }
    return out;
}

void ensureWork(itersolcore& work, std::int64_t n) {
    for (auto& v : work.Vectors)
        if (static_cast<std::int64_t>(v.size()) != n) v.assign(static_cast<std::size_t>(n), 0.0f);
}

SolveOutcome conjugateGradients(const EngineState& s, float* x, itersolcore& work) {
    const std::int64_t n = s.NodeCount;
    float* p = work.Vectors[0].data();
    float* r = work.Vectors[2].data();
    float* q = work.Vectors[4].data();
    float* z = work.Vectors[5].data();
    SolveOutcome out;
    copy(n, r, x);
    ApplyPreconditioner(s, r, z);
    copy(n, p, z);
    const double rr0 = dotf(n, r, r);
    std::fill(x, x + n, 0.0f);
    if (rr0 == 0.0 || s.IterationLimit < 1) return out;
    double rho = 0.0;
    for (std::int32_t it = 1;; ++it) {
        out.iterations = it;
        SystemMatVec(s, p, q);
        if (it == 1) {
            rho = dotf(n, r, z);
            if (rho == 0.0) break;
        }
        const double pq = dotf(n, p, q);
        if (pq == 0.0) break; // the step length would not be a number
        const double alpha = rho / pq;
        if (!std::isfinite(alpha)) break;
        axpy(n, x, p, static_cast<float>(alpha));
        axpy(n, r, q, static_cast<float>(-alpha));
        if (dotf(n, r, r) * (1.0 / rr0) < s.SolverTolerance) break;
        ApplyPreconditioner(s, r, z);
        const double rhoNew = dotf(n, r, z);
        const float beta = static_cast<float>(rhoNew / rho);
        for (std::int64_t i = 0; i < n; ++i) p[i] = z[i] + beta * p[i];
        rho = rhoNew;
        if (rho == 0.0) break;
        if (it >= s.IterationLimit) {
            out.converged = false;
            break;
        }
    }
    return out;
}

// The preconditioner and the system matrix as the four-lane kernels see them, with the rows that
// need index checks at either end.
struct LaneOperators {
    StencilView A;
    std::int64_t matrixFirst, matrixEnd; // rows whose every column exists
    TriangleView lower, upper;
    std::int64_t lowerFirst, upperEnd; // unchecked lower sweep from here, unchecked upper below here
};

LaneOperators laneOperators(const EngineState& s) {
    const std::int64_t N = s.NodeCount;
    const arofintM& O = s.StencilOffsets;
    const arofintM& E = s.PreconditionerOffsets;
    const std::int32_t e0 = s.PreconditionerDiagonalIndex;
    const float* lower = s.PreconditionerFactor.data();
    LaneOperators L{};
    L.A = {s.SystemMatrix.data(), O.data(), static_cast<std::int32_t>(O.size()), N};
    L.matrixFirst = std::min<std::int64_t>(N, std::max<std::int64_t>(0, -O.front()));
    L.matrixEnd = std::max<std::int64_t>(L.matrixFirst, N - std::max<std::int64_t>(0, O.back()));
    L.lower = {lower, E.data(), e0, N, nullptr};
    L.upper = {lower + N * e0, E.data() + e0 + 1, e0, N, s.PreconditionerPivots.data()};
    L.lowerFirst = std::min<std::int64_t>(N, e0 > 0 ? std::max<std::int64_t>(0, -E.front()) : 0);
    L.upperEnd = std::max<std::int64_t>(0, N - (e0 > 0 ? std::max<std::int64_t>(0, E.back()) : 0));
    return L;
}

void lanesMatVec(const LaneOperators& L, const float* p, float* q) {
    const std::int64_t N = L.A.rows;
    LanesStencilRowsCheckedAVX(0, L.matrixFirst, L.A, p, q);
    LanesStencilRowsAVX(L.matrixFirst, L.matrixEnd, L.A, p, q);
    LanesStencilRowsCheckedAVX(L.matrixEnd, N, L.A, p, q);
}

// z := M^-1 r for four lanes: the sweeps of ApplyPreconditioner with the pivot scaling folded into
// the backward sweep.
void lanesPrecondition(const LaneOperators& L, const float* r, float* z) {
    const std::int64_t N = L.lower.rows;
    if (L.lower.terms == 0) {
        for (std::int64_t i = 0; i < N; ++i)
            for (int l = 0; l < kSolveLanes; ++l) z[4 * i + l] = r[4 * i + l] * L.upper.pivots[i];
        return;
    }
    LanesLowerSweepCheckedAVX(0, L.lowerFirst, L.lower, r, z);
    LanesLowerSweepAVX(L.lowerFirst, N, L.lower, r, z);
    LanesUpperSweepCheckedAVX(L.upperEnd, N, L.upper, z);
    LanesUpperSweepAVX(0, L.upperEnd, L.upper, z);
}

void unscale(const EngineState& s, float* x) {
    const float* d = s.DiagonalScale.data();
    for (std::int64_t i = 0; i < s.NodeCount; ++i) x[i] *= d[i];
}

} // namespace

void SystemMatVec(const EngineState& s, const float* p, float* q) {
    const std::int64_t N = s.NodeCount;
    std::fill(q, q + N, 0.0f);
    for (std::size_t k = 0; k < s.StencilOffsets.size(); ++k) {
        const std::int64_t o = s.StencilOffsets[k];
        const std::int64_t first = std::max<std::int64_t>(0, -o), end = std::min<std::int64_t>(N, N - o);
        if (end > first) MulAddVecAVX(end - first, q + first, s.SystemMatrix.data() + k * N + first, p + first + o);
    }
}

SolveOutcome SolveIterative(EngineState& s, float* x, std::int32_t worker, std::int32_t electrode, std::int64_t start) {
    if (!s.IterativeSolver) {
        SolveBand(BandMatrix{s.SystemMatrix.data(), s.NodeCount, s.HalfBandwidth, s.SweepVariant}, x,
                  s.SecondaryScheme ? 0 : start);
        return {};
    }
    itersolcore& work = s.SolveWorkspaces[static_cast<std::size_t>(worker)];
    ensureWork(work, s.NodeCount);
    SolveOutcome out;
    if (s.IterativeMethod == 0) {
        out = conjugateGradients(s, x, work);
    } else {
        // r lives in the spare work vector; the shadow residual r^ is a fresh copy per call.
        fparoffloatM rh(static_cast<std::size_t>(s.NodeCount));
        const Operator A{s.NodeCount,
                         [](const void* c, const float* in, float* o) { SystemMatVec(*static_cast<const EngineState*>(c), in, o); },
                         [](const void* c, const float* in, float* o) {
                             ApplyPreconditioner(*static_cast<const EngineState*>(c), in, o);
                         },
                         &s};
        auto& V = work.Vectors;
        out = biCgStab(A, {s.SolverTolerance, s.IterationLimit, false}, x, V[0].data(), V[1].data(), V[2].data(),
                       V[3].data(), V[4].data(), V[5].data(), V[6].data(), rh.data());
    }
    unscale(s, x);
    if (!out.converged)
        PrintStatus("Iterative solver did not converge in " + std::to_string(out.iterations) +
                    " iterations for the source at electrode " + std::to_string(electrode + 1));
    return out;
}

void SolveIterativeLanes(EngineState& s, float* const* x, const std::int32_t* electrodes, int count,
                         std::int32_t worker, SolveOutcome* outcomes) {
    constexpr int W = kSolveLanes;
    const std::int64_t n = s.NodeCount;
    itersolcore& work = s.SolveWorkspaces[static_cast<std::size_t>(worker)];
    for (auto& v : work.Lanes)
        if (static_cast<std::int64_t>(v.size()) != W * n) v.assign(static_cast<std::size_t>(W * n), 0.0f);
    float* X = work.Lanes[0].data();
    float* R = work.Lanes[1].data();
    float* P = work.Lanes[2].data();
    float* Q = work.Lanes[3].data();
    float* Z = work.Lanes[4].data();
    const LaneOperators L = laneOperators(s);

    // r := b (lanes past `count` solve a zero right-hand side and stay idle); x := 0.
    for (std::int64_t i = 0; i < n; ++i)
        for (int l = 0; l < W; ++l) {
            R[W * i + l] = l < count ? x[l][i] : 0.0f;
            X[W * i + l] = 0.0f;
        }
    lanesPrecondition(L, R, Z);
    std::copy(Z, Z + W * n, P);
    alignas(16) float sums[W];
    LanesDotAVX(n, R, R, sums);
    double rr0[W], rho[W];
    bool active[W];
    SolveOutcome out[W];
    int running = 0;
    for (int l = 0; l < W; ++l) {
        rr0[l] = sums[l];
        rho[l] = 0.0;
        active[l] = l < count && rr0[l] != 0.0 && s.IterationLimit >= 1;
        running += active[l] ? 1 : 0;
    }
    alignas(16) float step[W], beta[W];
    for (std::int32_t it = 1; running > 0; ++it) {
        lanesMatVec(L, P, Q);
        if (it == 1) {
            LanesDotAVX(n, R, Z, sums);
            for (int l = 0; l < W; ++l) {
                rho[l] = sums[l];
                if (active[l] && rho[l] == 0.0) active[l] = false;
            }
        }
        LanesDotAVX(n, P, Q, sums);
        for (int l = 0; l < W; ++l) {
            step[l] = 0.0f;
            if (!active[l]) continue;
            out[l].iterations = it;
            const double pq = sums[l];
            const double alpha = pq == 0.0 ? 0.0 : rho[l] / pq;
            // A lane whose step length is not a number keeps its previous iterate.
            if (pq == 0.0 || !std::isfinite(alpha)) {
                active[l] = false;
                continue;
            }
            step[l] = static_cast<float>(alpha);
        }
        LanesStepAVX(n, X, R, P, Q, step, sums);
        for (int l = 0; l < W; ++l)
            if (active[l] && static_cast<double>(sums[l]) * (1.0 / rr0[l]) < s.SolverTolerance) active[l] = false;
        running = 0;
        for (int l = 0; l < W; ++l) running += active[l] ? 1 : 0;
        if (running == 0) break;
        lanesPrecondition(L, R, Z);
        LanesDotAVX(n, R, Z, sums);
        for (int l = 0; l < W; ++l) {
            beta[l] = 0.0f;
            if (!active[l]) continue;
            const double rhoNew = sums[l];
            beta[l] = static_cast<float>(rhoNew / rho[l]);
            rho[l] = rhoNew;
            if (rho[l] == 0.0) active[l] = false;
        }
        LanesDirectionAVX(n, P, Z, beta);
        if (it >= s.IterationLimit) {
            for (int l = 0; l < W; ++l)
                if (active[l]) {
                    out[l].converged = false;
                    active[l] = false;
                }
            break;
        }
        running = 0;
        for (int l = 0; l < W; ++l) running += active[l] ? 1 : 0;
    }

    const float* d = s.DiagonalScale.data();
    for (std::int64_t i = 0; i < n; ++i)
        for (int l = 0; l < count; ++l) x[l][i] = X[W * i + l] * d[i];
    for (int l = 0; l < count; ++l) {
        if (outcomes != nullptr) outcomes[l] = out[l];
        if (!out[l].converged)
            PrintStatus("Iterative solver did not converge in " + std::to_string(out[l].iterations) +
                        " iterations for the source at electrode " + std::to_string(electrodes[l] + 1));
    }
}

void WindowMatVec(const elecdrec& window, const float* rows, const float* x, float* y) {
    const std::int64_t n = window.LocalSize;
    std::fill(y, y + n, 0.0f);
    for (std::size_t k = 0; k < window.Offsets.size(); ++k) {
        const std::int64_t o = window.Offsets[k];
        const std::int64_t first = std::max<std::int64_t>(0, -o), end = std::min<std::int64_t>(n, n - o);
        if (end > first) MulAddVecAVX(end - first, y + first, rows + k * n + first, x + first + o);
    }
}

SolveOutcome SolveWindowSystem(const elecdrec& window, float* rows, float* b) {
    const std::int64_t n = window.LocalSize;
    if (n <= 0) return {};
    const float* diag = rows + static_cast<std::int64_t>(window.ZeroOffsetPosition) * n;
    std::vector<float> D(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) D[i] = diag[i] == 0.0f ? 1.0f : 1.0f / std::sqrt(std::fabs(diag[i]));
    for (std::size_t k = 0; k < window.Offsets.size(); ++k) {
        const std::int64_t o = window.Offsets[k];
        float* row = rows + static_cast<std::int64_t>(k) * n;
        for (std::int64_t i = std::max<std::int64_t>(0, -o); i < std::min<std::int64_t>(n, n - o); ++i) row[i] *= D[i] * D[i + o];
    }
    for (std::int64_t i = 0; i < n; ++i) b[i] *= D[i];
    struct Context {
        const elecdrec* w;
        const float* rows;
    } context{&window, rows};
    const Operator A{n,
                     [](const void* c, const float* in, float* o) {
                         const auto* ctx = static_cast<const Context*>(c);
                         WindowMatVec(*ctx->w, ctx->rows, in, o);
                     },
                     nullptr, &context};
    fparoffloatM x(b, b + n), p(n), v(n), sv(n), t(n), r(n), rh(n);
    const SolveOutcome out = biCgStab(A, {1e-12, 100, true}, x.data(), p.data(), v.data(), sv.data(), t.data(),
                                      nullptr, nullptr, r.data(), rh.data());
    for (std::int64_t i = 0; i < n; ++i) b[i] = x[i] * D[i];
    return out;
}

} // namespace qv::engine
