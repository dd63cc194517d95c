// Guards the ERTLab reader: the real DAS-1 files (which declare their columns and write cable and
// electrode as "009,01") read back with the electrode and record counts, the first electrode's
// position and the V/I values of the files; a file in the header words of older exports; remote
// cables; the question about signed values; and the refusals.
#include "import/ertlab_importer.h"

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

TEST(ErtlabImporter, RealFiles) {
    QV_REQUIRE_REALDATA();
    struct Case {
        const char* file;
        std::size_t electrodes; ///< used by the data (the 2-D block lists 280)
        int records, skipped;
        bool question; ///< some V/I is 0 or negative
        double firstA[3];
        double firstResistance, lastResistance;
    };
    const Case cases[] = {
        {"ertlab_data/DAS-1_2D_DC.data", 56, 925, 35, true, {7, 82.5, 0}, 344.0836, NoValue},
        {"ertlab_data/DAS-1_3D_IPDC.data", 112, 1428, -1, true, {NoValue, 0, 0}, NoValue, 1310.8157},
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
            EXPECT_EQ(r.skippedLines, c.skipped) << "measurements without V/I";
        }
        EXPECT_EQ(ui.questions.size(), c.question ? 1u : 0u);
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
    // An electrode missing from the block gives no position.
    EXPECT_EQ(entriesOf(lines[3]), (arofdoubleM{0, 0, 0, 3, 0, 0, NoValue, NoValue, NoValue, 2, 0, 0, 1.5}));
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    ASSERT_TRUE(back.read.ok) << back.read.error;
}

TEST(ErtlabImporter, SignedValuesQuestion) {
    const std::string text = wordsFile(Electrodes, {"1 c1 1 c1 4 c1 2 c1 3 12.5", "2 c1 1 c1 4 c1 2 c1 3 -7.25"});
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        test::ScriptedUi ui;
        ui.answers = {yes};
        const ImportResult r = ImportErtlab(bytesOf(text), "das.data", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(ui.questions, std::vector<std::string>{"Would you like to use absolute values of resistance "});
        const std::vector<std::string> lines = linesOf(r.text);
        EXPECT_TRUE(lines[0].ends_with(yes ? " res " : " sres "));
        EXPECT_EQ(entriesOf(lines[2]).back(), yes ? 7.25 : -7.25);
        const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_EQ(back.survey.SignedDataAllowed, !yes);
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
