/*
 * Builds the global single-precision matrix by looping over the grid elements, multiplying each 8
 * by 8 element matrix by the conductivity of its cell and adding it into shared storage on the
 * engine state. AssembleSystem picks the path: the direct solver gets a symmetric band that is
 * then factorised, the iterative solver gets one run of storage per stencil offset, which is
 * scaled and then preconditioned. Both paths clear the storage first, because the element
 * contributions accumulate.
 */
#include "engine/forward/system_assembly.h"

#include "engine/forward/band_refinement.h"
#include "engine/forward/band_solver.h"
#include "engine/forward/preconditioner.h"
#include "engine/frame/calculation.h"
#include "engine/frame/messages.h"
#include "engine/frame/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace qv::engine {

namespace {

void factorProgress(void* context, std::int64_t row, std::int64_t step) {
    const EngineState& s = *static_cast<const EngineState*>(context);
    const std::int64_t q = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(row) / static_cast<double>(step)));
    if (s.JobMode == 0)
        PrintLine(FactorStepLine(q));
    else if (s.ShowProgress)
        PrintLine(FactorProgressLine(s.ProgressPrefix, q));
}

// Storage of n values (the band's left unfilled: the clear that follows fills it).
template <class Vector> void ensureSize(Vector& v, std::size_t n) {
    // A vector that already has the right size keeps its old contents, so each caller has to clear
    // or overwrite all of it.
    if (v.size() == n) return;
    Vector().swap(v); // the old storage goes before the new is taken
    v.resize(n);
}

} // namespace

double ElementConductivity(const EngineState& s, const element& e) {
    const auto [ci, cj, ck] = e.Cell;
    const double rho = s.EngineModels[0][ci][cj][ck];
    // The negated comparison also catches NaN, for which a test of rho <= 0.0 would be false.
    if (!(rho > 0.0) || !std::isfinite(rho))
        throw std::runtime_error("The resistivity of model cell (" + std::to_string(ci + 1) + ", " + std::to_string(cj + 1) +
                                 ", " + std::to_string(ck + 1) + ") is not a positive number");
    if (s.DataKind == 0) return 1.0 / rho;
    return (1.0 - s.EngineModels[1][ci][cj][ck] / 100.0) / rho;
}

void ClearSystemMatrix(EngineState& s) {
    float* a = s.SystemMatrix.data();
    const std::int64_t n = static_cast<std::int64_t>(s.SystemMatrix.size());
    // A band of a gigabyte is first touched here: its pages are faulted in by every worker at
    // once (seconds on one thread), in pieces of 4 MB.
    constexpr std::int64_t piece = std::int64_t{1} << 20;
    if (s.Pool == nullptr || n < 2 * piece) {
        std::fill(a, a + n, 0.0f);
        return;
    }
    // The piece count rounds up and the last piece ends at n: 3,000,000 entries make three pieces,
    // the third shorter. Pieces do not overlap, so the workers need no lock.
    parallelFor(*s.Pool, (n + piece - 1) / piece, [&](std::int64_t k) {
        std::fill(a + k * piece, a + std::min(n, (k + 1) * piece), 0.0f);
    });
}

void AssembleBand(EngineState& s) {
    const std::int64_t w = s.HalfBandwidth;
    ensureSize(s.SystemMatrix, static_cast<std::size_t>(s.NodeCount) * static_cast<std::size_t>(w + 1));
    ClearSystemMatrix(s);
    float* a = s.SystemMatrix.data();
    for (const element& e : s.GridElements) {
        // Skipping before ElementConductivity means the cell of an element without volume cannot
        // raise the resistivity error.
        if (e.Size < 1e-6) continue;
        const double sigma = ElementConductivity(s, e);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                const std::int64_t i = e.Nodes[r], j = e.Nodes[c];
                // Only the upper triangle is stored. Column j takes w + 1 entries with the
                // diagonal last: for w = 3, entry (5, 7) goes to 7 * 4 + 3 - 2 = 29 and the
                // diagonal (7, 7) to 31.
                if (i > j || j - i > w) continue;
                float& entry = a[j * (w + 1) + w - (j - i)];
                entry = static_cast<float>(e.Matrix[r * 8 + c] * sigma + entry);
            }
    }
}

void AssembleOffsets(EngineState& s) {
    const std::int64_t N = s.NodeCount;
    ensureSize(s.SystemMatrix, s.StencilOffsets.size() * static_cast<std::size_t>(N));
    ClearSystemMatrix(s);
    float* a = s.SystemMatrix.data();
    for (const element& e : s.GridElements) {
        if (e.Size == 0.0) continue; // air: a zero matrix adds nothing
        const double sigma = ElementConductivity(s, e);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                const std::int32_t k = s.CornerOffsetIndex[r][c];
                if (k == -1) continue;
                // Run k holds N values indexed by the row node; the column is the row plus
                // StencilOffsets[k].
                float& entry = a[k * N + e.Nodes[r]];
                entry = static_cast<float>(e.Matrix[r * 8 + c] * sigma + entry);
            }
    }
}

void ScaleSystemDiagonal(EngineState& s) {
    const std::int64_t N = s.NodeCount;
    ensureSize(s.DiagonalScale, static_cast<std::size_t>(N));
    float* a = s.SystemMatrix.data();
    const float* diagonal = a + static_cast<std::int64_t>(s.DiagonalOffsetIndex) * N;
    // All factors are taken before any scaling starts, since the diagonal lies in the storage
    // scaled below. A zero diagonal takes factor 1 to avoid the division.
    for (std::int64_t i = 0; i < N; ++i) s.DiagonalScale[i] = diagonal[i] == 0.0f ? 1.0f : 1.0f / std::sqrt(diagonal[i]);
    const float* d = s.DiagonalScale.data();
    for (std::size_t k = 0; k < s.StencilOffsets.size(); ++k) {
        const std::int64_t o = s.StencilOffsets[k];
        float* row = a + static_cast<std::int64_t>(k) * N;
        // The limits keep i + o inside the matrix: with N = 10 and o = -3, i runs from 3 to 9.
        for (std::int64_t i = std::max<std::int64_t>(0, -o); i < std::min<std::int64_t>(N, N - o); ++i)
            row[i] = d[i + o] * d[i] * row[i];
    }
}

void AssembleSystem(EngineState& s) {
    if (s.JobMode == 0) PrintStep(0);
    if (s.IterativeSolver) {
        std::vector<double>().swap(s.ResidualMatrix);
        AssembleOffsets(s);
        ScaleSystemDiagonal(s);
        BuildPreconditionerType0(s);
    } else {
        AssembleBand(s);
        AssembleResidualSystem(s);
        // The view points into SystemMatrix, which must already be filled and must not be resized
        // while it is used; factorising overwrites the assembled values.
        const BandMatrix m{s.SystemMatrix.data(), s.NodeCount, s.HalfBandwidth, s.SweepVariant};
        if (s.Pool != nullptr)
            FactorBandParallel(*s.Pool, m, &factorProgress, &s);
        else
            FactorBandSerial(m, &factorProgress, &s);
    }
    for (Source& source : s.EngineSources)
        for (datrec& d : source.Data) (s.DataKind == 0 ? d.Response : d.IpResponse) = 0.0;
}

} // namespace qv::engine
