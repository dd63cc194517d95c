// The scalar path of the vector kernels and the run-time choice between it and the AVX path.
#include "engine/frame/kernels.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/frame/kernels_impl.h"

namespace {

// Four lanes in plain floats, with exactly the roundings of the vector instructions.
struct ScalarOps {
    struct V {
        float l[4];
    };
    template <class F>
    static V map(F f) {
        return V{{f(0), f(1), f(2), f(3)}};
    }
    static V zero() { return V{{0.0f, 0.0f, 0.0f, 0.0f}}; }
    static V set1(float s) { return V{{s, s, s, s}}; }
    static V load(const float* p) {
        assert(reinterpret_cast<std::uintptr_t>(p) % 16 == 0);
        return loadu(p);
    }
    static V loadu(const float* p) { return V{{p[0], p[1], p[2], p[3]}}; }
    static void store(float* p, V v) {
        assert(reinterpret_cast<std::uintptr_t>(p) % 16 == 0);
        storeu(p, v);
    }
    static void storeu(float* p, V v) {
        for (int q = 0; q < 4; ++q) p[q] = v.l[q];
    }
    static V add(V a, V b) { return map([&](int q) { return a.l[q] + b.l[q]; }); }
    static V sub(V a, V b) { return map([&](int q) { return a.l[q] - b.l[q]; }); }
    static V mul(V a, V b) { return map([&](int q) { return a.l[q] * b.l[q]; }); }
    static V fmadd(V a, V b, V c) { return map([&](int q) { return std::fma(a.l[q], b.l[q], c.l[q]); }); }
    static V hadd(V a, V b) {
        return V{{a.l[0] + a.l[1], a.l[2] + a.l[3], b.l[0] + b.l[1], b.l[2] + b.l[3]}};
    }
    static float hsum(V v) { return (v.l[0] + v.l[1]) + (v.l[2] + v.l[3]); }
    static float lane0(V v) { return v.l[0]; }
    static V addLane0(V v, float p) {
        v.l[0] = v.l[0] + p;
        return v;
    }
    static V rsqrt(V v) { return map([&](int q) { return rsqrt1(v.l[q]); }); }
    // +inf at 0 like the processor's approximation, without the division that the engine's
    // floating-point traps would end the process on (a source on a node is at distance 0).
    static float rsqrt1(float x) { return x == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / std::sqrt(x); }
    static float fma1(float a, float b, float c) { return std::fma(a, b, c); }
};

constexpr qv::engine::KernelSet scalarSet = makeKernelSet<ScalarOps>();

bool detectAvxFma() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
}

} // namespace

namespace qv::engine {

const KernelSet& scalarKernels() {
    return scalarSet;
}

bool avxFmaAvailable() {
    static const bool available = detectAvxFma();
    return available;
}

namespace detail {
// Starts on the scalar set (usable from any static initialiser) and moves to the AVX set below.
constinit const KernelSet* activeKernels = &scalarSet;
namespace {
[[maybe_unused]] const bool chosen = [] {
    if (avxFmaAvailable()) activeKernels = &avxKernels();
    return true;
}();
} // namespace
} // namespace detail

void useKernels(const KernelSet& set) {
    detail::activeKernels = &set;
}

bool UseKernelsFromEnvironment() {
    const char* value = std::getenv(ScalarKernelsVariable);
    if (value == nullptr || std::strcmp(value, "1") != 0) return false;
    useKernels(scalarKernels());
    return true;
}

} // namespace qv::engine
