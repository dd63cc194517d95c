// The smoother and the small SVD solves run once per model cell: with the caller's work arrays
// they take no memory once the arrays have grown, and give the same bits as the plain calls, also
// when one work set serves curves and systems of different sizes in turn.
#include "core/numerics.h"
#include "ip/decay_smoother.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<long> allocations{0};

} // namespace

// Every allocation of this test program is counted.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qv {
namespace {

arofcomplexM decay(int n, double shift) {
    arofcomplexM out;
    for (int k = 0; k < n; ++k) {
        const double t = 0.02 * std::pow(100.0, k / double(n - 1));
        out.push_back({t, 5.0 * std::exp(-std::pow(t / 0.2, 0.5)) + shift * ((k % 3) - 1)});
    }
    return out;
}

bool sameBits(const arofcomplexM& a, const arofcomplexM& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(&a[k], &b[k], sizeof(complex)) != 0) return false;
    return true;
}

TEST(AllocationFree, SmootherWithWorkArraysTakesNoMemoryAndKeepsTheBits) {
    SmoothWork work;
    arofcomplexM out;
    // Longest curve first, then shorter and longer ones again through the same arrays.
    for (int n : {20, 4, 10, 3, 20}) {
        for (bool logValues : {false, true}) {
            const arofcomplexM curve = decay(n, 0.05 * n);
            SmoothPoints(curve, logValues, 5, out, work);
            EXPECT_TRUE(sameBits(out, SmoothPoints(curve, logValues, 5))) << n << " points, log " << logValues;
        }
    }
    const arofcomplexM curve = decay(10, 0.3);
    long before = allocations.load();
    SmoothPoints(curve, true, 5, out, work);
    EXPECT_EQ(allocations.load() - before, 0);
    before = allocations.load();
    SmoothPoints(curve, true, 5);
    EXPECT_GT(allocations.load() - before, 0) << "the count sees the plain call's arrays";
}

TEST(AllocationFree, SvdSolveWithWorkArraysTakesNoMemoryAndKeepsTheBits) {
    SvdWorkspace work;
    arofdoubleM x, plain;
    for (std::size_t n : {5u, 2u, 3u, 5u}) {
        ararofdoubleM a(n, arofdoubleM(n));
        arofdoubleM b(n);
        for (std::size_t i = 0; i < n; ++i) {
            b[i] = 1.0 + double(i);
            for (std::size_t j = 0; j < n; ++j) a[i][j] = 1.0 / double(i + j + 1); // Hilbert
        }
        EXPECT_EQ(SvdSolve(a, b, x, 1e-8, work), SvdSolve(a, b, plain, 1e-8)) << n;
        ASSERT_EQ(x.size(), n);
        EXPECT_EQ(std::memcmp(x.data(), plain.data(), n * sizeof(double)), 0) << n;
        const long before = allocations.load();
        SvdSolve(a, b, x, 1e-8, work);
        EXPECT_EQ(allocations.load() - before, 0) << n;
    }
}

} // namespace
} // namespace qv
