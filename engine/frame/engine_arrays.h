#pragma once

// The array types of the engine. They keep the names and element layouts of the main program's
// arrays (the engine links nothing of the main program, so it declares its own), plus the float32
// arrays of the solver. Float32 arrays start on a 64-byte boundary so the vector kernels may use
// aligned loads on them.

#include "common/types.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace qv::engine {

using qv::complex;
using qv::float3d;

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

using arofdoubleM = std::vector<double>;
using ararofdoubleM = std::vector<arofdoubleM>;
using arararofdoubleM = std::vector<ararofdoubleM>;
using arofintM = std::vector<std::int32_t>;
using ararofintM = std::vector<arofintM>;
using arararofintM = std::vector<ararofintM>;
// Byte booleans: unlike std::vector<bool>, neighbouring entries may be written by different threads.
using arofboolM = std::vector<std::uint8_t>;
using ararofboolM = std::vector<arofboolM>;
using arararofboolM = std::vector<ararofboolM>;
using arofcomplexM = std::vector<complex>;
using ararofcomplexM = std::vector<arofcomplexM>;
using arararofcomplexM = std::vector<ararofcomplexM>;
using aroffloat3dM = std::vector<float3d>;
using araroffloat3dM = std::vector<aroffloat3dM>;
using arararoffloat3dM = std::vector<araroffloat3dM>;

using arofsinglem = std::vector<float, AlignedAllocator<float>>;
using fparoffloatM = std::vector<float, AlignedAllocator<float>>;
using iparoffloatM = std::vector<float, AlignedAllocator<float>>;
using fpararoffloatM = std::vector<fparoffloatM>;
using ipararoffloatM = std::vector<iparoffloatM>;

} // namespace qv::engine
