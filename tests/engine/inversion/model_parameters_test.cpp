// Guards the parameterisation against transforms that do not invert (LinLog, bounded at and past
// its limits), wrong slopes of the bounded transform, lost or misordered parameter cells, wrong
// uniform-model means and clamps, misplaced halves of joint runs, a wrong right-hand side case,
// settings that would divide by zero later, and a stop file that is missed or deleted.
#include "engine/inversion/model_parameters.h"

#include "common/no_value.h"
#include "inversion_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace qv::engine {
namespace {

using test::ModelFixture;
using test::makeModel;

struct LinLogCase {
    double x, c, y;
};

TEST(LinLog, ForwardValuesAndRoundTrips) {
    const LinLogCase cases[] = {
        {-5.0, 1.0, -std::log10(6.0)}, {0.0, 1.0, 0.0},         {20.0, 1.0, std::log10(21.0)},
        {1e-3, 2.0, std::log10(1.0005)}, {3.0, NoValue, 0.3},     {-40.0, NoValue, -4.0},
        {250.0, 0.01, std::log10(25001.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(LinLogForward(c.x, c.c), c.y, 1e-12);
        // The allowed error grows with |x| because the inverse raises ten to a power: at x = 250
        // it is about 2.5e-7, near zero 1e-9.
        EXPECT_NEAR(LinLogInverse(LinLogForward(c.x, c.c), c.c), c.x, 1e-9 * (1.0 + std::fabs(c.x)));
    }
}

class BoundedResistivity : public ::testing::Test {
protected:
    // Limits 1 and 1000 with the logarithmic flag set, so the transform works on ln x between l =
    // 0 and u = 6.908.
    void SetUp() override { SetUpBoundedTransform(r, 1.0, 1000.0, true, 1.0); }
    BoundedTransform r;
    const double l = 0.0, u = std::log(1000.0);
    // Scale from its definition: the points one fifth inside the limits map to +-artanh(0.54).
    double scale() const { return 0.6 * (u - l) / (2.0 * std::atanh(0.54)); }
};

// The forward transform is Offset + Scale · artanh(0.9 t), where t runs from -1 to 1 between the
// limits in ln x. The geometric middle sqrt(1000) has t = 0 and lands on Offset; the limits have t
// = ±1 and stay finite because of the factor 0.9. One fifth inside a limit t is 0.6, hence the
// 0.54 in scale().
TEST_F(BoundedResistivity, RecordMapsMidPointAndLimits) {
    EXPECT_NEAR(r.Lower, l, 1e-12);
    EXPECT_NEAR(r.Upper, u, 1e-12);
    EXPECT_NEAR(r.Scale, scale(), 1e-12);
    EXPECT_NEAR(r.Offset, (u + l) / 2.0, 1e-12);
    EXPECT_NEAR(BoundedForward(std::sqrt(1000.0), r), r.Offset, 1e-12);
    EXPECT_NEAR(BoundedForward(1000.0, r), r.Offset + scale() * std::atanh(0.9), 1e-9);
    EXPECT_NEAR(BoundedForward(1.0, r), r.Offset - scale() * std::atanh(0.9), 1e-9);
}

// The artanh argument 0.9 t reaches 1 when ln x lies (u - l)/18 beyond a limit, and it is cut at
// 0.9999 before that. At 0.99 of this distance the argument is 0.9 · 1.11 = 0.999, still below the
// cut; at 1.01 it would be 1.001, so the clamp must act.
TEST_F(BoundedResistivity, ClampOnlyBeyondAnEighteenthOfTheRange) {
    const double clampTop = r.Offset + r.Scale * std::atanh(0.9999);
    const double widen = (u - l) / 18.0;
    EXPECT_LT(BoundedForward(std::exp(u + 0.99 * widen), r), clampTop);
    EXPECT_DOUBLE_EQ(BoundedForward(std::exp(u + 1.01 * widen), r), clampTop);
    EXPECT_DOUBLE_EQ(BoundedForward(1e9, r), clampTop);
    EXPECT_DOUBLE_EQ(BoundedForward(std::exp(l - 1.01 * widen), r), r.Offset - r.Scale * std::atanh(0.9999));
}

TEST_F(BoundedResistivity, RoundTripsInsideTheWidenedRange) {
    // 0.8 and 1300 lie outside the limits but inside the widened range, which runs from about 0.68
    // to 1468, so they must come back unclamped.
    for (double x : {1.0, 1.0000001, 2.0, 31.6227766, 500.0, 999.999, 1000.0, 0.8, 1300.0}) {
        SCOPED_TRACE(x);
        // Dividing by x makes this a relative error, equally strict at 0.8 and at 1300.
        EXPECT_NEAR(BoundedInverse(BoundedForward(x, r), r) / x, 1.0, 1e-9);
    }
    // Any parameter maps back into the limits widened by (u - l)/18.
    for (double y : {-1e3, -40.0, 40.0, 1e3}) {
        // The inverse goes through tanh, which stays within ±1, so even y = 1000 ends at t =
        // 1/0.9, which is u + (u - l)/18.
        const double t = std::log(BoundedInverse(y, r));
        EXPECT_GE(t, l - (u - l) / 18.0 - 1e-9);
        EXPECT_LE(t, u + (u - l) / 18.0 + 1e-9);
    }
}

// The slope is d ln x / dy, yet BoundedInverseSlope takes ln x and not y. The central difference
// steps y by h on both sides and compares in ln x.
TEST_F(BoundedResistivity, InverseSlopeMatchesNumericalDerivative) {
    for (double x : {1.5, 31.6, 400.0, 990.0}) {
        SCOPED_TRACE(x);
        const double y = BoundedForward(x, r), h = 1e-5;
        const double numeric = (std::log(BoundedInverse(y + h, r)) - std::log(BoundedInverse(y - h, r))) / (2 * h);
        EXPECT_NEAR(BoundedInverseSlope(r, std::log(x)), numeric, 1e-7 * (1.0 + std::fabs(numeric)));
    }
}

TEST(BoundedChargeability, RoundTripsAtTheLimitsAndBetween) {
    BoundedTransform r;
    // With the flag false the limits go through LinLog with c = 1 instead of ln, so 0 and 20
    // become 0 and log10(21). This allows a lower limit of 0, which has no logarithm.
    SetUpBoundedTransform(r, 0.0, 20.0, false, 1.0);
    EXPECT_NEAR(r.Upper, std::log10(21.0), 1e-12);
    // -0.1 and 21 lie beyond the limits but within one eighteenth of the transformed range, which
    // reaches from about -0.18 to 23.9. The error is absolute because m = 0 rules out a relative
    // one.
    for (double m : {0.0, 0.001, 7.5, 19.99, 20.0, -0.1, 21.0}) {
        SCOPED_TRACE(m);
        EXPECT_NEAR(BoundedInverse(BoundedForward(m, r), r), m, 1e-9);
    }
}

TEST(ParamCells, CellsInMapOrderAndEmptyMap) {
    ModelFixture f;
    // Parameter 1 takes the cells with k = 1, parameter 0 the rest; one cell is not inverted.
    makeModel(f, 2, 2, 2, [](int i, int j, int k) { return i == 1 && j == 1 && k == 1 ? -1 : k; });
    ASSERT_EQ(f.s.ParameterCount, 2);
    // The vectors are compared element by element, so the order counts as well as the content: i
    // varies slowest and k fastest.
    const std::vector<CellIndex> zero{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
    const std::vector<CellIndex> one{{0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
    EXPECT_EQ(f.inv.ParamCells[0], zero);
    EXPECT_EQ(f.inv.ParamCells[1], one);

    // With -1 in each cell nothing is inverted; both conversions must still run and leave empty
    // vectors.
    ModelFixture none;
    makeModel(none, 2, 3, 2, [](int, int, int) { return -1; });
    EXPECT_EQ(none.s.ParameterCount, 0);
    EXPECT_TRUE(none.inv.ParamCells.empty());
    ModelToParameters(none.s, none.inv);
    OtherKindToParameters(none.s, none.inv);
    EXPECT_TRUE(none.inv.ParamVector.empty());
    EXPECT_TRUE(none.inv.OtherKindParams.empty());
}

// -1 is the lowest legal entry and marks a cell that is not inverted, so -2 must throw. Index 8
// would need nine parameters, one more than the eight cells of a 2 x 2 x 2 model.
TEST(ParamCells, RefusesEntriesBelowMinusOneAndMoreParametersThanCells) {
    ModelFixture f;
    EXPECT_THROW(makeModel(f, 2, 2, 2, [](int i, int, int) { return i == 1 ? -2 : 0; }), InversionError);
    ModelFixture g;
    EXPECT_THROW(makeModel(g, 2, 2, 2, [](int, int, int) { return 8; }), InversionError);
}

TEST(UniformModels, GeometricMeansClampsAndBothKinds) {
    ModelFixture f;
    // Parameter i owns the two cells along k at that i, so each pair of values below is averaged
    // into one.
    makeModel(f, 2, 1, 2, [](int i, int, int) { return i; });
    auto& rho = f.s.EngineModels[0];
    auto& ip = f.s.EngineModels[1];
    rho[0][0] = {10.0, 1000.0};   // parameter 0: mean of ln gives 100
    rho[1][0] = {1e12, 1e12};     // parameter 1: ln 1e12 = 27.6 is clamped to 20
    ip[0][0] = {2.0, 8.0};        // LinLog (c = 1) mean: log10(sqrt(27)) -> sqrt(27) - 1
    ip[1][0] = {-3.0, -3.0};      // below the chargeability limit 0
    f.s.JointRun = true;
    f.s.Inversion.LinLogChargeability = 1.0;
    // The upper limit is raised above exp(20) = 4.85e8; otherwise it would hide the clamp of the
    // logarithm at 20.
    f.s.Inversion.ResistivityMax = 1e10;
    UniformParamModels(f.s, f.inv);
    // The resistivity mean passes through float32 before exp.
    const double hundred = std::exp(static_cast<double>(static_cast<float>(std::log(100.0))));
    EXPECT_DOUBLE_EQ(rho[0][0][0], hundred);
    EXPECT_DOUBLE_EQ(rho[0][0][1], hundred);
    EXPECT_NEAR(hundred, 100.0, 1e-5);
    EXPECT_NEAR(rho[1][0][0], std::exp(20.0), 1e-3);
    EXPECT_NEAR(ip[0][0][1], std::sqrt(27.0) - 1.0, 1e-9);
    EXPECT_EQ(ip[1][0][0], 0.0);

    f.s.Inversion.ResistivityMax = 10000.0; // then the upper limit applies
    // The first call overwrote these cells with exp(20), so the input is set again. The clamp
    // gives exp(20) once more, and the limit then cuts it to 10000.
    rho[1][0] = {1e12, 1e12};
    UniformParamModels(f.s, f.inv);
    EXPECT_EQ(rho[1][0][1], 10000.0);

    // A single zero cell is enough to throw, since its logarithm would spoil the mean of the whole
    // parameter.
    rho[0][0][1] = 0.0;
    EXPECT_THROW(UniformParamModels(f.s, f.inv), InversionError);
}

TEST(ModelToParameters, PlainBoundedAndJointHalves) {
    ModelFixture f;
    makeModel(f, 3, 1, 1, [](int i, int, int) { return i; });
    for (int i = 0; i < 3; ++i) {
        f.s.EngineModels[0][i][0][0] = 10.0 * (i + 1);
        f.s.EngineModels[1][i][0][0] = 2.0 * i;
    }
    f.s.Inversion.LinLogChargeability = 1.0;
    f.s.JointRun = true;
    ModelToParameters(f.s, f.inv);
    // In a joint run the vector holds both kinds, ln resistivity in entries 0 to 2 and LinLog
    // chargeability in 3 to 5. For p = 1 these are ln 20 in entry 1 and log10(3) in entry 4.
    ASSERT_EQ(f.inv.ParamVector.size(), 6u);
    for (int p = 0; p < 3; ++p) {
        // Exact equality holds because the expected value is computed in double and rounded to
        // float32 once, like the stored parameter.
        EXPECT_EQ(f.inv.ParamVector[p], static_cast<float>(std::log(10.0 * (p + 1))));
        EXPECT_EQ(f.inv.ParamVector[3 + p], static_cast<float>(std::log10(1.0 + 2.0 * p)));
    }
    // Outside a joint run the kind that is not being inverted goes to OtherKindParams; here that
    // is chargeability, and cell 2 holds 4, giving log10(5).
    f.s.JointRun = false;
    OtherKindToParameters(f.s, f.inv);
    EXPECT_EQ(f.inv.OtherKindParams[2], static_cast<float>(std::log10(5.0)));
    // A survey without chargeability sends that model empty: no cell to read, parameters 0.
    f.s.EngineModels[1].clear();
    OtherKindToParameters(f.s, f.inv);
    EXPECT_EQ(f.inv.OtherKindParams, (arofsinglem{0.0f, 0.0f, 0.0f}));

    f.s.Inversion.LimitBased = true;
    // The transforms must exist before ModelToParameters runs, because with LimitBased on it maps
    // each resistivity through BoundedTransforms[0].
    SetUpBoundedTransforms(f.s, f.inv);
    ModelToParameters(f.s, f.inv);
    // The vector held six entries after the joint run; it must shrink to the three of a single
    // kind.
    ASSERT_EQ(f.inv.ParamVector.size(), 3u);
    EXPECT_EQ(f.inv.ParamVector[1], static_cast<float>(BoundedForward(20.0, f.inv.BoundedTransforms[0])));
}

TEST(ColumnNorms, SumOfSquaresPerColumn) {
    EngineState s;
    InversionState inv;
    // The lengths cover an empty column, whose norm is 0, and lengths on and off a multiple of
    // four.
    for (int n : {0, 3, 4, 9, 21}) {
        iparoffloatM column(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) column[i] = 0.25f * static_cast<float>(i % 7) - 0.5f;
        s.Jacobian.push_back(column);
    }
    ComputeColumnNorms(s, inv);
    ASSERT_EQ(inv.ColumnNorms.size(), 5u);
    for (std::size_t l = 0; l < 5; ++l) {
        double expected = 0.0;
        for (float v : s.Jacobian[l]) expected += double(v) * v;
        // The norm is the plain sum of squares with no root taken: the column of length 3 is
        // (-0.5, -0.25, 0) and gives 0.3125.
        EXPECT_NEAR(inv.ColumnNorms[l], expected, 1e-6 * (1.0 + expected));
    }
}

struct RhsCase {
    bool limits;
    int method;
    int norm;
    float first, second;
};

// The second entry has f = 1, so it cannot tell g f from g or the two forms of the roughness term
// apart; the first entry with f = 0.5 does. In the first row it is 0.5 - 2 · 4 / (2 · 0.5) = -7.5,
// in the second 0.5 - 4 = -3.5.
TEST(RightHandSide, EveryCaseOfTheTable) {
    // g = (1, 2), r = (4, 8), f = (0.5, 1), lambda = 2.
    const RhsCase cases[] = {
        {true, 1, 0, 0.5f - 4.0f / 0.5f, 2.0f - 8.0f}, // g f - lambda r / (2 f)
        {true, 4, 2, 0.5f - 4.0f, 2.0f - 8.0f},        // g f - lambda r / 2
        {true, 0, 0, 0.5f, 2.0f},                      // g f
        {false, 4, 1, 1.0f - 4.0f, 2.0f - 8.0f},       // g - lambda r / 2
        {false, 2, 0, 1.0f, 2.0f},                     // no roughness
        {false, 0, 2, 1.0f, 2.0f},                     // smoothness constrained: g
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limits << " " << c.method << " " << c.norm);
        EngineState s;
        InversionState inv;
        s.Inversion.LimitBased = c.limits;
        s.Inversion.Method = c.method;
        s.Inversion.Norm = c.norm;
        // RoughnessOn has to agree with the method, since the caller fills it in here: methods 2
        // and 3 run without roughness.
        inv.RoughnessOn = c.method != 2 && c.method != 3;
        inv.DataGradient = {1.0f, 2.0f};
        inv.RegularisationGradient = {4.0f, 8.0f};
        // The mask is filled in for the cases without limits too, which shows that they ignore it:
        // their data term stays 1, not 0.5.
        inv.FreeMask = {0.5f, 1.0f};
        BuildRightHandSide(s, inv, 2.0);
        ASSERT_EQ(inv.RightHandSide.size(), 2u);
        EXPECT_FLOAT_EQ(inv.RightHandSide[0], c.first);
        EXPECT_FLOAT_EQ(inv.RightHandSide[1], c.second);
    }
}

TEST(InversionSettings, RefusesWhatWouldDivideByZero) {
    struct Case {
        const char* what;
        void (*change)(EngineState&);
    };
    // Each change is applied to a fresh state, so a throw can be traced to that one setting. The
    // chargeability cases also switch on JointRun or DataKind 1, so that chargeability takes part
    // in the run.
    const Case cases[] = {
        {"equal resistivity limits", [](EngineState& s) { s.Inversion.LimitBased = true; s.Inversion.ResistivityMin = s.Inversion.ResistivityMax = 5.0; }},
        {"resistivity limit 0", [](EngineState& s) { s.Inversion.LimitBased = true; s.Inversion.ResistivityMin = 0.0; }},
        {"chargeability limits reversed", [](EngineState& s) { s.Inversion.LimitBased = true; s.JointRun = true; s.Inversion.ChargeabilityMin = 30.0; }},
        {"LinLog factor 0 with signed data", [](EngineState& s) { s.SignedData = true; s.Inversion.LinLogResistivity = 0.0; }},
        {"negative chargeability LinLog factor", [](EngineState& s) { s.DataKind = 1; s.Inversion.LinLogChargeability = -1.0; }},
        {"focusing threshold 0", [](EngineState& s) { s.Inversion.Method = 4; s.Inversion.ThresholdResistivity = 0.0; }},
        {"robust weights with threshold 0", [](EngineState& s) { s.Inversion.RobustSmoothness = true; s.Inversion.ThresholdResistivity = 0.0; }},
        {"norm code 3", [](EngineState& s) { s.Inversion.Norm = 3; }},
        {"joint run on chargeability", [](EngineState& s) { s.JointRun = true; s.DataKind = 1; }},
    };
    // The unchanged defaults must pass first; if they threw, every case below would pass without
    // testing its own setting.
    EngineState fine;
    fine.JointRun = false;
    EXPECT_NO_THROW(CheckInversionSettings(fine));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineState s;
        s.JointRun = false;
        c.change(s);
        EXPECT_THROW(CheckInversionSettings(s), InversionError);
    }
    EngineState linear; // the no-value marker switches LinLog to linear: nothing divides
    linear.SignedData = true;
    // The same setup as the refused case with factor 0, except for the marker in place of the
    // factor.
    linear.Inversion.LinLogResistivity = NoValue;
    linear.JointRun = false;
    EXPECT_NO_THROW(CheckInversionSettings(linear));
}

TEST(StopFile, SeenWhileItExistsAndNeverDeleted) {
    EngineState s;
    InversionState inv;
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("qv_stop_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The closing slash is needed because the file name is appended directly to EngineFolder.
    s.EngineFolder = folder.string() + "/";
    EXPECT_FALSE(StopRequested(s, inv));
    std::FILE* f = std::fopen((s.EngineFolder + "stop.tmp").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The file stays empty: its existence is the signal, not its content.
    std::fclose(f);
    EXPECT_TRUE(StopRequested(s, inv));
    EXPECT_TRUE(inv.StopSeen);
    EXPECT_TRUE(std::filesystem::exists(s.EngineFolder + "stop.tmp"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace qv::engine
