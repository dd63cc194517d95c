// Guards the pseudo-depths of special data (borehole electrodes, data without a usable pair, data
// taking no part) and the distance estimate of the mesh layering when no pseudo-depths exist.

#include "core/pseudo_depths.h"
#include "survey_fixtures.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::FakeSurveyUi;

SurveyState line(int count)
{
    SurveyState s;
    for (int i = 0; i < count; ++i) {
        elec e;
        e.x = i;
        e.remote = RemoteOrdinary;
        s.Electrodes.push_back(e);
    }
    return s;
}

datrec measured(std::int32_t m, std::int32_t n, double res = 1.0)
{
    datrec d;
    d.m = m;
    d.n = n;
    d.obsRes = res;
    d.obsRoa = NoValue;
    return d;
}

void add(SurveyState& s, std::int32_t a, std::int32_t b, datrec d)
{
    source src;
    src.a = a;
    src.b = b;
    src.data = {d};
    s.Sources.push_back(src);
}

TEST(PseudoDepths, BoreholeElectrodesGiveTheMeanDepth)
{
    SurveyState s = line(4);
    s.Electrodes[0].depth = -10.0;
    add(s, 0, 1, measured(2, 3));
    add(s, 1, 0, measured(2, 3));
    FakeSurveyUi ui;
    double zmin = 0, zmax = 0;
    getstartZ(s, true, true, ui, zmin, zmax);
    EXPECT_EQ(s.Sources[0].data[0].pseudoDepth, 2.5);
    EXPECT_EQ(zmin, NoValue); // borehole depths do not enter the statistics
    ZMeshControls controls{"7", "1.1", 20};
    findzmesh(s, true, true, controls, ui);
    EXPECT_EQ(controls.startHeight, "7");
    EXPECT_EQ(controls.divNumber, 20);
}

TEST(PseudoDepths, DatumWithoutUsablePairHasNoPseudoDepth)
{
    SurveyState s = line(6);
    s.Electrodes[5].remote = RemoteInfinite;
    add(s, 5, -1, measured(0, -1));        // only a remote pair: no distance range
    add(s, 0, 3, measured(1, 2));
    add(s, 1, 4, measured(2, 3));
    add(s, 0, 2, measured(1, -1, NoValue)); // not measured: takes no part
    add(s, 2, 5, measured(3, 4));
    FakeSurveyUi ui;
    double zmin = 0, zmax = 0;
    getstartZ(s, false, true, ui, zmin, zmax);
    EXPECT_EQ(s.Sources[0].data[0].pseudoDepth, NoValue);
    EXPECT_EQ(s.Sources[3].data[0].pseudoDepth, NoValue);
    EXPECT_NE(s.Sources[1].data[0].pseudoDepth, NoValue);
    ASSERT_NE(zmin, NoValue); // three values made it into the statistics
    EXPECT_GT(zmax, zmin);
    // the synthetic case: every datum takes part when the data are not observed
    getstartZ(s, false, false, ui, zmin, zmax);
    EXPECT_NE(s.Sources[3].data[0].pseudoDepth, NoValue);
}

TEST(PseudoDepths, ManyRecordsAskFirst)
{
    SurveyState s = line(4);
    source src;
    src.a = 0;
    src.b = 3;
    src.data.assign(100001, measured(1, 2));
    s.Sources = {src};
    FakeSurveyUi ui;
    ui.answerYes = false;
    double zmin = 0, zmax = 0;
    getstartZ(s, false, true, ui, zmin, zmax);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], "Too many records, would you like calculate PsZs? It consuming time procedure");
    EXPECT_EQ(zmin, NoValue);
    EXPECT_EQ(s.Sources[0].data[0].pseudoDepth, NoValue);
}

TEST(PseudoDepths, DistanceEstimateWithoutPseudoDepths)
{
    // two pole-pole data of one distance (4 m): dlo = dhi, so dlo is halved: zmin = 2 / 3.5
    // written with 0 decimals in mode 1 ("0.6") and zmax = 4 / 2.2; 5 rows at f = 1.05 reach
    // 0.6 * 7.14 = 4.29 > 1.82, so both ends are widened by 1.02 until they fit
    SurveyState s = line(5);
    add(s, 0, -1, measured(4, -1));
    add(s, 4, -1, measured(0, -1));
    ZMeshControls controls{"", "", 5};
    FakeSurveyUi ui;
    findzmesh(s, false, true, controls, ui);
    double lo = 0.6, hi = 4 / 2.2;
    auto total = [](double t0, double f) {
        double sum = 0, term = 1;
        for (int i = 0; i < 7; ++i) {
            sum += term;
            term *= f;
        }
        return t0 * sum;
    };
    while (total(lo, 1.05) > hi) {
        hi *= 1.02;
        lo /= 1.02;
    }
    EXPECT_EQ(controls.divNumber, 5);
    EXPECT_NEAR(std::stod(controls.startHeight), lo, 0.005); // two decimals below 1 in mode 1
    EXPECT_FALSE(controls.increment.empty());
}

} // namespace
} // namespace qv
