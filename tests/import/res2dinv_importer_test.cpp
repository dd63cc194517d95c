// Guards the Res2dinv converter: the real files read back with the record counts, positions,
// values, weights, chargeabilities, IP weights and topography worked out by hand from them (among
// them the files whose error-estimate lines stand before the data, and a sub-type 15 file with a
// single IP value and its error); the electrode positions of every array type; the IP kinds and
// windows and the notes that name their conversion; IP errors as IP weights; negative values;
// topography, water, remote electrodes and global coordinates; and the files it refuses.
#include "import/res2dinv_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv {
namespace {

using namespace std::string_literals;
using test::bytesOf;
using test::linesOf;
using test::readBack;

constexpr double NV = NoValue;

/// A file of array type `type` (with the extra header lines of types 8, 10 and 11), x-location
/// kind `location`, the data lines (their count is declared) and the trailing lines.
std::string res2dinvFile(int type, int location, const std::vector<std::string>& data, const std::string& ip = "0",
                         const std::vector<std::string>& tail = {"0", "0", "0", "0"}) {
    std::string text = "test line\r\n1.0\r\n" + std::to_string(type) + "\r\n";
    if (type == 8 || type == 10) text += "1.5\r\n";
    if (type == 11) text += "0\r\nType of measurement (0=app.resistivity,1=resistance)\r\n0\r\n";
    int lines = 0;
    for (const std::string& l : data) lines += l.empty() ? 0 : 1;
    text += std::to_string(lines) + "\r\n" + std::to_string(location) + "\r\n" + ip + "\r\n";
    for (const std::string& l : data) text += l + "\r\n";
    for (const std::string& l : tail) text += l + "\r\n";
    return text;
}

ImportResult convert(const std::string& text) { return ImportRes2dinv(bytesOf(text), "line.dat"); }

/// The notes of a file whose error estimates ("Type of error estimate" 0) become weights.
const std::string ErrorsInValueUnit =
    "The error estimates of the file (in the unit of the values) become the weights of the readings (column weight).";
const std::string IpErrorsInValueUnit = "The IP error estimates of the file (in the unit of the values) become the "
                                        "weights of the chargeabilities (column weightip).";

TEST(Res2dinvImporter, RealFiles) {
    QV_REQUIRE_REALDATA();
    struct Case {
        const char* file;
        std::size_t records;
        double c1, c2, p1, p2; // of the first datum
        int valueSlot;
        double value;
        std::size_t topography;
        std::vector<std::string> notes = {}; ///< none without IP, error estimates and negative values
    };
    const Case cases[] = {
        {"res2dinv_2d/data_res2dinv_wenner.dat", 636, 0, 135, 45, 90, rawcol::Res, 96.64675, 72},
        {"res2dinv_2d/res2dinv-dd.dat", 591, 0, 9, 63, 72, rawcol::Roa, 1264.926766, 61},
        {"res2dinv_2d/res2dinv-forward-error.dat", 739, 0, 5, 10, 15, rawcol::Roa, 29.1994, 35, {ErrorsInValueUnit}},
        {"res2dinv_2d/res2dinv-ga.dat", 540, 0, 30, 10, 20, rawcol::Roa, 7366.8, 47},
        {"res2dinv_2d/B52_Gradient7.dat", 294, 0, 18, 2, 4, rawcol::Res, 4.378510, 32,
         {"The chargeabilities of the file (unit \"mV/V\") are divided by 10 for the column eta_a.", ErrorsInValueUnit,
          IpErrorsInValueUnit}},
        {"res2dinv_2d/HOD_DD.dat", 1392, 0, 300, 120, 150, rawcol::Res, 0.807554492051846, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = test::realPath(c.file);
        const ImportResult r = ImportRes2dinv(test::fileBytes(path), path);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(r.records, static_cast<int>(c.records));
        EXPECT_EQ(r.notes, c.notes);
        const test::ReadBack back = readBack(r.text, "line.w2d", false);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        ASSERT_EQ(back.survey.RawRows.size(), c.records);
        const arofdoubleM& row = back.row(0);
        EXPECT_EQ(row[rawcol::A], c.c1);
        EXPECT_EQ(row[rawcol::B], c.c2);
        EXPECT_EQ(row[rawcol::M], c.p1);
        EXPECT_EQ(row[rawcol::N], c.p2);
        EXPECT_NEAR(row[c.valueSlot], c.value, 1e-9 * c.value);
        // Files without their own topography get it from the electrode heights when they are read.
        EXPECT_EQ(back.mesh.TopoPoints.size(), c.topography);
    }
}

TEST(Res2dinvImporter, RealFileDetails) {
    QV_REQUIRE_REALDATA();
    auto read = [](const char* file) {
        const std::string path = test::realPath(file);
        const ImportResult r = ImportRes2dinv(test::fileBytes(path), path);
        EXPECT_TRUE(r.converted()) << r.error;
        return readBack(r.text, "line.w2d", false);
    };
    // 72 electrodes 3 m apart.
    EXPECT_EQ(test::electrodeCount(read("res2dinv_2d/data_res2dinv_wenner.dat").survey), 72u);
    // 61 topography points, the last at x 180 and elevation 114.488.
    const test::ReadBack dd = read("res2dinv_2d/res2dinv-dd.dat");
    ASSERT_EQ(dd.mesh.TopoPoints.size(), 61u);
    EXPECT_EQ(dd.mesh.TopoPoints.back().x, 180.0);
    EXPECT_EQ(dd.mesh.TopoPoints.back().z, 114.488);
    // Errors in the data's unit: weight 1 - 1.57933 / 29.1994.
    EXPECT_NEAR(read("res2dinv_2d/res2dinv-forward-error.dat").row(0)[rawcol::Weight], 0.945912, 1e-6);
    // The 47 electrodes of the general array with their heights are the topography.
    const test::ReadBack ga = read("res2dinv_2d/res2dinv-ga.dat");
    ASSERT_EQ(ga.mesh.TopoPoints.size(), 47u);
    EXPECT_EQ(ga.mesh.TopoPoints[0].z, 13.0);
    // Sub-type 15 with a two-number IP line: one chargeability of 6.440221 mV/V, its IP error
    // 1.637823 mV/V (0.1637823 %) in the weight 1 / (1 + 0.1637823) of the linear IP scale; the
    // 94th datum, -1.080623 mV/V, has an IP error of 11.297607 mV/V: 1 / (1 + 1.1297607).
    const test::ReadBack b52 = read("res2dinv_2d/B52_Gradient7.dat");
    EXPECT_NEAR(b52.row(0)[rawcol::Ip], 0.6440221, 1e-12);
    EXPECT_NEAR(b52.row(0)[rawcol::WeightIp], 0.859267, 1e-6);
    EXPECT_NEAR(b52.row(93)[rawcol::Ip], -0.1080623, 1e-12);
    EXPECT_NEAR(b52.row(93)[rawcol::WeightIp], 0.469536, 1e-6);
}

TEST(Res2dinvImporter, ElectrodePositionsOfEveryArrayType) {
    struct Case {
        int type, location;
        const char* line;
        double c1, c2, p1, p2, value;
    };
    const Case cases[] = {
        {1, 1, "10 2 80.5", 7, 13, 9, 11, 80.5},     {1, 0, "10 2 80.5", 10, 16, 12, 14, 80.5},
        {2, 0, "4 2 50", 4, NV, 6, NV, 50},          {2, 1, "4 2 50", 3, NV, 5, NV, 50},
        {3, 0, "0 9 6 1264.9", 0, 9, 63, 72, 1264.9}, {3, 1, "7.5 5 1 29.2", 0, 5, 10, 15, 29.2},
        {4, 0, "1 1 50", 1, 2, 3, 4, 50},            {5, 1, "3 2 50", 0, 4, 2, 6, 50},
        {6, 0, "5 1 -2 50", 8, NV, 6, 5, 50},        {6, 1, "5 1 2 50", 3.5, NV, 5.5, 6.5, 50},
        {10, 0, "5 1 1 50", 5, NV, 6, 7, 50},        {7, 0, "0 1 2 50", 0, 5, 2, 3, 50},
        {7, 1, "10 1 2 50", 7.5, 12.5, 9.5, 10.5, 50}, {8, 0, "2 1 50", 2, 2, 3, 3, 50},
        {11, 0, "3 0 0 1 0 2 0 50", 0, NV, 1, 2, 50}, {11, 0, "2 0 0 5 0 50", 0, NV, 5, NV, 50},
        {11, 1, "4 0 0 3 0 1 0 2 0 50", 0, 3, 1, 2, 50},
        // Positions are rounded to hundredths, halves to even.
        {1, 0, "0.125 1.0 50", 0.12, 3.12, 1.12, 2.12, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.location) + ": " + c.line);
        const ImportResult r = convert(res2dinvFile(c.type, c.location, {c.line, c.line}));
        ASSERT_TRUE(r.converted()) << r.error;
        const test::ReadBack back = readBack(r.text, "line.w2d", false);
        ASSERT_TRUE(back.read.ok) << back.read.error << r.text;
        const arofdoubleM& row = back.row(0);
        const double expected[4] = {c.c1, c.c2, c.p1, c.p2};
        const int slots[4] = {rawcol::A, rawcol::B, rawcol::M, rawcol::N};
        for (int e = 0; e < 4; ++e) {
            if (expected[e] == NV)
                EXPECT_EQ(row[slots[e]], NV) << e;
            else
                EXPECT_NEAR(row[slots[e]], expected[e], 1e-12) << e;
        }
        EXPECT_EQ(row[rawcol::Roa], c.value);
        if (c.type == 8) {
            EXPECT_EQ(row[rawcol::A + rawcol::Y], 1.5) << "Y0 of the equatorial array";
        }
    }
}

TEST(Res2dinvImporter, DataLineCount) {
    // A zero value is no reading: its datum is left out, named, but counts as a data line; empty
    // lines do not count.
    const ImportResult r = convert(res2dinvFile(1, 0, {"0 1 10", "", "1 1 0", "2 1 12", "", "3 1 13"}));
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 3);
    EXPECT_EQ(r.skippedLines, 0);
    EXPECT_EQ(r.leftOutReadings, 1);
    EXPECT_NE(std::find(r.notes.begin(), r.notes.end(),
                        "1 reading has no value and is left out: the value is 0 on line 9."),
              r.notes.end())
        << ::testing::PrintToString(r.notes);
    // A file that ends before its declared count is refused.
    std::string cut = res2dinvFile(1, 0, {"0 1 10", "1 1 11", "2 1 12"}, "0", {});
    cut.replace(cut.find("\r\n3\r\n"), 5, "\r\n4\r\n");
    const ImportResult refused = convert(cut);
    EXPECT_FALSE(refused.converted());
    EXPECT_NE(refused.error.find("declares 4 data lines but holds only 3"), std::string::npos) << refused.error;
}

TEST(Res2dinvImporter, ErrorEstimatesBeforeTheData) {
    std::string text = res2dinvFile(1, 0, {"0 1 10 1", "1 1 20 1", "2 1 40 10"});
    const std::string ipLine = "\r\n0\r\n0 1 10 1";
    text.replace(text.find(ipLine), ipLine.size(),
                 "\r\n0\r\nError estimate for data present\r\nType of error estimate (0=same unit as data)\r\n1\r\n0 1 10 1");
    const ImportResult r = convert(text);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 3) << "the error lines are no data lines";
    const test::ReadBack back = readBack(r.text, "line.w2d", false);
    // Errors in per cent (kind 1): 1 % of 10, 1 % of 20, 10 % of 40.
    EXPECT_NEAR(back.row(0)[rawcol::Weight], DatumWeightFromPercent(false, 10, 1), 1e-15);
    EXPECT_NEAR(back.row(0)[rawcol::Weight], 0.99, 1e-15);
    EXPECT_NEAR(back.row(2)[rawcol::Weight], 0.9, 1e-15);
}

// Guards against notes that contradict each other: a file whose error column held no number was
// said to have its error estimates "become the weights of the readings" right after the note that
// they were imported without one. Only the estimates that are numbers become weights, counted.
TEST(Res2dinvImporter, ErrorNotesNameOnlyTheEstimatesThatAreNumbers) {
    struct Case {
        const char* name;
        std::vector<std::string> data;
        std::vector<std::string> notes;
        std::vector<double> weights; // independent: 1 % of each value off its weight, 1 where none
    };
    // Each error that is no number is named with its line.
    const auto placeholders = [](int n, const char* lines) {
        return std::to_string(n) + (n == 1 ? " reading weighs 1" : " readings weigh 1") +
               ": the error estimate is not a number on " + lines + ".";
    };
    const Case cases[] = {
        {"all numbers", {"0 1 10 1", "1 1 20 1", "2 1 40 1"},
         {"The error estimates of the file (in per cent of the values) become the weights of the readings (column weight)."},
         {0.99, 0.99, 0.99}},
        {"no number", {"0 1 10 *", "1 1 20 *", "2 1 40 *"},
         {placeholders(3, "lines 10 (\"*\"), 11 (\"*\") and 12 (\"*\")"),
          "No error estimate of the file is a number, so the readings have weight 1."},
         {1, 1, 1}},
        {"mixed", {"0 1 10 1", "1 1 20 *", "2 1 40 1"},
         {placeholders(1, "line 11 (\"*\")"),
          "The error estimates of 2 of the 3 readings are numbers (in per cent of the values) and become their weights "
          "(column weight); the others have weight 1."},
         {0.99, 1, 0.99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = res2dinvFile(1, 0, c.data);
        const std::string ipLine = "\r\n0\r\n" + c.data[0];
        text.replace(text.find(ipLine), ipLine.size(),
                     "\r\n0\r\nError estimate for data present\r\nType of error estimate (0=same unit as data)\r\n1\r\n" +
                         c.data[0]);
        const ImportResult r = convert(text);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(r.notes, c.notes);
        const test::ReadBack back = readBack(r.text, "line.w2d", false);
        ASSERT_EQ(back.survey.RawRows.size(), c.weights.size());
        for (std::size_t k = 0; k < c.weights.size(); ++k)
            EXPECT_NEAR(back.row(static_cast<int>(k))[rawcol::Weight], c.weights[k], 1e-12) << k;
    }
}

TEST(Res2dinvImporter, MultiWindowIp) {
    const std::string path = test::fixturePath("res2dinv_multiwindow.dat");
    const ImportResult r = ImportRes2dinv(test::fileBytes(path), path);
    ASSERT_TRUE(r.converted()) << r.error;
    const test::ReadBack back = readBack(r.text, "slope.w2d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    // Delay 0.1 s, widths 0.2, 0.2, 0.4, 0.4 s: centres 0.2, 0.4, 0.7, 1.1 s.
    const double centres[] = {0.2, 0.4, 0.7, 1.1};
    ASSERT_EQ(back.survey.Channels.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(back.survey.Channels[k].value, centres[k], 1e-12);
    // Windows in mV/V written in per cent.
    const double windows[] = {1.2, 1.0, 0.8, 0.6};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(back.row(0)[rawcol::Channel0 + 2 * k], windows[k], 1e-12);
    // The electrode heights are the topography.
    EXPECT_EQ(back.mesh.TopoPoints.size(), 11u);

    // A parameter line whose last number is below the last centre still gives a channel line: a
    // line of bare numbers would be read as the column header.
    std::string text = test::joinLines({"t", "1", "1", "2", "0", "1", "Chargeability", "mV/V", "4,0.1,0.2,0.2,0.4,0.4,1",
                                        "0 1 50 1 2 3 4", "1 1 60 1 2 3 4", "0", "0", "0", "0"});
    const ImportResult shortTotal = convert(text);
    ASSERT_TRUE(shortTotal.converted()) << shortTotal.error;
    EXPECT_EQ(linesOf(shortTotal.text)[0].substr(0, 11), "#chan_time ");
    // Six numbers are the single value's parameters (a data line then holds the one value).
    text.replace(text.find("4,0.1,0.2,0.2,0.4,0.4,1"), 23, "4,0.1,0.2,0.2,0.4,0.4");
    for (const char* windows : {"50 1 2 3 4", "60 1 2 3 4"}) text.replace(text.find(windows), 10, std::string(windows, 4));
    const ImportResult single = convert(text);
    ASSERT_TRUE(single.converted()) << single.error;
    EXPECT_EQ(linesOf(single.text)[0], "c1 p1 c2 p2 ro_a eta_a ");
}

TEST(Res2dinvImporter, WindowsAndTheirErrorsAreNamedInTheNote) {
    // The windows in mV/V become per cent, and numbers after the windows (their error estimates,
    // which have no column here) are named as left out instead of vanishing without a word.
    const ImportResult r = convert(test::joinLines(
        {"t", "1", "1", "2", "0", "1", "Chargeability", "mV/V", "2,0.1,0.2,0.4,0,0,0",
         "Error estimate for data present", "Type of error estimate (0=same unit as data)", "0",
         "0 1 50 1 12 10 0.5 0.4", "1 1 60 2 11 9", "0", "0", "0"}));
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.notes, (std::vector<std::string>{
                           "The IP windows of the file are divided by 10 (mV/V into per cent) for the columns ipi1 "
                           "to ipi2.",
                           ErrorsInValueUnit,
                           "1 data line holds numbers after the IP windows (IP error estimates); they are left out, and "
                           "the IP windows have weight 1."}));
    const test::ReadBack back = readBack(r.text, "line.w2d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_NEAR(back.row(0)[rawcol::Channel0], 1.2, 1e-12);
    EXPECT_NEAR(back.row(0)[rawcol::Channel0 + 2], 1.0, 1e-12);
    EXPECT_NEAR(back.row(1)[rawcol::Channel0 + 2], 0.9, 1e-12);
}

TEST(Res2dinvImporter, IpErrorsBecomeIpWeights) {
    // Guards against dropping the IP error column: every IP weight was 1 while the file gave an
    // error for each chargeability.
    const std::string path = test::fixturePath("res2dinv_ip_errors.dat");
    const ImportResult r = ImportRes2dinv(test::fileBytes(path), path);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.notes, (std::vector<std::string>{
                           "1 reading weighs 1: the IP error estimate is not a number on line 19 (\"*\").",
                           // The rows' geometric factors are all positive (C1 x, C2 x + 6, P1 and P2 between
                           // them: 1/4 against 1/3 and 1/2), so the one negative value is the one negative
                           // apparent resistivity.
                           "1 of the 6 readings has a negative apparent resistivity; their signs are kept.",
                           "The chargeabilities of the file (unit \"mV/V\") are divided by 10 for the column eta_a.",
                           ErrorsInValueUnit,
                           // Two of the rows below have no IP error that is a number.
                           "The IP error estimates of 4 of the 6 chargeabilities are numbers (in the unit of the "
                           "values) and become their weights (column weightip); the others have weight 1."}));
    const test::ReadBack back = readBack(r.text, "ip.w2d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    ASSERT_EQ(back.survey.RawRows.size(), 6u);
    EXPECT_TRUE(back.survey.SignedDataAllowed);
    struct Row {
        double resistance, weight, ip, ipError; // ip and its error in per cent, from the file's mV/V
        double ipWeight;
    };
    // Resistance weights 1 - error / value; IP weights on the linear scale 1 / (1 + error): an IP
    // of 0 keeps its weight, a missing or unreadable IP error gives 1.
    const Row rows[] = {
        {4.0, 0.99, 0.64, 0.16, 1 / 1.16},   {-2.0, 0.95, 1.2, 0.05, 1 / 1.05},
        {1.5, 0.99, -0.1, 1.1, 1 / 2.1},     {2.5, 0.99, 0.8, NoValue, 1.0},
        {3.0, 0.99, 0.5, NoValue, 1.0},      {0.8, 0.99, 0.0, 0.02, 1 / 1.02},
    };
    for (std::size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const arofdoubleM& row = back.row(k);
        EXPECT_NEAR(row[rawcol::Res], rows[k].resistance, 1e-12);
        EXPECT_NEAR(row[rawcol::Weight], rows[k].weight, 1e-12);
        EXPECT_NEAR(row[rawcol::Ip], rows[k].ip, 1e-12);
        EXPECT_NEAR(row[rawcol::WeightIp], rows[k].ipWeight, 1e-12);
        // The error gate the data views draw from the IP weight spans the file's IP error.
        if (!isNoValue(rows[k].ipError) && rows[k].ip != 0.0) {
            double lower = 0, upper = 0;
            ErrorGateBounds(1, lower, upper, row[rawcol::Ip], row[rawcol::WeightIp], true, false);
            EXPECT_NEAR(upper - lower, rows[k].ipError, 1e-12);
        }
    }

    // Errors in per cent (kind 1): 10 % of 15 mV/V is 0.15 % for the IP, 1 % of 50 for the value.
    const ImportResult percent = convert(test::joinLines(
        {"t", "1", "1", "2", "0", "1", "Chargeability", "mV/V", "0.1,1", "Error estimate for data present",
         "Type of error estimate (0=same unit as data)", "1", "0 1 50 1 15 10", "1 1 60 1 20 0", "0", "0", "0"}));
    ASSERT_TRUE(percent.converted()) << percent.error;
    const test::ReadBack p = readBack(percent.text, "line.w2d", false);
    ASSERT_TRUE(p.read.ok) << p.read.error;
    EXPECT_NEAR(p.row(0)[rawcol::Weight], 0.99, 1e-12);
    EXPECT_NEAR(p.row(0)[rawcol::Ip], 1.5, 1e-12);
    EXPECT_NEAR(p.row(0)[rawcol::WeightIp], 1 / 1.15, 1e-12);
    EXPECT_EQ(p.row(1)[rawcol::WeightIp], 1.0) << "an error of 0";
}

TEST(Res2dinvImporter, NegativeValuesAreNamed) {
    // Guards against negative readings that silently become absolute values: a resistance keeps
    // its sign ("sres"); an apparent resistivity, whose column keeps no sign, is named.
    auto file = [](const char* measurement, const char* second, const char* third = "4 1 0 4 0 2 0 3 0 -12") {
        return test::joinLines({"t", "1", "11", "0", "Type of measurement (0=app.resistivity,1=resistance)",
                                measurement, "3", "0", "0", "4 0 0 3 0 1 0 2 0 10", second, third, "0", "0", "0", "0"});
    };
    struct Case {
        const char* what;
        std::string text;
        const char* valueWord;
        int slot;
        std::vector<std::string> notes;
        bool signedData;
    };
    const Case cases[] = {
        // Wenner rows (C1 x, C2 x + 3, P1 x + 1, P2 x + 2): a positive factor, so both negative
        // resistances are negative apparent resistivities.
        {"resistances", file("1", "4 0 0 3 0 1 0 2 0 -11"), "res", rawcol::Res,
         {"2 of the 3 readings have a negative apparent resistivity; their signs are kept."}, true},
        {"apparent resistivities", file("0", "4 0 0 3 0 1 0 2 0 -11"), "ro_a", rawcol::Roa,
         {"2 of the 3 apparent resistivities are negative in the file; an apparent resistivity keeps no sign, so "
          "they load as absolute values."},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportResult r = convert(c.text);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(linesOf(r.text)[0], std::string("c1 p1 c2 p2 ") + (c.signedData ? "s" : "") + c.valueWord + " ");
        EXPECT_EQ(r.notes, c.notes);
        const test::ReadBack back = readBack(r.text, "line.w2d", false);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_EQ(back.survey.SignedDataAllowed, c.signedData);
        EXPECT_EQ(back.row(1)[c.slot], -11.0);
        EXPECT_EQ(back.row(2)[c.slot], -12.0);
    }
    // Without negative values nothing changes.
    const ImportResult positive = convert(file("1", "4 0 0 3 0 1 0 2 0 11", "4 1 0 4 0 2 0 3 0 12"));
    ASSERT_TRUE(positive.converted()) << positive.error;
    EXPECT_EQ(linesOf(positive.text)[0], "c1 p1 c2 p2 res ");
    EXPECT_TRUE(positive.notes.empty());
}

TEST(Res2dinvImporter, IpKinds) {
    struct Case {
        const char* kind;
        const char* unit;
        double in, out;
        const char* note; ///< what the import's note says of the conversion; none when nothing changes
    };
    const Case cases[] = {
        {"Chargeability", "mV/V", 15, 1.5,
         "The chargeabilities of the file (unit \"mV/V\") are divided by 10 for the column eta_a."},
        {"Chargeability", "MV/V msec", 15, 0.15,
         "The chargeabilities of the file (unit \"MV/V msec\") are divided by 100 for the column eta_a."},
        {"Chargeability", "%", 15, 15, nullptr},
        {"Phase", "mrad", 10, 100 * std::tan(0.01),
         "The IP values of the file are phases in mrad; the chargeabilities (eta_a) are 100 tan(phase / 1000)."},
        {"Metal factor", "", 5, 5 / (2 * std::numbers::pi * 1e5),
         "The IP values of the file are metal factors; the chargeabilities (eta_a) are the metal factors divided by "
         "2 pi times 10^5."},
        {"Percent frequency effect", "%", 3.5, 3.5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.unit);
        const ImportResult r = convert(test::joinLines({"t", "1", "1", "2", "0", "1", c.kind, c.unit, "0.1,1",
                                                        ("0 1 50 " + std::to_string(c.in)).c_str(), "1 1 60 1", "0"}));
        ASSERT_TRUE(r.converted()) << c.kind << ": " << r.error;
        const test::ReadBack back = readBack(r.text, "line.w2d", false);
        EXPECT_NEAR(back.row(0)[rawcol::Ip], c.out, 1e-12 * std::fabs(c.out)) << c.kind << " " << c.unit;
        EXPECT_EQ(r.notes, c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
    }
    EXPECT_NEAR(100 * std::tan(0.01), 1.000033, 1e-6);

    // IP on the line after each datum.
    const ImportResult nextLine = convert(
        test::joinLines({"t", "1", "1", "2", "0", "1", "Chargeability", "mV/V", "0.1,1", "0 1 50", "25", "1 1 60", "5", "0"}));
    ASSERT_TRUE(nextLine.converted()) << nextLine.error;
    EXPECT_NEAR(readBack(nextLine.text, "line.w2d", false).row(0)[rawcol::Ip], 2.5, 1e-15);

    // A kind it does not know drops the IP values, with a note.
    const ImportResult unknown =
        convert(test::joinLines({"t", "1", "1", "2", "0", "1", "Decay", "ms", "0.1,1", "0 1 50 3", "1 1 60 4", "0"}));
    ASSERT_TRUE(unknown.converted()) << unknown.error;
    EXPECT_EQ(linesOf(unknown.text)[0], "c1 p1 c2 p2 ro_a ");
    EXPECT_EQ(unknown.notes.size(), 1u);
}

TEST(Res2dinvImporter, RemoteElectrodeTopographyWaterAndGlobalPoints) {
    const std::string path = test::fixturePath("res2dinv_pole_dipole.dat");
    const ImportResult r = ImportRes2dinv(test::fileBytes(path), path);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 6);
    EXPECT_EQ(r.skippedLines, 0);
    EXPECT_EQ(r.leftOutReadings, 1) << "the datum of value 0";
    EXPECT_EQ(r.notes.at(0), "1 reading has no value and is left out: the value is 0 on line 15.");
    const auto lines = linesOf(r.text);
    EXPECT_EQ(lines[0], "c1 p1 *c2x c2y p2 ro_a ");
    EXPECT_EQ(lines[1], "geocoord 500000 6000000 500020 6000015");
    EXPECT_EQ(r.text.find('#'), std::string::npos) << "the shift moves the topography; no mark, no extra point";

    const test::ReadBack back = readBack(r.text, "pd.w2d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    const arofdoubleM& first = back.row(0);
    EXPECT_EQ(first[rawcol::B], -100.0) << "the remote C2";
    EXPECT_EQ(first[rawcol::B + rawcol::RemoteMark], 1.0);
    // The first electrode (position 0) stands at the second topography point (x 14).
    const double xs[] = {-4, 0, 4, 8}, zs[] = {101, 100.5, 100, 99};
    ASSERT_EQ(back.mesh.TopoPoints.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(back.mesh.TopoPoints[k].x, xs[k]);
        EXPECT_EQ(back.mesh.TopoPoints[k].z, zs[k]);
    }
    // Water level 98 (as a depth once read) and resistivity 25.5.
    ASSERT_EQ(back.survey.WaterParams.size(), 3u);
    EXPECT_EQ(back.survey.WaterParams[0], -98.0);
    EXPECT_EQ(back.survey.WaterParams[1], 25.5);
}

TEST(Res2dinvImporter, TopographyListRules) {
    // A second point within 1e-5 of the first is not kept; a single point writes no block.
    const ImportResult twins =
        convert(res2dinvFile(1, 0, {"0 1 10", "1 1 11"}, "0", {"1", "3", "0,100", "0.000001,101", "5,102", "0", "0", "0"}));
    ASSERT_TRUE(twins.converted()) << twins.error;
    const test::ReadBack back = readBack(twins.text, "line.w2d", false);
    ASSERT_EQ(back.mesh.TopoPoints.size(), 2u);
    EXPECT_EQ(back.mesh.TopoPoints[1].x, 5.0);
    const ImportResult single = convert(res2dinvFile(1, 0, {"0 1 10", "1 1 11"}, "0", {"1", "1", "0,100", "0", "0", "0"}));
    ASSERT_TRUE(single.converted()) << single.error;
    EXPECT_EQ(single.text.find("topo"), std::string::npos);
}

TEST(Res2dinvImporter, GlobalCoordinatesMapTheLine) {
    // Three global points: every position is mapped onto survey coordinates.
    std::vector<std::string> tail = {"0", "0", "0", "0", "Global Coordinates present", "3",
                                     "0 1000 2000", "10 1006 2008", "20 1012 2016"};
    const ImportResult r = convert(res2dinvFile(2, 0, {"0 5 10", "5 5 11"}, "0", tail));
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(linesOf(r.text)[0], "c1x c1y c2x c2y p1x p1y p2x p2y ro_a ");
    const test::ReadBack back = readBack(r.text, "line.w2d", false);
    const arofdoubleM& row = back.row(1);
    EXPECT_NEAR(row[rawcol::A], 1003, 1e-9);
    EXPECT_NEAR(row[rawcol::A + rawcol::Y], 2004, 1e-9);
    EXPECT_NEAR(row[rawcol::M], 1006, 1e-9);
    EXPECT_EQ(row[rawcol::B], NV) << "pole-pole: no C2";
}

// The topography list and the global coordinates took a line's numbers in order and passed over a
// word: "15 abc 2012" ended the global points there, and a point of the topography spelt "5,abc"
// was passed over, so that the point the first electrode stands at became the one after it. Each
// line is read in its fields: a point whose coordinate is a word is left out, named, and the point
// the first electrode stands at is the file's.
TEST(Res2dinvImporter, PointListsReadEachFieldInItsPlace) {
    auto hasNote = [](const ImportResult& r, const std::string& note) {
        return std::find(r.notes.begin(), r.notes.end(), note) != r.notes.end();
    };
    {
        SCOPED_TRACE("global coordinates");
        const std::vector<std::string> tail = {"0", "0", "0", "0", "Global Coordinates present", "4",
                                               "0 1000 2000", "10 1006 2008", "15 abc 2012", "20 1012 2016"};
        const ImportResult r = convert(res2dinvFile(2, 0, {"0 5 10", "5 5 11"}, "0", tail));
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_TRUE(hasNote(r, "1 global coordinate point is left out: the X is not a number on line 17 (\"abc\")."))
            << ::testing::PrintToString(r.notes);
        // The three others map the line.
        EXPECT_EQ(linesOf(r.text)[0], "c1x c1y c2x c2y p1x p1y p2x p2y ro_a ");
        const test::ReadBack back = readBack(r.text, "line.w2d", false);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_NEAR(back.row(1)[rawcol::A], 1003, 1e-9);
        EXPECT_NEAR(back.row(1)[rawcol::M + rawcol::Y], 2008, 1e-9);
    }
    {
        SCOPED_TRACE("the point the first electrode stands at");
        const ImportResult r =
            convert(res2dinvFile(2, 0, {"0 5 10", "5 5 11"}, "0", {"2", "3", "0,100", "5,abc", "10,102", "2", "0", "0", "0"}));
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_TRUE(hasNote(r, "1 topography point is left out: the elevation is not a number on line 12 (\"abc\")."))
            << ::testing::PrintToString(r.notes);
        EXPECT_TRUE(hasNote(r, "The first electrode stands at topography point 2, which is left out; the topography is "
                               "not shifted."))
            << ::testing::PrintToString(r.notes);
        const test::ReadBack back = readBack(r.text, "line.w2d", false);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        ASSERT_EQ(back.mesh.TopoPoints.size(), 2u);
        EXPECT_EQ(back.mesh.TopoPoints[1].x, 10.0);
    }
}

TEST(Res2dinvImporter, TimeSections) {
    const std::string path = test::fixturePath("res2dinv_sections.dat");
    const ImportResult r = ImportRes2dinv(test::fileBytes(path), path);
    ASSERT_TRUE(r.converted()) << r.error;
    const test::ReadBack back = readBack(r.text, "lapse.w2d", false);
    ASSERT_EQ(back.survey.Channels.size(), 3u);
    const arofdoubleM& row = back.row(1);
    EXPECT_EQ(row[rawcol::Channel0], 110.0);
    EXPECT_EQ(row[rawcol::Channel0 + 2], 111.5);
    EXPECT_EQ(row[rawcol::Channel0 + 4], 112.0);
    EXPECT_EQ(row[rawcol::Roa], 110.0);
}

TEST(Res2dinvImporter, Refusals) {
    auto withWindows = [](int w) {
        std::string p = std::to_string(w) + ",0.1";
        for (int k = 0; k < std::max(w, 5); ++k) p += ",0.1";
        std::string windows;
        for (int k = 0; k < w; ++k) windows += " 1";
        return test::joinLines({"t", "1", "1", "2", "0", "1", "Chargeability", "mV/V", p.c_str(), ("0 1 50" + windows).c_str(),
                                ("1 1 60" + windows).c_str()});
    };
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"array type 9", res2dinvFile(9, 0, {"0 1 10", "1 1 11"}), "array type 9"},
        {"array type 0", res2dinvFile(0, 0, {"0 1 10", "1 1 11"}), "array type 0"},
        {"no data count", test::joinLines({"t", "1", "1", "Type of geometric factor", "2"}), "header ends"},
        {"22 windows", withWindows(22), "window count"},
        {"15 time sections", res2dinvFile(1, 0, {"0 1 10", "1 1 11"}, "0", {"0", "0", "0", "0", "Number of time sections", "15"}),
         "15 time sections"},
        {"time sections with IP",
         test::joinLines({"t", "1", "1", "2", "0", "1", "Chargeability", "mV/V", "0.1,1", "0 1 50 51 1", "1 1 60 61 1",
                          "Number of time sections", "2"}),
         "time sections together"},
        {"topography count not reached", res2dinvFile(1, 0, {"0 1 10", "1 1 11"}, "0", {"1", "5", "0,100", "1,101"}),
         "declares 5 topography points"},
        {"one datum", res2dinvFile(1, 0, {"0 1 10", "1 1 0"}), "fewer than two"},
        {"cut last data line", "t\r\n1\r\n3\r\n2\r\n0\r\n0\r\n0 1 1 10\r\n1 1 1"s, "last data line is cut"},
        {"NUL byte", "t\r\n1\r\n1\r\n2\r\n0\r\n0\r\n0 1 10\r\n\0"s, "NUL"},
    };
    for (const Case& c : cases) {
        test::expectRefusal(ImportRes2dinv(bytesOf(c.text), "/x/profile 3.dat"), "profile 3.dat", c.reason, c.what);
    }
    EXPECT_TRUE(convert(withWindows(21)).converted()) << convert(withWindows(21)).error;
}

TEST(Res2dinvImporter, PlaceholderFieldsKeepTheFieldsAfterThemInPlace) {
    // Guards against collecting a line's numbers without their places: a placeholder in the error
    // column moved the IP value into the error and left the datum without IP; and against taking
    // such placeholders as "no error" without telling the user.
    const std::string text = test::joinLines(
        {"t", "1", "1", "5", "0", "1", "Chargeability", "mV/V", "0.1,1", "Error estimate for data present",
         "Type of error estimate (0=same unit as data)", "1", "0,1,10,1,15", "1,1,20,TODO,25", "2,1,40,*,35",
         "3,1,TODO,2,45", "4,1,50,2,55", "0", "0", "0", "0"});
    const ImportResult r = convert(text);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 4);
    ASSERT_EQ(r.notes.size(), 5u);
    // A value that is no number leaves its reading out, as in every reader.
    EXPECT_EQ(r.notes[0], "1 reading has no value and is left out: the value is not a number on line 16 (\"TODO\").");
    // The placeholders of the error column are named, not left to look like measured errors.
    EXPECT_EQ(r.notes[1], "2 readings weigh 1: the error estimate is not a number on lines 14 (\"TODO\") and 15 (\"*\").");
    EXPECT_NE(r.notes[2].find("divided by 10"), std::string::npos) << r.notes[2];
    // Error type 1: per cent of the values, for the resistances and the chargeabilities alike.
    EXPECT_EQ(r.notes[3], "The error estimates of 2 of the 4 readings are numbers (in per cent of the values) and "
                          "become their weights (column weight); the others have weight 1.");
    EXPECT_EQ(r.notes[4], "No IP error estimate of the file is a number, so the chargeabilities have weight 1.");
    const test::ReadBack back = readBack(r.text, "line.w2d", false);
    ASSERT_EQ(back.survey.RawRows.size(), 4u);
    // Value, weight from the per-cent error (no error given: 1), chargeability in per cent.
    const double expected[4][3] = {{10, 0.99, 1.5}, {20, 1, 2.5}, {40, 1, 3.5}, {50, 0.98, 5.5}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(back.row(k)[rawcol::Roa], expected[k][0], 1e-12);
        EXPECT_NEAR(back.row(k)[rawcol::Weight], expected[k][1], 1e-12);
        EXPECT_NEAR(back.row(k)[rawcol::Ip], expected[k][2], 1e-12);
    }
}

} // namespace
} // namespace qv
