// Numbers read from outside text that do not fit an int, fed to the readers that turn them into
// integers. Converting such a double (or NaN) to int is undefined behaviour, which a release build
// hides (the line is usually skipped anyway); this program compiles the readers themselves with the
// float-cast-overflow check that aborts, so a cast before the range check fails here.

#include "app/data_views.h"
#include "core/number_text.h"
#include "layout/borehole_editing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qv {
namespace {

// The guard of every case below: without the instrumentation an unchecked cast would pass unseen.
TEST(OutsideNumberCasts, ProgramAbortsOnACastOutsideTheIntRange) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    volatile double huge = 1.4e74;
    EXPECT_DEATH(std::exit(static_cast<int>(huge) == 0 ? 3 : 4), "outside the range of representable values");
}

// The integer lists of every settings line: a field beyond int is left out like bad text.
TEST(OutsideNumberCasts, IntegerFieldsBeyondIntAreLeftOut) {
    EXPECT_EQ(ParseInts("1.4e74 7 -1e300 2147483648 -2147483649 1e20 8 2147483647", 0),
              (arofintM{7, 8, 2147483647}));
}

// Regression: "Load palette" cast 1.4e74 (and the like) to int before checking it.
TEST(OutsideNumberCasts, PaletteLinesBeyondIntKeepTheirEntries) {
    const std::string lines[] = {"1.4e74 5", "5 1.4e74", "-1e300 5", "5 -1e300", "1e20 5", "5 1e20", "nan 5",
                                 "5 nan",    "inf 5",    "5 -inf",   "2147483648 5"};
    for (const std::string& line : lines) {
        PatternPalette p = DefaultPatternPalette();
        const PatternPalette before = p;
        std::string message;
        ReadPatternPalette(line + "\n7 255\n", p, &message);
        EXPECT_EQ(p[0], before[0]) << line;
        EXPECT_EQ(p[1], (std::pair<int, int>{7, 255})) << line;
        EXPECT_NE(message.find("Palette lines 1,"), std::string::npos) << line << ": " << message;
    }
}

// Regression: the neighbour levels answer cast -1e300 to int; only its upper bound was checked.
TEST(OutsideNumberCasts, NeighbourLevelsBeyondIntAreRefused) {
    for (const char* text : {"-1e300", "-1.4e74", "-1e20", "-inf", "nan", "1e20", "inf"})
        EXPECT_EQ(NeighbourLevelsFromText(text), std::nullopt) << text;
    EXPECT_EQ(NeighbourLevelsFromText("-3"), -3);
}

} // namespace
} // namespace qv
