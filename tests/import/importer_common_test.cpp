// Guards the rules every importer shares: the text filters, the splitter that keeps empty fields,
// the window-number and window-time rules, the weight from a per-cent error, the refusal of NUL
// bytes, the entry forms of the converted file and the "next number" reading of older formats.
#include "import/importer_common.h"

#include "common/no_value.h"
#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace qv {
namespace {

// Each row calls one filter through a function pointer, so filters of the same signature share a
// single loop. A new rule needs only another row, and the name column tells a failing row's
// filter.
TEST(ImporterCommon, TextFilters) {
    struct Case {
        std::string (*filter)(std::string_view);
        const char* name;
        const char* in;
        const char* out;
    };
    // The rows fix what is easily lost in a rewrite: LettersOnly drops square brackets but keeps
    // "/" and round ones, NumberChars keeps sign, comma and point, and StripDigits leaves the
    // point. DigitsAndPoints puts a blank in place of each other character instead of removing it,
    // so "120,40.5" stays two numbers and does not run together.
    const Case cases[] = {
        {StripBlanks, "StripBlanks", " Xa (m) ", "Xa(m)"},
        {LettersOnly, "LettersOnly", "m 12 [mV/V]", "mmV/V"},
        {LettersOnly, "LettersOnly", "tm2(ms)", "tm(ms)"},
        {NumberChars, "NumberChars", "m3(mv/v)", "3"},
        {NumberChars, "NumberChars", "L-1,5.2x", "-1,5.2"},
        {DigitsOnly, "DigitsOnly", "ch12.5a", "125"},
        {StripDigits, "StripDigits", "ch12.5a", "ch.a"},
        {DigitsAndPoints, "DigitsAndPoints", "t=120,40.5", "  120 40.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.filter(c.in), c.out) << c.name << "(\"" << c.in << "\")";
}

// A text with n separators gives n + 1 fields, so a leading or trailing comma yields an empty
// field at that end and column positions stay valid. The same list is passed to each call, which
// must replace what the previous one left in it.
TEST(ImporterCommon, SplitterKeepsEmptyFields) {
    arofstrM f;
    CommaFields("1,,2", f);
    EXPECT_EQ(f, (arofstrM{"1", "", "2"}));
    CommaFields(",El-array,Spa.1,", f);
    EXPECT_EQ(f, (arofstrM{"", "El-array", "Spa.1", ""}));
    SplitKeepingEmpty("a b\t\tc", '\t', f);
    EXPECT_EQ(f, (arofstrM{"a b", "", "c"}));
    // Even an empty text has one field, an empty one; the list itself is not empty.
    CommaFields("", f);
    EXPECT_EQ(f, (arofstrM{""}));
}

TEST(ImporterCommon, WindowNumberRule) {
    // Numbers round to the nearest integer with ties to the even one: 2.5 gives 2, 3.5 gives 4,
    // and "1,5", read with a decimal comma, gives 2. Results outside 1 to 99 and texts that are
    // not one single number give -1.
    const std::pair<const char*, int> cases[] = {
        {"1", 1}, {"12", 12}, {"2.5", 2}, {"3.5", 4}, {"99.4", 99}, {"0", -1},
        {"100", -1}, {"-3", -1}, {"", -1}, {"1 2", -1}, {"1,5", 2}, {"x", -1},
    };
    for (const auto& [text, n] : cases) EXPECT_EQ(WindowNumberFromText(text), n) << text;

    // Windows are placed by their number from 1 but looked up from 0, so window 1 is column(0) and
    // window 30 is column(29). Number 31 does not fit a table of 30: it adds a note quoting its
    // heading, while the two that fit add none.
    WindowTable table(30);
    std::vector<std::string> notes;
    table.place(1, 7, "M1", notes);
    table.place(30, 9, "M30", notes);
    table.place(31, 11, "M31", notes);
    EXPECT_EQ(table.column(0), 7);
    EXPECT_EQ(table.column(29), 9);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("\"M31\""), std::string::npos) << notes[0];
}

TEST(ImporterCommon, WindowTimesAreWindowCentres) {
    // Widths of 20, 40 and 80 ms without and after a delay of 20 ms.
    const arofdoubleM widths{0.02, 0.04, 0.08};
    // A centre is the delay plus all earlier widths plus half its own width. For the third window
    // that is 0.02 + 0.04 + 0.04 = 0.1 s, or 0.12 s after the delay.
    const arofdoubleM noDelay = WindowCentres(0.0, widths);
    const arofdoubleM delayed = WindowCentres(0.02, widths);
    const arofdoubleM expectNoDelay{0.01, 0.04, 0.1}, expectDelayed{0.03, 0.06, 0.12};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(noDelay[k], expectNoDelay[k], 1e-15);
        EXPECT_NEAR(delayed[k], expectDelayed[k], 1e-15);
    }
}

TEST(ImporterCommon, WeightFromPercentError) {
    struct Case {
        bool absolute;
        double reading, error, weight;
    };
    // A 5 per cent error gives 1 - 0.05 = 0.95 whatever the reading's sign. With `absolute` the
    // error is in the reading's own unit: 5 of 10 gives 0.5, and an error as large as the reading
    // still leaves 0.25. A zero reading weighs 0 there but 1 in the per-cent form, and a missing
    // reading or error leaves the full weight 1.
    const Case cases[] = {
        {false, 100, 5, 0.95}, {true, 100, 5, 0.95},   {false, 100, 0, 1.0},     {true, 10, 10, 0.25},
        {true, 10, 5, 0.5},    {false, -100, 5, 0.95}, {false, 0, 5, 1.0},       {true, 0, 5, 0.0},
        {true, 10, NoValue, 1.0}, {true, NoValue, 1, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DatumWeightFromPercent(c.absolute, c.reading, c.error), c.weight, 1e-12)
            << c.absolute << " " << c.reading << " " << c.error;
}

TEST(ImporterCommon, InputLinesAndNulBytes) {
    ImportLines in;
    std::string error;
    // The bytes are kept in a named variable because the lines read back below are views into
    // them.
    const auto mixed = test::bytesOf("a\r\nb\nc\rd");
    ASSERT_TRUE(splitImportLines(mixed, "x.csv", in, error));
    EXPECT_EQ(std::vector<std::string_view>(in.begin(), in.end()), (std::vector<std::string_view>{"a", "b", "c", "d"}));
    EXPECT_TRUE(in.lastLineOpen());
    // The final CR LF closes the empty second line and does not start a third, so the last line is
    // not open.
    const auto ended = test::bytesOf("a\r\n\r\n");
    ASSERT_TRUE(splitImportLines(ended, "x.csv", in, error));
    EXPECT_EQ(std::vector<std::string_view>(in.begin(), in.end()), (std::vector<std::string_view>{"a", ""}));
    EXPECT_FALSE(in.lastLineOpen());

    // The length is given because construction from a plain literal would stop at the NUL, and the
    // text would then hold nothing to refuse.
    const std::string withNul("a,b\n1,\0,2\n", 10);
    EXPECT_FALSE(splitImportLines(test::bytesOf(withNul), "/data/day1.csv", in, error));
    EXPECT_NE(error.find("day1.csv"), std::string::npos) << error;
    EXPECT_NE(error.find("NUL"), std::string::npos) << error;
}

/// The lines as a list of them gives them: the reference the walked lines are checked against.
std::vector<std::string_view> listedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\r' && text[k] != '\n') continue;
        lines.push_back(text.substr(start, k - start));
        // CR LF counts as one line end, so its LF is stepped over. In "a\r\nb" the CR at 1 closes
        // "a", k moves to 2 and the next line starts at 3. LF followed by CR remains two ends.
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
        start = k + 1;
    }
    // Text after the last line end is a line of its own only if there is some; a file that ends in
    // a line end gets no extra empty line.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Drives the walker directly, without ImportLines, so that both can be compared with the same
// expectation. The returned views point into `text`, which the caller must keep alive.
std::vector<std::string_view> walkedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    LineWalker walker(text);
    for (std::string_view line; walker.next(line);) lines.push_back(line);
    return lines;
}

// Walking the lines without a list of them must give the lines, their number and the open last
// line as the list did, whichever line ends a file mixes and however it is asked for them.
TEST(ImporterCommon, LinesWalkedAsListed) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> lines;
        bool lastOpen;
        // Number of lines holding more than blanks and tabs: " \t\r\n x \n\t" has three lines but
        // only one filled.
        std::size_t filled;
    };
    const Case cases[] = {
        {"", {}, false, 0},
        {"a", {"a"}, true, 1},
        {"a\r\nb", {"a", "b"}, true, 2},
        {"a\rb\r", {"a", "b"}, false, 2},
        {"\r\n\r\n", {"", ""}, false, 0},
        {"\r\r\n\n", {"", "", ""}, false, 0},
        {"a\n\rb", {"a", "", "b"}, true, 2},
        {" \t\r\n x \n\t", {" \t", " x ", "\t"}, true, 1},
        {"\n\r", {"", ""}, false, 0},
    };
    for (const Case& c : cases) {
        // Printed with escapes, so that a failure message shows which line ends the text has.
        const std::string shown = ::testing::PrintToString(std::string(c.text));
        ImportLines in;
        std::string error;
        // The views point into these bytes, which must outlive them.
        const std::vector<std::uint8_t> bytes = test::bytesOf(c.text);
        ASSERT_TRUE(splitImportLines(bytes, "x.csv", in, error)) << shown;
        EXPECT_EQ(std::vector<std::string_view>(in.begin(), in.end()), c.lines) << shown;
        EXPECT_EQ(walkedLines(c.text), c.lines) << shown;
        EXPECT_EQ(listedLines(c.text), c.lines) << shown;
        ASSERT_EQ(in.size(), c.lines.size()) << shown;
        for (std::size_t k = in.size(); k-- > 0;) EXPECT_EQ(in[k], c.lines[k]) << shown << " line " << k;
        EXPECT_EQ(in.lastLineOpen(), c.lastOpen) << shown;
        EXPECT_EQ(in.filledLines(), c.filled) << shown;
    }
}

// Lines found by number from every 64th line's start: in order, backwards, across and at the
// edges of those blocks, on a long file of every kind of line end.
TEST(ImporterCommon, LinesFoundByNumber) {
    std::mt19937 random(97);
    std::string text;
    const char* ends[] = {"\n", "\r\n", "\r"};
    const char* bodies[] = {"", "x", " \t", "1,2,3", "ab cd"};
    // An empty body can bring a lone CR directly before a LF, and the two then form one line end.
    // The number of lines is therefore not the number of rounds, and the checks take it from
    // `listed`.
    for (int k = 0; k < 5000; ++k) text += std::string(bodies[random() % 5]) + ends[random() % 3];
    text += "last";
    const std::vector<std::uint8_t> bytes = test::bytesOf(text);
    const std::vector<std::string_view> listed = listedLines(text);
    ImportLines in;
    std::string error;
    ASSERT_TRUE(splitImportLines(bytes, "x.csv", in, error));
    ASSERT_EQ(in.size(), listed.size());
    EXPECT_TRUE(in.lastLineOpen());
    // ASSERT ends the test at the first wrong line; one wrong block start could otherwise report
    // thousands of them.
    for (std::size_t k = 0; k < listed.size(); ++k) ASSERT_EQ(in[k], listed[k]) << "in order, line " << k;
    for (std::size_t k = listed.size(); k-- > 0;) ASSERT_EQ(in[k], listed[k]) << "backwards, line " << k;
    for (std::size_t k : {0, 63, 64, 65, 127, 128, 129, 64, 63, 4000, 0}) ASSERT_EQ(in[k], listed[k]) << "line " << k;
    // Jumps in random order check that a lookup does not depend on the line asked for before it.
    for (int n = 0; n < 2000; ++n) {
        const std::size_t k = random() % listed.size();
        ASSERT_EQ(in[k], listed[k]) << "line " << k;
    }
    LineCursor c(in, 4990);
    for (std::size_t k = 4990; k < listed.size(); ++k) ASSERT_EQ(c.nextLine(), listed[k]);
    EXPECT_FALSE(c.nextLine().has_value());
    EXPECT_TRUE(c.endedOnOpenLine());
}

// Numbers carry 15 significant digits and a four-digit exponent. Infinity and NaN are written as
// the same "*" as the no-value marker, so neither reaches the file as a number, and a blank stands
// before the closing CR LF.
TEST(ImporterCommon, EntriesOfTheConvertedFile) {
    ConvertedText out;
    out.number(15.0);
    out.number(-0.004);
    out.number(NoValue);
    out.number(std::numeric_limits<double>::infinity());
    out.number(std::nan(""));
    out.word("res");
    out.endLine();
    EXPECT_EQ(out.take(), " 1.50000000000000E+0001 -4.00000000000000E-0003 * * * res \r\n");
}

TEST(ImporterCommon, NextNumberReading) {
    ImportLines in;
    std::string error;
    const auto bytes = test::bytesOf("title\n\n  \t\n 2.5 rest\n-3x\nabc\n7,5\n");
    ASSERT_TRUE(splitImportLines(bytes, "x.dat", in, error));
    // Lines count from 0 here, so starting at 1 passes over the title.
    LineCursor c(in, 1);
    EXPECT_EQ(c.nextNumber(), 2.5) << "blank lines are passed, the rest of the line is skipped";
    EXPECT_EQ(c.nextInteger(), -3);
    // A filled line without a number gives 0, not a missing value, and is used up: the next call
    // reads "7,5".
    EXPECT_EQ(c.nextInteger(), 0);
    EXPECT_EQ(c.nextNumber(), 7.5);
    EXPECT_FALSE(c.nextNumber().has_value());

    // Ties go to the even integer here too. A value beyond the range of int, the no-value marker
    // and NaN are reported by the return value.
    int v = 0;
    EXPECT_TRUE(roundToInt(2.5, v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(roundToInt(-3.5, v));
    EXPECT_EQ(v, -4);
    EXPECT_FALSE(roundToInt(1e308, v));
    EXPECT_FALSE(roundToInt(NoValue, v));
    EXPECT_FALSE(roundToInt(std::nan(""), v));
}

// A reader's exception must become the reason of a refusal, whatever it is, so that the program
// says why instead of ending; a reader that returns gives no reason.
TEST(ImporterCommon, ReaderFailureNamesWhyAReaderStopped) {
    struct Case {
        std::function<void()> read;
        const char* reason;
    };
    // Reserving more than max_size() throws std::length_error, not std::bad_alloc, yet must give
    // the same memory reason and not the general "its reader failed" with the exception's text.
    const Case cases[] = {
        {[] {}, ""},
        {[] { throw std::bad_alloc(); }, "reading it needs more memory than there is"},
        {[] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); }, "reading it needs more memory than there is"},
        {[] { throw std::runtime_error("table too wide"); }, "its reader failed (table too wide)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReaderFailure(c.read), c.reason);
    // The refusal names the file without its folder, keeps the blank in the name, and adds the
    // closing full stop that the bare reason lacks.
    EXPECT_EQ(importRefusal("/data/line 1.stg", ReaderFailure([] { throw std::bad_alloc(); })),
              "Cannot import line 1.stg: reading it needs more memory than there is.");
}

} // namespace
} // namespace qv
