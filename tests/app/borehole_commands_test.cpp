// What the "Boreholes" commands make of the user's answers: the column width must lie in the
// range its prompt names, and only the file's own name (not its folders) says it holds layered
// soundings.
#include "app/borehole_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv {
namespace {

TEST(BoreholeCommands, ColumnWidthInsideThePromptsRange) {
    struct Case {
        const char* answer;
        std::optional<double> width;
    };
    const Case cases[] = {
        {"2", 2.0},       {"0.1", 0.1},     {"10", 10.0},       {" 2,5 ", 2.5},   {"1e0", 1.0},
        {"20", std::nullopt},   {"x", std::nullopt},     {"", std::nullopt},   {"0.05", std::nullopt},
        {"10.001", std::nullopt}, {"-2", std::nullopt}, {"0", std::nullopt},  {"2 3", std::nullopt},
        {"nan", std::nullopt},  {"inf", std::nullopt},  {"5%", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadBoreholeColumnWidth(c.answer), c.width) << '"' << c.answer << '"';
    // The prompt and the check name one range.
    EXPECT_EQ(std::string(BoreholeWidthPrompt), "0.1 .. 10");
    EXPECT_EQ(BoreholeWidthMin, 0.1);
    EXPECT_EQ(BoreholeWidthMax, 10.0);
}

TEST(BoreholeCommands, SoundingFilesKnownByTheirNameAlone) {
    struct Case {
        const char* path;
        bool soundings;
    };
    const Case cases[] = {
        {"model.MOD1D.crt", true},
        {"/home/u/data/model.MOD1D.crt", true},
        {"/home/u/soundings.mod1d", true},
        {"Mod1d", true},
        {"/home/u/mod1d/holes.crt", false},
        {"/home/u/MOD1D files/holes.crt", false},
        {"holes.crt", false},
        {"mod_1d.crt", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSoundingFileName(c.path), c.soundings) << c.path;
}

} // namespace
} // namespace qv
