// Guards the conditioning of raw rows: wrong source grouping, duplicated or merged electrodes,
// wrong roles, lost A/B and M/N normalisation (and the sign a signed reading owes it), readings whose
// electrodes coincide, broken electrode order and data-filter mistakes.

#include "core/conditioning.h"
#include "survey_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::Absent;
using test::at;
using test::electrodeOf;
using test::FakeSurveyUi;
using test::rawRow;
using test::RawElectrode;
using test::remoteAt;

SurveyState condition(ararofdoubleM rows, bool signedData = false)
{
    SurveyState s;
    s.RawRows = std::move(rows);
    s.SignedDataAllowed = signedData;
    FakeSurveyUi ui;
    processfielddata_1(s, false, true, ui);
    return s;
}

TEST(Conditioning, WennerLineBuildsElectrodesSourcesAndData)
{
    SurveyState s;
    s.RawRows = test::wennerRows(8, 2.0, 2);
    s.DataNormFactor = {3.0, 4.0};
    s.WaterElectrodesFlag = true;
    FakeSurveyUi ui;
    processfielddata_1(s, false, true, ui);

    EXPECT_EQ(ui.prepared, 1);
    EXPECT_EQ(ui.filterShown, 0);
    EXPECT_TRUE(s.RawRows.empty());
    EXPECT_FALSE(s.WaterElectrodesFlag);
    EXPECT_EQ(s.DataNormFactor[0], 0.0);
    EXPECT_EQ(s.DataNormFactor[1], 0.0);
    ASSERT_EQ(s.Electrodes.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(s.Electrodes[i].x, 2.0 * static_cast<double>(i));
        EXPECT_EQ(s.Electrodes[i].remote, RemoteOrdinary);
        EXPECT_EQ(s.Electrodes[i].positionFlag, 0);
    }
    // 5 data at a = 2 and 2 at a = 4, every one its own current pair
    ASSERT_EQ(s.Sources.size(), 7u);
    const source& first = s.Sources[0];
    EXPECT_EQ(first.a, 0);
    EXPECT_EQ(first.b, 3);
    ASSERT_EQ(first.data.size(), 1u);
    const datrec& d = first.data[0];
    EXPECT_EQ(d.m, 1);
    EXPECT_EQ(d.n, 2);
    EXPECT_EQ(d.obsRes, 10.0);
    EXPECT_EQ(d.obsRoa, NoValue);
    EXPECT_EQ(d.calcRoa, NoValue);
    EXPECT_EQ(d.calcRes, NoValue);
    EXPECT_EQ(d.calcIp, NoValue);
    EXPECT_TRUE(d.use);
    EXPECT_TRUE(d.useIp);
    EXPECT_TRUE(d.chObs.empty());
    EXPECT_TRUE(d.chWeight.empty());
    EXPECT_EQ(d.line, static_cast<std::int32_t>(NoValue)); // 7 data are too few for a 2-D line
    // electrode 0 is only A, electrode 7 only B; 1 is M of the first datum and A of the second
    EXPECT_EQ(s.Electrodes[0].role, RoleCurrentOnly);
    EXPECT_EQ(s.Electrodes[7].role, RoleCurrentOnly);
    EXPECT_EQ(s.Electrodes[1].role, RoleBoth);
}

TEST(Conditioning, ExchangedCurrentPairJoinsSourceAndFlipsSignOfSignedData)
{
    for (bool signedData : {false, true}) {
        SurveyState s = condition({rawRow(at(1), at(2), at(3), at(4), 5.0), rawRow(at(2), at(1), at(3), at(4), 5.0),
                                   rawRow(at(1), at(3), at(2), at(4), 5.0)},
                                  signedData);
        ASSERT_EQ(s.Sources.size(), 2u);
        ASSERT_EQ(s.Sources[0].data.size(), 2u);
        EXPECT_EQ(s.Sources[0].data[0].obsRes, 5.0);
        EXPECT_EQ(s.Sources[0].data[1].obsRes, signedData ? -5.0 : 5.0);
        EXPECT_EQ(s.Sources[1].data[0].obsRes, 5.0);
    }
}

TEST(Conditioning, NegativeResistanceIsKeptOnlyWithSignedData)
{
    EXPECT_EQ(condition({rawRow(at(0), at(3), at(1), at(2), -2.0, -7.0)}, false).Sources[0].data[0].obsRes, 2.0);
    const SurveyState s = condition({rawRow(at(0), at(3), at(1), at(2), -2.0, -7.0)}, true);
    EXPECT_EQ(s.Sources[0].data[0].obsRes, -2.0);
    EXPECT_EQ(s.Sources[0].data[0].obsRoa, 7.0); // the apparent resistivity is always absolute
}

TEST(Conditioning, RemoteMarkAndDepthMakeDistinctElectrodes)
{
    // pole-dipole with a remote B at the same place as an ordinary electrode
    const SurveyState s = condition({rawRow(at(0), remoteAt(10), at(1), at(2), 1.0),
                                     rawRow(at(1), Absent, at(10), at(0), 1.0),
                                     rawRow(at(0), Absent, at(1), at(1, 0, -2), 1.0)});
    ASSERT_EQ(s.Electrodes.size(), 6u);
    int remotes = 0;
    for (const elec& e : s.Electrodes) remotes += e.remote == RemoteInfinite;
    EXPECT_EQ(remotes, 1);
    const source& pd = s.Sources[0];
    EXPECT_EQ(electrodeOf(s, pd.b).remote, RemoteInfinite);
    EXPECT_EQ(electrodeOf(s, pd.b).x, 10.0);
    EXPECT_NE(pd.b, s.Sources[1].data[0].m);
    EXPECT_EQ(electrodeOf(s, s.Sources[1].data[0].m).remote, RemoteOrdinary);
    EXPECT_EQ(s.Sources[1].b, -1);
    EXPECT_EQ(electrodeOf(s, s.Sources[2].data[0].n).depth, -2.0);
}

TEST(Conditioning, AbsentFirstElectrodesAreNormalised)
{
    const SurveyState s = condition({rawRow(Absent, at(5), Absent, at(7), 1.0), rawRow(Absent, Absent, at(1), at(2), 1.0)});
    ASSERT_EQ(s.Sources.size(), 2u);
    EXPECT_NE(s.Sources[0].a, -1);
    EXPECT_EQ(electrodeOf(s, s.Sources[0].a).x, 5.0);
    EXPECT_EQ(s.Sources[0].b, -1);
    EXPECT_EQ(electrodeOf(s, s.Sources[0].data[0].m).x, 7.0);
    EXPECT_EQ(s.Sources[0].data[0].n, -1);
    // rows without current electrodes form one source with A = B = -1
    EXPECT_EQ(s.Sources[1].a, -1);
    EXPECT_EQ(s.Sources[1].b, -1);
}

// A pole moved from B to A, or from N to M, reads its pair the other way round: a signed reading
// changes its sign once for each move (both moves cancel), an unsigned one keeps its magnitude.
TEST(Conditioning, PoleMovedToTheFirstElectrodeTurnsTheSignOfASignedReading)
{
    struct Case {
        RawElectrode a, b, m, n;
        double signedWant;
    };
    const Case cases[] = {
        {Absent, at(5), at(1), at(2), 3.0},   // current pole at B
        {at(5), Absent, Absent, at(7), 3.0},  // potential pole at N
        {Absent, at(5), Absent, at(7), -3.0}, // both: the two changes cancel
        {at(5), Absent, at(7), Absent, -3.0}, // neither moves
    };
    for (const Case& c : cases)
        for (const bool signedData : {false, true}) {
            const SurveyState s = condition({rawRow(c.a, c.b, c.m, c.n, -3.0)}, signedData);
            ASSERT_EQ(s.Sources.size(), 1u);
            EXPECT_NE(s.Sources[0].a, -1);
            EXPECT_NE(s.Sources[0].data[0].m, -1);
            EXPECT_EQ(s.Sources[0].data[0].obsRes, signedData ? c.signedWant : 3.0);
        }
}

// Readings with a current and a potential electrode (or both of a pair) at the same place are left
// out before anything else sees them, and one message counts them by the pair; electrodes that are
// absent, or only close, or at one place but one of them remote, do not coincide.
TEST(Conditioning, ReadingsWhoseElectrodesCoincideAreLeftOutAndCounted)
{
    SurveyState s;
    s.RawRows = {rawRow(at(0), at(3), at(1), at(2), 1.0),          // ordinary
                 rawRow(at(0), at(3), at(0), at(2), 1.0, NoValue, 88.0), // A = M
                 rawRow(at(0), at(3), at(1), at(3), 1.0, NoValue, -28.0), // B = N
                 rawRow(at(0), at(3), at(2), at(0), 1.0),          // A = N
                 rawRow(at(1), at(1), at(2), at(3), 1.0),          // A = B
                 rawRow(at(0), at(3), at(2), at(2), 1.0),          // M = N
                 rawRow(at(0), Absent, at(1), Absent, 1.0),        // pole-pole: B and N both absent
                 rawRow(at(0), at(3), at(0, 0, 0.5), at(2), 1.0),  // M below A: another place
                 rawRow(at(0), remoteAt(2), at(1), at(2), 1.0)};   // B remote where N stands
    FakeSurveyUi ui;
    processfielddata_1(s, false, true, ui);
    std::size_t data = 0;
    for (const source& src : s.Sources) data += src.data.size();
    EXPECT_EQ(data, 4u);
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            EXPECT_NE(d.m, src.a);
            EXPECT_NE(d.obsIp, 88.0);
            EXPECT_NE(d.obsIp, -28.0);
        }
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "5 readings are left out: a current and a potential electrode, or both of a pair, stand at "
                              "the same place (A = M: 1, A = N: 1, B = N: 1, A = B: 1, M = N: 1).");

    // None: no message.
    FakeSurveyUi quiet;
    SurveyState clean;
    clean.RawRows = test::wennerRows(8, 2.0, 2);
    processfielddata_1(clean, false, true, quiet);
    EXPECT_TRUE(quiet.messages.empty());
}

TEST(Conditioning, ElectrodesAreOrderedByYThenXAndIndicesFollow)
{
    const SurveyState s = condition({rawRow(at(5, 1), at(0, 2), at(3, 1), Absent, 1.0)});
    ASSERT_EQ(s.Electrodes.size(), 3u);
    EXPECT_EQ(s.Electrodes[0].x, 3.0);
    EXPECT_EQ(s.Electrodes[1].x, 5.0);
    EXPECT_EQ(s.Electrodes[2].x, 0.0);
    EXPECT_EQ(s.Sources[0].a, 1);
    EXPECT_EQ(s.Sources[0].b, 2);
    EXPECT_EQ(s.Sources[0].data[0].m, 0);
}

TEST(Conditioning, RolesFollowUseAsCurrentOrPotentialElectrode)
{
    // e0 is A and later M; e1 only B; e3 only N; e2 only M
    const SurveyState s = condition({rawRow(at(0), at(1), at(2), at(3), 1.0), rawRow(at(2), Absent, at(0), Absent, 1.0)});
    ASSERT_EQ(s.Electrodes.size(), 4u);
    EXPECT_EQ(s.Electrodes[0].role, RoleBoth);
    EXPECT_EQ(s.Electrodes[1].role, RoleCurrentOnly);
    EXPECT_EQ(s.Electrodes[2].role, RoleBoth);
    EXPECT_EQ(s.Electrodes[3].role, RolePotentialOnly);
}

TEST(Conditioning, ChannelArraysAndWeightsFollowTheChannelTable)
{
    for (std::int32_t kind : {ChannelResistance, ChannelIpWindow}) {
        SurveyState s;
        s.Channels.resize(2);
        for (timelapsrec& c : s.Channels) c.kind = kind;
        arofdoubleM row = rawRow(at(0), at(3), at(1), at(2), 1.0, NoValue, 4.0);
        row[rawcol::Weight] = 0.5;
        row[rawcol::WeightIp] = 0.25;
        row[rawcol::Channel0] = 11.0;
        row[rawcol::Channel0 + 1] = 0.9;
        row[rawcol::Channel0 + 2] = 12.0;
        s.RawRows = {row};
        FakeSurveyUi ui;
        processfielddata_1(s, false, true, ui);
        const datrec& d = s.Sources[0].data[0];
        EXPECT_EQ(d.chObs, (arofdoubleM{11.0, 12.0}));
        EXPECT_EQ(d.chCalc, (arofdoubleM{NoValue, NoValue}));
        EXPECT_EQ(d.chWeight, (arofdoubleM{0.9, kind > 1 ? 0.25 : 0.5}));
        // All five per-channel arrays are full from the start, so that a survey saved before the
        // start model fills them is not refused on reopening.
        EXPECT_EQ(d.chSaved, d.chObs);
        EXPECT_EQ(d.chUse, (arofboolM{true, true}));
        EXPECT_EQ(d.weight, 0.5);
        EXPECT_EQ(d.weightIp, 0.25);
        EXPECT_EQ(d.obsIp, 4.0);
    }
}

TEST(Conditioning, WaterElectrodesNeedMoreThanTwoWaterParameters)
{
    for (std::size_t params : {2u, 3u}) {
        SurveyState s;
        s.RawRows = {rawRow(at(0), at(3), at(1), at(2), 1.0)};
        s.WaterElectrodesFlag = true;
        s.WaterParams.assign(params, 1.0);
        FakeSurveyUi ui;
        processfielddata_1(s, false, true, ui);
        EXPECT_EQ(s.Electrodes[0].positionFlag, params > 2 ? 2 : 0);
        EXPECT_FALSE(s.WaterElectrodesFlag);
    }
}

// Rows whose grouping key falls while the row index rises: 1001 rows keep the row order, more
// rows are grouped in key order.
TEST(Conditioning, LargeTablesAreGroupedInKeyOrder)
{
    for (int count : {1001, 1002}) {
        const int pairs = count - 1;
        ararofdoubleM rows;
        for (int i = 0; i < pairs; ++i) {
            const double x = 2.0 * (pairs - i);
            rows.push_back(rawRow(at(x, 0), at(x + 1, 0), at(x + 0.5, 1), Absent, 1.0));
        }
        // a second datum of the first source, exchanged, at the end of the table
        const double x0 = 2.0 * pairs;
        rows.push_back(rawRow(at(x0 + 1, 0), at(x0, 0), at(x0 + 0.25, 1), Absent, 1.0));
        const SurveyState s = condition(rows);
        ASSERT_EQ(s.Sources.size(), static_cast<std::size_t>(pairs));
        const double firstX = electrodeOf(s, s.Sources[0].a).x;
        EXPECT_EQ(firstX, count == 1001 ? x0 : 2.0) << count;
        std::size_t joined = count == 1001 ? 0 : s.Sources.size() - 1;
        EXPECT_EQ(s.Sources[joined].data.size(), 2u) << count;
        for (const source& src : s.Sources)
            for (const datrec& d : src.data) EXPECT_FALSE(std::isnan(d.obsRes));
    }
}

TEST(Conditioning, PolygonTestCountsCrossingsAndExcludesVertices)
{
    const arofcomplexM square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    EXPECT_TRUE(pointInFilterPolygon(square, 5, 5));
    EXPECT_FALSE(pointInFilterPolygon(square, 15, 5));
    EXPECT_FALSE(pointInFilterPolygon(square, 5, -1));
    EXPECT_FALSE(pointInFilterPolygon(square, 10, 10));
    EXPECT_TRUE(pointInFilterPolygon(square, 0, 5)); // left edge: the crossing lies to the right
}

class ConditioningFilter : public ::testing::Test {
protected:
    void run(std::function<void(DataFilterDialog&)> edit, bool ok = true)
    {
        // A line of electrodes 0..5 with rows of spacing 1 and 2 and apparent resistivities and IP.
        state.RawRows = {rawRow(at(0), at(3), at(1), at(2), NoValue, 100.0, 5.0),
                         rawRow(at(1), at(4), at(2), at(3), NoValue, 200.0, 15.0),
                         rawRow(at(2), at(5), at(3), at(4), NoValue, 300.0, -1.0),
                         rawRow(at(0), remoteAt(50), at(1), Absent, 2.0)};
        ui.editFilter = std::move(edit);
        ui.filterOk = ok;
        processfielddata_1(state, true, true, ui);
    }
    std::size_t dataCount() const
    {
        std::size_t n = 0;
        for (const source& s : state.Sources) n += s.data.size();
        return n;
    }
    SurveyState state;
    FakeSurveyUi ui;
};

TEST_F(ConditioningFilter, ShowsRangesAndKeepsEverythingWhenUnchanged)
{
    run(nullptr);
    ASSERT_EQ(ui.filterShown, 1);
    const DataFilterDialog& d = ui.shownFilter;
    EXPECT_EQ(d.texts[0], "0");
    EXPECT_EQ(d.texts[1], "5");
    EXPECT_EQ(d.texts[2], "*"); // all y are 0: an empty range
    EXPECT_FALSE(d.enabled[2]);
    EXPECT_EQ(d.texts[4], "1");
    EXPECT_EQ(d.texts[5], "2");
    // the pole-pole row: K = 1/1 + 1/1 (image at the same place), rho = 2 pi / 1 * 2 = 12.57,
    // written with 0 decimals in mode 1 (one extra decimal above 1)
    EXPECT_EQ(d.texts[6], "12.6");
    EXPECT_EQ(d.texts[7], "300");
    EXPECT_EQ(d.texts[8], "-1");
    EXPECT_EQ(d.texts[9], "15");
    // 3 rows of four usable electrodes and one of two (the remote B is ignored)
    EXPECT_EQ(d.points.size(), 14u);
    EXPECT_EQ(dataCount(), 4u);
}

TEST_F(ConditioningFilter, CancelFiltersNothing)
{
    run([](DataFilterDialog& d) { d.texts[1] = "0.5"; }, false);
    EXPECT_EQ(dataCount(), 4u);
}

TEST_F(ConditioningFilter, BoundsRemoveRowsAndClearValues)
{
    run([](DataFilterDialog& d) {
        d.texts[1] = "4.5";  // removes the row that uses x = 5
        d.texts[7] = "250";  // apparent resistivity 300 is left out as well (same row)
        d.texts[9] = "10";   // IP 15 is cleared, the row stays
    });
    ASSERT_EQ(dataCount(), 3u);
    EXPECT_EQ(state.Sources[1].data[0].obsIp, NoValue);
    EXPECT_EQ(state.Sources[1].data[0].obsRoa, 200.0);
    EXPECT_EQ(state.Sources[0].data[0].obsIp, 5.0);
}

TEST_F(ConditioningFilter, UnreadableBoundFallsBackToTheRangeAndPolygonExcludes)
{
    run([](DataFilterDialog& d) {
        d.texts[5] = "x";  // unreadable: the largest spacing, nothing removed by it
        d.polygon = {{-1, -1}, {3.5, -1}, {3.5, 1}, {-1, 1}};
    });
    // only the rows whose usable electrodes all lie in x < 3.5 stay: the first and the pole-pole row
    EXPECT_EQ(dataCount(), 2u);
}

TEST(Conditioning, FilterIsShownOnlyForMeasuredData)
{
    SurveyState s;
    s.RawRows = {rawRow(at(0), at(3), at(1), at(2), 1.0)};
    FakeSurveyUi ui;
    processfielddata_1(s, true, false, ui);
    EXPECT_EQ(ui.filterShown, 0);
}

TEST(Conditioning, EmptyTableGivesEmptyModel)
{
    const SurveyState s = condition({});
    EXPECT_TRUE(s.Electrodes.empty());
    EXPECT_TRUE(s.Sources.empty());
}

} // namespace
} // namespace qv
