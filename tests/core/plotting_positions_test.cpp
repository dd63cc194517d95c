// Guards the plan positions of three- and four-electrode data, the array codes of buried and
// mirrored data, setcprpos beyond the line list and the re-application of the position modes.

#include "core/plotting_positions.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

constexpr std::int32_t NoLine = static_cast<std::int32_t>(NoValue);

/// Electrodes on one line along x at the given positions, all on line 0.
SurveyState lineOf(std::vector<double> xs)
{
    SurveyState s;
    for (double x : xs) {
        elec e;
        e.x = x;
        e.remote = RemoteOrdinary;
        e.lines = {0};
        e.linePositions = {x};
        s.Electrodes.push_back(e);
    }
    s.LineNumbers[0] = {0};
    return s;
}

datrec& add(SurveyState& s, std::int32_t a, std::int32_t b, std::int32_t m, std::int32_t n, std::int32_t line = 0)
{
    source src;
    src.a = a;
    src.b = b;
    datrec d;
    d.m = m;
    d.n = n;
    d.line = line;
    src.data = {d};
    s.Sources.push_back(src);
    return s.Sources.back().data[0];
}

TEST(PlotPositions, ThreeAndFourElectrodeRules)
{
    // electrodes 0:0, 1:2, 2:4, 3:6, 4:7, 5:12
    SurveyState s = lineOf({0, 2, 4, 6, 7, 12});
    add(s, 2, -1, 1, 3);      // pole-dipole, |AM| = |AN|: midpoint of A and N in "(A+M)/2"
    add(s, -1, 0, 1, 2);      // only B present: treated as A
    add(s, 0, 5, 3, 4);       // |AB| = 12 > 2.5 * 1: MN midpoint in "Auto"
    add(s, 0, 5, 1, 4);       // |AB| = 12 < 2.5 * 5: mean of the four
    processfielddata_3(s);
    EXPECT_EQ(s.Sources[0].data[0].plotPos, (complex{5.0, 0.0}));
    EXPECT_EQ(s.Sources[1].data[0].plotPos, (complex{1.0, 0.0})); // A(0) and nearer M(2)
    EXPECT_EQ(s.Sources[2].data[0].plotPos, (complex{6.5, 0.0}));
    EXPECT_EQ(s.Sources[3].data[0].plotPos, (complex{(0 + 12 + 2 + 7) / 4.0, 0.0}));
    EXPECT_EQ(s.Sources[2].data[0].dipoleProduct, 12.0);
    s.PointPosition3 = 0;
    s.PointPosition4 = 2;
    processfielddata_3(s);
    EXPECT_EQ(s.Sources[0].data[0].plotPos, (complex{4.0, 0.0}));
    EXPECT_EQ(s.Sources[3].data[0].plotPos, (complex{4.5, 0.0}));
}

TEST(PlotPositions, AutoModeAtExactlyTwoAndAHalf)
{
    // |AB| = 5 and |MN| = 2: exactly 2.5 times gives the mean; a slightly longer AB the midpoint
    SurveyState s = lineOf({0, 5, 1.5, 3.5, 5.001});
    add(s, 0, 1, 2, 3);
    add(s, 0, 4, 2, 3);
    processfielddata_3(s);
    EXPECT_EQ(s.Sources[0].data[0].plotPos.re, (0 + 5 + 1.5 + 3.5) / 4.0);
    EXPECT_EQ(s.Sources[1].data[0].plotPos.re, 2.5);
}

TEST(Profiles, BuriedPotentialElectrodeAndMirroredCurrentElectrodes)
{
    SurveyState s = lineOf({0, 1, 2, 3, 4, 5});
    s.Electrodes[5].depth = -1.0;
    add(s, 0, 3, 1, 5);      // buried N: code -1, profile flagged
    add(s, 4, 1, 2, 3);      // A right of B: ordered locally
    add(s, -1, 4, 3, -1);    // only B and M: pole-pole with B as A
    processfielddata_profiles(s);
    ASSERT_EQ(s.Profiles.size(), 1u);
    EXPECT_EQ(s.Profiles[0].not2d, 1);
    const datrec& buried = s.Sources[0].data[0];
    EXPECT_EQ(buried.arrayCode, -1);
    EXPECT_GE(buried.mnIndex, 0);
    EXPECT_GE(buried.abIndex, 0);
    const datrec& dd = s.Sources[1].data[0]; // A 1, B 4, M 2, N 3 after ordering: symmetric
    EXPECT_EQ(dd.arrayCode, 5);
    EXPECT_EQ(dd.separation, 1.5);
    const datrec& pp = s.Sources[2].data[0];
    EXPECT_EQ(pp.arrayCode, 9); // A (4) beyond M (3)
    EXPECT_EQ(pp.linePos, 3.5);
    EXPECT_EQ(pp.separation, 0.5);
    EXPECT_EQ(pp.refPos, 4.0);
    // current pairs sorted by the position of their first (larger-index) electrode
    EXPECT_EQ(s.Profiles[0].abPairs, (points{{3, 0}, {4, 1}, {4, -1}}));
}

TEST(Profiles, FourElectrodeCodes)
{
    // positions 0..9 at x = index
    SurveyState s = lineOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    add(s, 0, 1, 3, 4); // dipole-dipole, MN beyond AB: code 3
    add(s, 5, 6, 2, 3);  // MN before AB: code 4
    add(s, 0, 9, 4, 6);  // AB 9 / MN 2 > 2.5 and centres 4.5 / 5: code 6
    add(s, 0, 3, 1, 5);  // overlapping: code 0
    processfielddata_profiles(s);
    const datrec& d3 = s.Sources[0].data[0];
    EXPECT_EQ(d3.arrayCode, 3);
    EXPECT_EQ(d3.linePos, 2.0);
    EXPECT_EQ(d3.separation, 3.0);
    EXPECT_EQ(d3.refPos, 1.0); // B is nearer to the potential dipole
    EXPECT_EQ(s.Sources[1].data[0].arrayCode, 4);
    const datrec& d6 = s.Sources[2].data[0];
    EXPECT_EQ(d6.arrayCode, 6);
    EXPECT_EQ(d6.linePos, 5.0);
    EXPECT_EQ(d6.separation, 4.0);
    const datrec& d0 = s.Sources[3].data[0];
    EXPECT_EQ(d0.arrayCode, 0);
    EXPECT_EQ(d0.linePos, 9.0 / 4);
    EXPECT_EQ(d0.separation, (1 + 5 + 2 + 2) / 4.0);

    s.PointPosition4 = 1;
    processfielddata_profiles(s);
    EXPECT_EQ(s.Sources[2].data[0].linePos, 19.0 / 4);
    s.PointPosition4 = 2;
    ApplyPointPositionMode(s, 0);
    EXPECT_EQ(s.Sources[3].data[0].linePos, 3.0); // MN centre
    EXPECT_EQ(s.Sources[3].data[0].separation, (1 + 5 + 2 + 2) / 4.0); // kept until the next build
}

TEST(LinePositions, SetcprposBeyondTheLineList)
{
    SurveyState s = lineOf({0, 1});
    s.Electrodes[1].lines = {0, NoLine};
    setcprpos(s, 0);
    EXPECT_EQ(s.Electrodes[1].linePos, 1.0);
    EXPECT_EQ(s.Electrodes[1].lineIndex, 0);
    setcprpos(s, 3);
    EXPECT_EQ(s.Electrodes[0].linePos, NoValue);
    EXPECT_EQ(s.Electrodes[0].lineIndex, -1);
    EXPECT_EQ(s.Electrodes[1].linePos, NoValue);
    EXPECT_EQ(s.Electrodes[1].lineIndex, NoLine);
}

} // namespace
} // namespace qv
