// Guards the level tables and quadrupole lists of the 2D array designer: missing or extra levels
// and columns, geometric factors that differ from the textbook closed forms, a wrong default or
// threshold selection, and quadrupoles placed, counted or repeated wrongly by the generation
// passes; also the roll-along rule of the companion files.

#include "survey_test_support.h"

#include "survey/array_designer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace qv {
namespace {

using test::electrodesOf;
using Electrodes = std::array<double, 4>;

constexpr double Pi = std::numbers::pi;

DesignerState design(int electrodes, double spacing = 1.0) {
    DesignerState s;
    s.electrodeCount = electrodes;
    s.spacing = spacing;
    return s;
}

/// The dipole lengths of the columns that have at least one cell.
arofdoubleM columnKeys(const DesignerState& s) {
    arofdoubleM keys;
    if (s.levels.empty()) return keys;
    for (std::size_t j = 0; j < s.levels[0].cells.size(); ++j)
        for (const alevel& l : s.levels)
            if (l.cells[j].exists) {
                keys.push_back(l.cells[j].key);
                break;
            }
    return keys;
}

/// (level value, key) of every selected cell, row by row.
std::vector<std::pair<double, double>> selectedCells(const DesignerState& s) {
    std::vector<std::pair<double, double>> out;
    for (std::size_t j = 0; s.levels.size() && j < s.levels[0].cells.size(); ++j)
        for (const alevel& l : s.levels)
            if (l.cells[j].selected) out.emplace_back(l.value, l.cells[j].key);
    return out;
}

/// Selects only the cell of `level` in column `column` and builds the quadrupoles.
void onlyCell(DesignerState& s, ArrayKind array, int sub, double level, int column) {
    for (alevel& l : s.levels)
        for (levelcell& c : l.cells) c.selected = false;
    const int row = IndexOfValue([&] {
        arofdoubleM v;
        for (const alevel& l : s.levels) v.push_back(l.value);
        return v;
    }(), level);
    ASSERT_GE(row, 0) << "no level " << level;
    ASSERT_TRUE(s.levels[row].cells[column].exists);
    s.levels[row].cells[column].selected = true;
    BuildQuadrupoles(s, array, sub);
}

TEST(LevelTable, TwoElectrodesHoldOnlyThePolePoleLevel) {
    DesignerState pp = design(2);
    BuildLevels(pp, ArrayKind::PolePole, 0);
    ASSERT_EQ(pp.levels.size(), 1u);
    EXPECT_EQ(pp.levels[0].value, 0.5);
    for (int a = 1; a < ArrayKindCount; ++a) {
        DesignerState s = design(2);
        const auto array = static_cast<ArrayKind>(a);
        BuildLevels(s, array, 0);
        SelectDefaultCells(s, array);
        BuildQuadrupoles(s, array, 0);
        EXPECT_TRUE(s.levels.empty()) << ArrayNames[a];
        EXPECT_TRUE(s.quadrupoles.empty()) << ArrayNames[a];
        EXPECT_TRUE(s.stripes.empty()) << ArrayNames[a];
    }
}

TEST(LevelTable, ColumnsAreTheDipolesThatFitTheCable) {
    DesignerState pd = design(16);
    BuildLevels(pd, ArrayKind::PoleDipole, 0);
    EXPECT_EQ(columnKeys(pd), (arofdoubleM{1, 3, 5, 7})) << "a dipole needs c >= v and c + v <= 15";
    // Pole-dipole levels are A to the MN centre: 1.5 (c = 1, v = 1) up to 14.5.
    EXPECT_EQ(pd.levels.front().value, 1.5);
    EXPECT_EQ(pd.levels.back().value, 14.5);

    DesignerState gradient = design(48);
    BuildLevels(gradient, ArrayKind::Gradient, subarray::GradientInside);
    EXPECT_EQ(columnKeys(gradient), (arofdoubleM{1, 3})) << "B = 10 v must stay below 48";
    // Inside AB the level is the distance to the nearer current electrode, above the dipole length.
    arofdoubleM levels;
    for (const alevel& l : gradient.levels) levels.push_back(l.value);
    EXPECT_EQ(levels.front(), 1.5);
    EXPECT_EQ(levels.back(), 14.5);

    DesignerState wenner = design(10);
    BuildLevels(wenner, ArrayKind::Wenner, subarray::Alpha);
    ASSERT_EQ(wenner.levels.size(), 3u) << "3 v < 10";
    for (const alevel& l : wenner.levels) {
        ASSERT_EQ(l.cells.size(), 1u);
        EXPECT_TRUE(l.cells[0].exists);
        EXPECT_EQ(l.cells[0].key, 1.0);
    }
}

TEST(LevelTable, OutsidePlacementsOfTheGradientAddDeeperLevels) {
    DesignerState inside = design(30), outside = design(30);
    inside.dipoles = outside.dipoles = {1};
    BuildLevels(inside, ArrayKind::Gradient, subarray::GradientInside);
    BuildLevels(outside, ArrayKind::Gradient, subarray::GradientOutside);
    // Inside A..B = 0..10 the MN centre is at most 4.5 from the nearer electrode; beyond B at
    // 28.5 it is 18.5 from B.
    EXPECT_EQ(inside.levels.back().value, 4.5);
    EXPECT_EQ(outside.levels.back().value, 18.5);
    EXPECT_TRUE(SubArrayChangesLevels(ArrayKind::Gradient));
    EXPECT_TRUE(SubArrayChangesLevels(ArrayKind::Wenner));
    EXPECT_FALSE(SubArrayChangesLevels(ArrayKind::PoleDipole));
}

/// A closed-form geometric factor of a cell from its level value L and dipole length D (in
/// electrode steps) and the spacing a.
struct ClosedForm {
    const char* name;
    ArrayKind array;
    int sub;
    double (*K)(double L, double D, double a);
};

class CellFactors : public ::testing::TestWithParam<ClosedForm> {};

TEST_P(CellFactors, MatchTheTextbookFormula) {
    const ClosedForm& c = GetParam();
    DesignerState s = design(48, 2.5);
    BuildLevels(s, c.array, c.sub);
    int cells = 0;
    for (const alevel& l : s.levels)
        for (const levelcell& cell : l.cells) {
            if (!cell.exists) continue;
            ++cells;
            const double expected = c.K(l.value, cell.key, s.spacing);
            EXPECT_NEAR(cell.K, expected, 1e-9 * expected) << c.name << " L = " << l.value << " D = " << cell.key;
        }
    EXPECT_GT(cells, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, CellFactors,
    ::testing::Values(
        // AM = 2L electrode steps.
        ClosedForm{"pole-pole", ArrayKind::PolePole, 0, [](double L, double, double a) { return 2 * Pi * 2 * L * a; }},
        // Dipole length D a, n = (L - D/2 - ... ) / D: c = L - D/2 is A to M.
        ClosedForm{"pole-dipole", ArrayKind::PoleDipole, 0,
                   [](double L, double D, double a) {
                       const double n = (L - D / 2) / D;
                       return 2 * Pi * n * (n + 1) * D * a;
                   }},
        // n = (L - D) / D: the gap between the dipoles in dipole lengths.
        ClosedForm{"dipole-dipole", ArrayKind::DipoleDipole, 0,
                   [](double L, double D, double a) {
                       const double n = (L - D) / D;
                       return Pi * n * (n + 1) * (n + 2) * D * a;
                   }},
        // Wenner spacing v = 2L / 3 electrode steps.
        ClosedForm{"Wenner alpha", ArrayKind::Wenner, subarray::Alpha,
                   [](double L, double, double a) { return 2 * Pi * (2 * L / 3) * a; }},
        ClosedForm{"Wenner beta", ArrayKind::Wenner, subarray::Beta,
                   [](double L, double, double a) { return 6 * Pi * (2 * L / 3) * a; }},
        ClosedForm{"Wenner gamma", ArrayKind::Wenner, subarray::Gamma,
                   [](double L, double, double a) { return 3 * Pi * (2 * L / 3) * a; }},
        // AB/2 = L, MN/2 = D/2: K = pi (s^2 - b^2) / (2 b).
        ClosedForm{"Schlumberger", ArrayKind::Schlumberger, 0,
                   [](double L, double D, double a) {
                       const double s = L * a, b = D / 2 * a;
                       return Pi * (s * s - b * b) / (2 * b);
                   }}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

TEST(LevelTable, FactorsFollowTheSpacingAndKeepTheSelection) {
    DesignerState s = design(16, 5.0);
    BuildLevels(s, ArrayKind::PoleDipole, 0);
    SelectDefaultCells(s, ArrayKind::PoleDipole);
    s.levels[0].cells[0].selected = false;
    const double before = s.levels[0].cells[0].K;
    ChangeSpacing(s, 2.0);
    EXPECT_EQ(s.spacing, 2.0);
    EXPECT_NEAR(s.levels[0].cells[0].K, 2 * Pi * 1 * 2 * 2.0, 1e-12) << "c = 1, v = 1 at a = 2";
    EXPECT_NEAR(s.levels[0].cells[0].K, before * 2.0 / 5.0, 1e-12);
    EXPECT_FALSE(s.levels[0].cells[0].selected);
    EXPECT_TRUE(s.levels[1].cells[0].selected);
}

TEST(LevelTable, StripesRunInDipoleLengthsFromTheFirstCell) {
    DesignerState s = design(16);
    BuildLevels(s, ArrayKind::PoleDipole, 0);
    ASSERT_EQ(s.stripes.size(), 4u);
    // Column 3: the first cell is c = 3, level 4.5, the fourth row (1.5, 2.5, 3.5, 4.5).
    EXPECT_EQ(s.stripes[1].firstRow, 3);
    ASSERT_EQ(s.stripes[1].ramp.size(), 4u) << "D + 1 colours";
    EXPECT_EQ(s.stripes[1].ramp.front(), 0xFFFFFF);
    EXPECT_EQ(s.stripes[1].ramp.back(), 0xC0C0C0);
    EXPECT_EQ(s.stripes[0].firstRow, 0);
}

TEST(DefaultSelection, PoleDipoleStaircase) {
    DesignerState s = design(48);
    BuildLevels(s, ArrayKind::PoleDipole, 0);
    SelectDefaultCells(s, ArrayKind::PoleDipole);
    std::vector<std::pair<double, double>> expected;
    // Dipole 1 down to n < 10; dipole 3 from where dipole 1 stopped, every 3; dipole 5 likewise;
    // dipoles 7 and 9 would get one cell each (42.5) and are cleared.
    for (double L = 1.5; L <= 9.5; L += 1) expected.emplace_back(L, 1);
    for (double L = 9.5; L <= 27.5; L += 3) expected.emplace_back(L, 3);
    for (double L = 27.5; L <= 42.5; L += 5) expected.emplace_back(L, 5);
    EXPECT_EQ(selectedCells(s), expected);
}

TEST(DefaultSelection, EveryCellOfPolePoleWennerAndGradient) {
    for (ArrayKind array : {ArrayKind::PolePole, ArrayKind::Wenner, ArrayKind::Gradient}) {
        DesignerState s = design(48);
        BuildLevels(s, array, 0);
        SelectDefaultCells(s, array);
        for (const alevel& l : s.levels)
            for (const levelcell& c : l.cells) EXPECT_EQ(c.selected, c.exists) << ArrayNames[int(array)];
    }
}

TEST(FillByThreshold, FirstCellBelowTheThresholdOfEveryRow) {
    // Pole-dipole on 8 electrodes, a = 1: dipole 1 has K = 2 pi c (c + 1) for c = 1..6 (levels
    // 1.5..6.5), dipole 3 has K = 12 pi and 18.7 pi at levels 4.5 and 5.5.
    struct Case {
        bool full;
        std::vector<std::pair<double, double>> cells; // (level, key) selected
        std::vector<int> steps;                       // of those cells
    };
    for (const Case& c : {Case{false, {{1.5, 1}, {2.5, 1}, {4.5, 3}, {5.5, 3}}, {1, 1, 3, 3}},
                          Case{true, {{1.5, 1}, {2.5, 1}, {4.5, 3}, {5.5, 3}}, {1, 1, 1, 1}}}) {
        DesignerState s = design(8);
        BuildLevels(s, ArrayKind::PoleDipole, 0);
        SelectDefaultCells(s, ArrayKind::PoleDipole);
        FillByMaxK(s, c.full, 60.0);
        EXPECT_EQ(selectedCells(s), c.cells) << "full " << c.full;
        std::vector<int> steps;
        for (std::size_t j = 0; j < 2; ++j)
            for (const alevel& l : s.levels)
                if (l.cells[j].selected) steps.push_back(l.cells[j].step);
        EXPECT_EQ(steps, c.steps) << "full " << c.full;
    }
}

TEST(Quadrupoles, DirectionsOfPoleAndDipoleArrays) {
    struct Case {
        const char* name;
        ArrayKind array;
        int sub;
        double level;
        std::vector<Electrodes> expected;
    };
    const std::vector<Case> cases = {
        {"pole-pole forward", ArrayKind::PolePole, subarray::Forward, 2.0,
         {{0, -1, 4, -1}, {1, -1, 5, -1}, {2, -1, 6, -1}, {3, -1, 7, -1}}},
        {"pole-pole reverse", ArrayKind::PolePole, subarray::Reverse, 2.0,
         {{7, -1, 3, -1}, {6, -1, 2, -1}, {5, -1, 1, -1}, {4, -1, 0, -1}}},
        {"pole-dipole reverse", ArrayKind::PoleDipole, subarray::Reverse, 4.5,
         {{7, -1, 3, 2}, {6, -1, 2, 1}, {5, -1, 1, 0}}},
        {"pole-dipole both", ArrayKind::PoleDipole, subarray::Both, 5.5,
         {{0, -1, 5, 6}, {1, -1, 6, 7}, {7, -1, 2, 1}, {6, -1, 1, 0}}},
        {"dipole-dipole forward", ArrayKind::DipoleDipole, subarray::Forward, 5.0,
         {{0, 1, 5, 6}, {1, 2, 6, 7}}},
        {"dipole-dipole reverse", ArrayKind::DipoleDipole, subarray::Reverse, 5.0,
         {{7, 6, 2, 1}, {6, 5, 1, 0}}},
    };
    for (const Case& c : cases) {
        DesignerState s = design(8);
        BuildLevels(s, c.array, c.sub);
        onlyCell(s, c.array, c.sub, c.level, 0);
        EXPECT_EQ(electrodesOf(s.quadrupoles), c.expected) << c.name;
        int count = 0;
        for (const alevel& l : s.levels) count += l.cells[0].selected ? l.cells[0].count : 0;
        EXPECT_EQ(count, static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST(Quadrupoles, FourElectrodeArraysMoveAsAWhole) {
    struct Case {
        const char* name;
        ArrayKind array;
        int sub;
        double level;
        int column;
        Electrodes first;
        int count;
    };
    const std::vector<Case> cases = {
        {"Wenner alpha", ArrayKind::Wenner, subarray::Alpha, 3.0, 0, {0, 6, 2, 4}, 2},
        {"Wenner beta", ArrayKind::Wenner, subarray::Beta, 3.0, 0, {0, 2, 4, 6}, 2},
        {"Wenner gamma", ArrayKind::Wenner, subarray::Gamma, 1.5, 0, {0, 2, 1, 3}, 5},
        {"Schlumberger", ArrayKind::Schlumberger, 0, 2.5, 0, {0, 5, 2, 3}, 3},
        {"gradient inside", ArrayKind::Gradient, subarray::GradientInside, 1.5, 0, {0, 10, 1, 2}, 2 * 3},
    };
    for (const Case& c : cases) {
        DesignerState s = design(c.array == ArrayKind::Gradient ? 13 : 8);
        BuildLevels(s, c.array, c.sub);
        onlyCell(s, c.array, c.sub, c.level, c.column);
        ASSERT_FALSE(s.quadrupoles.empty()) << c.name;
        EXPECT_EQ(electrodesOf(s.quadrupoles).front(), c.first) << c.name;
        EXPECT_EQ(static_cast<int>(s.quadrupoles.size()), c.count) << c.name;
    }
}

TEST(Quadrupoles, SymmetricGradientPlacementIsGeneratedOnce) {
    // With a dipole of 2, B = 20 and the MN centre 10 from both A and B is the level 5 D.
    DesignerState s = design(30);
    s.dipoles = {2};
    BuildLevels(s, ArrayKind::Gradient, subarray::GradientInside);
    onlyCell(s, ArrayKind::Gradient, subarray::GradientInside, 10.0, 0);
    // B moves 20, 22, 24, 26, 28 (step 2): five placements, not ten.
    EXPECT_EQ(s.quadrupoles.size(), 5u);
    std::set<Electrodes> distinct;
    for (const auto& e : electrodesOf(s.quadrupoles)) distinct.insert(e);
    EXPECT_EQ(distinct.size(), s.quadrupoles.size());
    EXPECT_EQ(electrodesOf(s.quadrupoles).front(), (Electrodes{0, 20, 9, 11}));

    // One step off the middle both placements are generated.
    onlyCell(s, ArrayKind::Gradient, subarray::GradientInside, 9.0, 0);
    EXPECT_EQ(s.quadrupoles.size(), 10u);
}

TEST(Quadrupoles, OutsideGradientPlacementsEnterTheCableFromTheLeft) {
    DesignerState s = design(30);
    s.dipoles = {1};
    BuildLevels(s, ArrayKind::Gradient, subarray::GradientOutside);
    onlyCell(s, ArrayKind::Gradient, subarray::GradientOutside, 1.5, 0);
    const auto list = electrodesOf(s.quadrupoles);
    // Pass 3 starts with M = -2, N = -1 (present, off the cable) and enters after two steps.
    EXPECT_NE(std::find(list.begin(), list.end(), Electrodes{2, 12, 0, 1}), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), Electrodes{1, 11, -1, 0}), list.end());
    // Pass 4: MN 1.5 right of B.
    EXPECT_NE(std::find(list.begin(), list.end(), Electrodes{0, 10, 11, 12}), list.end());
    for (const auto& e : list)
        for (double x : e) EXPECT_TRUE(x >= 0 && x <= 29);
}

TEST(Quadrupoles, CountsOfEveryCellAddUpToTheList) {
    DesignerState s = design(48);
    BuildLevels(s, ArrayKind::DipoleDipole, 0);
    SelectDefaultCells(s, ArrayKind::DipoleDipole);
    BuildQuadrupoles(s, ArrayKind::DipoleDipole, subarray::Both);
    std::size_t total = 0;
    for (const alevel& l : s.levels)
        for (const levelcell& c : l.cells)
            if (c.selected) total += static_cast<std::size_t>(c.count);
    EXPECT_EQ(total, s.quadrupoles.size());
    for (const Quadrupole& q : s.quadrupoles) {
        const levelcell& c = s.levels[std::size_t(q[quad::Level])].cells[std::size_t(q[quad::Cell])];
        EXPECT_TRUE(c.selected && c.exists);
        EXPECT_EQ(std::abs(q[quad::A] - q[quad::B]), c.key);
    }
}

/// The measurement a quadrupole makes: its current pair and its potential pair, each unordered
/// (AB-MN, BA-NM and AB-NM measure the same; a reciprocal MN-AB is a measurement of its own).
std::pair<std::pair<double, double>, std::pair<double, double>> measurementOf(const Quadrupole& q) {
    return {std::minmax(q[quad::A], q[quad::B]), std::minmax(q[quad::M], q[quad::N])};
}

// Guards against repeated measurements in a designed list: the gradient's levels beyond the middle
// of AB (made by the outer placements) placed MN inside AB again, where other levels already had
// it, some with a potential electrode on a current one (48 electrodes "MN-A-MN-B-MN": 3529 rows,
// 1991 distinct, 150 of those with M or N on A or B).
TEST(Quadrupoles, NoDesignedListHoldsARepeat) {
    for (int a = 0; a < ArrayKindCount; ++a) {
        const auto array = static_cast<ArrayKind>(a);
        for (int sub = 0; sub < static_cast<int>(SubArrayNames(array).size()); ++sub)
            for (int n : {8, 24, 48})
                for (const bool everyCell : {false, true}) {
                    DesignerState s = design(n, 5.0);
                    BuildLevels(s, array, sub);
                    SelectDefaultCells(s, array);
                    for (alevel& l : s.levels)
                        for (levelcell& c : l.cells)
                            if (everyCell && c.exists) c.selected = true, c.step = 1;
                    BuildQuadrupoles(s, array, sub);
                    const auto name = std::string(ArrayNames[a]) + " " + SubArrayNames(array)[sub] + " n " +
                                      std::to_string(n) + (everyCell ? " every cell" : "");
                    std::set<decltype(measurementOf(Quadrupole{}))> distinct;
                    for (const Quadrupole& q : s.quadrupoles) {
                        distinct.insert(measurementOf(q));
                        // Nor does a potential electrode stand on a current one.
                        for (const int p : {quad::M, quad::N})
                            for (const int c : {quad::A, quad::B})
                                EXPECT_TRUE(q[p] < 0 || q[p] != q[c]) << name;
                    }
                    EXPECT_EQ(distinct.size(), s.quadrupoles.size()) << name;
                }
    }
}

// The gradient with every cell and step 1 makes each admissible placement once: A anywhere, B = A
// + 10 D, MN of a listed length D strictly between them (or also wholly outside, for the outer
// sub-array), its centre more than D from the nearer current electrode.
TEST(Quadrupoles, GradientMakesEveryAdmissiblePlacementOnce) {
    for (const int sub : {subarray::GradientInside, subarray::GradientOutside}) {
        DesignerState s = design(48);
        BuildLevels(s, ArrayKind::Gradient, sub);
        for (alevel& l : s.levels)
            for (levelcell& c : l.cells)
                if (c.exists) c.selected = true, c.step = 1;
        BuildQuadrupoles(s, ArrayKind::Gradient, sub);
        std::set<Electrodes> expected;
        for (const double D : s.dipoles)
            for (int A = 0; A + 10 * D < 48; ++A)
                for (int M = 0; M + D < 48; ++M) {
                    const double B = A + 10 * D, N = M + D, centre = (M + N) / 2;
                    const bool inside = A < M && N < B;
                    const bool outside = N < A || M > B;
                    const double d = std::min(std::abs(centre - A), std::abs(centre - B));
                    if ((inside || (outside && sub == subarray::GradientOutside)) && d > D)
                        expected.insert({double(A), B, double(M), N});
                }
        const auto list = electrodesOf(s.quadrupoles);
        EXPECT_EQ(std::set<Electrodes>(list.begin(), list.end()), expected) << sub;
        EXPECT_EQ(list.size(), expected.size()) << sub;
    }
}

TEST(RollAlong, CompanionKeepsOnlyNewMeasurements) {
    const std::vector<Quadrupole> list = {
        {6, 7, 9, 10, 0, 0}, {30, 31, 33, 34, 0, 0}, {5, 6, 8, 9, 0, 0}, {3, -1, 4, 5, 0, 0}, {27, -1, 28, 29, 0, 0},
    };
    // Cable shift 24: 6 7 9 10 is 30 31 33 34 of the previous position; 5 6 8 9 has no partner.
    const PreviousPosition previous(list, 24);
    EXPECT_TRUE(previous.repeats(list[0]));
    EXPECT_FALSE(previous.repeats(list[1]));
    EXPECT_FALSE(previous.repeats(list[2]));
    EXPECT_TRUE(previous.repeats(list[3])) << "absent electrodes stay absent";
    EXPECT_EQ(electrodesOf(CompanionQuadrupoles(list, 24)),
              (std::vector<Electrodes>{{30, 31, 33, 34}, {5, 6, 8, 9}, {27, -1, 28, 29}}));
    // An electrode moved down to -1 is not an absent one.
    const std::vector<Quadrupole> edge = {{0, -1, 2, -1, 0, 0}, {1, 0, 3, -1, 0, 0}};
    EXPECT_FALSE(PreviousPosition(edge, 1).repeats(edge[0]));
}

TEST(ValueLists, UniqueValuesWithinTheTolerance) {
    arofdoubleM list;
    for (double v : {3.0, 1.0, 3.00000001, 2.0, 1.0}) AddUniqueValue(list, v);
    EXPECT_EQ(list, (arofdoubleM{3, 1, 2}));
    EXPECT_EQ(IndexOfValue(list, 2.00000005), 2);
    EXPECT_EQ(IndexOfValue(list, 2.1), -1);
    SortValues(list);
    EXPECT_EQ(list, (arofdoubleM{1, 2, 3}));
}

} // namespace
} // namespace qv
