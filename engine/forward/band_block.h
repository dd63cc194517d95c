#pragma once

// Substitution with the band factor for a block of right-hand sides at once, interleaved: node i's
// values of the `lanes` vectors at X[lanes i .. lanes i + lanes - 1], X 32-byte aligned.
//
// The substitution reads the whole factor (N (w + 1) floats, a gigabyte on a survey's mesh) and
// does little with each value: one vector a pass costs about what eight do, and sixteen cost a
// fifth more than eight (the vector path holds six rows of sixteen lanes in registers). The
// refinement needs several passes per field, so its corrections share them: a block of sixteen
// sources takes about a third of the time per source of four vectors a pass. Each worker keeps
// three blocks (fields, right-hand sides, corrections), 48 floats a node.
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
inline constexpr int kBlockLanes = 16;

/// Solves L D L^T X = B in place for `kBlockLanes` interleaved vectors.
void BandSubstituteBlock(const BandMatrix& m, float* X);

} // namespace qv::engine
