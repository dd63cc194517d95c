// The work table of the quality-control window on hand-made lines: array classes refined by
// geometry, number mode, which graphs a line supports, the "Shifted" factors against geometric
// means worked by hand, storing values, and both ways of writing the table back.

#include "qc/qc_work_table.h"
#include "tests/qc/qc_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace qv::test {
namespace {

using namespace qccol;
constexpr double Pi = std::numbers::pi;

// The binned lookup gives the index the plain first-match search gives, keys near cell edges,
// far out (the no-value marker) and repeated included.
TEST(QcKeyGrid, FindsTheSameFirstKeyAsTheLinearSearch) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coarse(0, 40);
    std::uniform_real_distribution<double> jitter(-0.012, 0.012);
    arofcomplexM linear, binned;
    QcKeyGrid grid(0.01);
    for (int i = 0; i < 5000; ++i) {
        complex key{0.01 * coarse(random) + jitter(random), 0.02 * coarse(random) + jitter(random)};
        if (i % 97 == 0) key.im = NoValue;
        ASSERT_EQ(grid.findOrAdd(binned, key), FindOrAddPair(linear, key, 0.01)) << i;
    }
    EXPECT_EQ(binned, linear);
    binned.clear(); // a list emptied by its owner: the grid starts again
    EXPECT_EQ(grid.findOrAdd(binned, {1, 1}), 0);
}

struct ClassCase {
    const char* name;
    int a, b, m, n, loaded;
    int expectedClass;
    double x, g, mn, sourceX, offset, ab;
};

class Classification : public ::testing::TestWithParam<ClassCase> {};

TEST_P(Classification, RefinesTheLoadedCodeByGeometry) {
    const ClassCase& c = GetParam();
    QcLine line(8);
    line.survey.PointPosition3 = 0; // three-electrode data at (M + N) / 2
    line.add(c.a, c.b, c.m, c.n, c.loaded, 2.0, 77.0);
    QcWorkTable t;
    t.LoadData(line.survey, 0, false, false);
    ASSERT_EQ(t.WorkTable.size(), 1u);
    const QcRow& r = t.WorkTable[0];
    EXPECT_EQ(r[Class], c.expectedClass);
    EXPECT_DOUBLE_EQ(r[X], c.x);
    if (std::isnan(c.g))
        EXPECT_EQ(r[G], NoValue) << "no infinite factor";
    else
        EXPECT_NEAR(r[G], c.g, 1e-9);
    EXPECT_DOUBLE_EQ(r[MN], c.mn);
    EXPECT_DOUBLE_EQ(r[SourceX], c.sourceX);
    EXPECT_DOUBLE_EQ(r[Offset], c.offset);
    EXPECT_DOUBLE_EQ(r[AB], c.ab);
}

const double Keep = 77.0; // the record's own factor
const double None = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Arrays, Classification,
    ::testing::Values(
        ClassCase{"AM", 1, -1, 3, -1, 9, 8, 2.0, 2 * Pi * 2, 1, 2.0, -2, 1},
        ClassCase{"MA", 4, -1, 1, -1, 8, 9, 2.5, 2 * Pi * 3, 1, 2.5, 3, 1},
        // G = 2 pi / (1/AM - 1/AN) with AM = 1, AN = 2.
        ClassCase{"AMN", 0, -1, 1, 2, 2, 1, 1.5, 4 * Pi, 1, 0, -1.5, 1},
        // AM = 4, AN = 3: the factor is negative.
        ClassCase{"MNA", 5, -1, 1, 2, 1, 2, 1.5, 2 * Pi / (1.0 / 4 - 1.0 / 3), 1, 5, 3.5, 1},
        // N before M in the record: the same class, M and N taken in order.
        ClassCase{"MNA, N first", 5, -1, 2, 1, 1, 2, 1.5, 2 * Pi / (1.0 / 3 - 1.0 / 4), 1, 5, 3.5, 1},
        // A between M and N keeps the loaded code; AM = AN leaves no factor.
        ClassCase{"source between M and N", 2, -1, 1, 3, 1, 1, 2.0, None, 2, 2, 0, 1},
        ClassCase{"source between M and N, MNA", 2, -1, 1, 3, 2, 2, 2.0, None, 2, 2, 0, 1},
        ClassCase{"ABMN", 0, 1, 2, 3, 3, 3, 1.5, Keep, 1, 1.5, -2, 1},
        ClassCase{"MNAB reversed pairs", 5, 4, 1, 0, 4, 4, 2.5, Keep, 1, 2.5, 4, 1},
        ClassCase{"Wenner", 0, 3, 1, 2, 5, 5, 1.5, Keep, 1, 0, 1.5, 3},
        ClassCase{"gradient", 0, 7, 3, 4, 6, 6, 3.5, Keep, 1, 0, -3.5, 7}),
    [](const auto& info) {
        std::string s = info.param.name;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return s;
    });

TEST(QcWorkTable, PositionModesMoveTheAbscissa) {
    QcLine line(8);
    line.survey.PointPosition3 = 1; // (A + the nearer of M and N) / 2
    line.survey.PointPosition4 = 1; // four-electrode data at (M + N) / 2
    line.add(0, -1, 1, 2, 1, 1.0);
    line.add(0, 1, 4, 6, 3, 1.0);
    line.add(0, 3, 1, 2, 5, 1.0);
    QcWorkTable t;
    t.LoadData(line.survey, 0, false, false);
    EXPECT_EQ(t.WorkTable[0][X], 0.5);
    EXPECT_EQ(t.WorkTable[1][X], 5.0);
    EXPECT_EQ(t.WorkTable[2][X], 1.5);
    line.survey.PointPosition4 = 2;
    t.LoadData(line.survey, 0, false, false);
    EXPECT_EQ(t.WorkTable[1][X], 11.0 / 4);
    EXPECT_EQ(t.WorkTable[2][X], 6.0 / 4) << "the four-point mean for a symmetrical array";
}

TEST(QcWorkTable, RemoteAIsExchangedWithBBeforeClassifying) {
    QcLine line(6);
    line.survey.Electrodes[5].remote = RemoteInfinite;
    line.add(5, 0, 1, 2, 1, 2.0);
    QcWorkTable t;
    t.LoadData(line.survey, 0, false, false);
    const QcRow& r = t.WorkTable[0];
    EXPECT_EQ(r[A], 0);
    EXPECT_EQ(r[B], 5) << "the remote electrode moved to B";
    EXPECT_EQ(r[Class], 1);
    EXPECT_NEAR(r[G], 4 * Pi, 1e-9);
    ASSERT_EQ(t.SourceKeys.size(), 1u);
    EXPECT_EQ(t.SourceKeys[0].re, 0.0);
    EXPECT_EQ(t.SourceKeys[0].im, NoValue) << "a remote electrode has no position";
}

TEST(QcWorkTable, RowsFollowSourceAndRecordOrderOfTheActiveLineOnly) {
    QcLine line(8);
    line.survey.LineNumbers[0] = {0, 1};
    line.survey.Profiles.resize(2);
    line.add(0, 1, 2, 3, 3, 1.0);
    line.add(0, 1, 4, 5, 3, 9.0, 1.0, 1);
    line.add(4, 5, 6, 7, 3, 3.0);
    line.add(0, 1, 3, 4, 3, 2.0);
    QcWorkTable t;
    t.LoadData(line.survey, 0, false, false);
    ASSERT_EQ(t.WorkTable.size(), 3u);
    EXPECT_EQ(t.WorkTable[0][Res], 1.0);
    EXPECT_EQ(t.WorkTable[1][Res], 2.0) << "the source's records come before the next source's";
    EXPECT_EQ(t.WorkTable[2][Res], 3.0);
    EXPECT_EQ(t.WorkTable[2][Row], 2.0);
}

TEST(QcWorkTable, SelectionComesFromTheUseFlags) {
    QcLine line(6);
    line.add(0, 1, 2, 3, 3, 1.0).use = false; // off for resistivity: off for IP as well
    line.add(0, 1, 3, 4, 3, 1.0).useIp = false;
    line.add(0, 1, 4, 5, 3, 1.0);
    QcWorkTable t;
    t.LoadData(line.survey, 0, false, true);
    EXPECT_EQ(t.WorkTable[0][Selected], 1.0);
    EXPECT_EQ(t.WorkTable[0][SelectedIp], 1.0);
    EXPECT_EQ(t.WorkTable[1][Selected], 0.0);
    EXPECT_EQ(t.WorkTable[1][SelectedIp], 1.0);
    EXPECT_EQ(t.WorkTable[2][Selected], 0.0);
    EXPECT_EQ(t.WorkTable[2][SelectedIp], 0.0);
}

TEST(QcWorkTable, NumberModeOffersOnlyTheScatterGraphsOnResistances) {
    QcLine line(6);
    line.add(0, -1, 2, 3, 1, 1.0).mnLength = 2.5;
    line.add(0, -1, 3, 4, 1, 1.0).mnLength = 2.5;
    for (auto [borehole, lineIndex] : {std::pair{true, 0}, std::pair{false, 1}}) {
        ASSERT_TRUE(QcNumberMode(line.survey, lineIndex, borehole));
        QcWorkTable t;
        t.GraphType = qcgraph::IsoPsz;
        t.DataType = qcdata::ApparentResistivity;
        t.Shifted = true;
        // Past the line list the records without a line are taken.
        for (auto& s : line.survey.Sources)
            for (auto& d : s.data) d.line = lineIndex == 1 ? static_cast<std::int32_t>(NoValue) : 0;
        t.LoadData(line.survey, lineIndex, true, false);
        ASSERT_EQ(t.WorkTable.size(), 2u);
        EXPECT_EQ(t.GraphAvailable, (std::array<bool, 7>{false, false, false, false, false, true, true}));
        EXPECT_EQ(t.GraphType, qcgraph::RG);
        EXPECT_EQ(t.DataType, qcdata::Resistance);
        EXPECT_FALSE(t.Shifted);
        EXPECT_EQ(t.WorkTable[0][Class], 0) << "every record counts as non-standard";
        EXPECT_EQ(t.WorkTable[0][MN], 2.5);
        EXPECT_EQ(t.WorkTable[0][AB], 1.0);
        ASSERT_EQ(t.SourceKeys.size(), 1u);
        EXPECT_EQ(t.SourceKeys[0].re, 1.0) << "electrode numbers from 1";
        EXPECT_EQ(t.SourceKeys[0].im, NoValue);
        EXPECT_EQ(t.ReceiverKeys[1].re, 4.0);
    }
    line.survey.Profiles[0].not2d = 1;
    EXPECT_TRUE(QcNumberMode(line.survey, 0, false)) << "a line marked as not 2-D";
    line.survey.Profiles[0].not2d = 0;
    EXPECT_FALSE(QcNumberMode(line.survey, 0, false));
}

/// 50 dipole-dipole records with `sources` distinct sources.
QcWorkTable withSources(int sources) {
    QcLine line(120);
    for (int i = 0; i < 50; ++i) {
        const int s = i % sources;
        line.add(s, s + 1, 60 + i, 61 + i, 3, 1.0);
    }
    QcWorkTable t;
    t.LoadData(line.survey, 0, false, false);
    return t;
}

TEST(QcWorkTable, IsoSourceGraphsNeedFewerSourcesThanHalfTheRecords) {
    const QcWorkTable many = withSources(30);
    EXPECT_EQ(many.SourceKeys.size(), 30u);
    EXPECT_FALSE(many.GraphAvailable[qcgraph::IsoAB]) << "30 / 50 is not below 0.5";
    EXPECT_FALSE(many.GraphAvailable[qcgraph::IsoABCentred]);
    const QcWorkTable few = withSources(24);
    EXPECT_TRUE(few.GraphAvailable[qcgraph::IsoAB]);
    EXPECT_TRUE(few.GraphAvailable[qcgraph::IsoABCentred]);
    EXPECT_FALSE(few.GraphAvailable[qcgraph::IsoMN]) << "every receiver differs";
    EXPECT_TRUE(few.GraphAvailable[qcgraph::RG]);
}

TEST(QcWorkTable, UnavailableGraphFallsBackToTheLowestAvailable) {
    QcLine line(120);
    for (int i = 0; i < 10; ++i) line.add(i, i + 1, 60 + i, 61 + i, 3, 1.0, 1.0 + i);
    QcWorkTable t;
    t.GraphType = qcgraph::IsoMN;
    t.DataType = qcdata::Chargeability;
    t.LoadData(line.survey, 0, false, false);
    EXPECT_EQ(t.GraphType, qcgraph::RG);
    EXPECT_EQ(t.DataType, qcdata::Normed) << "no IP data";
}

// Two levels of |G| 4 and 16 over three sources; resistances chosen so the geometric means are
// 4 (2, 8, 4) and 2 (1, 1, 8). K = g / |R|: source 0 (2, 2), source 1 (0.5, 2), source 2
// (1, 0.25); weights 1/sqrt|G| = 1/2 and 1/4.
TEST(QcWorkTable, ShiftFactorsAreWeightedMeansOfLevelGeometricMeansOverResistance) {
    QcWorkTable t;
    t.LevelKeys = {{4, 1}, {16, 1}};
    t.SourceKeys = {{0, 1}, {1, 2}, {2, 3}};
    const double res[2][3] = {{2, 8, 4}, {1, 1, 8}};
    for (int l = 0; l < 2; ++l)
        for (int s = 0; s < 3; ++s) {
            QcRow r{};
            r[Res] = (l == 1 && s == 0) ? -res[l][s] : res[l][s]; // the magnitude counts
            r[Level] = l;
            r[Source] = s;
            t.WorkTable.push_back(r);
        }
    t.ComputeShiftFactors(2);
    ASSERT_EQ(t.SourceShift.size(), 3u);
    EXPECT_NEAR(t.SourceShift[0], (0.5 * 2 + 0.25 * 2) / 0.75, 1e-12);
    EXPECT_NEAR(t.SourceShift[1], (0.5 * 0.5 + 0.25 * 2) / 0.75, 1e-12);
    EXPECT_NEAR(t.SourceShift[2], (0.5 * 1 + 0.25 * 0.25) / 0.75, 1e-12);

    // A zero resistance has no logarithm: its row stays out, its source keeps one entry and 1.0.
    t.WorkTable[2][Res] = 0.0;
    t.ComputeShiftFactors(2);
    for (double f : t.SourceShift) EXPECT_TRUE(std::isfinite(f));
    EXPECT_EQ(t.SourceShift[2], 1.0);
}

TEST(QcWorkTable, ShiftFactorsStayOneAboveFortyThousandCells) {
    QcWorkTable t;
    for (int i = 0; i < 202; ++i) {
        t.LevelKeys.push_back({1.0 + i, 1});
        t.ReceiverKeys.push_back({1.0 * i, 1.0 * i + 1});
        for (int j = i; j < i + 2 && j < 202; ++j) {
            QcRow r{};
            r[Res] = 1.0 + i + 3 * j;
            r[Level] = i;
            r[Receiver] = j;
            t.WorkTable.push_back(r);
        }
    }
    t.ComputeShiftFactors(4); // 201 x 201 = 40401 cells
    ASSERT_EQ(t.ReceiverShift.size(), 202u);
    for (double f : t.ReceiverShift) EXPECT_EQ(f, 1.0);
    t.LevelKeys.resize(200);
    t.WorkTable.erase(std::remove_if(t.WorkTable.begin(), t.WorkTable.end(), [](const QcRow& r) { return r[Level] >= 200; }),
                      t.WorkTable.end());
    t.ComputeShiftFactors(4); // 199 x 201 cells: computed
    EXPECT_NE(t.ReceiverShift[5], 1.0);
}

TEST(QcWorkTable, SetValueKeepsResistanceAndApparentResistivityTogether) {
    QcWorkTable t;
    QcRow r{};
    r[MN] = 2.0;
    r[AB] = 3.0;
    r[G] = 10.0;
    t.WorkTable = {r};
    t.SetValue(0, qcdata::Normed, false, 1.5);
    EXPECT_EQ(t.WorkTable[0][Res], 9.0);
    EXPECT_EQ(t.WorkTable[0][Roa], 90.0);
    t.SetValue(0, qcdata::Resistance, false, 4.0);
    EXPECT_EQ(t.WorkTable[0][Roa], 40.0);
    t.SetValue(0, qcdata::ApparentResistivity, false, 25.0);
    EXPECT_EQ(t.WorkTable[0][Res], 2.5);
    t.SetValue(0, qcdata::Chargeability, false, 7.0);
    EXPECT_EQ(t.WorkTable[0][Ip], 7.0);

    // The shown "Shifted" factor comes off a dragged value on the centred graphs.
    t.Shifted = true;
    t.GraphType = qcgraph::IsoABCentred;
    t.DataType = qcdata::Resistance;
    t.SourceShift = {4.0};
    t.SetValue(0, qcdata::Resistance, true, 8.0);
    EXPECT_EQ(t.WorkTable[0][Res], 2.0);

    // A negative factor (three-electrode array with A beyond N) still gives |R G|; a signed
    // resistance keeps its sign when the apparent resistivity is set.
    t.Shifted = false;
    t.WorkTable[0][G] = -10.0;
    t.SetValue(0, qcdata::Resistance, false, 3.0);
    EXPECT_EQ(t.WorkTable[0][Roa], 30.0);
    t.SignedDataAllowed = true;
    t.SetValue(0, qcdata::Resistance, false, -3.0);
    EXPECT_EQ(t.WorkTable[0][Roa], 30.0);
    t.SetValue(0, qcdata::ApparentResistivity, false, 50.0);
    EXPECT_EQ(t.WorkTable[0][Res], -5.0);

    // No infinities from a zero or missing geometric factor.
    for (double g : {0.0, NoValue}) {
        t.WorkTable[0][G] = g;
        t.SetValue(0, qcdata::ApparentResistivity, false, 25.0);
        EXPECT_EQ(t.WorkTable[0][Res], NoValue);
        t.SetValue(0, qcdata::Resistance, false, 3.0);
        EXPECT_EQ(t.WorkTable[0][Roa], NoValue);
    }
}

struct WriteBackLine {
    QcLine line{8};
    WriteBackLine() {
        line.survey.Channels.resize(2);
        line.survey.Channels[0].kind = ChannelIpWindow;
        for (int i = 0; i < 3; ++i) {
            datrec& d = line.add(0, 1, 2 + i, 3 + i, 3, 1.0 + i, 10.0);
            d.obsIp = 5.0 + i;
            d.chObs = {1.0, 2.0};
            d.use = i != 2;
            d.useIp = false;
        }
    }
    datrec& record(int i) { return line.survey.Sources[0].data[static_cast<std::size_t>(i)]; }
    /// The line's table with nothing selected.
    QcWorkTable unselected() {
        QcWorkTable t;
        t.LoadData(line.survey, 0, false, true);
        for (QcRow& r : t.WorkTable) r[Selected] = r[SelectedIp] = 0.0;
        return t;
    }
};

TEST(QcWorkTable, ApplyWithNothingSelectedSwitchesEveryRecordOn) {
    WriteBackLine w;
    QcWorkTable t = w.unselected();
    t.WorkTable[1][Weight] = 0.25;
    t.WorkTable[1][WeightIp] = 0.5;
    t.SetValue(0, qcdata::Resistance, false, 3.0);
    t.ApplyAndExit(w.line.survey);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(w.record(i).use);
        EXPECT_TRUE(w.record(i).useIp);
    }
    EXPECT_EQ(w.record(0).obsRes, 3.0);
    EXPECT_EQ(w.record(0).obsRoa, 30.0);
    EXPECT_EQ(w.record(1).weight, 0.25);
    EXPECT_EQ(w.record(1).weightIp, 0.5);

    t.WorkTable[2][Selected] = 1.0;
    t.WorkTable[0][SelectedIp] = 1.0;
    t.ApplyAndExit(w.line.survey);
    EXPECT_FALSE(w.record(2).use);
    EXPECT_FALSE(w.record(2).useIp) << "off for resistivity is off for IP, as the next pass reads it";
    EXPECT_TRUE(w.record(0).use) << "an IP mark leaves the resistivity on";
    EXPECT_FALSE(w.record(0).useIp);
}

// Guards against a pass without an edit changing the readings: the load marks a record that is
// off for resistivity as off for IP too, and "Appl&exit" wrote that back, so the second of two
// passes switched the IP of the first pass's masked point off and the runs on the readings went.
// Every pair of flags survives a pass without an edit; a masked point's flags survive the pass
// after the one that masked it.
TEST(QcWorkTable, PassWithoutAnEditChangesNoRecord) {
    WriteBackLine w;
    const bool flags[][2] = {{true, true}, {true, false}, {false, true}};
    for (int i = 0; i < 3; ++i) {
        w.record(i).use = flags[i][0];
        w.record(i).useIp = flags[i][1];
    }
    auto pass = [&](const std::function<void(QcWorkTable&)>& edit) {
        QcWorkTable t;
        t.LoadData(w.line.survey, 0, false, true);
        if (edit) edit(t);
        t.ApplyAndExit(w.line.survey);
    };
    pass({});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.record(i).use, flags[i][0]) << i;
        EXPECT_EQ(w.record(i).useIp, flags[i][1]) << i;
    }
    pass([](QcWorkTable& t) { t.WorkTable[0][Selected] = 1.0; });
    const std::vector<datrec> masked = w.line.survey.Sources[0].data;
    EXPECT_FALSE(masked[0].use);
    EXPECT_FALSE(masked[0].useIp);
    pass({});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.record(i).use, masked[static_cast<std::size_t>(i)].use) << i;
        EXPECT_EQ(w.record(i).useIp, masked[static_cast<std::size_t>(i)].useIp) << i;
    }
}

TEST(QcWorkTable, DeleteRemovesSelectedValuesAndKeepsEditsOfTheOthers) {
    struct Case {
        bool rhoEta, allChannels;
        double ipOfRecord0; // resistivity selected, IP not
        bool channelsGone;
    };
    for (const Case c : {Case{false, false, 5.0, false}, Case{true, false, NoValue, false}, Case{true, true, NoValue, true}}) {
        WriteBackLine w;
        QcWorkTable t = w.unselected();
        t.WorkTable[0][Selected] = 1.0;
        t.WorkTable[1][SelectedIp] = 1.0;
        t.SetValue(2, qcdata::ApparentResistivity, false, 50.0);
        t.WorkTable[2][Weight] = 0.75;
        t.DeleteAndExit(w.line.survey, c.rhoEta, c.allChannels);
        EXPECT_EQ(w.record(0).obsRes, NoValue);
        EXPECT_EQ(w.record(0).obsRoa, NoValue);
        EXPECT_EQ(w.record(0).obsIp, c.ipOfRecord0);
        EXPECT_EQ(w.record(0).chObs[0] == NoValue, c.channelsGone);
        EXPECT_EQ(w.record(1).obsIp, NoValue);
        EXPECT_EQ(w.record(1).obsRes, 2.0);
        EXPECT_EQ(w.record(1).chObs[1] == NoValue, c.allChannels);
        EXPECT_EQ(w.record(2).obsRoa, 50.0) << "a kept record keeps its edit";
        EXPECT_EQ(w.record(2).obsRes, 5.0);
        EXPECT_EQ(w.record(2).weight, 0.75);
        EXPECT_FALSE(w.record(2).use) << "use flags stay as they were";
        EXPECT_TRUE(w.record(0).use);
    }
}

} // namespace
} // namespace qv::test
