// Guards every reader against a reading that loses its value without a word: a current, a voltage
// or a value spelt "nan" or "1e999", a current or a potential of 0. Each reader leaves such a
// reading out, and a note names its line and what the file gives there; the readings around it
// come in as they did. The Syscal export of a real line with its failed readings is checked
// against its own columns.
#include "tests/import/reader_calls.h"

#include <gtest/gtest.h>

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

/// What a reader made of a file: whether it took it, its notes, and how many readings it gave.
struct Outcome {
    bool converted = false;
    std::string error;
    std::vector<std::string> notes;
    std::size_t readings = 0;
};
using Read = std::function<Outcome(const Bytes&, const std::string&)>;

Outcome of(const ImportResult& r) {
    return {r.converted(), r.error, r.notes, static_cast<std::size_t>(std::max(r.records, 0))};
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
Outcome res3dinv(const Bytes& b, const std::string& n) { return of(call::res3dinv(b, n)); }
/// The program's own text reader, reading the file under its own name.
Outcome textReader(const Bytes& b, const std::string& n) {
    const test::ReadBack back =
        test::readBack(std::string(b.begin(), b.end()), std::filesystem::path(n).filename().string(), false);
    return {back.read.ok, back.read.error, back.read.notes, back.survey.RawRows.size()};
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
        std::string items = note.substr(start, end - start);
        for (std::size_t k; (k = items.find(" and ")) != std::string::npos;) items.replace(k, 5, ", ");
        std::stringstream list(items);
        for (std::string one; std::getline(list, one, ',');)
            if ((one.starts_with(' ') ? one.substr(1) : one) == item) return true;
    }
    return false;
}

struct Case {
    Place place;
    Read read;
    const char* quantity; ///< how the note names the field
    bool zero = true;     ///< a 0 there gives the reading no value as well
};

/// The reading of `c` with its field replaced by `value` is left out, the others come in, and a note
/// says `reason` of the line (followed by the text as the file spells it when `quoted`).
void expectLeftOut(const Case& c, const std::string& value, const std::string& reason, bool quoted) {
    const std::string path = test::pathOf(c.place);
    const Outcome intact = c.read(test::fileBytes(path), path);
    ASSERT_TRUE(intact.converted) << intact.error;
    const Outcome r = c.read(test::bytesOf(test::damaged(c.place, value)), path);
    ASSERT_TRUE(r.converted) << r.error;
    EXPECT_EQ(r.readings, intact.readings - 1);
    const std::string clause = std::string(c.quantity) + " " + reason;
    const std::string item = std::to_string(c.place.line) + (quoted ? " (\"" + value + "\")" : "");
    EXPECT_TRUE(named(r, clause, item)) << clause << ", line " << item << "\n" << ::testing::PrintToString(r.notes);
}

// One rule for every reader: a current, a voltage or a value spelt as a number that is not finite,
// or a current or a potential of 0, gives the reading no value; it was kept without one, or refused
// the whole file. It is left out, and the note names its line.
TEST(ReadingWithoutValue, EveryReaderLeavesOutAReadingWithoutValueNamingItsLine) {
    const Case cases[] = {
        {{"real:syscal/dc-2d_syscal.csv", 2, 11, ","}, syscal, "the current \"In\""},
        {{"real:syscal/dc-2d_syscal.csv", 2, 10, ","}, syscal, "the potential \"Vp\""},
        {{"real:supersting_stg/sting_2D_noIP.stg", 5, 4, ","}, agi, "the resistance (V/I)"},
        {{"smartem_a.ip", 7, 13, " "}, smartem, "the current"},
        {{"smartem_a.ip", 7, 12, " "}, smartem, "the potential \"vp\""},
        {{"geosoft_pldp.dat", 6, 10, " "}, geosoft, "the current \"I\""},
        {{"geosoft_pldp.dat", 6, 9, " "}, geosoft, "the potential \"VP\""},
        {{"lgm_small.tx0", 15, 5, " "}, lgm, "the current \"I\""},
        {{"real:lgm_tx0/Lippmann_1.tx0", 640, 6, " "}, lgm, "the voltage \"U\""},
        {{"line.urf", 10, 4, ","}, urf, "the resistance (V/I)"},
        // The file gives V/I itself: its current is no divisor.
        {{"line.urf", 10, 5, ","}, urf, "the current", false},
        {{"../data/wenner_line.w3d", 3, 4, " "}, textReader, "the resistance \"res\""},
        {{"res3dinv_general.dat", 16, 9, " "}, res3dinv, "the resistance"},
        {{"gdd_lines.gdd", 5, 7, "\t"}, gdd, "the current \"In\""},
        {{"gdd_lines.gdd", 5, 6, "\t"}, gdd, "the potential \"Vp\""},
        {{"skala_survey.csv", 3, 5, ","}, skala, "the voltage \"U\""},
        {{"skala_survey.csv", 3, 4, ","}, skala, "the current \"I\""},
        {{"gf_survey.3dm", 6, 6, " "}, gf, "the current"},
        {{"real:abem_ls_txt/Project2_G7_ABMN_1.txt", 141, 28, "\t"}, abem, "the resistance \"R(Ohm)\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::nameOf(c.place) + " line " + std::to_string(c.place.line) + " field " +
                     std::to_string(c.place.field));
        if (!test::present(c.place)) continue;
        for (const char* value : {"nan", "1e999", "0"}) {
            SCOPED_TRACE(value);
            const bool zero = std::string_view(value) == "0";
            if (zero && !c.zero) continue;
            expectLeftOut(c, value, zero ? "is 0" : "is not a number", !zero);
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
