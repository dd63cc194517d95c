// Guards the series-set colouring against wrong palette spreads and steps, and the settings line
// against wrong order, defaults or partial lines.
#include "charts/multigraph.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

const TColor red = rgbColor(255, 0, 0), lime = rgbColor(0, 255, 0), green = rgbColor(0, 128, 0),
             blue = rgbColor(0, 0, 255), white = rgbColor(255, 255, 255);

// Count is assigned after InitDefaults so that the wanted number of series stands. Colors is not
// ready for use here: a test calls UpdateColors after its last change of settings.
multigraph defaultSet(int count) {
    multigraph g;
    g.InitDefaults();
    g.Count = count;
    return g;
}

TEST(Multigraph, DefaultSettingsLine) {
    multigraph g = defaultSet(0);
    // Fourteen integers, colours first with red in the low byte: 65280 is 255 * 256, pure green.
    // The last two are Continuous = 1 and Steps = 4.
    EXPECT_EQ(g.GetSettingsText(), "255 65280 32768 16711680 0 0 1 0 0 0 16777215 0 1 4");
    EXPECT_EQ(g.DefaultSettingsText, g.GetSettingsText());
}

TEST(Multigraph, InterpolatedColoursTable) {
    // Two series take the first two base colours, not the two ends. With seven, series 3 lies
    // halfway from lime to green: (255 + 128) / 2 = 191.5 gives 192.
    const struct {
        int count;
        arofintM want;
    } cases[] = {
        {4, {red, lime, green, blue}},
        {2, {red, lime}},
        // N = 6 over three segments of two steps each: halfway colours rounded half to even.
        {7, {red, rgbColor(128, 128, 0), lime, rgbColor(0, 192, 0), green, rgbColor(0, 64, 128), blue}},
        {0, {}},
    };
    for (const auto& c : cases) {
        multigraph g = defaultSet(c.count);
        g.UpdateColors();
        EXPECT_EQ(g.Colors, c.want) << c.count;
    }
}

TEST(Multigraph, SteppedColoursFormEqualGroups) {
    multigraph g = defaultSet(8);
    g.UpdateColors();
    const arofintM spread = g.Colors;
    g.Continuous = 0;
    g.Steps = 4;
    g.UpdateColors();
    // Eight series in four steps make pairs. Four even picks from indices 0 to 7 fall at 0, 2.33,
    // 4.67 and 7, hence 0, 2, 5 and 7.
    EXPECT_EQ(g.Colors, (arofintM{spread[0], spread[0], spread[2], spread[2], spread[5], spread[5], spread[7], spread[7]}));
}

TEST(Multigraph, ConstantModeWithCommonFill) {
    multigraph g = defaultSet(3);
    g.Mode = 1;
    g.ConstantColor = rgbColor(10, 20, 30);
    g.UpdateColors();
    for (int i = 0; i < 3; ++i) {
        const auto c = g.SeriesColorsAt(i);
        EXPECT_EQ(c.line, rgbColor(10, 20, 30));
        EXPECT_EQ(c.border, rgbColor(10, 20, 30));
        EXPECT_EQ(c.fill, white);
    }
}

TEST(Multigraph, RandomModeIsSharedBetweenSets) {
    multigraph a = defaultSet(5), b;
    b.Count = 5;
    // Set b skips InitDefaults, so equal colours must come from a table both sets share, not from
    // their own settings.
    b.Mode = a.Mode = 2;
    a.UpdateColors();
    b.UpdateColors();
    EXPECT_EQ(a.Colors, b.Colors);
    for (TColor c : a.Colors) EXPECT_EQ(c & ~0xFFFFFF, 0);
    EXPECT_EQ(RandomColors().size(), 10001u);
}

TEST(Multigraph, SettingsLineRoundTripAndPartialLines) {
    multigraph g = defaultSet(0);
    const std::string before = g.GetSettingsText();
    g.SetSettingsText("1 2 3 4 5 1 0 1 9 10 11");
    EXPECT_EQ(g.GetSettingsText(), before) << "11 integers leave the set unchanged";
    // Values unlike the defaults are set first; otherwise the return to 1 and 4 after a line of
    // twelve integers could not be told from fields left alone.
    g.Continuous = 0;
    g.Steps = 9;
    g.SetSettingsText("1 2 3 4 5 1 0 1 9 10 11 2");
    EXPECT_EQ(g.GetSettingsText(), "1 2 3 4 5 1 0 1 9 10 11 2 1 4");
    g.SetSettingsText("1 2 3 4 5 1 0 1 9 10 11 2 0 7");
    EXPECT_EQ(g.GetSettingsText(), "1 2 3 4 5 1 0 1 9 10 11 2 0 7");
    multigraph h;
    h.SetSettingsText(g.GetSettingsText());
    EXPECT_EQ(h.GetSettingsText(), g.GetSettingsText());
}

} // namespace
} // namespace qv
