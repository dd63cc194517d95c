// Guards every reader against a value that is lost, or kept past the range, without a word. One
// table over the readers, the roles a field plays (an electrode's coordinate, a reading, a current,
// a weight) and the spellings of a number that is none or lies past the range: a coordinate or a
// weight spelt "nan", "1e999", "1,5e999" or as the largest double is refused naming its line; a
// reading or a current so spelt, or one that makes the apparent resistivity infinite (a current of
// 1e-320), is left out and a note names its line; a current or a potential of 0 gives no value
// either. Below the range, 1e-320 is a number like 0. The readings around the field come in as
// they did. The Syscal export of a real line with its failed readings is checked against its own
// columns.
#include "tests/import/reader_calls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// A namespace of its own: the test programs are built as one unit, where other tests define
// importer wrappers of the same names.
namespace qv::reading_without_value {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Place;

/// What a reader made of a file: whether it took it, its notes, how many readings it gave and
/// what it made of them (the converted text, or the rows the text reader read).
struct Outcome {
    bool converted = false;
    std::string error;
    std::vector<std::string> notes;
    std::size_t readings = 0;
    std::string made;
};
using Read = std::function<Outcome(const Bytes&, const std::string&)>;

Outcome of(const ImportResult& r) {
    return {r.converted(), r.error, r.notes, static_cast<std::size_t>(std::max(r.records, 0)), r.text};
}

namespace call = test::readers;

Outcome syscal(const Bytes& b, const std::string& n) { return of(call::syscal(b, n)); }
Outcome abem(const Bytes& b, const std::string& n) { return of(call::abem(b, n)); }
Outcome agi(const Bytes& b, const std::string& n) { return of(call::agi(b, n)); }
Outcome gdd(const Bytes& b, const std::string& n) { return of(call::gdd(b, n)); }
Outcome geosoft(const Bytes& b, const std::string& n) { return of(call::geosoft(b, n)); }
Outcome gf(const Bytes& b, const std::string& n) { return of(call::gf(b, n)); }
Outcome lgm(const Bytes& b, const std::string& n) { return of(call::lgm(b, n)); }
Outcome skala(const Bytes& b, const std::string& n) { return of(call::skala(b, n)); }
Outcome smartem(const Bytes& b, const std::string& n) { return of(call::smartem(b, n)); }
Outcome urf(const Bytes& b, const std::string& n) { return of(call::urf(b, n)); }
Outcome res2dinv(const Bytes& b, const std::string& n) { return of(call::res2dinv(b, n)); }
Outcome res3dinv(const Bytes& b, const std::string& n) { return of(call::res3dinv(b, n)); }
Outcome ertlab(const Bytes& b, const std::string& n) { return of(call::ertlab(b, n)); }
Outcome table(const Bytes& b, const std::string& n) { return of(call::table(b, n)); }
Outcome tableCsv(const Bytes& b, const std::string& n) { return of(call::tableCsv(b, n)); }
/// The program's own text reader, reading the file under its own name.
Outcome textReader(const Bytes& b, const std::string& n) {
    const test::ReadBack back =
        test::readBack(std::string(b.begin(), b.end()), std::filesystem::path(n).filename().string(), false);
    std::string rows;
    for (const arofdoubleM& row : back.survey.RawRows) {
        for (double v : row) rows += FloatToTextShortest(v) + " ";
        rows += "\n";
    }
    return {back.read.ok, back.read.error, back.read.notes, back.survey.RawRows.size(), rows};
}

/// Whether a note of `o` says `clause` ("the current "In" is 0") of the line `item` ("12", or
/// "12 ("nan")" with the text as the file spells it): "... the current "In" is 0 on lines 7, 12
/// and 30; ...".
bool named(const Outcome& o, const std::string& clause, const std::string& item) {
    for (const std::string& note : o.notes) {
        const std::size_t at = note.find(clause + " on line");
        if (at == std::string::npos) continue;
        const std::size_t start = note.find(' ', at + clause.size() + 4) + 1;
        std::size_t end = note.find("; ", start);
        if (end == std::string::npos) end = note.size() - 1; // the closing "."
        // Items are parted by ", " and " and "; a quoted text may hold a comma of its own.
        std::string items = note.substr(start, end - start);
        for (std::size_t k; (k = items.find(" and ")) != std::string::npos;) items.replace(k, 5, ", ");
        for (std::size_t from = 0;;) {
            const std::size_t to = items.find(", ", from);
            // A row left out for its shape is named with the row quoted.
            const std::string_view named = std::string_view(items).substr(from, to == std::string::npos ? to : to - from);
            if (named == item || named.starts_with(item + " (\"")) return true;
            if (to == std::string::npos) break;
            from = to + 2;
        }
    }
    return false;
}

enum class Role { Coordinate, Reading, Current, Weight, Ip };

struct Case {
    Place place;
    Read read;
    Role role;
    /// Coordinate and weight: what the refusal says before the field ("line 5 gives electrode P1
    /// the x"); reading and current: how the note names the field ("the current "In"").
    const char* name;
    /// Current: how the note names the potential it divides ("the potential "Vp""); none where the
    /// file gives V/I itself and the current divides nothing.
    const char* over = nullptr;
    /// The format parts numbers at commas where the place does not say so: "1,5e999" is two there.
    bool commas = false;
    /// IP value: a value just past any chargeability in the field's own unit (1001 mV/V, 100.5 %),
    /// and the largest within it, which is kept.
    const char* past = nullptr;
    const char* within = nullptr;
};

constexpr const char* Largest = "1.7976931348623157e308";
constexpr const char* Tiny = "1e-320";

/// The answer of `c`'s reader to its field spelt `value`, against the file as it is.
void expectAnswer(const Case& c, const std::string& value) {
    const std::string path = test::pathOf(c.place);
    const Outcome intact = c.read(test::fileBytes(path), path);
    ASSERT_TRUE(intact.converted) << intact.error;
    const Outcome r = c.read(test::bytesOf(test::damaged(c.place, value)), path);
    const bool largest = value == Largest, zero = value == "0";
    if (value == Tiny) {
        // 0, in every role: what the reader makes of the file is what it makes of it with "0" there.
        const Outcome asZero = c.read(test::bytesOf(test::damaged(c.place, "0")), path);
        EXPECT_EQ(r.converted, asZero.converted);
        EXPECT_EQ(r.error, asZero.error);
        EXPECT_EQ(r.notes, asZero.notes);
        EXPECT_EQ(r.made, asZero.made);
        if (c.role == Role::Coordinate || c.role == Role::Weight) {
            EXPECT_TRUE(r.converted) << r.error;
        }
        return;
    }
    if (c.role == Role::Coordinate || c.role == Role::Weight) {
        EXPECT_FALSE(r.converted) << "a " << (c.role == Role::Weight ? "weight" : "coordinate") << " taken";
        EXPECT_NE(r.error.find(test::nameOf(c.place)), std::string::npos) << r.error;
        const std::string field = std::string(c.name) + " \"" + value + "\"";
        const std::string clause = largest ? ", which is too large" : ", which is not a number";
        EXPECT_NE(r.error.find(field), std::string::npos) << field << "\n" << r.error;
        EXPECT_NE(r.error.find(clause), std::string::npos) << clause << "\n" << r.error;
        if (c.role == Role::Weight) {
            EXPECT_NE(r.error.find("column \"weight\""), std::string::npos) << r.error;
        }
        return;
    }
    if (c.role == Role::Ip) {
        // The reading keeps its resistivity; the IP value is left out and named.
        ASSERT_TRUE(r.converted) << r.error;
        EXPECT_EQ(r.readings, intact.readings);
        if (c.within && value == c.within) {
            EXPECT_EQ(r.notes, intact.notes);
            return;
        }
        const bool past = largest || (c.past && value == c.past);
        const std::string clause = std::string(c.name) + (past ? " is past any chargeability (100 %)" : " is not a number");
        const std::string item = std::to_string(c.place.line) + (past ? "" : " (\"" + value + "\")");
        EXPECT_TRUE(named(r, clause, item)) << clause << ", line " << item << "\n" << ::testing::PrintToString(r.notes);
        return;
    }
    // A reading or a current; a current of 0 is no reading's fault where the file gives V/I itself.
    if (zero && c.role == Role::Current && !c.over) {
        ASSERT_TRUE(r.converted) << r.error;
        EXPECT_EQ(r.readings, intact.readings);
        return;
    }
    ASSERT_TRUE(r.converted) << r.error;
    EXPECT_EQ(r.readings, intact.readings - 1);
    const std::string clause = largest ? std::string(c.name) + " is too large"
                               : zero  ? std::string(c.name) + " is 0"
                                       : std::string(c.name) + " is not a number";
    const std::string item = std::to_string(c.place.line) + (largest || zero ? "" : " (\"" + value + "\")");
    EXPECT_TRUE(named(r, clause, item)) << clause << ", line " << item << "\n" << ::testing::PrintToString(r.notes);
}

// One rule for every reader and every role of a field. A coordinate spelt as a number past the
// range made an electrode at infinity, or one "INF m away"; a weight so spelt became 1; a reading
// of the largest double, or a current of 1e-320, made an apparent resistivity of infinity that a
// project kept; a reading spelt as no number was kept without a value, or refused the whole file.
TEST(ReadingWithoutValue, EverySpellingInEveryRoleGetsOneAnswerInEveryReader) {
    using enum Role;
    const Case cases[] = {
        {{"real:syscal/dc-2d_syscal.csv", 2, 4, ","}, syscal, Coordinate, "line 2 gives electrode P1 the x"},
        {{"real:syscal/syscalpro_txt_data_nor.txt", 3, 2, "\t"}, syscal, Coordinate, "line 3 gives electrode C2 the x"},
        {{"real:syscal/dc-2d_syscal.csv", 2, 10, ","}, syscal, Reading, "the potential \"Vp\""},
        {{"real:syscal/dc-2d_syscal.csv", 2, 11, ","}, syscal, Current, "the current \"In\"", "the potential \"Vp\""},
        {{"real:abem_ls_txt/Project2_G7_ABMN_1.txt", 141, 5, "\t"}, abem, Coordinate, "line 141 gives electrode C1 the y"},
        {{"real:abem_ls_txt/Project2_G7_ABMN_1.txt", 141, 28, "\t"}, abem, Reading, "the resistance \"R(Ohm)\""},
        {{"real:supersting_stg/sting_3D_noIP.stg", 5, 17, ","}, agi, Coordinate, "line 5 gives electrode P1 the z"},
        {{"real:supersting_stg/sting_2D_noIP.stg", 5, 4, ","}, agi, Reading, "the resistance (V/I)"},
        {{"gdd_lines.gdd", 5, 2, "\t"}, gdd, Coordinate, "line 5 gives electrode P1 the x"},
        {{"gdd_lines.gdd", 5, 6, "\t"}, gdd, Reading, "the potential \"Vp\""},
        {{"gdd_lines.gdd", 5, 7, "\t"}, gdd, Current, "the current \"In\"", "the potential \"Vp\""},
        {{"geosoft_pldp.dat", 6, 6, " "}, geosoft, Coordinate, "line 6 gives electrode P1 the y"},
        {{"geosoft_pldp.dat", 6, 9, " "}, geosoft, Reading, "the potential \"VP\""},
        {{"geosoft_pldp.dat", 6, 10, " "}, geosoft, Current, "the current \"I\"", "the potential \"VP\""},
        // The electrode numbers times the file's distance are the coordinates.
        {{"gf_survey.3dm", 6, 2, " "}, gf, Coordinate, "line 6 gives electrode P1 the x"},
        {{"gf_survey.3dm", 6, 5, " "}, gf, Reading, "the potential"},
        {{"gf_survey.3dm", 6, 6, " "}, gf, Current, "the current", "the potential"},
        {{"lgm_small.tx0", 5, 9, " "}, lgm, Coordinate, "line 5 gives electrode 2 the x"},
        {{"lgm_small.tx0", 15, 6, " "}, lgm, Reading, "the voltage \"U\""},
        {{"real:lgm_tx0/Lippmann_1.tx0", 640, 6, " "}, lgm, Reading, "the voltage \"U\""},
        {{"lgm_small.tx0", 15, 5, " "}, lgm, Current, "the current \"I\"", "the voltage \"U\""},
        {{"res2dinv_pole_dipole.dat", 9, 0, " ,"}, res2dinv, Coordinate, "line 9 gives the reading the position"},
        {{"real:res2dinv_2d/B52_Gradient7.dat", 16, 5, " "}, res2dinv, Coordinate, "line 16 gives electrode P1 the x",
         nullptr, true},
        {{"res2dinv_pole_dipole.dat", 9, 3, " ,"}, res2dinv, Reading, "the value"},
        {{"res3dinv_general.dat", 16, 5, " "}, res3dinv, Coordinate, "line 16 gives electrode P1 the x", nullptr, true},
        {{"res3dinv_general.dat", 16, 9, " "}, res3dinv, Reading, "the resistance", nullptr, true},
        {{"skala_survey.csv", 3, 1, ","}, skala, Coordinate, "line 3 gives electrode C2 the x"},
        {{"skala_survey.csv", 3, 5, ","}, skala, Reading, "the voltage \"U\""},
        {{"skala_survey.csv", 3, 4, ","}, skala, Current, "the current \"I\"", "the voltage \"U\""},
        {{"smartem_a.ip", 7, 7, " "}, smartem, Coordinate, "line 7 gives electrode P1 the y"},
        {{"smartem_a.ip", 7, 12, " "}, smartem, Reading, "the potential \"vp\""},
        {{"smartem_a.ip", 7, 13, " "}, smartem, Current, "the current", "the potential \"vp\""},
        {{"line.urf", 5, 1, ","}, urf, Coordinate, "line 5 gives electrode 3 the x"},
        {{"line.urf", 10, 4, ","}, urf, Reading, "the resistance (V/I)"},
        // The file gives V/I itself: its current is no divisor.
        {{"line.urf", 10, 5, ","}, urf, Current, "the current"},
        {{"real:ertlab_data/DAS-1_2D_DC.data", 260, 1, " "}, ertlab, Coordinate,
         "line 260 gives electrode 2 of cable 009 the x", nullptr, true},
        {{"real:ertlab_data/DAS-1_2D_DC.data", 355, 6, " "}, ertlab, Reading, "the resistance (V/I)", nullptr, true},
        {{"table_signed.txt", 3, 2, " "}, table, Coordinate, "line 3 gives electrode P1 the x"},
        {{"table_signed.txt", 3, 4, " "}, table, Reading, "the resistance"},
        {{"wenner_weights.w3d", 3, 0, " "}, textReader, Coordinate, "Line 3 of wenner_weights.w3d gives electrode C1 the x"},
        {{"../data/wenner_line.w3d", 3, 4, " "}, textReader, Reading, "the resistance \"res\""},
        {{"wenner_weights.w3d", 3, 4, " "}, textReader, Weight, "Line 3 of wenner_weights.w3d gives the weight"},
        {{"text_roa.w3d", 3, 4, " "}, textReader, Reading, "the apparent resistivity \"ro_a\""},
        {{"sheets/table.csv", 3, 2, ","}, tableCsv, Coordinate, "line 3 gives electrode P1 the x"},
        {{"sheets/table.csv", 3, 8, ","}, tableCsv, Reading, "the apparent resistivity"},
        // IP values, a chargeability or a window of the decay, in the unit of the file: mV/V (divided
        // by 10), per cent, a phase in mrad (its chargeability 2.5 times the phase in degrees), a
        // value over a window of 1 s (times 100).
        {{"real:syscal/dc-2d_syscal.csv", 2, 8, ","}, syscal, Ip, "the chargeability \"M\"", nullptr, false, "1001", "-1000"},
        {{"real:syscal/ip-2d_syscal.csv", 2, 21, ","}, syscal, Ip, "the IP window \"M1\"", nullptr, false, "-1000.5", "1000"},
        {{"real:abem_ls_txt/Project2_G7_ABMN_1.txt", 141, 33, "\t"}, abem, Ip, "the IP window \"IP #1(mV/V)\"", nullptr,
         false, "1001", "1000"},
        {{"agi_line_ip.stg", 5, 20, ","}, agi, Ip, "IP window 1", nullptr, false, "1.01", "-1"},
        {{"gdd_lines.gdd", 6, 10, "\t"}, gdd, Ip, "the IP window \"IP1\"", nullptr, false, "1001", "1000"},
        {{"geosoft_pldp.dat", 6, 12, " "}, geosoft, Ip, "the chargeability \"M\"", nullptr, false, "1001", "1000"},
        {{"gf_survey.3dm", 6, 10, " "}, gf, Ip, "IP window 1", nullptr, false, "100.5", "100"},
        {{"lgm_small.tx0", 15, 9, " "}, lgm, Ip, "the chargeability from the phase \"phi\"", nullptr, false, "698.2",
         "698.1"},
        {{"res2dinv_multiwindow.dat", 14, 10, " ,"}, res2dinv, Ip, "IP window 1", nullptr, false, "1001", "1000"},
        // A phase of 786 mrad is -100 tan(0.786) = -100.0 %.
        {{"res3dinv_general.dat", 16, 11, " "}, res3dinv, Ip, "the IP value", nullptr, true, "786", "785"},
        {{"skala_survey.csv", 3, 7, ","}, skala, Ip, "the chargeability \"M[mV/V]\"", nullptr, false, "1001", "1000"},
        {{"smartem_a.ip", 7, 15, " "}, smartem, Ip, "the IP window \"ch1\"", nullptr, false, "1001", "1000"},
        {{"line.urf", 10, 7, ","}, urf, Ip, "the chargeability", nullptr, false, "1001", "1000"},
        {{"ertlab_ip_chargeability.data", 92, 13, " ,"}, ertlab, Ip, "IP window 1", nullptr, true, "+1001", "+1000"},
        {{"sheets/table.csv", 3, 9, ","}, tableCsv, Ip, "IP window 1", nullptr, false, "1001", "1000"},
        {{"text_eta_dblmax.w3d", 2, 5, " "}, textReader, Ip, "the chargeability \"eta_a\"", nullptr, false, "100.5", "-100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::nameOf(c.place) + " line " + std::to_string(c.place.line) + " field " +
                     std::to_string(c.place.field));
        if (!test::present(c.place)) continue;
        std::vector<const char*> values = {"nan", "1e999", "1,5e999", Largest, Tiny, "0"};
        for (const char* extra : {c.past, c.within})
            if (extra) values.push_back(extra);
        // A word for a reading or a current is no number either; the text data format reads a
        // field that is no number as a reading without a value, as it reads "*".
        if ((c.role == Role::Reading || c.role == Role::Current) && !test::nameOf(c.place).ends_with(".w3d"))
            values.push_back("overload");
        for (const char* value : values) {
            SCOPED_TRACE(value);
            const std::string_view v = value;
            // Where commas part numbers, "1,5e999" is two of them.
            if (v == "1,5e999" && (c.commas || std::string_view(c.place.separators).find(',') != std::string_view::npos))
                continue;
            if (v == "0" && (c.role == Role::Coordinate || c.role == Role::Weight || c.role == Role::Ip)) continue;
            expectAnswer(c, value);
        }
    }
}

// The shared reproducers as they are: a position of 1e-320 made the text reader refuse its file
// ("closer than 1E-06 m" to 0) and the GDD reader keep a subnormal position; a resistance of
// 1e-320 was kept where 0 is left out.
TEST(ReadingWithoutValue, ASubnormalNumberIsReadAs0InTheSharedReproducers) {
    const std::vector<std::uint8_t> p = test::fileBytes(test::fixturePath("text_p1x_1e-320.w3d"));
    const test::ReadBack position = test::readBack(std::string(p.begin(), p.end()), "text_p1x_1e-320.w3d", false);
    ASSERT_TRUE(position.read.ok) << position.read.error;
    ASSERT_GE(position.survey.RawRows.size(), 2u);
    EXPECT_EQ(position.row(1)[rawcol::M + rawcol::X], 0.0);

    const std::string res = test::fixturePath("text_res_1e-320.w3d");
    const Outcome value = textReader(test::fileBytes(res), res);
    ASSERT_TRUE(value.converted) << value.error;
    EXPECT_TRUE(named(value, "the resistance \"res\" is 0", "3")) << ::testing::PrintToString(value.notes);

    const std::string gdd = test::fixturePath("gdd_rx1_1e-320.gdd");
    const ImportResult r = call::gdd(test::fileBytes(gdd), gdd);
    ASSERT_TRUE(r.converted()) << r.error;
    const std::vector<std::string> lines = test::linesOf(r.text);
    // The third data row: line number, then C1, C2 and P1 (Rx1).
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(test::entriesOf(lines[4]).at(3), 0.0) << lines[4];
}

/// The file's text with the field at `p` taken out, with the separator after it: the row is one
/// field short of its heading.
std::string withoutField(const Place& p) {
    std::string text = test::damaged(p, "\x01");
    const std::size_t at = text.find('\x01');
    return text.erase(at, 2);
}

// A data row short of a field was read with the fields after the gap in the wrong columns (ERTLab
// took the deviation for V/I, LGM dU for U, Smartem the current for the potential) or dropped
// without a word (the text reader). It is left out with the readers' note naming its line; the
// other readings come in as they did.
TEST(ReadingWithoutValue, ARowShortOfAFieldIsLeftOutNamingItsLine) {
    struct Case {
        Place place;
        Read read;
        /// Why the note says the reading is left out.
        const char* clause = "a field of its heading is missing";
    };
    const Case cases[] = {
        {{"real:syscal/dc-2d_syscal.csv", 2, 10, ","}, syscal, "fields of its heading"},
        {{"real:syscal/syscalpro_txt_data_nor.txt", 3, 9, "\t"}, syscal, "fields of its heading"},
        // Blanks part the words of its date as they part its fields: the cells are one short.
        {{"syscal_blanks.txt", 3, 8, " "}, syscal, "fields of its heading"},
        {{"real:abem_ls_txt/Project2_G7_ABMN_1.txt", 141, 28, "\t"}, abem, "fields of its heading"},
        {{"real:supersting_stg/sting_2D_noIP.stg", 5, 4, ","}, agi, "fields of most of the file's records"},
        {{"gdd_lines.gdd", 5, 6, "\t"}, gdd, "fields of its heading"},
        {{"geosoft_pldp.dat", 6, 9, " "}, geosoft, "fields of its heading"},
        {{"gf_survey.3dm", 6, 5, " "}, gf, "fields of its heading"},
        {{"lgm_small.tx0", 15, 6, " "}, lgm, "fields of its heading"},
        {{"real:lgm_tx0/Lippmann_1.tx0", 640, 6, " "}, lgm, "fields of its heading"},
        {{"line.urf", 10, 4, ","}, urf, "fields of most of the file's measurements"},
        {{"res2dinv_pole_dipole.dat", 9, 3, " ,"}, res2dinv, "fields of its array type and the file's header"},
        // After the run of 16 lines the importer finds its data by.
        {{"res3dinv_grid_topography.dat", 31, 8, " "}, res3dinv, "fields of its array type and the file's header"},
        {{"skala_survey.csv", 3, 5, ","}, skala, "fields of its heading"},
        {{"smartem_a.ip", 7, 12, " "}, smartem, "fields of its heading"},
        {{"real:ertlab_data/DAS-1_2D_DC.data", 355, 6, " "}, ertlab, "fields of the data block's rows"},
        {{"wenner_weights.w3d", 3, 5, " "}, textReader, "fields of its heading"},
        {{"table_signed.txt", 3, 4, " "}, table, "fields of the table's rows"},
        {{"sheets/table.csv", 3, 8, ","}, tableCsv, "fields of the table's rows"},
    };
    for (const auto& [place, read, clause] : cases) {
        SCOPED_TRACE(test::nameOf(place) + " line " + std::to_string(place.line) + " field " + std::to_string(place.field));
        if (!test::present(place)) continue;
        const std::string path = test::pathOf(place);
        const Outcome intact = read(test::fileBytes(path), path);
        ASSERT_TRUE(intact.converted) << intact.error;
        const Outcome r = read(test::bytesOf(withoutField(place)), path);
        ASSERT_TRUE(r.converted) << r.error;
        EXPECT_EQ(r.readings, intact.readings - 1);
        const std::string item = std::to_string(place.line);
        EXPECT_TRUE(named(r, clause, item) || named(r, clause, item + " (\"8/16/20119:12:33AM\")"))
            << ::testing::PrintToString(r.notes);
    }
    // The shared reproducers as they are.
    struct Repro {
        const char* file;
        Read read;
        std::size_t line;
        const char* clause = "a field of its heading is missing";
    };
    for (const Repro& c : {Repro{"ertlab_reading_vi_missing.data", ertlab, 92, "fields of the data block's rows"}, Repro{"lgm_u_missing.tx0", lgm, 15, "fields of its heading"},
                           Repro{"smartem_vp_missing.ip", smartem, 6, "fields of its heading"},
                           Repro{"text_res_missing.w3d", textReader, 3, "fields of its heading"}}) {
        SCOPED_TRACE(c.file);
        const std::string path = test::fixturePath(c.file);
        const Outcome r = c.read(test::fileBytes(path), path);
        ASSERT_TRUE(r.converted) << r.error;
        EXPECT_TRUE(named(r, c.clause, std::to_string(c.line))) << ::testing::PrintToString(r.notes);
    }
}

// The URF reader took a measurement's numbers in order and passed over a word or an empty field:
// the current took the place of a V/I spelt as a word (100 where the row says nothing), and the
// number after a chargeability spelt as a word became the chargeability. A value field that is no
// number leaves its reading out, named; an error or a chargeability that is no number leaves the
// reading weight 1 or no chargeability, named; a row of a field more is left out, named. The other
// readings keep the resistances of their own rows.
TEST(ReadingWithoutValue, AUrfValueThatIsNoNumberTakesNoOtherFieldsNumber) {
    struct Case {
        std::size_t line, field;
        const char* value;
        /// The note's clause.
        const char* clause;
        bool leftOut = true; ///< else the reading stays without its error or chargeability
        /// What the note quotes of the line; the value when null.
        const char* quoted = nullptr;
    };
    const Case cases[] = {
        {10, 4, "abc", "the resistance (V/I) is not a number"},
        {13, 4, "", "the resistance (V/I) is empty"},
        {10, 5, "abc", "the current is not a number"},
        {12, 6, "n/a", "the error is not a number", false},
        {10, 7, "abc", "the chargeability is not a number", false},
        // A word for the chargeability and a further number after it.
        {10, 7, "abc,9", "its row does not hold the 8 fields of most of the file's measurements", true,
         "1,2,3,4,12.5,100,2,abc,9"},
    };
    const std::string path = test::fixturePath("line.urf");
    const Outcome intact = urf(test::fileBytes(path), path);
    ASSERT_TRUE(intact.converted) << intact.error;
    // The rows as the file gives them: line, V/I, weight (from the error in per cent), chargeability
    // in per cent (mV/V over 10). Lines 11 and 14 hold fewer fields than most and are left out.
    struct Row {
        std::size_t line;
        double res, weight, eta;
    };
    const Row rows[] = {{10, 12.5, std::sqrt(0.98), 0.55}, {12, 8.25, std::sqrt(0.98), 0.3}, {13, 0.5, std::sqrt(0.5), 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + " field " + std::to_string(c.field) + " \"" + c.value + "\"");
        const Outcome r = urf(test::bytesOf(test::damaged({"line.urf", c.line, c.field, ","}, c.value)), path);
        ASSERT_TRUE(r.converted) << r.error;
        // An empty field is named by its line alone.
        const std::string text = c.quoted ? c.quoted : c.value;
        const std::string quoted = text.empty() ? "" : " (\"" + text + "\")";
        EXPECT_TRUE(named(r, c.clause, std::to_string(c.line) + quoted)) << ::testing::PrintToString(r.notes);
        // Each converted record: four x, four z (an electrode lies 0.5 m deep), res, weight, eta_a.
        std::vector<Row> expected;
        for (Row row : rows) {
            if (row.line == c.line && c.leftOut) continue;
            if (row.line == c.line) (c.field == 6 ? row.weight : row.eta) = c.field == 6 ? 1.0 : -1.0;
            expected.push_back(row);
        }
        const std::vector<std::string> lines = test::linesOf(r.made);
        ASSERT_EQ(r.readings, expected.size());
        ASSERT_GE(lines.size(), expected.size() + 1);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const arofdoubleM e = test::entriesOf(lines[k + 1]);
            ASSERT_EQ(e.size(), 11u) << lines[k + 1];
            EXPECT_DOUBLE_EQ(e[8], expected[k].res) << lines[k + 1];
            EXPECT_DOUBLE_EQ(e[9], expected[k].weight) << lines[k + 1];
            if (expected[k].eta < 0)
                EXPECT_TRUE(isNoValue(e[10])) << lines[k + 1];
            else
                EXPECT_DOUBLE_EQ(e[10], expected[k].eta) << lines[k + 1];
        }
    }
}

// The Res3dinv reader took a data line's numbers in order and passed over a word: the error took
// the place of a resistance spelt as a word, a phase the error's, and a word for a coordinate moved
// the value into the electrodes; a word in the first lines of the data broke the run of lines the
// data are found by, and the file was refused without a line named. A value field that is no
// number leaves its reading out, named; an IP value leaves the reading without one and an error
// gives it the weight 1, each named; a coordinate refuses the file naming it. The other readings
// come in as they did.
TEST(ReadingWithoutValue, ARes3dinvDataLineWithAWordIsNotReadShifted) {
    struct Case {
        std::size_t line, field;
        const char* value;
        const char* clause;  ///< of the note leaving the reading out; null: kept or refused
        const char* refusal; ///< null: converted
        /// Kept: the entries of the converted row, counted from its end, that become none (the IP
        /// value 2 and its weight 1, the weight 3), and the note's clause naming the field.
        std::vector<std::size_t> none = {};
        const char* named = nullptr;
    };
    const Case cases[] = {
        {32, 7, "abc", "the resistance is not a number", nullptr},
        {32, 8, "abc", nullptr, nullptr, {3}, "the error estimate is not a number"},
        // Within the lines the data are found by, the first of them too.
        {20, 9, "abc", "the resistance is not a number", nullptr},
        {15, 9, "1.#INF", "the resistance is not a number", nullptr},
        {32, 9, "abc", nullptr, nullptr, {2, 1}, "the IP value is not a number"},
        {32, 5, "abc", nullptr, "line 32 gives electrode P2 the x \"abc\", which is not a number"},
    };
    const std::string path = test::fixturePath("res3dinv_general.dat");
    const Outcome intact = res3dinv(test::fileBytes(path), path);
    ASSERT_TRUE(intact.converted) << intact.error;
    const std::vector<std::string> before = test::linesOf(intact.made);
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + " field " + std::to_string(c.field) + " \"" + c.value + "\"");
        const Outcome r = res3dinv(test::bytesOf(test::damaged({"res3dinv_general.dat", c.line, c.field, " "}, c.value)), path);
        if (c.refusal) {
            EXPECT_FALSE(r.converted);
            EXPECT_NE(r.error.find(c.refusal), std::string::npos) << r.error;
            continue;
        }
        ASSERT_TRUE(r.converted) << r.error;
        const std::vector<std::string> after = test::linesOf(r.made);
        // The first record that differs is the damaged line's; every other stays as it was.
        std::size_t k = 0;
        while (k < after.size() && k < before.size() && after[k] == before[k]) ++k;
        ASSERT_LT(k, before.size());
        if (c.clause) {
            EXPECT_TRUE(named(r, c.clause, std::to_string(c.line) + " (\"" + c.value + "\")"))
                << ::testing::PrintToString(r.notes);
            EXPECT_EQ(r.readings, intact.readings - 1);
            ASSERT_EQ(after.size() + 1, before.size());
            for (std::size_t j = k; j < after.size(); ++j) EXPECT_EQ(after[j], before[j + 1]);
            continue;
        }
        // The field alone is gone: the phase is none, or the weight; the other entries stay.
        EXPECT_EQ(r.readings, intact.readings);
        EXPECT_TRUE(named(r, c.named, std::to_string(c.line) + " (\"" + c.value + "\")")) << ::testing::PrintToString(r.notes);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t j = k + 1; j < after.size(); ++j) EXPECT_EQ(after[j], before[j]);
        const arofdoubleM was = test::entriesOf(before[k]), is = test::entriesOf(after[k]);
        ASSERT_EQ(was.size(), is.size());
        ASSERT_GE(is.size(), 4u);
        for (std::size_t e = 0; e < is.size(); ++e) {
            if (std::find(c.none.begin(), c.none.end(), is.size() - e) == c.none.end()) {
                EXPECT_EQ(is[e], was[e]) << e;
            } else {
                EXPECT_TRUE(isNoValue(is[e])) << e << ": " << after[k];
            }
        }
    }
}

/// The "Vp" and "In" fields of every data row of a Syscal export, read here apart from the reader.
struct SyscalRow {
    std::size_t line; ///< counted from 1
    double vp, in;
};
std::vector<SyscalRow> syscalRows(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    std::vector<std::string> header;
    std::stringstream h(text);
    for (std::string cell; std::getline(h, cell, ',');) header.push_back(cell);
    const auto vp = std::find(header.begin(), header.end(), "Vp") - header.begin();
    const auto current = std::find(header.begin(), header.end(), "In") - header.begin();
    std::vector<SyscalRow> rows;
    for (std::size_t line = 2; std::getline(in, text); ++line) {
        std::vector<std::string> cells;
        std::stringstream row(text);
        for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
        rows.push_back({line, std::stod(cells.at(static_cast<std::size_t>(vp))),
                        std::stod(cells.at(static_cast<std::size_t>(current)))});
    }
    return rows;
}

// The rows of a real Syscal export whose potential or current is 0 loaded without a value and no
// note named them: the status counted them, the sign question did not, and the two saves of the
// survey did not pair. They are left out, the note counts them by cause and names their lines, and
// every reading that comes in is Vp / In of its own row of the file.
TEST(ReadingWithoutValue, TheFailedReadingsOfASyscalExportAreNamedAndTheOthersComeIn) {
    const std::string path = test::fixturePath("syscal_zero_value_readings.csv");
    test::ScriptedUi ui;
    const ImportResult r = ImportSyscal(test::fileBytes(path), path, ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.notes.at(0), "5 readings have no value and are left out: the potential \"Vp\" is 0 on lines 42, 43 "
                             "and 44; the current \"In\" is 0 on lines 45 and 46.");
    EXPECT_EQ(r.leftOutReadings, 5);
    EXPECT_EQ(r.records, 40);
    // A question about signs counts the readings that come in.
    for (const std::string& q : ui.questions) EXPECT_NE(q.find(" of 40 readings "), std::string::npos) << q;

    std::vector<SyscalRow> kept;
    for (const SyscalRow& row : syscalRows(path))
        if (row.vp != 0.0 && row.in != 0.0) kept.push_back(row);
    ASSERT_EQ(kept.size(), 40u);
    const test::ReadBack back = test::readBack(r.text, "tmp.w3d", true);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_TRUE(back.read.notes.empty()) << back.read.notes.front();
    ASSERT_EQ(back.survey.RawRows.size(), kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const double expected = std::fabs(kept[k].vp / kept[k].in);
        EXPECT_NEAR(std::fabs(back.row(k)[rawcol::Res]), expected, 1e-14 * expected) << "line " << kept[k].line;
    }
}

// A file whose readings all lack a value is refused, and the refusal says why the rows are few.
TEST(ReadingWithoutValue, AFileOfReadingsWithoutValueIsRefusedSayingWhy) {
    const ImportResult r = ImportSyscal(test::bytesOf("Spa.1,Spa.2,Spa.3,Spa.4,Vp,In,Sp,Dev.\r\n0,1,2,3,0,100,0,0\r\n"
                                                      "0,1,3,4,12,0,0,0\r\n0,1,4,5,nan,100,0,0\r\n"),
                                        "dead.csv", call::quietUi());
    EXPECT_EQ(r.error, "Cannot import dead.csv: it holds fewer than two usable data rows. 3 readings have no value "
                       "and are left out: the potential \"Vp\" is 0 on line 2; the current \"In\" is 0 on line 3; the "
                       "potential \"Vp\" is not a number on line 4 (\"nan\").");
}

} // namespace
} // namespace qv::reading_without_value
