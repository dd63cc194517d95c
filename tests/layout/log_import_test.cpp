#include "layout/log_import.h"

#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qv {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

/// The real files' folder; QV_REALDATA_DIR in the environment points elsewhere.
std::string realData() {
    const char* over = std::getenv("QV_REALDATA_DIR");
    return over ? over : QV_REALDATA_DIR;
}

class RealLas : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(realData() + "/las")) GTEST_SKIP() << "real data folder absent";
    }
    static std::string las(const char* name) { return readFile(realData() + "/las/" + name); }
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

// Guards against a wrapped LAS file ("WRAP. YES") read as one depth row per physical line: each
// record of 36 curves runs over six lines. Expected values read off the file's text by hand.
TEST_F(RealLas, WrappedRecordsHoldOneValuePerCurve) {
    const std::string text = las("sample_wrapped.las");
    const LogTable t = LoadLogTable(text);
    EXPECT_EQ(t.maxCols, 36);
    ASSERT_EQ(t.lastRow - t.firstRow + 1, 5);
    for (int row = t.firstRow; row <= t.lastRow; ++row) EXPECT_EQ(t.rows[static_cast<std::size_t>(row - 2)].size(), 36u);
    struct Row {
        double depth, rhob, resd, gr, pidx;
    };
    // Table columns 3 (RHOB), 8 (RESD), 10 (GR), 33 (PIDX).
    const Row rows[] = {
        {910.000, 2692.7075, 12.2681, 96.5306, 11.1397}, {909.875, 2712.6460, 12.4744, 90.2803, 14.1428},
        {909.750, 2692.8137, 12.6146, 89.8492, 14.5674}, {909.625, 2644.3650, 12.6900, 93.3999, 11.8600},
        {909.500, 2586.2822, 12.7016, 98.1214, 8.4863},
    };
    const double null = ReadLasNullValue(text);
    EXPECT_EQ(null, -999.25);
    auto curve = [&](std::size_t column) {
        const LogCurves c = BuildLogCurves(t, depthAnd(36, column), null);
        return c.curves.empty() ? arofcomplexM{} : c.curves[0];
    };
    const arofcomplexM rhob = curve(3), resd = curve(8), gr = curve(10), pidx = curve(33);
    ASSERT_EQ(rhob.size(), 5u);
    ASSERT_EQ(resd.size(), 5u);
    ASSERT_EQ(gr.size(), 5u);
    ASSERT_EQ(pidx.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].depth);
        EXPECT_EQ(rhob[i], (complex{rows[i].depth, rows[i].rhob}));
        EXPECT_EQ(resd[i], (complex{rows[i].depth, rows[i].resd}));
        EXPECT_EQ(gr[i], (complex{rows[i].depth, rows[i].gr}));
        EXPECT_EQ(pidx[i], (complex{rows[i].depth, rows[i].pidx}));
    }
    EXPECT_TRUE(curve(2).empty()) << "DT is null at every depth";
    // A record that breaks mid-line, a comment inside the data and a last record left short.
    const std::string made = "~V\n WRAP. YES :\n~C\n DEPT.M :\n A.  :\n B.  :\n~A\n1 10\n11 2\n# note\n20 21 3 30\n31\n";
    const LogTable m = LoadLogTable(made);
    const std::vector<arofstrM> data(m.rows.begin() + (m.firstRow - 2), m.rows.end());
    EXPECT_EQ(data, (std::vector<arofstrM>{{"1", "10", "11"}, {"2", "20", "21"}, {"3", "30", "31"}}));
    EXPECT_EQ(LoadLogTable("~V\n WRAP. NO :\n~C\n DEPT.M :\n A.  :\n~A\n1\n10\n").rows.size(), 8u) << "unwrapped lines stay rows";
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
    for (const char* name : {"sample_2.0.las", "sample_wrapped.las"}) {
        SCOPED_TRACE(name);
        const std::string text = las(name);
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
}

} // namespace
} // namespace qv
