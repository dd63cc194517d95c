#pragma once

// Single-precision vector kernels of the engine's inner loops.
//
// Every kernel exists twice: with 128-bit AVX/FMA intrinsics and as a scalar routine that performs
// the same operations in the same order (fused where the vector code fuses), so both paths give
// the same bits; only the inverse-distance kernels differ, because the vector path uses the
// processor's approximate reciprocal square root. The vector path is chosen once at start-up when
// the processor has AVX and FMA3.
//
// Contracts (the kernels check nothing; debug builds assert some of them):
// - "aligned" arrays start on a 16-byte boundary, "any" arrays need no alignment;
// - "first block unconditional": the first block of b elements runs before any length test, so the
//   length must be at least b; "exact": the length must be a positive multiple of the block size;
// - single tails multiply and add as two rounded operations unless noted, vector blocks use FMA;
// - a four-lane sum is reduced as (lane0 + lane1) + (lane2 + lane3); four accumulators are first
//   combined lane-wise as ((acc0 + acc1) + acc2) + acc3.
// Band storage of a unit lower factor with half-width w: row i holds w + 1 floats, the w
// off-diagonal entries for columns i-w .. i-1 and then the diagonal entry; rows follow with
// stride w + 1. Thread safety: kernels touch only their arguments.

#include <cstdint>
#include <span>

namespace qv::engine {

/// A matrix in offset storage for the four-lane kernels: `count` offsets, row k of `values`
/// (N = `rows` entries) coupling node i with node i + offsets[k].
struct StencilView {
    const float* values;
    const std::int32_t* offsets;
    std::int32_t count;
    std::int64_t rows;
};

/// One triangle of the incomplete factor for the four-lane sweeps: `terms` entries per row
/// (row-major), entry e of row i coupling i with i + offsets[e]; `pivots` the reciprocal pivots
/// (used by the upper sweep only). Offsets are ascending; the last lower offset is the nearest
/// row, whose value the sweep takes last.
struct TriangleView {
    const float* values;
    const std::int32_t* offsets;
    std::int32_t terms;
    std::int64_t rows;
    const float* pivots;
};

/// One implementation of every SIMD kernel (see the free functions below for the contracts).
struct KernelSet {
    float (*DotAlignedAVX)(std::int64_t n, const float* a, const float* b);
    float (*SquaredNormAVX)(std::int64_t n, const float* a);
    void (*AddVecAVX)(std::int64_t n, float* y, const float* x);
    void (*MulVecAVX)(std::int64_t n, float* y, const float* x);
    void (*ScaleVecAVX)(std::int64_t n, float* y, float s);
    void (*AxpyAVX)(std::int64_t n, float* y, const float* x, float s);
    void (*AxpyToAVX)(std::int64_t n, float* z, const float* y, const float* x, float s);
    void (*MulElementMatrixAVX)(float* out, const float* K, const float* v);
    void (*AxpyAnyAVX)(std::int64_t n, float* y, const float* x, float s);
    void (*MulVecAnyAVX)(std::int64_t n, float* y, const float* x);
    float (*DotAVX)(std::int64_t n, const float* a, const float* b);
    float (*DotRowAVX)(std::int64_t n, const float* a, const float* b);
    void (*MulAddVecAVX)(std::int64_t n, float* z, const float* x, const float* y);
    void (*AxpyScaleAddAVX)(std::int32_t n, float* y, const float* x, const float* z, float a,
                            float b);
    void (*Axpy2AVX)(std::int64_t n, float* y, const float* x, const float* z, float a, float b);
    float (*DiffDot8AVX)(const float* c, const float* a, const float* b);
    void (*Diff8AVX)(float* c, const float* a, const float* b);
    float (*Dot8AVX)(const float* a, const float* b);
    void (*InvDistancesAVX)(std::int64_t n, const float* P, const float* s, float* out);
    void (*InvDistancesImageAVX)(std::int64_t n, const float* P, const float* S, float* out);
    void (*BandDotSubtract4AVX)(std::int64_t w, std::int64_t rows, const float* L, float* y1,
                                float* y2, float* y3, float* y4);
    void (*BandAxpy4AVX)(std::int64_t w, std::int64_t rows, const float* L, float* y1, float* y2,
                         float* y3, float* y4);
    void (*BandForwardSweepAVX)(const float* L, float* x, std::int64_t rows, std::int64_t w);
    void (*BandForwardSweep16AVX)(const float* L, float* x, std::int64_t rows, std::int64_t w);
    void (*BandForwardSweep16x4AVX)(const float* L, float* x, std::int64_t rows, std::int64_t w);
    void (*BandForwardSweep16x1AVX)(const float* L, float* x, std::int64_t rows, std::int64_t w);
    void (*BandForwardSweep16x4x1AVX)(const float* L, float* x, std::int64_t rows,
                                      std::int64_t w);
    void (*BandBackwardSweepAVX)(const float* L, float* x, std::int64_t rows, std::int64_t w);
    void (*BandBackwardSweep16AVX)(const float* L, float* x, std::int64_t rows, std::int64_t w);
    void (*BandBackwardSweep16x4AVX)(const float* L, float* x, std::int64_t rows,
                                     std::int64_t w);
    void (*BandBackwardSweep16x1AVX)(const float* L, float* x, std::int64_t rows,
                                     std::int64_t w);
    void (*BandBackwardSweep16x4x1AVX)(const float* L, float* x, std::int64_t rows,
                                       std::int64_t w);
    void (*BandStartSweepAVX)(float* x, const float* L, std::int64_t rows,
                              std::int64_t strideBytes);
    void (*LanesMatVecAVX)(const StencilView& A, const float* p, float* q, float* pq);
    void (*LanesLowerSweepAVX)(const TriangleView& T, const float* q, const float* alpha, float* r, float* z,
                               float* rr);
    void (*LanesUpperSweepAVX)(const TriangleView& T, const float* r, float* z, float* rz);
    void (*LanesDotAVX)(std::int64_t rows, const float* a, const float* b, float* acc);
    void (*LanesUpdateAVX)(std::int64_t rows, float* x, float* p, const float* z, const float* alpha,
                           const float* beta);
};

/// The scalar routines, same operation order as the vector ones.
const KernelSet& scalarKernels();
/// The AVX/FMA routines; call them only when `avxFmaAvailable()` is true.
const KernelSet& avxKernels();
/// True when the processor (and operating system) supports AVX and FMA3.
bool avxFmaAvailable();

namespace detail {
/// The set in use: the AVX one when available, else the scalar one. Never null.
extern const KernelSet* activeKernels;
} // namespace detail

/// Makes every kernel call below use `set` (tests and benchmarks compare the two paths).
void useKernels(const KernelSet& set);

/// The environment variable that forces the scalar path in quarvelin64: with the value "1" the
/// engine uses the scalar kernels even where AVX and FMA3 are available, so tests can run a job on
/// both paths on one machine.
inline constexpr const char* ScalarKernelsVariable = "QUARVELIN_SCALAR_KERNELS";

/// Chooses the process's kernels at start-up: the scalar set when `ScalarKernelsVariable` is "1",
/// else the set chosen at load time (AVX where available). Returns true when the scalar set was
/// forced. Call before any worker thread starts.
bool UseKernelsFromEnvironment();

// ---- The kernels, forwarding to the set in use. n = length. ----

/// s = sum a_i b_i; a aligned, b any; n a positive multiple of 4; one FMA accumulator whose lane
/// l sums the indices = l mod 4 in order.
inline float DotAlignedAVX(std::int64_t n, const float* a, const float* b) {
    return detail::activeKernels->DotAlignedAVX(n, a, b);
}
/// s = sum a_i^2; a aligned; n a positive multiple of 4 (as `DotAlignedAVX`).
inline float SquaredNormAVX(std::int64_t n, const float* a) {
    return detail::activeKernels->SquaredNormAVX(n, a);
}
/// y_i += x_i; y, x aligned; n a positive multiple of 8.
inline void AddVecAVX(std::int64_t n, float* y, const float* x) {
    detail::activeKernels->AddVecAVX(n, y, x);
}
/// y_i := y_i x_i; y, x aligned; n a positive multiple of 8.
inline void MulVecAVX(std::int64_t n, float* y, const float* x) {
    detail::activeKernels->MulVecAVX(n, y, x);
}
/// y_i := s y_i; y aligned; n a positive multiple of 8.
inline void ScaleVecAVX(std::int64_t n, float* y, float s) {
    detail::activeKernels->ScaleVecAVX(n, y, s);
}
/// y_i := fma(s, x_i, y_i); y aligned, x any; n a positive multiple of 8.
inline void AxpyAVX(std::int64_t n, float* y, const float* x, float s) {
    detail::activeKernels->AxpyAVX(n, y, x, s);
}
/// z_i := fma(s, x_i, y_i); z, y aligned, x any; n a positive multiple of 8.
inline void AxpyToAVX(std::int64_t n, float* z, const float* y, const float* x, float s) {
    detail::activeKernels->AxpyToAVX(n, z, y, x, s);
}
/// out_r := sum_c K[r][c] v_c for an 8x8 row-major K; K, v aligned, out any; no FMA; per row
/// ((p0+p4) + (p1+p5)) + ((p2+p6) + (p3+p7)).
inline void MulElementMatrixAVX(float* out, const float* K, const float* v) {
    detail::activeKernels->MulElementMatrixAVX(out, K, v);
}
/// y_i += s x_i; any alignment; blocks of 16 (FMA), n >= 16; single tail unfused.
inline void AxpyAnyAVX(std::int64_t n, float* y, const float* x, float s) {
    detail::activeKernels->AxpyAnyAVX(n, y, x, s);
}
/// y_i := y_i x_i; y aligned, x any; blocks of 8, n >= 8; single tail.
inline void MulVecAnyAVX(std::int64_t n, float* y, const float* x) {
    detail::activeKernels->MulVecAnyAVX(n, y, x);
}
/// s = sum a_i b_i; any alignment; blocks of 16 with four FMA accumulators, n >= 16; the single
/// tail is added after the horizontal reduction.
inline float DotAVX(std::int64_t n, const float* a, const float* b) {
    return detail::activeKernels->DotAVX(n, a, b);
}
/// s = sum a_i b_i; any alignment, any n >= 0: blocks of 16 (four accumulators), blocks of 4
/// into the first accumulator, singles into its lane 0, then the reduction.
inline float DotRowAVX(std::int64_t n, const float* a, const float* b) {
    return detail::activeKernels->DotRowAVX(n, a, b);
}
/// z_i += x_i y_i; any alignment, any n >= 0: blocks of 16, then 4 (FMA), then singles.
inline void MulAddVecAVX(std::int64_t n, float* z, const float* x, const float* y) {
    detail::activeKernels->MulAddVecAVX(n, z, x, y);
}
/// y_i := (a x_i + y_i) b + z_i; y aligned, x, z any; blocks of 8 (two FMAs), n >= 8.
inline void AxpyScaleAddAVX(std::int32_t n, float* y, const float* x, const float* z, float a,
                            float b) {
    detail::activeKernels->AxpyScaleAddAVX(n, y, x, z, a, b);
}
/// y_i := a x_i + y_i + b z_i; y aligned, x, z any; blocks of 8 (two FMAs), n >= 8; tail
/// ((a x + y) + b z).
inline void Axpy2AVX(std::int64_t n, float* y, const float* x, const float* z, float a, float b) {
    detail::activeKernels->Axpy2AVX(n, y, x, z, a, b);
}
/// s = sum over 8 of (a_i - b_i) c_i; all aligned; lanes 0..3 + 4..7, then reduced.
inline float DiffDot8AVX(const float* c, const float* a, const float* b) {
    return detail::activeKernels->DiffDot8AVX(c, a, b);
}
/// c_i := a_i - b_i over 8; all aligned.
inline void Diff8AVX(float* c, const float* a, const float* b) {
    detail::activeKernels->Diff8AVX(c, a, b);
}
/// s = sum over 8 of a_i b_i; all aligned; as `DiffDot8AVX`.
inline float Dot8AVX(const float* a, const float* b) {
    return detail::activeKernels->Dot8AVX(a, b);
}
/// out_i := 1/sqrt(sum_c (P_i[c] - s[c])^2) over four components per point; P aligned (four
/// floats per point), s, out any; n >= 4. The vector path uses the approximate reciprocal
/// square root (relative error up to 1.5*2^-12).
inline void InvDistancesAVX(std::int64_t n, const float* P, const float* s, float* out) {
    detail::activeKernels->InvDistancesAVX(n, P, s, out);
}
/// out_i := (1/|P_i - S1| + 1/|P_i - S2|) F[i mod 4]; S = S1, S2, F (four floats each); the
/// single tail uses F[0]; n >= 4.
inline void InvDistancesImageAVX(std::int64_t n, const float* P, const float* S, float* out) {
    detail::activeKernels->InvDistancesImageAVX(n, P, S, out);
}
/// Four right-hand sides: per row s_q := sum_{m<w} L[m] y_q[m]; y_q[w] -= s_q; L advances
/// w + 1, each y_q one. w >= 4; blocks of 4, tail fused after the reduction.
inline void BandDotSubtract4AVX(std::int64_t w, std::int64_t rows, const float* L, float* y1,
                                float* y2, float* y3, float* y4) {
    detail::activeKernels->BandDotSubtract4AVX(w, rows, L, y1, y2, y3, y4);
}
/// Four right-hand sides, backwards: c_q := -y_q[w]; y_q[m] += c_q L[m] for m < w (fused); L
/// moves back w + 1, each y_q back one. w >= 4.
inline void BandAxpy4AVX(std::int64_t w, std::int64_t rows, const float* L, float* y1, float* y2,
                         float* y3, float* y4) {
    detail::activeKernels->BandAxpy4AVX(w, rows, L, y1, y2, y3, y4);
}
/// Forward band sweep: for r = 1..rows, x[r-1+w] -= dot(L_r[0..w-1], x[r-1 ..]); w >= 16.
inline void BandForwardSweepAVX(const float* L, float* x, std::int64_t rows, std::int64_t w) {
    detail::activeKernels->BandForwardSweepAVX(L, x, rows, w);
}
/// As `BandForwardSweepAVX` for w a positive multiple of 16.
inline void BandForwardSweep16AVX(const float* L, float* x, std::int64_t rows, std::int64_t w) {
    detail::activeKernels->BandForwardSweep16AVX(L, x, rows, w);
}
/// As `BandForwardSweepAVX` for w = 16a + 4b, a, b >= 1.
inline void BandForwardSweep16x4AVX(const float* L, float* x, std::int64_t rows,
                                    std::int64_t w) {
    detail::activeKernels->BandForwardSweep16x4AVX(L, x, rows, w);
}
/// As `BandForwardSweepAVX` for w = 16a + r, 1 <= r <= 15: singles after the 16s.
inline void BandForwardSweep16x1AVX(const float* L, float* x, std::int64_t rows,
                                    std::int64_t w) {
    detail::activeKernels->BandForwardSweep16x1AVX(L, x, rows, w);
}
/// As `BandForwardSweepAVX` for w = 16a + 4b + r, a, b >= 1, 1 <= r <= 3.
inline void BandForwardSweep16x4x1AVX(const float* L, float* x, std::int64_t rows,
                                      std::int64_t w) {
    detail::activeKernels->BandForwardSweep16x4x1AVX(L, x, rows, w);
}
/// Backward band sweep: per row from the last: c := -x[w]; x[m] += c L[m] for m < w; L moves back
/// w + 1, x back one; w >= 16; blocks fused, singles unfused.
inline void BandBackwardSweepAVX(const float* L, float* x, std::int64_t rows, std::int64_t w) {
    detail::activeKernels->BandBackwardSweepAVX(L, x, rows, w);
}
/// As `BandBackwardSweepAVX` for w a positive multiple of 16.
inline void BandBackwardSweep16AVX(const float* L, float* x, std::int64_t rows,
                                   std::int64_t w) {
    detail::activeKernels->BandBackwardSweep16AVX(L, x, rows, w);
}
/// As `BandBackwardSweepAVX` for w = 16a + 4b, a, b >= 1.
inline void BandBackwardSweep16x4AVX(const float* L, float* x, std::int64_t rows,
                                     std::int64_t w) {
    detail::activeKernels->BandBackwardSweep16x4AVX(L, x, rows, w);
}
/// As `BandBackwardSweepAVX` for w = 16a + r, 1 <= r <= 15: singles after the 16s.
inline void BandBackwardSweep16x1AVX(const float* L, float* x, std::int64_t rows,
                                     std::int64_t w) {
    detail::activeKernels->BandBackwardSweep16x1AVX(L, x, rows, w);
}
/// As `BandBackwardSweepAVX` for w = 16a + 4b + r, a, b >= 1, 1 <= r <= 3.
inline void BandBackwardSweep16x4x1AVX(const float* L, float* x, std::int64_t rows,
                                       std::int64_t w) {
    detail::activeKernels->BandBackwardSweep16x4x1AVX(L, x, rows, w);
}
/// The first rows of a band: for r = 1..rows, x[r] -= sum_{m<r} L_r[m] x[m] with
/// L_r = L + (r-1) strideBytes bytes; 16-blocks only when r > 15, 4-blocks unfused, singles.
inline void BandStartSweepAVX(float* x, const float* L, std::int64_t rows,
                              std::int64_t strideBytes) {
    detail::activeKernels->BandStartSweepAVX(x, L, rows, strideBytes);
}

// ---- Lane kernels: `kLanes` right-hand sides interleaved, node i's values at kLanes i ..
// kLanes i + kLanes - 1, every array 16-byte aligned. Each lane is one source and keeps its own sums.
// A lane's dot product goes into four accumulators `acc`[j kLanes + lane] by node index i mod 4 (added
// to what they hold), which the caller combines as ((acc0 + acc1) + acc2) + acc3; so a sum does not
// depend on how the rows are split into calls, and both kernel paths give the same bits.

/// Right-hand sides one lane run solves together: two four-float registers a node.
inline constexpr int kLanes = 8;

/// q_i := sum_k values[k][i] p_{i + o_k} over the offsets whose column exists (FMA, k ascending),
/// for every row; then acc += p_i q_i.
inline void LanesMatVecAVX(const StencilView& A, const float* p, float* q, float* acc) {
    detail::activeKernels->LanesMatVecAVX(A, p, q, acc);
}
/// Forward substitution with the unit lower factor, rows ascending. When q is not null the
/// residual first moves on, r_i := r_i - alpha q_i (per-lane alpha, FMA), and acc += r_i^2 of
/// the new residual; then z_i := r_i - sum_e L[i][e] z_{i + o_e} over the columns that exist: the
/// far terms in two accumulators (even and odd e), the nearest row's term last.
inline void LanesLowerSweepAVX(const TriangleView& T, const float* q, const float* alpha, float* r, float* z,
                               float* acc) {
    detail::activeKernels->LanesLowerSweepAVX(T, q, alpha, r, z, acc);
}
/// Pivot scaling and backward substitution with the unit upper factor, rows descending:
/// z_i := z_i d_i - sum_e U[i][e] z_{i + o_e} over the columns that exist, the nearest row's term
/// last; then acc += r_i z_i.
inline void LanesUpperSweepAVX(const TriangleView& T, const float* r, float* z, float* acc) {
    detail::activeKernels->LanesUpperSweepAVX(T, r, z, acc);
}
/// acc += a_i b_i over `rows` nodes.
inline void LanesDotAVX(std::int64_t rows, const float* a, const float* b, float* acc) {
    detail::activeKernels->LanesDotAVX(rows, a, b, acc);
}
/// x_i := x_i + alpha p_i, then, when z is not null, p_i := z_i + beta p_i (FMA, per-lane
/// alpha and beta).
inline void LanesUpdateAVX(std::int64_t rows, float* x, float* p, const float* z, const float* alpha,
                           const float* beta) {
    detail::activeKernels->LanesUpdateAVX(rows, x, p, z, alpha, beta);
}

/// Every element := 0.
inline void ClearSingleArray(std::span<float> a) {
    for (float& v : a) v = 0.0f;
}
/// Exchanges two integers (the engine's sorts use it).
inline void SwapInts(std::int32_t& a, std::int32_t& b) {
    const std::int32_t t = a;
    a = b;
    b = t;
}


} // namespace qv::engine
