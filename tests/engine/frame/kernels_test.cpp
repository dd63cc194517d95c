// Guards the vector kernels against wrong results, a vector path that drifts from the scalar path
// (summation order, fused versus unfused operations, tails, misaligned "any" arguments) and band
// sweeps that solve the wrong triangular system.
#include "engine/frame/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qv::engine {
namespace {

// A float buffer whose first element lies `offset` floats past a 16-byte boundary.
class Buf {
public:
    // The 16 spare floats cover the largest shift: up to 3 floats to reach the boundary plus an
    // offset of at most 3 in these tests.
    Buf(std::int64_t n, int offset, unsigned seed, float scale = 1.0f)
        : store_(static_cast<std::size_t>(n) + 16) {
        auto addr = reinterpret_cast<std::uintptr_t>(store_.data());
        // The outer % 16 turns a full step of 16 into 0 for storage that is already aligned. With
        // addr % 16 == 4 the gap is 12 bytes, so skip is 3 floats plus the offset.
        const std::size_t skip = ((16 - addr % 16) % 16) / sizeof(float) + static_cast<std::size_t>(offset);
        p_ = store_.data() + skip;
        // The fixed seed makes the contents repeatable: the scalar and the vector run build their
        // own buffers, yet start from the same numbers.
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> d(-scale, scale);
        for (std::int64_t i = 0; i < n; ++i) p_[i] = d(gen);
        n_ = n;
    }
    float* p() { return p_; }
    // Copies just the n requested floats, so a write past them into the spare room does not show
    // up in a comparison.
    std::vector<float> values() const { return {p_, p_ + n_}; }

private:
    std::vector<float> store_;
    // Points into store_, so a copied Buf would still point at the storage of the one it was
    // copied from; hand on a Buf* instead, as the band cases do.
    float* p_ = nullptr;
    std::int64_t n_ = 0;
};

using Runner = std::function<std::vector<float>(const KernelSet&, std::int64_t, int)>;

// One kernel call as a table row. run builds its inputs afresh from fixed seeds, so it can be
// called once per path without one run's in-place results feeding the other.
struct KernelCase {
    std::string name;
    std::function<bool(std::int64_t)> valid; // lengths the contract allows
    bool misalignable;                        // whether the "any" arguments may be shifted
    Runner run;                               // outputs (and results) for length n, offset
    double tolerance = 0.0;                   // relative; 0 = same bits
};

// Zero is refused although 0 % b == 0, so cases that use this check skip length 0.
bool multipleOf(std::int64_t n, std::int64_t b) {
    return n > 0 && n % b == 0;
}

// w for a band-sweep variant: 0 general, 1..4 as in the table of variants.
bool sweepFits(int kind, std::int64_t w) {
    // r is what is left of the band after blocks of 16, and it decides which variants may run. w =
    // 20 leaves 4 and fits kinds 0, 2 and 3; w = 37 leaves 5 and fits 0, 3 and 4.
    const std::int64_t r = w % 16;
    switch (kind) {
    case 0: return w >= 16;
    case 1: return multipleOf(w, 16);
    case 2: return w > 16 && r >= 4 && r % 4 == 0;
    case 3: return w > 16 && r >= 1;
    default: return w > 16 && r > 4 && r % 4 != 0;
    }
}

// Builds the table that the path comparison walks through. The int passed to a runner shifts just
// the arguments that may be misaligned; the others stay at offset 0, because a kernel may rely on
// their alignment.
std::vector<KernelCase> kernelCases() {
    // Relative bound for the hardware's approximate reciprocal square root, 1.5 / 4096 or about
    // 3.7e-4, with 2^-21 on top for rounding. The inverse-distance cases need it because bit
    // equality cannot be expected between an approximation and an exact value.
    const float rsqrtTol = 1.5f / 4096.0f + 1.0f / (1 << 21);
    std::vector<KernelCase> c;
    c.push_back({"DotAligned", [](auto n) { return multipleOf(n, 4); }, true,
                 [](const KernelSet& k, auto n, int o) {
                     Buf a(n, 0, 1), b(n, o, 2);
                     return std::vector<float>{k.DotAlignedAVX(n, a.p(), b.p())};
                 }});
    c.push_back({"SquaredNorm", [](auto n) { return multipleOf(n, 4); }, false,
                 [](const KernelSet& k, auto n, int) {
                     Buf a(n, 0, 1);
                     return std::vector<float>{k.SquaredNormAVX(n, a.p())};
                 }});
    c.push_back({"AddVec", [](auto n) { return multipleOf(n, 8); }, false,
                 [](const KernelSet& k, auto n, int) {
                     Buf y(n, 0, 1), x(n, 0, 2);
                     k.AddVecAVX(n, y.p(), x.p());
                     return y.values();
                 }});
    c.push_back({"MulVec", [](auto n) { return multipleOf(n, 8); }, false,
                 [](const KernelSet& k, auto n, int) {
                     Buf y(n, 0, 1), x(n, 0, 2);
                     k.MulVecAVX(n, y.p(), x.p());
                     return y.values();
                 }});
    c.push_back({"ScaleVec", [](auto n) { return multipleOf(n, 8); }, false,
                 [](const KernelSet& k, auto n, int) {
                     Buf y(n, 0, 1);
                     k.ScaleVecAVX(n, y.p(), 0.37f);
                     return y.values();
                 }});
    c.push_back({"Axpy", [](auto n) { return multipleOf(n, 8); }, true,
                 [](const KernelSet& k, auto n, int o) {
                     Buf y(n, 0, 1), x(n, o, 2);
                     k.AxpyAVX(n, y.p(), x.p(), -1.3f);
                     return y.values();
                 }});
    c.push_back({"AxpyTo", [](auto n) { return multipleOf(n, 8); }, true,
                 [](const KernelSet& k, auto n, int o) {
                     // z is overwritten, but it starts with the same random values in both paths,
                     // so an entry that one path forgets to write still shows up as a difference.
                     Buf z(n, 0, 1), y(n, 0, 2), x(n, o, 3);
                     k.AxpyToAVX(n, z.p(), y.p(), x.p(), 0.77f);
                     return z.values();
                 }});
    c.push_back({"MulElementMatrix", [](auto n) { return n == 1; }, true,
                 [](const KernelSet& k, auto, int o) {
                     Buf K(64, 0, 1), v(8, 0, 2), out(8, o, 3);
                     k.MulElementMatrixAVX(out.p(), K.p(), v.p());
                     return out.values();
                 }});
    c.push_back({"AxpyAny", [](auto n) { return n >= 16; }, true,
                 [](const KernelSet& k, auto n, int o) {
                     // The two shifts differ on purpose: offsets 0, 1 and 3 put x at 2, 3 and 1,
                     // so y and x are never equally aligned and x is never on a boundary.
                     Buf y(n, o, 1), x(n, (o + 2) % 4, 2);
                     k.AxpyAnyAVX(n, y.p(), x.p(), 1.9f);
                     return y.values();
                 }});
    c.push_back({"MulVecAny", [](auto n) { return n >= 8; }, true,
                 [](const KernelSet& k, auto n, int o) {
                     Buf y(n, 0, 1), x(n, o, 2);
                     k.MulVecAnyAVX(n, y.p(), x.p());
                     return y.values();
                 }});
    c.push_back({"Dot", [](auto n) { return n >= 16; }, true,
                 [](const KernelSet& k, auto n, int o) {
                     Buf a(n, o, 1), b(n, 0, 2);
                     return std::vector<float>{k.DotAVX(n, a.p(), b.p())};
                 }});
    // Lengths 0, 1 and 3 are allowed here, so a row too short to fill one vector of four is
    // covered as well.
    c.push_back({"DotRow", [](auto n) { return n >= 0; }, true,
                 [](const KernelSet& k, auto n, int o) {
                     Buf a(n, o, 1), b(n, (o + 1) % 4, 2);
                     return std::vector<float>{k.DotRowAVX(n, a.p(), b.p())};
                 }});
    c.push_back({"MulAddVec", [](auto n) { return n >= 0; }, true,
                 [](const KernelSet& k, auto n, int o) {
                     Buf z(n, o, 1), x(n, 0, 2), y(n, (o + 1) % 4, 3);
                     k.MulAddVecAVX(n, z.p(), x.p(), y.p());
                     return z.values();
                 }});
    c.push_back({"AxpyScaleAdd", [](auto n) { return n >= 8; }, true,
                 [](const KernelSet& k, auto n, int o) {
                     Buf y(n, 0, 1), x(n, o, 2), z(n, (o + 2) % 4, 3);
                     k.AxpyScaleAddAVX(static_cast<std::int32_t>(n), y.p(), x.p(), z.p(), 0.3f, -1.7f);
                     return y.values();
                 }});
    c.push_back({"Axpy2", [](auto n) { return n >= 8; }, true,
                 [](const KernelSet& k, auto n, int o) {
                     Buf y(n, 0, 1), x(n, o, 2), z(n, (o + 2) % 4, 3);
                     k.Axpy2AVX(n, y.p(), x.p(), z.p(), 1.3f, -0.6f);
                     return y.values();
                 }});
    c.push_back({"Eight", [](auto n) { return n == 1; }, false,
                 [](const KernelSet& k, auto, int) {
                     Buf a(8, 0, 1), b(8, 0, 2), cc(8, 0, 3), d(8, 0, 4);
                     // Entry 0 of the result is DiffDot8, entry 1 is Dot8 and entries 2 to 9 are
                     // Diff8, which tells from a failing entry number which of the three kernels
                     // differs.
                     std::vector<float> r{k.DiffDot8AVX(cc.p(), a.p(), b.p()), k.Dot8AVX(a.p(), b.p())};
                     k.Diff8AVX(d.p(), a.p(), b.p());
                     const auto dv = d.values();
                     r.insert(r.end(), dv.begin(), dv.end());
                     return r;
                 }});
    c.push_back({"InvDistances", [](auto n) { return n >= 4; }, true,
                 [](const KernelSet& k, auto n, int o) {
                     Buf P(4 * n, 0, 1, 10.0f), s(4, o, 2, 10.0f), out(n, (o + 1) % 4, 3);
                     // Points take four floats. The fourth is zeroed here and in s, so it adds
                     // nothing to a squared distance whether or not a path sums that lane.
                     for (std::int64_t i = 0; i < n; ++i) P.p()[4 * i + 3] = 0.0f;
                     s.p()[3] = 0.0f;
                     k.InvDistancesAVX(n, P.p(), s.p(), out.p());
                     return out.values();
                 },
                 rsqrtTol});
    c.push_back({"InvDistancesImage", [](auto n) { return n >= 4; }, true,
                 [](const KernelSet& k, auto n, int o) {
                     // S is three groups of four floats: two whose fourth entry is zeroed, as in
                     // P, and a last one holding the same value in its four lanes.
                     Buf P(4 * n, 0, 1, 10.0f), S(12, o, 2, 10.0f), out(n, (o + 1) % 4, 3);
                     for (std::int64_t i = 0; i < n; ++i) P.p()[4 * i + 3] = 0.0f;
                     S.p()[3] = S.p()[7] = 0.0f;
                     for (int q = 8; q < 12; ++q) S.p()[q] = 0.25f;
                     k.InvDistancesImageAVX(n, P.p(), S.p(), out.p());
                     return out.values();
                 },
                 rsqrtTol});
    // A band row takes w + 1 floats of L, and row r works on entries r to r + w of the vector.
    // Seven rows therefore need rows * (w + 1) floats of L and w + rows of the vector: 147 and 27
    // for w = 20.
    constexpr std::int64_t rows = 7;
    c.push_back({"BandDotSubtract4", [](auto w) { return w >= 4; }, true,
                 [](const KernelSet& k, auto w, int o) {
                     // Entries of at most 0.2 hold down growth, since the result of one row feeds
                     // the rows after it.
                     Buf L(rows * (w + 1), o, 1, 0.2f);
                     // The four vectors sit at offsets 0 to 3 whatever o is, so a single call
                     // meets each alignment; o shifts the band alone.
                     Buf y1(w + rows, 0, 2), y2(w + rows, 1, 3), y3(w + rows, 2, 4), y4(w + rows, 3, 5);
                     k.BandDotSubtract4AVX(w, rows, L.p(), y1.p(), y2.p(), y3.p(), y4.p());
                     auto r = y1.values();
                     for (Buf* y : {&y2, &y3, &y4}) {
                         const auto v = y->values();
                         r.insert(r.end(), v.begin(), v.end());
                     }
                     return r;
                 }});
    c.push_back({"BandAxpy4", [](auto w) { return w >= 4; }, true,
                 [](const KernelSet& k, auto w, int o) {
                     Buf L(rows * (w + 1), o, 1, 0.2f);
                     Buf y1(w + rows, 0, 2), y2(w + rows, 1, 3), y3(w + rows, 2, 4), y4(w + rows, 3, 5);
                     // This kernel starts at the last row and works upwards, so it gets pointers
                     // to that row: for w = 20, float 126 of L and entry 6 of each vector.
                     const std::int64_t last = rows - 1;
                     k.BandAxpy4AVX(w, rows, L.p() + last * (w + 1), y1.p() + last, y2.p() + last,
                                    y3.p() + last, y4.p() + last);
                     auto r = y1.values();
                     // The vectors are joined end to end, so a failing entry divided by w + rows
                     // names the vector: for w = 20, entry 30 is entry 3 of y2.
                     for (Buf* y : {&y2, &y3, &y4}) {
                         const auto v = y->values();
                         r.insert(r.end(), v.begin(), v.end());
                     }
                     return r;
                 }});
    using Sweep = void (*KernelSet::*)(const float*, float*, std::int64_t, std::int64_t);
    // The position in this array and in backward is the kind that sweepFits tests. Reordering one
    // without the other would run a variant on band widths it does not accept.
    const Sweep forward[] = {&KernelSet::BandForwardSweepAVX, &KernelSet::BandForwardSweep16AVX,
                             &KernelSet::BandForwardSweep16x4AVX, &KernelSet::BandForwardSweep16x1AVX,
                             &KernelSet::BandForwardSweep16x4x1AVX};
    const Sweep backward[] = {&KernelSet::BandBackwardSweepAVX, &KernelSet::BandBackwardSweep16AVX,
                              &KernelSet::BandBackwardSweep16x4AVX, &KernelSet::BandBackwardSweep16x1AVX,
                              &KernelSet::BandBackwardSweep16x4x1AVX};
    for (int kind = 0; kind < 5; ++kind) {
        // kind and the member pointer are captured by value, because the runners are called after
        // this function has returned and its arrays are gone.
        c.push_back({"ForwardSweep" + std::to_string(kind), [kind](auto w) { return sweepFits(kind, w); }, true,
                     [f = forward[kind]](const KernelSet& k, auto w, int o) {
                         Buf L(rows * (w + 1), o, 1, 0.2f), x(w + rows, (o + 1) % 4, 2);
                         (k.*f)(L.p(), x.p(), rows, w);
                         return x.values();
                     }});
        c.push_back({"BackwardSweep" + std::to_string(kind), [kind](auto w) { return sweepFits(kind, w); }, true,
                     [f = backward[kind]](const KernelSet& k, auto w, int o) {
                         // Unlike the forward case, the pointers name the last row, from which the
                         // sweep runs back to the first.
                         Buf L(rows * (w + 1), o, 1, 0.2f), x(w + rows, (o + 1) % 4, 2);
                         (k.*f)(L.p() + (rows - 1) * (w + 1), x.p() + rows - 1, rows, w);
                         return x.values();
                     }});
    }
    c.push_back({"BandStartSweep", [](auto n) { return n >= 1; }, true,
                 [](const KernelSet& k, auto n, int o) {
                     // The stride is counted in floats here, but the kernel takes it in bytes,
                     // hence stride * 4 in the call. As n + 3 is often no multiple of 4,
                     // successive rows then start at different alignments.
                     const std::int64_t stride = n + 3; // floats between row starts
                     Buf L(n * stride, o, 1, 0.2f), x(n + 1, (o + 3) % 4, 2);
                     k.BandStartSweepAVX(x.p(), L.p(), n, stride * 4);
                     return x.values();
                 }});
    return c;
}

// Chosen to hit block sizes and the tails just past them. 37 is the one width here that fits sweep
// kind 4, so without it that variant would go untested.
const std::int64_t kLengths[] = {0, 1, 3, 4, 8, 16, 17, 20, 24, 32, 33, 37, 40, 52, 100};

// An ASSERT in a helper leaves just the helper, so after a mismatch the caller goes on with the
// next length or kernel.
void expectSame(const std::vector<float>& want, const std::vector<float>& got, double tol,
                const std::string& what) {
    ASSERT_EQ(want.size(), got.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (tol == 0.0) {
            // Comparing bytes is stricter than ==: it tells 0.0 from -0.0, and it accepts a NaN
            // when both paths give the same bits.
            ASSERT_EQ(std::memcmp(&want[i], &got[i], sizeof(float)), 0)
                << what << " entry " << i << ": " << want[i] << " vs " << got[i];
        } else {
            ASSERT_NEAR(got[i], want[i], tol * std::fabs(want[i])) << what << " entry " << i;
        }
    }
}

TEST(Kernels, VectorPathMatchesScalarPath) {
    if (!avxFmaAvailable()) GTEST_SKIP() << "no AVX/FMA on this processor";
    int compared = 0;
    for (const auto& kc : kernelCases()) {
        for (const std::int64_t n : kLengths) {
            if (!kc.valid(n)) continue;
            // Offset 2 is left out of the list, but arguments placed at (o + 1) % 4 or (o + 2) % 4
            // still reach it.
            for (int o : {0, 1, 3}) {
                if (o != 0 && !kc.misalignable) continue;
                const std::string what = kc.name + " n=" + std::to_string(n) + " offset=" + std::to_string(o);
                expectSame(kc.run(scalarKernels(), n, o), kc.run(avxKernels(), n, o), kc.tolerance, what);
                ++compared;
            }
        }
    }
    // Guards against length checks that reject nearly everything, which would let the test pass
    // without comparing much. DotAligned alone adds 27: nine lengths at three offsets.
    EXPECT_GT(compared, 200);
}

// Independent truths, checked on both paths.
class KernelTruth : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so k_ is not used while it is
        // still null.
        if (GetParam() && !avxFmaAvailable()) GTEST_SKIP() << "no AVX/FMA on this processor";
        k_ = GetParam() ? &avxKernels() : &scalarKernels();
    }
    const KernelSet* k_ = nullptr;
};

TEST_P(KernelTruth, DotProductsOfOnesAndLaneOrder) {
    std::vector<float> ones(17, 1.0f);
    EXPECT_EQ(k_->DotAVX(16, ones.data(), ones.data()), 16.0f);
    // One entry more than a block of 16, so a kernel that drops its tail would return 16.
    EXPECT_EQ(k_->DotAVX(17, ones.data(), ones.data()), 17.0f);
    EXPECT_EQ(k_->DotRowAVX(0, ones.data(), ones.data()), 0.0f);
    EXPECT_EQ(k_->DotRowAVX(3, ones.data(), ones.data()), 3.0f);
    // Lane 0 sums a0 b0 + a4 b4 before the lanes meet: 1e8 - 1e8 cancels exactly there, so the
    // small entries survive; a sequential sum would lose the 1 to 1e8.
    alignas(16) float a[8] = {1e8f, 1.0f, 0.0f, 0.0f, -1e8f, 0.0f, 0.0f, 0.0f};
    alignas(16) float b[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // Floats near 1e8 are 8 apart, so adding 1 to 1e8 changes nothing; a result of 0 instead of 1
    // would mean the entries were summed in sequence.
    EXPECT_EQ(k_->DotAlignedAVX(8, a, b), 1.0f);
}

TEST_P(KernelTruth, InverseDistanceAtDistanceTwo) {
    // Three points at distance 2, one on each axis and one of them negative, then (1, 1, 1) at
    // distance sqrt(3), whose inverse is about 0.577.
    alignas(16) float P[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -2, 0, 1, 1, 1, 0};
    const float s[4] = {0, 0, 0, 0};
    float out[4];
    k_->InvDistancesAVX(4, P, s, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], 0.5, 0.5 * 1.5 / 4096);
    EXPECT_NEAR(out[3], 1 / std::sqrt(3.0), 1 / std::sqrt(3.0) * 1.5 / 4096);
}

TEST_P(KernelTruth, ElementMatrixProduct) {
    alignas(16) float K[64];
    alignas(16) float v[8];
    // The pattern is not symmetric, K(0,1) = -3 but K(1,0) = 4, so a kernel that multiplied by the
    // transpose would fail: row 0 gives 14, column 0 would give 0.
    for (int i = 0; i < 64; ++i) K[i] = static_cast<float>(i % 9) - 4.0f;
    for (int i = 0; i < 8; ++i) v[i] = static_cast<float>(i) * 0.5f;
    float out[8];
    k_->MulElementMatrixAVX(out, K, v);
    for (int r = 0; r < 8; ++r) {
        double want = 0;
        for (int c = 0; c < 8; ++c) want += double(K[r * 8 + c]) * v[c];
        EXPECT_EQ(out[r], static_cast<float>(want)) << r; // small integers and halves: exact
    }
}

// The forward and backward sweeps solve L y = b and L^T x = y for a unit lower band factor.
TEST_P(KernelTruth, BandSweepsSolveTheTriangularSystems) {
    const std::int64_t w = 20, n = 60;
    // The last slot of each row, where the diagonal would be, holds a random number too. The
    // reference takes the diagonal as 1 and does not read the slot, so a sweep that used it would
    // miss the expected values.
    Buf L(n * (w + 1), 0, 7, 0.05f), b(n, 0, 8);
    auto at = [&](std::int64_t i, std::int64_t c) -> double { // L(i, c) for i - w <= c < i
        // A row's last w columns before the diagonal fill slots 0 to w - 1: L(25, 10) with w = 20
        // is float 25 * 21 + 5 = 530.
        return L.p()[i * (w + 1) + (c - i + w)];
    };
    // Reference in double: forward substitution with the rows of L, then backward with L^T.
    std::vector<double> y(b.p(), b.p() + n);
    for (std::int64_t i = 1; i < n; ++i)
        for (std::int64_t c = std::max<std::int64_t>(0, i - w); c < i; ++c) y[i] -= at(i, c) * y[c];
    std::vector<double> x = y;
    // Rows run downwards in number because x[i] is final only once the rows after i have
    // subtracted their share.
    for (std::int64_t i = n - 1; i >= 1; --i)
        for (std::int64_t c = std::max<std::int64_t>(0, i - w); c < i; ++c) x[c] -= at(i, c) * x[i];

    // L(i, 0) lies at i * (w + 1) + w - i = i * w + w, that is 40, 60, 80 for rows 1, 2, 3. Hence
    // the start sweep's first pointer and its step of w floats, given in bytes; its w rows are
    // rows 1 to 20.
    std::vector<float> v(b.p(), b.p() + n);
    // First rows with their growing window, then the full-band rows from row w + 1.
    k_->BandStartSweepAVX(v.data(), L.p() + 1 * (w + 1) + (w - 1), w, w * 4);
    // Row 21 is the first one left, and its window starts at column 1, hence v.data() + 1. The
    // remaining n - 1 - w = 39 rows end at row 59.
    k_->BandForwardSweepAVX(L.p() + (w + 1) * (w + 1), v.data() + 1, n - 1 - w, w);
    for (std::int64_t i = 0; i < n; ++i) EXPECT_NEAR(v[i], y[i], 1e-5 * (1 + std::fabs(y[i]))) << i;
    // Backward: full-band rows from the last down to row w, then the first rows by hand.
    k_->BandBackwardSweepAVX(L.p() + (n - 1) * (w + 1), v.data() + (n - 1 - w), n - w, w);
    for (std::int64_t i = w - 1; i >= 1; --i)
        for (std::int64_t c = 0; c < i; ++c) v[c] -= static_cast<float>(at(i, c)) * v[i];
    for (std::int64_t i = 0; i < n; ++i) EXPECT_NEAR(v[i], x[i], 1e-5 * (1 + std::fabs(x[i]))) << i;

    // The four-vector forms give the same as the single sweeps on each vector.
    std::vector<float> q[4];
    for (auto& qi : q) qi.assign(b.p(), b.p() + n);
    // The start sweep is left out here, so these vectors do not hold the solution y; they are
    // compared with a single sweep over the same rows of the same b.
    k_->BandDotSubtract4AVX(w, n - 1 - w, L.p() + (w + 1) * (w + 1), q[0].data() + 1, q[1].data() + 1,
                            q[2].data() + 1, q[3].data() + 1);
    std::vector<float> one(b.p(), b.p() + n);
    k_->BandForwardSweepAVX(L.p() + (w + 1) * (w + 1), one.data() + 1, n - 1 - w, w);
    for (std::int64_t i = 0; i < n; ++i)
        for (auto& qi : q) EXPECT_NEAR(qi[i], one[i], 1e-5 * (1 + std::fabs(one[i])));
}

// With one row the sweep may change just entry w, the row's own unknown; the w entries before it
// are input and must come back bit for bit the same in value.
TEST_P(KernelTruth, SweepOverOneRowChangesOneEntry) {
    const std::int64_t w = 16;
    Buf L(w + 1, 0, 3), x(w + 1, 0, 4);
    const auto before = x.values();
    k_->BandForwardSweep16AVX(L.p(), x.p(), 1, w);
    const auto after = x.values();
    for (std::int64_t i = 0; i < w; ++i) EXPECT_EQ(after[i], before[i]);
    EXPECT_NE(after[w], before[w]);
}

// The parameter picks the kernel set in SetUp, so each truth runs once per path and the test name
// ends in the path it used.
INSTANTIATE_TEST_SUITE_P(Paths, KernelTruth, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Avx" : "Scalar"; });

} // namespace
} // namespace qv::engine
