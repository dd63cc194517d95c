// Guards the vertical levels: level progression, padding extent and search, borehole level
// division (and its refusals and bounds), level lists beyond any depth, and the topography
// flattening of node depths.

#include "common/no_value.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_settings.h"
#include "mesh/z_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

// The result holds one more value than there are layers, because the surface itself is level 0.
// With thicknesses 1, 1.1 and 1.21 the levels are running sums: 0, 1, 2.1, 3.31.
TEST(SurfaceZLevels, EachLayerIsIncrementTimesTheOneAbove) {
    const arofdoubleM z = surfaceZLevels(3, 1.0, 1.1);
    ASSERT_EQ(z.size(), 4u);
    EXPECT_DOUBLE_EQ(z[0], 0.0);
    EXPECT_DOUBLE_EQ(z[1], 1.0);
    EXPECT_NEAR(z[2], 2.1, 1e-12);
    EXPECT_NEAR(z[3], 3.31, 1e-12);

    // An increment of 1 is the degenerate case of the progression: equal layers, so level k is
    // simply k times the start height.
    const arofdoubleM equal = surfaceZLevels(5, 2.5, 1.0);
    for (std::size_t k = 0; k < equal.size(); ++k)
        EXPECT_DOUBLE_EQ(equal[k], 2.5 * k);
}

// Cell k is the one before it times growth to the power k, with that factor capped at 1.6. The
// growth therefore accelerates at first and turns geometric once the cap is met.
TEST(PaddingExtent, FactorGrowsWithTheIndexUpToTheCap) {
    // Hand computation: c1 = 2*1.5, c2 = c1*min(2.25, 1.6), c3 = c2*1.6.
    const double c1 = 3.0, c2 = c1 * 1.6, c3 = c2 * 1.6;
    // The cells are 3, 4.8 and 7.68, together 15.48; without the cap the second alone would be
    // 6.75.
    EXPECT_DOUBLE_EQ(PaddingExtent(3, 1.5, 2.0), c1 + c2 + c3);
    // Below the cap: 1.1, 1.1^2 ...
    EXPECT_NEAR(PaddingExtent(2, 1.1, 1.0), 1.1 + 1.1 * 1.21, 1e-12);
    EXPECT_EQ(PaddingExtent(0, 1.2, 5.0), 0.0);
}

// Cell, count and growth are passed by reference and overwritten, so each search test sets its
// starting values afresh. Here the count must shrink from 5, since one cell of 10 already lies
// beyond 5.
TEST(SearchPaddingParams, TargetPassedByTheFirstCellTrimsToOne) {
    double cell = 10.0, growth = 0.0;
    std::int32_t count = 5;
    SearchPaddingParams(cell, count, growth, 0.0, 5.0);
    EXPECT_EQ(count, 1);
    EXPECT_GT(PaddingExtent(1, growth, cell), 5.0);
}

// The fallback bounds the search instead of meeting the target: ten cells from a first cell of 2
// at growth 1.25 extend about 443, far short of 1e6. A caller can't take the target as reached.
TEST(SearchPaddingParams, UnreachableTargetFallsBackAfterTenCells) {
    double cell = 1.0, growth = 0.0;
    std::int32_t count = 3;
    SearchPaddingParams(cell, count, growth, 0.0, 1e6);
    EXPECT_EQ(count, 10);
    EXPECT_DOUBLE_EQ(cell, 2.0);
    EXPECT_DOUBLE_EQ(growth, 1.25);
}

TEST(SearchPaddingParams, CountGrowsUntilTheTargetIsReachedAndTheResultPassesIt) {
    double cell = 1.0, growth = 0.0;
    std::int32_t count = 2;
    // The offset counts toward the target, so the padding itself has to cover more than 57.
    const double offset = 3.0, target = 60.0;
    SearchPaddingParams(cell, count, growth, offset, target);
    EXPECT_GT(count, 2);
    EXPECT_GT(PaddingExtent(count, growth, cell) + offset, target);
    // Together with the check above this pins the smallest sufficient count: with the same cell
    // and growth, one cell fewer would not pass the target.
    EXPECT_LE(PaddingExtent(count - 1, growth, cell) + offset, target);
}

// Elevations are negative below ground and the levels are depths, so signs flip. The surface 0 is
// put in front and one further step is added below the deepest electrode: 8 + 2 = 10.
TEST(BoreholeLevelsFromElectrodes, BuriedDepthsOnARegularGrid) {
    // Buried at 2, 4, 6, 8 (one twice within the tolerance), surface electrodes ignored.
    const BoreholeLevels r = BoreholeLevelsFromElectrodes(arofdoubleM{0.0, -2.0, -4.0, -4.000001, -6.0, -8.0, 1.0});
    // The gap of 0.000001 between the two nearly equal electrodes must not become the step.
    EXPECT_DOUBLE_EQ(r.step, 2.0);
    EXPECT_EQ(r.depths, (arofdoubleM{0, 2, 4, 6, 8, 10}));
}

TEST(BoreholeLevelsFromElectrodes, LevelTooCloseToTheSurfaceIsDropped) {
    // Depths 0.5, 10.5, 20.5: step 10, the first level 0.5 lies 0.05 steps below the surface.
    const BoreholeLevels r = BoreholeLevelsFromElectrodes(arofdoubleM{-0.5, -10.5, -20.5});
    EXPECT_DOUBLE_EQ(r.step, 10.0);
    // Dropping 0.5 leaves the other levels where they were, so the first interval is 10.5, not 10.
    // The last level is 20.5 plus the step.
    EXPECT_EQ(r.depths, (arofdoubleM{0, 10.5, 20.5, 30.5}));
}

// Without a buried electrode not even the surface level is returned, so callers must expect an
// empty list.
TEST(BoreholeLevelsFromElectrodes, NoBuriedElectrodeGivesNoLevels) {
    const BoreholeLevels r = BoreholeLevelsFromElectrodes(arofdoubleM{0.0, 0.0});
    EXPECT_TRUE(r.depths.empty());
    EXPECT_EQ(r.step, 0.0);
}

TEST(BoreholeZLevels, ExtraDivAndRegularDividing) {
    // One extra division puts a level midway in each gap, 1 and 4. The step of 1 has no effect
    // while regular dividing is off.
    EXPECT_EQ(boreholeZLevels({0, 2, 6}, false, 1.0, 1), (arofdoubleM{0, 1, 2, 4, 6}));
    EXPECT_EQ(boreholeZLevels({0, 3}, true, 1.0, 0), (arofdoubleM{0, 1, 2, 3}));
    // A zero step is accepted here because nothing divides by it; the next test shows it refused
    // once regular dividing is on.
    EXPECT_EQ(boreholeZLevels({0, 3}, false, 0.0, 0), (arofdoubleM{0, 3}));
}

TEST(BoreholeZLevels, ZeroStepAndHugeQuotientAreRefused) {
    EXPECT_THROW(boreholeZLevels({0, 3}, true, 0.0, 0), MeshError);
    // The quotient is 1e15 intervals, which no 32-bit count could hold.
    EXPECT_THROW(boreholeZLevels({0, 1e12}, true, 1e-3, 0), MeshError);
}

// Level lists are counted before they are made: a gap of 1e9 m at a step of 0.5 m would ask for
// two billion levels.
TEST(BoreholeZLevels, LevelCountIsBoundedBeforeAnythingIsMade) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The bound is 1000 levels including the first. Regular dividing and extra divisions multiply:
    // ten gaps of 100 at step 5 give 20 intervals each, times 5 for four extra levels, so 1000
    // intervals and 1001 levels. A gap of 333 with two extra levels gives 999 intervals and just
    // fits.
    const struct {
        const char* name;
        arofdoubleM levels;
        bool regular;
        double step;
        std::int32_t extraDiv;
        std::size_t count; // 0: refused
    } cases[] = {
        {"gap of 1e9 m at 0.5", {0, 1e9}, true, 0.5, 0, 0},
        {"at the bound", {0, 999}, true, 1.0, 0, 1000},
        {"one past the bound", {0, 1000}, true, 1.0, 0, 0},
        {"extra div past the bound", {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}, true, 5.0, 4, 0},
        {"extra div at the bound", {0, 333}, true, 1.0, 2, 1000},
        {"long list without dividing", arofdoubleM(1001, 1.0), false, 1.0, 0, 0},
        {"a level that is not a number", {0, nan, 5}, false, 1.0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.count == 0) {
            EXPECT_THROW(boreholeZLevels(c.levels, c.regular, c.step, c.extraDiv), MeshError);
        } else {
            EXPECT_EQ(boreholeZLevels(c.levels, c.regular, c.step, c.extraDiv).size(), c.count);
        }
    }
}

// A start height or increment that makes the levels grow past any depth is refused, not built.
TEST(MeshLevelList, LevelsBeyondAnyDepthAreRefused) {
    MeshSettings settings;
    MeshState mesh;
    EXPECT_EQ(meshLevelList(settings, mesh, 12, 1.0, 1.1).size(), 13u);
    // These levels are still finite doubles, so the refusal must come from a limit on depth and
    // not merely from a test for infinity.
    EXPECT_THROW(meshLevelList(settings, mesh, 12, 1e300, 1.1), MeshError);
    EXPECT_THROW(meshLevelList(settings, mesh, 500, 1.0, 1e10), MeshError);
    EXPECT_THROW(meshLevelList(settings, mesh, 5, 1.0, NoValue), MeshError);
}

// Depth is positive downward, so the lowest ground has the largest z. That node, at 1, is the
// reference toward which the flattening works.
class NodeDepths : public ::testing::Test {
protected:
    // Two nodes: one on high ground (z = -2) and one low (z = 1).
    ararofdoubleM surface{{-2.0, 1.0}};
    arofdoubleM levels = surfaceZLevels(3, 1.0, 1.1);
};

TEST_F(NodeDepths, CoefficientZeroCopiesTheSurfaceShape) {
    const auto depths = innerNodeDepths(surface, levels, 0.0);
    // No surface value exceeds 1, so the second term decides: each column is the level list
    // shifted by its own ground height.
    for (int j = 0; j < 2; ++j)
        for (std::size_t k = 0; k < levels.size(); ++k)
            EXPECT_DOUBLE_EQ(depths[0][j][k], std::min(1.0 + levels[k], surface[0][j] + levels[k]));
    EXPECT_DOUBLE_EQ(depths[0][0][3], -2.0 + 3.31);
}

TEST_F(NodeDepths, CoefficientOneFlattensTheDeepestLevel) {
    const auto depths = innerNodeDepths(surface, levels, 1.0);
    EXPECT_NEAR(depths[0][0][3], 1.0 + 3.31, 1e-12);
    EXPECT_NEAR(depths[0][1][3], 1.0 + 3.31, 1e-12);
    // The top level stays on the ground even at full flattening. The high column therefore spans
    // 6.31 instead of 3.31, and its layers stretch to absorb the relief.
    EXPECT_DOUBLE_EQ(depths[0][0][0], -2.0);
}

TEST_F(NodeDepths, PaddingLevelsFlattenTowardTheDeepestNode) {
    const auto inner = innerNodeDepths(surface, levels, 0.0);
    const arofdoubleM padding{5.0, 8.0};
    const auto padded = paddedNodeDepths(inner, levels, padding);
    ASSERT_EQ(padded[0][0].size(), levels.size() + 2);
    // By hand: v = 4.31 (deepest inner node), zn = 3.31, z_last = 8.
    // High node d = 1.31: 1.31 + (1 + 3/8) * (8 - 3.31); low node d = v: 4.31 + 4.69.
    EXPECT_NEAR(padded[0][0].back(), 1.31 + 1.375 * 4.69, 1e-12);
    EXPECT_NEAR(padded[0][1].back(), 9.0, 1e-12);
    // The factor 1.375 is shared by the padding levels of a node, so the relief shrinks steadily
    // with depth: 3 at the deepest inner level, about 2.37 at padding level 5 and 1.24 at 8.
    EXPECT_NEAR(padded[0][0][levels.size()], 1.31 + 1.375 * (5.0 - 3.31), 1e-12);
    // Padding is only appended; the inner depths must come through bit for bit, hence the exact
    // comparison.
    for (int j = 0; j < 2; ++j)
        for (std::size_t k = 0; k < levels.size(); ++k)
            EXPECT_EQ(padded[0][j][k], inner[0][j][k]);
}

// With no relief, full flattening has nothing to remove, and its arithmetic must not leave
// rounding errors that would make a level uneven across the nodes.
TEST(NodeDepthsFlatSite, EveryNodeOfALevelLiesAtTheLevelValue) {
    const ararofdoubleM flat(3, arofdoubleM(4, 0.0));
    const arofdoubleM levels = surfaceZLevels(12, 1.0, 1.1);
    const auto depths = innerNodeDepths(flat, levels, 1.0);
    for (const auto& row : depths)
        for (const auto& column : row)
            for (std::size_t k = 0; k < levels.size(); ++k)
                EXPECT_DOUBLE_EQ(column[k], levels[k]);
}

TEST(UpdateMaxDepth, CaptionOfTheDeepestLevelInEitherMode) {
    MeshSettings settings;
    MeshState mesh;
    settings.ZRowCount = 3; // levels 0, 1, 2.1, 3.31
    MaxDepth r = UpdateMaxDepth(settings, mesh);
    EXPECT_NEAR(r.depth, 3.31, 1e-12);
    EXPECT_EQ(r.caption, "Z - axis,  Max depth: 3.3");
    // The levels are worked out for the caption alone; the mesh's own list must not be filled as a
    // side effect.
    EXPECT_TRUE(mesh.ZLevels.empty());

    settings.ZSurveyType = zsurveytype::Borehole;
    mesh.BoreholeDepths = {0, 2, 4, 6};
    settings.BoreholeExtraDivisions = 1; // halves every interval: 7 levels
    r = UpdateMaxDepth(settings, mesh);
    EXPECT_EQ(r.depth, 6.0);
    // The settings are written back too: three gaps halved make 6 divisions, one fewer than the
    // levels.
    EXPECT_EQ(settings.BoreholeDivisions, 6);

    // A borehole mesh that cannot be divided shows "*" instead of failing.
    settings.BoreholeRegularDividing = true;
    // Regular dividing with a zero step is the combination boreholeZLevels throws on, so this
    // checks that the error is caught before it reaches the caller.
    mesh.BoreholeZStep = 0.0;
    r = UpdateMaxDepth(settings, mesh);
    EXPECT_EQ(r.caption, "Z - axis,  Max depth: *");
}

} // namespace
} // namespace qv
