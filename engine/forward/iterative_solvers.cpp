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

SolveOutcome conjugateGradients(const EngineState& s, float* x, const float* guess, itersolcore& work) {
    const std::int64_t n = s.NodeCount;
    float* p = work.Vectors[0].data();
    float* r = work.Vectors[2].data();
    float* q = work.Vectors[4].data();
    float* z = work.Vectors[5].data();
    SolveOutcome out;
    copy(n, r, x);
    // The residual test stays relative to |b|, as from a zero start, so a first guess only saves
    // iterations and never asks for more accuracy.
    const double rr0 = dotf(n, r, r);
    std::fill(x, x + n, 0.0f);
    if (rr0 == 0.0 || s.IterationLimit < 1) return out;
    if (guess != nullptr) {
        const float* d = s.DiagonalScale.data();
        for (std::int64_t i = 0; i < n; ++i) x[i] = guess[i] / d[i];
        SystemMatVec(s, x, q);
        // Kept only below the zero start's energy, as in a lane run.
        if (0.5 * dotf(n, x, q) - dotf(n, x, r) < 0.0)
            axpy(n, r, q, -1.0f);
        else
            std::fill(x, x + n, 0.0f);
    }
    ApplyPreconditioner(s, r, z);
    copy(n, p, z);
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

// Lane sums: the four accumulators a dot product leaves, combined as ((a0 + a1) + a2) + a3.
struct LaneSums {
    alignas(16) float acc[4 * kLanes] = {}; // kernels add into it: never into what the stack held
    void clear() { std::fill(acc, acc + 4 * kLanes, 0.0f); }
    double operator[](int l) const {
        return ((acc[l] + acc[kLanes + l]) + acc[2 * kLanes + l]) + acc[3 * kLanes + l];
    }
};

// A solve that the iteration limit ended keeps its iterate; the status line says which source.
void warnIfUnconverged(const SolveOutcome& out, std::int32_t electrode) {
    if (!out.converged)
        PrintStatus("Iterative solver did not converge in " + std::to_string(out.iterations) +
                    " iterations for the source at electrode " + std::to_string(electrode + 1));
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

SolveOutcome SolveIterative(EngineState& s, float* x, std::int32_t worker, std::int32_t electrode, std::int64_t start,
                            const float* guess) {
    if (!s.IterativeSolver) {
        SolveBand(BandMatrix{s.SystemMatrix.data(), s.NodeCount, s.HalfBandwidth, s.SweepVariant}, x,
                  s.SecondaryScheme ? 0 : start);
        return {};
    }
    itersolcore& work = s.SolveWorkspaces[static_cast<std::size_t>(worker)];
    ensureWork(work, s.NodeCount);
    SolveOutcome out;
    if (s.IterativeMethod == 0) {
        out = conjugateGradients(s, x, guess, work);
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
    warnIfUnconverged(out, electrode);
    return out;
}

void SolveIterativeLanes(EngineState& s, float* const* x, const std::int32_t* electrodes, int count,
                         std::int32_t worker, SolveOutcome* outcomes, const float* const* guesses) {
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
    const std::int32_t e0 = s.PreconditionerDiagonalIndex;
    const StencilView A{s.SystemMatrix.data(), s.StencilOffsets.data(), static_cast<std::int32_t>(s.StencilOffsets.size()), n};
    const TriangleView lower{s.PreconditionerFactor.data(), s.PreconditionerOffsets.data(), e0, n, nullptr};
    const TriangleView upper{s.PreconditionerFactor.data() + n * e0, s.PreconditionerOffsets.data() + e0 + 1, e0, n,
                             s.PreconditionerPivots.data()};

    // r := b (lanes past `count` solve a zero right-hand side and stay idle); rr0 := b . b;
    // x := the scaled first guess of a lane that will iterate, else 0; r := r - A x;
    // z := M^-1 r; p := z; rho := r . z.
    for (std::int64_t i = 0; i < n; ++i)
        for (int l = 0; l < W; ++l) R[W * i + l] = l < count ? x[l][i] : 0.0f;
    LaneSums rr, rz, pq;
    rr.clear();
    rz.clear();
    LanesDotAVX(n, R, R, rr.acc);
    double rr0[W], rho[W];
    bool active[W];
    bool guessed = false;
    for (int l = 0; l < W; ++l) {
        rr0[l] = rr[l];
        active[l] = l < count && rr0[l] != 0.0 && s.IterationLimit >= 1;
        guessed = guessed || (active[l] && guesses != nullptr && guesses[l] != nullptr);
    }
    const float* d = s.DiagonalScale.data();
    for (std::int64_t i = 0; i < n; ++i)
        for (int l = 0; l < W; ++l)
            X[W * i + l] = active[l] && guesses != nullptr && guesses[l] != nullptr ? guesses[l][i] / d[i] : 0.0f;
    if (guessed) {
        LanesMatVecAVX(A, X, Q, pq.acc);
        // A guess is kept only where its energy x.Ax/2 - x.b lies below that of the zero start,
        // so a poor one cannot leave more error than none.
        LaneSums xb, xq;
        xb.clear();
        xq.clear();
        LanesDotAVX(n, X, R, xb.acc);
        LanesDotAVX(n, X, Q, xq.acc);
        for (int l = 0; l < W; ++l)
            if (!(0.5 * xq[l] - xb[l] < 0.0))
                for (std::int64_t i = 0; i < n; ++i) X[W * i + l] = Q[W * i + l] = 0.0f;
        for (std::int64_t i = 0; i < W * n; ++i) R[i] = R[i] - Q[i];
    }
    LanesLowerSweepAVX(lower, nullptr, nullptr, R, Z, nullptr);
    LanesUpperSweepAVX(upper, R, Z, rz.acc);
    std::copy(Z, Z + W * n, P);
    SolveOutcome out[W];
    int running = 0;
    for (int l = 0; l < W; ++l) {
        rho[l] = rz[l];
        if (active[l] && rho[l] == 0.0) {
            out[l].iterations = 1; // the first iteration's r . z ends it
            active[l] = false;
        }
        running += active[l] ? 1 : 0;
    }
    // One iteration, per lane as in conjugateGradients, in four passes over the vectors:
    // q := A p with p . q; r := r - alpha q with r . r and the forward sweep of z := M^-1 r; the
    // backward sweep with r . z; x := x + alpha p with p := z + beta p. A lane that stops keeps
    // alpha of its last step and takes 0 from then on.
    alignas(16) float alpha[W], beta[W];
    for (std::int32_t it = 1; running > 0; ++it) {
        pq.clear();
        LanesMatVecAVX(A, P, Q, pq.acc);
        for (int l = 0; l < W; ++l) {
            alpha[l] = 0.0f;
            beta[l] = 0.0f;
            if (!active[l]) continue;
            out[l].iterations = it;
            const double step = pq[l] == 0.0 ? 0.0 : rho[l] / pq[l];
            // A lane whose step length is not a number keeps its previous iterate.
            if (pq[l] == 0.0 || !std::isfinite(step)) {
                active[l] = false;
                continue;
            }
            alpha[l] = static_cast<float>(step);
        }
        rr.clear();
        LanesLowerSweepAVX(lower, Q, alpha, R, Z, rr.acc);
        bool stepping = false;
        for (int l = 0; l < W; ++l) {
            if (active[l] && rr[l] * (1.0 / rr0[l]) < s.SolverTolerance) active[l] = false;
            stepping = stepping || active[l];
        }
        if (!stepping) {
            LanesUpdateAVX(n, X, P, nullptr, alpha, nullptr);
            break;
        }
        rz.clear();
        LanesUpperSweepAVX(upper, R, Z, rz.acc);
        for (int l = 0; l < W; ++l) {
            if (!active[l]) continue;
            const double rhoNew = rz[l];
            beta[l] = static_cast<float>(rhoNew / rho[l]);
            rho[l] = rhoNew;
            if (rho[l] == 0.0) active[l] = false;
        }
        LanesUpdateAVX(n, X, P, Z, alpha, beta);
        running = 0;
        for (int l = 0; l < W; ++l) {
            if (active[l] && it >= s.IterationLimit) {
                out[l].converged = false;
                active[l] = false;
            }
            running += active[l] ? 1 : 0;
        }
    }

    for (std::int64_t i = 0; i < n; ++i)
        for (int l = 0; l < count; ++l) x[l][i] = X[W * i + l] * d[i];
    for (int l = 0; l < count; ++l) {
        if (outcomes != nullptr) outcomes[l] = out[l];
        warnIfUnconverged(out[l], electrodes[l]);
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
