#pragma once

// The array types of the engine: the shared arrays of common/arrays.h, the engine's byte flags and
// the float32 arrays of the solver. Float32 arrays start on a 64-byte boundary so the vector
// kernels may use aligned loads on them.

#include "common/arrays.h"
#include "common/types.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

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

/// As `AlignedAllocator`, but an element made without a value is left as it is: a vector of a
/// gigabyte is then taken without touching its pages, and its owner fills it where and when it
/// is used (the band system, cleared by every worker on the rows it assembles).
template <class T, std::size_t Alignment = 64> struct UnfilledAllocator : AlignedAllocator<T, Alignment> {
    template <class U> struct rebind { using other = UnfilledAllocator<U, Alignment>; };

    UnfilledAllocator() noexcept = default;
    template <class U> UnfilledAllocator(const UnfilledAllocator<U, Alignment>&) noexcept {}

    // A large block goes on 2 MB boundaries with the kernel asked for huge pages: its first touch
    // then faults a 2 MB page at a time instead of 4 kB, and the factorisation and substitutions,
    // which stream the whole band, miss the translation buffer 512 times less often.
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kHugeFrom = std::size_t{32} << 20;

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugeFrom) return AlignedAllocator<T, Alignment>::allocate(n);
        void* p = ::operator new(bytes, std::align_val_t{kHugePage});
        ::madvise(p, bytes, MADV_HUGEPAGE); // a hint: without huge pages the block works the same
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kHugeFrom)
            AlignedAllocator<T, Alignment>::deallocate(p, n);
        else
            ::operator delete(p, std::align_val_t{kHugePage});
    }

    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U> bool operator==(const UnfilledAllocator<U, Alignment>&) const noexcept { return true; }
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
using unfilledaroffloatM = std::vector<float, UnfilledAllocator<float>>;
using ipararoffloatM = std::vector<iparoffloatM>;

} // namespace qv::engine
