// Guards "Create lines auto": the angle and misfit helpers, rows of points found as one line
// each and ordered (lines along x first, upwards, then the others left to right), points closer
// than √0.1 counted once and put back after their representative, the choice among the three
// runs, too few points giving no line, and the real 3D layout of a SuperSting survey.
#include "layout/auto_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace qv {
namespace {

std::vector<fdata> pointsOf(const std::vector<complex>& xy)
{
    std::vector<fdata> out;
    for (const complex& c : xy) {
        fdata p;
        p.x = c.re;
        p.y = c.im;
        out.push_back(p);
    }
    return out;
}

/// Rows of `perRow` points `step` apart along x, `gap` apart along y, row by row from y = y0.
std::vector<complex> rows(int count, int perRow, double step, double gap, double x0 = 0.0, double y0 = 0.0)
{
    std::vector<complex> out;
    for (int r = 0; r < count; ++r)
        for (int i = 0; i < perRow; ++i) out.push_back({x0 + i * step, y0 + r * gap});
    return out;
}

TEST(AutoLineHelpers, AcuteAngleFoldsToNinetyDegrees)
{
    const struct {
        complex q, p, r;
        double degrees;
    } cases[] = {
        {{1, 0}, {0, 0}, {2, 0}, 0.0},     // same direction
        {{-1, 0}, {0, 0}, {2, 0}, 0.0},    // opposite directions: still in line
        {{1, 0}, {0, 0}, {0, 3}, 90.0},
        {{1, 0}, {0, 0}, {1, 1}, 45.0},
        {{1, 0}, {0, 0}, {-1, 1}, 45.0},   // 135 folds to 45
        {{1, 0}, {0, 0}, {0, 0}, 0.0},     // no direction
    };
    for (const auto& c : cases) EXPECT_NEAR(AcuteAngle(c.q, c.p, c.r), c.degrees, 1e-9);
}

TEST(AutoLineHelpers, ChainMisfitFitsAndFloorsAtOneTenth)
{
    // (0,0), (1,1), (2,0): y = 1/3, distances 1/3, 2/3, 1/3, mean 4/9.
    const std::vector<complex> p{{0, 0}, {1, 1}, {2, 0}, {5, 0}, {5, 2}, {5, 7}, {0, 1}, {1, 3}, {2, 5}};
    ChainMisfitResult r = ChainMisfit(p, {0, 1, 2});
    EXPECT_FALSE(r.line.xFromY);
    EXPECT_NEAR(r.line.c0, 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(r.line.c1, 0.0, 1e-12);
    EXPECT_NEAR(r.misfit, 4.0 / 9.0, 1e-12);
    // All on x = 5: x is fitted from y, the misfit is the floor 0.1.
    r = ChainMisfit(p, {3, 4, 5});
    EXPECT_TRUE(r.line.xFromY);
    EXPECT_NEAR(r.line.c0, 5.0, 1e-12);
    EXPECT_DOUBLE_EQ(r.misfit, 0.1);
    // y = 1 + 2x exactly; the distance of (0,0) from it is 1/√5.
    r = ChainMisfit(p, {6, 7, 8});
    EXPECT_NEAR(r.line.c1, 2.0, 1e-12);
    EXPECT_NEAR(PointLineDistance(r.line, {0, 0}), 1.0 / std::sqrt(5.0), 1e-12);
}

TEST(AutoLineHelpers, TiesGoToModeOneThenTheSecondStrategy)
{
    const struct {
        double a, b, d;
        int chosen;
    } cases[] = {
        {1, 1, 1, 1}, {2, 1, 1, 1}, {1, 1, 2, 1}, {1, 2, 1, 2}, {3, 2, 1, 2}, {1, 2, 2, 0}, {1, 3, 2, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseAutoLineRun(c.a, c.b, c.d), c.chosen) << c.a << c.b << c.d;
}

TEST(CreateLinesAuto, ParallelRowsGiveOneLineEachUpwards)
{
    // Three rows along x, given top row first: 8 points 1 apart, rows 3 apart.
    std::vector<complex> xy = rows(3, 8, 1.0, -3.0, 0.0, 6.0);
    const AutoLines r = CreateLinesAuto(pointsOf(xy));
    ASSERT_EQ(r.lines.size(), 3u);
    const double ys[] = {0.0, 3.0, 6.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.lines[i], (arofcomplexM{{0, ys[i]}, {7, ys[i]}})) << i;
        arofintM want;
        for (int k = 0; k < 8; ++k) want.push_back((2 - i) * 8 + k);
        arofintM got = r.chains[i];
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << i;
    }
}

TEST(CreateLinesAuto, LinesAlongXComeFirstThenTheOthersLeftToRight)
{
    // Two columns along y (x = 40 given before x = 20, points 1 apart) and one row along x at y = 30.
    std::vector<complex> xy;
    for (int i = 0; i < 6; ++i) xy.push_back({40, 1.0 * i});
    for (int i = 0; i < 6; ++i) xy.push_back({20, 1.0 * i});
    for (int i = 0; i < 6; ++i) xy.push_back({2.0 * i, 30});
    const AutoLines r = CreateLinesAuto(pointsOf(xy));
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], (arofcomplexM{{0, 30}, {10, 30}}));
    // Lines along y start at their smaller y, as lines along x at their smaller x.
    EXPECT_EQ(r.lines[1], (arofcomplexM{{20, 0}, {20, 5}}));
    EXPECT_EQ(r.lines[2], (arofcomplexM{{40, 0}, {40, 5}}));
}

TEST(CreateLinesAuto, ClosePointsCountOnceAndFollowTheirRepresentative)
{
    // A row of 6 points with a second point 0.2 from point 2 and a third 0.3 from point 4
    // (0.2² and 0.3² are below 0.1).
    std::vector<complex> xy = rows(1, 6, 2.0, 0.0);
    xy.push_back({4.2, 0.0});
    xy.push_back({8.0, 0.3});
    const AutoLines r = CreateLinesAuto(pointsOf(xy));
    ASSERT_EQ(r.lines.size(), 1u);
    const arofintM& c = r.chains[0];
    ASSERT_EQ(c.size(), 8u);
    const auto at = [&](std::int32_t k) { return std::find(c.begin(), c.end(), k) - c.begin(); };
    EXPECT_EQ(at(6), at(2) + 1);
    EXPECT_EQ(at(7), at(4) + 1);
    EXPECT_EQ(r.lines[0], (arofcomplexM{{0, 0}, {10, 0}})) << "the duplicates take no part in the line";

    SurveyLineWindow w;
    w.SurveyPoints = pointsOf(xy);
    ApplyAutoLines(w, r);
    ASSERT_EQ(w.Lines.size(), 1u);
    EXPECT_EQ(w.Lines[0].pointIndices, (arofintM{0, 1, 2, 3, 4, 5, 6, 7})) << "assigned in point order";
    EXPECT_EQ(w.Lines[0].name, "1");
    EXPECT_EQ(w.ActiveLineSpin, 1);
}

TEST(CreateLinesAuto, TooFewPointsGiveNoLine)
{
    for (const std::vector<complex>& xy : {std::vector<complex>{}, std::vector<complex>{{0, 0}},
                                           std::vector<complex>{{0, 0}, {1, 0}},
                                           std::vector<complex>{{0, 0}, {0.1, 0.1}, {1, 0}, {1.1, 0}}}) {
        const AutoLines r = CreateLinesAuto(pointsOf(xy));
        EXPECT_TRUE(r.lines.empty()) << xy.size();
        SurveyLineWindow w;
        w.SurveyPoints = pointsOf(xy);
        w.Lines.resize(2);
        w.LineNodes.resize(2);
        w.ActiveLineSpin = 2;
        ApplyAutoLines(w, r);
        EXPECT_TRUE(w.Lines.empty());
        EXPECT_TRUE(w.LineNodes.empty());
        EXPECT_EQ(w.ActiveLineSpin, 0);
    }
}

/// The electrodes of a SuperSting ".stg" file in the order they first appear in the records
/// (A, B, M, N; x and y in the comma-separated fields 9 to 20).
std::vector<complex> stingElectrodes(const std::string& path)
{
    std::ifstream in(path);
    std::vector<complex> out;
    std::string line;
    for (int header = 0; header < 3 && std::getline(in, line); ++header) {
    }
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string field; std::getline(ss, field, ',');) f.push_back(field);
        if (f.size() < 21) continue;
        for (int e = 0; e < 4; ++e) {
            const complex c{std::stod(f[9 + 3 * e]), std::stod(f[10 + 3 * e])};
            if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
        }
    }
    return out;
}

TEST(CreateLinesAuto, SuperStingLayoutGivesItsFourCables)
{
    const std::string path = std::string(QV_REALDATA_DIR) + "/supersting_stg/sting_3D_noIP.stg";
    if (!std::ifstream(path)) GTEST_SKIP() << "real data not present";
    const std::vector<complex> xy = stingElectrodes(path);
    ASSERT_EQ(xy.size(), 112u);
    SurveyLineWindow w;
    w.SurveyPoints = pointsOf(xy);
    ApplyAutoLines(w, CreateLinesAuto(w.SurveyPoints));
    ASSERT_EQ(w.Lines.size(), 4u);
    const double ys[] = {0.0, 0.5, 1.0, 1.5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w.LineNodes[i], (arofcomplexM{{0, ys[i]}, {13.5, ys[i]}})) << i;
        ASSERT_EQ(w.Lines[i].pointIndices.size(), 28u) << i;
        for (std::int32_t k : w.Lines[i].pointIndices) EXPECT_EQ(xy[k].im, ys[i]) << i;
        EXPECT_EQ(w.Lines[i].name, std::to_string(i + 1));
    }
    EXPECT_EQ(w.ActiveLineSpin, 4);
}

} // namespace
} // namespace qv
