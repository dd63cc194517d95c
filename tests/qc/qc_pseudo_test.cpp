// The pseudo-sections of the quality-control window: the split by orientation, records at one
// position merged into their mean, hidden small sections, misfits and stacked-point picking.

#include "qc/qc_pseudo.h"
#include "tests/qc/qc_fixtures.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using namespace qccol;

// Columns not given are zero, so a row starts unselected. The calculated value starts as the
// marker, since a zero would count as a real one.
QcRow row(int cls, double x, double depth, double res) {
    QcRow r{};
    r[Class] = cls;
    r[X] = x;
    r[PseudoDepth] = depth;
    r[Res] = res;
    r[CalcRes] = NoValue;
    return r;
}

TEST(QcPseudo, ClassesTwoFourAndEightGoLeft) {
    for (int cls : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(QcPseudoSide(cls), cls == 2 || cls == 4 || cls == 8 ? 0 : 1);
    QcWorkTable t;
    t.DataType = qcdata::Resistance;
    // Three rows go left and two go right, one on each side of the limit for showing a section.
    t.WorkTable = {row(2, 0, 1, 1), row(4, 1, 1, 2), row(8, 2, 1, 3), row(3, 0, 1, 4), row(5, 1, 1, 5)};
    const QcPseudoSections s = BuildQcPseudoSections(t, allClasses(), true);
    ASSERT_EQ(s.sides[0].points.size(), 3u);
    ASSERT_EQ(s.sides[1].points.size(), 2u);
    EXPECT_TRUE(s.sides[0].visible);
    EXPECT_FALSE(s.sides[1].visible) << "two points or fewer hide a section";
    // A point carries its row in the whole table, not its place within the section, so the second
    // point on the right is row 4.
    EXPECT_EQ(s.sides[1].points[1].row, 4);
    EXPECT_TRUE(s.xValid);
    EXPECT_EQ(s.xMin, 0.0);
    EXPECT_EQ(s.xMax, 2.0);
    EXPECT_EQ(s.title, "Resistance data");
    EXPECT_TRUE(s.logContours);
}

TEST(QcPseudo, RecordsAtOnePositionMergeIntoTheirMean) {
    QcWorkTable t;
    t.DataType = qcdata::Resistance;
    // The first three rows differ by at most 0.05 in x and 0.07 in depth and merge; x = 7 stays
    // apart. The mean is (10 + 20 + 60) / 3 = 30, whereas averaging pair by pair would give 37.5.
    t.WorkTable = {row(3, 5, 2, 10), row(3, 5.05, 2.05, 20), row(3, 5.02, 1.98, 60), row(3, 7, 2, 1)};
    t.WorkTable[3][Selected] = 1.0;
    QcPseudoSections s = BuildQcPseudoSections(t, allClasses(), true);
    ASSERT_EQ(s.sides[1].contour.size(), 2u);
    EXPECT_DOUBLE_EQ(s.sides[1].contour[0].value, 30.0) << "the mean of all three";
    EXPECT_EQ(s.sides[1].points.size(), 4u) << "every record stays clickable";
    // With false as the last argument the selected row leaves the contour data, so only the merged
    // position remains.
    s = BuildQcPseudoSections(t, allClasses(), false);
    EXPECT_EQ(s.sides[1].contour.size(), 1u) << "hidden selected points stay out of the contours";
    EXPECT_EQ(s.sides[1].points.size(), 4u);
    EXPECT_TRUE(s.sides[1].points[3].selected);
}

TEST(QcPseudo, DrawCalculatedShowsPerCentMisfitsOnLinearContours) {
    QcWorkTable t;
    t.DataType = qcdata::Resistance;
    t.DrawCalculated = true;
    t.WorkTable = {row(3, 0, 1, 10), row(3, 1, 1, 10), row(3, 2, 1, 10)};
    t.WorkTable[0][CalcRes] = 12.0;
    t.WorkTable[1][CalcRes] = 8.0;
    const QcPseudoSections s = BuildQcPseudoSections(t, allClasses(), true);
    ASSERT_EQ(s.sides[1].contour.size(), 2u) << "no misfit without a calculated value";
    // The difference is divided by the larger of the two values: 2 / 12 for 10 against 12, and 2 /
    // 10 = 20 % for 10 against 8.
    EXPECT_DOUBLE_EQ(s.sides[1].contour[0].value, 2.0 / 12.0 * 100.0);
    EXPECT_DOUBLE_EQ(s.sides[1].contour[1].value, 20.0);
    EXPECT_FALSE(s.logContours);
    EXPECT_EQ(s.title, "Resistance data misfit");
}

TEST(QcPseudo, RepeatedClicksCycleThroughStackedPoints) {
    // Points 0, 2 and 3 share one position, and point 1 lies elsewhere.
    const std::vector<QcPseudoPoint> points = {{1, 1, 0, false}, {2, 1, 1, false}, {1, 1, 2, false}, {1, 1, 3, false}};
    // The arguments are the clicked point and the current one. With no current point, or one at
    // another position, the clicked point itself is returned; otherwise the next in the stack is.
    // A clicked index outside the list gives -1.
    EXPECT_EQ(QcNextStackedPoint(points, 0, -1), 0);
    EXPECT_EQ(QcNextStackedPoint(points, 0, 0), 2);
    EXPECT_EQ(QcNextStackedPoint(points, 0, 2), 3);
    EXPECT_EQ(QcNextStackedPoint(points, 0, 3), 0) << "wraps round";
    EXPECT_EQ(QcNextStackedPoint(points, 1, 3), 1) << "another position";
    EXPECT_EQ(QcNextStackedPoint(points, 9, 0), -1);

    // Equal arguments give 2, and the size grows far more slowly than the ratio: 4 to 1 gives 3
    // and 1000 to 1 gives 10.
    EXPECT_EQ(QcPseudoPointSize(1.0, 1.0), 2);
    EXPECT_EQ(QcPseudoPointSize(4.0, 1.0), 3);
    EXPECT_EQ(QcPseudoPointSize(1000.0, 1.0), 10);
}

} // namespace
} // namespace qv::test
