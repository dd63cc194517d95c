#include "layout/log_import.h"

#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace qv {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class RealLas : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(std::string(QV_REALDATA_DIR) + "/las"))
            GTEST_SKIP() << "real data folder absent";
    }
    static std::string las(const char* name) { return readFile(std::string(QV_REALDATA_DIR) + "/las/" + name); }
};

// The depth in table column 1 and one curve in column `curveColumn`.
std::vector<LogColumn> depthAnd(std::size_t columns, std::size_t curveColumn, int depthUnit = 0) {
    std::vector<LogColumn> c(columns);
    c[0] = {LogDepth, depthUnit};
    c[curveColumn - 1] = {LogCurve1, 0};
    return c;
}

TEST_F(RealLas, NullValuesOfThreeVersions) {
    EXPECT_EQ(ReadLasNullValue(las("sample_2.0.las")), -999.25);
    EXPECT_EQ(ReadLasNullValue(las("sample_1.2.las")), -999.25) << "NULL. -999.2500: has no blank before the colon";
    EXPECT_EQ(ReadLasNullValue(las("6038187_v1.2_short.las")), -99999.0);
    EXPECT_EQ(ReadLasNullValue("DEPTH 1 2\n~A\nNULL. -5 :\n"), NoLasNull) << "the data section ends the search";
}

TEST_F(RealLas, DepthAndDeepResistivityOfTheVersion2Sample) {
    const std::string text = las("sample_2.0.las");
    const LogTable t = LoadLogTable(text);
    ASSERT_GT(t.firstRow, 2);
    EXPECT_EQ(t.rows[static_cast<std::size_t>(t.firstRow - 3)][0], "~A");
    const LogCurves c = BuildLogCurves(t, depthAnd(static_cast<std::size_t>(t.maxCols), 8), ReadLasNullValue(text));
    ASSERT_EQ(c.curves.size(), 1u);
    EXPECT_EQ(c.curves[0], (arofcomplexM{{1670.000, 105.6}, {1669.875, 105.6}, {1669.750, 105.6}}));
}

TEST_F(RealLas, ShortFileHas121RowsInMetresAndInFeet) {
    const std::string text = las("6038187_v1.2_short.las");
    const LogTable t = LoadLogTable(text);
    const double null = ReadLasNullValue(text);
    LogCurves c = BuildLogCurves(t, depthAnd(static_cast<std::size_t>(t.maxCols), 5), null);
    ASSERT_EQ(c.curves.size(), 1u);
    ASSERT_EQ(c.curves[0].size(), 121u);
    EXPECT_EQ(c.curves[0].front().re, 12.0);
    EXPECT_EQ(c.curves[0].back().re, 18.0);
    c = BuildLogCurves(t, depthAnd(static_cast<std::size_t>(t.maxCols), 5, 2), null);
    EXPECT_DOUBLE_EQ(c.curves[0].back().re, 18.0 * 0.3048);
    c = BuildLogCurves(t, depthAnd(static_cast<std::size_t>(t.maxCols), 5, 1), null);
    EXPECT_DOUBLE_EQ(c.curves[0].back().re, 18000.0);
}

TEST_F(RealLas, TwoCurvesMakeASecondBoreholeInBlue) {
    const std::string text = las("sample_1.2.las");
    const LogTable t = LoadLogTable(text);
    std::vector<LogColumn> cols(static_cast<std::size_t>(t.maxCols));
    cols[0] = {LogDepth, 0};
    cols[1] = {LogCurve1, 1};
    cols[7] = {LogCurve3, 0};
    const LogCurves built = BuildLogCurves(t, cols, ReadLasNullValue(text));
    ASSERT_EQ(built.curves.size(), 2u);
    EXPECT_EQ(built.slot, (std::array<int, 3>{0, -1, 1}));
    EXPECT_EQ(built.log, (std::array<int, 3>{1, -1, 0}));
    arcar list(1);
    list[0].kind = 2;
    list[0].xsec = 120.0;
    list[0].onsection = true;
    const std::vector<int> filled = ApplyLogCurves(list, 0, built, "/data/well.las");
    ASSERT_EQ(filled, (std::vector<int>{0, 1}));
    EXPECT_EQ(list[0].kind, 0);
    EXPECT_TRUE(list[0].tolog);
    EXPECT_EQ(list[0].color, 0);
    EXPECT_EQ(list[1].xsec, 120.0);
    EXPECT_EQ(list[1].color, 16711680);
    EXPECT_EQ(list[1].dataindex, 1);
    EXPECT_EQ(list[1].caption, "well.1");
    EXPECT_EQ(list[1].sourcename, "well.las");
    EXPECT_EQ(list[1].colors.size(), list[1].curve.size());
}

TEST(LogTable, NullAndMinus9999LeftOutAndNoDepthBuildsNothing) {
    const std::string text = "~W\nNULL . -999.25 : none\n~A DEPTH V\n1 10\n2 -999.25\n3 -9999\n4 40\n";
    const LogTable t = LoadLogTable(text);
    EXPECT_EQ(t.firstRow, 5);
    EXPECT_EQ(t.lastRow, 8);
    const LogCurves c = BuildLogCurves(t, depthAnd(2, 2), ReadLasNullValue(text));
    EXPECT_EQ(c.curves[0], (arofcomplexM{{1, 10}, {4, 40}}));
    std::vector<LogColumn> noDepth(2);
    noDepth[1] = {LogCurve1, 0};
    EXPECT_TRUE(BuildLogCurves(t, noDepth, -999.25).curves.empty());
    std::vector<LogColumn> noCurve(2);
    noCurve[0] = {LogDepth, 0};
    EXPECT_TRUE(BuildLogCurves(t, noCurve, -999.25).curves.empty());
    EXPECT_TRUE(LoadLogTable("no numbers\nat all\n").rows.empty());
}

TEST(TextLog, RowsWithRemarksAndTooFewRows) {
    const arofcomplexM rows = ReadTextLog("depth value\n100 5 sand\n101 6\n102 7 clay\n103 8\nend\n");
    ASSERT_EQ(rows.size(), 4u);
    carotagedata c;
    c.kind = 2;
    c.depths = {1};
    ApplyTextLog(c, rows, "/x/holes/bh7.txt", 0.3048);
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.caption, "bh7");
    EXPECT_DOUBLE_EQ(c.curve[0].re, 30.48);
    EXPECT_EQ(c.curve[3].im, 8.0);
    EXPECT_TRUE(ReadTextLog("1 2\n3 4\n5 6\n").empty());
}

TEST_F(RealLas, SeededDamageNeverBreaksTheReaders) {
    const std::string text = las("sample_2.0.las");
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    test::Mutator m(50);
    for (int i = 0; i < 1500; ++i) {
        const std::vector<std::uint8_t> d = m.damage(bytes, false);
        const std::string s(d.begin(), d.end());
        const double null = ReadLasNullValue(s);
        const LogTable t = LoadLogTable(s);
        const LogCurves c = BuildLogCurves(t, depthAnd(static_cast<std::size_t>(std::max(t.maxCols, 8)), 8), null);
        for (const auto& curve : c.curves)
            for (const complex& p : curve) ASSERT_TRUE(std::isfinite(p.re) && p.re >= 0.0) << i;
        (void)ReadTextLog(s);
    }
}

} // namespace
} // namespace qv
