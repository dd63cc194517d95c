// What the data charts of the main window show, checked on small hand-made surveys whose values
// are worked out by hand in each case.

#include "app/data_views.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// Builds tiny surveys in memory and compares what the chart functions return with figures worked
// out beforehand. datum() and lineSurvey() give a plain starting point, and a test then changes
// the fields its rule depends on. Rules with several cases run from a local table in a loop, with
// the case streamed into the failure message. The integers passed along choose the parameter (0
// resistivity, 1 chargeability), the quantity (0 apparent resistivity, 1 resistance) and the set
// (0 observed, 1 calculated, 2 misfit). NoLine is the missing-value marker as a line number, for
// data on no survey line.
constexpr std::int32_t NoLine = static_cast<std::int32_t>(NoValue);

// Gives a record that holds apparent resistivities only; a test for resistance or chargeability
// fills those fields in afterwards. Fields not assigned here, such as line, level and separation,
// keep the defaults of datrec.
datrec datum(double obsRoa, double calcRoa) {
    datrec d;
    d.obsRoa = obsRoa;
    d.calcRoa = calcRoa;
    // Marked as missing rather than left at some number, so a function that reads the wrong field
    // returns NoValue and the test notices.
    d.obsRes = d.calcRes = d.obsIp = d.calcIp = NoValue;
    d.use = d.useIp = true;
    // A product of 1 makes normed and unnormed resistance equal; tests of the norming set 4
    // instead.
    d.dipoleProduct = 1.0;
    return d;
}

/// Six electrodes 2 m apart on line 0 ("L1"), one source A = 1, B = 0 and the given data.
SurveyState lineSurvey(std::vector<datrec> data) {
    // Electrode i sits at x = 2i with the same linePos, so positions run 0, 2, ... 10 and an
    // expected coordinate can be read off an electrode index: A = 1 lies at 2 m, B = 0 at 0 m.
    SurveyState s;
    for (int i = 0; i < 6; ++i) {
        elec e;
        e.x = 2.0 * i;
        e.linePos = e.x;
        e.lineIndex = 0;
        e.remote = RemoteOrdinary;
        s.Electrodes.push_back(e);
    }
    s.LineNumbers[0] = {0};
    s.LineNames[0] = {"L1"};
    // The single profile matches the single line; tests that need data outside the lines add a
    // second one.
    s.Profiles.resize(1);
    source src;
    src.a = 1;
    src.b = 0;
    src.data = std::move(data);
    s.Sources.push_back(src);
    return s;
}

// Runs one table through SectionValue and PlanValue, because the two share their rules on use
// flags and missing data but differ in the unit of an IP misfit.
TEST(DataViewsTest, ValueRulesOfSectionsAndPlan) {
    DataValueOptions observed;
    observed.observedPresent = true;
    // The option sets are built by copying, so each one differs from its parent in a single field,
    // and observedPresent stays on in all of them except synthetic.
    DataValueOptions mvv = observed;
    mvv.ipFactor = 10.0;
    DataValueOptions percent = mvv;
    percent.misfitInPercents = true;
    DataValueOptions raw = observed;
    raw.normedResistance = false;
    DataValueOptions synthetic; // no observed data

    // Observed 100 and calculated 80 give a misfit of |100 - 80| / (100 + 80), about 11.1 %.
    datrec roa = datum(100.0, 80.0);
    datrec res = datum(NoValue, NoValue);
    res.obsRes = -2.0; // shown as its absolute value without signed data
    res.calcRes = 1.5;
    // With a product of 4 the observed -2 shows as |-2| / 4 = 0.5 when normed and as 2 when not.
    // The misfit stays |2 - 1.5| / (2 + 1.5), with no division by 4.
    res.dipoleProduct = 4.0;
    datrec ip = datum(NoValue, NoValue);
    ip.obsIp = 5.0;
    ip.calcIp = 3.0;
    datrec unused = roa;
    unused.use = false;
    datrec noObs = datum(NoValue, 80.0);

    // The records and options are held by reference, so the locals above must outlive the table
    // and must not change once it is built.
    struct Case {
        const char* name;
        const datrec& d;
        int param, quantity, set;
        const DataValueOptions& o;
        bool plan;
        double expected;
    };
    const Case cases[] = {
        {"observed roa", roa, 0, 0, 0, observed, false, 100.0},
        {"calculated roa", roa, 0, 0, 1, observed, false, 80.0},
        {"roa misfit: 20 / 180", roa, 0, 0, 2, observed, false, 20.0 / 180.0 * 100.0},
        {"resistance normed by |AB| |MN| = 4", res, 0, 1, 0, observed, false, 0.5},
        {"resistance unnormed", res, 0, 1, 0, raw, false, 2.0},
        {"calculated resistance normed", res, 0, 1, 1, observed, false, 1.5 / 4.0},
        {"resistance misfit is not normed: 0.5 / 3.5", res, 0, 1, 2, observed, false, 0.5 / 3.5 * 100.0},
        {"chargeability", ip, 1, 1, 0, observed, false, 5.0},
        {"IP misfit in display units: |5 - 3| x 10", ip, 1, 0, 2, mvv, false, 20.0},
        {"IP misfit in per cent: 2 / 8", ip, 1, 0, 2, percent, false, 25.0},
        {"plan IP misfit always in per cent", ip, 1, 0, 2, mvv, true, 25.0},
        {"use flag off", unused, 0, 0, 0, observed, false, NoValue},
        {"use flag off in the plan too", unused, 0, 0, 2, observed, true, NoValue},
        {"IP use flag is the one of IP", unused, 1, 0, 0, observed, false, NoValue},
        {"calculated hidden where observed is missing", noObs, 0, 0, 1, observed, false, NoValue},
        {"calculated of a created survey", noObs, 0, 0, 1, synthetic, false, 80.0},
        {"misfit needs both", noObs, 0, 0, 2, observed, false, NoValue},
    };
    for (const Case& c : cases) {
        const double v = c.plan ? PlanValue(c.d, c.param, c.quantity, c.set, c.o)
                                : SectionValue(c.d, c.param, c.quantity, c.set, c.o);
        // NoValue is a marker, not a measurement, so it has to come back exactly; computed values
        // get a tolerance for rounding.
        if (c.expected == NoValue)
            EXPECT_EQ(v, NoValue) << c.name;
        else
            EXPECT_NEAR(v, c.expected, 1e-12) << c.name;
    }
}

// Titles and captions are compared as whole strings, font tags included: the tags are part of what
// the functions return, so a change in the markup fails here too.
TEST(DataViewsTest, TitlesAndColourBarCaptions) {
    EXPECT_EQ(DataTitle(0, 0, 0), "Observed apparent resistivity");
    EXPECT_EQ(DataTitle(0, 1, 1), "Calculated resistance");
    EXPECT_EQ(DataTitle(1, 1, 2), "Misfit chargeability") << "the quantity is ignored for IP";
    DataValueOptions o;
    EXPECT_EQ(DataColorBarTitle(0, 0, 0, o), "<font name=symbol>r<font name=arial size=-3>ao");
    EXPECT_EQ(DataColorBarTitle(0, 1, 2, o), "<font name=symbol>D<font name=arial>R");
    // A chargeability names its unit: the display unit, per cent for a misfit in per cent.
    EXPECT_EQ(DataColorBarTitle(1, 0, 1, o), "<font name=symbol>h<font name=arial size=-3>ac %");
    // The factor that scales chargeability also picks its unit: with 10 the caption says mV/V,
    // while the default options above gave per cent.
    o.ipFactor = 10.0;
    EXPECT_EQ(DataColorBarTitle(1, 0, 0, o), "<font name=symbol>h<font name=arial size=-3>ao mV/V");
    EXPECT_EQ(DataColorBarTitle(1, 0, 2, o), "<font name=symbol>Dh<font name=arial size=-3>a mV/V");
    // Asking for the misfit in per cent overrides the mV/V of the factor, but only for set 2, the
    // misfit.
    o.misfitInPercents = true;
    EXPECT_EQ(DataColorBarTitle(1, 0, 2, o), "<font name=symbol>Dh<font name=arial size=-3>a %");
}

// Guards against an "RMS" that is no root mean square (the mean of |o - c| / (|o| + |c|) read 2.5 to
// 3 times too good): misfit tables worked out by hand. Every other datum is switched off for its
// parameter: the figure covers every datum holding both values, whatever its use flags.
TEST(DataViewsTest, RmsMisfitOfKnownPairs) {
    struct Pair {
        double obs, calc;
    };
    // The expected value is the root of the mean squared misfit. For 2, -4, 4 and 8 % that is
    // sqrt((4 + 16 + 16 + 64) / 4) = sqrt(25) = 5, which is why several cases share the figure 5.
    struct Case {
        const char* name;
        int param;
        bool percent;   // "Misfit in percents"
        bool signedData;
        std::vector<Pair> pairs;
        double expected;
    };
    // A short alias that keeps the pairs in the table readable.
    constexpr double No = NoValue;
    const Case cases[] = {
        // (c - o) / o: 2, -4, 4, 8 %; the mean of |o - c| / (|o| + |c|) would be 2.2 %.
        {"relative misfit", 0, false, false, {{100, 102}, {50, 48}, {25, 26}, {10, 10.8}}, 5.0},
        {"a reading of 0 and a half pair are left out", 0, false, false,
         {{100, 102}, {0, 5}, {50, 48}, {80, No}, {25, 26}, {No, 80}, {10, 10.8}}, 5.0},
        // -4 % and (-20 - 20) / 20 = -200 %.
        {"signed data keep their signs", 0, false, true, {{-50, -48}, {20, -20}}, std::sqrt((16.0 + 40000.0) / 2.0)},
        {"unsigned data compare magnitudes", 0, false, false, {{-50, -48}, {20, -20}}, std::sqrt(16.0 / 2.0)},
        {"worse than the observed value itself", 0, false, false, {{10, 40}}, 300.0},
        {"chargeability in per cent", 1, true, false, {{2, 2.04}, {5, 4.8}, {1, 1.04}, {0.5, 0.54}, {0, 1}}, 5.0},
        // (o - c) x 10: 2, -4, 4, 8 mV/V; a reading of 0 has an absolute misfit.
        {"chargeability in the display unit", 1, false, false, {{1, 0.8}, {2, 2.4}, {3, 2.6}, {0, -0.8}}, 5.0},
        {"no datum holds both values", 0, false, false, {{100, No}, {No, 100}, {0, 3}}, No},
    };
    for (const Case& c : cases) {
        std::vector<datrec> data;
        for (const Pair& pair : c.pairs) {
            datrec d = datum(NoValue, NoValue);
            // The pair goes into both the resistance and the IP fields, so the same table serves
            // either parameter. The apparent resistivities stay missing: for parameter 0 the
            // figure comes from the resistances.
            d.obsRes = d.obsIp = pair.obs;
            d.calcRes = d.calcIp = pair.calc;
            // The size before the push is the index of the new datum: even ones are on, odd ones
            // off. If the flags counted, the first case would see only 2 % and 4 % and give about
            // 3.16 instead of 5.
            d.use = d.useIp = data.size() % 2 == 0;
            data.push_back(d);
        }
        const SurveyState s = lineSurvey(data);
        DataValueOptions o;
        o.observedPresent = true;
        o.misfitInPercents = c.percent;
        o.signedDataAllowed = c.signedData;
        // With a factor of 1 the chargeability cases are relative, with 10 they are absolute in
        // mV/V. The resistivity cases also run with 10 and still expect plain per cent, so the
        // factor must not reach them.
        o.ipFactor = c.percent ? 1.0 : 10.0;
        const double rms = RmsMisfit(s, c.param, o);
        if (c.expected == NoValue)
            EXPECT_EQ(rms, NoValue) << c.name;
        else
            EXPECT_NEAR(rms, c.expected, 1e-9) << c.name;
        // The same data are asked for again without observed values, so that the result depends on
        // the option and not on the numbers still stored in the records.
        o.observedPresent = false;
        EXPECT_EQ(RmsMisfit(s, c.param, o), NoValue) << c.name << ": a created survey has no misfit";
    }
}

// Covers the mean of the single misfits, which unlike the RMS divides by |o| + |c|. Two records
// are enough: both count for IP, but only the first for resistivity.
TEST(DataViewsTest, MeanRecordMisfit) {
    datrec a = datum(NoValue, NoValue);
    a.obsRes = 110.0;
    a.calcRes = 90.0; // 20 / 200 = 10 %
    a.obsIp = 2.0;
    a.calcIp = -2.0; // 4 / 4 x 100, halved for opposite signs: 50
    a.use = a.useIp = false; // use flags are not looked at
    datrec b = datum(NoValue, NoValue);
    b.obsRes = 100.0; // no calculated value: not counted
    b.obsIp = 0.0;
    b.calcIp = 1.0; // 0 and a positive value count as different signs: 1 / 1 x 100 / 2 = 50
    const SurveyState s = lineSurvey({a, b});

    DataValueOptions o;
    o.observedPresent = true;
    // Only record a holds both resistances, so the mean is its own 10 %. Counting b in the divisor
    // would give 5.
    EXPECT_NEAR(MeanRecordMisfit(s, 0, o), 10.0, 1e-12);
    o.misfitInPercents = true;
    EXPECT_NEAR(MeanRecordMisfit(s, 1, o), 50.0, 1e-12);
    o.misfitInPercents = false;
    o.ipFactor = 10.0;
    // In display units the differences are |2 + 2| x 10 = 40 and |0 - 1| x 10 = 10, so the mean is
    // 25. The halving for opposite signs belongs to the per cent form and is not applied here.
    EXPECT_NEAR(MeanRecordMisfit(s, 1, o), (40.0 + 10.0) / 2.0, 1e-12) << "|o - c| in mV/V";

    o.observedPresent = false;
    EXPECT_EQ(MeanRecordMisfit(s, 0, o), NoValue);
    // A missing mean is printed as a star, so the marker value never appears as a number.
    EXPECT_EQ(MisfitText(MeanRecordMisfit(s, 0, o)), "*");
    EXPECT_EQ(MisfitText(10.4), "10.4") << "mode 1 keeps one decimal";
}

// Data that nearly coincide in the section are merged into one point. The two gaps lie on either
// side of the limit of 0.01.
TEST(DataViewsTest, SectionPointsCloserThanOneHundredthAreOne) {
    struct Case {
        double gap;
        std::size_t points;
    };
    for (const Case& c : {Case{0.005, 1}, Case{0.02, 2}}) {
        datrec a = datum(50.0, NoValue);
        a.linePos = 3.0;
        a.separation = 1.0;
        // The copy shares the separation of a, so the two points differ in position only by the
        // gap; the other value tells which of them was kept.
        datrec b = a;
        b.obsRoa = 70.0;
        b.linePos += c.gap;
        datrec other = a;
        other.line = 1; // another line is not shown
        other.linePos = 9.0;
        DataValueOptions o;
        o.observedPresent = true;
        const auto pts = SectionPoints(lineSurvey({a, b, other}), 0, 0, 0, 0, o);
        // An assertion that ends the test, since pts[0] is read next and an empty result would be
        // indexed out of range.
        ASSERT_EQ(pts.size(), c.points) << c.gap;
        EXPECT_EQ(pts[0].value, 50.0) << "the first in source order stays";
        EXPECT_EQ(pts[0].datum, 0);
    }
}

// The plan map can borrow data from neighbouring levels. Levels are taken in order of their
// distance from the active one, and a borrowed point closer than 1 m to a point already taken from
// a nearer level is dropped.
TEST(DataViewsTest, PlanNeighbourLevelsKeepOneMetreFromNearerLevels) {
    // The value passed in serves as a label from 1 to 7, so the list of plotted values shows which
    // data survived.
    auto at = [](double x, int level, double v) {
        datrec d = datum(v, NoValue);
        d.plotPos = {x, 0.0};
        d.level = level;
        return d;
    };
    // Active level 5; levels 4 and 6 one away, 3 two away, 8 three away.
    const SurveyState s = lineSurvey({at(0.0, 5, 1), at(0.5, 4, 2), at(1.0, 6, 3), at(2.5, 4, 4), at(3.2, 3, 5),
                                      at(3.6, 6, 6), at(10.0, 8, 7)});
    DataValueOptions o;
    o.observedPresent = true;
    // The values are compared as a list, so the order of the points counts as well as their
    // choice.
    struct Case {
        int window;
        std::vector<double> values;
    };
    const Case cases[] = {
        {0, {1}},
        {-1, {1}},
        // 0.5 is within 1.0 of level 5's point, 1.0 is not; 3.6 (level 6) is 1.1 from 2.5.
        {1, {1, 3, 4, 6}},
        // 3.2 of level 3 lies within 1.0 of 2.5 and 3.6, which the nearer levels took first.
        {2, {1, 3, 4, 6}},
        {3, {1, 3, 4, 6, 7}},
    };
    for (const Case& c : cases) {
        std::vector<double> got;
        // Level 5 stays active throughout and only the window changes. A window of 0 or -1 brings
        // in no other level here.
        for (const ViewPoint& p : PlanPoints(s, false, 5, c.window, 0, 0, 0, o)) got.push_back(p.value);
        EXPECT_EQ(got, c.values) << "window " << c.window;
    }
    EXPECT_TRUE(PlanPoints(s, true, 5, 3, 0, 0, 0, o).empty()) << "a cross-borehole survey has no plan map";
}

// A curve is ordered by array class, then by longer MN, then by x, and the line is broken where
// the class or the MN length changes. The last point of a curve carries no break.
TEST(DataViewsTest, CurveOrderAndBreaks) {
    // Sets just the three fields that decide the order; the x value also identifies the point in
    // the result.
    auto point = [](double x, int cls, double mn) {
        CurvePoint p;
        p.x = x;
        p.arrayClass = cls;
        p.mnLength = mn;
        return p;
    };
    struct Case {
        const char* name;
        std::vector<CurvePoint> curve;
        std::vector<double> xs;
        std::vector<bool> breaks;
    };
    const Case cases[] = {
        {"lower class first", {point(1, 3, 2), point(2, 1, 2)}, {2, 1}, {true, false}},
        {"longer MN first", {point(1, 1, 2), point(2, 1, 6)}, {2, 1}, {true, false}},
        {"close lengths by x", {point(5, 1, 2), point(2, 1, 2.1), point(3, 1, 2)}, {2, 3, 5}, {false, false, false}},
        // d(4, 5) = 1 / 5 = 0.2 exactly: neither longer-first nor by-x swaps, and the two are not close.
        {"d = 0.2 exactly does not swap", {point(9, 1, 4), point(1, 1, 5)}, {9, 1}, {true, false}},
    };
    for (const Case& c : cases) {
        // OrderCurve sorts and sets breakAfter in place, so it works on a copy of the constant
        // table entry.
        std::vector<CurvePoint> curve = c.curve;
        OrderCurve(curve);
        std::vector<double> xs;
        std::vector<bool> breaks;
        for (const CurvePoint& p : curve) {
            xs.push_back(p.x);
            breaks.push_back(p.breakAfter);
        }
        EXPECT_EQ(xs, c.xs) << c.name;
        EXPECT_EQ(breaks, c.breaks) << c.name;
    }
}

// Up to 1001 source groups each get a curve of their own; from 1002 on the graph falls back to one
// curve per level. Both sides of the limit are tried.
TEST(DataViewsTest, ManySourceGroupsForceLevelGrouping) {
    for (int groups : {1001, 1002}) {
        SurveyState s = lineSurvey({});
        s.Profiles[0].abPairs.resize(static_cast<std::size_t>(groups));
        // Three levels against a thousand groups make the two groupings easy to tell apart by the
        // number of curves.
        s.Profiles[0].levels.resize(3);
        const int mode = EffectiveIsoPlotMode(s, 0, IsoPerSource);
        EXPECT_EQ(mode, groups > 1001 ? IsoPerLevel : IsoPerSource) << groups;
        DataValueOptions o;
        // The survey has no data, yet the curves and titles are still there: their number follows
        // the groups or levels of the profile, not the readings.
        const GraphCurves g = BuildGraphCurves(s, 0, IsoPerSource, true, 0, 0, false, o);
        EXPECT_EQ(g.curves.size(), groups > 1001 ? 3u : static_cast<std::size_t>(groups));
        EXPECT_EQ(g.titles.front(), groups > 1001 ? "psz1" : "AB1");
    }
}

// Norming by the dipole product applies to the section but not to the graphs: the same datum reads
// 2.68 / 4 = 0.67 in one and 2.68 in the other.
TEST(DataViewsTest, NormedResistanceGraphsShowTheResistance) {
    datrec d = datum(NoValue, NoValue);
    d.obsRes = 2.68;
    d.calcRes = 2.5;
    d.dipoleProduct = 4.0;
    // A weight below 1 is what opens the error bar, so lower and upper must lie on either side of
    // y.
    d.weight = 0.5;
    d.linePos = 3.0;
    // The index of the source group, which selects the curve that receives the datum; abPairs
    // therefore needs at least one entry.
    d.abIndex = 0;
    SurveyState s = lineSurvey({d});
    s.Profiles[0].abPairs.resize(1);
    DataValueOptions o;
    o.observedPresent = true;
    EXPECT_NEAR(SectionValue(d, 0, 1, 0, o), 0.67, 1e-12) << "the section shows the normed value";
    const GraphCurves first = BuildGraphCurves(s, 0, IsoPerSource, true, 0, 1, true, o);
    ASSERT_EQ(first.curves.size(), 1u);
    ASSERT_EQ(first.curves[0].size(), 1u);
    const CurvePoint& p = first.curves[0][0];
    EXPECT_NEAR(p.y, 2.68, 1e-12);
    EXPECT_EQ(p.x, 3.0);
    EXPECT_LT(p.lower, p.y);
    EXPECT_GT(p.upper, p.y);
    // Passing false selects the second set, the calculated values, which are drawn without a
    // spread: lower equals y.
    const GraphCurves second = BuildGraphCurves(s, 0, IsoPerSource, false, 0, 1, true, o);
    EXPECT_NEAR(second.curves[0][0].y, 2.5, 1e-12);
    EXPECT_EQ(second.curves[0][0].lower, second.curves[0][0].y) << "no error bars in the second set";
}

// Data that belong to no line have no position along one, so their graph uses the size of g as x:
// -12 is plotted at 12.
TEST(DataViewsTest, UnstructuredLinePlotsAgainstG) {
    datrec d = datum(40.0, NoValue);
    d.line = NoLine;
    d.g = -12.0;
    d.abIndex = 0;
    SurveyState s = lineSurvey({d});
    // There are two profiles but only one numbered line. The profile past the last line stands for
    // the unstructured data, so index 1 maps to NoLine.
    s.Profiles.resize(2);
    s.Profiles[1].abPairs.resize(1);
    EXPECT_EQ(ActiveLineId(s, 1), NoLine);
    EXPECT_TRUE(IsUnstructuredLine(s, 1));
    EXPECT_FALSE(IsUnstructuredLine(s, 0));
    DataValueOptions o;
    o.observedPresent = true;
    const GraphCurves g = BuildGraphCurves(s, 1, IsoPerSource, true, 0, 0, false, o);
    EXPECT_TRUE(g.unstructured);
    ASSERT_EQ(g.curves[0].size(), 1u);
    EXPECT_EQ(g.curves[0][0].x, 12.0);
    // The mark on the profile is enough by itself: index 0 is still a numbered line, and was not
    // unstructured a moment ago.
    s.Profiles[0].not2d = 1;
    EXPECT_TRUE(IsUnstructuredLine(s, 0)) << "a profile marked unstructured";
}

// Colour indexes run from 0 at the smallest value to 98 at the largest, on a log scale for
// resistivity and a linear one for chargeability. The second half checks the electrodes and the
// extent of the axes.
TEST(DataViewsTest, PseudoSection3dColours) {
    auto at = [](double x, double v) {
        datrec d = datum(v, NoValue);
        d.plotPos = {x, 1.0};
        d.pseudoDepth = 2.0;
        return d;
    };
    DataValueOptions o;
    o.observedPresent = true;
    struct Case {
        const char* name;
        std::vector<datrec> data;
        int param;
        std::vector<int> colours;
    };
    datrec ipLow = at(0, NoValue), ipHigh = at(1, NoValue);
    ipLow.obsIp = -1.0;
    ipHigh.obsIp = 3.0;
    // Lacking a pseudo-depth, this datum cannot be placed, so the first case has four data but
    // three colours. ln 100 lies midway between ln 10 and ln 1000, hence the 49.
    datrec noDepth = at(2, 50.0);
    noDepth.pseudoDepth = NoValue;
    const Case cases[] = {
        {"log scale from ln 10 to ln 1000", {at(0, 10), at(1, 100), at(2, 1000), noDepth}, 0, {0, 49, 98}},
        {"equal values take the middle colour", {at(0, 20), at(1, 20)}, 0, {49, 49}},
        {"no positive value on the log scale: nothing", {at(0, -5), at(1, 0)}, 0, {}},
        {"linear IP scale keeps negatives", {ipLow, ipHigh}, 1, {0, 98}},
    };
    for (const Case& c : cases) {
        const PseudoSection3d p = Build3DPseudoSection(lineSurvey(c.data), 0, c.param, 0, 0, o, false);
        std::vector<int> colours;
        // Values without a range, such as 20 and 20, must not lead to a division by zero; they
        // come out as 49.
        for (const Pseudo3dPoint& q : p.points) colours.push_back(q.colorIndex);
        EXPECT_EQ(colours, c.colours) << c.name;
    }

    datrec near = at(0, 10);
    near.plotPos.im = 0.5;
    SurveyState s = lineSurvey({near});
    // Electrode 5 is moved to another line: it must still be drawn and counted, but not as part of
    // the active line.
    s.Electrodes[5].lineIndex = 3;
    const PseudoSection3d p = Build3DPseudoSection(s, 0, 0, 0, 0, o, true);
    EXPECT_EQ(p.electrodeCount, 6);
    // The electrodes come first in the list, so an index below electrodeCount is also the
    // electrode's index.
    EXPECT_TRUE(p.points[0].electrode && p.points[0].onActiveLine);
    EXPECT_FALSE(p.points[5].onActiveLine);
    EXPECT_EQ(p.title, "Observed apparent resistivity");
    // x spans 0..10, plan y only 0..0.5: the depth axis is widened by 0.5 on each side.
    EXPECT_DOUBLE_EQ(p.yMin, -0.5);
    EXPECT_DOUBLE_EQ(p.yMax, 1.0);
    EXPECT_DOUBLE_EQ(p.xMax, 10.0);
}

// Fills the combo boxes from one survey that grows step by step, so the order of the blocks
// matters: later checks rely on the profiles and channels added before.
TEST(DataViewsTest, ComboItems) {
    SurveyState s = lineSurvey({});
    s.PseudoDepthLevels = {0, 1, 2};
    EXPECT_EQ(LevelComboItems(s), (std::vector<std::string>{"Lev1", "Lev2", "Lev3"}));
    // The second profile has no name in LineNames and is therefore listed as the unstructured one.
    s.Profiles.resize(2);
    EXPECT_EQ(LineComboItems(s), (std::vector<std::string>{"L1", "Unstruct"}));

    EXPECT_FALSE(ChannelCombo(s, 0).visible) << "no channels";
    s.Channels.resize(2);
    s.Channels[0].name = "day 1";
    s.Channels[1].name = "day 2";
    ChannelComboItems c = ChannelCombo(s, 0);
    EXPECT_EQ(c.items, (std::vector<std::string>{"day 1", "day 2"}));
    EXPECT_TRUE(c.visible);
    EXPECT_FALSE(ChannelCombo(s, 1).visible) << "time-lapse channels belong to resistivity";
    // Turning the channels into IP windows moves the box from resistivity to chargeability, and
    // the items are then numbered from 1 although the names are still set.
    s.Channels[0].kind = s.Channels[1].kind = ChannelIpWindow;
    c = ChannelCombo(s, 1);
    EXPECT_EQ(c.items, (std::vector<std::string>{"CH1", "CH2"}));
    EXPECT_TRUE(c.visible);
}

// Picking a datum marks its electrodes, given in the order A, B, M, N with -1 for an absent pole.
// Plan marks appear whatever the active line; section marks need the datum to be on that line.
TEST(DataViewsTest, MarksOfAPickedDatum) {
    datrec d = datum(10, NoValue);
    d.m = 2;
    d.n = 3;
    datrec pole = d;
    pole.n = -1;
    datrec elsewhere = d;
    elsewhere.line = 1;
    SurveyState s = lineSurvey({d, elsewhere});
    source poleSource;
    poleSource.a = 4;
    poleSource.b = -1;
    poleSource.data = {pole};
    s.Sources.push_back(poleSource);

    const DatumMarks m = MarksOfDatum(s, 0, 0, 0);
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.electrodes, (std::array<std::int32_t, 4>{1, 0, 2, 3}));
    ASSERT_EQ(m.plan.size(), 4u);
    EXPECT_TRUE(m.plan[0].current && m.plan[1].current);
    EXPECT_FALSE(m.plan[2].current || m.plan[3].current);
    // Positions follow the order A, B, M, N and are not sorted: electrodes 1, 0, 2 and 3 stand at
    // 2, 0, 4 and 6 m.
    EXPECT_EQ(m.sectionX, (std::vector<double>{2, 0, 4, 6}));

    const DatumMarks p = MarksOfDatum(s, 1, 0, 0);
    EXPECT_EQ(p.electrodes, (std::array<std::int32_t, 4>{4, -1, 2, -1}));
    EXPECT_EQ(p.plan.size(), 2u) << "a pole-pole datum marks only A and M";

    EXPECT_TRUE(MarksOfDatum(s, 0, 1, 0).sectionX.empty()) << "another line: plan marks only";
    EXPECT_EQ(MarksOfDatum(s, 0, 1, 0).plan.size(), 4u);
    s.Profiles[0].not2d = 1;
    EXPECT_TRUE(MarksOfDatum(s, 0, 0, 0).sectionX.empty()) << "an unstructured line has no section marks";

    // Source 0 holds two data and the survey two sources, so index 2 is one past the end in both
    // cases. A stale pick must give an invalid result instead of reading outside the lists.
    for (auto [src, dat] : {std::pair{-1, 0}, std::pair{0, 2}, std::pair{2, 0}})
        EXPECT_FALSE(MarksOfDatum(s, src, dat, 0).valid) << "a pick from an earlier survey: " << src << ", " << dat;
}

// Markers skip the remote electrode while the layout draws it, so the two lists are indexed
// differently. The layout call also updates the markers it is handed.
TEST(DataViewsTest, ElectrodeMarkersAndLayout) {
    SurveyState s = lineSurvey({});
    s.Electrodes[1].remote = RemoteInfinite;
    s.Electrodes[3].lineIndex = 2;
    s.Electrodes[0].linePos = 5.0; // electrode 2 (at 4.0... its linePos 4) is the first along the line
    std::vector<ElectrodeMarker3D> markers = BuildElectrodeMarkers(s, 0);
    ASSERT_EQ(markers.size(), 5u) << "no marker for the remote electrode";
    EXPECT_EQ(markers[2].selectedLine, 0.0) << "electrode 3 is on another line";
    EXPECT_EQ(markers[1].x, 4.0);
    EXPECT_EQ(markers[1].electrodeIndex, 2) << "after the remote electrode a marker's place is not its electrode";

    ModelState model;
    model.ModelNodes.assign(3, std::vector<aroffloat3dM>(2, aroffloat3dM(2)));
    // Node x equals i and node y equals 10 + j, so a trace point shows which nodes it came from.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 2; ++j) {
            model.ModelNodes[i][j][0].x = static_cast<double>(i);
            model.ModelNodes[i][j][0].y = 10.0 + static_cast<double>(j);
        }
    model.PlaneDir = 0;
    // Row 1 fixes j, so the trace runs along i through three nodes, all at y = 11.
    model.PlaneRow = 1;
    // All the markers are set as selected first, so the zero found later for electrode 3 must come
    // from the layout call.
    for (ElectrodeMarker3D& m : markers) m.selectedLine = 1.0;
    const ElectrodeLayout l = BuildElectrodeLayout(s, model, 0, 1, markers);
    EXPECT_EQ(l.electrodes.size(), 5u) << "remote electrodes are drawn, electrode 3 is not";
    EXPECT_EQ(l.label, "L1");
    // Electrode 1 carries the label: its linePos of 2 is below the 4 of electrode 2 and the 5
    // given to electrode 0, and being remote does not rule it out.
    ASSERT_EQ(l.labelled, 1);
    EXPECT_EQ(l.electrodes[1].re, 2.0) << "the smallest position along the line";
    EXPECT_EQ(markers[2].selectedLine, 0.0);
    EXPECT_EQ(markers[0].selectedLine, 1.0);
    ASSERT_EQ(l.trace.size(), 3u);
    EXPECT_EQ(l.trace[2].re, 2.0);
    EXPECT_EQ(l.trace[2].im, 11.0);
    EXPECT_EQ(BuildElectrodeLayout(s, model, 0, 2, markers).labelled, -1) << "no label on a 3D plan";
    model.PlaneDir = 2;
    EXPECT_TRUE(BuildElectrodeLayout(s, model, 0, 1, markers).trace.empty()) << "a plan cut has no trace";
}

// Buried electrodes (a negative depth in the data; z grows downward from the surface) are marked
// at their depth and not as surface electrodes, on flat ground and on a hill alike.
TEST(DataViewsTest, BuriedElectrodeMarkersLieAtTheirDepth) {
    // Heights and depths are combined so that z alone cannot decide: on the hill a surface
    // electrode has z = -5 and a buried one z = -4.76, both above zero level.
    const struct {
        double surface, depth;
        std::uint8_t atSurface;
    } cases[] = {{0.0, 0.0, 1}, {0.0, -0.02, 0}, {0.0, -0.24, 0}, {-5.0, 0.0, 1}, {-5.0, -0.24, 0}, {3.0, -12.0, 0}};
    SurveyState s;
    for (const auto& c : cases) {
        elec e;
        e.surface = c.surface;
        e.depth = c.depth;
        // Subtracting a negative depth moves the electrode down: a surface of 3 and a depth of -12
        // give z = 15.
        e.z = c.surface - c.depth; // as the elevation update leaves it
        e.remote = RemoteOrdinary;
        s.Electrodes.push_back(e);
    }
    const std::vector<ElectrodeMarker3D> markers = BuildElectrodeMarkers(s, 0);
    // Both lists are indexed together below, so there must be one marker for each case; making all
    // the electrodes ordinary ensures that.
    ASSERT_EQ(markers.size(), std::size(cases));
    for (std::size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(markers[i].atSurface, cases[i].atSurface) << i;
        EXPECT_DOUBLE_EQ(markers[i].z, cases[i].surface + std::fabs(cases[i].depth)) << i << ": below the surface";
    }
}

// Plots the decay of one datum over its IP windows and checks title, captions, points and error
// bars, then the requests for which nothing is plotted.
TEST(DataViewsTest, ChannelCurves) {
    datrec d = datum(10, NoValue);
    d.m = 2;
    d.n = -1;
    d.chObs = {4.0, NoValue, 2.0};
    d.chWeight = {NoValue, 1.0, 0.5};
    SurveyState s = lineSurvey({d});
    s.Sources[0].b = -1;
    // The depth appears in the title as a third part after x and y; M, which has no depth set,
    // shows only two.
    s.Electrodes[1].depth = -3.0;
    s.Channels.resize(3);
    for (int i = 0; i < 3; ++i) {
        s.Channels[static_cast<std::size_t>(i)].kind = ChannelIpWindow;
        s.Channels[static_cast<std::size_t>(i)].value = 0.1 * (i + 1);
    }
    const ChannelCurve c = PlotChannelCurves(s, 0, 0, 10.0, true);
    ASSERT_TRUE(c.plotted);
    EXPECT_EQ(c.title, "A= 2/0/-3 M= 4/0 ") << "pole-pole: no B= parts";
    EXPECT_EQ(c.bottomCaption, "<font name=arial>t<font name=arial size=-1>s");
    EXPECT_EQ(c.leftCaption, "<font name=symbol>h<font name=arial size=-3>a mV/V");
    // The factor travels beside the points instead of being multiplied in: the lower end of the
    // first point is still the stored 4.0.
    EXPECT_EQ(c.leftMultiplier, 10.0);
    EXPECT_TRUE(c.bottomLog);
    ASSERT_EQ(c.points.size(), 2u) << "a channel without a value has no point";
    EXPECT_DOUBLE_EQ(c.points[1].x, 0.3);
    // The point keeps its channel number, because after the skipped channel 1 its place in the
    // list is 1 and no longer matches.
    EXPECT_EQ(c.points[1].channel, 2);
    EXPECT_EQ(c.points[0].lower, 4.0) << "no weight counts as 1: no error bar";
    EXPECT_LT(c.points[1].lower, 2.0);

    s.Sources[0].b = 0;
    EXPECT_NE(PlotChannelCurves(s, 0, 0, 1.0, false).title.find("B= 0 "), std::string::npos);
    s.Channels.resize(1);
    EXPECT_FALSE(PlotChannelCurves(s, 0, 0, 1.0, false).plotted) << "one channel plots nothing";
    // The channels are restored so that the datum index of 5 is the only reason left for plotting
    // nothing.
    s.Channels.resize(3);
    EXPECT_FALSE(PlotChannelCurves(s, 0, 5, 1.0, false).plotted) << "a datum outside the survey";
}

// Typed answers are rounded to whole levels, with halves going to the even number: 2.5 gives 2 and
// 3.5 gives 4. A comma works as the decimal sign, 5 is still accepted while 7 is refused, and text
// that is no number gives no answer.
TEST(DataViewsTest, NeighbourLevelAnswers) {
    struct Case {
        const char* text;
        std::optional<int> levels;
    };
    const Case cases[] = {{"7", std::nullopt}, {"2.6", 3}, {"-1", -1}, {"2.5", 2}, {"3,5", 4}, {"5", 5}, {"x", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(NeighbourLevelsFromText(c.text), c.levels) << c.text;
}

} // namespace
} // namespace qv
