#pragma once

// Substitution with the band factor for a block of right-hand sides at once, interleaved: node i's
// values of the `lanes` vectors at X[lanes i .. lanes i + lanes - 1], X 32-byte aligned.
//
// The substitution reads the whole factor (N (w + 1) floats, a gigabyte on a survey's mesh) and
// does little with each value: it is bound by memory, not by arithmetic. Four vectors a pass leave
// most of every value's trip from memory unused; a block of eight or sixteen lets one pass serve
// that many sources, and the refinement's corrections ride along at the same price.
//
// Each lane is computed as a single vector would be, every operation fused and in one order:
//   forward  row i = 1 .. N-1:  acc = 0; for k = max(0, i-w) .. i-1 ascending: acc = fma(l(i,k), x_k, acc);
//                               x_i = x_i - acc
//   diagonal x_i = x_i * (1 / d_i)
//   backward row i = N-1 .. 1:  for k = max(0, i-w) .. i-1: x_k = fma(-x_i, l(i,k), x_k)
// (for one k the rows come in descending order). The vector path blocks rows so that each lane
// still sees exactly these operations: both paths give the same bits, for any lane count.

#include "engine/forward/band_solver.h"

#include <cstdint>

namespace qv::engine {

/// Lanes of a block (right-hand sides solved together).
inline constexpr int kBlockLanes = 8;

/// Solves L D L^T X = B in place for `kBlockLanes` interleaved vectors.
void BandSubstituteBlock(const BandMatrix& m, float* X);

/// The same for `lanes` vectors (8 or 16).
void BandSubstituteLanes(const BandMatrix& m, float* X, int lanes);

} // namespace qv::engine
