#pragma once

// The pseudo-inverse that the mesh generation shares.

#include "common/types.h"
#include "core/arrays.h"

namespace qv {

/// Moore-Penrose pseudo-inverse V W+ U^T of the square matrix `a` from its singular value
/// decomposition A = U W V^T; singular values below 1e-12 of the largest count as zero.
/// An empty matrix gives an empty result.
ararofdoubleM PseudoInverse(const ararofdoubleM& a);

} // namespace qv
