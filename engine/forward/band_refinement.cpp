#include "engine/forward/band_refinement.h"

#include "engine/forward/band_solver.h"
#include "engine/forward/system_assembly.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
            offset[a][b] = first[b] - first[a];
            if (std::find(offsets.begin(), offsets.end(), offset[a][b]) == offsets.end()) offsets.push_back(offset[a][b]);
        }
    std::sort(offsets.begin(), offsets.end());
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            index[a][b] = static_cast<std::int32_t>(std::lower_bound(offsets.begin(), offsets.end(), offset[a][b]) - offsets.begin());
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
                matrix[static_cast<std::size_t>(index[a][b] * N + e.Nodes[a])] += static_cast<double>(e.Matrix[a * 8 + b]) * sigma;
    }
    s.ResidualOffsets = std::move(offsets);
}

double BandResidual(const EngineState& s, const float* x, const float* b, float* r) {
    const std::int64_t N = s.NodeCount;
    const std::int64_t K = static_cast<std::int64_t>(s.ResidualOffsets.size());
    const std::int32_t* o = s.ResidualOffsets.data();
    const double* A = s.ResidualMatrix.data();
    // Rows whose every neighbour exists take the plain sums; the rows at either end check each one.
    const std::int64_t lo = std::min<std::int64_t>(N, std::max<std::int64_t>(0, -o[0]));
    const std::int64_t hi = std::max<std::int64_t>(lo, N - std::max<std::int64_t>(0, o[K - 1]));
    double largest = 0.0;
    auto edgeRow = [&](std::int64_t i) {
        double acc = b[i];
        for (std::int64_t k = 0; k < K; ++k) {
            const std::int64_t j = i + o[k];
            if (j >= 0 && j < N) acc -= A[k * N + i] * static_cast<double>(x[j]);
        }
        r[i] = static_cast<float>(acc);
        largest = std::max(largest, std::fabs(acc));
    };
    for (std::int64_t i = 0; i < lo; ++i) edgeRow(i);
    constexpr std::int64_t kBlock = 64;
    double acc[kBlock];
    for (std::int64_t i0 = lo; i0 < hi; i0 += kBlock) {
        const std::int64_t len = std::min(kBlock, hi - i0);
        for (std::int64_t t = 0; t < len; ++t) acc[t] = b[i0 + t];
        for (std::int64_t k = 0; k < K; ++k) {
            const double* a = A + k * N + i0;
            const float* xs = x + i0 + o[k];
            for (std::int64_t t = 0; t < len; ++t) acc[t] -= a[t] * static_cast<double>(xs[t]);
        }
        for (std::int64_t t = 0; t < len; ++t) {
            r[i0 + t] = static_cast<float>(acc[t]);
            largest = std::max(largest, std::fabs(acc[t]));
        }
    }
    for (std::int64_t i = hi; i < N; ++i) edgeRow(i);
    return largest;
}

namespace {

double largestMagnitude(const float* v, std::int64_t n) {
    float m = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
    return m;
}

} // namespace

void RefineBandSolutions(const EngineState& s, int count, float* const* x, const float* const* b, float* const* r,
                         RefinementOutcome* outcomes) {
    if (s.ResidualMatrix.empty() || count < 1) return;
    count = std::min(count, 4);
    const BandMatrix m{const_cast<float*>(s.SystemMatrix.data()), s.NodeCount, s.HalfBandwidth, s.SweepVariant};
    const std::int64_t n = s.NodeCount;
    bool active[4] = {false, false, false, false};
    double previous[4];
    RefinementOutcome out[4];
    for (int q = 0; q < count; ++q) {
        active[q] = true;
        previous[q] = std::numeric_limits<double>::infinity();
    }
    for (int step = 0; step < kMaxRefinementSteps; ++step) {
        int live = 0;
        for (int q = 0; q < count; ++q) {
            if (!active[q]) continue;
            if (BandResidual(s, x[q], b[q], r[q]) == 0.0) {
                active[q] = false; // the field solves the double system exactly (a zero one, say)
                out[q].change = 0.0;
                continue;
            }
            ++live;
        }
        if (live == 0) break;
        if (count == 4 && live > 1) {
            // The vectors of finished fields are solved along (zeroed, they stay finite) and unused.
            for (int q = 0; q < 4; ++q)
                if (!active[q]) std::fill(r[q], r[q] + n, 0.0f);
            BandSubstitute4(m, r[0], r[1], r[2], r[3]);
        } else {
            for (int q = 0; q < count; ++q)
                if (active[q]) SolveBand(m, r[q], 0);
        }
        for (int q = 0; q < count; ++q) {
            if (!active[q]) continue;
            const double field = largestMagnitude(x[q], n), correction = largestMagnitude(r[q], n);
            const double change = field > 0.0 ? correction / field : correction > 0.0 ? 1.0 : 0.0;
            out[q].change = change;
            if (change > previous[q]) { // the factor's error is too large for the refinement to converge
                active[q] = false;
                continue;
            }
            for (std::int64_t i = 0; i < n; ++i) x[q][i] += r[q][i];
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
    }
    if (outcomes != nullptr)
        for (int q = 0; q < count; ++q) outcomes[q] = out[q];
}

} // namespace qv::engine
