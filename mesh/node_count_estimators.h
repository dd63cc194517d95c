#pragma once

// Typical electrode spacing and plausible division counts along the two mesh axes, from three
// estimators that fail in different ways: triangle edges (A along u, B along v), the spectrum of a
// position histogram (C, D, with candidate lists) and a binning scan (E, F). Their agreement,
// allowing for factors of two, gives the spacing, the count bounds and the candidates that the
// survey analysis searches.

#include "common/types.h"
#include "core/arrays.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

/// The triangle estimator reports this when it has no estimate.
inline constexpr std::int32_t NoCountEstimate = -1000;

/// Electrode triangulation as the estimators read it: triangles 1..`count` of `triangles`, each
/// with three vertex numbers counted from 1; vertex k stands for electrode `vertexElectrodes`[k-1].
struct TriangulationView {
    std::int32_t count = 0;
    const std::vector<std::array<std::int32_t, 4>>* triangles = nullptr;
    const arofintM* vertexElectrodes = nullptr;
};

/// Frame extents of the electrodes.
struct FrameRange {
    double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
};

/// Result of `Tmshfrm.EstimateNodeCounts`.
struct NodeCountEstimate {
    std::int32_t P1 = 0, P2 = 0;                  ///< intermediate counts, not used by the caller
    std::int32_t lowU = -1, highU = -1, lowV = -1, highV = -1;
    double spU = 0.0, spV = 0.0;                  ///< electrode spacing along u and v
    arofintM listU, listV;                        ///< candidate counts of the spectral estimator
};

/// Triangle-edge estimator: dU and dV over the median edge length along each axis; NoCountEstimate
/// for an axis without usable samples or when the triangulation is too thin.
void TriangleEdgeCounts(std::int32_t& A, std::int32_t& B, const arofcomplexM& uv, const TriangulationView& tri,
                        const FrameRange& range);

/// Strongest periodicity of a 1024-bin position histogram (real FFT, Akima spline over the first
/// 301 coefficients); `list` gets floor and ceiling of up to three peak positions. Returns the
/// rounded position of the strongest peak, 1 (with an empty list) when the spectrum has none.
std::int32_t SpectralPeakCount(const arofdoubleM& histogram, arofintM& list);

/// Spectral estimator along u (C, listU) and v (D, listV).
void SpectralCounts(std::int32_t& C, std::int32_t& D, arofintM& listU, arofintM& listV, const arofcomplexM& uv,
                    const FrameRange& range);

/// Binning-scan estimator along u (E) and v (F): the bin count 2..250 whose equal bins best
/// catch the electrodes near their left edges.
void BinScanCounts(std::int32_t& E, std::int32_t& F, const arofcomplexM& uv, const FrameRange& range);

/// Spacing and bounds of one axis from its three estimates (triangle, spectral, bin scan).
struct AxisCombination {
    double sp = 0.0;
    std::int32_t low = -1, high = -1;
};
AxisCombination CombineAxisEstimates(std::int32_t a, std::int32_t c, std::int32_t e, double extent, bool general);

/// `Tmshfrm.EstimateNodeCounts`: runs the three estimators on the electrode frame positions `uv`
/// and combines them. `general` is true for mesh type "General".
NodeCountEstimate EstimateNodeCounts(const arofcomplexM& uv, const TriangulationView& tri, const FrameRange& range,
                                     bool general);

/// The permutation that orders `values` ascending, equal values in input order.
arofintM ArgSortAscending(const arofdoubleM& values);

} // namespace qv
