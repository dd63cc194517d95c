#pragma once

// The regularised normal equations of one Gauss-Newton step, A dm = b, solved without forming A:
// a stabilised bi-conjugate gradient method (no preconditioner) whose operator applies, to a
// vector x with y = x (x f under limit-based inversion, f = FreeMask),
//   A x = F J^T J y + R(y) + M35 F B^T B F x + M4 S M D^T D M S x,
// J the transformed, weighted and column-scaled sensitivities, R the regularisation product, B the
// coupling derivatives of a joint run and D those of the extra layered term (M2). J carries the
// data weights over `DataWeightScale` s, so the smoothing factor of R, M35 and M4 enter over s^2
// (`SolveFactor`): the whole system over s^2, with the solution of the unscaled one.
//
// The products with J run on the worker pool: J y as partial sums over a fixed set of column
// pieces added in piece order (task 3), J^T z one column per item (task 4); any number of workers
// gives the same bits.

#include "engine/frame/engine_arrays.h"
#include "engine/frame/sensitivity_products.h"

#include <cstdint>
#include <vector>

namespace qv::engine {

struct InversionRun;

/// Scratch of the solve, sized once per run and reused by every product.
struct NormalEquationScratch {
    std::vector<const float*> Columns;   // Jacobian column pointers of the running products
    std::vector<std::vector<float>> PieceSums; // partial sums of J y, one per piece of columns
    std::vector<float> DataSum;          // J y as the product task leaves it
    arofsinglem DataVector;              // J y
    arofsinglem Masked;                  // y = x f
    arofsinglem Regularised;             // R(y)
    arofsinglem X, Best, R, RHat, P, V, S, T;
    std::vector<double> CouplingScratch; // B F x
};

/// `JacobianTimesVector`: z := J y (column length, or 2 DataCount in a joint run with "Reduced IP",
/// where columns from ParamCount on add into the second half). y has one entry per column.
void JacobianTimesVector(InversionRun& run, const float* y, arofsinglem& z);

/// The transpose product out := J^T z (worker task 4).
void JacobianTransposeTimes(InversionRun& run, const float* z, float* out);

/// out := A x (length of ParamVector).
void NormalOperatorProduct(InversionRun& run, const float* x, float* out);

/// `SolveNormalEquations`: BiCGStab from 0 for A dm = b, at most `maxIterations` iterations,
/// stopping when |r|^2/|b|^2 < 1e-7 after at least 16; returns in `solution` the iterate with the
/// smallest residual ratio. A zero b gives zeros at once; a breakdown (a zero divisor) ends the
/// iteration with the best iterate so far. Prints "[[status]Solve system  " + percent + " %"
/// every fourth iteration.
void SolveNormalEquations(InversionRun& run, const arofsinglem& b, std::int32_t maxIterations, arofsinglem& solution);

/// `ComputeDataGradient`: DataGradient := J^T ResidualVector, minus M35 CouplingGradient in a
/// joint run and M4 LayerGradient with M2 (M35 and M4 over s^2, as in the operator).
void ComputeDataGradient(InversionRun& run);

} // namespace qv::engine
