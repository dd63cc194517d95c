// Guards the data side of the inversion against wrong data transforms, residuals and misfit sums
// (zero-weight rows still count), reweighting that loses its mean or caps the wrong rows,
// chain-rule factors that are not the derivatives they stand for, a wrong joint chargeability
// block, and sensitivities scaled twice when a later iteration reuses them.
#include "engine/inversion/data_misfit.h"

#include "common/no_value.h"
#include "engine/inversion/model_parameters.h"
#include "inversion_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qv::engine {
namespace {

using test::ModelFixture;
using test::makeModel;

datrec datum(double observed, double response, double weight) {
    datrec d;
    d.Observed = observed;
    d.Response = response;
    d.Weight = weight;
    return d;
}

// Three data in two sources: observed and computed resistances and the job's weights.
void addData(EngineState& s) {
    Source a;
    a.Data = {datum(2.0, 1.0, 1.0), datum(0.5, 0.25, 0.5)};
    Source b;
    b.Data = {datum(3.0, 3.0, 0.0)};
    s.EngineSources = {a, b};
}

double central(const std::function<double(double)>& f, double x, double h) { return (f(x + h) - f(x - h)) / (2 * h); }

TEST(DataTransform, LogarithmicLinLogAndLinear) {
    EngineState s;
    EXPECT_DOUBLE_EQ(DataTransform(s, 0, 0.0), std::log(1e-15));
    EXPECT_DOUBLE_EQ(DataTransform(s, 0, -2.0), std::log(2.0));
    s.SignedData = true;
    s.Inversion.LinLogResistivity = 1.0;
    EXPECT_DOUBLE_EQ(DataTransform(s, 0, -9.0), -std::log(10.0));
    // Far above c a signed reading differs from ln|v| by ln c alone, whatever its sign: signed
    // data whose signs agree are fitted and smoothed on the scale of unsigned ones.
    s.Inversion.LinLogResistivity = 1e-4;
    for (double v : {0.37, -0.37, 52.0, -52.0})
        EXPECT_NEAR(std::fabs(DataTransform(s, 0, v)) - std::log(std::fabs(v)), -std::log(1e-4), 1e-3) << v;
    s.Inversion.LinLogResistivity = NoValue;
    EXPECT_DOUBLE_EQ(DataTransform(s, 0, -9.0), -0.9);
    EXPECT_DOUBLE_EQ(LinLogSlope(123.0, NoValue), 0.1);
    s.Inversion.LinLogChargeability = 2.0;
    EXPECT_DOUBLE_EQ(DataTransform(s, 1, 18.0), 1.0);
}

TEST(Misfit, WeightedMeanSquareOverEveryRowWithPrediction) {
    EngineState s;
    InversionState inv;
    s.JointRun = false;
    addData(s);
    InitDataWeights(s, inv);
    ASSERT_EQ(s.DataCount, 3);
    EXPECT_EQ(inv.DataWeights, (arofdoubleM{1.0, 0.5, 0.0}));
    ComputeResiduals(s, inv);
    EXPECT_FLOAT_EQ(inv.ResidualVector[0], static_cast<float>(std::log(2.0)));
    EXPECT_FLOAT_EQ(inv.ResidualVector[1], static_cast<float>(std::log(2.0)));
    EXPECT_FLOAT_EQ(inv.ResidualVector[2], 0.0f);
    // (ln 2)^2 + (0.5 ln 2)^2 over three rows: the zero-weight row counts in the denominator.
    const double ln2 = std::log(2.0);
    EXPECT_NEAR(ComputeMisfit(s, inv, false), (ln2 * ln2 * 1.25) / 3.0, 1e-12);

    inv.PredictionOn = true;
    inv.PredictedChange = {1.0f, 0.25f, 7.0f}; // the first two rows then fit exactly
    EXPECT_NEAR(ComputeMisfit(s, inv, false), 0.0, 1e-12);
}

TEST(Misfit, JointRunAddsChargeabilityRowsAndCouplingTerm) {
    struct Coupling : MisfitExtraTerms {
        void couplingValues(const EngineState&, const InversionState&, const arofsinglem&, arofsinglem& v) const override {
            v = {3.0f, 4.0f};
        }
        void layerValues(const EngineState&, const InversionState&, const arofsinglem&, arofsinglem& v) const override {
            v = {1.0f};
        }
    } extra;
    EngineState s;
    InversionState inv;
    addData(s);
    s.JointRun = true;
    s.Inversion.LinLogChargeability = 1.0;
    s.Inversion.CrossPushingFactor = 2.0;
    for (Source& src : s.EngineSources)
        for (datrec& d : src.Data) {
            d.ObservedIp = 9.0;
            d.Chargeability = 0.0;
            d.IpWeight = 1.0;
        }
    inv.ExtraTerms = &extra;
    InitDataWeights(s, inv);
    EXPECT_EQ(inv.DatumGroup, (arofintM{0, 0, 0, 1, 1, 1}));
    const double ln2 = std::log(2.0);
    // Six rows; the chargeability rows each miss by log10(10) = 1; coupling 2 x (9 + 16) / 2.
    EXPECT_NEAR(ComputeMisfit(s, inv, false), (ln2 * ln2 * 1.25 + 3.0) / 6.0 + 25.0, 1e-12);
    s.Inversion.LayeredTerm = true;
    s.Inversion.LayeredPushingFactor = 0.5;
    EXPECT_NEAR(ComputeMisfit(s, inv, false), (ln2 * ln2 * 1.25 + 3.0) / 6.0 + 25.0 + 0.5, 1e-12);
}

class Reweighting : public ::testing::Test {
protected:
    void run(const arofsinglem& residuals, const arofdoubleM& base, bool robust, bool capped) {
        s.JointRun = false;
        s.DataCount = static_cast<std::int32_t>(residuals.size());
        s.Inversion.RobustSmoothness = robust;
        s.Inversion.RobustWeighting = capped;
        inv.ResidualVector = residuals;
        inv.DatumBaseWeight = base;
        ReweightData(s, inv);
    }
    EngineState s;
    InversionState inv;
};

TEST_F(Reweighting, BothOptionsOffKeepTheBaseWeights) {
    run({0.5f, -2.0f, 0.0f}, {1.0, 0.25, 3.0}, false, false);
    EXPECT_EQ(inv.DataWeights, (arofdoubleM{1.0, 0.25, 3.0}));
}

TEST_F(Reweighting, RobustFactorsHaveMeanOneOverRowsWithResiduals) {
    const arofsinglem r{0.5f, -0.1f, 0.0f, 2.0f};
    run(r, {1.0, 1.0, 1.0, 1.0}, true, false);
    double mean = 0.0;
    for (int i : {0, 1, 3}) mean += inv.DataWeights[i] / 3.0;
    EXPECT_NEAR(mean, 1.0, 1e-12);
    EXPECT_EQ(inv.DataWeights[2], 1.0); // no residual: factor 1
    // Ratios are those of 1/sqrt(|r| + 0.01).
    EXPECT_NEAR(inv.DataWeights[0] / inv.DataWeights[3], std::sqrt(2.01 / 0.51), 1e-6);
}

TEST_F(Reweighting, AllZeroResidualsKeepBaseWeights) {
    run({0.0f, 0.0f}, {2.0, 0.5}, true, true);
    EXPECT_EQ(inv.DataWeights, (arofdoubleM{2.0, 0.5}));
}

TEST_F(Reweighting, CapOfTheEffectiveWeight) {
    run({1.0f, 0.01f}, {1.0, 4.0}, false, true);
    // S1 = 1 x 1 + 0.01 x 2, S2 = 1 x 1 + 0.1 x sqrt(2); row 0: u = 1 > v = S1/S2, so its weight
    // becomes v; row 1: v = 2/0.01 x S1/S2 is far above u = 4.
    const double ratio = 1.02 / (1.0 + 0.1 * std::sqrt(2.0));
    EXPECT_NEAR(inv.DataWeights[0], ratio, 1e-6);
    EXPECT_NEAR(inv.DataWeights[1], 4.0, 1e-12);
}

TEST_F(Reweighting, JointGroupsAreNormalisedApart) {
    s.JointRun = true;
    s.DataCount = 2;
    s.Inversion.RobustSmoothness = true;
    s.Inversion.RobustWeighting = false;
    inv.ResidualVector = {0.1f, 1.0f, 0.0f, 0.3f};
    inv.DatumBaseWeight = {1.0, 1.0, 1.0, 1.0};
    ReweightData(s, inv);
    EXPECT_NEAR((inv.DataWeights[0] + inv.DataWeights[1]) / 2.0, 1.0, 1e-12);
    EXPECT_EQ(inv.DataWeights[2], 1.0);
    EXPECT_NEAR(inv.DataWeights[3], 1.0, 1e-12); // the only row with a residual in its group
}

// One parameter, one datum: the Jacobian starts as 1, so after the call it holds the product of
// the two factors, which are checked one by one against numerical derivatives.
class ChainRule : public ::testing::Test {
protected:
    void SetUp() override {
        makeModel(f, 1, 1, 1, [](int, int, int) { return 0; });
        f.s.EngineModels[0][0][0][0] = 40.0;
        f.s.EngineModels[1][0][0][0] = 6.0;
        datrec d = datum(1.0, 0.02, 1.0);
        d.IpResponse = 0.0215;
        d.Chargeability = (d.IpResponse - d.Response) / d.IpResponse * 100.0;
        Source src;
        src.Data = {d};
        f.s.EngineSources = {src};
        f.s.Inversion.LinLogChargeability = 1.5;
        f.s.Inversion.ResistivityMin = 1.0;
        f.s.Inversion.ResistivityMax = 1000.0;
        f.s.Inversion.ChargeabilityMin = 0.0;
        f.s.Inversion.ChargeabilityMax = 20.0;
        SetUpBoundedTransforms(f.s, f.inv);
        InitDataWeights(f.s, f.inv);
    }
    void transform() {
        f.s.Jacobian.assign(1, iparoffloatM(1, 1.0f));
        f.inv.JacobianScaled = false;
        TransformDataAndJacobian(f.s, f.inv);
    }
    ModelFixture f;
};

TEST_F(ChainRule, ResistivityFactorsAreTheDerivatives) {
    for (bool limits : {false, true}) {
        SCOPED_TRACE(limits);
        f.s.Inversion.LimitBased = limits;
        const BoundedTransform& r = f.inv.BoundedTransforms[0];
        auto sigma = [&](double y) { return 1.0 / (limits ? BoundedInverse(y, r) : std::exp(y)); };
        const double y = limits ? BoundedForward(40.0, r) : std::log(40.0);
        transform();
        EXPECT_NEAR(f.inv.ParamFactors[0], central(sigma, y, 1e-5), 1e-6 * std::fabs(central(sigma, y, 1e-5)));
        EXPECT_NEAR(f.inv.DataFactors[0], central([](double v) { return std::log(v); }, 0.02, 1e-8), 1e-3);
        EXPECT_FLOAT_EQ(f.s.Jacobian[0][0], f.inv.DataFactors[0] * f.inv.ParamFactors[0]);
    }
    f.s.SignedData = true;
    f.s.Inversion.LinLogResistivity = 0.01;
    f.s.Inversion.LimitBased = false;
    transform();
    EXPECT_NEAR(f.inv.DataFactors[0], central([&](double v) { return DataTransform(f.s, 0, v); }, 0.02, 1e-7), 1e-4);
}

TEST_F(ChainRule, ChargeabilityFactorsCarryThePerCentBetweenThem) {
    f.s.DataKind = 1;
    const double rho = 40.0, V = 0.02, Vip = 0.0215;
    const double c = f.s.Inversion.LinLogChargeability;
    for (bool limits : {false, true}) {
        SCOPED_TRACE(limits);
        f.s.Inversion.LimitBased = limits;
        const BoundedTransform& r = f.inv.BoundedTransforms[1];
        // sigma = (1 - m/100)/rho; the parameter factor is 100 dsigma/dy.
        auto sigma = [&](double y) { return (1.0 - (limits ? BoundedInverse(y, r) : LinLogInverse(y, c)) / 100.0) / rho; };
        const double y = limits ? BoundedForward(6.0, r) : LinLogForward(6.0, c);
        transform();
        const double dSigma = central(sigma, y, 1e-6);
        EXPECT_NEAR(f.inv.ParamFactors[0], 100.0 * dSigma, 1e-6 * std::fabs(100.0 * dSigma));
        // The data factor is dT(M)/dV_IP / 100 with M = 100 (1 - V/V_IP).
        auto transformed = [&](double vip) { return LinLogForward(100.0 * (1.0 - V / vip), c); };
        const double dData = central(transformed, Vip, 1e-9);
        EXPECT_NEAR(f.inv.DataFactors[0], dData / 100.0, 1e-5 * std::fabs(dData / 100.0));
    }
}

// Two parameters, two data; raw sensitivities J[p][d] = p + 1 + d / 10.
class Scaling : public ::testing::Test {
protected:
    void SetUp() override {
        makeModel(f, 2, 1, 1, [](int i, int, int) { return i; });
        Source src;
        src.Data = {datum(1.0, 0.5, 1.0), datum(1.0, 0.25, 1.0)};
        f.s.EngineSources = {src};
        InitDataWeights(f.s, f.inv);
        f.s.Jacobian = raw();
    }
    static ipararoffloatM raw() { return {iparoffloatM{1.0f, 1.1f}, iparoffloatM{2.0f, 2.1f}}; }
    void expectScaledFromRaw() {
        const ipararoffloatM r = raw();
        for (int p = 0; p < 2; ++p)
            for (int d = 0; d < 2; ++d)
                EXPECT_EQ(f.s.Jacobian[p][d], r[p][d] * f.inv.DataFactors[d] * f.inv.ParamFactors[p]) << p << " " << d;
    }
    ModelFixture f;
};

TEST_F(Scaling, LaterIterationsScaleRawValuesOnce) {
    f.s.Inversion.StopAtMaxIterations = false; // the run goes on past M17 = 2 iterations without new sensitivities
    f.s.Inversion.MaxIterations = 2;
    f.inv.IterationNo = 2;
    TransformDataAndJacobian(f.s, f.inv);
    expectScaledFromRaw();
    EXPECT_TRUE(f.inv.RawJacobianKept);

    for (int iteration = 3; iteration <= 4; ++iteration) {
        f.inv.IterationNo = iteration;
        f.s.EngineSources[0].Data[0].Response *= 2.0; // new responses give new factors
        f.s.EngineModels[0][1][0][0] *= 3.0;
        TransformDataAndJacobian(f.s, f.inv);
        expectScaledFromRaw();
    }
}

TEST_F(Scaling, NoRawCopyWhileEveryUpdateComputesNewSensitivities) {
    f.inv.IterationNo = 1; // M19 on and IterationNo < M17: the next forward run recomputes them
    TransformDataAndJacobian(f.s, f.inv);
    expectScaledFromRaw();
    EXPECT_FALSE(f.inv.RawJacobianKept);
    EXPECT_TRUE(f.inv.RawJacobian.empty());
    EXPECT_THROW(TransformDataAndJacobian(f.s, f.inv), std::logic_error);
}

TEST(JointScaling, ResistivityColumnsSeeTheChargeabilityRowsUnlessReduced) {
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        ModelFixture f;
        makeModel(f, 1, 1, 1, [](int, int, int) { return 0; });
        f.s.JointRun = true;
        f.s.JointBlocks = reduced;
        f.s.Inversion.LinLogChargeability = 1.0;
        datrec d = datum(1.0, 0.01, 1.0);
        d.IpResponse = 0.0125;
        d.Chargeability = 20.0;
        d.ObservedIp = 20.0;
        d.IpWeight = 1.0;
        Source src;
        src.Data = {d};
        f.s.EngineSources = {src};
        InitDataWeights(f.s, f.inv);
        if (reduced) f.s.Jacobian = {iparoffloatM{2.0f}, iparoffloatM{3.0f}};
        else f.s.Jacobian = {iparoffloatM{2.0f, 0.0f}, iparoffloatM{0.0f, 3.0f}};

        TransformDataAndJacobian(f.s, f.inv); // kind 0 of a joint run: factors only
        EXPECT_EQ(f.s.Jacobian[0][0], 2.0f);
        f.s.DataKind = 1;
        TransformDataAndJacobian(f.s, f.inv);
        f.s.DataKind = 0;
        const auto& df = f.inv.DataFactors;
        const auto& pf = f.inv.ParamFactors;
        ASSERT_EQ(df.size(), 2u);
        ASSERT_EQ(pf.size(), 2u);
        EXPECT_EQ(f.s.Jacobian[0][0], 2.0f * df[0] * pf[0]);
        if (reduced) {
            EXPECT_EQ(f.s.Jacobian[1][0], 3.0f * df[1] * pf[1]);
        } else {
            // The chargeability block scales its raw sensitivity; the resistivity column's
            // chargeability row gets 100 (J_IP (1 - m/100) - J_DC IP/DC) = 100 (3 x 0.95 - 2 x 1.25)
            // = 35 (m = 5) with the chargeability row's data factor and the resistivity factor.
            EXPECT_EQ(f.s.Jacobian[1][1], 3.0f * df[1] * pf[1]);
            EXPECT_NEAR(f.s.Jacobian[0][1], 35.0f * df[1] * pf[0], 1e-5 * std::fabs(35.0f * df[1] * pf[0]));
            EXPECT_EQ(f.s.Jacobian[1][0], 0.0f);
        }
    }
}

} // namespace
} // namespace qv::engine
