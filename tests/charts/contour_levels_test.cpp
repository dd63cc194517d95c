// Guards the level lists against wrong "Automatic" levels, level files that do not match the
// stored format or lose a line's visibility, failed loads that damage the current levels, and a
// level histogram that counts wrongly or reads outside its lists.
#include "charts/contour_levels.h"
#include "charts/level_files.h"
#include "charts/text_file.h"

#include "chart_file_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace qv {
namespace {

// Checks the level lists without a window, from the computing of levels through their text form to
// the histogram over them. Lists of inputs and wanted results are run through the functions, and
// file tests compare with stored files in the data folder or with small files written to a
// temporary one. One size rule runs through the checks: n levels have n line colours and n
// visibility flags but n + 1 fill colours, and the histogram has 5 * (n + 1) bins. Functions that
// can refuse their input return false and must then leave the caller's levels as they were.
TEST(AutomaticLevels, Table) {
    const struct {
        const char* name;
        double min, max;
        bool log;
        int count;
        arofdoubleM want; // empty: unchanged
    } cases[] = {
        {"logarithmic decades", 1, 1000, true, 4, {1, 10, 100, 1000}},
        {"symmetric", -5, 5, false, 3, {-5, 0, 5}},
        {"rounded, zero between signs", -4.9, 5.3, false, 4, {-5, 0, 2, 5}},
        {"min not below max", 5, 5, false, 3, {}},
        {"logarithmic from zero", 0, 10, true, 3, {}},
        {"no number", 123456789.0, 10, false, 3, {}},
    };
    for (const auto& c : cases) {
        // The list's length tells the function how many levels to make. The filler 7 shows up a
        // refused call that has written something.
        arofdoubleM levels(static_cast<std::size_t>(c.count), 7.0);
        const bool changed = AutomaticLevels(levels, c.min, c.max, c.log);
        EXPECT_EQ(changed, !c.want.empty()) << c.name;
        const arofdoubleM want = c.want.empty() ? arofdoubleM(static_cast<std::size_t>(c.count), 7.0) : c.want;
        ASSERT_EQ(levels.size(), want.size()) << c.name;
        // In the rounded case, even steps of 3.4 give -4.9, -1.5, 1.9 and 5.3. Rounding makes them
        // -5, 2 and 5, while the second becomes 0 so that a level lies exactly between the signs.
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(levels[i], want[i], 1e-9) << c.name << " " << i;
    }
}

TEST(LevelText, ColoursAndQuotedItems) {
    EXPECT_EQ(ColorNames().size(), 99u);
    EXPECT_EQ(ColorFromLevelText("Red"), rgbColor(255, 0, 0));
    // Names are matched without regard to case.
    EXPECT_EQ(ColorFromLevelText("deep BLUE"), rgbColor(51, 0, 204));
    EXPECT_EQ(ColorFromLevelText("90% black"), rgbColor(25, 25, 25));
    EXPECT_EQ(ColorFromLevelText("R12 G34 B56"), rgbColor(12, 34, 56));
    // A channel above 255 keeps its low eight bits: 300 becomes 44. In the next check the channels
    // that are not given count as 0.
    EXPECT_EQ(ColorFromLevelText("R300 G0 B0"), rgbColor(300 & 0xFF, 0, 0));
    EXPECT_EQ(ColorFromLevelText("R7"), rgbColor(7, 0, 0));
    // An unknown name gives 0, the same value as black, so the caller cannot tell the two apart.
    EXPECT_EQ(ColorFromLevelText("nothing"), 0);
    // Spaces and tabs separate the items, quotes keep the spaces inside them, and an underscore in
    // an unquoted item stands for a space.
    EXPECT_EQ(SplitQuoted(" 1 \"R0 G0 B255\"\t\"Solid\" a_b"), (arofstrM{"1", "R0 G0 B255", "Solid", "a b"}));
}

// Adds editor data with both palettes attached to the temporary folder of the base class. Loading
// a file rewrites these palettes from the colours it reads.
class LevelFiles : public test::ChartFileTest {
protected:
    TGradPalette fill, line;
    LevelEditorData data;
    void SetUp() override {
        // Creates the temporary folder; an override that left this out would give the file tests
        // no folder to write to.
        ChartFileTest::SetUp();
        data.FillPalette = &fill;
        data.LinePalette = &line;
    }
    // Hides the middle line so that a lost or shifted visibility flag is noticed, and gives the
    // four bands different colours.
    void setThreeLevels() {
        data.Levels = {100, 200, 300};
        data.LevelCount = 3;
        data.LineColors = {rgbColor(0, 0, 255), rgbColor(255, 0, 0), rgbColor(0, 255, 0)};
        data.LineVisible = {true, false, true};
        data.FillColors = {rgbColor(255, 0, 0), rgbColor(0, 128, 0), rgbColor(255, 255, 0), rgbColor(255, 255, 255)};
    }
};

TEST_F(LevelFiles, ExampleLineOfTheFormat) {
    data.Levels = {100};
    data.LineColors = {rgbColor(0, 0, 255)};
    data.LineVisible = {true};
    data.FillColors = {rgbColor(255, 0, 0), 0};
    const auto lines = LevelsToLvlLines(data);
    // The format's signature, one line of column headings and one line per level.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "LVL2");
    // The level 100 is written with 15 significant digits and a four-digit exponent. Colour 0 is
    // written by its name, the others by their channels.
    EXPECT_EQ(lines[2], " 1.00000000000000E+0002 1 \"R0 G0 B255\" \"Solid\" 0 \"R255 G0 B0\" \"Black\" \"Solid\" 1 1 1");
}

TEST_F(LevelFiles, ThreeLevelsWriteTheGoldenFileAndReadBackWithVisibility) {
    setThreeLevels();
    std::string path = (dir / "levels.txt").string();
    std::string error;
    ASSERT_TRUE(SaveLevels(path, data, &error)) << error;
    // The path is passed by reference and comes back with the extension changed to .lvl, so the
    // caller knows which file was written.
    EXPECT_EQ(path, (dir / "levels.lvl").string());
    EXPECT_EQ(read(path), read(dataDir + "three_levels.lvl"));

    LevelEditorData back;
    back.FillPalette = &fill;
    back.LinePalette = &line;
    // Reads the stored file and not the one just saved, so that an error shared by writer and
    // reader cannot cancel itself out.
    ASSERT_TRUE(LoadLevels(dataDir + "three_levels.lvl", back, &error)) << error;
    EXPECT_EQ(back.Levels, data.Levels);
    EXPECT_EQ(back.LevelCount, 3);
    EXPECT_EQ(back.LineColors, data.LineColors);
    EXPECT_EQ(back.LineVisible, (arofboolM{true, false, true}));
    // The file has one line per level and so gives three fill colours for four bands. The last
    // band repeats the third, and the white set above comes back as yellow.
    EXPECT_EQ(back.FillColors, (arofintM{rgbColor(255, 0, 0), rgbColor(0, 128, 0), rgbColor(255, 255, 0), rgbColor(255, 255, 0)}));
    EXPECT_TRUE(back.LevelsChanged);
    EXPECT_EQ(fill.Colors, back.FillColors);
    ASSERT_EQ(fill.Positions.size(), 4u);
    // Four colours are spread evenly over the palette: 0, 33.3, 66.7 and 100.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(fill.Positions[i], i * 100.0 / 3, 1e-12);
    EXPECT_EQ(line.Colors, back.LineColors);
}

TEST_F(LevelFiles, FactorScalesWrittenAndReadLevels) {
    data.Factor = 1000;
    data.Levels = {0.005};
    data.LineColors = {0};
    data.LineVisible = {true};
    data.FillColors = {0, 0};
    // Writing multiplies by the factor, 0.005 * 1000 = 5, and reading divides again. The first 23
    // characters are the leading blank and the number.
    EXPECT_EQ(LevelsToLvlLines(data)[2].substr(0, 23), " 5.00000000000000E+0000");
    LevelLists read;
    ASSERT_TRUE(ReadLvlText("LVL2\n'Level Flags LColor\n 5 1 Red\n", 1000, read, nullptr));
    EXPECT_DOUBLE_EQ(read.Levels[0], 0.005);
    EXPECT_EQ(read.LineColors[0], rgbColor(255, 0, 0));
    // One level still needs two bands, even though this text has no fill column.
    EXPECT_EQ(read.FillColors.size(), 2u);
}

TEST_F(LevelFiles, FlagsGiveVisibilityWithoutAStyleColumn) {
    LevelLists read;
    // The blank line at the end must not be taken for a third level.
    ASSERT_TRUE(ReadLvlText("LVL2\n'Level Flags LColor\n1 1 Red\n2 0 Blue\n\n", 1, read, nullptr));
    EXPECT_EQ(read.LineVisible, (arofboolM{true, false}));
}

TEST_F(LevelFiles, SurferColourFileAsLevels) {
    std::string error;
    ASSERT_TRUE(LoadLevels(dataDir + "two_levels.clr", data, &error)) << error;
    EXPECT_EQ(data.Levels, (arofdoubleM{0, 100}));
    EXPECT_EQ(data.LineColors, (arofintM{0, 0}));
    // Two positions give two colours for three bands, so the last colour is repeated. The file has
    // no line data, so the lines come out black and visible.
    EXPECT_EQ(data.FillColors, (arofintM{rgbColor(255, 0, 0), rgbColor(0, 0, 255), rgbColor(0, 0, 255)}));
    EXPECT_EQ(data.LineVisible, (arofboolM{true, true}));
}

TEST_F(LevelFiles, FailedLoadsKeepTheLevelsAndSayWhy) {
    const test::FileCase cases[] = {
        {"missing.lvl", nullptr},
        {"badflags.lvl", "LVL2\r\n'Level Flags LColor\r\n1 x Red\r\n"},
        {"hugeflags.lvl", "LVL2\r\n'Level Flags LColor\r\n1 1e300 Red\r\n"},
        {"fractionflags.lvl", "LVL2\r\n'Level Flags LColor\r\n2 0.5 Red\r\n"},
        {"badlevel.lvl", "LVL2\r\n'Level Flags LColor LStyle\r\nabc 1 Red Solid\r\n"},
        {"empty.lvl", "LVL2\r\n'Level Flags\r\n"},
        {"nocolours.clr", "ColorMap 1 1\r\n"},
        {"other.lev", "LVL2\r\n"},
    };
    for (const auto& c : cases) {
        const std::string path = place(c);
        // Starts each case from the same levels, so that damage done by one failed load is not
        // blamed on the next.
        setThreeLevels();
        data.LevelsChanged = false;
        std::string error;
        EXPECT_FALSE(LoadLevels(path, data, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(data.Levels, (arofdoubleM{100, 200, 300})) << c.name;
        EXPECT_EQ(data.LineVisible, (arofboolM{true, false, true})) << c.name;
        EXPECT_FALSE(data.LevelsChanged) << c.name;
    }
}

TEST(LevelHistogram, CountsFiveBinsPerBand) {
    // Levels 10, 20: R = 0, 10, 20, 30; edges every 2, the outer ones at +-1e30.
    const arofdoubleM values = {-50, 1, 3, 10.5, 19, 25, 29, 1000};
    // The outer bands take the width of their neighbour, 10, which gives 0 and 30 as the outer
    // limits. A value of 10.5 then falls in bin 5, as 10.5 / 2 = 5.25.
    const arofintM h = BuildLevelHistogram({10, 20}, false, values);
    ASSERT_EQ(h.size(), 15u);
    arofintM want(15, 0);
    want[0] = 2;  // -50 and 1 (first bin reaches down to -1e30)
    want[1] = 1;  // 3 in [2, 4]
    want[5] = 1;  // 10.5 in [10, 12]
    want[9] = 1;  // 19 in [18, 20]
    want[12] = 1; // 25 in [24, 26]
    want[14] = 2; // 29 and 1000 (last bin reaches up to 1e30)
    EXPECT_EQ(h, want);
}

TEST(LevelHistogram, SingleAndLogarithmicLevelsStayInside) {
    // A single level has no neighbour to take a band width from, so the test fixes just the size,
    // two bands of five bins, and that all four values are counted.
    const arofintM one = BuildLevelHistogram({5}, false, {1, 5, 9, 100});
    ASSERT_EQ(one.size(), 10u);
    int total = 0;
    for (int c : one) total += c;
    EXPECT_EQ(total, 4);
    EXPECT_TRUE(BuildLevelHistogram({}, false, {1, 2}).empty());
    const arofintM lg = BuildLevelHistogram({10, 100}, true, {2, 50, 5000});
    ASSERT_EQ(lg.size(), 15u);
    total = 0;
    for (int c : lg) total += c;
    EXPECT_EQ(total, 3);
    // Non-positive levels on a logarithmic scale count nothing and fail nowhere.
    EXPECT_EQ(BuildLevelHistogram({-1, 0}, true, {1}).size(), 15u);
}

} // namespace
} // namespace qv
