#pragma once

// Robust smoothing of short curves over positive abscissae (IP decay curves, spectra): many
// robust polynomial fits on the logarithm of the abscissa, each leaving one point out, averaged.
// No state; safe from any thread on distinct data.

#include "common/arrays.h"
#include "core/numerics.h"

#include <cstddef>
#include <vector>

namespace qv {

/// values_i = sum_j coef_j x_i^j (rising powers, x^0 = 1); as long as x.
arofdoubleM PolyEval(const arofdoubleM& coef, const arofdoubleM& x);
/// The same into `values` (resized to x; no memory taken when it is large enough).
void PolyEval(const arofdoubleM& coef, const arofdoubleM& x, arofdoubleM& values);

/// Work arrays of RobustPolyFit, kept by a caller that fits many curves: once grown to the
/// largest curve and polynomial, a fit takes no memory.
struct RobustFitWork {
    arofdoubleM weights, fitted, g, delta, residuals, powers;
    std::vector<ararofdoubleM> normalBySize; ///< the normal matrix of each coefficient count
    SvdWorkspace svd;
};

/// Fits a polynomial with as many coefficients as `coef` holds to (x_k, y_k) by ten damped,
/// reweighted least-squares steps starting from `coef`, which is updated in place and returned.
/// Weights only ever fall; a step whose weighted residuals are all zero keeps them. The final
/// weights go to `weights` when given.
arofdoubleM& RobustPolyFit(const arofdoubleM& x, const arofdoubleM& y, arofdoubleM& coef,
                           arofdoubleM* weights = nullptr);
/// RobustPolyFit with the caller's work arrays; the final weights are left in `work.weights`.
arofdoubleM& RobustPolyFit(const arofdoubleM& x, const arofdoubleM& y, arofdoubleM& coef, RobustFitWork& work);

/// The number of robust fits SmoothPoints averages for n points: (d - 2) n with
/// d = max(3, min(maxCoef, n - 3)); 0 below three points.
int SmoothingFitCount(std::size_t n, int maxCoef);

/// The smoothed curve (abscissa in re, value in im) at the same abscissae: the mean of the
/// leave-one-out robust fits with 3 .. max(3, min(maxCoef, n - 3)) coefficients on ln x. With
/// logValues the values are fitted on the symmetric logarithm scaled by a thousandth of their
/// geometric mean magnitude. A curve of fewer than three points or with an abscissa <= 0 (which
/// has no logarithm) comes back unchanged.
arofcomplexM SmoothPoints(const arofcomplexM& points, bool logValues, int maxCoef);

/// Work arrays of SmoothPoints for a caller that smooths many curves (one per thread).
struct SmoothWork {
    arofdoubleM lx, values, sum, xs, ys, coef, fitted;
    RobustFitWork fit;
};
/// SmoothPoints into `out` with the caller's work arrays: the same numbers, and once the arrays
/// have grown to the longest curve no memory is taken.
void SmoothPoints(const arofcomplexM& points, bool logValues, int maxCoef, arofcomplexM& out, SmoothWork& work);

} // namespace qv
