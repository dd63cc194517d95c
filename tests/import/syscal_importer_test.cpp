// Guards the Syscal importer: the real exports of several instruments read back with the record
// counts, positions, resistances and channel times worked out by hand from the files; the signs of
// the readings and the instrument's chargeability against the files' own columns; empty fields
// that keep the columns in place; electrodes at infinity and the readings of the pairs they leave;
// missing and zero readings that give no value instead of arithmetic on the no-value marker; the
// window rules; the notes on what becomes of the chargeability columns; and the refusals.
#include "import/syscal_importer.h"

#include "core/geometric_factors.h"
#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

namespace qv {
namespace {

using namespace std::string_literals;
using test::bytesOf;
using test::entriesOf;
using test::linesOf;
using test::readBack;

/// The conversion of `text` as the file `name`; a question about negative readings is answered
/// No (the signs are kept).
ImportResult importText(const std::string& text, const std::string& name = "field.csv") {
    test::ScriptedUi ui;
    return ImportSyscal(bytesOf(text), name, ui);
}

/// The conversion of the file `path`, the question about negative readings answered `absolute`.
ImportResult importFile(const std::string& path, bool absolute = false) {
    test::ScriptedUi ui;
    ui.answers = {absolute};
    return ImportSyscal(test::fileBytes(path), path, ui);
}

constexpr double Tol = 1e-6;

TEST(SyscalImporter, RealExports) {
    QV_REQUIRE_REALDATA();
    struct Case {
        const char* file;
        std::size_t records;
        double a, b, m, n; // first record's positions (NoValue: none)
        double resistance;
        std::size_t channels;
    };
    const Case cases[] = {
        {"syscal/dc-2d_syscal.csv", 344, 0, 0.5, 0.75, 1.25, -15.50928, 0},
        {"syscal/ip-2d_syscal.csv", 344, 0, 0.5, 0.75, 1.25, -1417.868 / 111.030, 20},
        {"syscal/dc-2d-pole-dipole_syscal.csv", 1151, 380, NoValue, 470, 490, 0.01369973, 20},
        {"syscal/syscal-new-format.csv", 142, 0.75, 1.25, 0, 0.5, -14.696 / 0.752, 0},
        {"syscal/syscalpro_txt_data_nor.txt", 990, 0, 1, 3, 4, -3.906706, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = test::realPath(c.file);
        const ImportResult r = importFile(path);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(r.records, static_cast<int>(c.records));
        EXPECT_EQ(r.skippedLines, 0);
        const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        ASSERT_EQ(back.survey.RawRows.size(), c.records);
        const arofdoubleM& row = back.row(0);
        const double positions[4] = {c.a, c.b, c.m, c.n};
        const int slots[4] = {rawcol::A, rawcol::B, rawcol::M, rawcol::N};
        for (int e = 0; e < 4; ++e) EXPECT_EQ(row[slots[e]], positions[e]) << "electrode " << e;
        // No apparent resistivity of these exports is negative: the readings come in as magnitudes.
        EXPECT_NEAR(row[rawcol::Res], std::fabs(c.resistance), Tol * std::fabs(c.resistance));
        EXPECT_EQ(back.survey.Channels.size(), c.channels);
    }
}

TEST(SyscalImporter, PoleDipoleHasNoB) {
    QV_REQUIRE_REALDATA();
    const std::string path = test::realPath("syscal/dc-2d-pole-dipole_syscal.csv");
    const ImportResult r = importFile(path);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(linesOf(r.text)[2].substr(0, 12), "c1 c2 p1 p2 ") << "C1 is read as the C1 column, not dropped";
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    // B stands at 9999999, at infinity, in every row but one four-electrode datum with B at 590.
    std::vector<double> bs;
    for (const arofdoubleM& row : back.survey.RawRows) {
        ASSERT_NE(row[rawcol::A], NoValue);
        if (row[rawcol::B] != NoValue) bs.push_back(row[rawcol::B]);
    }
    EXPECT_EQ(bs, std::vector<double>{590.0});
}

/// The comma-separated fields of a line of an export, read here without the importer.
std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char ch : line) {
        if (ch == ',') out.emplace_back();
        else out.back() += ch;
    }
    return out;
}

TEST(SyscalImporter, IpWindowsAndChannelTimes) {
    QV_REQUIRE_REALDATA();
    const std::string path = test::realPath("syscal/ip-2d_syscal.csv");
    const ImportResult r = importFile(path);
    ASSERT_TRUE(r.converted()) << r.error;
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    // Mdly 120 ms and twenty windows of 40 ms: centres 0.14 ... 0.90 s.
    ASSERT_EQ(back.survey.Channels.size(), 20u);
    for (int k = 0; k < 20; ++k) {
        EXPECT_NEAR(back.survey.Channels[k].value, 0.14 + 0.04 * k, 1e-9) << k;
        EXPECT_EQ(back.survey.Channels[k].kind, ChannelIpWindow);
    }
    // Each channel keeps its window as the first data row gives it: Mdly, then TM1 ... TM20 in ms.
    const std::vector<std::uint8_t> bytes = test::fileBytes(path);
    const std::vector<std::string> lines = linesOf(std::string(bytes.begin(), bytes.end()));
    const std::vector<std::string> header = csvFields(lines[0]), first = csvFields(lines[1]);
    auto field = [&](const std::string& name) {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i].substr(0, header[i].find_last_not_of(' ') + 1) == name) return std::stod(first[i]) / 1000.0;
        ADD_FAILURE() << "no column " << name;
        return 0.0;
    };
    double start = field("Mdly");
    for (int k = 0; k < 20; ++k) {
        const double width = field("TM" + std::to_string(k + 1));
        EXPECT_NEAR(back.survey.Channels[k].width, width, 1e-15) << k;
        EXPECT_NEAR(back.survey.Channels[k].value - back.survey.Channels[k].width / 2.0, start, 1e-9) << k;
        start += width;
    }
    EXPECT_NEAR(back.row(0)[rawcol::Channel0], -0.152, 1e-12) << "M1 -1.52 mV/V in per cent";
    EXPECT_NEAR(back.row(0)[rawcol::Ip], -0.115, 1e-12);
}

/// An export's header and data rows split here without the importer: commas for ".csv", tabs
/// otherwise (the real ".txt" export); names trimmed, lower-cased and without blanks.
struct ExportTable {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;

    int column(std::initializer_list<const char*> wanted) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            for (const char* w : wanted)
                if (names[i] == w) return static_cast<int>(i);
        ADD_FAILURE() << "no column " << *wanted.begin();
        return 0;
    }
    double number(std::size_t row, int column) const { return std::stod(rows[row][static_cast<std::size_t>(column)]); }
};

ExportTable exportTable(const std::string& path) {
    const std::vector<std::uint8_t> bytes = test::fileBytes(path);
    const char separator = path.ends_with(".csv") ? ',' : '\t';
    auto fields = [separator](const std::string& line) {
        std::vector<std::string> out(1);
        for (char ch : line) {
            if (ch == separator) out.emplace_back();
            else out.back() += ch;
        }
        return out;
    };
    ExportTable t;
    for (const std::string& line : linesOf(std::string(bytes.begin(), bytes.end()))) {
        if (line.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        if (t.names.empty()) {
            for (std::string f : fields(line)) {
                std::erase(f, ' ');
                for (char& ch : f) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                t.names.push_back(f);
            }
        } else {
            t.rows.push_back(fields(line));
        }
    }
    return t;
}

/// The survey of a converted text as the program holds it after an open, each datum's `line` the
/// index of its row in the file.
SurveyState conditionedSurvey(const std::string& text) {
    test::ReadBack back = readBack(text, "tmp.w3d", true);
    EXPECT_TRUE(back.read.ok) << back.read.error;
    SurveyState survey = std::move(back.survey);
    for (std::size_t k = 0; k < survey.RawRows.size(); ++k) survey.RawRows[k][rawcol::Line] = static_cast<double>(k);
    test::QuietSurveyUi ui;
    processfielddata_1(survey, false, true, ui);
    for (elec& e : survey.Electrodes) {
        e.surface = 0.0;
        e.z = -e.depth;
    }
    ComputeGeometricFactors(survey, false, ui);
    return survey;
}

std::string question(int negative, int total) {
    return std::to_string(negative) + " of " + std::to_string(total) + " readings " + (negative == 1 ? "has" : "have") +
           " a negative apparent resistivity. Use absolute values? (No keeps the signs.)";
}

// Guards against the question counting negative V/I, the usual sign of a dipole-dipole reading
// (308 of the 344 readings of a line whose every Rho is positive), and readings the survey leaves
// out: the count is that of the file's own Rho column over the rows whose electrodes do not
// coincide. The fixture is a real line with three readings of reversed sign and one with M on A.
// The pole-dipole export is not among them: its instrument wrote every Rho negative, the K of a
// pole-dipole reading taken with the opposite sign throughout.
TEST(SyscalImporter, TheQuestionCountsNegativeApparentResistivitiesOfTheLoadedReadings) {
    QV_REQUIRE_REALDATA();
    const std::string files[] = {test::realPath("syscal/dc-2d_syscal.csv"), test::realPath("syscal/ip-2d_syscal.csv"),
                                 test::realPath("syscal/syscal-new-format.csv"),
                                 test::realPath("syscal/syscalpro_txt_data_nor.txt"),
                                 test::fixturePath("syscal_negative_rho.csv")};
    for (const std::string& path : files) {
        const ExportTable t = exportTable(path);
        const int rho = t.column({"rho", "rho(ohm.m)"}), v = t.column({"vp", "vmn(mv)"}), i = t.column({"in", "iab(ma)"});
        const int x[4] = {t.column({"spa.1", "xa(m)"}), t.column({"spa.2", "xb(m)"}), t.column({"spa.3", "xm(m)"}),
                          t.column({"spa.4", "xn(m)"})};
        int negative = 0, loaded = 0;
        std::vector<double> readings, rhos;
        for (std::size_t k = 0; k < t.rows.size(); ++k) {
            readings.push_back(t.number(k, v) / t.number(k, i));
            rhos.push_back(t.number(k, rho));
            // The lines are straight: an electrode coincides with another at the same x.
            std::set<double> at;
            for (int e : x) at.insert(t.number(k, e));
            if (at.size() < 4) continue;
            ++loaded;
            negative += rhos.back() < 0.0;
        }
        for (const bool absolute : {false, true}) {
            SCOPED_TRACE(path + (absolute ? ", absolute values" : ", signs kept"));
            test::ScriptedUi ui;
            ui.answers = {absolute};
            const ImportResult r = ImportSyscal(test::fileBytes(path), path, ui);
            ASSERT_TRUE(r.converted()) << r.error;
            const SurveyState survey = conditionedSurvey(r.text);
            if (negative == 0) {
                EXPECT_TRUE(ui.questions.empty()) << ui.questions.front();
                EXPECT_FALSE(survey.SignedDataAllowed);
                continue;
            }
            EXPECT_EQ(ui.questions, std::vector<std::string>{question(negative, loaded)});
            const std::string counted = std::to_string(negative) + " of the " + std::to_string(loaded) + " readings ";
            ASSERT_FALSE(r.notes.empty());
            EXPECT_EQ(r.notes[0], absolute ? counted + "had a negative apparent resistivity; the readings are imported as "
                                                       "absolute values, as asked."
                                           : counted + "have a negative apparent resistivity; their signs are kept.");
            EXPECT_EQ(survey.SignedDataAllowed, !absolute);
            // Kept signs give each datum the sign of the instrument's apparent resistivity; absolute
            // values give every datum its magnitude.
            std::size_t compared = 0;
            int mismatches = 0;
            for (const source& s : survey.Sources)
                for (const datrec& d : s.data) {
                    const auto row = static_cast<std::size_t>(d.line);
                    const double expected = absolute ? std::fabs(readings.at(row)) : readings.at(row);
                    ++compared;
                    const bool sameReading = std::fabs(d.obsRes - expected) <= 1e-12 * std::fabs(expected);
                    const bool sameSign = absolute || (d.obsRes * d.g < 0.0) == (rhos.at(row) < 0.0);
                    if ((!sameReading || !sameSign) && ++mismatches <= 3)
                        ADD_FAILURE() << "row " << row << ": resistance " << d.obsRes << ", factor " << d.g
                                      << ", the file " << readings.at(row) << " and Rho " << rhos.at(row);
                }
            EXPECT_EQ(compared, static_cast<std::size_t>(loaded));
            EXPECT_EQ(mismatches, 0);
        }
    }
}

TEST(SyscalImporter, WhatCannotKeepASignOrHasNoneAsksNothing) {
    // Without a negative reading nothing is asked and "res" is written.
    {
        test::ScriptedUi ui;
        const std::string path = test::fixturePath("syscal_crosshole.csv");
        const ImportResult r = ImportSyscal(test::fileBytes(path), path, ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_TRUE(ui.questions.empty());
        EXPECT_EQ(linesOf(r.text)[0].substr(linesOf(r.text)[0].find(" res ")), " res weight eta_a weightip ");
    }
    // Negative apparent resistivities without V and I cannot keep their signs: nothing is asked, and
    // the note counts them.
    test::ScriptedUi ui;
    const ImportResult r = ImportSyscal(
        bytesOf("Spa.1,Spa.2,Spa.3,Spa.4,Rho,Dev.,a,b\r\n0,1,2,3,-45.5,1,0,0\r\n0,1,3,4,45.5,1,0,0\r\n"
                "0,1,4,5,x,1,0,0\r\n"),
        "f.csv", ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(r.notes, (std::vector<std::string>{"1 reading has no value and is left out: the apparent resistivity "
                                                 "\"Rho\" is not a number on line 4 (\"x\").",
                                                 "1 of the 2 apparent resistivities (Rho) are negative; only their "
                                                 "magnitudes are taken, as the file has no potential and current (Vp "
                                                 "and In) whose sign could be kept."}));
}

// Guards against a reading whose electrode pair the survey exchanges (A or M at infinity, its
// partner placed) keeping the sign it had for the instrument's order: the datum then read
// minus the instrument's apparent resistivity. The fixture's readings are those of a 100 ohm m
// half-space for each row's own electrode order.
TEST(SyscalImporter, AnElectrodeAtInfinityLeavesItsPlaceAndTheReadingTurnsWithIt) {
    const std::string path = test::fixturePath("syscal_at_infinity.csv");
    const ExportTable t = exportTable(path);
    const int rho = t.column({"rho(ohm.m)"}), v = t.column({"vmn(mv)"}), i = t.column({"iab(ma)"});
    const int m = t.column({"m(mv/v)"});
    struct Row {
        int exchanges;        // of A with B and of M with N
        double ax, ay, mx, my; // where A and M stand after them
        bool b, n;            // B and N keep a position
    };
    const Row rows[] = {
        {1, 0, 0, 2, 1.5, false, false}, // M at 9999999: N, at (2, 1.5), takes its place
        {1, 0, 0, 2, 0, false, true},    // A at 100000 (its y 7): B takes its place
        {0, 0, 0, 2, 0, true, true},     // a negative reading of the instrument's own order
        {0, 0, 0, 3, 0, true, true},
        {2, 0, 0, 2, 0, false, false},   // A and M both at infinity: two exchanges, the sign as it was
    };
    ASSERT_EQ(t.rows.size(), std::size(rows));
    {
        // Every Rho is positive, the third row's negative reading that of its geometry: nothing is
        // asked, and each datum takes the magnitude of its reading.
        const bool absolute = true;
        test::ScriptedUi ui;
        const ImportResult r = ImportSyscal(test::fileBytes(path), path, ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_TRUE(ui.questions.empty());
        EXPECT_NE(std::find(r.notes.begin(), r.notes.end(),
                            "In 2 of the rows A stands at infinity or has no position, so B takes its place, and the "
                            "reading its opposite sign."),
                  r.notes.end());
        EXPECT_NE(std::find(r.notes.begin(), r.notes.end(),
                            "In 2 of the rows M stands at infinity or has no position, so N takes its place, and the "
                            "reading its opposite sign."),
                  r.notes.end());

        const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
        ASSERT_EQ(back.survey.RawRows.size(), std::size(rows));
        for (std::size_t k = 0; k < std::size(rows); ++k) {
            SCOPED_TRACE(k);
            const arofdoubleM& raw = back.row(k);
            EXPECT_EQ(raw[rawcol::A + rawcol::X], rows[k].ax);
            EXPECT_EQ(raw[rawcol::A + rawcol::Y], rows[k].ay);
            EXPECT_EQ(raw[rawcol::M + rawcol::X], rows[k].mx);
            EXPECT_EQ(raw[rawcol::M + rawcol::Y], rows[k].my);
            EXPECT_EQ(isNoValue(raw[rawcol::B + rawcol::X]), !rows[k].b);
            EXPECT_EQ(isNoValue(raw[rawcol::N + rawcol::X]), !rows[k].n);
        }

        const SurveyState survey = conditionedSurvey(r.text);
        EXPECT_EQ(survey.SignedDataAllowed, !absolute);
        std::size_t compared = 0;
        for (const source& s : survey.Sources)
            for (const datrec& d : s.data) {
                const auto k = static_cast<std::size_t>(d.line);
                SCOPED_TRACE(k);
                ++compared;
                const double reading = t.number(k, v) / t.number(k, i) * (rows[k].exchanges % 2 ? -1.0 : 1.0);
                EXPECT_NEAR(d.obsRes, absolute ? std::fabs(reading) : reading, 1e-12 * std::fabs(reading));
                // The reading and the geometric factor of the datum's electrodes give the instrument's
                // apparent resistivity, sign and all; the readings carry three decimals.
                EXPECT_NEAR(d.obsRes * d.g, t.number(k, rho), 1e-5 * t.number(k, rho));
                // A ratio of two potentials of the same electrodes turns with neither pair.
                EXPECT_NEAR(d.obsIp, t.number(k, m) / 10.0, 1e-12);
            }
        EXPECT_EQ(compared, std::size(rows));
    }
}

// Guards against the instrument's chargeability being lost among its windows, or a column of
// chargeabilities being converted or left out without a word.
TEST(SyscalImporter, TheInstrumentsChargeabilityIsTheApparentChargeability) {
    QV_REQUIRE_REALDATA();
    const std::string windowsTimed =
        "The IP windows \"M1\" to \"M20\" are imported as IP channels in per cent (mV/V divided by 10), each at "
        "the centre of its window from the delay (Mdly) and the widths (TM).";
    const std::string coleFit =
        "The columns \"Cole Tau\", \"Cole M\" and \"Cole rms\" (the instrument's Cole-Cole fit of the decay) are left "
        "out.";
    struct Case {
        const char* file;
        const char* chargeability;      // the column's name in the note
        std::vector<std::string> more; // the notes on the other chargeability columns
        bool windowsShown = false;     // timed IP windows are what the views show instead of it
    };
    const Case cases[] = {
        {"syscal/ip-2d_syscal.csv", "M", {coleFit, windowsTimed}, true},
        {"syscal/dc-2d-pole-dipole_syscal.csv", "M", {coleFit, windowsTimed}, true},
        {"syscal/syscal-new-format.csv", "M (mV/V)", {}},
        // Windows without widths: the survey could not time them.
        {"syscal/syscalpro_txt_data_nor.txt", "M",
         {"The IP windows \"M1\" to \"M20\" are left out: the file gives no window widths (TM) to time them."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = test::realPath(c.file);
        const ExportTable t = exportTable(path);
        const int m = t.column({"m", "m(mv/v)"});
        const ImportResult r = importFile(path);
        ASSERT_TRUE(r.converted()) << r.error;
        ASSERT_FALSE(r.notes.empty());
        // No Rho of these exports is negative: no note on signs comes first.
        std::vector<std::string> expected{"The chargeability \"" + std::string(c.chargeability) +
                                              "\" is imported as the apparent chargeability in per cent (mV/V "
                                              "divided by 10)" +
                                              (c.windowsShown ? "; the views and the inversion show the IP windows "
                                                                "instead, one channel at a time, the first window at "
                                                                "the start."
                                                              : ".")};
        expected.insert(expected.end(), c.more.begin(), c.more.end());
        EXPECT_EQ(r.notes, expected);

        const SurveyState survey = conditionedSurvey(r.text);
        std::size_t compared = 0;
        int mismatches = 0;
        for (const source& s : survey.Sources)
            for (const datrec& d : s.data) {
                ++compared;
                const double file = t.number(static_cast<std::size_t>(d.line), m) / 10.0;
                if (!(std::fabs(d.obsIp - file) <= 1e-12) && ++mismatches <= 3)
                    ADD_FAILURE() << "row " << d.line << ": chargeability " << d.obsIp << ", the file " << file;
            }
        EXPECT_EQ(compared, t.rows.size());
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(SyscalImporter, EveryChargeabilityColumnIsNamedInTheNotes) {
    struct Case {
        const char* what;
        std::string header, row;
        std::string note;
    };
    std::string late = "Spa.1,Spa.2,Spa.3,Spa.4,Rho,Dev.,Sp", lateRow = "0,1,2,3,45.5,1,0";
    for (int k = 7; k < 20; ++k) late += ",X" + std::to_string(k), lateRow += ",0";
    const Case cases[] = {
        {"M beyond column 20", late + ",M ", lateRow + ",33",
         "The column \"M\" stands beyond the first 20 columns, where the instrument writes no chargeability, so it "
         "is left out."},
        {"a deviation without its chargeability", "Spa.1,Spa.2,Spa.3,Spa.4,Rho,Dev. Rho (%),Dev. M,Sp",
         "0,1,2,3,45.5,1,0.5,0",
         "The column \"Dev. M\" is left out: the file has no chargeability (M) it is the deviation of."},
        {"two window widths", "Spa.1,Spa.2,Spa.3,Spa.4,Rho,TM1,TM2,M1,M2", "0,1,2,3,45.5,20,40,5,4",
         "The IP windows \"M1\" to \"M2\" are left out: the file gives 2 window widths (TM), and at least three are "
         "needed to time them."},
        {"windows timed without a delay", "Spa.1,Spa.2,Spa.3,Spa.4,Rho,TM1,TM2,TM3,M1,M2,M3",
         "0,1,2,3,45.5,20,40,80,5,4,3",
         "The IP windows \"M1\" to \"M3\" are imported as IP channels in per cent (mV/V divided by 10), each at the "
         "centre of its window from the widths (TM), the first starting at 0 (the file has no delay, Mdly)."},
        {"the instrument's own fit", "Spa.1,Spa.2,Spa.3,Spa.4,Rho,Sp,Cole Tau,Cole M", "0,1,2,3,45.5,0,0.1,20",
         "The columns \"Cole Tau\" and \"Cole M\" (the instrument's Cole-Cole fit of the decay) are left out."},
        {"widths that are no numbers", "Spa.1,Spa.2,Spa.3,Spa.4,Rho,TM1,TM2,TM3,M1,M2,M3", "0,1,2,3,45.5,20,x,40,5,4,3",
         "The IP windows \"M1\" to \"M3\" are left out: the window widths (TM) of the first data row are not all "
         "numbers."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScriptedUi ui;
        const ImportResult r = ImportSyscal(bytesOf(c.header + "\r\n" + c.row + "\r\n" + c.row + "\r\n"), "f.csv", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(r.notes, std::vector<std::string>{c.note});
        EXPECT_TRUE(ui.questions.empty());
    }
}

TEST(SyscalImporter, FieldsKeepTheirColumnsAndMissingValuesStayMissing) {
    const std::string path = test::fixturePath("syscal_windows.csv");
    const ImportResult r = importFile(path);
    ASSERT_TRUE(r.converted()) << r.error;
    const auto lines = linesOf(r.text);
    // The zero current's reading has no value: it is left out, and the note names its line.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(r.notes.at(0), "1 reading has no value and is left out: the current \"IAB (mA)\" is 0 on line 5.");
    EXPECT_EQ(r.leftOutReadings, 1);
    // Mdly 20 ms, TM 20, 40 and 80 ms.
    EXPECT_EQ(lines[0], "#chan_time 0.0300 0.0600 0.120");
    EXPECT_EQ(lines[1], "#chan_width 0.02 0.04 0.08 ");
    // The last row's reading is negative, and its sign is kept.
    EXPECT_EQ(lines[2], "c1 c2 p1 p2 sres weight eta_a ipi1 ipi2 ipi3 ");
    struct Row {
        double a, b, res, weight, eta, ip1;
    };
    const Row rows[] = {
        {0, 1, 2.5, DatumWeightFromError(0, 2, 2.5, 0.5), 1.2, 1.4},
        {1, 2, 2.0, NoValue, 1.15, 1.35},     // empty Dev. field: no weight, the columns after it in place
        {3, NoValue, 125.0 / 80.0, DatumWeightFromError(0, 2, 125.0 / 80.0, 2.0), NoValue, 1.25}, // B at 9999999
        {0, 1, -0.5, DatumWeightFromError(0, 2, 0.5, 0.25), 0.9, 1.2},
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const arofdoubleM e = entriesOf(lines[3 + k]);
        ASSERT_EQ(e.size(), 10u);
        const Row& w = rows[k];
        EXPECT_EQ(e[0], w.a);
        EXPECT_EQ(e[1], w.b);
        const double expected[] = {w.res, w.weight, w.eta, w.ip1};
        for (int j = 0; j < 4; ++j) {
            if (expected[j] == NoValue)
                EXPECT_EQ(e[4 + j], NoValue) << j;
            else
                EXPECT_NEAR(e[4 + j], expected[j], 1e-12) << j;
        }
    }
    EXPECT_EQ(readBack(r.text, "tmp.w3d", true).survey.RawRows.size(), 4u);
}

// The cross-hole fixture is a Syscal Pro export in the Prosys column layout (El-array, xA(m) ...
// zN(m), Rho (Ohm.m), Dev. M, M (mV/V), Dev. Rho (%), SP (mV), VMN (mV), IAB (mA)): two vertical
// holes 10 m apart with an electrode every metre from 1 to 12 m depth, written as negative z.

/// The cross-hole export's lines and the survey its conversion reads back as.
struct CrossHole {
    std::vector<std::string> lines;
    test::ReadBack back;
};
CrossHole importCrossHole() {
    const std::string path = test::fixturePath("syscal_crosshole.csv");
    const std::vector<std::uint8_t> bytes = test::fileBytes(path);
    test::ScriptedUi ui;
    const ImportResult r = ImportSyscal(bytes, path, ui);
    EXPECT_TRUE(r.converted()) << r.error;
    CrossHole c{linesOf(std::string(bytes.begin(), bytes.end())), readBack(r.text, "tmp.w3d", true)};
    EXPECT_TRUE(c.back.read.ok) << c.back.read.error;
    return c;
}

TEST(SyscalImporter, CrossHoleElectrodesKeepTheirDepths) {
    // Guards against every electrode height becoming topography: the holes collapsed onto two
    // surface points while the rows were still counted as imported.
    const CrossHole c = importCrossHole();
    const std::vector<std::string>& lines = c.lines;
    const test::ReadBack& back = c.back;
    ASSERT_EQ(back.survey.RawRows.size(), lines.size() - 1) << "every data row is kept";
    const int slots[4] = {rawcol::A, rawcol::B, rawcol::M, rawcol::N};
    for (std::size_t k = 1; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k]);
        const std::vector<std::string> f = csvFields(lines[k]);
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(back.row(k - 1)[slots[e]], std::stod(f[1 + 3 * e]));
            EXPECT_EQ(back.row(k - 1)[slots[e] + rawcol::Depth], std::stod(f[3 + 3 * e]));
        }
    }
    EXPECT_TRUE(back.mesh.TopoPoints.empty());
    EXPECT_EQ(test::electrodeCount(back.survey), 24u);
}

TEST(SyscalImporter, EachWeightComesFromItsOwnDeviation) {
    // Guards against the resistivity weight being taken from "Dev. M", the first column whose
    // name holds "Dev.", when the export gives a deviation per parameter.
    const CrossHole c = importCrossHole();
    const std::vector<std::string>& lines = c.lines;
    const test::ReadBack& back = c.back;
    ASSERT_EQ(back.survey.RawRows.size(), lines.size() - 1);
    // The logarithmic weight of a reading known to within `spread` decades: 0.1 / (0.1 + spread).
    auto weight = [](double value, double lower, double upper) {
        return 0.1 / (0.1 + std::log10(std::fabs(value + upper)) - std::log10(std::fabs(value - lower)));
    };
    for (std::size_t k = 1; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k]);
        const std::vector<std::string> f = csvFields(lines[k]);
        const double devM = std::stod(f[14]), m = std::stod(f[15]), devRho = std::stod(f[16]);
        const double res = std::fabs(std::stod(f[18]) / std::stod(f[19]));
        const arofdoubleM& row = back.row(k - 1);
        // Dev. Rho in per cent of the resistance; Dev. M in mV/V like M.
        EXPECT_NEAR(row[rawcol::Weight], weight(res, res * devRho / 200, res * devRho / 200), 1e-12);
        EXPECT_NEAR(row[rawcol::WeightIp], weight(m, devM / 2, devM / 2), 1e-12);
        EXPECT_NEAR(row[rawcol::Ip], m / 10, 1e-12);
    }
}

TEST(SyscalImporter, ElectrodesAtInfinity) {
    const std::pair<double, bool> cases[] = {{100000, true},   {99999.6, true},  {100000.6, false},
                                             {99999.4, false}, {9999999, true},  {-9999999, true},
                                             {9999998.9, false}, {-100000, false}};
    for (const auto& [x, infinite] : cases) {
        const std::string text = "Spa.1,Spa.2,Spa.3,Spa.4,Rho,Dev.,M,Sp\r\n" + FloatToTextDigits(x, 1, 0) +
                                 ",1,2,3,10,0,0,0\r\n0,1,2,3,10,0,0,0\r\n";
        const ImportResult r = importText(text);
        ASSERT_TRUE(r.converted()) << r.error;
        // A at infinity leaves its place to B.
        const arofdoubleM e = entriesOf(linesOf(r.text)[1]);
        EXPECT_EQ(e[0], infinite ? 1.0 : x) << x;
        EXPECT_EQ(e[1], infinite ? NoValue : 1.0) << x;
    }
}

TEST(SyscalImporter, ColumnRules) {
    // "M" at index 20 or later is no chargeability; "Rho" alone gives "ro_a"; two TM windows give
    // no channel line but their values are still written.
    std::string header = "Spa.1,Spa.2,Spa.3,Spa.4,Rho,Dev.,Sp";
    std::string row = "0,1,2,3,45.5,1,0";
    for (int k = 7; k < 20; ++k) header += ",X" + std::to_string(k), row += ",0";
    header += ",M,TM1,TM2,M1,M2";
    row += ",33,20,40,5,4";
    const ImportResult r = importText(header + "\r\n" + row + "\r\n" + row + "\r\n");
    ASSERT_TRUE(r.converted()) << r.error;
    const auto lines = linesOf(r.text);
    EXPECT_EQ(lines[0], "c1 c2 p1 p2 ro_a weight ipi1 ipi2 ");
    const arofdoubleM e = entriesOf(lines[1]);
    EXPECT_EQ(e[4], 45.5);
    EXPECT_NEAR(e[6], 0.5, 1e-15);

    // Window numbers beyond their tables are left out with a note.
    const ImportResult beyond = importText("Spa.1,Spa.2,Spa.3,Spa.4,Rho,M51,TM31,M2\r\n0,1,2,3,4,5,6,7\r\n0,1,2,3,4,5,6,7\r\n");
    ASSERT_TRUE(beyond.converted()) << beyond.error;
    EXPECT_EQ(linesOf(beyond.text)[0], "c1 c2 p1 p2 ro_a ipi2 ");
    ASSERT_EQ(beyond.notes.size(), 3u);
    EXPECT_NE(beyond.notes[0].find("M51"), std::string::npos) << beyond.notes[0];
    EXPECT_NE(beyond.notes[1].find("TM31"), std::string::npos) << beyond.notes[1];
    EXPECT_EQ(beyond.notes[2], "The IP window \"M2\" is left out: the file gives no window widths (TM) to time them.");
}

TEST(SyscalImporter, BlankSeparatedExportRegroupsItsWords) {
    const std::string path = test::fixturePath("syscal_blanks.txt");
    const ImportResult r = importFile(path);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 6);
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    ASSERT_EQ(back.survey.RawRows.size(), 6u);
    // The fifth row: electrodes 4 .. 7, Vp -140 mV, In 50 mA, M 1.5 mV/V. Every Rho of the file is
    // positive, so nothing is asked and the reading comes in as its magnitude.
    const arofdoubleM& row = back.row(4);
    EXPECT_EQ(row[rawcol::A], 4.0);
    EXPECT_EQ(row[rawcol::N], 7.0);
    EXPECT_NEAR(row[rawcol::Res], 2.8, 1e-12);
    EXPECT_NEAR(row[rawcol::Ip], 0.15, 1e-12);
}

TEST(SyscalImporter, Refusals) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"no header", "a,b,c\r\n1,2,3\r\n", "no header line"},
        {"header on the last line", "x\r\nSpa.1,Spa.2,Spa.3,Spa.4,Rho\r\n", "no data lines"},
        {"no potential electrode column", "Spa.1,Spa.2,Rho,a,b,c,d,e\r\n0,1,2,3,4,5,6,7\r\n", "position column"},
        {"potential without current", "Spa.1,Spa.2,Spa.3,Spa.4,Vp,a,b,c\r\n0,1,2,3,4,5,6,7\r\n", "neither"},
        {"cut last line", "Spa.1,Spa.2,Spa.3,Spa.4,Rho,a,b,c\r\n0,1,2,3,4,5,6,7\r\n0,1,2,3,4,5,6,7\r\n0,1,2", "cut"},
        {"one record", "Spa.1,Spa.2,Spa.3,Spa.4,Rho,a,b,c\r\n0,1,2,3,4,5,6,7\r\n", "fewer than two"},
        {"NUL bytes", "Spa.1,Spa.2,Spa.3,Spa.4,Rho\r\n0,1,\0,3,4\r\n"s, "NUL"},
    };
    for (const Case& c : cases) {
        test::expectRefusal(importText(c.text, "/field/line 7.csv"), "line 7.csv", c.reason, c.what);
    }
}

TEST(SyscalImporter, RowsWithoutPotentialElectrodeAreSkippedAndCounted) {
    const ImportResult r = importText("Spa.1,Spa.2,Spa.3,Spa.4,Rho,a,b,c\r\n0,1,2,3,4,5,6,7\r\n"
                                      "0,1,100000,9999999,4,5,6,7\r\n\r\n0,1,2\r\n1,2,3,4,5,6,7,8\r\n");
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(r.skippedLines, 1) << "the row of electrodes at infinity; not the empty line";
    EXPECT_EQ(r.notes.at(0), "1 reading is left out: its row does not hold the 8 fields of its heading on line 5 (\"0,1,2\").");
}

} // namespace
} // namespace qv
