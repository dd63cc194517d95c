#pragma once

// The inverse-distance sum that carries an imported model onto the nodes of the current mesh, in
// single precision. Every point is four floats (x, y, z, r) with r the smoothing radius, so that
// the weight 1 / (|p - node|^2 + r^2) needs no special case for a node on a point.

#include <cstddef>

namespace qv {

/// Which instructions the kernel runs on: packed four-wide SSE, or one point at a time.
enum class KernelPath { Vector, Scalar };

/// The path the program uses: the vector one wherever the processor has SSE (every x86-64).
KernelPath DefaultKernelPath();

/// `InverseDistanceKernel`: sum(w v) / sum(w) over `count` points with w = 1 / d^2,
/// d^2 = (px - X)^2 + (py - Y)^2 + (pz - Z)^2 + (pr - R)^2; `points` holds 4 floats per point,
/// `target` the node (X, Y, Z, R) with R = 0. The sums run in single precision, four points per step
/// on the vector path and the rest one by one; the vector reciprocal is the processor's estimate
/// refined by one Newton step (relative error below 1e-6). Allocation-free; safe to call from
/// many threads at once. Precondition: count > 0 and every d^2 > 0 (r > 0).
float InverseDistanceKernel(const float* points, const float* target, const float* values, std::size_t count,
                            KernelPath path = DefaultKernelPath());

} // namespace qv
