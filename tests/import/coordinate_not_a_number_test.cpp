// Guards every importer against a coordinate spelt as a number that is not finite ("nan", "inf",
// "1e999"): read as no value it made the electrode one at infinity (or left it without a place, or
// moved the numbers after it into its place) without a word. A copy of a real file, or of the
// fixture an importer's tests read, with one coordinate replaced is refused, the refusal naming the
// line and the electrode; the marks a format gives an electrode at infinity still mark one.
#include "tests/import/reader_calls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A namespace of its own: the test programs are built as one unit, where other tests define
// importer wrappers of the same names.
namespace qv::coordinate_not_a_number {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Import = std::function<ImportResult(const Bytes&, const std::string&)>;

using test::Place;
using test::damaged;
using test::nameOf;
using test::pathOf;
using test::present;

using test::readers::quietUi;
using test::readers::syscal;
using test::readers::abem;
using test::readers::agi;
using test::readers::gdd;
using test::readers::geosoft;
using test::readers::gf;
using test::readers::lgm;
using test::readers::res2dinv;
using test::readers::res3dinv;
using test::readers::skala;
using test::readers::smartem;
using test::readers::urf;
using test::readers::ertlab;
using test::readers::tableCsv;
using test::readers::textReader;

/// The data file whose ".trn" topography the damaged file is.
ImportResult agiTrn(const Bytes& b, const std::string&) {
    const std::string data = test::fixturePath("agi_line_ip.stg");
    return ImportAgi(test::fileBytes(data), data, std::span<const std::uint8_t>(b), quietUi());
}
ImportResult urfTrn(const Bytes& b, const std::string&) {
    const std::string data = test::fixturePath("line.urf");
    return ImportUrf(test::fileBytes(data), data, std::span<const std::uint8_t>(b), quietUi());
}

/// Spellings of a number that is not finite, and those with fields that are no number at all.
const std::vector<const char*> NotFinite = {"nan", "inf", "1e999"};
const std::vector<const char*> NoNumber = {"nan", "inf", "1e999", "1.#INF", "0x1p10", "abc", "-1.#IND", "12m"};

// A coordinate spelt as a number that is not finite, or that is no number at all ("1.#INF",
// "0x1p10", a word, an empty field), was read as no value and made the electrode one at infinity:
// the reading turned into a pole arrangement and its apparent resistivity changed, without a word
// (only "nan" and its kin were refused). Every such field is refused, naming the line and the
// electrode; only a format's own marks stand for an electrode at infinity. (The Res2dinv, Res3dinv
// and ERTLab readers, and the topography lists, take a word as no position of their own: NotFinite.)
TEST(CoordinateNotANumber, EveryImporterRefusesItNamingTheLineAndTheElectrode) {
    struct Case {
        Place place;
        Import import;
        const char* refusal; ///< what the refusal says before the field
        std::vector<const char*> values = NoNumber;
        /// The format keeps an empty field in its place (commas or tabs part the fields one by one).
        bool empties = false;
    };
    const Case cases[] = {
        {{"real:syscal/dc-2d_syscal.csv", 2, 4, ","}, syscal, "line 2 gives electrode P1 the x", NoNumber, true},
        {{"real:syscal/ip-2d_syscal.csv", 2, 14, ","}, syscal, "line 2 gives electrode C2 the y", NoNumber, true},
        {{"real:syscal/syscalpro_txt_data_nor.txt", 3, 2, "\t"}, syscal, "line 3 gives electrode C2 the x", NoNumber, true},
        // Blank-separated: a word that is no number joined the cell before it, which this one must not.
        {{"syscal_blanks.txt", 3, 1, " "}, syscal, "line 3 gives electrode C2 the x",
         {"nan", "-Infinity", "1e999", "1.#INF", "0x1p10", "abc"}},
        {{"real:abem_ls_txt/Project2_G7_ABMN_1.txt", 141, 5, "\t"}, abem, "line 141 gives electrode C1 the y", NoNumber, true},
        {{"real:abem_ls_txt/Project2_G7_ABMN_1.txt", 141, 12, "\t"}, abem, "line 141 gives electrode P1 the x", NoNumber, true},
        {{"real:supersting_stg/sting_3D_noIP.stg", 5, 17, ","}, agi, "line 5 gives electrode P1 the z"},
        {{"agi_line_ip.stg", 5, 13, ","}, agi, "line 5 gives electrode P1 the x"},
        {{"real:lgm_tx0/Lippmann_1.tx0", 75, 9, " "}, lgm, "line 75 gives electrode 2 the x"},
        // The last number of an electrode line: left out, the electrode was not listed at all.
        {{"real:lgm_tx0/Lippmann_1.tx0", 75, 11, " "}, lgm, "line 75 gives electrode 2 the z", NoNumber, true},
        // An electrode number that finds no electrode writes one at infinity.
        {{"real:lgm_tx0/Lippmann_1.tx0", 640, 2, " "}, lgm, "line 640 gives electrode B the number"},
        {{"gdd_lines.gdd", 5, 2, "\t"}, gdd, "line 5 gives electrode P1 the x"},
        // The receiver line's number is the y of the potential electrodes.
        {{"gdd_lines.gdd", 6, 5, "\t"}, gdd, "line 6 gives electrode P1 the y"},
        {{"geosoft_pldp.dat", 6, 6, " "}, geosoft, "line 6 gives electrode P1 the y"},
        {{"geosoft_pldp.dat", 6, 1, " "}, geosoft, "line 6 gives electrode C1 the x"},
        {{"gf_survey.3dm", 6, 2, " "}, gf, "line 6 gives electrode P1 the x"},
        // "inf" marks a current electrode at infinity; other spellings of a number do not (a word
        // there makes the row no datum, as the instrument's exports are read).
        {{"gf_survey.3dm", 7, 0, " "}, gf, "line 7 gives electrode C1 the x", {"nan", "-inf", "1e999"}},
        {{"skala_survey.csv", 3, 1, ","}, skala, "line 3 gives electrode C2 the x"},
        {{"skala_survey.csv", 3, 2, ","}, skala, "line 3 gives electrode P1 the x"},
        {{"smartem_a.ip", 7, 7, " "}, smartem, "line 7 gives electrode P1 the y"},
        {{"smartem_a.ip", 7, 0, " "}, smartem, "line 7 gives electrode C1 the x"},
        {{"line.urf", 5, 1, ","}, urf, "line 5 gives electrode 3 the x", NoNumber, true},
        {{"line.urf", 10, 2, ","}, urf, "line 10 gives electrode M the number", NoNumber, true},
        {{"wenner_weights.w3d", 3, 2, " "}, textReader, "Line 3 of wenner_weights.w3d gives electrode P1 the x"},
        {{"table_signed.txt", 3, 2, " "}, test::readers::table, "line 3 gives electrode P1 the x"},
        {{"sheets/table.csv", 3, 2, ","}, tableCsv, "line 3 gives electrode P1 the x", NoNumber, true},
        {{"sheets/table.csv", 3, 5, ","}, tableCsv, "line 3 gives electrode C2 the z", NoNumber, true},
        {{"res2dinv_pole_dipole.dat", 5, 0, " ,"}, res2dinv, "line 5 gives electrode C2 the x", NotFinite},
        {{"res2dinv_pole_dipole.dat", 34, 1, " "}, res2dinv, "line 34 gives the global coordinates the X", NotFinite},
        {{"res3dinv_general.dat", 16, 5, " "}, res3dinv, "line 16 gives electrode P1 the x", NotFinite},
        {{"res3dinv_borehole.dat", 25, 6, " "}, res3dinv, "line 25 gives electrode P1 the z", NotFinite},
        {{"res3dinv_borehole.dat", 17, 1, " "}, res3dinv, "line 17 gives electrode 2 the x", NotFinite},
        {{"res3dinv_borehole.dat", 8, 2, " "}, res3dinv, "line 8 gives the nonuniform grid the position", NotFinite},
        // Topography points: left out, they were passed over or shifted the numbers after them.
        {{"agi_line_ip.trn", 2, 0, ","}, agiTrn, "line 2 gives a topography point the x", NotFinite},
        {{"agi_line_ip.trn", 3, 2, " "}, agiTrn, "line 3 gives a topography point the z", NotFinite},
        {{"line.trn", 2, 1, " ,"}, urfTrn, "line 2 gives a topography point the elevation", NotFinite},
        {{"res2dinv_pole_dipole.dat", 20, 0, " ,"}, res2dinv, "line 20 gives a topography point the x", NotFinite},
        {{"res3dinv_general.dat", 39, 2, " "}, res3dinv, "line 39 gives a topography point the y", NotFinite},
        {{"res3dinv_grid_topography.dat", 35, 2, " "}, res3dinv, "line 35 gives a topography point the z", NotFinite},
    };
    for (const Case& c : cases) {
        const std::string name = nameOf(c.place);
        SCOPED_TRACE(name + " line " + std::to_string(c.place.line) + " field " + std::to_string(c.place.field));
        if (!present(c.place)) continue;
        // The file as it is converts: the refusal is the damaged field's.
        const ImportResult intact = c.import(test::fileBytes(pathOf(c.place)), pathOf(c.place));
        ASSERT_TRUE(intact.error.empty()) << intact.error;
        for (const char* value : c.values) {
            SCOPED_TRACE(value);
            const ImportResult r = c.import(test::bytesOf(damaged(c.place, value)), pathOf(c.place));
            test::expectRefusal(r, name, std::string(c.refusal) + " \"" + value + "\", which is not a number.", value);
        }
        if (!c.empties) continue;
        // "line 5 gives electrode P1 the x" becomes "line 5 gives electrode P1 no x (its field is empty)".
        std::string empty = c.refusal;
        empty.replace(empty.rfind(" the "), 5, " no ");
        const ImportResult r = c.import(test::bytesOf(damaged(c.place, "")), pathOf(c.place));
        test::expectRefusal(r, name, empty + " (its field is empty).", "an empty field");
    }
    // The shared reproducers as they are.
    const std::string text = test::fixturePath("text_p1x_1INF.w3d");
    EXPECT_EQ(textReader(test::fileBytes(text), text).error,
              "Line 3 of text_p1x_1INF.w3d gives electrode P1 the x \"1.#INF\", which is not a number.");
    const std::string smartemFile = test::fixturePath("smartem_c1e_1INF.ip");
    EXPECT_EQ(smartem(test::fileBytes(smartemFile), smartemFile).error,
              "Cannot import smartem_c1e_1INF.ip: line 6 gives electrode C1 the x \"1.#INF\", which is not a number.");
}

// The non-finite check read words with strtod, which stops at a comma, while the value was read
// with the comma as the point: "1,5e999" became an electrode at infinity without a word in every
// reader of blank- or tab-separated words. Spelt with a comma, a number beyond the range is refused
// as with a point, and one below it reads as the same number with a point.
TEST(CoordinateNotANumber, ADecimalCommaReadsAsThePointInTheCheckAndTheValue) {
    struct Case {
        Place place;
        Import import;
        const char* refusal; ///< what the refusal says before the field
    };
    const Case cases[] = {
        {{"real:abem_ls_txt/Project2_G7_ABMN_1.txt", 141, 5, "\t"}, abem, "line 141 gives electrode C1 the y"},
        {{"real:syscal/syscalpro_txt_data_nor.txt", 3, 2, "\t"}, syscal, "line 3 gives electrode C2 the x"},
        {{"syscal_blanks.txt", 3, 1, " "}, syscal, "line 3 gives electrode C2 the x"},
        {{"real:lgm_tx0/Lippmann_1.tx0", 75, 9, " "}, lgm, "line 75 gives electrode 2 the x"},
        {{"smartem_a.ip", 7, 7, " "}, smartem, "line 7 gives electrode P1 the y"},
        {{"geosoft_pldp.dat", 6, 6, " "}, geosoft, "line 6 gives electrode P1 the y"},
        {{"gdd_lines.gdd", 5, 2, "\t"}, gdd, "line 5 gives electrode P1 the x"},
        {{"gf_survey.3dm", 6, 2, " "}, gf, "line 6 gives electrode P1 the x"},
    };
    for (const Case& c : cases) {
        const std::string name = nameOf(c.place);
        SCOPED_TRACE(name + " line " + std::to_string(c.place.line));
        if (!present(c.place)) continue;
        for (const char* value : {"1,5e999", "-1,5e999"}) {
            SCOPED_TRACE(value);
            const ImportResult r = c.import(test::bytesOf(damaged(c.place, value)), pathOf(c.place));
            test::expectRefusal(r, name, std::string(c.refusal) + " \"" + value + "\", which is not a number.", value);
        }
        // Below the range: a finite number, 0 as "1.5e-999" reads.
        const ImportResult comma = c.import(test::bytesOf(damaged(c.place, "1,5e-999")), pathOf(c.place));
        const ImportResult point = c.import(test::bytesOf(damaged(c.place, "1.5e-999")), pathOf(c.place));
        ASSERT_TRUE(point.converted()) << point.error;
        EXPECT_EQ(comma.error, point.error);
        EXPECT_EQ(comma.text, point.text);
    }
    // The shared reproducers as they are.
    const std::string syscalFile = test::fixturePath("syscal_txt_decimal_comma_1e999.txt");
    test::expectRefusal(syscal(test::fileBytes(syscalFile), syscalFile), "syscal_txt_decimal_comma_1e999.txt",
                        "line 3 gives electrode P1 the x \"1,5e999\", which is not a number.", "Syscal");
}

// The largest doubles were written to the converted file rounded up to 1.79769313486232E+0308, read
// back as infinity, and refused naming a line of the converted file and a value the user never
// wrote. The importer refuses them, naming the user's line and text.
TEST(CoordinateNotANumber, ACoordinateTheConvertedFileCannotHoldIsRefusedAsTheUserWroteIt) {
    const std::string file = test::fixturePath("smartem_dblmax_coordinate.ip");
    const ImportResult r = smartem(test::fileBytes(file), file);
    EXPECT_EQ(r.error, "Cannot import smartem_dblmax_coordinate.ip: line 6 gives electrode P2 the y "
                       "\"1.7976931348623157e308\", which is too large (a data file holds at most "
                       "1.79769313486231E+0308).");
    // Res3dinv took it as an electrode "INF m away".
    const std::string res3d = test::fixturePath("res3dinv_dblmax_coordinate.dat");
    EXPECT_EQ(res3dinv(test::fileBytes(res3d), res3d).error,
              "Cannot import res3dinv_dblmax_coordinate.dat: line 16 gives electrode C1 the x \"1.7976931348623157e308\", "
              "which is too large (a data file holds at most 1.79769313486231E+0308).");
    // One step below, the 15 digits written read back within their rounding.
    const Place place{"smartem_dblmax_coordinate.ip", 6, 10, " "};
    const ImportResult below = smartem(test::bytesOf(damaged(place, "1.797693134862314e308")), file);
    ASSERT_TRUE(below.converted()) << below.error;
    EXPECT_NE(below.text.find(" 1.79769313486231E+0308 "), std::string::npos);
}

/// In how many read-back rows electrode `e` (0 to 3: C1, C2, P1, P2) stands at infinity.
int atInfinity(const std::string& text, const std::string& name, int e) {
    const test::ReadBack back = test::readBack(text, name, false);
    EXPECT_TRUE(back.read.ok) << back.read.error;
    static constexpr int slots[] = {rawcol::A, rawcol::B, rawcol::M, rawcol::N};
    int n = 0;
    for (const arofdoubleM& row : back.survey.RawRows)
        n += isNoValue(row[slots[e] + rawcol::X]) || row[slots[e] + rawcol::RemoteMark] == 1.0;
    return n;
}

TEST(CoordinateNotANumber, TheMarksOfAnElectrodeAtInfinityStillMarkOne) {
    struct Case {
        Place place;
        Import import;
        const char* mark;
        int electrode; ///< 0 to 3: C1, C2, P1, P2
    };
    const Case cases[] = {
        {{"real:syscal/dc-2d_syscal.csv", 2, 3, ","}, syscal, "100000", 1},
        {{"gdd_lines.gdd", 5, 1, "\t"}, gdd, "99999", 1},
        {{"geosoft_pldp.dat", 6, 7, " "}, geosoft, "-9999", 3},
        {{"gf_survey.3dm", 6, 1, " "}, gf, "INF", 1},
        {{"skala_survey.csv", 3, 1, ","}, skala, "1e15", 1},
        {{"line.urf", 10, 1, ","}, urf, "-1", 1},
        // The fields reach the text data format as they stand, where "*" is its mark.
        {{"real:abem_ls_txt/Project2_G7_ABMN_1.txt", 141, 8, "\t"}, abem, "*", 1},
        {{"agi_line_ip.stg", 5, 11, ","}, agi, "*", 1},
        {{"table_signed.txt", 3, 1, " "}, test::readers::table, "*", 1},
        {{"sheets/table.csv", 3, 1, ","}, tableCsv, "*", 1},
    };
    for (const Case& c : cases) {
        const std::string name = nameOf(c.place);
        SCOPED_TRACE(name + " line " + std::to_string(c.place.line) + ": " + c.mark);
        if (!present(c.place)) continue;
        const ImportResult intact = c.import(test::fileBytes(pathOf(c.place)), pathOf(c.place));
        const ImportResult marked = c.import(test::bytesOf(damaged(c.place, c.mark)), pathOf(c.place));
        ASSERT_TRUE(intact.converted()) << intact.error;
        ASSERT_TRUE(marked.converted()) << marked.error;
        EXPECT_EQ(marked.records, intact.records);
        EXPECT_EQ(atInfinity(marked.text, "tmp.w3d", c.electrode), atInfinity(intact.text, "tmp.w3d", c.electrode) + 1);
    }
    // The text data format's own "*", in an x and in a y.
    for (const Place& place : {Place{"wenner_weights.w3d", 3, 1, " "}, Place{"text_p1x_1INF.w3d", 3, 2, " "}}) {
        SCOPED_TRACE(place.file);
        EXPECT_EQ(atInfinity(damaged(place, "*"), place.file, static_cast<int>(place.field)), 1);
    }
}

TEST(CoordinateNotANumber, ReadersThatLeaveOutAReadingNameTheFieldInTheirNote) {
    // The ERTLab reader leaves out the readings of an electrode whose position is a word, and the
    // Res2dinv converter a data line whose electrode position is one, each with a note naming the
    // line and the field; neither stands an electrode at infinity. (A number past the range, "nan" or
    // "1e999", refuses the file there as in every reader: the table over the readers holds them.)
    struct Case {
        Place place;
        Import import;
        const char* note; ///< the part of the note before the field
        const char* after;
    };
    const Case cases[] = {
        {{"real:ertlab_data/DAS-1_2D_DC.data", 260, 1, " "}, ertlab, "electrode 2 of cable 009 (line 260: x \"", "\")"},
        {{"real:res2dinv_2d/B52_Gradient7.dat", 16, 5, " "}, res2dinv, "the x of electrode P1 is not a number on line 16 (\"",
         "\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place.file);
        if (!present(c.place)) continue;
        const ImportResult intact = c.import(test::fileBytes(pathOf(c.place)), pathOf(c.place));
        ASSERT_TRUE(intact.converted()) << intact.error;
        for (const char* value : {"x", "TODO", "n/a"}) {
            SCOPED_TRACE(value);
            const ImportResult r = c.import(test::bytesOf(damaged(c.place, value)), pathOf(c.place));
            ASSERT_TRUE(r.converted()) << r.error;
            EXPECT_LT(r.records, intact.records);
            const std::string named = std::string(c.note) + value + c.after;
            EXPECT_TRUE(std::any_of(r.notes.begin(), r.notes.end(),
                                    [&](const std::string& n) { return n.find(named) != std::string::npos; }))
                << named;
        }
    }
}

} // namespace
} // namespace qv::coordinate_not_a_number
