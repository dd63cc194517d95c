// Guards the ERTLab reader: the real DAS-1 files (which declare their columns and write cable and
// electrode as "009,01") read back with the electrode and record counts, the first electrode's
// position and the V/I values of the files; their IP windows in the unit the file declares; a file
// in the header words of older exports; remote cables; electrodes without a numeric position; the
// question about negative readings; and the refusals.
#include "import/ertlab_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <sstream>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::joinLines;
using test::linesOf;
using test::readBack;

constexpr double Tol = 1e-9;

TEST(ErtlabImporter, RealFiles) {
    QV_REQUIRE_REALDATA();
    struct Case {
        const char* file;
        std::size_t electrodes; ///< used by the data (the 2-D block lists 280)
        int records, skipped;
        /// Readings of negative apparent resistivity: the 2-D file's own Appres column; the 3-D file
        /// has none, and its 4 negative V/I, against 1/AM - 1/AN - 1/BM + 1/BN of its electrode
        /// table, are the 4.
        int negative;
        double firstA[3];
        double firstResistance, lastResistance;
    };
    const Case cases[] = {
        {"ertlab_data/DAS-1_2D_DC.data", 56, 925, 35, 13, {7, 82.5, 0}, 344.0836, NoValue},
        {"ertlab_data/DAS-1_3D_IPDC.data", 112, 1428, -1, 4, {NoValue, 0, 0}, NoValue, 1310.8157},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = test::realPath(c.file);
        test::ScriptedUi ui;
        ui.answers = {true};
        const ImportResult r = ImportErtlab(test::fileBytes(path), path, ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(r.records, c.records);
        if (c.skipped >= 0) {
            // A measurement without V/I ("TX Resist. out of range") is a reading without a value: left
            // out, and the note names its line.
            EXPECT_EQ(r.skippedLines, 0);
            EXPECT_EQ(r.leftOutReadings, c.skipped) << "measurements without V/I";
            EXPECT_NE(std::find(r.notes.begin(), r.notes.end(),
                                std::to_string(c.skipped) + " readings have no value and are left out: the resistance "
                                                            "(V/I) is not a number on lines 383 (\"*\"), 427 (\"*\"), 471 "
                                                            "(\"*\"), 515 (\"*\"), 557 (\"*\"), 596 (\"*\"), 632 (\"*\"), 665 "
                                                            "(\"*\"), 695 (\"*\"), 722 (\"*\") and 25 more."),
                      r.notes.end())
                << ::testing::PrintToString(r.notes);
        }
        const std::string negative = std::to_string(c.negative), records = std::to_string(c.records);
        EXPECT_EQ(ui.questions, std::vector<std::string>{test::signQuestion(c.negative, c.records)});
        const std::string note = negative + " of the " + records +
                                 " readings had a negative apparent resistivity; the readings are imported as absolute "
                                 "values, as asked.";
        EXPECT_NE(std::find(r.notes.begin(), r.notes.end(), note), r.notes.end());
        const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        ASSERT_EQ(back.survey.RawRows.size(), static_cast<std::size_t>(c.records));
        const arofdoubleM& first = back.row(0);
        if (c.firstA[0] != NoValue) {
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_EQ(first[rawcol::A + axis], c.firstA[axis]) << "axis " << axis;
            }
        }
        if (c.firstResistance != NoValue) {
            EXPECT_NEAR(first[rawcol::Res], c.firstResistance, Tol);
        }
        if (c.lastResistance != NoValue) {
            EXPECT_NEAR(back.survey.RawRows.back()[rawcol::Res], c.lastResistance, Tol);
        }
        EXPECT_EQ(test::electrodeCount(back.survey), c.electrodes);
    }
}

/// Each of `expected` is part of one of `notes`, and there are no other notes.
void expectNotes(const std::vector<std::string>& notes, const std::vector<std::string>& expected) {
    std::string all;
    for (const std::string& n : notes) all += "\n  " + n;
    EXPECT_EQ(notes.size(), expected.size()) << all;
    for (const std::string& part : expected) {
        const auto found = std::count_if(notes.begin(), notes.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
        EXPECT_EQ(found, 1) << "\"" << part << "\" among the notes:" << all;
    }
}

// The words of the rows between the lines starting with `start` and `end` (commas as blanks,
// comment and marker lines left out).
std::vector<std::vector<std::string>> sectionRows(const std::string& text, const char* start, const char* end) {
    std::vector<std::vector<std::string>> rows;
    bool inside = false;
    for (std::string line : linesOf(text)) {
        if (line.starts_with(start)) inside = true;
        if (line.starts_with(end)) inside = false;
        if (!inside || line.empty() || line[0] == '!' || line[0] == '#') continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream words(line);
        rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    return rows;
}

/// The data rows of a DAS-1 file as its own declarations count the columns (cable and electrode
/// apart), read here apart from the importer; and the number on the line that starts with `name`.
std::vector<std::vector<std::string>> dataColumns(const std::string& text) {
    return sectionRows(text, "#data_start", "#data_end");
}

double declared(const std::string& text, const std::string& name) {
    const std::size_t at = text.find("\n" + name);
    return at == std::string::npos ? NoValue : std::stod(text.substr(text.find_first_of("=\t ", at + 1) + 1));
}

/// How many of the data rows of a DAS-1 text have a negative apparent resistivity, worked out
/// here apart from the importer: V/I (column 10) against the sign of 1/AM - 1/AN - 1/BM + 1/BN
/// over the electrode table's positions (a buried current electrode mirrored above the surface).
int negativeApparentResistivities(const std::string& text) {
    std::map<std::pair<std::string, std::string>, std::array<double, 3>> at;
    for (const std::vector<std::string>& row : sectionRows(text, "#elec_start", "#elec_end"))
        if (row.size() >= 5) at.emplace(std::pair{row[0], row[1]}, std::array{std::stod(row[2]), std::stod(row[3]), std::stod(row[4])});
    int negative = 0;
    for (const std::vector<std::string>& row : dataColumns(text)) {
        std::array<std::array<double, 3>, 4> e;
        bool placed = row.size() > 9;
        for (std::size_t k = 0; k < 4 && placed; ++k) {
            const auto found = at.find({row[1 + 2 * k], row[2 + 2 * k]});
            placed = found != at.end();
            if (placed) e[k] = found->second;
        }
        if (!placed) continue;
        auto term = [](const std::array<double, 3>& c, const std::array<double, 3>& p) {
            const double r = std::hypot(c[0] - p[0], c[1] - p[1], c[2] - p[2]);
            const double image = c[2] < 0.0 ? std::hypot(c[0] - p[0], c[1] - p[1], -c[2] - p[2]) : r;
            return 0.5 / r + 0.5 / image;
        };
        const double g = term(e[0], e[2]) - term(e[0], e[3]) - term(e[1], e[2]) + term(e[1], e[3]);
        negative += std::stod(row[9]) * g < 0.0;
    }
    return negative;
}

/// The part of the sign note that counts `negative` of `readings` readings, answered Yes.
std::string absoluteNote(int negative, std::size_t readings) {
    return std::to_string(negative) + " of the " + std::to_string(readings) +
           " readings had a negative apparent resistivity; the readings are imported as absolute values";
}

/// The part of the note that names the conversion of the IP windows into per cent.
const std::string WindowsConverted = "are imported as IP channels in per cent";

std::string textOf(const std::string& path) {
    const std::vector<std::uint8_t> b = test::fileBytes(path);
    return std::string(b.begin(), b.end());
}

/// Imports `text` (Yes to the question), reads it back and checks its IP channels against the
/// file's own columns: window n (column `ipColumn(n)`, counted from 1 as the file declares them)
/// over V/I (column 10), in mV/V by the file's IP scale, is the channel value in per cent, and a
/// value beyond 100 % is left out; the channel times are the window centres of the file's delay
/// and widths, and the channels keep the widths. The notes are `notes`, the count of the negative
/// readings and that of the values left out.
void expectIpWindows(const std::string& text, const std::vector<int>& windows, const std::vector<int>& ipColumns,
                     const arofdoubleM& times, std::vector<std::string> notes = {}) {
    test::ScriptedUi ui;
    ui.answers = {true};
    const ImportResult r = ImportErtlab(bytesOf(text), "das.data", ui);
    ASSERT_TRUE(r.converted()) << r.error;
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    const auto rows = dataColumns(text);
    ASSERT_EQ(back.survey.RawRows.size(), rows.size());
    const double scale = declared(text, "#data_ip_scale");
    ASSERT_EQ(back.survey.Channels.size(), times.size());
    // Each window from the header itself: it starts after the delay and the earlier widths.
    const double delay = declared(text, "#TIPDly");
    double start = delay == NoValue ? 0.0 : delay / 1000.0;
    for (std::size_t k = 0; k < times.size(); ++k) {
        EXPECT_NEAR(back.survey.Channels[k].value, times[k], 1e-12) << "channel " << k + 1;
        EXPECT_EQ(back.survey.Channels[k].kind, ChannelIpWindow) << "channel " << k + 1;
        const double width = declared(text, std::string(k < 9 ? "#TW0" : "#TW") + std::to_string(k + 1)) / 1000.0;
        EXPECT_NEAR(back.survey.Channels[k].width, width, 1e-15) << "channel " << k + 1;
        EXPECT_NEAR(back.survey.Channels[k].value - back.survey.Channels[k].width / 2.0, start, 1e-12)
            << "channel " << k + 1;
        start += width;
    }
    int wrong = 0, beyond = 0;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const double resistance = std::stod(rows[row][9]);
        for (std::size_t w = 0; w < windows.size(); ++w) {
            const std::size_t column = static_cast<std::size_t>(ipColumns[w] - 1);
            double expected = column < rows[row].size() ? std::stod(rows[row][column]) / resistance * scale / 10.0 : NoValue;
            if (expected != NoValue && std::fabs(expected) > 100.0) {
                ++beyond;
                expected = NoValue;
            }
            const double got = back.row(row)[rawcol::Channel0 + 2 * (windows[w] - 1)];
            const bool same = expected == NoValue ? got == NoValue : std::fabs(got - expected) <= 1e-9 * std::fabs(expected);
            if (!same && ++wrong <= 3) {
                ADD_FAILURE() << "row " << row + 1 << ", window " << windows[w] << ": " << got << ", the file gives " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    if (const int negative = negativeApparentResistivities(text); negative > 0)
        notes.push_back(absoluteNote(negative, rows.size()));
    notes.push_back(WindowsConverted);
    // Named by their lines.
    if (beyond > 0)
        notes.push_back(std::to_string(beyond) + (beyond == 1 ? " IP value is" : " IP values are") +
                        " left out: IP window ");
    expectNotes(r.notes, notes);
}

std::vector<int> count(int n) {
    std::vector<int> out;
    for (int k = 1; k <= n; ++k) out.push_back(k);
    return out;
}

/// The declared columns of windows 1 .. n in the DAS-1 layout: 14, 16, 18, ...
std::vector<int> dasColumns(int n) {
    std::vector<int> out;
    for (int k = 0; k < n; ++k) out.push_back(14 + 2 * k);
    return out;
}

TEST(ErtlabImporter, IpWindowsComeInAsChannelsAgainstTheFilesOwnColumns) {
    // Guards against reading resistivity only from a file that carries IP windows, with nothing to
    // say so. The real file's header: delay 10 ms, windows of 16.667, 33.333 and 66.667 ms.
    QV_REQUIRE_REALDATA();
    expectIpWindows(textOf(test::realPath("ertlab_data/DAS-1_3D_IPDC.data")), count(3), dasColumns(3),
                    {0.0183335, 0.0433335, 0.0933335});
    // 24 windows of 20 ms after 10 ms, the later ones declared as "#data_ip_win12_col".
    arofdoubleM times;
    for (int k = 1; k <= 24; ++k) times.push_back(0.02 * k);
    expectIpWindows(textOf(test::fixturePath("ertlab_24_windows.data")), count(24), dasColumns(24), times);
}

TEST(ErtlabImporter, DamagedIpDeclarationsAreNamedAndTheResistancesStillComeIn) {
    const std::string file = textOf(test::fixturePath("ertlab_24_windows.data"));
    auto edited = [&file](const std::string& from, const std::string& to) {
        std::string text = file;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case {
        const char* what;
        std::string text;
        const char* note; ///< the note that names the damage
    };
    const Case leftOut[] = {
        {"a window column beyond any row", edited("#data_ip_win12_col= 036", "#data_ip_win12_col= 99999"),
         "The IP windows of the file are left out: \"#data_ip_win12_col= 99999\" names no column"},
        {"a window column that is no number", edited("#data_ip_win12_col= 036", "#data_ip_win12_col= nan"),
         "\"#data_ip_win12_col= nan\" names no column"},
        {"a scale that is not finite", edited("#data_ip_scale= 1000.0", "#data_ip_scale= inf"),
         "its IP scale (#data_ip_scale) is no positive number"},
        {"a scale of 0", edited("#data_ip_scale= 1000.0", "#data_ip_scale= 0"), "IP scale (#data_ip_scale) is no positive"},
        {"no scale", edited("#data_ip_scale= 1000.0", "#data_ip_wide= 1"), "it gives no IP scale (#data_ip_scale)"},
        {"a negative width", edited("#TW07         \t             20.000", "#TW07 -20"),
         "the width of window 7 (#TW07) is no positive number"},
        {"a missing width", edited("#TW24         \t             20.000", "!"), "window 24 has no width (#TW24)"},
        {"a delay that is no number", edited("#TIPDly       \t             10 ", "#TIPDly NaN "),
         "its IP delay (#TIPDly) is no number"},
    };
    for (const Case& c : leftOut) {
        SCOPED_TRACE(c.what);
        test::ScriptedUi ui;
        ui.answers = {true};
        const ImportResult r = ImportErtlab(bytesOf(c.text), "das.data", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(r.records, 5);
        // The third of the five V/I is negative.
        expectNotes(r.notes, {c.note, absoluteNote(negativeApparentResistivities(c.text), 5)});
        const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_EQ(back.survey.RawRows.size(), 5u);
        EXPECT_TRUE(back.survey.Channels.empty());
    }
    arofdoubleM times;
    for (int k = 1; k <= 24; ++k) times.push_back(0.02 * k);
    {
        SCOPED_TRACE("the last window's column beyond every row");
        std::vector<int> columns = dasColumns(24);
        columns.back() = 900;
        expectIpWindows(edited("#data_ip_win24_col= 060", "#data_ip_win24_col= 900"), count(24), columns, times,
                        {"5 of the 5 data rows lack an IP window value"});
    }
    {
        SCOPED_TRACE("a window beyond the channels of a data record");
        std::vector<int> windows = count(23);
        times.pop_back();
        expectIpWindows(edited("#data_ip_win24_col= 060", "#data_ip_win45_col= 060"), windows, dasColumns(23), times,
                        {"names IP window 45; only windows 1 to 39 are read"});
    }
}

/// A file in the header words of the format's description.
std::string wordsFile(const std::vector<std::string>& electrodes, const std::vector<std::string>& data) {
    std::string text = joinLines({"! ERTLab data", "#elec_start", "! cable id x(m) y(m) z(m)"});
    for (const std::string& e : electrodes) text += e + "\r\n";
    text += joinLines({"#elec_end", "#data_start", "! id cable_a elec_a cable_b elec_b cable_m elec_m cable_n elec_n v/i(ohm)"});
    for (const std::string& d : data) text += d + "\r\n";
    return text + joinLines({"#data_end"});
}

const std::vector<std::string> Electrodes = {"c1 1 0 0 0", "c1 2 1 0 -0.5", "c1 3 2 0 0", "c1 4 3 0 0",
                                             "c1 1 9 9 9", "out 1 -100 0 0", "c1 7"};

TEST(ErtlabImporter, HeaderWordsRemoteCablesAndFirstElectrodeOfANumber) {
    const std::string text = wordsFile(Electrodes, {"1 c1 1 out 1 c1 2 c1 3 12.5", "2 c1 1 c1 4 c1 2 c1 3 7.25",
                                                    "3 c1 2 c1 4 c1 3", "4 c1 1 c1 4 c1 9 c1 3 1.5"});
    test::ScriptedUi ui;
    const ImportResult r = ImportErtlab(bytesOf(text), "das.data", ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_TRUE(ui.questions.empty()) << "all values positive: no question";
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 4u) << "a data line of four words is ignored";
    // The remote cable used as B in one datum marks the whole B column remote.
    EXPECT_EQ(lines[0], "c1x c1y c1z *c2x c2y c2z p1x p1y p1z p2x p2y p2z res ");
    // Cable c1, electrode 1 is the first of its kind: (0, 0, 0), not (9, 9, 9).
    EXPECT_EQ(entriesOf(lines[1]), (arofdoubleM{0, 0, 0, -100, 0, 0, 1, 0, -0.5, 2, 0, 0, 12.5}));
    // An electrode missing from the block gives no position, and the note names it; the row short
    // of its V/I is named too.
    EXPECT_EQ(entriesOf(lines[3]), (arofdoubleM{0, 0, 0, 3, 0, 0, NoValue, NoValue, NoValue, 2, 0, 0, 1.5}));
    expectNotes(r.notes, {"1 reading is left out: its row does not hold the 10 fields of the data block's rows on line 16 "
                          "(\"3 c1 2 c1 4 c1 3\").",
                          "1 reading names an electrode the electrode block does not list and goes in without it: "
                          "electrode 9 of cable c1 on line 17."});
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    ASSERT_TRUE(back.read.ok) << back.read.error;
}

/// `text` with the first `from` replaced by `to`.
std::string editedText(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

/// `text` without its line that starts with `start`.
std::string withoutLine(const std::string& text, const std::string& start) {
    const std::size_t at = text.find("\n" + start);
    EXPECT_NE(at, std::string::npos) << start;
    return at == std::string::npos ? text : text.substr(0, at + 1) + text.substr(text.find('\n', at + 1) + 1);
}

TEST(ErtlabImporter, IpWindowsComeInInTheUnitTheFileDeclares) {
    // Guards against taking every window as a voltage in ohms over V/I: a chargeability of
    // 9.012171 mV/V over a V/I of 2.5186 ohms came in as 357.8 % instead of 0.901 %. The unit is the
    // one the units row under "#data_start" gives the window's column, else "#TChrg"
    // (chargeabilities, in mV/V), else ohms as the DAS-1 writes them; a value beyond 100 % is no
    // chargeability and is left out.
    const std::string chargeability = textOf(test::fixturePath("ertlab_ip_chargeability.data"));
    const std::string ohms = textOf(test::fixturePath("ertlab_ip_ohms.data"));
    constexpr double Out = NoValue; // missing in the file, or left out
    using Windows = std::vector<std::array<double, 3>>;
    // Per cent by hand from the chargeability file's windows in mV/V: 1500 and -1000.1 mV/V are
    // beyond 100 %, -1000 mV/V is -100 % itself, row 4's second window is "*".
    const Windows fromMilliVolts = {{0.9012171, 0.5204, 0.31}, {-1.25, -0.825, -0.4},   {Out, 8.5, 99.99},
                                    {-100.0, Out, 0.0},        {0.25, 0.175, 0.1},       {Out, 0.33, 0.22}};
    const std::vector<std::string> chargeabilityNotes = {
        "1 of the 6 data rows lack an IP window value",
        "2 IP values are left out: IP window 1 is past any chargeability (100 %) on lines "};
    // Per cent by hand from the ohms file: window over V/I (the first column of numbers), times
    // the IP scale 1000 for mV/V, over 10.
    const Windows fromOhms = {
        {Out, -1318.063 / 1795.30423 * 100, -984.9488 / 1795.30423 * 100},
        {-726.3144 / 2486.06781 * 100, -343.0147 / 2486.06781 * 100, -222.4734 / 2486.06781 * 100},
        {871.5208 / -1483.42708 * 100, 528.7604 / -1483.42708 * 100, 366.8263 / -1483.42708 * 100},
        {Out, -175.3004 / 405.814020 * 100, -105.3447 / 405.814020 * 100},
        {-263.2965 / 660.694006 * 100, -241.5646 / 660.694006 * 100, -197.2318 / 660.694006 * 100},
        {Out, -69.59226 / -102.981296 * 100, 72.99625 / -102.981296 * 100}};
    struct Case {
        const char* what;
        std::string text;
        Windows ip; ///< per cent by row; empty when the IP is left out
        std::vector<std::string> notes;
    };
    const std::string unitsRow = "(mV/V)    (mV/V)    (mV/V)    (mV/V)    (mV/V)    (mV/V)";
    // A units row that stops short of the windows (as the DAS-1 writes it when the windows came
    // later) says nothing of their unit: only "#TChrg" can, and without it the IP is left out with
    // a note, never read as ohms (10 to 60 times off).
    const std::string afterAmplitude = "    (mV/V)    (mV/V)    (mV/V)    (mV/V)    (mV/V)    (mV/V)    (ma)        (Ohms)";
    const std::string afterWindow1 = "    (mV/V)    (mV/V)    (mV/V)    (mV/V)    (ma)        (Ohms)";
    const std::string withoutChargeability = withoutLine(chargeability, "#TChrg");
    const Case cases[] = {
        {"chargeabilities: #TChrg and (mV/V)", chargeability, fromMilliVolts, chargeabilityNotes},
        {"#TChrg without a units row", withoutLine(chargeability, "! num"), fromMilliVolts, chargeabilityNotes},
        // Chargeabilities need no scale: only a voltage in ohms is turned into mV/V by it.
        {"(mV/V) without #TChrg and without an IP scale",
         withoutLine(withoutLine(chargeability, "#TChrg"), "#data_ip_scale"), fromMilliVolts, chargeabilityNotes},
        {"(Ohms) in the units row", ohms, fromOhms,
         {"3 IP values are left out: IP window 1 is past any chargeability (100 %) on lines 91, 94 and 96."}},
        {"a unit word not known", textOf(test::fixturePath("ertlab_ip_unknown_unit.data")), {},
         {"The IP windows of the file are left out: its units row gives window 1 in \"(mV)\", which is neither "
          "(Ohms) nor (mV/V)."}},
        {"a units row short of every window, no #TChrg", editedText(withoutChargeability, afterAmplitude, ""), {},
         {"The IP windows of the file are left out: its units row under #data_start ends before the column of "
          "window 1, and the file does not declare chargeabilities (#TChrg), so the unit of window 1 is unknown."}},
        {"a units row cut after window 1, no #TChrg", editedText(withoutChargeability, afterWindow1, ""), {},
         {"ends before the column of window 2"}},
        {"#TChrg beside a units row short of every window", editedText(chargeability, afterAmplitude, ""),
         fromMilliVolts, chargeabilityNotes},
        {"#TChrg beside windows in (Ohms)", editedText(chargeability, unitsRow, std::string(unitsRow).replace(0, 6, "(Ohms)")),
         {},
         {"The IP windows of the file are left out: it declares chargeabilities (#TChrg), but its units row gives "
          "window 1 in \"(Ohms)\"."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScriptedUi ui;
        ui.answers = {true};
        const ImportResult r = ImportErtlab(bytesOf(c.text), "ip.data", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(r.records, 6);
        std::vector<std::string> notes = c.notes;
        if (const int negative = negativeApparentResistivities(c.text); negative > 0)
            notes.push_back(absoluteNote(negative, 6));
        if (!c.ip.empty()) notes.push_back(WindowsConverted);
        expectNotes(r.notes, notes);
        const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        ASSERT_EQ(back.survey.RawRows.size(), 6u);
        EXPECT_EQ(back.survey.Channels.size(), c.ip.empty() ? 0u : 3u);
        const auto rows = dataColumns(c.text);
        for (std::size_t row = 0; row < 6; ++row) {
            SCOPED_TRACE("row " + std::to_string(row + 1));
            EXPECT_NEAR(back.row(row)[rawcol::Res], std::fabs(std::stod(rows[row][9])), 1e-9);
            if (c.ip.empty()) {
                EXPECT_EQ(back.row(row)[rawcol::Ip], NoValue);
                continue;
            }
            for (std::size_t w = 0; w < 3; ++w) {
                const double expected = c.ip[row][w];
                const double got = back.row(row)[rawcol::Channel0 + 2 * w];
                if (expected == Out) {
                    EXPECT_EQ(got, NoValue) << "window " << w + 1;
                } else {
                    EXPECT_NEAR(got, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << "window " << w + 1;
                }
            }
            // The first window is the datum's chargeability; one left out is none.
            EXPECT_EQ(back.row(row)[rawcol::Ip], back.row(row)[rawcol::Channel0]);
        }
    }
}

TEST(ErtlabImporter, ReadingsOnAnElectrodeWithoutANumericPositionAreLeftOutAndNamed) {
    // Guards against writing such an electrode as "*" and reporting the file as converted: the
    // text data reader then took it for an electrode far away, or refused the whole file.
    {
        SCOPED_TRACE("every reading uses one: the refusal names them");
        // Electrodes 3 and 4 have the words "x" and "y" for x; both readings use them.
        const std::string file = "ertlab_electrode_x_not_a_number.data";
        test::ScriptedUi ui;
        test::expectRefusal(ImportErtlab(test::fileBytes(test::fixturePath(file)), file, ui), file,
                            "it holds fewer than two usable data rows: 2 readings use electrodes whose position is no "
                            "number: electrode 3 of cable c1 (line 5: x \"x\"), electrode 4 of cable c1 (line 6: x \"y\")",
                            "the repro file");
        EXPECT_TRUE(ui.questions.empty());
    }
    // Electrode 5's line is a field short, its y a word; electrode 6 of cable C2 has an x of "1.5.2"
    // and no reading uses it.
    const std::vector<std::string> electrodes = {"c1 1 0 0 0", "c1 2 1 0 -0.5", "c1 3 2 0 0", "c1 4 3 0 0",
                                                 "c1 5 4 North", "C2 6 1.5.2 0 0", "out 1 -100 0 0"};
    const std::vector<std::string> data = {"1 c1 1 c1 4 c1 2 c1 3 12.5", "2 c1 1 out 1 c1 5 c1 3 -7.25",
                                           "3 c1 2 c1 3 c1 4 c1 5 3.5", "4 c1 1 c1 3 c1 2 c1 4 -1.5"};
    test::ScriptedUi ui;
    ui.answers = {false};
    const ImportResult r = ImportErtlab(bytesOf(wordsFile(electrodes, data)), "das.data", ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(r.skippedLines, 2);
    expectNotes(r.notes, {"2 readings use an electrode whose position is no number: electrode 5 of cable c1 (line 8: "
                          "its line does not hold the 5 fields of the electrode block's lines); they are left out.",
                          // Rows 1 and 4 are Wenner rows of positive factor (M 0.5 below the
                          // surface: 0.89 - 0.5 - 0.49 + 1 and 0.89 - 0.33 - 0.89 + 1), so the
                          // negative V/I of row 4 is the one negative apparent resistivity.
                          "1 of the 2 readings has a negative apparent resistivity; their signs are kept."});
    EXPECT_EQ(ui.questions, std::vector<std::string>{test::signQuestion(1, 2)});
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 3u);
    // The remote cable was used by a reading that was left out: B is no remote column.
    EXPECT_EQ(lines[0], "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z sres ");
    EXPECT_EQ(entriesOf(lines[1]), (arofdoubleM{0, 0, 0, 3, 0, 0, 1, 0, -0.5, 2, 0, 0, 12.5}));
    EXPECT_EQ(entriesOf(lines[2]), (arofdoubleM{0, 0, 0, 2, 0, 0, 1, 0, -0.5, 3, 0, 0, -1.5}));
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_EQ(back.survey.RawRows.size(), 2u);
}

TEST(ErtlabImporter, NegativeReadingsAreCountedInTheQuestionAndTheNoteSaysWhatWasDone) {
    // The question counts the negative readings and says what No does; a V/I of 0 is no reading.
    struct Case {
        const char* what;
        std::vector<std::string> values; ///< V/I of the data rows
        bool yes;
        const char* question; ///< none when empty
        const char* note;     ///< none when empty
    };
    const Case cases[] = {
        // Every row is A 1, B 4, M 2, N 3: a Wenner row of positive factor (M 0.5 below the surface:
        // 1/1.118 - 1/2 - 1/2.062 + 1 = 0.91), so a negative V/I is a negative apparent resistivity.
        {"one of three negative, Yes", {"12.5", "-7.25", "3"}, true,
         "1 of 3 readings has a negative apparent resistivity. Use absolute values? (No keeps the signs.)",
         "1 of the 3 readings had a negative apparent resistivity; the readings are imported as absolute values, as "
         "asked."},
        {"one of three negative, No", {"12.5", "-7.25", "3"}, false,
         "1 of 3 readings has a negative apparent resistivity. Use absolute values? (No keeps the signs.)",
         "1 of the 3 readings has a negative apparent resistivity; their signs are kept."},
        // A V/I of 0 is no reading: left out (its note is checked below), and not counted.
        {"a zero beside two negatives", {"-12.5", "0", "-3"}, true,
         "2 of 2 readings have a negative apparent resistivity. Use absolute values? (No keeps the signs.)",
         "2 of the 2 readings had a negative apparent resistivity; the readings are imported as absolute values, as "
         "asked."},
        {"a zero and no negative", {"12.5", "0", "3"}, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows;
        for (const std::string& v : c.values) rows.push_back("1 c1 1 c1 4 c1 2 c1 3 " + v);
        test::ScriptedUi ui;
        ui.answers = {c.yes};
        const ImportResult r = ImportErtlab(bytesOf(wordsFile(Electrodes, rows)), "das.data", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(ui.questions, *c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
        std::vector<std::string> notes;
        std::vector<double> kept;
        for (const std::string& v : c.values)
            if (std::stod(v) != 0.0) kept.push_back(std::stod(v));
        if (kept.size() < c.values.size())
            notes.push_back("1 reading has no value and is left out: the resistance (V/I) is 0 on line 15.");
        if (*c.note) notes.push_back(c.note);
        EXPECT_EQ(r.notes, notes);
        const bool keepSigns = *c.question && !c.yes;
        const std::vector<std::string> lines = linesOf(r.text);
        ASSERT_EQ(lines.size(), kept.size() + 1);
        EXPECT_TRUE(lines[0].ends_with(keepSigns ? " sres " : " res ")) << lines[0];
        for (std::size_t k = 0; k < kept.size(); ++k)
            EXPECT_EQ(entriesOf(lines[k + 1]).back(), keepSigns ? kept[k] : std::fabs(kept[k])) << "row " << k + 1;
        const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_EQ(back.survey.SignedDataAllowed, keepSigns);
    }
}

TEST(ErtlabImporter, Refusals) {
    const std::vector<std::string> twoData = {"1 c1 1 c1 4 c1 2 c1 3 12.5", "2 c1 1 c1 4 c1 2 c1 3 7.25"};
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    std::string noCoordinates = wordsFile(Electrodes, twoData);
    noCoordinates.replace(noCoordinates.find("x(m) y(m) z(m)"), 14, "east north up");
    const Case cases[] = {
        {"no electrode block", joinLines({"#data_start", "1 2 3 4 5"}), "#elec_start"},
        {"no data block", joinLines({"#elec_start", "! cable id x(m) y(m) z(m)", "c1 1 0 0 0", "#elec_end"}),
         "#data_start"},
        {"no coordinate column", noCoordinates, "coordinate column"},
        {"no electrodes", wordsFile({"c1 1"}, twoData), "no electrode"},
        {"an electrode number that is no whole number", wordsFile({"c1 1.5 0 0 0", "c1 2 1 0 0"}, twoData),
         "\"1.5\" on line 4 is no whole number"},
        {"a datum's electrode number that is no whole number",
         wordsFile(Electrodes, {"1 c1 1 c1 4 c1 2 c1 3 12.5", "2 c1 x c1 4 c1 2 c1 3 7.25"}), "\"x\""},
        {"one datum", wordsFile(Electrodes, {"1 c1 1 c1 4 c1 2 c1 3 12.5"}), "data rows"},
    };
    for (const Case& c : cases) {
        test::ScriptedUi ui;
        test::expectRefusal(ImportErtlab(bytesOf(c.text), "das.data", ui), "das.data", c.reason, c.what);
        EXPECT_TRUE(ui.questions.empty()) << c.what;
    }
}

} // namespace
} // namespace qv
