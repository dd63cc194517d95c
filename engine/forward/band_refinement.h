#pragma once

// Iterative refinement of the direct solver's fields. The band factor is float32, and what its
// rounding costs grows with the condition number of the system, which grows as the mesh is refined:
// without refinement a finer mesh gave worse data than a coarse one. The assembled system is also
// kept in double precision by its stencil, and each field x of a right-hand side b is corrected
//   r := b - K x (in double), d := (L D L^T)^-1 r (float32 factor), x := x + d
// until a correction changes no entry of x by more than `kRefinementTolerance` of the field's
// largest entry (float32 resolves about 6e-8), or the next one would, judged by how fast the
// corrections shrink, or they stop shrinking, at most `kMaxRefinementSteps` times. A correction
// larger than the one before it is not applied. On the meshes the mesh constructor proposes one
// correction brings the field from about 1e-3 to about 1e-6 of its largest entry; finer meshes,
// whose factor is poorer, take more (six cells per spacing: from 2e-2 in three or four, each about
// 25 times smaller than the one before). The fields of a block share every substitution, so a
// block takes as many as its slowest field; the others' lanes then carry zeros.

#include "engine/forward/band_block.h"
#include "engine/frame/engine_state.h"

#include <cstdint>

namespace qv::engine {

/// Relative size of the last correction at which a field counts as converged.
inline constexpr double kRefinementTolerance = 1e-5;

/// Corrections of one field at most.
inline constexpr int kMaxRefinementSteps = 8;

/// Fills `ResidualOffsets` and `ResidualMatrix` from the element matrices and the model: the
/// elements the band assembly takes (size at least 1e-6), each entry summed in double. Leaves both
/// empty when an element's corners do not share the first element's node offsets (no refinement).
void AssembleResidualSystem(EngineState& s);

/// R := B - K X for `kBlockLanes` interleaved fields (node i's values at X[kBlockLanes i ..]),
/// accumulated in double with fused steps, rounded to float32 when stored; largest[q] gets the
/// largest |r| of lane q. Needs `AssembleResidualSystem`. Both kernel paths give the same bits.
void BlockResidual(const EngineState& s, const float* X, const float* B, float* R, double* largest);

/// How the refinement of one field ended.
struct RefinementOutcome {
    std::int32_t corrections = 0; ///< corrections applied
    double change = 0.0;          ///< relative size of the last correction computed (0: exact)
};

/// Refines the first `count` lanes of the `kBlockLanes` interleaved fields X of the right-hand
/// sides B with the band factor in `SystemMatrix`; R is a work block of the same size. The other
/// lanes are left as they are. All fields share each substitution: one that still needs a
/// correction takes the others along at no extra cost, and their lanes then hold zeros. Without a
/// residual system it leaves the fields as they are. Thread safe for distinct blocks; reads only
/// the shared state.
void RefineBandBlock(const EngineState& s, int count, float* X, const float* B, float* R,
                     RefinementOutcome* outcomes = nullptr);

} // namespace qv::engine
