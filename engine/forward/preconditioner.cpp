/*
 * Builds and applies an incomplete factorisation L D L^T of the global system matrix, kept on the
 * stencil offsets plus a few fills. The build eliminates row by row in a local workspace, then
 * leaves the offsets, the factor and the inverted pivots in the engine state, from which the apply
 * step solves without changing them. A build must therefore come before the first apply and follow
 * each change of the matrix. Only the upper half is eliminated and the lower half is mirrored from
 * it, so the matrix has to be symmetric.
 */
#include "engine/forward/preconditioner.h"

#include "engine/frame/hex_grid.h"
#include "engine/frame/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qv::engine {

std::int32_t IndexOfValue(std::int32_t value, const arofintM& list) {
    return IndexOfInt(list, value);
}

void BuildPreconditionerType0(EngineState& s) {
    const std::int64_t N = s.NodeCount;
    const arofintM& O = s.StencilOffsets;
    const std::int32_t d = s.DiagonalOffsetIndex;
    // E: the stencil and the fills -2, +2, +f, -f. Coinciding values (grids with few nodes along
    // the fastest index) are kept once, so E stays a symmetric list of distinct offsets.
    arofintM E;
    for (std::int32_t o : O) AppendUniqueInt(E, o);
    // For offsets -20, -5, -1, 0, 1, 5, 20 the diagonal index is 3 and f = |5 - 1| = 4, so E
    // becomes -20, -5, -4, -2, -1, 0, 1, 2, 4, 5, 20 with e0 = 5 and width 11.
    const std::int32_t f = d + 2 < static_cast<std::int32_t>(O.size()) ? std::abs(O[static_cast<std::size_t>(d + 2)] - 1) : 2;
    for (std::int32_t o : {-2, 2, f, -f}) AppendUniqueInt(E, o);
    SortIntsAscending(E);
    const std::int32_t e0 = IndexOfValue(0, E);
    // E is symmetric and ascending, so position 2 * e0 - e holds the offset -E[e]. The elimination
    // and the mirroring below both rely on this.
    const std::int32_t width = 2 * e0 + 1;
    s.PreconditionerOffsets = E;
    s.PreconditionerDiagonalIndex = e0;

    // Working rows: W[i * width + e] couples row i with column i + E[e].
    std::vector<float> W(static_cast<std::size_t>(N) * width, 0.0f);
    std::vector<char> isStencil(static_cast<std::size_t>(width), 0);
    for (std::size_t k = 0; k < O.size(); ++k) {
        const std::int32_t pos = IndexOfValue(O[k], E);
        isStencil[static_cast<std::size_t>(pos)] = 1;
        const float* column = s.SystemMatrix.data() + k * N;
        for (std::int64_t i = 0; i < N; ++i) W[static_cast<std::size_t>(i * width + pos)] = column[i];
    }
    // Fill positions start tiny but not zero: the drop test below reads an exact zero in the
    // mirrored lower position as no coupling and would discard the fill.
    for (std::int32_t e = 0; e < width; ++e)
        if (!isStencil[static_cast<std::size_t>(e)])
            for (std::int64_t i = 0; i < N; ++i) W[static_cast<std::size_t>(i * width + e)] = 1e-25f;

    // upperOf[e][e2]: the upper position e3 of row j = i + E[e] that holds column i + E[e2], or -1.
    std::vector<std::int32_t> upperOf(static_cast<std::size_t>(width) * width, -1);
    for (std::int32_t e = 0; e < e0; ++e)
        for (std::int32_t e2 = e0; e2 < width; ++e2) {
            // Column i + E[e2] seen from row j = i + E[e] lies at offset E[e2] - E[e]. For offsets
            // -1 and 4 that is 5, which is how a 5 in the stencil produces the fill at 4.
            const std::int32_t want = E[static_cast<std::size_t>(e2)] - E[static_cast<std::size_t>(e)];
            for (std::int32_t e3 = e0; e3 < width; ++e3)
                if (E[static_cast<std::size_t>(e3)] == want) {
                    upperOf[static_cast<std::size_t>(e * width + e2)] = e3;
                    break;
                }
        }

    auto w = [&](std::int64_t row, std::int32_t e) -> float& { return W[static_cast<std::size_t>(row * width + e)]; };
    // A zero pivot inverts to 0, so its row eliminates nothing and its unknown comes out of
    // ApplyPreconditioner as 0.
    auto reciprocal = [](float v) { return v == 0.0f ? 0.0f : 1.0f / v; };
    std::vector<float> piv(static_cast<std::size_t>(N), 0.0f);
    if (N > 0) piv[0] = reciprocal(w(0, e0));
    for (std::int64_t i = 1; i < N; ++i) {
        for (std::int32_t e = 0; e < e0; ++e) {
            const std::int64_t j = i + E[static_cast<std::size_t>(e)];
            if (j < 0) continue;
            // By symmetry the multiplier of row j is its own upper entry at column i over its
            // pivot. Row j lies before i, so both are final.
            const float factor = w(j, 2 * e0 - e) * piv[static_cast<std::size_t>(j)];
            if (factor == 0.0f) continue;
            for (std::int32_t e2 = e0; e2 < width; ++e2) {
                if (i + E[static_cast<std::size_t>(e2)] > N - 1) continue;
                const std::int32_t e3 = upperOf[static_cast<std::size_t>(e * width + e2)];
                if (e3 >= 0) w(i, e2) = w(i, e2) - w(j, e3) * factor;
            }
        }
        // This must precede taking the pivot of row i, whose diagonal it may raise. Row c comes
        // later, so its pivot still picks up its share.
        for (std::int32_t e = e0 + 1; e < width; ++e) {
            const std::int64_t c = i + E[static_cast<std::size_t>(e)];
            if (c > N - 1) continue;
            if (w(c, 2 * e0 - e) == 0.0f) {
                // A dropped entry of -0.3 adds 0.3 to both diagonals. Removing the symmetric pair
                // this way adds a positive semidefinite term, so it cannot cost the matrix its
                // definiteness.
                const float dropped = std::fabs(w(i, e));
                w(i, e0) = w(i, e0) + dropped;
                w(c, e0) = w(c, e0) + dropped;
                w(i, e) = 0.0f;
            }
        }
        piv[static_cast<std::size_t>(i)] = reciprocal(w(i, e0));
    }
    s.PreconditionerPivots.assign(static_cast<std::size_t>(N), 0.0f);
    for (std::int64_t i = 0; i < N; ++i) {
        const float pivot = w(i, e0);
        // Dividing each upper row by its pivot makes the diagonal 1, so the sweeps need no
        // division and the pivots are applied once between them.
        const float scale = pivot == 0.0f ? 0.0f : piv[static_cast<std::size_t>(i)];
        for (std::int32_t e = e0; e < width; ++e)
            if (i + E[static_cast<std::size_t>(e)] <= N - 1) w(i, e) *= scale;
        s.PreconditionerPivots[static_cast<std::size_t>(i)] = reciprocal(pivot);
    }
    for (std::int64_t i = 0; i < N; ++i)
        for (std::int32_t e = 0; e < e0; ++e) {
            // Row j was scaled above, so the lower triangle becomes the exact transpose of the
            // unit upper one.
            const std::int64_t j = i + E[static_cast<std::size_t>(e)];
            if (j >= 0 && j <= N - 1) w(i, e) = w(j, 2 * e0 - e);
        }
    s.PreconditionerFactor.assign(static_cast<std::size_t>(2 * N * e0), 0.0f);
    float* lower = s.PreconditionerFactor.data();
    float* upper = lower + N * e0;
    for (std::int64_t i = 0; i < N; ++i)
        for (std::int32_t e = 0; e < e0; ++e) {
            lower[i * e0 + e] = w(i, e);
            upper[i * e0 + e] = w(i, e0 + 1 + e);
        }
}

void ApplyPreconditioner(const EngineState& s, const float* r, float* z) {
    const std::int64_t N = s.NodeCount;
    const std::int32_t e0 = s.PreconditionerDiagonalIndex;
    const arofintM& E = s.PreconditionerOffsets;
    const float* lower = s.PreconditionerFactor.data();
    const float* upper = lower + N * e0;
    // B is the full spread of offsets, twice the largest one, so rows beyond it at either end have
    // all their columns inside the grid.
    const std::int64_t B = E.back() - E.front();
    const std::int32_t* below = E.data();
    const std::int32_t* above = E.data() + e0 + 1;
    // Forward: rows near the start check that their columns exist; the others use every term.
    const std::int64_t checked = std::min(B, N - 1);
    for (std::int64_t i = 0; i < N; ++i) {
        const float* l = lower + i * e0;
        float sum = 0.0f;
        if (i <= checked) {
            for (std::int32_t e = 0; e < e0; ++e)
                if (i + below[e] >= 0) sum = sum + l[e] * z[i + below[e]];
        } else {
            for (std::int32_t e = 0; e < e0; ++e) sum = sum + l[e] * z[i + below[e]];
        }
        z[i] = r[i] - sum;
    }
    const float* pivots = s.PreconditionerPivots.data();
    // The pivot step sits between the sweeps: the forward one solves with L, this with D, the
    // backward one with L^T.
    for (std::int64_t i = 0; i < N; ++i) z[i] *= pivots[i];
    const std::int64_t firstChecked = std::max<std::int64_t>(0, N - 1 - B);
    // Runs downwards because each row needs the finished values of the rows after it.
    for (std::int64_t i = N - 1; i >= 0; --i) {
        const float* u = upper + i * e0;
        float sum = 0.0f;
        if (i >= firstChecked) {
            for (std::int32_t e = 0; e < e0; ++e)
                if (i + above[e] <= N - 1) sum = sum + u[e] * z[i + above[e]];
        } else {
            for (std::int32_t e = 0; e < e0; ++e) sum = sum + u[e] * z[i + above[e]];
        }
        z[i] = z[i] - sum;
    }
}

} // namespace qv::engine
