// Guards the banded direct solver: a parallel factorisation that differs from the serial one in any
// bit (tiles written by two workers, sums in an order that follows the worker count, vector lanes
// that differ from the scalar path), panels that miss the band's ragged edge or the last short
// panel, a substitution that does not solve the finite-element system, four-vector and start-row
// forms that drift from the plain substitution, and a zero pivot that divides by zero.
#include "engine/forward/band_solver.h"

#include "engine/forward/system_assembly.h"
#include "engine/frame/kernels.h"
#include "engine/frame/worker_pool.h"
#include "forward_fixture.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>

namespace qv::engine {
namespace {

using test::forwardGrid;

TEST(BandSolver, ParallelFactorisationEqualsSerialBitForBit) {
    // 7 x 5 x 6 = 210 nodes (not a multiple of most worker counts), half-bandwidth 37.
    EngineState s = forwardGrid(7, 5, 6, false, 1.4);
    AssembleBand(s);
    const fparoffloatM assembled = s.SystemMatrix;
    FactorBandSerial(test::bandOf(s));
    const fparoffloatM serial = s.SystemMatrix;
    for (int workers = 1; workers <= 8; ++workers) {
        WorkerPool pool(workers);
        s.SystemMatrix = assembled;
        FactorBandParallel(pool, test::bandOf(s));
        ASSERT_EQ(std::memcmp(s.SystemMatrix.data(), serial.data(), serial.size() * sizeof(float)), 0) << workers;
    }
    // Fewer nodes than workers: everything on the calling thread.
    EngineState tiny = forwardGrid(2, 2, 3, false);
    AssembleBand(tiny);
    const fparoffloatM tinyAssembled = tiny.SystemMatrix;
    FactorBandSerial(test::bandOf(tiny));
    const fparoffloatM tinySerial = tiny.SystemMatrix;
    tiny.SystemMatrix = tinyAssembled;
    WorkerPool pool(16);
    FactorBandParallel(pool, test::bandOf(tiny));
    EXPECT_EQ(tiny.SystemMatrix, tinySerial);
}

// Panels of one column up to wider than the matrix, on a band of 37 and 210 rows: each width has
// one factor, whatever the workers and the kernels, and it solves the system.
TEST(BandSolver, EveryPanelWidthGivesOneFactorThatSolves) {
    EngineState s = forwardGrid(7, 5, 6, false, 1.4);
    AssembleBand(s);
    const fparoffloatM assembled = s.SystemMatrix;
    const auto dense = test::denseFromBand(s);
    const fparoffloatM b = test::dipole(s);
    const std::vector<double> want = test::denseSolve(dense, std::vector<double>(b.begin(), b.end()));
    double largest = 0;
    for (double v : want) largest = std::max(largest, std::fabs(v));
    for (const std::int64_t panel : {1, 5, 16, 37, 64, 300}) {
        SCOPED_TRACE(panel);
        s.SystemMatrix = assembled;
        FactorBandPanels(nullptr, test::bandOf(s), panel);
        const fparoffloatM serial = s.SystemMatrix;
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

TEST_P(BandSolve, MatchesADoubleDenseSolveAndTheFourVectorForm) {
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
    BandSubstitute4(test::bandOf(s), v[0].data(), v[1].data(), v[2].data(), v[3].data());
    for (int q = 0; q < 4; ++q)
        for (std::int64_t i = 0; i < s.NodeCount; ++i) EXPECT_NEAR(v[q][i], single[q][i], 1e-6 * (largest + 1)) << q << " " << i;
}

INSTANTIATE_TEST_SUITE_P(Widths, BandSolve,
                         ::testing::Values(std::array<int, 3>{3, 8, 7},    // w = 64: 16s only
                                           std::array<int, 3>{4, 6, 5},    // w = 36: 16s and 4s
                                           std::array<int, 3>{6, 5, 5},    // w = 31: 16s, 4s, singles
                                           std::array<int, 3>{6, 3, 4},    // w = 17: 16s and a single
                                           std::array<int, 3>{5, 3, 3}));  // w = 13: short band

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

} // namespace
} // namespace qv::engine
