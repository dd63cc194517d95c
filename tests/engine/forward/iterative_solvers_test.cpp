// Guards the iterative solvers: PCG and BiCGStab with the incomplete factorisation must reach the
// direct solution on finite-element systems (regular and stretched padding, grids too thin for the
// 31 preconditioner offsets), stop at once on a zero right-hand side or a zero iteration limit,
// and say so when the iteration limit ends a solve, start from a first guess only where it helps;
// the window solver must solve its local system.
#include "engine/forward/iterative_solvers.h"

#include "engine/forward/preconditioner.h"
#include "engine/forward/system_assembly.h"
#include "engine/frame/calculation.h"
#include "engine/frame/electrode_windows.h"
#include "forward_fixture.h"

#include <gtest/gtest.h>

#include "engine/frame/kernels.h"

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace qv::engine {
namespace {

using test::forwardGrid;

// The direct solution of the same system, for comparison.
fparoffloatM directSolution(int nx, int ny, int nz, double growth) {
    EngineState d = forwardGrid(nx, ny, nz, false, growth);
    AssembleSystem(d);
    fparoffloatM x = test::dipole(d);
    SolveIterative(d, x.data(), 0, 0);
    return x;
}

// The growth is 1.0 for evenly spaced padding and above 1 for stretched padding; method is copied
// into IterativeMethod, and both 0 and 1 are run.
struct IterativeCase {
    int nx, ny, nz;
    double growth;
    int method;
};

class IterativeSolve : public ::testing::TestWithParam<IterativeCase> {};

TEST_P(IterativeSolve, AgreesWithTheDirectSolver) {
    const IterativeCase c = GetParam();
    EngineState s = forwardGrid(c.nx, c.ny, c.nz, true, c.growth);
    s.IterativeMethod = c.method;
    s.SolverTolerance = 1e-12;
    s.IterationLimit = 2000;
    AssembleSystem(s);
    // Only cases with nz of 5 or more are held to 31 offsets. For thinner grids the size is
    // compared with itself, so the check passes whatever the count is.
    EXPECT_EQ(s.PreconditionerOffsets.size(), c.nz >= 5 ? 31u : s.PreconditionerOffsets.size());
    fparoffloatM x = test::dipole(s);
    // The right-hand side goes in already multiplied by DiagonalScale, together with a third
    // argument of 1. The result is compared with the direct solution as it stands, with no scaling
    // applied afterwards.
    for (std::int64_t i = 0; i < s.NodeCount; ++i) x[i] *= s.DiagonalScale[i];
    const SolveOutcome out = SolveIterative(s, x.data(), 1, 0);
    EXPECT_TRUE(out.converged);
    const fparoffloatM want = directSolution(c.nx, c.ny, c.nz, c.growth);
    // The tolerance is relative to the largest value of the reference, so nodes where the solution
    // is close to zero are not held to a relative error of their own. A largest value of 0.5
    // allows 5e-5 at every node.
    double largest = 0;
    for (float v : want) largest = std::max(largest, double(std::fabs(v)));
    for (std::int64_t i = 0; i < s.NodeCount; ++i) EXPECT_NEAR(x[i], want[i], 1e-4 * largest) << i;
}

// Both methods run on the even and the stretched grid with nz = 9. The thin grids take one method
// each: nz = 3 with method 0 and nz = 4 with method 1.
INSTANTIATE_TEST_SUITE_P(Grids, IterativeSolve,
                         ::testing::Values(IterativeCase{8, 7, 9, 1.0, 0}, IterativeCase{8, 7, 9, 1.0, 1},
                                           IterativeCase{9, 8, 9, 1.8, 0}, IterativeCase{9, 8, 9, 1.8, 1},
                                           IterativeCase{6, 5, 3, 1.5, 0}, IterativeCase{6, 5, 4, 1.5, 1}));

TEST(IterativeSolver, ZeroRightHandSideAndZeroLimitGiveZero) {
    for (int method : {0, 1}) {
        EngineState s = forwardGrid(6, 5, 6, true);
        s.IterativeMethod = method;
        AssembleSystem(s);
        // The same buffer carries the right-hand side in and the solution out, so this is a zero
        // right-hand side.
        fparoffloatM x(static_cast<std::size_t>(s.NodeCount), 0.0f);
        EXPECT_EQ(SolveIterative(s, x.data(), 0, 0).iterations, 0);
        for (float v : x) EXPECT_EQ(v, 0.0f);
        s.IterationLimit = 0;
        // The buffer now starts non-zero. Returning at once without clearing it would leave the
        // dipole in place, and the zero check below would fail.
        x = test::dipole(s);
        EXPECT_EQ(SolveIterative(s, x.data(), 0, 0).iterations, 0);
        for (float v : x) EXPECT_EQ(v, 0.0f);
    }
}

TEST(IterativeSolver, IterationLimitKeepsTheIterateAndWarns) {
    for (int method : {0, 1}) {
        EngineState s = forwardGrid(9, 8, 9, true, 1.5);
        s.IterativeMethod = method;
        s.IterationLimit = 2;
        // A tolerance this small is out of reach in two iterations, so it is the limit that ends
        // the solve.
        s.SolverTolerance = 1e-20;
        AssembleSystem(s);
        fparoffloatM x = test::dipole(s);
        // The warning goes to standard output, so the capture has to start before the solve and
        // end before anything is checked.
        testing::internal::CaptureStdout();
        const SolveOutcome out = SolveIterative(s, x.data(), 0, 4);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(out.converged);
        EXPECT_EQ(out.iterations, 2);
        EXPECT_NE(printed.find("[[status]"), std::string::npos) << printed;
        // Electrodes are numbered from 0 in the call and from 1 in the message: index 4 is printed
        // as 5.
        EXPECT_NE(printed.find("electrode 5"), std::string::npos) << printed;
        double norm = 0;
        for (float v : x) norm += double(v) * v;
        EXPECT_GT(norm, 0.0); // the iterate is kept
    }
}

// Several sources in one conjugate-gradient run must each reach what a run of their own reaches, in
// about as many iterations, on both kernel paths, with idle lanes left untouched.
struct LanesCase {
    int nx, ny, nz;
    double growth;
    // Number of right-hand sides solved together. It must not exceed kSolveLanes, the length of
    // the pointer, electrode and outcome arrays in the test.
    int count;
};

class SolveLanes : public ::testing::TestWithParam<std::tuple<LanesCase, bool>> {};

TEST_P(SolveLanes, EachLaneMatchesItsOwnSolve) {
    const auto [c, scalar] = GetParam();
    // The kernel choice is global. Without AVX and FMA both values of the flag run the scalar
    // kernels, so the vector cases still pass on such a processor.
    useKernels(scalar || !avxFmaAvailable() ? scalarKernels() : avxKernels());
    EngineState s = forwardGrid(c.nx, c.ny, c.nz, true, c.growth);
    s.SolverTolerance = 1e-12;
    s.IterationLimit = 2000;
    AssembleSystem(s);
    // Sources at different surface and buried nodes, so the lanes converge at different speeds.
    std::vector<fparoffloatM> b;
    for (int l = 0; l < c.count; ++l) {
        fparoffloatM v(static_cast<std::size_t>(s.NodeCount), 0.0f);
        // The remainders keep the sideways indices between 1 and the count minus 2, off the
        // outermost nodes. With 9 by 8 nodes across, lane 2 gets 1 at [3][4][2] and -1.5 at
        // [7][3][0]. The depth index reaches 2 only from the third lane on, so the grid with nz =
        // 2 may have at most two lanes.
        v[s.NodeGrid[1 + l % (s.NodeCountX - 2)][s.NodeCountY / 2][l % 3].node] = 1.0f;
        v[s.NodeGrid[s.NodeCountX - 2][1 + l % (s.NodeCountY - 2)][0].node] = -0.5f * (l + 1);
        for (std::int64_t i = 0; i < s.NodeCount; ++i) v[i] *= s.DiagonalScale[i];
        b.push_back(v);
    }
    // The solves overwrite their input, so b is kept unchanged for the single runs below.
    std::vector<fparoffloatM> lanes = b;
    float* x[kSolveLanes];
    std::int32_t electrodes[kSolveLanes];
    for (int l = 0; l < kSolveLanes; ++l) electrodes[l] = l;
    // Pointers past count stay uninitialised, so the lane solver must not read them.
    for (int l = 0; l < c.count; ++l) x[l] = lanes[l].data();
    SolveOutcome together[kSolveLanes];
    SolveIterativeLanes(s, x, electrodes, c.count, 0, together);
    for (int l = 0; l < c.count; ++l) {
        fparoffloatM alone = b[l];
        const SolveOutcome own = SolveIterative(s, alone.data(), 0, l);
        EXPECT_TRUE(together[l].converged) << l;
        // The lane run and the single run need not agree bit for bit: the counts may differ by
        // two, and the solutions by 1e-5 of the largest value.
        EXPECT_NEAR(together[l].iterations, own.iterations, 2) << l;
        double largest = 0;
        for (float v : alone) largest = std::max(largest, double(std::fabs(v)));
        for (std::int64_t i = 0; i < s.NodeCount; ++i) ASSERT_NEAR(lanes[l][i], alone[i], 1e-5 * largest) << l << " " << i;
    }
    // Puts the global choice back to the best kernels the processor has, for the tests that run
    // after this one.
    useKernels(avxFmaAvailable() ? avxKernels() : scalarKernels());
}

// The counts cover a full set of lanes, one lane short of full, partly filled sets and a single
// source; each is run with both values of the kernel flag.
INSTANTIATE_TEST_SUITE_P(Grids, SolveLanes,
                         ::testing::Combine(::testing::Values(LanesCase{8, 7, 9, 1.0, kSolveLanes}, LanesCase{9, 8, 9, 1.8, 3},
                                                              LanesCase{9, 8, 9, 1.8, kSolveLanes - 1},
                                                              LanesCase{6, 5, 3, 1.5, kSolveLanes},
                                                              LanesCase{6, 5, 4, 1.5, 1}, LanesCase{5, 4, 2, 1.0, 2}),
                                            ::testing::Bool()));

// The two kernel paths run the same operations in the same order, so a run gives the same bits.
TEST(SolveLanes, ScalarAndVectorPathsGiveTheSameBits) {
    if (!avxFmaAvailable()) GTEST_SKIP() << "no AVX/FMA on this processor";
    std::vector<float> got[2];
    for (int path = 0; path < 2; ++path) {
        useKernels(path == 0 ? scalarKernels() : avxKernels());
        EngineState s = forwardGrid(9, 8, 9, true, 1.5);
        s.SolverTolerance = 1e-12;
        AssembleSystem(s);
        std::vector<fparoffloatM> v(3, test::dipole(s));
        // Changing one entry in the second and third lanes makes all three right-hand sides
        // differ, so values mixed up between lanes would show.
        v[1][5] = 0.25f;
        v[2][s.NodeCount - 7] = -2.0f;
        float* x[3] = {v[0].data(), v[1].data(), v[2].data()};
        const std::int32_t e[3] = {0, 1, 2};
        SolveIterativeLanes(s, x, e, 3, 0);
        for (const auto& f : v) got[path].insert(got[path].end(), f.begin(), f.end());
    }
    useKernels(avxKernels());
    // Exact comparison with no tolerance. A NaN on either path fails too, since NaN equals
    // nothing, not even itself.
    EXPECT_EQ(got[0], got[1]);
}

TEST(SolveLanes, ZeroRightHandSidesLimitsAndWarningsPerLane) {
    EngineState s = forwardGrid(9, 8, 9, true, 1.5);
    s.IterationLimit = 3;
    s.SolverTolerance = 1e-20;
    AssembleSystem(s);
    // The zero lane sits between two working ones: it has to finish at once and stay zero while
    // its neighbours run on to the limit.
    std::vector<fparoffloatM> v = {test::dipole(s), fparoffloatM(static_cast<std::size_t>(s.NodeCount), 0.0f), test::dipole(s)};
    float* x[3] = {v[0].data(), v[1].data(), v[2].data()};
    // Printed one higher, as electrodes 7, 8 and 9. The middle one converges, so its number must
    // be missing from the output.
    const std::int32_t e[3] = {6, 7, 8};
    SolveOutcome out[3];
    testing::internal::CaptureStdout();
    SolveIterativeLanes(s, x, e, 3, 0, out);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(out[0].converged);
    EXPECT_EQ(out[0].iterations, 3);
    EXPECT_TRUE(out[1].converged); // a zero right-hand side needs no iteration
    EXPECT_EQ(out[1].iterations, 0);
    for (float f : v[1]) ASSERT_EQ(f, 0.0f);
    EXPECT_NE(printed.find("electrode 7"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("electrode 8"), std::string::npos) << printed;
    EXPECT_NE(printed.find("electrode 9"), std::string::npos) << printed;
    s.IterationLimit = 0;
    const fparoffloatM fresh = test::dipole(s);
    // Copying into the existing storage keeps x[0] valid, which still points at the data of v[0].
    std::copy(fresh.begin(), fresh.end(), v[0].begin());
    SolveIterativeLanes(s, x, e, 1, 0, out);
    EXPECT_EQ(out[0].iterations, 0);
    for (float f : v[0]) ASSERT_EQ(f, 0.0f);
}

// A first guess: the exact answer ends the run at the first residual test, a near one saves
// iterations and still reaches the answer, and one above the zero start's energy is dropped so the
// run is the one without it, bit for bit; in a lane run and in a single run, on both kernel paths.
TEST(SolveLanes, FirstGuessesSaveIterationsAndAPoorOneIsDropped) {
    for (const bool scalar : {true, false}) {
        useKernels(scalar || !avxFmaAvailable() ? scalarKernels() : avxKernels());
        EngineState s = forwardGrid(9, 8, 9, true, 1.5);
        s.SolverTolerance = 1e-12;
        s.IterationLimit = 2000;
        AssembleSystem(s);
        const fparoffloatM b = test::dipole(s);
        const std::int32_t e[3] = {0, 1, 2};
        // Without a guess.
        std::vector<fparoffloatM> plain(3, b);
        float* px[3] = {plain[0].data(), plain[1].data(), plain[2].data()};
        SolveOutcome plainOut[3];
        SolveIterativeLanes(s, px, e, 3, 0, plainOut);
        // A reference into plain, which later solves must leave alone; they work on copies of b.
        const fparoffloatM& answer = plain[0];
        double largest = 0;
        for (float v : answer) largest = std::max(largest, double(std::fabs(v)));

        fparoffloatM exact = answer, near = answer, poor = answer;
        for (std::size_t i = 0; i < near.size(); ++i) {
            // Five percent too large plus a ripple of up to 1 % of the largest value. With a
            // largest value of 1, an answer of 0.2 becomes 0.21 give or take 0.01.
            near[i] = 1.05f * answer[i] + 0.01f * static_cast<float>(largest) * std::sin(0.7f * i);
            // Conjugate gradients minimise the energy x·Ax/2 - b·x, which is 0 at the zero start.
            // At g times the answer it is (g²/2 - g) times answer·A·answer: 60 for g = -10, so
            // this guess is worse than none, against -0.5 at the answer itself.
            poor[i] = -10.0f * answer[i];
        }
        std::vector<fparoffloatM> lanes(3, b);
        float* lx[3] = {lanes[0].data(), lanes[1].data(), lanes[2].data()};
        const float* guesses[3] = {exact.data(), near.data(), poor.data()};
        SolveOutcome out[3];
        SolveIterativeLanes(s, lx, e, 3, 0, out, guesses);
        // The residual test that accepts the exact guess is counted as one iteration, not zero.
        EXPECT_EQ(out[0].iterations, 1) << scalar;
        EXPECT_LT(out[1].iterations, plainOut[1].iterations) << scalar;
        EXPECT_EQ(out[2].iterations, plainOut[2].iterations) << scalar;
        EXPECT_EQ(lanes[2], plain[2]) << scalar;
        for (int l = 0; l < 2; ++l)
            for (std::size_t i = 0; i < answer.size(); ++i) ASSERT_NEAR(lanes[l][i], answer[i], 1e-5 * largest) << l << " " << i;

        // One source alone, with the same three guesses.
        fparoffloatM alone = b;
        // The single run without a guess is the baseline for the bitwise check below, because a
        // lane run may differ from it in the last bits.
        const SolveOutcome aloneOut = SolveIterative(s, alone.data(), 0, 0);
        for (int g = 0; g < 3; ++g) {
            fparoffloatM x = b;
            const SolveOutcome o = SolveIterative(s, x.data(), 0, 0, 0, guesses[g]);
            if (g == 0) {
                EXPECT_EQ(o.iterations, 1) << scalar;
            } else if (g == 1) {
                EXPECT_LT(o.iterations, aloneOut.iterations) << scalar;
            } else {
                EXPECT_EQ(o.iterations, aloneOut.iterations) << scalar;
                EXPECT_EQ(x, alone) << scalar;
            }
            for (std::size_t i = 0; i < answer.size(); ++i) ASSERT_NEAR(x[i], answer[i], 1e-5 * largest) << g << " " << i;
        }
    }
    useKernels(avxFmaAvailable() ? avxKernels() : scalarKernels());
}

// A window's local system filled from the global element matrices of its free nodes.
TEST(WindowSolver, SolvesTheLocalSystemOfAWindow) {
    EngineState s = test::forwardGrid(11, 11, 11, false);
    elecdrec w;
    w.CentreNode = s.NodeGrid[5][5][5].node;
    // Fills the window's nodes, elements, offsets and LocalSize, all of which are read below, so
    // it has to come first.
    SolveElectrodeWindow(s, w, 3);
    const std::int64_t n = w.LocalSize;
    // The matrix is stored by offset, n values for each: entry (ia, ib) lies at k * n + ia, where
    // k is the position of ib - ia in Offsets. With n = 100, ia = 10 and an offset found at k = 2,
    // that is rows[210].
    fparoffloatM rows(w.Offsets.size() * static_cast<std::size_t>(n), 0.0f);
    std::vector<std::vector<double>> dense(n, std::vector<double>(n, 0.0));
    for (const dpelem& e : w.WindowElements) {
        // A negative GlobalElement encodes index e as -1 - e, so that element 0 can be marked too:
        // -1 stands for 0 and -5 for 4.
        const element& g = s.GridElements[static_cast<std::size_t>(e.GlobalElement < 0 ? -1 - e.GlobalElement : e.GlobalElement)];
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b) {
                const int ia = w.WindowNodes[e.Corners[a]].LocalIndex, ib = w.WindowNodes[e.Corners[b]].LocalIndex;
                // Nodes with a negative LocalIndex have no unknown. Leaving out both their rows
                // and columns amounts to holding their potential at zero.
                if (ia < 0 || ib < 0) continue;
                const std::int32_t k = IndexOfValue(ib - ia, w.Offsets);
                // Neighbouring elements share nodes, so contributions add up. The dense copy takes
                // the same sums, which makes the two matrices equal entry by entry.
                rows[static_cast<std::size_t>(k) * n + ia] += g.Matrix[a * 8 + b];
                dense[ia][ib] += g.Matrix[a * 8 + b];
            }
    }
    fparoffloatM b(static_cast<std::size_t>(n), 0.0f);
    b[static_cast<std::size_t>(n / 2)] = 1.0f;
    b[0] = -0.25f;
    // The reference has to be computed first, since SolveWindowSystem replaces b with its
    // solution.
    const std::vector<double> want = test::denseSolve(dense, std::vector<double>(b.begin(), b.end()));
    const SolveOutcome out = SolveWindowSystem(w, rows.data(), b.data());
    EXPECT_TRUE(out.converged);
    double largest = 0;
    for (double v : want) largest = std::max(largest, std::fabs(v));
    for (std::int64_t i = 0; i < n; ++i) EXPECT_NEAR(b[i], want[i], 1e-4 * largest) << i;
}

} // namespace
} // namespace qv::engine
