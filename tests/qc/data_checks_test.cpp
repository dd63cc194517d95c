// The data checking tools without windows: histogram bins, record misfits and their removal,
// the instability estimate, the data table's rows and edit rules, and weights from signal level.

#include "common/no_value.h"
#include "qc/data_table.h"
#include "qc/histogram_bins.h"
#include "qc/misfit_removal.h"
#include "qc/signal_weights.h"
#include "qc/unstable_records.h"
#include "tests/qc/qc_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::QcLine;

// The range is taken over both lists: neither 0 nor 4 occurs in the first one, so bins fitted to
// the model values alone would run from 1 to 3. With 50 positions there are 49 steps between min
// and max.
TEST(HistogramBins, FiftyBinsOverTheCommonRange) {
    const HistogramBins h = BuildHistogramBins({1.0, 2.0, 3.0}, {0.0, 4.0, NoValue}, false);
    ASSERT_EQ(h.x.size(), 50u);
    EXPECT_EQ(h.min, 0.0);
    EXPECT_EQ(h.max, 4.0);
    EXPECT_DOUBLE_EQ(h.x.front(), 0.0);
    EXPECT_DOUBLE_EQ(h.x.back(), 4.0);
    // v lands in the bin whose position is nearest to it: 49 * v / 4 rounded.
    EXPECT_EQ(h.model[12], 1); // 1 -> 12.25
    EXPECT_EQ(h.model[25], 1); // 2 -> 24.5 rounds away from zero
    EXPECT_EQ(h.model[37], 1); // 3 -> 36.75
    EXPECT_EQ(h.data[0], 1);
    EXPECT_EQ(h.data[49], 1);
    // The end bins are checked on their own above. The sum covers the other 48, so a marker
    // counted anywhere in the histogram would show.
    int total = 0;
    for (int c : h.data) total += c;
    EXPECT_EQ(total, 2) << "the no-value marker is not counted";
}

// With min equal to max the usual position 49 * (v - min) / (max - min) would be 0 / 0. The rule
// for this case is that every value counts in bin 0 and all positions hold the common value.
TEST(HistogramBins, EqualValuesShareOneBin) {
    const HistogramBins h = BuildHistogramBins({5.0, 5.0, 5.0}, {5.0}, false);
    EXPECT_EQ(h.model[0], 3);
    EXPECT_EQ(h.data[0], 1);
    for (double x : h.x) EXPECT_EQ(x, 5.0);
}

// -1 and 0 have no logarithm, so they take no part in the range either: min is 1, the smallest
// positive value, and not -1.
TEST(HistogramBins, LogarithmicAxisLeavesOutValuesNotAboveZero) {
    const HistogramBins h = BuildHistogramBins({-1.0, 0.0, 1.0, 100.0}, {10.0}, true);
    EXPECT_EQ(h.min, 1.0);
    EXPECT_EQ(h.max, 100.0);
    EXPECT_EQ(h.model[0], 1);
    EXPECT_EQ(h.model[49], 1);
    EXPECT_EQ(h.data[25], 1); // log10(10) = 1 of 0..2 -> 24.5
    // The positions are evenly spaced in the logarithm and turned back into values, which costs
    // some rounding. The tolerances allow for that, while min and max above are the input values
    // and compare exactly.
    EXPECT_NEAR(h.x[0], 1.0, 1e-12);
    EXPECT_NEAR(h.x[49], 100.0, 1e-9);
    for (double x : h.x) EXPECT_TRUE(std::isfinite(x));
}

// A min above max marks the empty range. Code that scales by max - min has to test for it first,
// because the counts alone look like those of a normal histogram with nothing in it.
TEST(HistogramBins, NoValuesGiveEmptyCountsAndOpenRange) {
    const HistogramBins h = BuildHistogramBins({NoValue}, {}, false);
    EXPECT_GT(h.min, h.max);
    for (int c : h.model) EXPECT_EQ(c, 0);
}

// One row of the formula table. param, percent and scale go to RecordMisfit as they are; param 0
// selects resistivity and 1 selects IP.
struct MisfitCase {
    const char* name;
    int param;
    bool percent;
    double scale;
    double obs, calc, expected;
};

// Resistivity gives 100 * (110 - 90) / (110 + 90) = 10, with the sign of observed minus
// calculated. IP per cent gives 100 * (3 - 1) / (3 + 1) = 50. For 2 against -2 the quotient over
// the absolute values is 100 and is halved to 50. The absolute form gives (5 - 3) * 10 = 20.
TEST(RecordMisfit, TheThreeFormulas) {
    const MisfitCase cases[] = {
        {"resistivity signed", 0, false, 1.0, 110.0, 90.0, 10.0},
        {"resistivity below", 0, false, 1.0, 90.0, 110.0, -10.0},
        {"IP per cent", 1, true, 1.0, 3.0, 1.0, 50.0},
        {"IP per cent, signs differ: halved", 1, true, 1.0, 2.0, -2.0, 50.0},
        {"IP per cent, zero against positive: halved", 1, true, 1.0, 0.0, 2.0, -50.0},
        {"IP absolute times the scale", 1, false, 10.0, 5.0, 3.0, 20.0},
        {"IP absolute ignores signs", 1, false, 1.0, 2.0, -2.0, 4.0},
    };
    for (const MisfitCase& c : cases) {
        datrec d;
        // Both quantities get the same numbers, so one loop serves the resistivity and the IP
        // rows, and only the options decide which formula is used.
        d.obsRes = d.obsIp = c.obs;
        d.calcRes = d.calcIp = c.calc;
        const double m = RecordMisfit(d, {c.param, c.percent, c.scale, true});
        EXPECT_NEAR(m, c.expected, 1e-12) << c.name;
    }
    // One missing half is enough to make the misfit NoValue. Callers have to test for the marker
    // before they compare or plot the result.
    datrec missing;
    missing.obsRes = 1.0;
    missing.calcRes = NoValue;
    EXPECT_TRUE(isNoValue(RecordMisfit(missing, {})));
}

// The 101 values go in from 100 down to 0, so the percentiles cannot rely on sorted input. In
// rising order the value at position 5 is 5 and the one at position 95 is 95.
TEST(MisfitRemoval, PercentilesAndRamp) {
    arofdoubleM values;
    for (int i = 100; i >= 0; --i) values.push_back(i);
    const auto p = ValuePercentiles(values);
    EXPECT_EQ(p[0], 5.0);
    EXPECT_EQ(p[1], 95.0);
    // Values outside 10 to 1000 are held at the ends of the ramp: 1 gives 0 and 1e6 gives 99. The
    // index therefore stays inside the 100 colours.
    EXPECT_EQ(MisfitRampIndex(1.0, 10.0, 1000.0), 0);
    EXPECT_EQ(MisfitRampIndex(100.0, 10.0, 1000.0), 50); // halfway in logarithm: 49.5 rounds up
    EXPECT_EQ(MisfitRampIndex(1e6, 10.0, 1000.0), 99);
    const arofintM ramp = MisfitRampColors();
    ASSERT_EQ(ramp.size(), 100u);
    EXPECT_EQ(ramp.front(), 0xFF0000); // blue (0x00BBGGRR)
    EXPECT_EQ(ramp.back(), 0x0000FF);  // red
}

// r is the largest absolute misfit, here 9, so the bins lie symmetrically about zero. The second
// argument counts the bins on each side: 2 gives 4 bins of width 18 / 4 = 4.5, the first centred
// at -9 + 2.25 = -6.75.
TEST(MisfitRemoval, DistributionBinsByInterval) {
    const arofdoubleM misfits{-9.0, 9.0, 1.0, 4.0, -3.0};
    const MisfitDistribution h = BuildDistribution(misfits, 2);
    EXPECT_EQ(h.r, 9.0);
    ASSERT_EQ(h.counts.size(), 4u);
    EXPECT_DOUBLE_EQ(h.width, 4.5);
    EXPECT_DOUBLE_EQ(h.x[0], -6.75);
    // Bin j holds [-r + j w, -r + (j + 1) w), the ends clamped.
    std::vector<int> expected(4, 0);
    // Traced by hand: -9 goes to bin 0, -3 to floor(6 / 4.5) = 1, and 1 and 4 both to bin 2. The
    // largest value 9 gives 18 / 4.5 = 4, one past the end, and needs the clamp to land in bin 3.
    for (double y : misfits)
        ++expected[static_cast<std::size_t>(std::clamp(static_cast<int>(std::floor((y + 9.0) / 4.5)), 0, 3))];
    EXPECT_EQ(h.counts, expected);
    const MisfitDistribution zero = BuildDistribution({0.0, 0.0}, 50);
    EXPECT_EQ(zero.counts.size(), 100u);
    EXPECT_EQ(zero.counts[50], 2) << "all-zero misfits in the bin right of zero, no division by zero";
}

// The absolute value of qcValue is compared, and strictly: at a threshold of 10 the record with
// -10.5 goes and the one with exactly 10 stays.
TEST(MisfitRemoval, ThresholdRemovalKeepsTheEqualMisfit) {
    QcLine line(4);
    line.add(0, 3, 1, 2, 5, 1.0).qcValue = 10.0;
    line.add(0, 3, 1, 2, 5, 1.0).qcValue = -10.5;
    line.add(0, 3, 1, 2, 5, 1.0).qcValue = 3.0;
    for (datrec& d : line.survey.Sources[0].data) d.obsIp = 2.0;
    EXPECT_EQ(RemoveAboveThreshold(line.survey, 10.0, 0, false), 1);
    // Removal writes the marker into a record and keeps the record in place, so the indices 0 to 2
    // stay valid through both calls.
    const auto& data = line.survey.Sources[0].data;
    EXPECT_EQ(data[0].obsRes, 1.0);
    EXPECT_TRUE(isNoValue(data[1].obsRes));
    EXPECT_TRUE(isNoValue(data[1].obsRoa));
    EXPECT_EQ(data[1].obsIp, 2.0) << "without \"with IP\" the chargeability stays";
    // The result counts the records above the threshold, not the newly cleared ones: the record
    // with -10.5 counts again although its resistance is already gone, and 10 now joins it. The 3
    // stays below.
    EXPECT_EQ(RemoveAboveThreshold(line.survey, 5.0, 0, true), 2);
    EXPECT_TRUE(isNoValue(data[0].obsIp));
}

TEST(MisfitRemoval, SyntheticReplacement) {
    QcLine line(4);
    datrec& far = line.add(0, 3, 1, 2, 5, 100.0);
    far.calcRes = 1.0;
    far.calcRoa = 1.0;
    far.obsIp = 4.0;
    datrec& near = line.add(0, 3, 1, 2, 5, 100.0);
    near.calcRes = 99.0;
    near.calcRoa = 99.0;
    // The resistivity formula never exceeds 100: a threshold of 100 changes nothing.
    EXPECT_EQ(ReplaceBigMisfitBySynthetic(line.survey, 0, true, true, 100.0, false), 0);
    EXPECT_EQ(line.survey.Sources[0].data[0].obsRes, 100.0);
    // The first record's misfit is 100 * 99 / 101 = 98.0, so it takes its calculated values and
    // loses its IP value. The second has 100 * 1 / 199 = 0.5 and keeps what was measured.
    EXPECT_EQ(ReplaceBigMisfitBySynthetic(line.survey, 0, true, true, 10.0, false), 1);
    const datrec& d = line.survey.Sources[0].data[0];
    EXPECT_EQ(d.obsRes, 1.0);
    EXPECT_EQ(d.obsRoa, 1.0);
    EXPECT_TRUE(isNoValue(d.obsIp));
    EXPECT_EQ(line.survey.Sources[0].data[1].obsRes, 100.0);
}

// The second record is given no calculated value, so it yields no point. Its qcValue must still be
// reset to 0, or the old 77 would make a later removal by threshold clear a record that the plot
// does not show.
TEST(MisfitRemoval, ScatterSetsEveryRecordsValue) {
    QcLine line(4);
    datrec& a = line.add(0, 3, 1, 2, 5, 110.0, 2.0);
    a.calcRes = 90.0;
    datrec& b = line.add(0, 3, 1, 2, 5, 50.0, -3.0);
    b.qcValue = 77.0; // stale from an earlier pass
    const auto points = PrepareMisfitScatter(line.survey, {0, false, 1.0, false});
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 2.0);
    EXPECT_NEAR(points[0].y, 10.0, 1e-12);
    EXPECT_EQ(line.survey.Sources[0].data[1].qcValue, 0.0);
}

// The first line is the diagonal from the smallest to the largest coordinate of either axis, 5 to
// 40. For resistivity the bounds multiply and divide by F, giving 40 * 2 = 80 and 5 / 2 = 2.5. For
// IP they shift by the threshold, giving 5 + 3 = 8 and 40 - 3 = 37. Without a threshold only the
// diagonal is left, and without points nothing.
TEST(MisfitRemoval, CrossPlotBoundLines) {
    const std::vector<complex> pts{{10.0, 20.0}, {40.0, 5.0}};
    const auto res = CrossPlotBounds(pts, 50.0, false);
    ASSERT_EQ(res.size(), 3u);
    EXPECT_EQ(res[0][0].re, 5.0);
    EXPECT_EQ(res[0][1].im, 40.0);
    EXPECT_DOUBLE_EQ(res[1][1].im, 80.0); // F = 2
    EXPECT_DOUBLE_EQ(res[2][0].im, 2.5);
    const auto ip = CrossPlotBounds(pts, 3.0, true);
    EXPECT_DOUBLE_EQ(ip[1][0].im, 8.0);
    EXPECT_DOUBLE_EQ(ip[2][1].im, 37.0);
    EXPECT_EQ(CrossPlotBounds(pts, NoValue, false).size(), 1u);
    EXPECT_TRUE(CrossPlotBounds({}, 1.0, false).empty());
}

// ---- instability ----

// Electrodes at the given plan points, one source (A, B) with one record (M, N).
SurveyState fourPoints(std::vector<complex> at, int a, int b, int m, int n) {
    SurveyState s;
    // Electrodes keep the order of the given points, so a, b, m and n are positions in that list,
    // and -1 stands for an electrode that is not there.
    for (const complex& p : at) {
        elec e;
        e.x = p.re;
        e.y = p.im;
        s.Electrodes.push_back(e);
    }
    datrec d;
    d.m = m;
    d.n = n;
    // The resistance only has to be present, since getrecst gives 0 for a record without one.
    d.obsRes = 1.0;
    d.g = 1.0;
    s.Sources.push_back({a, b, {d}});
    return s;
}

// The estimate without its doubling, from the same random stream, written out plainly.
double plainEstimate(const SurveyState& s, std::uint64_t seed, bool& signChanged) {
    // The comparison holds only if this function draws from the generator exactly as getrecst
    // does: one displacement for each finite distance, in the order AM, AN, BM, BN. One draw more
    // or a changed order shifts all later trials.
    std::mt19937_64 rng(seed);
    const auto dist = [&](int i, int j) {
        // A distance of 1e30 makes the reciprocal practically zero, so the terms of an absent
        // electrode drop out of the factor. The test against 1e20 below recognises such distances
        // and leaves them undisplaced.
        if (i < 0 || j < 0) return 1e30;
        return std::hypot(s.Electrodes[i].x - s.Electrodes[j].x, s.Electrodes[i].y - s.Electrodes[j].y);
    };
    const source& src = s.Sources[0];
    const datrec& d = src.data[0];
    const double r[4] = {dist(src.a, d.m), dist(src.a, d.n), dist(src.b, d.m), dist(src.b, d.n)};
    // MN counts here although the factor does not contain it. A distance moves by at most 5 per
    // cent of this length, so it cannot reach zero or turn negative.
    const double shortest = std::min({r[0], r[1], r[2], r[3], dist(d.m, d.n)});
    const double k0 = 1.0 / (1.0 / r[0] - 1.0 / r[1] - 1.0 / r[2] + 1.0 / r[3]);
    double sum = 0, sq = 0, pos = 0, neg = 0;
    int n = 0;
    for (int t = 0; t < 201; ++t) {
        double q[4];
        for (int i = 0; i < 4; ++i) q[i] = r[i] < 1e20 ? r[i] + RandomUnitDisplacement(rng) * shortest * 0.05 : 1e30;
        const double k = 1.0 / (1.0 / q[0] - 1.0 / q[1] - 1.0 / q[2] + 1.0 / q[3]);
        // A trial that lands almost on an infinite factor would swamp the sums. It is skipped and
        // not counted in n, so the averages run over the kept trials only.
        if (std::fabs(k) >= 1e10) continue;
        sum += k;
        sq += (k - k0) * (k - k0);
        (k >= 0 ? pos : neg) += std::fabs(k);
        ++n;
    }
    // The smaller of the two absolute sums has to exceed 1 per cent of the larger: 100 against 2
    // counts as a sign change, 100 against 0.5 does not.
    signChanged = std::min(pos, neg) / std::max(pos, neg) > 0.01;
    // The spread is measured about the undisturbed factor k0 and not about the mean of the trials,
    // so a systematic shift of the factor raises the estimate as well.
    return std::fabs(std::sqrt(sq / n) / (sum / n)) * 100.0;
}

// The bound of 1 is what limits a displaced distance to 5 per cent of the shortest one. The fixed
// seed makes the 10000 draws the same on each run.
TEST(UnstableRecords, DisplacementStaysInUnitRange) {
    std::mt19937_64 rng(7);
    double largest = 0.0, mean = 0.0;
    for (int i = 0; i < 10000; ++i) {
        const double v = RandomUnitDisplacement(rng);
        ASSERT_LE(std::fabs(v), 1.0);
        largest = std::max(largest, std::fabs(v));
        mean += std::fabs(v) / 10000;
    }
    EXPECT_GT(largest, 0.5);
    EXPECT_LT(mean, 0.2) << "concentrated near 0: E|v| = 1 / ln(1e5) = 0.087";
}

// The factor is taken without 2 pi: 1/a - 1/(2a) - 1/(2a) + 1/a = 1/a, so it equals the spacing,
// 3.
TEST(UnstableRecords, WennerIsStableAndItsFactorIsTheSpacing) {
    const double a = 3.0;
    SurveyState s = fourPoints({{0, 0}, {3 * a, 0}, {a, 0}, {2 * a, 0}}, 0, 1, 2, 3);
    EXPECT_NEAR(GeometricFactorK0(s, 0, 0), a, 1e-12);
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        std::mt19937_64 rng(seed);
        const double e = getrecst(s, 0, 0, rng);
        EXPECT_GT(e, 0.0);
        EXPECT_LT(e, 5.0) << seed;
    }
}

// The factor is about -490, its reciprocal only -0.002. A displacement of up to 0.1 m changes one
// reciprocal distance by as much as 0.003, enough to turn the sign. Both estimates start from seed
// 11, and the doubling is expected only after the sign change is confirmed.
TEST(UnstableRecords, NearTheBisectorIsUnstableAndDoubledOnSignChange) {
    // M and N straddle the perpendicular bisector of AB closely: the potential difference almost vanishes.
    SurveyState s = fourPoints({{0, 0}, {10, 0}, {5.02, 2}, {4.98, 4}}, 0, 1, 2, 3);
    std::mt19937_64 rng(11);
    const double e = getrecst(s, 0, 0, rng);
    EXPECT_GT(e, 25.0);
    bool changed = false;
    const double plain = plainEstimate(s, 11, changed);
    ASSERT_TRUE(changed);
    EXPECT_NEAR(e, 2.0 * plain, 1e-9 * plain);
    EXPECT_EQ(s.Sources[0].data[0].obsRes, 1.0) << "the estimate removes nothing by itself";
}

// Without B and N only 1/AM is left, so the factor is AM = 4. On the bisector AM equals BM and AN
// equals BN, the four terms cancel, and a finite percentage has to stand in so that the scatter
// plot can scale its axis.
TEST(UnstableRecords, TwoElectrodesAndInfiniteFactor) {
    SurveyState pole = fourPoints({{0, 0}, {4, 0}}, 0, -1, 1, -1);
    EXPECT_NEAR(GeometricFactorK0(pole, 0, 0), 4.0, 1e-12);
    std::mt19937_64 rng(5);
    EXPECT_LT(getrecst(pole, 0, 0, rng), 5.0);
    // M and N on the bisector: the factor is infinite; it counts as unstable with a finite value.
    SurveyState flat = fourPoints({{0, 0}, {10, 0}, {5, 2}, {5, 4}}, 0, 1, 2, 3);
    EXPECT_FALSE(std::isfinite(GeometricFactorK0(flat, 0, 0)));
    EXPECT_EQ(getrecst(flat, 0, 0, rng), InfiniteFactorPercent);
    const auto points = PrepareInstabilityScatter(flat, rng);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_TRUE(std::isfinite(points[0].y));
    SurveyState none = pole;
    none.Sources[0].data[0].obsRes = NoValue;
    EXPECT_EQ(getrecst(none, 0, 0, rng), 0.0);
}

// At a threshold of 40 the record with 30 goes all the same while the one with 12 stays, so a
// second limit between these two applies as well. Raising the threshold does not keep such
// records.
TEST(UnstableRecords, RemovalTakesTheThresholdAndTheAlwaysUnstable) {
    QcLine line(4);
    line.add(0, 3, 1, 2, 5, 1.0).qcValue = 30.0;
    line.add(0, 3, 1, 2, 5, 1.0).qcValue = 12.0;
    line.add(0, 3, 1, 2, 5, 1.0).qcValue = 8.0;
    EXPECT_EQ(RemoveUnstable(line.survey, 40.0), 1);
    EXPECT_TRUE(isNoValue(line.survey.Sources[0].data[0].obsIp));
    EXPECT_EQ(RemoveUnstable(line.survey, 10.0), 2); // the first again, and the second
    EXPECT_EQ(line.survey.Sources[0].data[2].obsRes, 1.0);
}

// ---- data table ----

TEST(DataTable, RowsAndRecordsInvertEachOtherOnAnUnevenSurvey) {
    QcLine line(6);
    for (int i = 0; i < 3; ++i) line.add(0, 1, 2, 3, 3, 1.0);
    line.survey.Sources.push_back({1, 2, {}}); // a source without records
    for (int i = 0; i < 2; ++i) line.add(4, 5, 2, 3, 3, 1.0);
    line.add(0, -1, 2, -1, 8, 1.0);
    const SurveyState& s = line.survey;
    // The row is counted here independently, in storage order, and serves as the reference for
    // both functions. The sources hold 3, 0, 2 and 1 records; the empty one takes no row, so the
    // pair after (0, 2) is (2, 0).
    int row = 0;
    for (int src = 0; src < static_cast<int>(s.Sources.size()); ++src)
        for (int r = 0; r < static_cast<int>(s.Sources[src].data.size()); ++r, ++row) {
            EXPECT_EQ(RecordRowIndex(s, src, r), row);
            EXPECT_EQ(RowToRecord(s, row), std::make_pair(src, r));
        }
    EXPECT_EQ(row, 6);
    EXPECT_EQ(RowToRecord(s, 6), std::make_pair(-1, -1));
    EXPECT_EQ(RowToRecord(s, -1), std::make_pair(-1, -1));
    EXPECT_EQ(RecordRowIndex(s, 1, 0), 5) << "a pair that does not occur: all records minus 1";
    EXPECT_EQ(RecordRowIndex(SurveyState{}, 0, 0), -1);
}

// Electrodes and records are shown counting from 1, so electrode 1 appears as "2", and the surface
// value -1.5 appears with its sign turned. Cell 14 first holds the apparent resistivity, 3 * 2 =
// 6, and then the IP value times the scale, 4 * 10 = 40.
TEST(DataTable, CellsAndColumnVisibility) {
    QcLine line(4, 2.0);
    line.survey.Electrodes[1].surface = -1.5;
    datrec& d = line.add(0, -1, 1, 2, 1, 3.0, 2.0);
    d.obsIp = 4.0;
    d.weightIp = 0.25;
    line.add(0, -1, 2, 3, 1, 1.0, 2.0);
    DataTable t = BuildDataTable(line.survey, {});
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.valueHeader, "ra");
    EXPECT_FALSE(t.columnShown[1]) << "one line only";
    EXPECT_TRUE(t.columnShown[2]);
    for (int c : {3, 7, 11}) EXPECT_FALSE(t.columnShown[c]) << "no B electrode: C2 columns hidden";
    EXPECT_EQ(t.rows[0].cells[0], "1");
    EXPECT_EQ(t.rows[0].cells[1], "1");
    EXPECT_EQ(t.rows[0].cells[4], "2");
    EXPECT_EQ(t.rows[0].cells[12], "1.5");
    EXPECT_EQ(t.rows[0].cells[14], "6");
    t = BuildDataTable(line.survey, {true, 10.0, true});
    EXPECT_EQ(t.valueHeader, "ha");
    EXPECT_EQ(t.rows[0].cells[14], "40");
    EXPECT_EQ(t.rows[0].cells[15], "0.25");
    EXPECT_EQ(t.rows[0].cells[12], "1.5/0");
    // One record on a different line is enough to bring the line column back.
    line.survey.Sources[0].data[1].line = 1;
    EXPECT_TRUE(BuildDataTable(line.survey, {}).columnShown[1]);
}

// Weights from 0 to 1 are accepted with both ends included, and the decimal sign may be a comma.
// Refused text leaves the old weight; 0.9 occurs in none of the texts, so any overwrite would
// show.
TEST(DataTable, WeightAndUseEdits) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"0.5", true}, {"1", true}, {"0", true}, {"0,75", true}, {"1.5", false}, {"-0.2", false},
                 {"abc", false}, {"", false}};
    for (const Case& c : cases) {
        datrec d;
        d.weight = 0.9;
        EXPECT_EQ(SetRecordWeight(d, false, c.text), c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(d.weight, 0.9) << c.text;
        }
    }
    datrec d;
    d.use = d.useIp = true;
    // The second argument selects IP and the third is the new state. Switching resistivity off
    // takes IP with it.
    SetRecordUse(d, false, false);
    EXPECT_FALSE(d.use);
    EXPECT_FALSE(d.useIp);
    SetRecordUse(d, false, true);
    EXPECT_TRUE(d.use);
    EXPECT_FALSE(d.useIp) << "checking again does not switch IP back on";
    SetRecordUse(d, true, true);
    EXPECT_TRUE(d.useIp);
    EXPECT_TRUE(DataTableCanSort(13));
    EXPECT_FALSE(DataTableCanSort(14));
    EXPECT_FALSE(DataTableCanEdit(14));
    EXPECT_TRUE(DataTableCanEdit(16));
}

// Channel 0 is no IP window and channel 2 has no value, so channels 1, 3, 4 and 5 remain. The
// curve closes up over the gap: its point 1 is channel 3 at 0.3, so a position in the curve is not
// a channel number.
TEST(DataTable, DecayCurveOfIpWindows) {
    SurveyState s;
    for (int k = 0; k < 6; ++k) {
        timelapsrec c;
        c.kind = k == 0 ? ChannelApparentResistivity : ChannelIpWindow;
        c.value = 0.1 * k;
        s.Channels.push_back(c);
    }
    datrec d;
    d.chObs = {100.0, 9.0, NoValue, 7.0, 6.0, 5.0};
    EXPECT_TRUE(DecayCurvesAvailable(s, true));
    EXPECT_FALSE(DecayCurvesAvailable(s, false));
    const auto curve = DecayCurve(s, d);
    ASSERT_EQ(curve.size(), 4u);
    EXPECT_DOUBLE_EQ(curve[1].re, 0.3);
    EXPECT_EQ(curve[1].im, 7.0);
}

// ---- weights from signal level ----

TEST(SignalWeights, WeightFromLevelAndErrorBars) {
    // Let c be the absolute level and d twice the threshold. The weight is c / d / 2 below d and 1
    // - d / c / 2 above it, and both meet at 0.5. For threshold 1, d is 2: level 1 gives 0.25,
    // level 2 gives 0.5 and level 4 gives 0.75.
    EXPECT_DOUBLE_EQ(WeightFromLevel(true, 1.0, 2.0), 0.5);
    EXPECT_DOUBLE_EQ(WeightFromLevel(true, 1.0, -2.0), 0.5);
    // With false the second argument is a percentage of the level itself: d = 2 * 50 * 2 / 100 = 2
    // equals the level, hence 0.5.
    EXPECT_DOUBLE_EQ(WeightFromLevel(false, 50.0, 2.0), 0.5 * 2.0 / (2.0 * 50.0 * 2.0 / 100.0));
    EXPECT_EQ(WeightFromLevel(true, 0.0, 1e-9), 1.0);
    EXPECT_GT(WeightFromLevel(true, 1.0, 1e9), 0.999999);
    EXPECT_LT(WeightFromLevel(true, 1.0, 1e-9), 1e-9);
    EXPECT_DOUBLE_EQ(WeightFromLevel(true, 1.0, 4.0), 0.75);
    EXPECT_DOUBLE_EQ(WeightFromLevel(true, 1.0, 1.0), 0.25);

    // The bar runs from v / f to v * f, so its ends have the ratio f squared. f is 2 at weight
    // 0.5, 1 from weight 1 upwards, and 2.998 at weight 0.
    const auto half = WeightErrorBar(0.5, 10.0);
    EXPECT_DOUBLE_EQ(half.first, 5.0);
    EXPECT_DOUBLE_EQ(half.second, 20.0);
    for (double w : {1.0, 1.5}) EXPECT_EQ(WeightErrorBar(w, 10.0), std::make_pair(10.0, 10.0));
    const auto tiny = WeightErrorBar(0.0, 1.0);
    EXPECT_NEAR(tiny.second / tiny.first, 2.998 * 2.998, 1e-9);
    EXPECT_EQ(WeightErrorBar(0.3, 0.0), std::make_pair(0.0, 0.0));
}

TEST(SignalWeights, TableFilterPrepareApplyAndWriteBack) {
    QcLine line(4);
    line.add(0, 3, 1, 2, 5, 2.0, 4.0).weight = 0.7;
    line.add(0, 3, 1, 2, 5, 1.0, 0.0);      // no factor: neither shown nor changed
    line.add(0, 3, 1, 2, 5, NoValue, 1.0);  // no resistance
    line.add(0, 3, 1, 2, 5, -0.5, -2.0);
    // Only the first and the last record qualify, so row 1 of the table belongs to record 3. The
    // rows have to carry that link for the write-back.
    WeightTable t = FillWeightTable(line.survey);
    ASSERT_EQ(t.size(), 2u);
    const WeightRanges r = PrepareWeightTable(t);
    EXPECT_EQ(t[0].invG, 0.25);
    EXPECT_EQ(t[1].invG, 0.5);
    EXPECT_EQ(t[1].level, 0.5);
    EXPECT_EQ(t[0].weight, 0.7);
    EXPECT_EQ(r.threshold[WeightModeLevel], 0.5);
    EXPECT_EQ(r.threshold[WeightModeFactor], 0.25);
    // Mode 1 weighs by 1/G, its vertical value.
    ApplyWeightThreshold(t, WeightModeFactor, 8.0 * 0.25);
    // The passed 2.0 acts as a threshold of 0.25, an eighth of it, so d is 0.5 for both rows. Row
    // 1 has 1/G = 0.5, exactly d, and gets 0.5.
    EXPECT_DOUBLE_EQ(t[1].weight, WeightFromLevel(true, 0.25, 0.5));
    EXPECT_DOUBLE_EQ(t[0].weight, 0.25); // c = 0.25 below d = 0.5: c / d / 2
    EXPECT_EQ(WriteWeightsBack(line.survey, t), 2);
    const auto& data = line.survey.Sources[0].data;
    EXPECT_EQ(data[0].weight, 0.25);
    EXPECT_EQ(data[0].weightIp, 0.25);
    EXPECT_EQ(data[1].weight, 1.0);
    EXPECT_EQ(data[2].weight, 1.0);
    EXPECT_EQ(data[3].weight, t[1].weight);
}

} // namespace
} // namespace qv
