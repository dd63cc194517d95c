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
#include <type_traits>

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

// ---- Lanes, one per right-hand side (see kernels.h): H registers a node. ----

constexpr int kH = qv::engine::kLanes / 4;

// Local minimum and maximum: no standard-library code may be instantiated in the AVX file.
inline int64_t lesser(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t greater(int64_t a, int64_t b) { return a < b ? b : a; }
static_assert(qv::engine::kLanes % 4 == 0);

template <class O>
struct LaneAcc {
    typename O::V v[4][kH];
    explicit LaneAcc(const float* acc) {
        for (int j = 0; j < 4; ++j)
            for (int h = 0; h < kH; ++h) v[j][h] = acc != nullptr ? O::loadu(acc + j * qv::engine::kLanes + 4 * h) : O::zero();
    }
    void add(int64_t i, const typename O::V* a, const typename O::V* b) {
        for (int h = 0; h < kH; ++h) v[i & 3][h] = O::fmadd(a[h], b[h], v[i & 3][h]);
    }
    void store(float* acc) const {
        for (int j = 0; j < 4; ++j)
            for (int h = 0; h < kH; ++h) O::storeu(acc + j * qv::engine::kLanes + 4 * h, v[j][h]);
    }
};

template <class O>
inline void loadRow(const float* at, typename O::V* v) {
    for (int h = 0; h < kH; ++h) v[h] = O::load(at + 4 * h);
}

template <class O>
inline void storeRow(float* at, const typename O::V* v) {
    for (int h = 0; h < kH; ++h) O::store(at + 4 * h, v[h]);
}

template <class O, bool Checked>
inline void stencilRow(const qv::engine::StencilView& A, int64_t i, const float* p, typename O::V* acc) {
    constexpr int W = qv::engine::kLanes;
    for (int h = 0; h < kH; ++h) acc[h] = O::zero();
    for (std::int32_t k = 0; k < A.count; ++k) {
        const int64_t c = i + A.offsets[k];
        if (Checked && (c < 0 || c >= A.rows)) continue;
        const auto a = O::set1(A.values[k * A.rows + i]);
        for (int h = 0; h < kH; ++h) acc[h] = O::fmadd(a, O::load(p + W * c + 4 * h), acc[h]);
    }
}

template <class O>
void lanesMatVec(const qv::engine::StencilView& A, const float* p, float* q, float* accOut) {
    constexpr int W = qv::engine::kLanes;
    const int64_t n = A.rows;
    const int64_t lo = lesser(n, greater(0, A.count > 0 ? -A.offsets[0] : 0));
    const int64_t hi = greater(lo, n - greater(0, A.count > 0 ? A.offsets[A.count - 1] : 0));
    LaneAcc<O> dot(accOut);
    typename O::V row[kH], pi[kH];
    auto checked = [&](int64_t i) {
        stencilRow<O, true>(A, i, p, row);
        storeRow<O>(q + W * i, row);
        loadRow<O>(p + W * i, pi);
        dot.add(i, pi, row);
    };
    int64_t i = 0;
    for (; i < lo; ++i) checked(i);
    // Four rows at a time: four independent chains of fused products, each row's terms still
    // summed in offset order, so the unrolled and the single rows give the same bits.
    for (; hi - i >= 4; i += 4) {
        typename O::V acc[4][kH];
        for (int r = 0; r < 4; ++r)
            for (int h = 0; h < kH; ++h) acc[r][h] = O::zero();
        for (std::int32_t k = 0; k < A.count; ++k) {
            const float* a = A.values + k * n + i;
            const float* column = p + W * (i + A.offsets[k]);
            for (int r = 0; r < 4; ++r) {
                const auto ar = O::set1(a[r]);
                for (int h = 0; h < kH; ++h) acc[r][h] = O::fmadd(ar, O::load(column + W * r + 4 * h), acc[r][h]);
            }
        }
        for (int r = 0; r < 4; ++r) {
            storeRow<O>(q + W * (i + r), acc[r]);
            loadRow<O>(p + W * (i + r), pi);
            dot.add(i + r, pi, acc[r]);
        }
    }
    for (; i < hi; ++i) {
        stencilRow<O, false>(A, i, p, row);
        storeRow<O>(q + W * i, row);
        loadRow<O>(p + W * i, pi);
        dot.add(i, pi, row);
    }
    for (; i < n; ++i) checked(i);
    dot.store(accOut);
}

// One row of a triangular sweep: sum over the far terms (two accumulators), then the near one.
template <class O, bool Checked>
inline void triangleSum(const qv::engine::TriangleView& T, int64_t i, const float* z, int far0, int farEnd, int near,
                        typename O::V* sum) {
    constexpr int W = qv::engine::kLanes;
    const float* t = T.values + i * T.terms;
    typename O::V acc[2][kH];
    for (int h = 0; h < kH; ++h) acc[0][h] = acc[1][h] = O::zero();
    for (int e = far0; e < farEnd; ++e) {
        const int64_t c = i + T.offsets[e];
        if (Checked && (c < 0 || c >= T.rows)) continue;
        const auto te = O::set1(t[e]);
        for (int h = 0; h < kH; ++h) acc[e & 1][h] = O::fmadd(te, O::load(z + W * c + 4 * h), acc[e & 1][h]);
    }
    for (int h = 0; h < kH; ++h) sum[h] = O::add(acc[0][h], acc[1][h]);
    const int64_t c = i + T.offsets[near];
    if (!Checked || (c >= 0 && c < T.rows)) {
        const auto te = O::set1(t[near]);
        for (int h = 0; h < kH; ++h) sum[h] = O::fmadd(te, O::load(z + W * c + 4 * h), sum[h]);
    }
}

template <class O>
void lanesLowerSweep(const qv::engine::TriangleView& T, const float* q, const float* alpha, float* r, float* z,
                     float* accOut) {
    constexpr int W = qv::engine::kLanes;
    const int64_t n = T.rows;
    const int64_t lo = T.terms > 0 ? lesser(n, greater(0, -T.offsets[0])) : n;
    LaneAcc<O> dot(accOut);
    typename O::V minusAlpha[kH];
    if (q != nullptr)
        for (int h = 0; h < kH; ++h) minusAlpha[h] = O::sub(O::zero(), O::loadu(alpha + 4 * h));
    auto row = [&](int64_t i, auto checked) {
        typename O::V ri[kH], sum[kH];
        loadRow<O>(r + W * i, ri);
        if (q != nullptr) {
            for (int h = 0; h < kH; ++h) ri[h] = O::fmadd(minusAlpha[h], O::load(q + W * i + 4 * h), ri[h]);
            storeRow<O>(r + W * i, ri);
            dot.add(i, ri, ri);
        }
        if (T.terms > 0) {
            triangleSum<O, decltype(checked)::value>(T, i, z, 0, T.terms - 1, T.terms - 1, sum);
            for (int h = 0; h < kH; ++h) ri[h] = O::sub(ri[h], sum[h]);
        }
        storeRow<O>(z + W * i, ri);
    };
    int64_t i = 0;
    for (; i < lo; ++i) row(i, std::true_type{});
    for (; i < n; ++i) row(i, std::false_type{});
    if (q != nullptr) dot.store(accOut);
}

template <class O>
void lanesUpperSweep(const qv::engine::TriangleView& T, const float* r, float* z, float* accOut) {
    constexpr int W = qv::engine::kLanes;
    const int64_t n = T.rows;
    const int64_t hi = T.terms > 0 ? greater(0, n - greater(0, T.offsets[T.terms - 1])) : 0;
    LaneAcc<O> dot(accOut);
    auto row = [&](int64_t i, auto checked) {
        typename O::V zi[kH], sum[kH], ri[kH];
        const auto d = O::set1(T.pivots[i]);
        for (int h = 0; h < kH; ++h) zi[h] = O::mul(O::load(z + W * i + 4 * h), d);
        if (T.terms > 0) {
            triangleSum<O, decltype(checked)::value>(T, i, z, 1, T.terms, 0, sum);
            for (int h = 0; h < kH; ++h) zi[h] = O::sub(zi[h], sum[h]);
        }
        storeRow<O>(z + W * i, zi);
        loadRow<O>(r + W * i, ri);
        dot.add(i, ri, zi);
    };
    int64_t i = n - 1;
    for (; i >= hi; --i) row(i, std::true_type{});
    for (; i >= 0; --i) row(i, std::false_type{});
    dot.store(accOut);
}

template <class O>
void lanesDot(int64_t rows, const float* a, const float* b, float* accOut) {
    constexpr int W = qv::engine::kLanes;
    LaneAcc<O> dot(accOut);
    typename O::V ai[kH], bi[kH];
    for (int64_t i = 0; i < rows; ++i) {
        loadRow<O>(a + W * i, ai);
        loadRow<O>(b + W * i, bi);
        dot.add(i, ai, bi);
    }
    dot.store(accOut);
}

template <class O>
void lanesUpdate(int64_t rows, float* x, float* p, const float* z, const float* alpha, const float* beta) {
    constexpr int W = qv::engine::kLanes;
    typename O::V a[kH], b[kH];
    for (int h = 0; h < kH; ++h) {
        a[h] = O::loadu(alpha + 4 * h);
        b[h] = z != nullptr ? O::loadu(beta + 4 * h) : O::zero();
    }
    for (int64_t i = 0; i < rows; ++i)
        for (int h = 0; h < kH; ++h) {
            const int64_t at = W * i + 4 * h;
            const auto pi = O::load(p + at);
            O::store(x + at, O::fmadd(a[h], pi, O::load(x + at)));
            if (z != nullptr) O::store(p + at, O::fmadd(b[h], pi, O::load(z + at)));
        }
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
        &lanesMatVec<O>,
        &lanesLowerSweep<O>,
        &lanesUpperSweep<O>,
        &lanesDot<O>,
        &lanesUpdate<O>,
    };
}

} // namespace
