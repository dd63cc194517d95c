// Guards the colour palette against wrong colour tables and lookups, palette files that do not
// match the stored format, and failed loads that damage the current palette.
#include "charts/grad_palette.h"
#include "charts/palette_files.h"
#include "charts/text_file.h"

#include "chart_file_fixture.h"
#include "tests/support/killed_save.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

TColor grey(int v) { return rgbColor(v, v, v); }

TEST(GradPalette, ContinuousAndSteppedTables) {
    TGradPalette p;
    SetPredefinedPalette(p, 2);
    EXPECT_EQ(p.Colors, (arofintM{grey(255), grey(0)}));
    EXPECT_EQ(p.Positions, (arofdoubleM{0, 100}));
    // The argument counts the steps, so the table holds one colour more. From 255 to 0 in four
    // steps: 191.25, 127.5 and 63.75 round to 191, 128 and 64.
    EXPECT_EQ(p.GetColorTable(4), (arofintM{grey(255), grey(191), grey(128), grey(64), grey(0)}));

    p.Stepped = true;
    p.Steps = 4;
    // Eight entries in four steps make pairs. Both end colours are kept, and of the five greys
    // above the middle 128 is the one left out.
    EXPECT_EQ(p.GetColorTable(7), (arofintM{grey(255), grey(255), grey(191), grey(191), grey(64), grey(64), grey(0), grey(0)}));
    // Stepped is still true here: AllowSteps = 0 overrides it and the smooth table comes back.
    p.AllowSteps = 0;
    EXPECT_EQ(p.GetColorTable(4), (arofintM{grey(255), grey(191), grey(128), grey(64), grey(0)}));
}

TEST(GradPalette, CopyToKeepsStepsOfAnotherKind) {
    TGradPalette from, to;
    SetPredefinedPalette(from, 0);
    from.Stepped = true;
    from.Steps = 5;
    // A differing AllowSteps makes the two palettes of different kinds. Colours and positions are
    // still copied, but Stepped and Steps stay as the target had them, here false and the default
    // 16.
    to.AllowSteps = 0;
    from.CopyTo(to);
    EXPECT_EQ(to.Colors, from.Colors);
    EXPECT_EQ(to.Positions, from.Positions);
    EXPECT_FALSE(to.Stepped);
    EXPECT_EQ(to.Steps, 16);
    TGradPalette same;
    from.CopyTo(same);
    EXPECT_TRUE(same.Stepped);
    EXPECT_EQ(same.Steps, 5);
}

TEST(GradPalette, BuildTableIgnoresPositions) {
    TGradPalette p;
    SetPredefinedPalette(p, 0);
    // The ticks are deliberately uneven. The 250 steps split into segments of 83, 83 and 84, so
    // the tick colours sit at entries 83 and 166; by position the second tick would be at entry
    // 25.
    p.Positions = {0, 10, 20, 100};
    p.BuildTable();
    ASSERT_EQ(p.Table.size(), 251u);
    EXPECT_EQ(p.Table[0], rgbColor(0, 0, 255));
    EXPECT_EQ(p.Table[83], rgbColor(0, 128, 0));
    EXPECT_EQ(p.Table[166], rgbColor(255, 255, 0));
    EXPECT_EQ(p.Table[250], rgbColor(255, 0, 0));
}

TEST(GradPalette, ColorAtTable) {
    TGradPalette p;
    p.Colors = {grey(0), grey(100), grey(200)};
    p.Positions = {10, 50, 90};
    // Outside the ticks the result is 0, not the nearest end colour: 95 gives 0 although the last
    // tick is grey 200. At 31 the share is 21 / 40, and 52.5 rounds to the even 52.
    const struct {
        double at;
        TColor want;
    } cases[] = {{5, 0}, {10, grey(0)}, {30, grey(50)}, {50, grey(100)}, {70, grey(150)}, {90, grey(200)}, {95, 0}, {31, grey(52)}};
    for (const auto& c : cases) EXPECT_EQ(p.ColorAt(c.at), c.want) << c.at;
}

TEST(GradPalette, CheckPositionsRespacesBrokenTicks) {
    TGradPalette p;
    p.Colors = {1, 2, 3};
    // Two faults lead to even spacing: ticks out of order, as here, and a number of positions that
    // differs from the number of colours, as in the next case.
    p.Positions = {0, 80, 40};
    p.CheckPositions();
    EXPECT_EQ(p.Positions, (arofdoubleM{0, 50, 100}));
    p.Positions = {5, 6};
    p.CheckPositions();
    EXPECT_EQ(p.Positions, (arofdoubleM{0, 50, 100}));
    p.Positions = {5, 6, 7};
    p.CheckPositions();
    EXPECT_EQ(p.Positions, (arofdoubleM{5, 6, 7})) << "a csf file may hold other ends";
}

TEST(GradPalette, SortTicksKeepsSelection) {
    TGradPalette p;
    p.Colors = {1, 2, 3, 4};
    p.Positions = {0, 60, 30, 100};
    // Both are tick indices and must follow their ticks through the sort. Tick 1 at 60 and tick 2
    // at 30 change places, so the indices swap too; -1 means no tick and stays.
    int selected = 1, dragged = 2;
    SortPaletteTicks(p, selected, dragged);
    EXPECT_EQ(p.Colors, (arofintM{1, 3, 2, 4}));
    EXPECT_EQ(p.Positions, (arofdoubleM{0, 30, 60, 100}));
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(dragged, 1);
    int none = -1;
    SortPaletteTicks(p, selected, none);
    EXPECT_EQ(none, -1);
}

TEST(GradPalette, ColourGridFollowsItsFamilies) {
    const auto& g = PaletteColorGrid();
    EXPECT_EQ(g[0], grey(255));
    EXPECT_EQ(g[1], rgbColor(0, 255, 255));
    EXPECT_EQ(g[8], rgbColor(160, 160, 164));
    for (int k = 0; k < 20; ++k) EXPECT_EQ(g[10 + k], grey(14 + 12 * k)) << k;
    // Family 0 is yellow: shades up to 255, then tints from 37.
    const int shades[6] = {80, 115, 150, 185, 220, 255};
    const int tints[6] = {37, 72, 107, 142, 177, 212};
    // From entry 30 a family takes twelve entries, six shades and then six tints, both in steps of
    // 35. Shades raise the family's own components to 255; tints hold them there and raise the
    // others. Family 9 therefore starts at 30 + 108 = 138.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(g[30 + i], rgbColor(shades[i], shades[i], 0));
        EXPECT_EQ(g[36 + i], rgbColor(255, 255, tints[i]));
    }
    // Family 9 is blue.
    EXPECT_EQ(g[30 + 12 * 9 + 5], rgbColor(0, 0, 255));
    EXPECT_EQ(g[246], rgbColor(166, 202, 240));
    EXPECT_EQ(g[255], grey(0));
}

using PaletteFiles = test::ChartFileTest;

TEST_F(PaletteFiles, GreyScaleWritesTheGoldenFileAndReadsBack) {
    TGradPalette p;
    SetPredefinedPalette(p, 2);
    // The path is not const because SavePaletteFile writes back the name it used: the .PAL ending
    // becomes .csf, and the later checks read that new path.
    std::string path = (dir / "grey.PAL").string();
    std::string error;
    ASSERT_TRUE(SavePaletteFile(path, p, &error)) << error;
    EXPECT_EQ(path, (dir / "grey.csf").string());
    EXPECT_EQ(read(path), read(dataDir + "gray_scale.csf"));

    TGradPalette back;
    ASSERT_TRUE(LoadPaletteFile(dataDir + "gray_scale.csf", back, &error)) << error;
    EXPECT_EQ(back.Colors, p.Colors);
    EXPECT_EQ(back.Positions, p.Positions);
}

// The chart's text files (palettes, levels, section pictures) are saved atomically: loading one
// removes what a killed save of it left beside it, and keeps a running save's temporary.
TEST_F(PaletteFiles, LoadingRemovesWhatAKilledSaveLeft) {
    TGradPalette p;
    SetPredefinedPalette(p, 2);
    std::string path = (dir / "grey.csf").string();
    std::string error;
    ASSERT_TRUE(SavePaletteFile(path, p, &error)) << error;
    // Both temporaries must be in place before the load, since the load does the cleaning.
    const std::string killed = test::KilledSaveTemporary(path);
    ASSERT_FALSE(killed.empty());
    const test::RunningSaveTemporary running(path);
    TGradPalette back;
    ASSERT_TRUE(LoadPaletteFile(path, back, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_TRUE(std::filesystem::exists(running.path()));
}

TEST_F(PaletteFiles, SurferColourFileSpacesTicksEvenly) {
    TGradPalette p;
    std::string error;
    ASSERT_TRUE(LoadPaletteFile(dataDir + "two_colours.clr", p, &error)) << error;
    EXPECT_EQ(p.Colors, (arofintM{rgbColor(255, 0, 0), rgbColor(0, 0, 255)}));
    EXPECT_EQ(p.Positions, (arofdoubleM{0, 100}));
    // Components beyond a byte are clamped as numbers, however far out they lie.
    ASSERT_TRUE(ReadClrText("ColorMap 1 1\r\n0 1e300 -1e300 300\r\n100 -5 2e9 0\r\n", p, &error)) << error;
    // Clamping has to come before the conversion to an integer, because converting 1e300 to int is
    // undefined in C++. So 1e300 and 300 both give 255, and -1e300 and -5 give 0.
    EXPECT_EQ(p.Colors, (arofintM{rgbColor(255, 0, 255), rgbColor(0, 255, 0)}));
}

TEST_F(PaletteFiles, FailedLoadsKeepThePaletteAndSayWhy) {
    // short.csf announces three ticks but holds two good ones, so a reader that stored ticks as it
    // went would leave a mixed palette. 16777216 is one more than white, 0xFFFFFF. wrong.txt holds
    // valid .csf text and is refused for its ending.
    const test::FileCase cases[] = {
        {"missing.csf", nullptr},
        {"short.csf", "3\r\n255 0\r\n65280 50\r\n"},
        {"nonumbers.csf", "2\r\n255 0\r\nabc\r\n"},
        {"nocount.csf", "x\r\n"},
        {"negative colour.csf", "2\r\n-1 0\r\n0 100\r\n"},
        {"huge colour.csf", "2\r\n255 0\r\n1e300 100\r\n"},
        {"colour past white.csf", "2\r\n16777216 0\r\n0 100\r\n"},
        {"nocolours.clr", "ColorMap 1 1\r\n"},
        {"wrong.txt", "2\r\n255 0\r\n0 100\r\n"},
    };
    for (const auto& c : cases) {
        const std::string path = place(c);
        TGradPalette p;
        SetPredefinedPalette(p, 0);
        // Predefined palette 0 has four colours and no case holds more than two good ticks, so
        // even a partial overwrite would differ from this copy.
        const TGradPalette before = p;
        std::string error;
        EXPECT_FALSE(LoadPaletteFile(path, p, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(p.Colors, before.Colors) << c.name;
        EXPECT_EQ(p.Positions, before.Positions) << c.name;
    }
}

TEST_F(PaletteFiles, UnwritableSaveIsReported) {
    TGradPalette p;
    SetPredefinedPalette(p, 1);
    std::string path = (dir / "no_such_folder" / "x.csf").string();
    std::string error;
    EXPECT_FALSE(SavePaletteFile(path, p, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace qv
