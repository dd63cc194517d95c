#pragma once

// The array types of the engine: the shared arrays of common/arrays.h, the engine's byte flags and
// the float32 arrays of the solver. Float32 arrays start on a 64-byte boundary so the vector
// kernels may use aligned loads on them.

#include "common/arrays.h"
#include "common/types.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace qv::engine {

// The shared types and arrays, also for code that reaches the engine through `using namespace qv::engine`.
using qv::complex;
using qv::float3d;
using qv::arofdoubleM;
using qv::ararofdoubleM;
using qv::arararofdoubleM;
using qv::ararararofdoubleM;
using qv::arofintM;
using qv::ararofintM;
using qv::arararofintM;
using qv::arofcomplexM;
using qv::ararofcomplexM;
using qv::arararofcomplexM;
using qv::aroffloat3dM;
using qv::araroffloat3dM;
using qv::arararoffloat3dM;

/// Allocator that starts every block on an `Alignment`-byte boundary.
template <class T, std::size_t Alignment = 64> struct AlignedAllocator {
    using value_type = T;
    template <class U> struct rebind { using other = AlignedAllocator<U, Alignment>; };

    AlignedAllocator() noexcept = default;
    template <class U> AlignedAllocator(const AlignedAllocator<U, Alignment>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{Alignment}));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{Alignment}); }

    template <class U> bool operator==(const AlignedAllocator<U, Alignment>&) const noexcept { return true; }
};

/// Byte flags (0 or 1): unlike std::vector<bool>, neighbouring entries may be written by
/// different threads. The main program's boolean arrays are std::vector<bool>; these are not.
using arofflagM = std::vector<std::uint8_t>;
using ararofflagM = std::vector<arofflagM>;
using arararofflagM = std::vector<ararofflagM>;

using arofsinglem = std::vector<float, AlignedAllocator<float>>;
using fparoffloatM = std::vector<float, AlignedAllocator<float>>;
using iparoffloatM = std::vector<float, AlignedAllocator<float>>;
using fpararoffloatM = std::vector<fparoffloatM>;
using ipararoffloatM = std::vector<iparoffloatM>;

} // namespace qv::engine
