#pragma once

// Robust smoothing of short curves over positive abscissae (IP decay curves, spectra): many
// robust polynomial fits on the logarithm of the abscissa, each leaving one point out, averaged.
// No state; safe from any thread on distinct data.

#include "common/arrays.h"

#include <cstddef>

namespace qv {

/// values_i = sum_j coef_j x_i^j (rising powers, x^0 = 1); as long as x.
arofdoubleM PolyEval(const arofdoubleM& coef, const arofdoubleM& x);

/// Fits a polynomial with as many coefficients as `coef` holds to (x_k, y_k) by ten damped,
/// reweighted least-squares steps starting from `coef`, which is updated in place and returned.
/// Weights only ever fall; a step whose weighted residuals are all zero keeps them. The final
/// weights go to `weights` when given.
arofdoubleM& RobustPolyFit(const arofdoubleM& x, const arofdoubleM& y, arofdoubleM& coef,
                           arofdoubleM* weights = nullptr);

/// The number of robust fits SmoothPoints averages for n points: (d - 2) n with
/// d = max(3, min(maxCoef, n - 3)); 0 below three points.
int SmoothingFitCount(std::size_t n, int maxCoef);

/// The smoothed curve (abscissa in re, value in im) at the same abscissae: the mean of the
/// leave-one-out robust fits with 3 .. max(3, min(maxCoef, n - 3)) coefficients on ln x. With
/// logValues the values are fitted on the symmetric logarithm scaled by a thousandth of their
/// geometric mean magnitude. A curve of fewer than three points or with an abscissa <= 0 (which
/// has no logarithm) comes back unchanged.
arofcomplexM SmoothPoints(const arofcomplexM& points, bool logValues, int maxCoef);

} // namespace qv
