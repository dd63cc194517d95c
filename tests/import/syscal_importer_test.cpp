// Guards the Syscal importer: the real exports of several instruments read back with the record
// counts, positions, resistances and channel times worked out by hand from the files; empty
// fields that keep the columns in place; electrodes at infinity; missing and zero readings that
// give no value instead of arithmetic on the no-value marker; the window rules; and the refusals.
#include "import/syscal_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using namespace std::string_literals;
using test::bytesOf;
using test::entriesOf;
using test::linesOf;
using test::readBack;

ImportResult importText(const std::string& text, const std::string& name = "field.csv") {
    return ImportSyscal(bytesOf(text), name);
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
        const ImportResult r = ImportSyscal(test::fileBytes(path), path);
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
        EXPECT_NEAR(row[rawcol::Res], c.resistance, Tol * std::fabs(c.resistance));
        EXPECT_EQ(back.survey.Channels.size(), c.channels);
    }
}

TEST(SyscalImporter, PoleDipoleHasNoB) {
    QV_REQUIRE_REALDATA();
    const std::string path = test::realPath("syscal/dc-2d-pole-dipole_syscal.csv");
    const ImportResult r = ImportSyscal(test::fileBytes(path), path);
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
    const ImportResult r = ImportSyscal(test::fileBytes(path), path);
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

TEST(SyscalImporter, FieldsKeepTheirColumnsAndMissingValuesStayMissing) {
    const std::string path = test::fixturePath("syscal_windows.csv");
    const ImportResult r = ImportSyscal(test::fileBytes(path), path);
    ASSERT_TRUE(r.converted()) << r.error;
    const auto lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 8u);
    // Mdly 20 ms, TM 20, 40 and 80 ms.
    EXPECT_EQ(lines[0], "#chan_time 0.0300 0.0600 0.120");
    EXPECT_EQ(lines[1], "#chan_width 0.02 0.04 0.08 ");
    EXPECT_EQ(lines[2], "c1 c2 p1 p2 res weight eta_a ipi1 ipi2 ipi3 ");
    struct Row {
        double a, b, res, weight, eta, ip1;
    };
    const Row rows[] = {
        {0, 1, 2.5, DatumWeightFromError(0, 2, 2.5, 0.5), 1.2, 1.4},
        {1, 2, 2.0, NoValue, 1.15, 1.35},     // empty Dev. field: no weight, the columns after it in place
        {2, NoValue, NoValue, NoValue, 1.0, 1.3}, // B at 100000; zero current: no resistance, no weight
        {3, NoValue, 125.0 / 80.0, DatumWeightFromError(0, 2, 125.0 / 80.0, 2.0), NoValue, 1.25}, // B at 9999999
        {0, 1, -0.5, DatumWeightFromError(0, 2, 0.5, 0.25), 0.9, 1.2},
    };
    for (int k = 0; k < 5; ++k) {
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
    EXPECT_EQ(readBack(r.text, "tmp.w3d", true).survey.RawRows.size(), 5u);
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
    const ImportResult r = ImportSyscal(bytes, path);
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
        EXPECT_EQ(entriesOf(linesOf(r.text)[1])[0] == NoValue, infinite) << x;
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
    ASSERT_EQ(beyond.notes.size(), 2u);
    EXPECT_NE(beyond.notes[0].find("M51"), std::string::npos) << beyond.notes[0];
    EXPECT_NE(beyond.notes[1].find("TM31"), std::string::npos) << beyond.notes[1];
}

TEST(SyscalImporter, BlankSeparatedExportRegroupsItsWords) {
    const std::string path = test::fixturePath("syscal_blanks.txt");
    const ImportResult r = ImportSyscal(test::fileBytes(path), path);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 6);
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    ASSERT_EQ(back.survey.RawRows.size(), 6u);
    // The fifth row: electrodes 4 .. 7, Vp -140 mV, In 50 mA, M 1.5 mV/V.
    const arofdoubleM& row = back.row(4);
    EXPECT_EQ(row[rawcol::A], 4.0);
    EXPECT_EQ(row[rawcol::N], 7.0);
    EXPECT_NEAR(row[rawcol::Res], -2.8, 1e-12);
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
    EXPECT_EQ(r.skippedLines, 2) << "the row of electrodes at infinity and the short row; not the empty line";
}

} // namespace
} // namespace qv
