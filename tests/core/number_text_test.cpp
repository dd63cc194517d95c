// Guards the number-text conventions every reader and window relies on: the decimal comma, the
// no-value marker in and out, bounds that ignore 0, the splitters' trailing-separator rules,
// ties-to-even rounding, the 23-character exponent form and the colour-bar label choices.
#include "core/number_text.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qv {
namespace {

struct TextToFloatCase {
    const char* text;
    bool inclusive;
    double lower, upper;
    double expected;
};

TEST(TextToFloatChecked, SyntaxCommaAndBounds) {
    const TextToFloatCase cases[] = {
        {"3,5", false, 0, 0, 3.5},
        {"3,5,1", false, 0, 0, NoValue}, // a second comma is not a number
        {" 7", false, 0, 0, 7},
        {"   -7.25e1", false, 0, 0, -72.5},
        {"7 ", false, 0, 0, NoValue}, // nothing may follow
        {"\t7", false, 0, 0, NoValue}, // only blanks may lead
        {"", false, 0, 0, NoValue},
        {".", false, 0, 0, 0},
        {"+.5", false, 0, 0, 0.5},
        {"5.", false, 0, 0, 5},
        {"1E3", false, 0, 0, 1000},
        {"1e+03", false, 0, 0, 1000},
        {"2.5E-2", false, 0, 0, 0.025},
        {"1e", false, 0, 0, NoValue},
        {"e5", false, 0, 0, NoValue},
        {"--1", false, 0, 0, NoValue},
        {"0x10", false, 0, 0, NoValue},
        {"1e999", false, 0, 0, NoValue},
        {"1e-999", false, 0, 0, 0},
        {"inf", false, 0, 0, NoValue},
        {"nan", false, 0, 0, NoValue},
        // Bounds: 0 is never enforced, equal bounds check nothing.
        {"0", false, 0, 10, 0},
        {"10", false, 1, 10, NoValue},
        {"10", true, 1, 10, 10},
        {"1", false, 1, 10, NoValue},
        {"1", true, 1, 10, 1},
        {"-3", false, 0, 10, -3},
        {"11", false, 0, 10, NoValue},
        {"-5", false, 2, 2, -5},
        {"0,5", false, 1e-9, 0, 0.5},
        {"0", false, 1e-9, 0, NoValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        EXPECT_EQ(TextToFloatChecked(c.text, c.inclusive, c.lower, c.upper), c.expected);
        EXPECT_EQ(TextToFloatChecked2(c.text, c.inclusive, c.lower, c.upper), c.expected);
    }
}

// A check for a spoilt number read words with strtod, which stops at a comma, while the value was
// read with the comma as the point: "1,5e999" passed the check and read as no value. One reading
// decides both, for every spelling.
TEST(ReadNumberWord, WhetherANumberAndItsValueFromOneReading) {
    const struct {
        const char* text;
        bool number, finite;
        double value;
    } cases[] = {
        {"3,5", true, true, 3.5},
        {"1e999", true, false, NoValue},
        {"1,5e999", true, false, NoValue},
        {"-1,5e999", true, false, NoValue},
        {"1,5e+999", true, false, NoValue},
        {"5,e999", true, false, NoValue},
        // Below the range a number is finite and reads as 0, with a comma as with a point.
        {"1,5e-999", true, true, 0},
        {"1.5e-999", true, true, 0},
        // A subnormal number is read as 0 too: no measurement, position or weight is one, and a
        // reader kept one as a resistance of 5.7e-319 where it leaves 0 out.
        {"4,9e-324", true, true, 0},
        {"1e-320", true, true, 0},
        {"-2.2250738585072009e-308", true, true, 0},
        {"2.2250738585072014e-308", true, true, 2.2250738585072014e-308},
        {"-2,2250738585072014e-308", true, true, -2.2250738585072014e-308},
        {"inf", true, false, NoValue},
        {"-Infinity", true, false, NoValue},
        {"NaN", true, false, NoValue},
        {"nan(123)", true, false, NoValue},
        {"infinit", false, false, NoValue},
        {"1,5,e999", false, false, NoValue},
        {"1,5e999x", false, false, NoValue},
        {"0x1p9999", false, false, NoValue},
        {"x", false, false, NoValue},
        {"", false, false, NoValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const NumberWord w = ReadNumberWord(c.text);
        EXPECT_EQ(w.number, c.number);
        EXPECT_EQ(w.finite, c.finite);
        EXPECT_EQ(w.value, c.value);
        EXPECT_EQ(TextToFloatChecked(c.text, false, 0, 0), c.value);
    }
}

struct DigitsCase {
    double x;
    int decimals;
    int mode;
    const char* plain;  // FloatToTextDigits
    const char* always; // FloatToTextDigits2
};

TEST(FloatToTextDigits, MarkerIntegersAndExtraDecimals) {
    const DigitsCase cases[] = {
        {NoValue, 2, 0, "*", "123456789.00"},
        {2.0, 3, 1, "2", "2.0000"},
        {3.0, 2, 0, "3", "3.00"},
        {-4.0, 1, 0, "-4", "-4.0"},
        {12.345, 2, 1, "12.345", "12.345"},
        {0.012345, 2, 1, "0.0123", "0.0123"},
        {0.05, 0, 1, "0.05", "0.05"},
        {0.0004, 0, 1, "0.0004", "0.0004"},
        {0.372, 0, 1, "0.4", "0.4"},
        {2.5, 0, 1, "2.5", "2.5"},
        {-1.25, 1, 0, "-1.2", "-1.2"}, // exact binary tie: to even
        {1.35, 1, 0, "1.4", "1.4"},    // 1.35 is just above the tie in binary
        {0.0, 2, 1, "0", "0.000"},     // 0 gets one extra decimal in the always-fixed form
        {1e20, 0, 0, "100000000000000000000", "100000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(FloatToTextDigits(c.x, c.decimals, c.mode), c.plain);
        EXPECT_EQ(FloatToTextDigits2(c.x, c.decimals, c.mode), c.always);
    }
}

TEST(FloatToTextGeneral, FixedOrScientificBySize) {
    const struct {
        double x;
        int digits;
        const char* expected;
    } cases[] = {
        {NoValue, 2, "*"},   {0.0000015, 2, "1.5E-06"}, {0.00001, 2, "0.00001"}, {0.0000099, 2, "9.9E-06"},
        {1.5, 2, "1.5"},     {150, 2, "1.5E02"},        {15, 2, "15"},           {-0.25, 2, "-0.25"},
        {2.0, 2, "2"},       {0.1234, 2, "0.12"},       {0, 2, "0"},             {123456, 6, "123456"},
        {1234567, 6, "1.23457E0006"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(FloatToTextGeneral(c.x, c.digits), c.expected);
    }
}

TEST(FloatToTextExponent23, LayoutOfTheLongForm) {
    const struct {
        double x;
        const char* expected;
    } cases[] = {
        {150, " 1.50000000000000E+0002"},    {15, " 1.50000000000000E+0001"},
        {-0.00125, "-1.25000000000000E-0003"}, {0, " 0.00000000000000E+0000"},
        {NoValue, " 1.23456789000000E+0008"}, {1e-300, " 1.00000000000000E-0300"},
        {-1.5e308, "-1.50000000000000E+0308"},
        // Rounded up, the largest doubles would read back as infinity.
        {1.7976931348623157e308, " 1.79769313486231E+0308"}, {-std::numeric_limits<double>::max(), "-1.79769313486231E+0308"},
        {1.797693134862314e308, " 1.79769313486231E+0308"},
        {1.7976931348623149e308, " 1.79769313486231E+0308"}, // the last double below the halfway point
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const std::string s = floatToTextExponent23(c.x);
        EXPECT_EQ(s, c.expected);
        EXPECT_EQ(s.size(), 23u);
        // The form reads back through the system's own parser.
        EXPECT_NEAR(TextToFloatChecked(s, false, 0, 0), c.x, std::fabs(c.x) * 1e-14);
        // Carried: rounded to 15 digits, not beyond.
        EXPECT_EQ(exponent23Carries(c.x), std::fabs(c.x) <= 1.7976931348623149e308);
    }
}

TEST(LineParsers, FieldsCountedValidOrNot) {
    const std::string line = "a 1,5\t2  .  x 3";
    EXPECT_EQ(ParseDoubles(line, 0), (arofdoubleM{1.5, 2, 3}));
    EXPECT_EQ(ParseDoubles(line, 2), (arofdoubleM{2, 3}));
    EXPECT_EQ(ParseDoubles("", 0), arofdoubleM{});
    EXPECT_EQ(ParseDoubles("1 2 3", 5), arofdoubleM{});
    EXPECT_EQ(ParseDoubles("1,5,5 2", 0), arofdoubleM{2});
    EXPECT_EQ(ParseDoubles("1e-320 -4e-310 2", 0), (arofdoubleM{0, 0, 2}));
    // The out-parameter form replaces what was there.
    arofdoubleM out{9, 9};
    ParseDoubles("4", 0, out);
    EXPECT_EQ(out, arofdoubleM{4});
    // The integer parser keeps a lone point (as 0) and rounds halves to even.
    EXPECT_EQ(ParseInts("2.5 3.5 -1.5 . 0,5 1.5000001", 0), (arofintM{2, 4, -2, 0, 0, 2}));
    EXPECT_EQ(ParseInts("7 1e20 8", 0), (arofintM{7, 8}));
    arofintM ints;
    ParseInts2("x 4", 1, ints);
    EXPECT_EQ(ints, arofintM{4});
}

TEST(LineParsers, TrailingSeparatorRules) {
    const struct {
        const char* line;
        arofstrM words;
    } cases[] = {
        {"a b  ", {"a", "b", ""}},  // two trailing separators: one more, empty field
        {"a b ", {"a", "b"}},       // one trailing separator: none
        {"a b\t\t", {"a", "b", ""}},
        {"  a\t \tb", {"a", "b"}},  // leading separators skipped, runs collapse
        {"   ", {""}},              // separators only: one empty field
        {" ", {""}},
        {"", {}},
        {"abc", {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("line '") + c.line + "'");
        EXPECT_EQ(SplitWords(c.line, 0), c.words);
        // The text reader counts a file's rows by the words of its lines before it splits any.
        EXPECT_EQ(CountWords(c.line), c.words.size());
    }
    EXPECT_EQ(SplitWords("a b c", 1), (arofstrM{"b", "c"}));
    // The empty last field is counted but is no number.
    EXPECT_EQ(ParseDoubles("1 2  ", 0), (arofdoubleM{1, 2}));
    EXPECT_EQ(SplitTabs("a b\t\tc", 0), (arofstrM{"a b", "c"}));
    EXPECT_EQ(SplitTabs("a\t\t", 0), (arofstrM{"a", ""}));
    EXPECT_EQ(SplitTabs("a\tb\t", 1), (arofstrM{"b"}));
}

TEST(Joiners, LeadSeparatorsAndMarker) {
    EXPECT_EQ(JoinDoubles({1, 2.5, NoValue}, "x ", 1, 0), "x 1 2.5 *");
    EXPECT_EQ(JoinDoubles({}, "lead", 1, 0), "lead");
    EXPECT_EQ(JoinInts({1, -2, 3}, "n="), "n=1 -2 3");
    EXPECT_EQ(JoinComplexes({{1, 0.5}, {NoValue, 2}}, "", 1, 0), "1 0.5 * 2");
    std::string out = "old";
    JoinInts({}, "", out);
    EXPECT_EQ(out, "");
}

TEST(FormatLevelLabel, DecimalsFromTheGap) {
    const struct {
        arofdoubleM levels;
        int i;
        double scale;
        const char* expected;
    } cases[] = {
        {{1, 1.5, 2}, 1, 1, "1.5"},
        {{0.5}, 0, 1, "0.5"},
        {{0, 1}, 0, 1, "0"},
        {{1, 2, 3}, 2, 1, "3"},
        {{0.1, 0.15, 0.2}, 0, 1, "0.1"},    // gap 0.05: two decimals, then one trailing zero dropped
        {{2, 2.002}, 0, 1, "2.0"},          // "2.000": at most two zeros go
        {{0.001}, 0, 1000, "1.0"},          // a lone level: the unscaled value decides ("1.000")
        {{0.0000001}, 0, 1, "0.000"},       // at most 5 decimals for a lone level ("0.00000")
        {{100, 200}, 0, 1000, "100000"},
        {{12345678, 22345678}, 0, 1, "12345678"}, // exponent form "1^7" is shorter, the fixed text stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels[static_cast<std::size_t>(c.i)]);
        EXPECT_EQ(FormatLevelLabel(c.levels, c.i, c.scale), c.expected);
    }
}

TEST(ColorBarLevelValues, LabelledBoundaries) {
    // n = 16 colours and h = 3 (2 * 15 * 15 / 150 = 3): boundaries 3, 6, 9, 12, 15.
    arofdoubleM out;
    ColorBarLevelValues(150, 16, 15, 0, 16, false, out);
    EXPECT_EQ(out, (arofdoubleM{3, 6, 9, 12, 15}));
    // Every boundary when the text is small; logarithmic spacing with decades.
    ColorBarLevelValues(1000, 4, 1, 1, 10000, true, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0], 10, 1e-9);
    EXPECT_NEAR(out[2], 1000, 1e-9);
    // A step beyond the bar: the first value is still given (centre of n - 1 = 2 boundaries).
    ColorBarLevelValues(10, 3, 100, 0, 3, false, out);
    EXPECT_EQ(out, (arofdoubleM{1}));
}

} // namespace
} // namespace qv
