#pragma once

// Inverse-distance sums of many points at many places, as the topography check and the
// inverse-distance fill of the topography use them: at a place t, W = sum w_j and V = sum w_j v_j
// over the points j, w_j = 1 / |t - p_j|^power. Summing every point at every place costs the
// product of their numbers (hours for an elevation grid); here the points near a place are summed
// one by one and far groups through series (a fast multipole method: moments of each group,
// carried to expansions about groups of places), which costs about n log n. Each place gets a
// bound on what the series leave out, so that a caller whose decision the bound leaves open can
// sum that place exactly.

#include <cstdint>
#include <vector>

namespace qv {

class LdlSolver;
class StepProgress;

/// A point of the sums: position and value.
struct SumPoint {
    double x = 0.0, y = 0.0, value = 0.0;
};

struct InverseDistanceRule {
    /// 2: w = 1 / d^2, points with d^2 <= `leaveOutWithin2` left out (the place's own point with
    /// them). 1: w = 1 / d, a point at d = 0 is noted in `onPoint` and left out of the sums.
    int power = 2;
    double leaveOutWithin2 = 0.0;
    /// Series length and opening: the bound per far group is below `relativeBound` times its
    /// sum of |w| and of |w v|.
    double relativeBound = 1e-7;
};

/// The sums at one place.
struct InverseDistanceSum {
    double weights = 0.0;      ///< sum w
    double weighted = 0.0;     ///< sum w v
    double weightsBound = 0.0; ///< |weights - exact sum| is at most this
    double weightedBound = 0.0;
    bool counted = false;       ///< some point was counted
    std::int32_t onPoint = -1;  ///< power 1: the first point (in input order) at d = 0, or -1
};

/// The bound on |weighted / weights - v / w| for the exact sums w, v of a place whose series
/// sums are `s` and `mean` = weighted / weights: (dV + |mean| dW) / (W - dW), infinite when the
/// bound on W reaches W.
double MeanBound(const InverseDistanceSum& s, double mean);

/// The sums at every place of `places` (x, y; their values unused) over `points`. Places and
/// points with a coordinate that is not finite are not handled here: callers sum them plainly.
/// The work is cut into tasks run on `pool` (null: the calling thread); the result does not
/// depend on the number of workers. `progress` (may be null) hears the fraction done; a Cancel
/// there throws StepCancelled.
std::vector<InverseDistanceSum> InverseDistanceSums(const std::vector<SumPoint>& points,
                                                    const std::vector<SumPoint>& places,
                                                    const InverseDistanceRule& rule, LdlSolver* pool,
                                                    StepProgress* progress);

} // namespace qv
