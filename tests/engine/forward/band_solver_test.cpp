// Guards the banded direct solver: a parallel factorisation that differs from the serial one in any
// bit (tiles written by two workers, sums in an order that follows the worker count, vector lanes
// that differ from the scalar path), panels that miss the band's ragged edge or the last short
// panel, a substitution that does not solve the finite-element system, four-vector and start-row
// forms that drift from the plain substitution, and a zero pivot that divides by zero.
#include "engine/forward/band_solver.h"

#include "engine/forward/band_block.h"
#include "engine/forward/band_refinement.h"
#include "engine/forward/system_assembly.h"
#include "engine/frame/kernels.h"
#include "engine/frame/worker_pool.h"
#include "forward_fixture.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <limits>

namespace qv::engine {
namespace {

using test::forwardGrid;

TEST(BandSolver, ParallelFactorisationEqualsSerialBitForBit) {
    // 7 x 5 x 6 = 210 nodes (not a multiple of most worker counts), half-bandwidth 37.
    EngineState s = forwardGrid(7, 5, 6, false, 1.4);
    AssembleBand(s);
    const unfilledaroffloatM assembled = s.SystemMatrix;
    FactorBandSerial(test::bandOf(s));
    const unfilledaroffloatM serial = s.SystemMatrix;
    for (int workers = 1; workers <= 8; ++workers) {
        WorkerPool pool(workers);
        s.SystemMatrix = assembled;
        FactorBandParallel(pool, test::bandOf(s));
        ASSERT_EQ(std::memcmp(s.SystemMatrix.data(), serial.data(), serial.size() * sizeof(float)), 0) << workers;
    }
    // Fewer nodes than workers: everything on the calling thread.
    EngineState tiny = forwardGrid(2, 2, 3, false);
    AssembleBand(tiny);
    const unfilledaroffloatM tinyAssembled = tiny.SystemMatrix;
    FactorBandSerial(test::bandOf(tiny));
    const unfilledaroffloatM tinySerial = tiny.SystemMatrix;
    tiny.SystemMatrix = tinyAssembled;
    WorkerPool pool(16);
    FactorBandParallel(pool, test::bandOf(tiny));
    EXPECT_EQ(tiny.SystemMatrix, tinySerial);
}

// The band is taken unfilled and every assembly clears it on all workers: storage left by the last
// pass of an inversion (here: not-a-number everywhere) must be gone from every piece of it.
TEST(BandSolver, AssemblyClearsTheWholeBandOnEveryWorker) {
    // 20 x 20 x 20 nodes, half-bandwidth 421: several of the clear's pieces and a short last one.
    EngineState fresh = forwardGrid(20, 20, 20, false, 1.4);
    AssembleBand(fresh);
    EngineState s = forwardGrid(20, 20, 20, false, 1.4);
    WorkerPool pool(3);
    s.Pool = &pool;
    s.SystemMatrix.resize(fresh.SystemMatrix.size());
    std::fill(s.SystemMatrix.begin(), s.SystemMatrix.end(), std::numeric_limits<float>::quiet_NaN());
    AssembleBand(s);
    s.Pool = nullptr;
    ASSERT_EQ(s.SystemMatrix.size(), fresh.SystemMatrix.size());
    EXPECT_EQ(std::memcmp(s.SystemMatrix.data(), fresh.SystemMatrix.data(), fresh.SystemMatrix.size() * sizeof(float)), 0);
}

// Panels of one column up to wider than the matrix, on a band of 37 and 210 rows: each width has
// one factor, whatever the workers and the kernels, and it solves the system.
TEST(BandSolver, EveryPanelWidthGivesOneFactorThatSolves) {
    EngineState s = forwardGrid(7, 5, 6, false, 1.4);
    AssembleBand(s);
    const unfilledaroffloatM assembled = s.SystemMatrix;
    const auto dense = test::denseFromBand(s);
    const fparoffloatM b = test::dipole(s);
    const std::vector<double> want = test::denseSolve(dense, std::vector<double>(b.begin(), b.end()));
    double largest = 0;
    for (double v : want) largest = std::max(largest, std::fabs(v));
    for (const std::int64_t panel : {1, 5, 16, 37, 64, 300}) {
        SCOPED_TRACE(panel);
        s.SystemMatrix = assembled;
        FactorBandPanels(nullptr, test::bandOf(s), panel);
        const unfilledaroffloatM serial = s.SystemMatrix;
        for (const int workers : {2, 3, 8}) {
            WorkerPool pool(workers);
            s.SystemMatrix = assembled;
            FactorBandPanels(&pool, test::bandOf(s), panel);
            ASSERT_EQ(std::memcmp(s.SystemMatrix.data(), serial.data(), serial.size() * sizeof(float)), 0) << workers;
        }
        if (avxFmaAvailable()) {
            useKernels(scalarKernels());
            s.SystemMatrix = assembled;
            FactorBandPanels(nullptr, test::bandOf(s), panel);
            useKernels(avxKernels());
            ASSERT_EQ(std::memcmp(s.SystemMatrix.data(), serial.data(), serial.size() * sizeof(float)), 0) << "scalar";
        }
        s.SystemMatrix = serial;
        fparoffloatM x = b;
        SolveBand(test::bandOf(s), x.data());
        for (std::int64_t i = 0; i < s.NodeCount; ++i) ASSERT_NEAR(x[i], want[i], 2e-5 * largest) << i;
    }
}

// Grids whose half-bandwidths reach every sweep variant and the short-band path.
class BandSolve : public ::testing::TestWithParam<std::array<int, 3>> {};

TEST_P(BandSolve, MatchesADoubleDenseSolveAndTheFourVectorAndBlockForms) {
    const auto [nx, ny, nz] = GetParam();
    EngineState s = forwardGrid(nx, ny, nz, false, 1.5);
    AssembleBand(s);
    const auto dense = test::denseFromBand(s);
    WorkerPool pool(3);
    FactorBandParallel(pool, test::bandOf(s));
    const fparoffloatM b = test::dipole(s);
    const std::vector<double> want = test::denseSolve(dense, std::vector<double>(b.begin(), b.end()));
    fparoffloatM x = b;
    SolveBand(test::bandOf(s), x.data());
    double largest = 0;
    for (double v : want) largest = std::max(largest, std::fabs(v));
    for (std::int64_t i = 0; i < s.NodeCount; ++i) EXPECT_NEAR(x[i], want[i], 2e-5 * largest) << i;

    // Four right-hand sides at once: the dipole, its negative, a point source, and zeros.
    fparoffloatM v[4] = {b, b, fparoffloatM(b.size(), 0.0f), fparoffloatM(b.size(), 0.0f)};
    for (float& e : v[1]) e = -e;
    v[2][static_cast<std::size_t>(s.NodeCount / 2)] = 2.0f;
    fparoffloatM single[4] = {v[0], v[1], v[2], v[3]};
    for (auto& one : single) SolveBand(test::bandOf(s), one.data());
    const fparoffloatM given[4] = {v[0], v[1], v[2], v[3]};
    BandSubstitute4(test::bandOf(s), v[0].data(), v[1].data(), v[2].data(), v[3].data());
    for (int q = 0; q < 4; ++q)
        for (std::int64_t i = 0; i < s.NodeCount; ++i) EXPECT_NEAR(v[q][i], single[q][i], 1e-6 * (largest + 1)) << q << " " << i;

    // A block of interleaved lanes: the four again, the dipole scaled by powers of two and a lane
    // of zeros. Each lane is the plain substitution to float32's rounding, and the vector path
    // gives the scalar path's bits (its rows taken in blocks must not change any lane's sums).
    constexpr int K = kBlockLanes;
    fparoffloatM block(static_cast<std::size_t>(s.NodeCount) * K, 0.0f);
    for (std::int64_t i = 0; i < s.NodeCount; ++i)
        for (int q = 0; q < K - 1; ++q) block[i * K + q] = q < 4 ? given[q][i] : std::ldexp(b[i], q - 4);
    fparoffloatM scalarBlock = block;
    BandSubstituteBlock(test::bandOf(s), block.data());
    useKernels(scalarKernels());
    BandSubstituteBlock(test::bandOf(s), scalarBlock.data());
    useKernels(avxFmaAvailable() ? avxKernels() : scalarKernels());
    EXPECT_EQ(block, scalarBlock);
    for (int q = 0; q < K; ++q) {
        const float scale = q < 4 ? 1.0f : std::ldexp(1.0f, q - 4);
        for (std::int64_t i = 0; i < s.NodeCount; ++i) {
            const float want = q < 4 ? single[q][i] : q < K - 1 ? scale * x[i] : 0.0f;
            ASSERT_NEAR(block[i * K + q], want, 1e-6 * scale * (largest + 1)) << q << " " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, BandSolve,
                         ::testing::Values(std::array<int, 3>{3, 8, 7},    // w = 64: 16s only
                                           std::array<int, 3>{4, 6, 5},    // w = 36: 16s and 4s
                                           std::array<int, 3>{6, 5, 5},    // w = 31: 16s, 4s, singles
                                           std::array<int, 3>{6, 3, 4},    // w = 17: 16s and a single
                                           std::array<int, 3>{5, 3, 3},    // w = 13: short band
                                           std::array<int, 3>{4, 2, 2}));  // w = 7: rows one by one

TEST(BandSolver, RightHandSideStartingBeyondTheBandSkipsItsZeroRows) {
    EngineState s = forwardGrid(7, 5, 6, false, 1.2);
    AssembleBand(s);
    FactorBandSerial(test::bandOf(s));
    const std::int64_t start = s.HalfBandwidth + 20;
    fparoffloatM full(static_cast<std::size_t>(s.NodeCount), 0.0f);
    full[static_cast<std::size_t>(start)] = 1.0f;
    full[static_cast<std::size_t>(start + 7)] = -0.5f;
    fparoffloatM skipped = full;
    SolveBand(test::bandOf(s), full.data(), 0);
    SolveBand(test::bandOf(s), skipped.data(), start);
    EXPECT_EQ(skipped, full);
}

TEST(BandSolver, ZeroPivotStoresZeroInsteadOfDividing) {
    EngineState s = forwardGrid(4, 4, 4, false);
    AssembleBand(s);
    // Node 5 decoupled with a zero diagonal: its pivot is exactly 0.
    const std::int64_t w = s.HalfBandwidth, n = 5;
    for (std::int64_t j = 0; j < s.NodeCount; ++j)
        for (std::int64_t i = std::max<std::int64_t>(0, j - w); i <= j; ++i)
            if (i == n || j == n) s.SystemMatrix[j * (w + 1) + w - (j - i)] = 0.0f;
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    FactorBandSerial(test::bandOf(s));
    fparoffloatM x = test::dipole(s);
    x[n] = 1.0f;
    SolveBand(test::bandOf(s), x.data());
    fedisableexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(s.SystemMatrix[n * (w + 1) + w], 0.0f);
    EXPECT_EQ(x[n], 0.0f);
}

// The float32 factor of a fine mesh leaves errors of 1e-3 of the field and more; here the factor
// is made that poor on a small system (its diagonal off by up to 2e-3) where a dense double
// solution is the reference. The refinement against the system kept in double must bring every
// field to the double solution of that system, four at a time as well as one alone.
TEST(BandRefinement, BringsTheFieldsToTheDoubleSolution) {
    EngineState s = forwardGrid(11, 10, 9, false, 3.0);
    AssembleBand(s);
    AssembleResidualSystem(s);
    ASSERT_FALSE(s.ResidualMatrix.empty());
    // The reference: the double system, dense, by elimination.
    const std::int64_t n = s.NodeCount;
    std::vector<std::vector<double>> dense(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
    for (std::size_t k = 0; k < s.ResidualOffsets.size(); ++k)
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t j = i + s.ResidualOffsets[k];
            if (j < n) dense[i][j] = dense[j][i] = s.ResidualMatrix[k * n + i];
        }
    const std::int64_t w = s.HalfBandwidth;
    for (std::int64_t i = 0; i < n; ++i) s.SystemMatrix[i * (w + 1) + w] *= 1.0f + 2e-3f * static_cast<float>(i % 7 - 3) / 3.0f;
    FactorBandSerial(test::bandOf(s));

    // Lanes: a dipole, the dipole times -3, two point sources, a zero right-hand side; the rest unused.
    constexpr int K = kBlockLanes;
    fparoffloatM b[4] = {test::dipole(s), test::dipole(s), fparoffloatM(static_cast<std::size_t>(n), 0.0f),
                         fparoffloatM(static_cast<std::size_t>(n), 0.0f)};
    for (float& e : b[1]) e = -3.0f * e;
    b[2][static_cast<std::size_t>(n / 3)] = 1.0f;
    b[2][static_cast<std::size_t>(n - 5)] = 0.25f;
    fparoffloatM B(static_cast<std::size_t>(n) * K, 0.0f);
    for (std::int64_t i = 0; i < n; ++i)
        for (int q = 0; q < 4; ++q) B[i * K + q] = b[q][i];
    fparoffloatM X = B, R(B.size(), 0.0f);
    BandSubstituteBlock(test::bandOf(s), X.data());
    auto lane = [&](const fparoffloatM& block, int q) {
        fparoffloatM v(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) v[i] = block[i * K + q];
        return v;
    };
    auto errorOf = [&](int q, const fparoffloatM& field) {
        const std::vector<double> want = test::denseSolve(dense, std::vector<double>(b[q].begin(), b[q].end()));
        double largest = 0.0, worst = 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            largest = std::max(largest, std::fabs(want[i]));
            worst = std::max(worst, std::fabs(field[i] - want[i]));
        }
        return largest > 0.0 ? worst / largest : worst;
    };
    const double unrefined = errorOf(0, lane(X, 0));
    EXPECT_GT(unrefined, 1e-4) << "the system is not ill-conditioned enough to show the refinement";

    // One field alone in its block, then four together; both kernel paths give the same bits.
    fparoffloatM alone(B.size(), 0.0f), aloneB(B.size(), 0.0f);
    for (std::int64_t i = 0; i < n; ++i) {
        alone[i * K] = X[i * K];
        aloneB[i * K] = B[i * K];
    }
    RefinementOutcome single;
    RefineBandBlock(s, 1, alone.data(), aloneB.data(), R.data(), &single);
    fparoffloatM scalarX = X;
    RefinementOutcome outcomes[K], scalarOutcomes[K];
    RefineBandBlock(s, 4, X.data(), B.data(), R.data(), outcomes);
    useKernels(scalarKernels());
    RefineBandBlock(s, 4, scalarX.data(), B.data(), R.data(), scalarOutcomes);
    useKernels(avxFmaAvailable() ? avxKernels() : scalarKernels());
    EXPECT_EQ(X, scalarX);
    EXPECT_LE(errorOf(0, lane(alone, 0)), 2e-6);
    EXPECT_EQ(lane(alone, 0), lane(X, 0)) << "a field's refinement does not depend on the others in its block";
    for (int q = 0; q < 3; ++q) {
        SCOPED_TRACE(q);
        EXPECT_LE(errorOf(q, lane(X, q)), 2e-6) << "unrefined " << unrefined;
        EXPECT_GE(outcomes[q].corrections, 1);
        EXPECT_LE(outcomes[q].corrections, 4);
        EXPECT_EQ(outcomes[q].corrections, scalarOutcomes[q].corrections);
    }
    // A zero right-hand side has the exact field already: nothing to correct. Lanes beyond the
    // count are left as they are.
    EXPECT_EQ(outcomes[3].corrections, 0);
    EXPECT_EQ(lane(X, 3), fparoffloatM(static_cast<std::size_t>(n), 0.0f));
    for (int q = 4; q < K; ++q) EXPECT_EQ(lane(X, q), fparoffloatM(static_cast<std::size_t>(n), 0.0f)) << q;
}

// The double system is what the band holds before its factorisation, entry for entry to float32's
// rounding, and a grid whose numbering has no common stencil gets none (no refinement at all).
TEST(BandRefinement, KeepsTheAssembledSystemInDouble) {
    EngineState s = forwardGrid(5, 4, 4, false, 1.5);
    AssembleBand(s);
    AssembleResidualSystem(s);
    const std::int64_t n = s.NodeCount, w = s.HalfBandwidth;
    for (std::size_t k = 0; k < s.ResidualOffsets.size(); ++k)
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t j = i + s.ResidualOffsets[k];
            ASSERT_GE(j, i) << "only the couplings to the node itself and to later nodes are kept";
            if (j >= n) continue;
            const double band = s.SystemMatrix[j * (w + 1) + w - (j - i)];
            ASSERT_NEAR(s.ResidualMatrix[k * n + i], band, 1e-6 * std::fabs(band) + 1e-12) << i << " " << j;
        }
    std::swap(s.GridElements[3].Nodes[0], s.GridElements[3].Nodes[1]);
    AssembleResidualSystem(s);
    EXPECT_TRUE(s.ResidualMatrix.empty());
    fparoffloatM X(static_cast<std::size_t>(n) * kBlockLanes, 1.0f), B = X, R = X;
    RefineBandBlock(s, kBlockLanes, X.data(), B.data(), R.data());
    EXPECT_EQ(X, B);
}

} // namespace
} // namespace qv::engine
