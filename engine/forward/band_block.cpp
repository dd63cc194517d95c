#include "engine/forward/band_block.h"

#include "engine/frame/kernels.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

namespace qv::engine {

namespace {

// l(i, k) for max(0, i - w) <= k < i lies at lower(m, i)[k].
inline const float* lower(const BandMatrix& m, std::int64_t i) {
    return m.a + i * (m.w + 1) + m.w - i;
}

// ---- The scalar path: the definition every lane follows. ----

template <int K>
void forwardRowScalar(const BandMatrix& m, float* X, std::int64_t i) {
    const float* L = lower(m, i);
    float acc[K] = {};
    for (std::int64_t k = std::max<std::int64_t>(0, i - m.w); k < i; ++k) {
        const float* x = X + k * K;
        for (int q = 0; q < K; ++q) acc[q] = std::fma(L[k], x[q], acc[q]);
    }
    float* x = X + i * K;
    for (int q = 0; q < K; ++q) x[q] = x[q] - acc[q];
}

template <int K>
void backwardRowScalar(const BandMatrix& m, float* X, std::int64_t i) {
    const float* L = lower(m, i);
    float c[K];
    for (int q = 0; q < K; ++q) c[q] = -X[i * K + q];
    for (std::int64_t k = std::max<std::int64_t>(0, i - m.w); k < i; ++k) {
        float* x = X + k * K;
        for (int q = 0; q < K; ++q) x[q] = std::fma(c[q], L[k], x[q]);
    }
}

template <int K>
void substituteScalar(const BandMatrix& m, float* X) {
    for (std::int64_t i = 1; i < m.n; ++i) forwardRowScalar<K>(m, X, i);
    for (std::int64_t i = 0; i < m.n; ++i) {
        const float d = m.a[i * (m.w + 1) + m.w];
        for (int q = 0; q < K; ++q) X[i * K + q] = X[i * K + q] * d;
    }
    for (std::int64_t i = m.n - 1; i >= 1; --i) backwardRowScalar<K>(m, X, i);
}

// ---- The vector path: H = K / 8 registers a node, R rows a block. ----
//
// Forward, rows i .. i+R-1 (all with i - w >= 0): row r's sum runs over k = i+r-w .. i+r-1 in
// ascending order, split into the entries left of the block's common range (i+r-w .. i+R-2-w),
// the common range i+R-1-w .. i-1, where one load of x_k serves all R rows, and the triangle
// i .. i+r-1 of rows finished within the block.
// Backward, rows i, i-1, .. i-R+1: first the triangle (x_{i-r} gets the rows above it in the
// block, descending), then the common range i-w .. i-R, where each x_k takes the R rows in
// descending order with one load and one store, then the entries only the lower rows reach.

template <int K, int R>
__attribute__((target("avx,fma"))) void forwardRowVector(const BandMatrix& m, float* X, std::int64_t i) {
    constexpr int H = K / 8;
    const float* L = lower(m, i);
    __m256 acc[H];
    for (int h = 0; h < H; ++h) acc[h] = _mm256_setzero_ps();
    for (std::int64_t k = std::max<std::int64_t>(0, i - m.w); k < i; ++k) {
        const __m256 l = _mm256_broadcast_ss(L + k);
        for (int h = 0; h < H; ++h) acc[h] = _mm256_fmadd_ps(l, _mm256_load_ps(X + k * K + 8 * h), acc[h]);
    }
    float* x = X + i * K;
    for (int h = 0; h < H; ++h) _mm256_store_ps(x + 8 * h, _mm256_sub_ps(_mm256_load_ps(x + 8 * h), acc[h]));
}

// Row i + r of the factor lies r w floats after row i in the terms of `lower`.
template <int K, int R>
__attribute__((target("avx,fma"))) void forwardBlockVector(const BandMatrix& m, float* X, std::int64_t i) {
    constexpr int H = K / 8;
    const std::int64_t w = m.w;
    const float* L = lower(m, i);
    __m256 acc[R][H];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 4
        for (int h = 0; h < H; ++h) acc[r][h] = _mm256_setzero_ps();
#pragma GCC unroll 16
    for (int r = 0; r < R - 1; ++r)
        for (std::int64_t k = i + r - w; k <= i + R - 2 - w; ++k) {
            const __m256 l = _mm256_broadcast_ss(L + r * w + k);
#pragma GCC unroll 4
            for (int h = 0; h < H; ++h) acc[r][h] = _mm256_fmadd_ps(l, _mm256_load_ps(X + k * K + 8 * h), acc[r][h]);
        }
    const float* l = L + (i + R - 1 - w);
    const float* x = X + (i + R - 1 - w) * K;
    for (const float* end = X + i * K; x < end; x += K, ++l) {
        __m256 v[H];
#pragma GCC unroll 4
        for (int h = 0; h < H; ++h) v[h] = _mm256_load_ps(x + 8 * h);
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            const __m256 b = _mm256_broadcast_ss(l + r * w);
#pragma GCC unroll 4
            for (int h = 0; h < H; ++h) acc[r][h] = _mm256_fmadd_ps(b, v[h], acc[r][h]);
        }
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
#pragma GCC unroll 16
        for (int k = 0; k < r; ++k) {
            const __m256 b = _mm256_broadcast_ss(L + r * w + i + k);
#pragma GCC unroll 4
            for (int h = 0; h < H; ++h) acc[r][h] = _mm256_fmadd_ps(b, _mm256_load_ps(X + (i + k) * K + 8 * h), acc[r][h]);
        }
        float* xr = X + (i + r) * K;
#pragma GCC unroll 4
        for (int h = 0; h < H; ++h) _mm256_store_ps(xr + 8 * h, _mm256_sub_ps(_mm256_load_ps(xr + 8 * h), acc[r][h]));
    }
}

template <int K>
__attribute__((target("avx,fma"))) void diagonalVector(const BandMatrix& m, float* X) {
    constexpr int H = K / 8;
    for (std::int64_t i = 0; i < m.n; ++i) {
        const __m256 d = _mm256_broadcast_ss(m.a + i * (m.w + 1) + m.w);
        for (int h = 0; h < H; ++h) _mm256_store_ps(X + i * K + 8 * h, _mm256_mul_ps(_mm256_load_ps(X + i * K + 8 * h), d));
    }
}

template <int K, int R>
__attribute__((target("avx,fma"))) void backwardRowVector(const BandMatrix& m, float* X, std::int64_t i) {
    constexpr int H = K / 8;
    const float* L = lower(m, i);
    __m256 c[H];
    for (int h = 0; h < H; ++h) c[h] = _mm256_load_ps(X + i * K + 8 * h);
    for (std::int64_t k = std::max<std::int64_t>(0, i - m.w); k < i; ++k) {
        const __m256 l = _mm256_broadcast_ss(L + k);
        for (int h = 0; h < H; ++h)
            _mm256_store_ps(X + k * K + 8 * h, _mm256_fnmadd_ps(c[h], l, _mm256_load_ps(X + k * K + 8 * h)));
    }
}

// Row i - r of the factor lies r w floats before row i in the terms of `lower`.
template <int K, int R>
__attribute__((target("avx,fma"))) void backwardBlockVector(const BandMatrix& m, float* X, std::int64_t i) {
    constexpr int H = K / 8;
    const std::int64_t w = m.w;
    const float* L = lower(m, i);
#pragma GCC unroll 16
    for (int r = 1; r < R; ++r) {
        const std::int64_t k = i - r;
#pragma GCC unroll 4
        for (int h = 0; h < H; ++h) {
            __m256 x = _mm256_load_ps(X + k * K + 8 * h);
#pragma GCC unroll 16
            for (int s = 0; s < r; ++s)
                x = _mm256_fnmadd_ps(_mm256_load_ps(X + (i - s) * K + 8 * h), _mm256_broadcast_ss(L - s * w + k), x);
            _mm256_store_ps(X + k * K + 8 * h, x);
        }
    }
    __m256 c[R][H];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 4
        for (int h = 0; h < H; ++h) c[r][h] = _mm256_load_ps(X + (i - r) * K + 8 * h);
    const float* l = L + (i - w);
    float* x = X + (i - w) * K;
    const float* end = X + (i - R + 1) * K;
    // Two entries at a time, their chains of R fused steps interleaved: one chain alone would
    // leave the processor waiting on each step's latency.
    for (; x + K < end; x += 2 * K, l += 2) {
        __m256 v[H], u[H];
#pragma GCC unroll 4
        for (int h = 0; h < H; ++h) {
            v[h] = _mm256_load_ps(x + 8 * h);
            u[h] = _mm256_load_ps(x + K + 8 * h);
        }
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            const __m256 b = _mm256_broadcast_ss(l - r * w), d = _mm256_broadcast_ss(l + 1 - r * w);
#pragma GCC unroll 4
            for (int h = 0; h < H; ++h) {
                v[h] = _mm256_fnmadd_ps(c[r][h], b, v[h]);
                u[h] = _mm256_fnmadd_ps(c[r][h], d, u[h]);
            }
        }
#pragma GCC unroll 4
        for (int h = 0; h < H; ++h) {
            _mm256_store_ps(x + 8 * h, v[h]);
            _mm256_store_ps(x + K + 8 * h, u[h]);
        }
    }
    for (; x < end; x += K, ++l) {
        __m256 v[H];
#pragma GCC unroll 4
        for (int h = 0; h < H; ++h) v[h] = _mm256_load_ps(x + 8 * h);
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            const __m256 b = _mm256_broadcast_ss(l - r * w);
#pragma GCC unroll 4
            for (int h = 0; h < H; ++h) v[h] = _mm256_fnmadd_ps(c[r][h], b, v[h]);
        }
#pragma GCC unroll 4
        for (int h = 0; h < H; ++h) _mm256_store_ps(x + 8 * h, v[h]);
    }
    // Entries that only the lower rows of the block reach: k = i-w-j for j = 1 .. R-1 takes rows j .. R-1.
#pragma GCC unroll 16
    for (int j = 1; j < R; ++j) {
        const std::int64_t k = i - w - j;
        __m256 v[H];
#pragma GCC unroll 4
        for (int h = 0; h < H; ++h) v[h] = _mm256_load_ps(X + k * K + 8 * h);
#pragma GCC unroll 16
        for (int r = j; r < R; ++r) {
            const __m256 b = _mm256_broadcast_ss(L - r * w + k);
#pragma GCC unroll 4
            for (int h = 0; h < H; ++h) v[h] = _mm256_fnmadd_ps(c[r][h], b, v[h]);
        }
#pragma GCC unroll 4
        for (int h = 0; h < H; ++h) _mm256_store_ps(X + k * K + 8 * h, v[h]);
    }
}

template <int K>
void substituteVector(const BandMatrix& m, float* X) {
    // Rows a block: the accumulators of R rows fill twelve or eight of the sixteen registers.
    constexpr int R = K == 8 ? 8 : 6;
    const std::int64_t n = m.n, w = m.w;
    const bool blocks = w >= R;
    std::int64_t i = 1;
    if (blocks) {
        for (; i < std::min(n, w); ++i) forwardRowVector<K, R>(m, X, i);
        for (; i + R <= n; i += R) forwardBlockVector<K, R>(m, X, i);
    }
    for (; i < n; ++i) forwardRowVector<K, R>(m, X, i);
    diagonalVector<K>(m, X);
    i = n - 1;
    if (blocks)
        for (; i - (R - 1) >= w; i -= R) backwardBlockVector<K, R>(m, X, i);
    for (; i >= 1; --i) backwardRowVector<K, R>(m, X, i);
}

template <int K>
void substitute(const BandMatrix& m, float* X) {
    if (m.n <= 0) return;
    // The vector path with the engine's other kernels, so that a forced scalar run is scalar here too.
    if (detail::activeKernels == &avxKernels())
        substituteVector<K>(m, X);
    else
        substituteScalar<K>(m, X);
}

} // namespace

void BandSubstituteBlock(const BandMatrix& m, float* X) {
    substitute<kBlockLanes>(m, X);
}

} // namespace qv::engine
