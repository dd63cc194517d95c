// The rules of the model display commands: the cut-angle answers taken and
// refused (prompt and check name the same range), which cut rules a new angle
// switches off, the water polygon over a section's upper edge with its clip
// rectangle, and the borders of inversion cell groups on one plane, checked
// against grids worked out by hand.
#include "app/model_display.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(CutAngles, AnswersInsideTheRangeOfThePromptAreTaken) {
    EXPECT_EQ(CutAnglePrompt(), "0..60");
    const struct {
        const char* text;
        std::optional<double> angle;
    } cases[] = {
        {"60", 60.0},
        {"0", 0.0},
        {"30", 30.0},
        {" 45", 45.0},
        {"12,5", 12.5},
        {"90", std::nullopt},
        {"60.001", std::nullopt},
        {"80", std::nullopt},
        {"-10", std::nullopt},
        {"-0.5", std::nullopt},
        {"x", std::nullopt},
        {"", std::nullopt},
        {"10 20", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadCutAngle(c.text), c.angle) << c.text;
    // "-0" is the angle 0 and shows as such.
    ASSERT_TRUE(ReadCutAngle("-0"));
    EXPECT_EQ(CutAngleText(*ReadCutAngle("-0")), "0");
}

TEST(CutAngles, CaptionsCarryTheAngle) {
    EXPECT_EQ(CutAngleCaption(CutAxis::X, 0.0), "Cut angle X 0");
    EXPECT_EQ(CutAngleCaption(CutAxis::Y, 60.0), "Cut angle Y 60");
    EXPECT_EQ(CutAngleCaption(CutAxis::Y, 12.5), "Cut angle Y 12.5");
}

TEST(CutAngles, XSwitchesThePolygonAndContourOffAndYKeepsThem) {
    for (const CutAxis axis : {CutAxis::X, CutAxis::Y}) {
        View3DState view;
        ProjectSettings project;
        project.UserPolygonChecked = true;
        project.SurveyContourChecked = true;
        view.CutAngleX = 5.0;
        view.CutAngleY = 7.0;
        SetCutAngle(axis, 40.0, view, project);
        const bool x = axis == CutAxis::X;
        EXPECT_EQ(view.CutAngleX, x ? 40.0 : 5.0);
        EXPECT_EQ(view.CutAngleY, x ? 7.0 : 40.0);
        EXPECT_EQ(project.UserPolygonChecked, !x);
        EXPECT_EQ(project.SurveyContourChecked, !x);
    }
}

TEST(WaterLayer, PolygonRunsAlongTheEdgeAndBackAlongTheLevel) {
    // z grows downward: the first node lies above the water level 0, the others
    // below it.
    const arofdoubleM x{0.0, 10.0, 20.0}, z{-1.0, 2.0, 0.5};
    const std::vector<complex> expected{{0, -1}, {10, 2}, {20, 0.5}, {20, 0}, {10, 0}, {0, -1}};
    const std::vector<complex> polygon = WaterPolygon(x, z, {0.0, 0.3, 2.0}, 0);
    ASSERT_EQ(polygon.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(polygon[k].re, expected[k].re) << k;
        EXPECT_EQ(polygon[k].im, expected[k].im) << k;
    }
    EXPECT_EQ(WaterPolygon(x, z, {0.0, 0.3, 2.0}, 1).size(), 6u);

    const struct {
        const char* name;
        arofdoubleM x, z, water;
        int dir;
    } none[] = {
        {"horizontal plane", x, z, {0.0, 0.3, 2.0}, 2},
        {"two water parameters", x, z, {0.0, 0.3}, 0},
        {"no water parameters", x, z, {}, 0},
        {"no upper edge", {}, {}, {0.0, 0.3, 2.0}, 0},
    };
    for (const auto& c : none) EXPECT_TRUE(WaterPolygon(c.x, c.z, c.water, c.dir).empty()) << c.name;
}

TEST(WaterLayer, ClipIsThePictureInsideThePlotFrame) {
    const struct {
        IntRect image, plot, clip;
    } cases[] = {
        {{10, 20, 300, 200}, {5, 15, 250, 400}, {10, 16, 250, 200}},
        {{3, 20, 100, 500}, {5, 15, 250, 400}, {6, 16, 100, 400}},
    };
    for (const auto& c : cases) {
        const IntRect r = WaterClipRect(c.image, c.plot);
        EXPECT_EQ(r.left, c.clip.left);
        EXPECT_EQ(r.top, c.clip.top);
        EXPECT_EQ(r.right, c.clip.right);
        EXPECT_EQ(r.bottom, c.clip.bottom);
    }
}

TEST(GroupBorders, TwoByTwoGroupings) {
    // groups[i][j]: i the column (x), j the row (down).
    const struct {
        const char* name;
        ararofintM groups;
        std::vector<NodeEdge> edges;
    } cases[] = {
        {"one group", {{0, 0}, {0, 0}}, {}},
        {"two columns", {{0, 0}, {1, 1}}, {{1, 0, 1, 1}, {1, 1, 1, 2}}},
        {"two rows", {{0, 1}, {0, 1}}, {{1, 1, 0, 1}, {2, 1, 1, 1}}},
        {"checkerboard", {{0, 1}, {1, 0}}, {{1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 2}, {2, 1, 1, 1}}},
        {"one corner cell", {{0, 0}, {0, 5}}, {{1, 1, 1, 2}, {2, 1, 1, 1}}},
        {"ungrouped cell", {{-1, 3}, {3, 3}}, {{1, 0, 1, 1}, {1, 1, 0, 1}}},
        {"no cells", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(GroupBorderEdges(c.groups), c.edges) << c.name;
}

} // namespace
} // namespace qv
