// Curves of the quality-control graphs: values by data type, the curve order of the bubble sort
// with its non-transitive 20 % spacing rule, breaks, legend texts and the display rules.

#include "qc/qc_curves.h"
#include "tests/qc/qc_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::test {
namespace {

using namespace qccol;

// Covers both accessors at each data type, then takes the divisors and the resistance away one at
// a time to show that the result is the no-value marker, which is an ordinary number and could
// otherwise slip into the arithmetic.
TEST(QcCurves, ValuesByDataTypeAndNoInfinityFromZeroSpacings) {
    QcRow r{};
    r[Res] = 12.0;
    r[Roa] = 30.0;
    r[Ip] = 4.0;
    r[CalcRes] = 6.0;
    r[CalcRoa] = 15.0;
    r[CalcIp] = 2.0;
    r[MN] = 2.0;
    r[AB] = 3.0;
    // The array index is the data type. Entry 0 is the resistance over the product of the
    // spacings, 12 / (2 * 3) = 2 observed and 6 / (2 * 3) = 1 calculated; the next three are the
    // stored columns, and type 4 has no value at all.
    const double observed[] = {2.0, 12.0, 30.0, 4.0, NoValue};
    const double calculated[] = {1.0, 6.0, 15.0, 2.0, NoValue};
    for (int type = 0; type < 5; ++type) {
        EXPECT_EQ(ObservedValue(r, type), observed[type]) << type;
        EXPECT_EQ(CalculatedValue(r, type), calculated[type]) << type;
    }
    // A zero AB makes the divisor MN * AB zero, so the marker has to come back instead of a
    // quotient.
    r[AB] = 0.0;
    EXPECT_EQ(ObservedValue(r, qcdata::Normed), NoValue);
    r[AB] = 3.0;
    r[MN] = NoValue;
    EXPECT_EQ(ObservedValue(r, qcdata::Normed), NoValue);
    r[Res] = NoValue;
    EXPECT_EQ(ObservedValue(r, qcdata::Resistance), NoValue);
}

// Classes 3 and 5 with spacings 1, 1.15 and 1.3: 1 and 1.15 agree within 20 %, 1.15 and 1.3 agree,
// 1 and 1.3 do not. The bubble passes leave 1 before 1.3 in class 3 (each neighbouring pair
// agrees), which no consistent ordering would.
TEST(QcCurves, BubbleSortOrderAndBreaksOfClassesAndSpacings) {
    struct P {
        int cls;
        double mn, x;
    };
    // The index in this list is also the table row, so the expected order below can be read back
    // to these entries. The x values differ inside each class because position decides between
    // spacings that agree.
    const P points[] = {{5, 1.0, 0}, {3, 1.15, 2}, {3, 1.0, 1}, {3, 1.3, 3}, {5, 1.3, 1}};
    QcTable table;
    QcCurve curve;
    for (int i = 0; i < 5; ++i) {
        QcRow r{};
        r[Class] = points[i].cls;
        r[MN] = points[i].mn;
        table.push_back(r);
        QcCurvePoint p;
        p.row = i;
        p.x = points[i].x;
        curve.push_back(p);
    }
    // Lower classes come first. Inside a class the larger spacing leads when two spacings differ,
    // so row 4 (1.3) precedes row 0 (1.0) in class 5; where they agree the smaller x leads, which
    // gives rows 2, 1, 3 in class 3.
    SortCurvePoints(curve, table);
    const int order[] = {2, 1, 3, 4, 0};
    // The flag sits on the last point before a gap: index 2 ends class 3, and index 3 ends the
    // spacing 1.3 within class 5.
    const bool breaks[] = {false, false, true, true, false};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(curve[i].row, order[i]) << i;
        EXPECT_EQ(curve[i].lineBreak, breaks[i]) << i;
    }
    EXPECT_TRUE(QcSameGroup(1.0, 1.15));
    EXPECT_TRUE(QcSameGroup(1.3, 1.15));
    EXPECT_FALSE(QcSameGroup(1.0, 1.3));
    EXPECT_TRUE(QcGreaterSpacing(1.3, 1.0));
    EXPECT_FALSE(QcGreaterSpacing(1.0, 1.3));
}

/// Dipole-dipole records on 12 electrodes: a = 1, n = 1..3, with resistances 10 / n.
QcWorkTable dipoleLine(QcLine& line) {
    // The bound a + n + 2 < 12 keeps N on the line, leaving 9, 8 and 7 records for n = 1, 2, 3, so
    // 24 in all. Rows are grouped by source, so row 0 is source 0 1 with receiver 2 3 and 10 / 1 =
    // 10 as its resistance.
    for (int n = 1; n <= 3; ++n)
        for (int a = 0; a + n + 2 < 12; ++a) {
            // The factors 6, 24 and 60 give each n a level of its own. The reference points into a
            // vector that the next add may reallocate, so it is used only within this pass.
            datrec& d = line.add(a, a + 1, a + 1 + n, a + 2 + n, 3, 10.0 / n, 1.0 * n * (n + 1) * (n + 2));
            d.calcRes = 10.0 / n + 1.0;
        }
    QcWorkTable t;
    t.LoadData(line.survey, 0, false, false);
    return t;
}

TEST(QcCurves, IsoPszCurvesOnePerLevelOrderedByG) {
    QcLine line(12);
    QcWorkTable t = dipoleLine(line);
    // The graph and data types are set after the load, because LoadData replaces a choice that the
    // line does not support.
    t.GraphType = qcgraph::IsoPsz;
    t.DataType = qcdata::Resistance;
    const QcGraph g = BuildQcGraph(t, {allClasses(), false});
    ASSERT_EQ(g.observed.size(), 3u);
    EXPECT_EQ(g.titles, (std::vector<std::string>{"G1", "G2", "G3"}));
    EXPECT_EQ(g.observed[0].size(), 9u);
    EXPECT_EQ(g.observed[2].size(), 7u);
    // Exact equality is meant: the plotted value is the stored resistance, with no arithmetic in
    // between.
    EXPECT_EQ(g.observed[2][0].y, 10.0 / 3);
    // All records of a level share class and MN, so position alone decides their order.
    for (std::size_t i = 1; i < g.observed[0].size(); ++i) EXPECT_LT(g.observed[0][i - 1].x, g.observed[0][i].x);
    EXPECT_TRUE(g.calculated[0].empty()) << "calculated curves only when asked for";
    EXPECT_EQ(g.bottomTitle, "X,m");
    EXPECT_EQ(g.valueTitle, "<font name=arial>V/I");
    EXPECT_EQ(g.chartTitle, "Resistance data");
    EXPECT_TRUE(g.drawLines);
    EXPECT_FALSE(g.bottomLog);
}

TEST(QcCurves, LegendTitlesOfSourcesAndReceivers) {
    QcLine line(12);
    QcWorkTable t = dipoleLine(line);
    t.GraphType = qcgraph::IsoAB;
    QcGraph g = BuildQcGraph(t, {allClasses(), false});
    // The title holds the two electrode positions, each followed by a space, so the trailing space
    // is part of the expected text.
    EXPECT_EQ(g.titles[0], "AB 0 1 ");
    EXPECT_EQ(g.titles[1], "AB 1 2 ");
    t.GraphType = qcgraph::IsoMNCentred;
    g = BuildQcGraph(t, {allClasses(), false});
    // The first receiver is that of a = 0, n = 1, with M at 2 and N at 3.
    EXPECT_EQ(g.titles[0], "MN 2 3 ");
    EXPECT_EQ(g.bottomTitle, "sp,m");
    EXPECT_EQ(QcShortNumber(2e-6), "0");
    EXPECT_EQ(QcShortNumber(2.5), "2.50");
}

TEST(QcCurves, ShiftedScalesOnlyCentredGraphsOfResistances) {
    QcLine line(12);
    QcWorkTable t = dipoleLine(line);
    t.Shifted = true;
    // A factor of 2 for every source makes its use visible: row 0 is drawn at 20 instead of 10.
    std::fill(t.SourceShift.begin(), t.SourceShift.end(), 2.0);
    const double v = ObservedValue(t.WorkTable[0], qcdata::Resistance);
    struct Case {
        int graph, data;
        double factor;
    };
    // The first case meets both conditions, a centred graph and resistances; each of the others
    // breaks just one of them and must be drawn without the factor.
    for (const Case c : {Case{qcgraph::IsoABCentred, qcdata::Resistance, 2.0}, Case{qcgraph::IsoAB, qcdata::Resistance, 1.0},
                         Case{qcgraph::IsoABCentred, qcdata::ApparentResistivity, 1.0}}) {
        t.GraphType = c.graph;
        t.DataType = c.data;
        const QcGraph g = BuildQcGraph(t, {allClasses(), false});
        // Sorting moves points within a curve, so row 0 is looked up by its row number. If it were
        // not drawn, y would stay 0 and the comparison would fail.
        double y = 0;
        for (const auto& curve : g.observed)
            for (const auto& p : curve)
                if (p.row == 0) y = p.y;
        EXPECT_EQ(y, ObservedValue(t.WorkTable[0], c.data) * c.factor) << c.graph << " " << c.data;
    }
    EXPECT_EQ(v, 10.0);
}

TEST(QcCurves, CalculatedCurvesClassesAndTheMisfitGraph) {
    QcLine line(12);
    QcWorkTable t = dipoleLine(line);
    // Row 0 belongs to the first level, so that level keeps 9 observed points but only 8
    // calculated ones.
    t.WorkTable[0][CalcRes] = NoValue;
    t.DrawCalculated = true;
    t.GraphType = qcgraph::IsoPsz;
    t.DataType = qcdata::Resistance;
    QcGraph g = BuildQcGraph(t, {allClasses(), false});
    EXPECT_EQ(g.calculated[0].size(), g.observed[0].size() - 1) << "no calculated point without a value";

    // This graph plots observed against calculated values, so the calculated value becomes the
    // abscissa and the separate calculated curves stay empty even with DrawCalculated on. Row 0
    // has no abscissa and drops out, leaving 23 of 24 points.
    t.GraphType = qcgraph::Misfit;
    g = BuildQcGraph(t, {allClasses(), false});
    std::size_t points = 0;
    for (std::size_t i = 0; i < g.observed.size(); ++i) {
        EXPECT_TRUE(g.calculated[i].empty());
        for (const auto& p : g.observed[i]) EXPECT_EQ(p.x, t.WorkTable[static_cast<std::size_t>(p.row)][CalcRes]);
        points += g.observed[i].size();
    }
    EXPECT_EQ(points, t.WorkTable.size() - 1);
    EXPECT_FALSE(g.drawLines);
    EXPECT_TRUE(g.bottomLog);
    EXPECT_EQ(g.valueTitle, "Obs");

    // An unchecked class is not drawn; class 10 always is.
    std::array<bool, 10> shown = allClasses();
    // The check boxes are indexed through QcClassIndex, not by the class number itself. All rows
    // of the line are class 3, so this hides everything except the row recoded below.
    shown[static_cast<std::size_t>(QcClassIndex(3))] = false;
    t.GraphType = qcgraph::RG;
    t.WorkTable[4][Class] = qcclass::AlwaysDrawn;
    g = BuildQcGraph(t, {shown, false});
    points = 0;
    for (const auto& curve : g.observed) points += curve.size();
    EXPECT_EQ(points, 1u);
}

TEST(QcCurves, RGAbscissaAndErrorGates) {
    QcLine line(12);
    QcWorkTable t = dipoleLine(line);
    t.GraphType = qcgraph::RG;
    t.DataType = qcdata::Normed;
    // Row 0 alone gets a reduced weight; the others keep the 1.0 set by the fixture. The second
    // option passed to BuildQcGraph asks for the error gates.
    t.WorkTable[0][Weight] = 0.5;
    const QcGraph g = BuildQcGraph(t, {allClasses(), true});
    for (const auto& curve : g.observed)
        for (const auto& p : curve) {
            const QcRow& r = t.WorkTable[static_cast<std::size_t>(p.row)];
            EXPECT_EQ(p.x, std::fabs(r[MN] * r[GInUse]));
            // A weight of 0.5 must open an interval on both sides of the value, while full weight
            // collapses it onto the point.
            if (p.row == 0) {
                EXPECT_LT(p.lower, p.y);
                EXPECT_GT(p.upper, p.y);
            } else {
                EXPECT_EQ(p.lower, p.y) << "full weight: no gate";
            }
        }
}

TEST(QcCurves, NumberModeCurvesKeepTheirOrder) {
    QcLine line(12);
    // The farther receiver is added first, so a sort by position would swap the two rows and the
    // checks at the end would notice.
    line.add(0, -1, 5, 6, 1, 1.0);
    line.add(0, -1, 2, 3, 1, 2.0);
    QcWorkTable t;
    t.LoadData(line.survey, 0, true, false);
    // Set after the load, which in number mode would have moved the choice to a scatter graph.
    t.GraphType = qcgraph::IsoAB; // not offered in number mode, but the curves would not be sorted
    const QcGraph g = BuildQcGraph(t, {allClasses(), false});
    ASSERT_EQ(g.observed.size(), 1u);
    EXPECT_EQ(g.observed[0][0].row, 0);
    EXPECT_EQ(g.observed[0][1].row, 1);
}

} // namespace
} // namespace qv::test
