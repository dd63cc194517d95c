#pragma once

// The smoothing factor lambda that weighs the regularisation against the data misfit: the
// sensitivity-based parameter weights with an estimate of a suitable lambda (once per run, after
// the first Jacobian), and the "Line search" option (M39), which tries several factors evenly
// spaced on a logarithmic scale in every iteration and keeps the one with the lowest misfit.

#include "engine/inversion/inversion_run.h"

#include <optional>
#include <string>

namespace qv::engine {

/// `EstimateSmoothingFactor`: ParamWeights from the column norms by the resolution choice M10
/// (1/b^(1/4), 1/b^(1/3), 1/b^(1/2) with b the column norm, else 1; the chargeability half of a
/// joint run balanced against the resistivity half), the first ParamCount ColumnNorms rescaled by
/// the squared weights, and b = sqrt(S / R) clamped to [0.001, 0.5] (S the sum of the rescaled
/// norms, R the roughness energy). Without M39: with M14 lambda := b and the line
/// "damping_factor " + b + four blanks is printed; otherwise lambda is raised to at least b/100.
void EstimateSmoothingFactor(InversionRun& run);

/// The number of the "damping_factor" line: a blank or "-", one digit, ".", 14 digits, "E", the
/// exponent's sign and four digits.
std::string ScientificText(double x);

/// `OptimizeSmoothingFactor`(lower, upper, best, n): n candidates exp(lower) .. exp(upper) from
/// the largest down (from the second iteration on, stopping at the first rise of the misfit),
/// the one with the smallest misfit (ties keep the larger factor), whose ln goes to `best`, and
/// the final solve with it. The misfit of the final solve, or nothing when a stop was seen.
std::optional<double> OptimizeSmoothingFactor(InversionRun& run, double lower, double upper, double& best, int n);

} // namespace qv::engine
