// Guards what the designer window shows: worksheet points in the wrong place or missing for a
// roll-along position, wrong counts, K colours off the ramp, wrong pointer styles and tips, and
// grid texts and step edits read wrongly.

#include "survey_test_support.h"

#include "survey/designer_worksheet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// Builds in the order the steps depend on: levels, the default cells within them, then the
// quadrupoles. Count and spacing are set first because all three steps work on this state; other
// fields keep their defaults.
DesignerState builtDesign(ArrayKind array, int electrodes, double spacing, int sub = 0) {
    DesignerState s;
    s.electrodeCount = electrodes;
    s.spacing = spacing;
    BuildLevels(s, array, sub);
    SelectDefaultCells(s, array);
    BuildQuadrupoles(s, array, sub);
    return s;
}

TEST(Worksheet, RollAlongShowsEveryCablePosition) {
    DesignerState s = builtDesign(ArrayKind::DipoleDipole, 24, 2.0);
    // Two shifts mean three cable positions, the unshifted one included. The shifts are set after
    // the design is built, so the total of 3 * n checked below can only have been stored by
    // BuildWorksheet.
    s.shiftCount = 2;
    s.cableShift = 8;
    const std::vector<WorksheetPoint> points = BuildWorksheet(s, ArrayKind::DipoleDipole, 0);
    const std::size_t n = s.quadrupoles.size();
    ASSERT_EQ(points.size(), 3 * n);
    EXPECT_EQ(s.countPerPosition, static_cast<int>(n));
    EXPECT_EQ(s.totalCount, static_cast<int>(3 * n));
    EXPECT_EQ(WorksheetCountText(s), "Number set datum " + std::to_string(n) + ", All data number " + std::to_string(3 * n));
    // Points lie position after position, n at a time, so n + j is quadrupole j after one shift.
    // The index starts over at each position and leads back to the quadrupole list.
    for (std::size_t j = 0; j < n; ++j) {
        EXPECT_EQ(points[j].index, static_cast<int>(j));
        EXPECT_EQ(points[n + j].index, static_cast<int>(j));
        EXPECT_DOUBLE_EQ(points[n + j].x - points[j].x, 8 * 2.0) << "moved by shift x a";
        EXPECT_DOUBLE_EQ(points[2 * n + j].x - points[j].x, 16 * 2.0);
        EXPECT_EQ(points[2 * n + j].depth, points[j].depth);
    }
}

TEST(Worksheet, PointPositionsOfEveryArray) {
    struct Case {
        const char* name;
        ArrayKind array;
        int mode;
        Quadrupole q;
        double x, depth; // electrode steps
    };
    // Quadrupoles hold A, B, M, N with -1 for an absent electrode. Dipole-dipole 0 1 4 5 has its
    // centres at 0.5 and 4.5: x is their mean 2.5, the depth their distance 4. For pole-dipole the
    // mode moves x only: 3.5 or (0 + 3) / 2 = 1.5, while the depth stays 3.5, from A to the centre
    // of MN.
    const std::vector<Case> cases = {
        {"pole-pole", ArrayKind::PolePole, 0, {2, -1, 6, -1, 0, 0}, 4, 2},
        {"pole-dipole (M+N)/2", ArrayKind::PoleDipole, 0, {0, -1, 3, 4, 0, 0}, 3.5, 3.5},
        {"pole-dipole (A+M)/2", ArrayKind::PoleDipole, 1, {0, -1, 3, 4, 0, 0}, 1.5, 3.5},
        {"pole-dipole (A+M)/2 reverse", ArrayKind::PoleDipole, 1, {9, -1, 6, 5, 0, 0}, 7.5, 3.5},
        {"pole-dipole other mode", ArrayKind::PoleDipole, 2, {0, -1, 3, 4, 0, 0}, 3.5, 3.5},
        {"dipole-dipole", ArrayKind::DipoleDipole, 0, {0, 1, 4, 5, 0, 0}, 2.5, 4},
        {"Wenner beta", ArrayKind::Wenner, 0, {0, 1, 2, 3, 0, 0}, 1.5, 1.5},
        {"Schlumberger", ArrayKind::Schlumberger, 0, {0, 6, 2, 4, 0, 0}, 3, 3},
        {"gradient", ArrayKind::Gradient, 0, {0, 10, 7, 8, 0, 0}, 7.5, 2.5},
    };
    for (const Case& c : cases) {
        DesignerState s;
        s.spacing = 2.0;
        // The quadrupoles end in level 0 and cell 0, so the state needs one level with one cell
        // for them to refer to.
        s.levels = {alevel{{levelcell{1, 0, true, true, 1, 150}}, 1}};
        s.quadrupoles = {c.q};
        const auto points = BuildWorksheet(s, c.array, c.mode);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_DOUBLE_EQ(points[0].x, c.x * 2.0) << c.name;
        EXPECT_DOUBLE_EQ(points[0].depth, c.depth * 2.0) << c.name;
    }
}

TEST(Worksheet, GeometricFactorColours) {
    const auto& table = KColorTable();
    EXPECT_EQ(table[0], 0x00FF00);
    EXPECT_EQ(table[50], 0xFFFF00);
    EXPECT_EQ(table[100], 0xFF0000);
    for (int i = 1; i <= 100; ++i) {
        const int prevRed = table[i - 1] >> 16, red = table[i] >> 16;
        const int prevGreen = (table[i - 1] >> 8) & 0xFF, green = (table[i] >> 8) & 0xFF;
        EXPECT_TRUE(red >= prevRed && green <= prevGreen) << "monotone ramp at " << i;
    }
    // The expected values fit 99 x (log10 K - 2) / 2 without its fraction: K = 100 gives 0 and K =
    // 10000 gives 99. Smaller K stays at 0, and far larger K takes the last entry, 100.
    EXPECT_EQ(KColorIndex(50), 0);
    EXPECT_EQ(KColorIndex(100), 0);
    EXPECT_EQ(KColorIndex(std::pow(10.0, 3.2)), 59) << "99 x 1.2 / 2 = 59.4";
    EXPECT_EQ(KColorIndex(10000), 99);
    EXPECT_EQ(KColorIndex(1e7), 100);
}

TEST(Worksheet, PointerStylesAndTips) {
    DesignerState s = builtDesign(ArrayKind::PoleDipole, 48, 5.0);
    // A reference into the list, not a copy: the later write to quadrupoles[0] changes it too, so
    // its level and cell are read before that.
    const Quadrupole& first = s.quadrupoles.front();
    ASSERT_EQ((std::array<double, 4>{first[0], first[1], first[2], first[3]}), (std::array<double, 4>{0, -1, 1, 2}));
    // K = 2 pi n (n + 1) a with n = 1, a = 5.
    EXPECT_EQ(WorksheetTip(s, 0), "C1 P2 P3 K:62.83");

    s.selectedLevel = static_cast<int>(first[quad::Level]);
    s.selectedColumn = static_cast<int>(first[quad::Cell]);
    EXPECT_TRUE(PointerStyleOf(s, ArrayKind::PoleDipole, 0).highlighted);
    EXPECT_EQ(PointerStyleOf(s, ArrayKind::PoleDipole, 0).size, 2) << "dipole 1: first in the list";
    // A dipole of 3 is second in the dipole list.
    auto it = std::find_if(s.quadrupoles.begin(), s.quadrupoles.end(),
                           [](const Quadrupole& q) { return std::abs(q[quad::M] - q[quad::N]) == 3; });
    ASSERT_NE(it, s.quadrupoles.end());
    const int three = static_cast<int>(it - s.quadrupoles.begin());
    EXPECT_EQ(PointerStyleOf(s, ArrayKind::PoleDipole, three).size, 3);
    EXPECT_FALSE(PointerStyleOf(s, ArrayKind::PoleDipole, three).highlighted);
    // A length outside the list keeps the series' size; other arrays always 2.
    s.quadrupoles[0][quad::N] = 3;
    // M = 1 and N = 3 now make a dipole of 2, which the list lacks, hence -1.
    EXPECT_EQ(PointerStyleOf(s, ArrayKind::PoleDipole, 0).size, -1);
    EXPECT_EQ(PointerStyleOf(s, ArrayKind::Wenner, 0).size, 2);

    DesignerState dd = builtDesign(ArrayKind::DipoleDipole, 8, 1.0);
    // Twelve characters cover the four electrodes and stop before K, which is not under test here.
    EXPECT_EQ(WorksheetTip(dd, 0).substr(0, 12), "C1 C2 P3 P4 ");
}

TEST(LevelGridTexts, HeadersCellsAndSteps) {
    DesignerState s;
    EXPECT_EQ(LevelGridColumnHeader(s, ArrayKind::PolePole, 0), "M");
    EXPECT_EQ(LevelGridColumnHeader(s, ArrayKind::Wenner, 0), "1 x a");
    EXPECT_EQ(LevelGridColumnHeader(s, ArrayKind::PoleDipole, 2), "3 x a");
    EXPECT_EQ(LevelGridColumnHeader(s, ArrayKind::PoleDipole, 3), "step [K]");
    EXPECT_EQ(LevelValueText(7.5), "7.5");
    EXPECT_EQ(LevelValueText(10), "10");
    EXPECT_EQ(LevelValueText(0.05), "0.05");

    levelcell c{3, 0, true, true, 3, 1234.6};
    // The same K of 1234.6 is shortened to two digits and an exponent in a level cell but written
    // as a whole number in the step column.
    EXPECT_EQ(LevelCellText(c), "3 [1.2E03]");
    EXPECT_EQ(StepCellText(c), "3 [1235]");
    c.K = 62.83;
    EXPECT_EQ(LevelCellText(c), "3 [63]");

    struct Case {
        const char* text;
        int step;
    };
    // A cell's own text, such as 3 [63], must read back as its step. Anything but a positive whole
    // number gives 0, so 0 also stands for unreadable input.
    for (const Case& t : {Case{"4", 4}, Case{" 12 ", 12}, Case{"3 [63]", 3}, Case{"0", 0}, Case{"-2", 0},
                          Case{"2.5", 0}, Case{"abc", 0}, Case{"", 0}, Case{"[63]", 0}})
        EXPECT_EQ(StepFromCellText(t.text), t.step) << '"' << t.text << '"';

    EXPECT_EQ(WorksheetPositionText(12, 0.4), "X= 12, sp= 0.4");
}

} // namespace
} // namespace qv
