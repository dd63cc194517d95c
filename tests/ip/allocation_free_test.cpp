// The smoother, the small SVD solves and the Cole-Cole fit run once per model cell: with the
// caller's work arrays they take no memory once the arrays have grown, and give the same bits as
// the plain calls, also when one work set serves curves and systems of different sizes in turn.
#include "core/numerics.h"
#include "ip/cole_cole.h"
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

TEST(AllocationFree, ColeColeFitWithWorkArraysTakesNoMemoryAndKeepsTheBits) {
    std::vector<timelapsrec> channels(12);
    for (std::size_t k = 0; k < channels.size(); ++k) {
        channels[k].kind = 2;
        channels[k].value = 0.14 + 0.06 * double(k);
    }
    std::vector<const timelapsrec*> taken;
    for (const timelapsrec& ch : channels) taken.push_back(&ch);
    ColeColeAxes axes;
    CheckChannelAxis(taken, axes);
    PrepareSpectralAxis(axes);
    const ColeColeLimits limits{0.0, 50.0};
    ColeColeWork work;
    auto fitBoth = [&](double m0, double tau0, double c0, int channelCount) {
        arofdoubleM d;
        for (int k = 0; k < channelCount; ++k) d.push_back(m0 * std::exp(-std::pow(axes.ChannelAxis[k] / tau0, c0)));
        double m = 0.0, c = 0.5, tau = 0.1, pm = 0.0, pc = 0.5, ptau = 0.1;
        const long before = allocations.load();
        EXPECT_TRUE(FitColeCole(axes, limits, d, 1.0, m, c, tau, work));
        const long taken = allocations.load() - before;
        EXPECT_TRUE(FitColeCole(axes, limits, d, 1.0, pm, pc, ptau));
        EXPECT_EQ(std::memcmp(&m, &pm, sizeof m) | std::memcmp(&c, &pc, sizeof c) | std::memcmp(&tau, &ptau, sizeof tau), 0)
            << channelCount;
        return taken;
    };
    fitBoth(0.2, 0.3, 0.6, 12); // the arrays grow to the longest curve here
    EXPECT_EQ(fitBoth(0.05, 1.0, 0.8, 7), 0);
    EXPECT_EQ(fitBoth(0.3, 0.05, 0.4, 12), 0);
}

} // namespace
} // namespace qv
