// Guards the regularised normal-equation solve against a solution that differs from a dense solve
// of the same operator (data, regularisation, step factors, coupling and layered terms), a wrong
// data product with "Reduced IP", results that change with the number of workers, a zero
// right-hand side that iterates, and progress lines at the wrong iterations.
#include "engine/inversion/normal_equations.h"

#include "engine/frame/worker_pool.h"
#include "engine/inversion/inversion_run.h"
#include "engine/inversion/regularisation.h"
#include "engine/inversion/roughness_operator.h"
#include "inversion_fixture.h"
#include "tests/engine/forward/forward_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace qv::engine {
namespace {

using test::ModelFixture;
using test::cellPerParam;
using test::denseSolve;
using test::makeModel;

using Dense = std::vector<std::vector<double>>;

// The result is transposed: each sparse row belongs to a parameter and its indices name equations,
// so d[e] is the full row of equation e over the parameters. Entries that share an index are added
// up.
Dense sparseDense(const SparseRows& B) { // [index][row]
    Dense d(B.indexCount(), std::vector<double>(B.rowCount(), 0.0));
    for (std::size_t r = 0; r < B.rowCount(); ++r)
        for (const SparsePair& q : B.row(r)) d[static_cast<std::size_t>(q.Index)][r] += q.Value;
    return d;
}

struct OperatorCase {
    const char* name;
    int method;      // M8; 2 has no roughness
    bool limits;     // M11 with reduced step factors
    bool joint;      // coupling term
    bool reducedIp;  // "Reduced IP": each parameter block sees its own data block
    bool layered;    // M2
};

class NormalEquations : public ::testing::TestWithParam<OperatorCase> {
protected:
    // A 3 x 2 x 3 model, one parameter per cell, and a Jacobian of pseudo-random entries.
    void build(const OperatorCase& c, int dataCount = 40) {
        // One parameter per cell gives P = 18, so a joint run solves for n = 36 unknowns.
        makeModel(f, 3, 2, 3, cellPerParam(2, 3));
        EngineState& s = f.s;
        InversionState& inv = f.inv;
        s.JointRun = c.joint;
        s.JointBlocks = c.reducedIp;
        s.Inversion.Method = c.method;
        s.Inversion.LimitBased = c.limits;
        s.Inversion.LayeredTerm = c.layered;
        s.Inversion.LayeredTopLayersOff = 0;
        s.Inversion.LayeredWindowSize = 1;
        s.Inversion.LayeredPushingFactor = 0.3;
        s.Inversion.CrossPushingFactor = 0.7;
        s.Inversion.Norm = 1;
        s.ModelPaddingXY = 1;
        s.DataCount = dataCount;
        P = static_cast<std::size_t>(s.ParameterCount);
        n = P * (c.joint ? 2 : 1);
        // Jacobian is stored by parameter, s.Jacobian[l][i]. In a plain joint run a column covers
        // both data blocks, 80 entries for 40 data; with "Reduced IP" it holds just the 40 of its
        // own kind.
        const std::size_t m = static_cast<std::size_t>(dataCount) * (c.joint && !c.reducedIp ? 2 : 1);
        s.Jacobian.assign(n, iparoffloatM(m, 0.0f));
        // The entries come from a formula and not from a random generator, so each run of the test
        // solves the same system.
        for (std::size_t l = 0; l < n; ++l)
            for (std::size_t i = 0; i < m; ++i)
                s.Jacobian[l][i] = static_cast<float>(std::sin(0.37 * l * l + 1.9 * i + 0.1 * l * i));

        // The same rule as in the inversion: methods 2 and 3 have no roughness, and
        // BuildRoughnessOperator below is skipped for them.
        inv.RoughnessOn = c.method != 2 && c.method != 3;
        inv.CurrentFactor = 0.4;
        inv.ParamVector.resize(n);
        inv.ParamWeights.resize(n);
        inv.FreeMask.resize(n);
        for (std::size_t p = 0; p < n; ++p) {
            inv.ParamVector[p] = static_cast<float>(std::sin(0.9 * p) + 0.1 * p);
            inv.ParamWeights[p] = static_cast<float>(0.8 + 0.03 * p);
            // With limits the factors repeat as 1, 0.833, 0.667 over p. Unequal factors are needed
            // to notice one that is missing or applied on the wrong side.
            inv.FreeMask[p] = c.limits ? static_cast<float>(1.0 - 0.5 * ((p * 7) % 3) / 3.0) : 1.0f;
        }
        inv.IterationStartParams = inv.ParamVector;
        inv.ReferenceParams.assign(n, 0.2f);
        inv.EdgeParamFlags.assign(P, 0);
        if (inv.RoughnessOn) BuildRoughnessOperator(s, inv);
        ComputeRegularisationGradient(s, inv);
        // The run works on this fixture's state and not on a copy: tests change the Jacobian and
        // the pool after build and expect the solver to see it.
        run = std::make_unique<InversionRun>(s, inv);
        // The order matters: the cross-gradient Jacobian is built on the neighbour lists, and
        // scaling changes that Jacobian in place.
        if (c.joint) {
            BuildCouplingNeighbours(s, inv, run->Terms.Coupling);
            BuildCrossGradientJacobian(s, run->Terms.Coupling, inv.ParamVector.data());
            ScaleCouplingJacobian(inv, run->Terms.Coupling);
        }
        if (c.layered) {
            SetUpLayerTerm(s, run->Terms.Layers);
            BuildLayerJacobian(run->Terms.Layers, inv.ParamVector.data());
        }
    }

    // The dense operator, column by column, from its definition: F J^T J F + R F + M35 F B^T B F
    // + M4 S M D^T D M S; R from the regularisation's own product on unit vectors.
    Dense denseOperator() {
        // This repeats the operator in double precision and without the solver's own products,
        // apart from the regularisation, so an error in the data, coupling or layered products
        // cannot cancel out.
        const EngineState& s = f.s;
        InversionState& inv = f.inv;
        const std::size_t D = static_cast<std::size_t>(s.DataCount);
        const bool blocks = s.JointRun && s.JointBlocks;
        const std::size_t rows = blocks ? 2 * D : s.Jacobian[0].size();
        // Gives the Jacobian as one matrix over all data rows. With separate blocks, D = 40 and P
        // = 18, parameter 20 reads row 45 from entry 5 of its column and gets 0 for row 5, which
        // belongs to the other kind.
        auto J = [&](std::size_t i, std::size_t l) -> double {
            if (!blocks) return s.Jacobian[l][i];
            const bool second = l >= P;
            if ((i >= D) != second) return 0.0;
            return s.Jacobian[l][i - (second ? D : 0)];
        };
        const std::vector<double> F(inv.FreeMask.begin(), inv.FreeMask.end());
        const std::vector<double> S(inv.ParamWeights.begin(), inv.ParamWeights.end());
        Dense A(n, std::vector<double>(n, 0.0));
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b) {
                double sum = 0.0;
                for (std::size_t i = 0; i < rows; ++i) sum += J(i, a) * J(i, b);
                A[a][b] = F[a] * sum * F[b];
            }
        // Feeding in the unit vector scaled by F[b] yields column b of R F. No factor F[a] is
        // applied to the result, so with unequal step factors this part need not be symmetric.
        for (std::size_t b = 0; b < n; ++b) {
            std::vector<float> unit(n, 0.0f), out(n);
            unit[b] = static_cast<float>(F[b]);
            RegularisationProduct(s, inv, unit.data(), n, inv.CurrentFactor, out.data());
            for (std::size_t a = 0; a < n; ++a) A[a][b] += out[a];
        }
        // Adds weight · G B^T B G with G = diag(g), one equation at a time; row[a] is the
        // derivative of that equation with respect to parameter a.
        auto addGaussNewton = [&](const SparseRows& B, double weight, const std::vector<double>& g) {
            const Dense d = sparseDense(B);
            for (const auto& row : d)
                for (std::size_t a = 0; a < n; ++a)
                    for (std::size_t b = 0; b < n; ++b) A[a][b] += weight * g[a] * row[a] * row[b] * g[b];
        };
        // The coupling Jacobian has already been through ScaleCouplingJacobian in build, so F
        // alone is applied here. The layer Jacobian was not scaled there and takes S and F
        // together.
        if (s.JointRun) addGaussNewton(run->Terms.Coupling.Jacobian, s.Inversion.CrossPushingFactor, F);
        if (s.Inversion.LayeredTerm) {
            std::vector<double> g(n);
            for (std::size_t p = 0; p < n; ++p) g[p] = S[p] * F[p];
            addGaussNewton(run->Terms.Layers.Jacobian, s.Inversion.LayeredPushingFactor, g);
        }
        return A;
    }

    // A smooth, non-zero vector that is the same in each run; it need not come from data, because
    // the test is about the operator.
    arofsinglem rightHandSide() const {
        arofsinglem b(n);
        for (std::size_t p = 0; p < n; ++p) b[p] = static_cast<float>(std::cos(1.1 * p) * 3.0);
        return b;
    }

    ModelFixture f;
    std::unique_ptr<InversionRun> run;
    // P counts the parameters of one kind, n all unknowns: n = 2 P in a joint run, otherwise n =
    // P.
    std::size_t P = 0, n = 0;
};

TEST_P(NormalEquations, SolutionMatchesADenseSolveOfTheSameOperator) {
    build(GetParam());
    const arofsinglem b = rightHandSide();
    const auto expected = denseSolve(denseOperator(), std::vector<double>(b.begin(), b.end()));
    arofsinglem x;
    ::testing::internal::CaptureStdout();
    // The solve may take up to 70 iterations. Its output is captured so that progress lines stay
    // out of the test log.
    SolveNormalEquations(*run, b, 70, x);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(x.size(), n);
    double err = 0.0, norm = 0.0;
    for (std::size_t p = 0; p < n; ++p) {
        err += (x[p] - expected[p]) * (x[p] - expected[p]);
        norm += expected[p] * expected[p];
    }
    // The error is measured over the whole vector relative to the dense solution, so small entries
    // are not judged by their own size; the solver returns float32 while the reference is double.
    EXPECT_LT(std::sqrt(err / norm), 2e-3);
}

// The terms are switched on alone and in combination, so the name of a failing case points to the
// term, or the pair of terms, that went wrong.
INSTANTIATE_TEST_SUITE_P(
    Operators, NormalEquations,
    ::testing::Values(OperatorCase{"DampingOnly", 2, false, false, false, false},
                      OperatorCase{"Roughness", 1, false, false, false, false},
                      OperatorCase{"RoughnessWithStepFactors", 4, true, false, false, false},
                      OperatorCase{"JointWithCoupling", 1, false, true, false, false},
                      OperatorCase{"JointReducedIpWithStepFactors", 0, true, true, true, false},
                      OperatorCase{"LayeredTerm", 1, true, false, false, true},
                      OperatorCase{"JointLayered", 1, false, true, false, true}),
    [](const ::testing::TestParamInfo<OperatorCase>& info) { return std::string(info.param.name); });

// A TEST_F has no parameter to read, so these tests pass build a case of their own instead of
// calling GetParam.
class NormalEquationsPlain : public NormalEquations {};

TEST_F(NormalEquationsPlain, ReducedIpDataProductKeepsTheBlocksApart) {
    build({"", 2, false, true, true, false}, 24);
    arofsinglem y(n), z;
    for (std::size_t l = 0; l < n; ++l) y[l] = static_cast<float>(1.0 + 0.5 * l);
    JacobianTimesVector(*run, y.data(), z);
    const std::size_t D = 24;
    ASSERT_EQ(z.size(), 2 * D);
    for (std::size_t i = 0; i < 2 * D; ++i) {
        double expected = 0.0;
        // Row 30 with D = 24 belongs to the second block: it sums over parameters 18 to 35 and
        // reads entry 30 % 24 = 6 of their columns.
        const std::size_t first = i < D ? 0 : P;
        for (std::size_t l = first; l < first + P; ++l) expected += y[l] * f.s.Jacobian[l][i % D];
        EXPECT_NEAR(z[i], expected, 1e-4 * (1.0 + std::fabs(expected))) << i;
    }
}

TEST_F(NormalEquationsPlain, AnyNumberOfWorkersGivesTheSameBits) {
    build({"", 1, true, true, false, true}, 1000); // long columns: several row blocks per worker count
    const arofsinglem b = rightHandSide();
    std::vector<arofsinglem> results;
    for (int workers : {0, 1, 3, 8}) {
        WorkerPool pool(workers);
        // The pool lives for one pass of the loop, so the pointer is cleared again before the pool
        // is destroyed.
        f.s.Pool = &pool;
        arofsinglem x;
        ::testing::internal::CaptureStdout();
        SolveNormalEquations(*run, b, 30, x);
        ::testing::internal::GetCapturedStdout();
        results.push_back(x);
        f.s.Pool = nullptr;
    }
    // Float addition depends on its order, so equal bits require sums that are split and combined
    // the same way for any worker count. All four solves use the same run, so nothing left by an
    // earlier solve may change a later one either.
    for (std::size_t r = 1; r < results.size(); ++r)
        for (std::size_t p = 0; p < n; ++p) ASSERT_EQ(results[r][p], results[0][p]) << "run " << r << " entry " << p;
}

TEST_F(NormalEquationsPlain, ZeroRightHandSideReturnsZerosWithoutIterating) {
    build({"", 1, false, false, false, false});
    // x starts with the wrong size and non-zero content, so the solve must resize and overwrite it
    // even when there is nothing to compute.
    arofsinglem x(3, 5.0f);
    ::testing::internal::CaptureStdout();
    SolveNormalEquations(*run, arofsinglem(n, 0.0f), 70, x);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(x.size(), n);
    for (float v : x) EXPECT_EQ(v, 0.0f);
}

TEST_F(NormalEquationsPlain, ConvergedSolveStillRunsSixteenIterations) {
    // A well-conditioned operator converges within a few iterations; the solve goes on to 16 and
    // shows its progress at 4, 8, 12 and 16 of 70.
    build({"", 2, false, false, false, false});
    // Scaling the Jacobian by 0.2 shrinks J^T J to 0.04 of its size, so the damping dominates. It
    // has to happen before denseOperator, which reads the same Jacobian.
    for (auto& column : f.s.Jacobian)
        for (float& v : column) v *= 0.2f;
    const arofsinglem b = rightHandSide();
    const auto expected = denseSolve(denseOperator(), std::vector<double>(b.begin(), b.end()));
    arofsinglem x;
    ::testing::internal::CaptureStdout();
    SolveNormalEquations(*run, b, 70, x);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The percentages are iteration / 70 rounded to the nearest whole number: 4 gives 5.7 -> 6, 8
    // gives 11.4 -> 11, 12 gives 17.1 -> 17 and 16 gives 22.9 -> 23. The text must end there,
    // which shows that the solve stopped before iteration 20.
    EXPECT_EQ(out, "[[status]Solve system  6 %\r\n[[status]Solve system  11 %\r\n"
                   "[[status]Solve system  17 %\r\n[[status]Solve system  23 %\r\n");
    // The iterations after convergence must not disturb the solution, so here each entry is
    // checked on its own and more tightly than in the parameterised test.
    for (std::size_t p = 0; p < n; ++p) EXPECT_NEAR(x[p], expected[p], 1e-4 * (1.0 + std::fabs(expected[p])));
}

} // namespace
} // namespace qv::engine
