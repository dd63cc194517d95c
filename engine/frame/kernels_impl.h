// The kernel bodies, written once over a four-lane operation set `O` so that the AVX path and the
// scalar path perform the same operations in the same order. Included only by kernels_scalar.cpp
// and kernels_avx.cpp, each with its own operation set; everything here has internal linkage so
// that code compiled for AVX never merges with code compiled for the base processor.
//
// O provides: type V (four floats); zero, set1, load (aligned), loadu, store, storeu, add, sub,
// mul, fmadd(a, b, c) = a*b + c rounded once, hadd(a, b) = [a0+a1, a2+a3, b0+b1, b2+b3],
// hsum(v) = (v0+v1) + (v2+v3), addLane0(v, p) = v with lane 0 := v0 + p, rsqrt (approximate on
// the vector path), rsqrt1 (one value), fma1(a, b, c) for one value.
// Plain float expressions below are compiled with -ffp-contract=off, so a*b + c is two roundings.

#include "engine/frame/kernels.h"

#include <cassert>
#include <cstdint>

namespace {

using std::int64_t;

template <class O>
float dotAligned(int64_t n, const float* a, const float* b) {
    assert(n > 0 && n % 4 == 0);
    typename O::V acc = O::zero();
    int64_t i = 0;
    do {
        acc = O::fmadd(O::load(a + i), O::loadu(b + i), acc);
        i += 4;
    } while (i != n);
    return O::hsum(acc);
}

template <class O>
float squaredNorm(int64_t n, const float* a) {
    assert(n > 0 && n % 4 == 0);
    typename O::V acc = O::zero();
    int64_t i = 0;
    do {
        const auto v = O::load(a + i);
        acc = O::fmadd(v, v, acc);
        i += 4;
    } while (i != n);
    return O::hsum(acc);
}

// Exact blocks of 8 (two registers) of an element-wise operation f(i).
template <class F>
inline void blocksOf8(int64_t n, F f) {
    assert(n > 0 && n % 8 == 0);
    int64_t i = 0;
    do {
        f(i);
        f(i + 4);
        i += 8;
    } while (i != n);
}

template <class O>
void addVec(int64_t n, float* y, const float* x) {
    blocksOf8(n, [&](int64_t i) { O::store(y + i, O::add(O::load(y + i), O::load(x + i))); });
}

template <class O>
void mulVec(int64_t n, float* y, const float* x) {
    blocksOf8(n, [&](int64_t i) { O::store(y + i, O::mul(O::load(y + i), O::load(x + i))); });
}

template <class O>
void scaleVec(int64_t n, float* y, float s) {
    const auto sv = O::set1(s);
    blocksOf8(n, [&](int64_t i) { O::store(y + i, O::mul(sv, O::load(y + i))); });
}

template <class O>
void axpy(int64_t n, float* y, const float* x, float s) {
    const auto sv = O::set1(s);
    blocksOf8(n, [&](int64_t i) { O::store(y + i, O::fmadd(sv, O::loadu(x + i), O::load(y + i))); });
}

template <class O>
void axpyTo(int64_t n, float* z, const float* y, const float* x, float s) {
    const auto sv = O::set1(s);
    blocksOf8(n, [&](int64_t i) { O::store(z + i, O::fmadd(sv, O::loadu(x + i), O::load(y + i))); });
}

template <class O>
void mulElementMatrix(float* out, const float* K, const float* v) {
    const auto v0 = O::load(v);
    const auto v4 = O::load(v + 4);
    for (int half = 0; half < 2; ++half) {
        typename O::V s[4];
        for (int q = 0; q < 4; ++q) {
            const float* row = K + (half * 4 + q) * 8;
            // lanes (p0+p4), (p1+p5), (p2+p6), (p3+p7)
            s[q] = O::add(O::mul(O::load(row), v0), O::mul(O::load(row + 4), v4));
        }
        O::storeu(out + half * 4, O::hadd(O::hadd(s[0], s[1]), O::hadd(s[2], s[3])));
    }
}

template <class O>
void axpyAny(int64_t n, float* y, const float* x, float s) {
    assert(n >= 16);
    const auto sv = O::set1(s);
    int64_t i = 0;
    do {
        for (int q = 0; q < 16; q += 4)
            O::storeu(y + i + q, O::fmadd(sv, O::loadu(x + i + q), O::loadu(y + i + q)));
        i += 16;
    } while (n - i >= 16);
    for (; i < n; ++i) y[i] = y[i] + s * x[i];
}

template <class O>
void mulVecAny(int64_t n, float* y, const float* x) {
    assert(n >= 8);
    int64_t i = 0;
    do {
        O::store(y + i, O::mul(O::load(y + i), O::loadu(x + i)));
        O::store(y + i + 4, O::mul(O::load(y + i + 4), O::loadu(x + i + 4)));
        i += 8;
    } while (n - i >= 8);
    for (; i < n; ++i) y[i] = y[i] * x[i];
}

// Four accumulators over blocks of 16 starting at i; returns the lane-wise combination
// ((acc0 + acc1) + acc2) + acc3. First: whether the first block runs without a length test.
template <class O, bool First>
typename O::V dot16(int64_t n, const float* a, const float* b, int64_t& i) {
    typename O::V acc[4] = {O::zero(), O::zero(), O::zero(), O::zero()};
    if (First || n - i >= 16) {
        do {
            for (int q = 0; q < 4; ++q)
                acc[q] = O::fmadd(O::loadu(a + i + 4 * q), O::loadu(b + i + 4 * q), acc[q]);
            i += 16;
        } while (n - i >= 16);
    }
    return O::add(O::add(O::add(acc[0], acc[1]), acc[2]), acc[3]);
}

template <class O>
float dotAny(int64_t n, const float* a, const float* b) {
    assert(n >= 16);
    int64_t i = 0;
    float s = O::hsum(dot16<O, true>(n, a, b, i));
    for (; i < n; ++i) s = s + a[i] * b[i];
    return s;
}

// The dot product of the band sweeps: 16s, then (when Fours) 4s fused into acc0, then (when
// Singles) single products added into lane 0, then the reduction.
template <class O, bool First, bool Fours, bool Singles>
float dotRowPattern(int64_t n, const float* a, const float* b) {
    int64_t i = 0;
    auto acc = dot16<O, First>(n, a, b, i);
    if constexpr (Fours) {
        for (; n - i >= 4; i += 4) acc = O::fmadd(O::loadu(a + i), O::loadu(b + i), acc);
    }
    if constexpr (Singles) {
        for (; i < n; ++i) acc = O::addLane0(acc, a[i] * b[i]);
    }
    return O::hsum(acc);
}

template <class O>
float dotRow(int64_t n, const float* a, const float* b) {
    return dotRowPattern<O, false, true, true>(n, a, b);
}

template <class O>
void mulAddVec(int64_t n, float* z, const float* x, const float* y) {
    int64_t i = 0;
    for (; n - i >= 16; i += 16) {
        for (int q = 0; q < 16; q += 4)
            O::storeu(z + i + q, O::fmadd(O::loadu(x + i + q), O::loadu(y + i + q), O::loadu(z + i + q)));
    }
    for (; n - i >= 4; i += 4)
        O::storeu(z + i, O::fmadd(O::loadu(x + i), O::loadu(y + i), O::loadu(z + i)));
    for (; i < n; ++i) z[i] = z[i] + x[i] * y[i];
}

template <class O>
void axpyScaleAdd(std::int32_t n, float* y, const float* x, const float* z, float a, float b) {
    assert(n >= 8);
    const auto av = O::set1(a);
    const auto bv = O::set1(b);
    int64_t i = 0;
    do {
        for (int q = 0; q < 8; q += 4) {
            const auto t = O::fmadd(av, O::loadu(x + i + q), O::load(y + i + q));
            O::store(y + i + q, O::fmadd(t, bv, O::loadu(z + i + q)));
        }
        i += 8;
    } while (n - i >= 8);
    for (; i < n; ++i) y[i] = (a * x[i] + y[i]) * b + z[i];
}

template <class O>
void axpy2(int64_t n, float* y, const float* x, const float* z, float a, float b) {
    assert(n >= 8);
    const auto av = O::set1(a);
    const auto bv = O::set1(b);
    int64_t i = 0;
    do {
        for (int q = 0; q < 8; q += 4) {
            const auto t = O::fmadd(av, O::loadu(x + i + q), O::load(y + i + q));
            O::store(y + i + q, O::fmadd(bv, O::loadu(z + i + q), t));
        }
        i += 8;
    } while (n - i >= 8);
    for (; i < n; ++i) y[i] = (a * x[i] + y[i]) + b * z[i];
}

template <class O>
float diffDot8(const float* c, const float* a, const float* b) {
    const auto lo = O::mul(O::sub(O::load(a), O::load(b)), O::load(c));
    const auto hi = O::mul(O::sub(O::load(a + 4), O::load(b + 4)), O::load(c + 4));
    return O::hsum(O::add(lo, hi));
}

template <class O>
void diff8(float* c, const float* a, const float* b) {
    O::store(c, O::sub(O::load(a), O::load(b)));
    O::store(c + 4, O::sub(O::load(a + 4), O::load(b + 4)));
}

template <class O>
float dot8(const float* a, const float* b) {
    const auto lo = O::mul(O::load(a), O::load(b));
    const auto hi = O::mul(O::load(a + 4), O::load(b + 4));
    return O::hsum(O::add(lo, hi));
}

// Squared distances of the four points at P to s: (x^2 + y^2) + (z^2 + w^2) per lane.
template <class O>
typename O::V squaredDistances4(const float* P, typename O::V s) {
    typename O::V d[4];
    for (int q = 0; q < 4; ++q) {
        d[q] = O::sub(O::load(P + 4 * q), s);
        d[q] = O::mul(d[q], d[q]);
    }
    return O::hadd(O::hadd(d[0], d[1]), O::hadd(d[2], d[3]));
}

template <class O>
float squaredDistance1(const float* P, typename O::V s) {
    auto d = O::sub(O::load(P), s);
    d = O::mul(d, d);
    d = O::hadd(d, d);
    return O::lane0(O::hadd(d, d));
}

template <class O>
void invDistances(int64_t n, const float* P, const float* s, float* out) {
    assert(n >= 4);
    const auto sv = O::loadu(s);
    int64_t i = 0;
    do {
        O::storeu(out + i, O::rsqrt(squaredDistances4<O>(P + 4 * i, sv)));
        i += 4;
    } while (n - i >= 4);
    for (; i < n; ++i) out[i] = O::rsqrt1(squaredDistance1<O>(P + 4 * i, sv));
}

template <class O>
void invDistancesImage(int64_t n, const float* P, const float* S, float* out) {
    assert(n >= 4);
    const auto s1 = O::loadu(S);
    const auto s2 = O::loadu(S + 4);
    const auto f = O::loadu(S + 8);
    int64_t i = 0;
    do {
        const auto r1 = O::rsqrt(squaredDistances4<O>(P + 4 * i, s1));
        const auto r2 = O::rsqrt(squaredDistances4<O>(P + 4 * i, s2));
        O::storeu(out + i, O::mul(O::add(r1, r2), f));
        i += 4;
    } while (n - i >= 4);
    for (; i < n; ++i) {
        const float r1 = O::rsqrt1(squaredDistance1<O>(P + 4 * i, s1));
        const float r2 = O::rsqrt1(squaredDistance1<O>(P + 4 * i, s2));
        out[i] = (r1 + r2) * S[8];
    }
}

template <class O>
void bandDotSubtract4(int64_t w, int64_t rows, const float* L, float* y1, float* y2, float* y3,
                      float* y4) {
    assert(w >= 4);
    float* y[4] = {y1, y2, y3, y4};
    for (int64_t r = 0; r < rows; ++r) {
        typename O::V acc[4] = {O::zero(), O::zero(), O::zero(), O::zero()};
        int64_t m = 0;
        do {
            const auto l = O::loadu(L + m);
            for (int q = 0; q < 4; ++q) acc[q] = O::fmadd(l, O::loadu(y[q] + m), acc[q]);
            m += 4;
        } while (w - m >= 4);
        float s[4];
        for (int q = 0; q < 4; ++q) s[q] = O::hsum(acc[q]);
        for (; m < w; ++m)
            for (int q = 0; q < 4; ++q) s[q] = O::fma1(L[m], y[q][m], s[q]);
        for (int q = 0; q < 4; ++q) {
            y[q][w] = y[q][w] - s[q];
            ++y[q];
        }
        L += w + 1;
    }
}

template <class O>
void bandAxpy4(int64_t w, int64_t rows, const float* L, float* y1, float* y2, float* y3,
               float* y4) {
    assert(w >= 4);
    float* y[4] = {y1, y2, y3, y4};
    for (int64_t r = 0; r < rows; ++r) {
        float c[4];
        typename O::V cv[4];
        for (int q = 0; q < 4; ++q) {
            c[q] = -y[q][w];
            cv[q] = O::set1(c[q]);
        }
        int64_t m = 0;
        do {
            const auto l = O::loadu(L + m);
            for (int q = 0; q < 4; ++q) O::storeu(y[q] + m, O::fmadd(cv[q], l, O::loadu(y[q] + m)));
            m += 4;
        } while (w - m >= 4);
        for (; m < w; ++m)
            for (int q = 0; q < 4; ++q) y[q][m] = O::fma1(c[q], L[m], y[q][m]);
        for (int q = 0; q < 4; ++q) --y[q];
        L -= w + 1;
    }
}

template <class O, bool Fours, bool Singles>
void forwardSweep(const float* L, float* x, int64_t rows, int64_t w) {
    assert(w >= 16 && rows >= 1);
    for (int64_t r = 0; r < rows; ++r) {
        x[w] = x[w] - dotRowPattern<O, true, Fours, Singles>(w, L, x);
        L += w + 1;
        ++x;
    }
}

template <class O, bool Fours, bool Singles>
void backwardSweep(const float* L, float* x, int64_t rows, int64_t w) {
    assert(w >= 16 && rows >= 1);
    for (int64_t r = 0; r < rows; ++r) {
        const float c = -x[w];
        const auto cv = O::set1(c);
        int64_t m = 0;
        do {
            for (int q = 0; q < 16; q += 4)
                O::storeu(x + m + q, O::fmadd(cv, O::loadu(L + m + q), O::loadu(x + m + q)));
            m += 16;
        } while (w - m >= 16);
        if constexpr (Fours) {
            for (; w - m >= 4; m += 4) O::storeu(x + m, O::fmadd(cv, O::loadu(L + m), O::loadu(x + m)));
        }
        if constexpr (Singles) {
            for (; m < w; ++m) x[m] = x[m] + c * L[m];
        }
        L -= w + 1;
        --x;
    }
}

template <class O>
void bandStartSweep(float* x, const float* L, int64_t rows, int64_t strideBytes) {
    const char* base = reinterpret_cast<const char*>(L);
    for (int64_t r = 1; r <= rows; ++r) {
        const float* row = reinterpret_cast<const float*>(base + (r - 1) * strideBytes);
        int64_t m = 0;
        auto acc = dot16<O, false>(r, row, x, m);
        for (; r - m >= 4; m += 4) acc = O::add(acc, O::mul(O::loadu(row + m), O::loadu(x + m)));
        for (; m < r; ++m) acc = O::addLane0(acc, row[m] * x[m]);
        x[r] = x[r] - O::hsum(acc);
    }
}

// ---- Four lanes, one per right-hand side (see kernels.h). ----

template <class O, bool Checked>
void lanesStencilRows(int64_t first, int64_t end, const qv::engine::StencilView& A, const float* p, float* q) {
    const int64_t n = A.rows;
    int64_t i = first;
    // Four rows at a time: four independent chains of fused products, each row's terms still
    // summed in offset order, so the unrolled and the single rows give the same bits.
    if constexpr (!Checked) {
        for (; end - i >= 4; i += 4) {
            typename O::V acc[4] = {O::zero(), O::zero(), O::zero(), O::zero()};
            for (std::int32_t k = 0; k < A.count; ++k) {
                const float* a = A.values + k * n + i;
                const float* column = p + 4 * (i + A.offsets[k]);
                for (int r = 0; r < 4; ++r) acc[r] = O::fmadd(O::set1(a[r]), O::load(column + 4 * r), acc[r]);
            }
            for (int r = 0; r < 4; ++r) O::store(q + 4 * (i + r), acc[r]);
        }
    }
    for (; i < end; ++i) {
        auto acc = O::zero();
        for (std::int32_t k = 0; k < A.count; ++k) {
            const int64_t c = i + A.offsets[k];
            if (Checked && (c < 0 || c >= n)) continue;
            acc = O::fmadd(O::set1(A.values[k * n + i]), O::load(p + 4 * c), acc);
        }
        O::store(q + 4 * i, acc);
    }
}

template <class O, bool Checked>
void lanesLowerSweep(int64_t first, int64_t end, const qv::engine::TriangleView& T, const float* r, float* z) {
    const std::int32_t near = T.terms - 1;
    for (int64_t i = first; i < end; ++i) {
        const float* l = T.values + i * T.terms;
        typename O::V acc[2] = {O::zero(), O::zero()};
        for (std::int32_t e = 0; e < near; ++e) {
            const int64_t c = i + T.offsets[e];
            if (Checked && c < 0) continue;
            acc[e & 1] = O::fmadd(O::set1(l[e]), O::load(z + 4 * c), acc[e & 1]);
        }
        auto sum = O::add(acc[0], acc[1]);
        const int64_t c = i + T.offsets[near];
        if (!Checked || c >= 0) sum = O::fmadd(O::set1(l[near]), O::load(z + 4 * c), sum);
        O::store(z + 4 * i, O::sub(O::load(r + 4 * i), sum));
    }
}

template <class O, bool Checked>
void lanesUpperSweep(int64_t first, int64_t end, const qv::engine::TriangleView& T, float* z) {
    for (int64_t i = end - 1; i >= first; --i) {
        const float* u = T.values + i * T.terms;
        typename O::V acc[2] = {O::zero(), O::zero()};
        for (std::int32_t e = 1; e < T.terms; ++e) {
            const int64_t c = i + T.offsets[e];
            if (Checked && c >= T.rows) continue;
            acc[e & 1] = O::fmadd(O::set1(u[e]), O::load(z + 4 * c), acc[e & 1]);
        }
        auto sum = O::add(acc[0], acc[1]);
        const int64_t c = i + T.offsets[0];
        if (!Checked || c < T.rows) sum = O::fmadd(O::set1(u[0]), O::load(z + 4 * c), sum);
        O::store(z + 4 * i, O::sub(O::mul(O::load(z + 4 * i), O::set1(T.pivots[i])), sum));
    }
}

template <class O>
void lanesSum(typename O::V (&acc)[4], float* out) {
    O::store(out, O::add(O::add(O::add(acc[0], acc[1]), acc[2]), acc[3]));
}

template <class O>
void lanesDot(int64_t rows, const float* a, const float* b, float* out) {
    typename O::V acc[4] = {O::zero(), O::zero(), O::zero(), O::zero()};
    for (int64_t i = 0; i < rows; ++i) acc[i & 3] = O::fmadd(O::load(a + 4 * i), O::load(b + 4 * i), acc[i & 3]);
    lanesSum<O>(acc, out);
}

template <class O>
void lanesStep(int64_t rows, float* x, float* r, const float* p, const float* q, const float* alpha, float* rr) {
    const auto a = O::load(alpha);
    const auto minusA = O::sub(O::zero(), a);
    typename O::V acc[4] = {O::zero(), O::zero(), O::zero(), O::zero()};
    for (int64_t i = 0; i < rows; ++i) {
        O::store(x + 4 * i, O::fmadd(a, O::load(p + 4 * i), O::load(x + 4 * i)));
        const auto ri = O::fmadd(minusA, O::load(q + 4 * i), O::load(r + 4 * i));
        O::store(r + 4 * i, ri);
        acc[i & 3] = O::fmadd(ri, ri, acc[i & 3]);
    }
    lanesSum<O>(acc, rr);
}

template <class O>
void lanesDirection(int64_t rows, float* p, const float* z, const float* beta) {
    const auto b = O::load(beta);
    for (int64_t i = 0; i < rows; ++i) O::store(p + 4 * i, O::fmadd(b, O::load(p + 4 * i), O::load(z + 4 * i)));
}

template <class O>
constexpr qv::engine::KernelSet makeKernelSet() {
    return qv::engine::KernelSet{
        &dotAligned<O>,
        &squaredNorm<O>,
        &addVec<O>,
        &mulVec<O>,
        &scaleVec<O>,
        &axpy<O>,
        &axpyTo<O>,
        &mulElementMatrix<O>,
        &axpyAny<O>,
        &mulVecAny<O>,
        &dotAny<O>,
        &dotRow<O>,
        &mulAddVec<O>,
        &axpyScaleAdd<O>,
        &axpy2<O>,
        &diffDot8<O>,
        &diff8<O>,
        &dot8<O>,
        &invDistances<O>,
        &invDistancesImage<O>,
        &bandDotSubtract4<O>,
        &bandAxpy4<O>,
        &forwardSweep<O, true, true>,
        &forwardSweep<O, false, false>,
        &forwardSweep<O, true, false>,
        &forwardSweep<O, false, true>,
        &forwardSweep<O, true, true>,
        &backwardSweep<O, true, true>,
        &backwardSweep<O, false, false>,
        &backwardSweep<O, true, false>,
        &backwardSweep<O, false, true>,
        &backwardSweep<O, true, true>,
        &bandStartSweep<O>,
        &lanesStencilRows<O, false>,
        &lanesStencilRows<O, true>,
        &lanesLowerSweep<O, false>,
        &lanesLowerSweep<O, true>,
        &lanesUpperSweep<O, false>,
        &lanesUpperSweep<O, true>,
        &lanesDot<O>,
        &lanesStep<O>,
        &lanesDirection<O>,
    };
}

} // namespace
