// The AVX/FMA path of the vector kernels: 128-bit registers, four float32 lanes. Only this file is
// compiled for AVX (by the target pragma below, not by a global flag), and only after every header
// it shares with the rest of the engine, so no inline code for AVX leaks into other files.
#include "engine/frame/kernels.h"

#include <cassert>
#include <cstdint>
#include <immintrin.h>
#include <span>
#include <type_traits>

#pragma GCC target("avx,fma")

#include "engine/frame/kernels_impl.h"

namespace {

struct AvxOps {
    using V = __m128;
    static V zero() { return _mm_setzero_ps(); }
    static V set1(float s) { return _mm_set1_ps(s); }
    static V load(const float* p) { return _mm_load_ps(p); }
    static V loadu(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V v) { _mm_store_ps(p, v); }
    static void storeu(float* p, V v) { _mm_storeu_ps(p, v); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V fmadd(V a, V b, V c) { return _mm_fmadd_ps(a, b, c); }
    static V hadd(V a, V b) { return _mm_hadd_ps(a, b); }
    static float hsum(V v) {
        const V h = _mm_hadd_ps(v, v);
        return _mm_cvtss_f32(_mm_hadd_ps(h, h));
    }
    static float lane0(V v) { return _mm_cvtss_f32(v); }
    static V addLane0(V v, float p) { return _mm_add_ss(v, _mm_set_ss(p)); }
    static V rsqrt(V v) { return _mm_rsqrt_ps(v); }
    static float rsqrt1(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
    static float fma1(float a, float b, float c) {
        return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
    }
};

constexpr qv::engine::KernelSet avxSet = makeKernelSet<AvxOps>();

} // namespace

namespace qv::engine {

const KernelSet& avxKernels() {
    return avxSet;
}

} // namespace qv::engine
