// Guards the geometric factors against the analytic factors of the common arrays, the image terms
// of buried and underwater electrodes, the sign convention, the apparent values and the
// pseudo-depth level classes (including the degenerate cases of one |G2| and of no valid datum).

#include "core/conditioning.h"
#include "core/geometric_factors.h"
#include "survey_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv {
namespace {

using test::FakeSurveyUi;

constexpr double Pi = std::numbers::pi;

elec E(double x, double y = 0.0, double depth = 0.0, double surface = 0.0, std::int32_t remote = RemoteOrdinary)
{
    elec e;
    e.x = x;
    e.y = y;
    e.depth = depth;
    e.surface = surface;
    e.z = surface - depth;
    e.remote = remote;
    return e;
}

datrec D(std::int32_t m, std::int32_t n, double res = NoValue, double roa = NoValue)
{
    datrec d;
    d.m = m;
    d.n = n;
    d.obsRes = res;
    d.obsRoa = roa;
    d.g2 = NoValue;
    return d;
}

source S(std::int32_t a, std::int32_t b, std::vector<datrec> data)
{
    source s;
    s.a = a;
    s.b = b;
    s.data = std::move(data);
    return s;
}

struct FactorCase {
    const char* name;
    std::vector<elec> electrodes; // A, B, M, N at indices 0..3 where used
    std::int32_t a, b, m, n;
    arofdoubleM water;
    double g;  // hand-computed geometric factor
    double g2; // hand-computed horizontal factor
};

class GeometricFactor : public ::testing::TestWithParam<FactorCase> {};

TEST_P(GeometricFactor, MatchesHandComputedValue)
{
    const FactorCase& c = GetParam();
    SurveyState s;
    s.Electrodes = c.electrodes;
    s.WaterParams = c.water;
    s.Sources = {S(c.a, c.b, {D(c.m, c.n, 1.0)})};
    FakeSurveyUi ui;
    ComputeGeometricFactors(s, false, ui);
    const datrec& d = s.Sources[0].data[0];
    EXPECT_NEAR(d.g, c.g, 1e-12 * std::fabs(c.g));
    if (isNoValue(c.g2))
        EXPECT_EQ(d.g2, NoValue);
    else
        EXPECT_NEAR(d.g2, c.g2, 1e-12 * std::fabs(c.g2));
    EXPECT_NEAR(d.obsRoa, std::fabs(c.g), 1e-12 * std::fabs(c.g)); // R = 1
    EXPECT_EQ(d.m, c.m);
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, GeometricFactor,
    ::testing::Values(
        // Wenner a = 2: 2 pi a
        FactorCase{"Wenner", {E(0), E(6), E(2), E(4)}, 0, 1, 2, 3, {}, 4 * Pi, 4 * Pi},
        // pole-pole: 2 pi AM
        FactorCase{"PolePole", {E(0), E(3)}, 0, -1, 1, -1, {}, 6 * Pi, 6 * Pi},
        // pole-dipole: 2 pi / (1/AM - 1/AN)
        FactorCase{"PoleDipole", {E(0), E(2), E(4)}, 0, -1, 1, 2, {}, 8 * Pi, 8 * Pi},
        // Schlumberger AB = 10, MN = 2: pi (L^2 - l^2) / (2 l) with L = 5, l = 1
        FactorCase{"Schlumberger", {E(0), E(10), E(4), E(6)}, 0, 1, 2, 3, {}, 12 * Pi, 12 * Pi},
        // a remote B keeps its pairs in G and drops them from G2
        FactorCase{"RemoteB",
                   {E(0), E(1000, 0, 0, 0, RemoteInfinite), E(1), E(2)},
                   0, 1, 2, 3, {},
                   2 * Pi / (1.0 - 0.5 - 1.0 / 999 + 1.0 / 998),
                   4 * Pi},
        // buried A (depth -2 below a surface at 0, so z = 2) and buried M (z = 1) at x = 3:
        // full-space form 4 pi / (1/AM + 1/A'M) with the image of A at z = -2
        FactorCase{"BuriedCurrent", {E(0, 0, -2), E(3, 0, -1)}, 0, -1, 1, -1, {},
                   4 * Pi / (1 / std::sqrt(10.0) + 1 / std::sqrt(18.0)), 6 * Pi},
        // buried M with a surface A: no image term
        FactorCase{"BuriedPotential", {E(0), E(3, 0, -1)}, 0, -1, 1, -1, {}, 2 * Pi * std::sqrt(10.0), 6 * Pi},
        // water level 5 with three water parameters: A at z = 7 is mirrored to z = 3
        FactorCase{"UnderWaterMirror", {E(0, 0, 0, 7), E(4, 0, 0, 3)}, 0, -1, 1, -1, {5, 0, 2},
                   4 * Pi / (1 / std::sqrt(32.0) + 1 / 4.0), 8 * Pi},
        // A exactly at the water level: no image
        FactorCase{"AtWaterLevel", {E(0, 0, 0, 5), E(4, 0, 0, 2)}, 0, -1, 1, -1, {5, 0, 2}, 2 * Pi * 5, 8 * Pi}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeometricFactors, NegativeFactorExchangesMAndNWithoutSignedData)
{
    // dipole-dipole a = 1, n = 2 in the order A B M N: G = -pi n (n+1) (n+2) a
    SurveyState s;
    s.Electrodes = {E(0), E(1), E(3), E(4)};
    s.Sources = {S(0, 1, {D(2, 3, -0.5)})};
    FakeSurveyUi ui;
    ComputeGeometricFactors(s, true, ui);
    const datrec& d = s.Sources[0].data[0];
    EXPECT_NEAR(d.g, 24 * Pi, 1e-12);
    EXPECT_EQ(d.m, 3);
    EXPECT_EQ(d.n, 2);
    EXPECT_EQ(d.obsRes, 0.5);
    EXPECT_NEAR(d.obsRoa, 12 * Pi, 1e-12);
    ComputeGeometricFactors(s, false, ui); // the exchanged order is stable
    EXPECT_EQ(s.Sources[0].data[0].m, 3);
    EXPECT_NEAR(s.Sources[0].data[0].g, 24 * Pi, 1e-12);

    s.SignedDataAllowed = true;
    s.Sources = {S(0, 1, {D(2, 3, 0.5)})};
    ComputeGeometricFactors(s, false, ui);
    EXPECT_NEAR(s.Sources[0].data[0].g, -24 * Pi, 1e-12);
    EXPECT_EQ(s.Sources[0].data[0].m, 2);
    EXPECT_TRUE(ui.messages.empty()); // no warning without level rebuild
    ComputeGeometricFactors(s, true, ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Signs of V/I can be wrong: 1 of 1 readings have a negative apparent resistivity.");

    // A negative V/I whose geometric factor is negative too is a positive apparent resistivity:
    // nothing to say; two readings of three against their factor's sign are counted.
    ui.messages.clear();
    s.Sources = {S(0, 1, {D(2, 3, -0.5)})};
    ComputeGeometricFactors(s, true, ui);
    EXPECT_TRUE(ui.messages.empty());
    s.Sources = {S(0, 1, {D(2, 3, 0.5), D(2, 3, 0.4), D(2, 3, -0.3)})};
    ComputeGeometricFactors(s, true, ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Signs of V/I can be wrong: 2 of 3 readings have a negative apparent resistivity.");
}

TEST(GeometricFactors, CoincidingAndSingularArraysGiveNoValue)
{
    SurveyState s;
    s.Electrodes = {E(0), E(2), E(1, 1), E(1, -1), E(0)};
    datrec coinciding = D(4, -1, 1.0, 50.0);
    coinciding.g2 = 7.0;
    s.Sources = {S(0, 1, {D(2, 3, 1.0, 50.0), coinciding})};
    FakeSurveyUi ui;
    ComputeGeometricFactors(s, false, ui);
    const datrec& singular = s.Sources[0].data[0];
    EXPECT_EQ(singular.g, NoValue);
    EXPECT_EQ(singular.obsRoa, NoValue);
    EXPECT_EQ(singular.obsRes, 1.0);
    const datrec& same = s.Sources[0].data[1];
    EXPECT_EQ(same.g, NoValue);
    EXPECT_EQ(same.g2, 7.0);      // left as it was
    EXPECT_EQ(same.obsRoa, 50.0); // measured values kept
}

TEST(GeometricFactors, ResistanceFromApparentResistivity)
{
    for (bool signedData : {false, true}) {
        SurveyState s;
        s.SignedDataAllowed = signedData;
        s.Electrodes = {E(0), E(6), E(2), E(4)};
        s.Sources = {S(0, 1, {D(2, 3, NoValue, 8 * Pi)})};
        FakeSurveyUi ui;
        ComputeGeometricFactors(s, false, ui);
        EXPECT_NEAR(s.Sources[0].data[0].obsRes, 2.0, 1e-14);
        EXPECT_NEAR(s.Sources[0].data[0].obsRoa, 8 * Pi, 1e-12);
    }
}

/// Wenner data of the given spacings at one place each; returns the survey.
SurveyState wennerSpacings(const std::vector<int>& spacings)
{
    SurveyState s;
    for (int a : spacings) {
        const auto i = static_cast<std::int32_t>(s.Electrodes.size());
        s.Electrodes.push_back(E(0));
        s.Electrodes.push_back(E(3 * a));
        s.Electrodes.push_back(E(a));
        s.Electrodes.push_back(E(2 * a));
        s.Sources.push_back(S(i, i + 1, {D(i + 2, i + 3, 1.0)}));
    }
    return s;
}

std::vector<std::int32_t> levelsOf(const SurveyState& s)
{
    std::vector<std::int32_t> r;
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) r.push_back(d.level);
    return r;
}

TEST(PseudoDepthLevels, ClassesOfTheSymmetricLogarithmOfG2)
{
    // |G2| = 2 pi a for a = 1, 2, 3; worked by hand from the class rules: 12 classes win and the
    // three values fall in bins 0, 7 and 12.
    SurveyState s = wennerSpacings({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3});
    FakeSurveyUi ui;
    ComputeGeometricFactors(s, true, ui);
    EXPECT_EQ(s.PseudoDepthLevels, (arofintM{0, 7, 12}));
    EXPECT_EQ(levelsOf(s), (std::vector<std::int32_t>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
}

TEST(PseudoDepthLevels, SparseClassIsDropped)
{
    // 20 data at a = 1 and one at a = 2: one class step; (K + 1) * 1 / 21 is below 0.2
    std::vector<int> spacings(20, 1);
    spacings.push_back(2);
    SurveyState s = wennerSpacings(spacings);
    FakeSurveyUi ui;
    ComputeGeometricFactors(s, true, ui);
    EXPECT_EQ(s.PseudoDepthLevels, (arofintM{0}));
    EXPECT_EQ(levelsOf(s).back(), -1);
    EXPECT_EQ(levelsOf(s).front(), 0);
}

TEST(PseudoDepthLevels, OneValueOfG2GivesOneLevel)
{
    SurveyState s = wennerSpacings({2, 2, 2, 2});
    // and one datum without a valid G2 (pole-pole from a remote electrode)
    s.Electrodes.push_back(E(100, 0, 0, 0, RemoteInfinite));
    s.Sources.push_back(S(static_cast<std::int32_t>(s.Electrodes.size()) - 1, -1, {D(0, -1, 1.0)}));
    FakeSurveyUi ui;
    ComputeGeometricFactors(s, true, ui);
    EXPECT_EQ(s.Sources.back().data[0].g2, NoValue);
    EXPECT_EQ(s.PseudoDepthLevels, (arofintM{0}));
    EXPECT_EQ(levelsOf(s), (std::vector<std::int32_t>{0, 0, 0, 0, -1}));
}

TEST(PseudoDepthLevels, NoValidDatumGivesNoLevels)
{
    SurveyState s;
    s.Electrodes = {E(0, 0, 0, 0, RemoteInfinite), E(5)};
    s.Sources = {S(0, -1, {D(1, -1, 1.0), D(1, -1, 2.0)})};
    s.PseudoDepthLevels = {3};
    FakeSurveyUi ui;
    ComputeGeometricFactors(s, true, ui);
    EXPECT_TRUE(s.PseudoDepthLevels.empty());
    EXPECT_EQ(levelsOf(s), (std::vector<std::int32_t>{-1, -1}));
}

TEST(PseudoDepthLevels, GeometryUpdateKeepsTheLevels)
{
    SurveyState s = wennerSpacings({1, 2});
    FakeSurveyUi ui;
    ComputeGeometricFactors(s, true, ui);
    const arofintM levels = s.PseudoDepthLevels;
    s.Electrodes[2].x = 0.5;
    s.Sources[1].data[0].level = 5;
    ComputeGeometricFactors(s, false, ui);
    EXPECT_EQ(s.PseudoDepthLevels, levels);
    EXPECT_EQ(s.Sources[1].data[0].level, 5);
}

TEST(PseudoDepthLevels, DenormalFactorsBesideNormalOnesGiveValidLevels)
{
    // Regression: |G2| of denormal size beside ordinary ones made the class span infinite and a NaN
    // class position became a wild index (crash on opening such a survey).
    for (double tiny : {2e-317, 4.9e-324, 1e-310}) {
        SurveyState s = wennerSpacings({1, 2, 3});
        const auto i = static_cast<std::int32_t>(s.Electrodes.size());
        for (double x : {0.0, 3 * tiny, tiny, 2 * tiny}) s.Electrodes.push_back(E(x));
        s.Sources.push_back(S(i, i + 1, {D(i + 2, i + 3, 1.0)}));
        FakeSurveyUi ui;
        ComputeGeometricFactors(s, true, ui);
        ASSERT_FALSE(s.PseudoDepthLevels.empty()) << tiny;
        for (std::int32_t level : levelsOf(s)) {
            EXPECT_GE(level, -1) << tiny;
            EXPECT_LT(level, static_cast<std::int32_t>(s.PseudoDepthLevels.size())) << tiny;
        }
    }
}

void expectNoNaN(const SurveyState& s)
{
    for (const elec& e : s.Electrodes)
        for (double v : {e.x, e.y, e.z, e.depth, e.surface, e.linePos}) EXPECT_FALSE(std::isnan(v));
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            for (double v : {d.obsRoa, d.obsRes, d.calcRoa, d.calcRes, d.weight, d.obsIp, d.calcIp, d.weightIp, d.g, d.g2,
                             d.dirSpread, d.plotPos.re, d.plotPos.im})
                EXPECT_FALSE(std::isnan(v));
            for (const arofdoubleM* a : {&d.chObs, &d.chCalc, &d.chWeight})
                for (double v : *a) EXPECT_FALSE(std::isnan(v));
        }
}

TEST(SurveyLoad, ConstantSpacingSurveyHasNoNaN)
{
    // every datum of the same Wenner spacing: one |G2| for all
    SurveyState s;
    s.RawRows = test::wennerRows(30, 5.0, 1);
    FakeSurveyUi ui;
    processfielddata_1(s, false, true, ui);
    ComputeGeometricFactors(s, true, ui);
    expectNoNaN(s);
    EXPECT_EQ(s.PseudoDepthLevels, (arofintM{0}));
    for (const source& src : s.Sources) {
        EXPECT_EQ(src.data[0].level, 0);
        EXPECT_NEAR(src.data[0].g, 10 * Pi, 1e-12);
        EXPECT_NEAR(src.data[0].obsRoa, 100 * Pi, 1e-10);
    }
}

} // namespace
} // namespace qv
