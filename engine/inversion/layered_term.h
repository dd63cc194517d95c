#pragma once

// The extra layered term (M2): pushes the model towards horizontal layering. Every vertical column
// of cells from layer M5 down is compared with the columns shifted sideways by (du, dv),
// 0 <= du, dv <= M6, (du, dv) != (0, 0). With A and B the two columns' parameter values, mu the
// mean over all cells used and o = (mean of A + mu) / 2 the shared centre, one term is
//   l = 1 - Sab / sqrt(Saa Sbb),  Saa = sum (A_k - o)^2, Sbb = sum (B_k - o)^2,
//   Sab = sum (A_k - o)(B_k - o),
// or 0 when sqrt(Saa Sbb) <= 1e-7. The objective adds M4 |l|^2 / (number of terms); the solver
// linearises it with D = dl/dm: M4 S D^T l on the right-hand side and M4 S M D^T D M S on the
// operator (S = ParamWeights, M = FreeMask under limit-based inversion).
//
// Terms run du outer, then dv, then i, then j; a joint run repeats them for the chargeability half
// (rows P + p, term indices after those of resistivity). A level where either column has a cell
// without a parameter takes no part in the term, and such cells stay out of mu.

#include "engine/inversion/inversion_state.h"
#include "engine/inversion/sparse_rows.h"

#include <cstddef>
#include <cstdint>

namespace qv::engine {

/// The layered term of one run: the cell table built once, the values, derivatives and gradient
/// rebuilt every iteration.
struct LayerTermState {
    std::int32_t Columns[2] = {0, 0}; // cell columns along i and j
    std::int32_t Levels = 0;          // layers M5 .. last
    std::int32_t Window = 0;          // M6
    std::int32_t ParamCount = 0;      // parameters of one kind
    std::int32_t Halves = 1;          // 2 in joint runs
    std::int32_t TermCount = 0;       // terms of one kind
    arofintM CellParams;              // per column (i outer) and level the parameter, -1 none
    arofsinglem Values;               // `LayerValues`: Halves x TermCount
    SparseRows Jacobian;              // `LayerJacobian` D: Halves x P rows
    arofsinglem Gradient;             // `LayerGradient` = S D^T l
    // Scratch of the operator product, sized on first use.
    std::vector<double> TermScratch;
    arofsinglem RowScale;
};

/// Builds the cell table and the term count from the parameter map, M5 and M6 (once per run).
void SetUpLayerTerm(const EngineState& s, LayerTermState& t);

/// `ComputeLayerTerm`: the term values for `params` (Halves x P entries) into `values`.
void ComputeLayerTerm(const LayerTermState& t, const float* params, arofsinglem& values);

/// `BuildLayerJacobian`: D at `params` into t.Jacobian, each entry the central difference with
/// step 1e-4 of the term in one cell value, the centre o and the other levels kept; a parameter
/// with several cells in a term sums the differences of its cells.
void BuildLayerJacobian(LayerTermState& t, const float* params);

/// `ComputeLayerGradient`: t.Gradient[p] := S_p sum over p's pairs of value x values[index].
void ComputeLayerGradient(const InversionState& inv, LayerTermState& t, const arofsinglem& values);

/// `LayerProduct`: out += weight S M D^T D M S x (M = `freeMask`, null for the identity). Main
/// thread; no allocation after the first call.
void LayerProduct(const InversionState& inv, LayerTermState& t, const float* x, const float* freeMask, double weight,
                  float* out);

} // namespace qv::engine
