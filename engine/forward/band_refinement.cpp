#include "engine/forward/band_refinement.h"

#include "engine/forward/band_solver.h"
#include "engine/forward/system_assembly.h"
#include "engine/frame/kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <immintrin.h>

namespace qv::engine {

void AssembleResidualSystem(EngineState& s) {
    s.ResidualOffsets.clear();
    if (s.GridElements.empty()) {
        s.ResidualMatrix.clear();
        return;
    }
    // Every element of a tensor grid couples its corners by the same node offsets as the first.
    const auto& first = s.GridElements.front().Nodes;
    std::array<std::array<std::int32_t, 8>, 8> offset{}, index{};
    arofintM offsets;
    // The system is symmetric: only the couplings to the node itself and to later nodes are kept.
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
            offset[a][b] = first[b] - first[a];
            if (offset[a][b] >= 0 && std::find(offsets.begin(), offsets.end(), offset[a][b]) == offsets.end())
                offsets.push_back(offset[a][b]);
        }
    std::sort(offsets.begin(), offsets.end());
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            index[a][b] = offset[a][b] < 0 ? -1
                                           : static_cast<std::int32_t>(std::lower_bound(offsets.begin(), offsets.end(), offset[a][b]) -
                                                                       offsets.begin());
    const std::int64_t N = s.NodeCount;
    // Every pass of an inversion assembles again: the storage of the last one is reused.
    std::vector<double>& matrix = s.ResidualMatrix;
    matrix.assign(offsets.size() * static_cast<std::size_t>(N), 0.0);
    for (const element& e : s.GridElements) {
        if (e.Size < 1e-6) continue;
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                if (e.Nodes[b] - e.Nodes[a] != offset[a][b]) {
                    matrix.clear();
                    return;
                }
        const double sigma = ElementConductivity(s, e);
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                if (index[a][b] >= 0)
                    matrix[static_cast<std::size_t>(index[a][b] * N + e.Nodes[a])] += static_cast<double>(e.Matrix[a * 8 + b]) * sigma;
    }
    s.ResidualOffsets = std::move(offsets);
}

namespace {

constexpr int K = kBlockLanes;

// One row of the residual, every neighbour checked (the rows at either end of the numbering, and
// every row on the scalar path): the same fused steps the vector rows take.
void residualRow(const EngineState& s, std::int64_t i, const float* X, const float* B, float* R, double* largest) {
    const std::int64_t N = s.NodeCount;
    const std::size_t offsets = s.ResidualOffsets.size();
    double acc[K];
    for (int q = 0; q < K; ++q) acc[q] = B[i * K + q];
    // The couplings to earlier nodes are those of the earlier node's row, taken first.
    for (std::size_t k = offsets; k-- > 1;) {
        const std::int64_t j = i - s.ResidualOffsets[k];
        if (j < 0) continue;
        const double a = s.ResidualMatrix[k * static_cast<std::size_t>(N) + static_cast<std::size_t>(j)];
        for (int q = 0; q < K; ++q) acc[q] = std::fma(-a, static_cast<double>(X[j * K + q]), acc[q]);
    }
    for (std::size_t k = 0; k < offsets; ++k) {
        const std::int64_t j = i + s.ResidualOffsets[k];
        if (j >= N) continue;
        const double a = s.ResidualMatrix[k * static_cast<std::size_t>(N) + static_cast<std::size_t>(i)];
        for (int q = 0; q < K; ++q) acc[q] = std::fma(-a, static_cast<double>(X[j * K + q]), acc[q]);
    }
    for (int q = 0; q < K; ++q) {
        R[i * K + q] = static_cast<float>(acc[q]);
        largest[q] = std::max(largest[q], std::fabs(acc[q]));
    }
}

static_assert(K % 8 == 0, "the vector residual holds a node's lanes in registers of four doubles");

// acc -= a x_k for the lanes of one node, two registers of four doubles each eight lanes.
__attribute__((target("avx,fma"), always_inline)) inline void residualTerm(const double* coefficient, const float* xk,
                                                                          __m256d* acc) {
    const __m256d a = _mm256_broadcast_sd(coefficient);
#pragma GCC unroll 4
    for (int g = 0; g < K / 8; ++g) {
        const __m256 x = _mm256_load_ps(xk + 8 * g);
        acc[2 * g] = _mm256_fnmadd_pd(a, _mm256_cvtps_pd(_mm256_castps256_ps128(x)), acc[2 * g]);
        acc[2 * g + 1] = _mm256_fnmadd_pd(a, _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), acc[2 * g + 1]);
    }
}

__attribute__((target("avx,fma"))) void residualRowsVector(const EngineState& s, std::int64_t lo, std::int64_t hi,
                                                          const float* X, const float* B, float* R, double* largest) {
    constexpr int G = K / 8; // groups of eight lanes, two registers of doubles each
    const std::int64_t N = s.NodeCount;
    const std::int64_t offsets = static_cast<std::int64_t>(s.ResidualOffsets.size());
    const std::int32_t* o = s.ResidualOffsets.data();
    const double* A = s.ResidualMatrix.data();
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    __m256d top[2 * G];
    for (int g = 0; g < 2 * G; ++g) top[g] = _mm256_loadu_pd(largest + 4 * g);
    for (std::int64_t i = lo; i < hi; ++i) {
        __m256d acc[2 * G];
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            const __m256 b = _mm256_load_ps(B + i * K + 8 * g);
            acc[2 * g] = _mm256_cvtps_pd(_mm256_castps256_ps128(b));
            acc[2 * g + 1] = _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1));
        }
        for (std::int64_t k = offsets - 1; k >= 1; --k) residualTerm(A + k * N + i - o[k], X + (i - o[k]) * K, acc);
        for (std::int64_t k = 0; k < offsets; ++k) residualTerm(A + k * N + i, X + (i + o[k]) * K, acc);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            _mm256_store_ps(R + i * K + 8 * g, _mm256_set_m128(_mm256_cvtpd_ps(acc[2 * g + 1]), _mm256_cvtpd_ps(acc[2 * g])));
            top[2 * g] = _mm256_max_pd(top[2 * g], _mm256_and_pd(acc[2 * g], magnitude));
            top[2 * g + 1] = _mm256_max_pd(top[2 * g + 1], _mm256_and_pd(acc[2 * g + 1], magnitude));
        }
    }
    for (int g = 0; g < 2 * G; ++g) _mm256_storeu_pd(largest + 4 * g, top[g]);
}

// Largest |v| of each lane.
void laneMagnitudes(const float* V, std::int64_t n, double* out) {
    float top[K] = {};
    for (std::int64_t i = 0; i < n; ++i)
        for (int q = 0; q < K; ++q) top[q] = std::max(top[q], std::fabs(V[i * K + q]));
    for (int q = 0; q < K; ++q) out[q] = top[q];
}

} // namespace

void BlockResidual(const EngineState& s, const float* X, const float* B, float* R, double* largest) {
    const std::int64_t N = s.NodeCount;
    for (int q = 0; q < K; ++q) largest[q] = 0.0;
    if (s.ResidualOffsets.empty()) return;
    // Rows whose every neighbour exists take the plain sums; the rows at either end check each one.
    const std::int64_t reach = s.ResidualOffsets.back();
    const std::int64_t lo = std::min(N, reach), hi = std::max(lo, N - reach);
    const bool vector = detail::activeKernels == &avxKernels();
    for (std::int64_t i = 0; i < lo; ++i) residualRow(s, i, X, B, R, largest);
    if (vector)
        residualRowsVector(s, lo, hi, X, B, R, largest);
    else
        for (std::int64_t i = lo; i < hi; ++i) residualRow(s, i, X, B, R, largest);
    for (std::int64_t i = hi; i < N; ++i) residualRow(s, i, X, B, R, largest);
}

void RefineBandBlock(const EngineState& s, int count, float* X, const float* B, float* R, RefinementOutcome* outcomes) {
    if (s.ResidualMatrix.empty() || count < 1) return;
    count = std::min(count, K);
    const BandMatrix m{const_cast<float*>(s.SystemMatrix.data()), s.NodeCount, s.HalfBandwidth, s.SweepVariant};
    const std::int64_t n = s.NodeCount;
    bool active[K] = {};
    double previous[K];
    RefinementOutcome out[K];
    for (int q = 0; q < count; ++q) {
        active[q] = true;
        previous[q] = std::numeric_limits<double>::infinity();
    }
    for (int step = 0; step < kMaxRefinementSteps; ++step) {
        double largest[K];
        BlockResidual(s, X, B, R, largest);
        int live = 0;
        for (int q = 0; q < count; ++q) {
            if (active[q] && largest[q] == 0.0) {
                active[q] = false; // the field solves the double system exactly (a zero one, say)
                out[q].change = 0.0;
            }
            if (active[q]) ++live;
        }
        if (live == 0) break;
        // The lanes of finished (and unused) fields are solved along as zeros and not applied.
        for (std::int64_t i = 0; i < n; ++i)
            for (int q = 0; q < K; ++q)
                if (!active[q]) R[i * K + q] = 0.0f;
        BandSubstituteBlock(m, R);
        double field[K], correction[K];
        laneMagnitudes(X, n, field);
        laneMagnitudes(R, n, correction);
        bool apply[K] = {};
        for (int q = 0; q < count; ++q) {
            if (!active[q]) continue;
            const double change = field[q] > 0.0 ? correction[q] / field[q] : correction[q] > 0.0 ? 1.0 : 0.0;
            out[q].change = change;
            if (change > previous[q]) { // the factor's error is too large for the refinement to converge
                active[q] = false;
                continue;
            }
            apply[q] = true;
            ++out[q].corrections;
            // Each correction shrinks the error by about the ratio of the last two (the first by
            // its own size, the field counting as the correction before it): once the next one
            // would fall well below the tolerance, it is not worth a substitution.
            const double before = std::isinf(previous[q]) ? 1.0 : previous[q];
            const double next = change * std::min(1.0, change / before);
            if (change <= kRefinementTolerance || 10.0 * next <= kRefinementTolerance || change > 0.5 * before)
                active[q] = false;
            previous[q] = change;
        }
        for (std::int64_t i = 0; i < n; ++i)
            for (int q = 0; q < K; ++q)
                if (apply[q]) X[i * K + q] += R[i * K + q];
    }
    if (outcomes != nullptr)
        for (int q = 0; q < count; ++q) outcomes[q] = out[q];
}

} // namespace qv::engine
