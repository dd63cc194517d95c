// Guards the Smartem24 reader on hand-made receiver files: three files converted together with
// their list numbers as profiles, the channel times from the first file's start and end lists,
// the question between chargeability and channels, the resistances with their signs or as their
// magnitudes as the user asks, pole-pole and pole-dipole files, channel numbers beyond the table,
// and the refusals by file name.
#include "import/smartem_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::joinLines;
using test::linesOf;
using test::readBack;

constexpr double Tol = 1e-9;

const std::string Columns = "c1e c1n c1z c2e c2n c2z p1e p1n p1z p2e p2n p2z vp curr m ch1 ch2 ch3";

/// A receiver file: its header (start and end times, configuration), the column line as line 5,
/// then the rows.
std::string receiverFile(std::string_view config, std::initializer_list<std::string_view> rows,
                         std::string_view columns = Columns) {
    std::string text = joinLines({"Smartem24 IP data", "TimesStart = 10, 30, 70 ms", "TimesEnd = 30, 70, 150", config, columns});
    for (std::string_view r : rows) text.append(r).append("\r\n");
    return text;
}

struct Files {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<ImportFile> list;
    explicit Files(std::initializer_list<std::pair<std::string, std::string>> files) {
        for (const auto& f : files) bytes.push_back(bytesOf(f.second));
        std::size_t k = 0;
        for (const auto& f : files) list.push_back({bytes[k++], f.first});
    }
};

const char* const Row1 = "0 0 100 30 0 100 10 0 100 20 0 101 50 2 12.5 10 20 30";
const char* const Row2 = "5 0 100 35 0 100 15 0 100 25 0 101 60 3 13.5 11 21 31";

TEST(SmartemImporter, ThreeFilesWithChannels) {
    const Files f{{"a.ip", receiverFile("config = dipole_dipole", {Row1, Row2})},
                  {"b.ip", receiverFile("config = pole_pole", {Row1})},
                  {"c.ip", receiverFile("config = pole_dipole", {Row2})}};
    test::ScriptedUi ui;
    ui.answers = {false}; // the channels
    const ImportResult r = ImportSmartem(f.list, ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Would you like to use chargeability or channel data?"});
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 6u);
    // Start 10, 30, 70 ms and end 30, 70, 150 ms: channels at 0.02, 0.05 and 0.11 s.
    EXPECT_EQ(lines[0], "time_#chann 0.020 0.050 0.11 ");
    EXPECT_EQ(lines[1], "prof c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z res ipi1 ipi2 ipi3 ");
    // "dipole_dipole" holds the letters of "pole_dipole" but keeps its C2.
    test::expectEntries(lines[2], {1, 0, 0, 100, 30, 0, 100, 10, 0, 100, 20, 0, 101, 50.0 / 2 / 1000, 1, 2, 3});
    // pole_pole: no C2 and no P2; pole_dipole: no C2. Profiles from the files' places in the list.
    test::expectEntries(lines[4], {2, 0, 0, 100, NoValue, NoValue, NoValue, 10, 0, 100, NoValue, NoValue, NoValue,
                                   0.025 / 1000 * 1000, 1, 2, 3});
    const arofdoubleM last = entriesOf(lines[5]);
    EXPECT_EQ(last[0], 3);
    EXPECT_EQ(last[4], NoValue);
    EXPECT_EQ(last[10], 25);
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_EQ(back.survey.Channels.size(), 3u);
}

TEST(SmartemImporter, ChargeabilityChosenOrAlone) {
    struct Case {
        const char* what;
        std::string file;
        std::deque<bool> answers;
        std::size_t questions;
    };
    const Case cases[] = {
        {"Yes: the chargeability", receiverFile("config = dipole_dipole", {Row1, Row2}), {true}, 1},
        {"start and end lists of different lengths",
         joinLines({"x", "TimesStart = 10, 30 ms", "TimesEnd = 30, 70, 150", "y", Columns, Row1, Row2}), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Files f{{"a.ip", c.file}};
        test::ScriptedUi ui;
        ui.answers = c.answers;
        const ImportResult r = ImportSmartem(f.list, ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(ui.questions.size(), c.questions);
        const std::vector<std::string> lines = linesOf(r.text);
        ASSERT_EQ(lines.size(), 3u) << "no channel line";
        EXPECT_EQ(lines[0], "prof c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z res eta_a ");
        EXPECT_NEAR(entriesOf(lines[1]).back(), 1.25, Tol);
    }
}

TEST(SmartemImporter, LineColumnAndMissingCoordinates) {
    // A line column gives the profile; without y and z columns the heights are 0; a row short of a
    // field of its heading is left out and named; channel 60 lies beyond the table.
    const Files f{{"a.ip", receiverFile("config = dipole_dipole",
                                        {"7 0 30 10 20 50 2 1 2 3 4 5", "7 5 35 15 25 60 3 1 2 3 4 5", "8 5 35 15 25 60 3 1 2 3 4"},
                                        "line c1e c2e p1e p2e vp curr x1 x2 x3 x4 ch60")}};
    test::ScriptedUi ui;
    const ImportResult r = ImportSmartem(f.list, ui);
    ASSERT_TRUE(r.converted()) << r.error;
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 3u) << "a row of 11 words is no datum";
    EXPECT_EQ(lines[0], "prof c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z res ");
    test::expectEntries(lines[1], {7, 0, 0, 0, 30, 0, 0, 10, 0, 0, 20, 0, 0, 50.0 / 2 / 1000});
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_NE(r.notes[0].find("ch60"), std::string::npos) << r.notes[0];
    EXPECT_EQ(r.notes[1], "1 reading is left out: its row does not hold the 12 fields of its heading on line 8 (\"8 5 35 15 25 60 "
                          "3 1 2 3 4\").");
}

TEST(SmartemImporter, NegativeResistancesKeepTheirSignsUnlessTheUserDropsThem) {
    // Guards against negative readings made positive without a word: Vp / current / 1000 of every
    // row of two files converted together, worked out here from their own "vp" and "curr" fields,
    // read back signed ("sres") when the user keeps the signs and as magnitudes when the user asks
    // for that; one question and one note count the negative ones of both files.
    const std::vector<std::string> names{"smartem_signed.ip", "smartem_a.ip"};
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<ImportFile> list;
    arofdoubleM truth;
    for (const std::string& name : names) {
        bytes.push_back(test::fileBytes(test::fixturePath(name)));
        const std::vector<std::string> fileLines = linesOf(std::string(bytes.back().begin(), bytes.back().end()));
        // The column line is the fifth; vp and curr are its 13th and 14th words.
        ASSERT_TRUE(fileLines[4].find("p2z vp curr") != std::string::npos) << name;
        for (std::size_t k = 5; k < fileLines.size(); ++k) {
            const arofdoubleM w = entriesOf(fileLines[k]);
            truth.push_back(w[12] / w[13] / 1000.0);
        }
    }
    for (std::size_t k = 0; k < names.size(); ++k) list.push_back({bytes[k], names[k]});
    ASSERT_EQ(truth.size(), 7u);
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute values" : "signs kept");
        test::ScriptedUi ui;
        ui.answers = {false, absolute}; // the channels, then the signs
        const ImportResult r = ImportSmartem(list, ui);
        ASSERT_TRUE(r.converted()) << r.error;
        test::expectSignQuestion(ui, r, 3, 7, absolute);
        EXPECT_EQ(linesOf(r.text)[1], std::string("prof c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ") +
                                          (absolute ? "res" : "sres") + " ipi1 ipi2 ipi3 ");
        const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_EQ(back.survey.SignedDataAllowed, !absolute);
        ASSERT_EQ(back.survey.RawRows.size(), truth.size());
        for (std::size_t k = 0; k < truth.size(); ++k)
            EXPECT_NEAR(back.row(k)[rawcol::Res], absolute ? std::fabs(truth[k]) : truth[k], 1e-15) << k;
    }
}

TEST(SmartemImporter, Refusals) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"a second file without column names",
         {{"a.ip", receiverFile("config = dipole_dipole", {Row1, Row2})}, {"b.ip", joinLines({"1 2 3", Row1})}},
         "b.ip", "no line of column names"},
        {"no rows", {{"a.ip", receiverFile("config = dipole_dipole", {})}}, "a.ip", "data rows"},
        {"NUL", {{"a.ip", std::string("c1e p1e\0", 8)}}, "a.ip", "NUL"},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> bytes;
        for (const auto& file : c.files) bytes.push_back(bytesOf(file.second));
        std::vector<ImportFile> list;
        for (std::size_t k = 0; k < bytes.size(); ++k) list.push_back({bytes[k], c.files[k].first});
        test::ScriptedUi ui;
        ui.answers = {false};
        test::expectRefusal(ImportSmartem(list, ui), c.name, c.reason, c.what);
    }
}

} // namespace
} // namespace qv
