// The ".w2d" line export: its text worked out by hand, and the file read back by the text data
// reader, which must find the same electrode positions, the resistances as written and no B where
// the source has none.
#include "export/line_export.h"

#include "common/no_value.h"
#include "import/text_data_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/survey/reader_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

/// Five electrodes 2 m apart on line 0 (the fifth remote), a dipole source and a pole source with
/// data on line 0, and one datum of line 1.
SurveyState LineSurvey() {
    SurveyState s;
    for (int e = 0; e < 5; ++e) {
        elec el;
        el.x = 100.0 + 2.0 * e;
        el.linePos = 2.0 * e;
        el.remote = e == 4 ? RemoteInfinite : RemoteOrdinary;
        s.Electrodes.push_back(el);
    }
    auto datum = [](int line, int m, int n, double obs, double calc, double weight, double ip, double calcIp) {
        datrec d;
        d.line = line;
        d.m = m;
        d.n = n;
        d.obsRes = obs;
        d.calcRes = calc;
        d.weight = weight;
        d.obsIp = ip;
        d.calcIp = calcIp;
        return d;
    };
    s.Sources.push_back({0, 1, {datum(0, 2, 3, 12.34, 11.0, 0.8, 3.21, 3.0), datum(1, 2, 3, 9.0, 9.0, 1.0, 0.0, 0.0)}});
    s.Sources.push_back({3, -1, {datum(0, 2, 4, -0.5678, -0.6, 1.0, 0.0, 0.25)}});
    return s;
}

const std::string E0 = " 0.00000000000000E+0000 ", E2 = " 2.00000000000000E+0000 ", E4 = " 4.00000000000000E+0000 ",
                  E6 = " 6.00000000000000E+0000 ", W08 = " 8.00000000000000E-0001 ", W1 = " 1.00000000000000E+0000 ";

TEST(LineExport, TextAsWorkedOutByHand) {
    SurveyState s = LineSurvey();
    struct Case {
        bool observed, signedData, ip;
        std::string expected;
    };
    const Case cases[] = {
        {true, false, true,
         "c1 c2 p1 p2 res weight eta_a \r\n" + E0 + E2 + E4 + E6 + "12.34 " + W08 + "3.21 \r\n" + E6 + "* " + E4 +
             "* 0.57 " + W1 + "0 \r\n"},
        {false, true, false,
         "c1 c2 p1 p2 sres weight \r\n" + E0 + E2 + E4 + E6 + "11 " + W08 + "\r\n" + E6 + "* " + E4 + "* -0.60 " + W1 +
             "\r\n"},
    };
    for (const Case& c : cases) {
        s.SignedDataAllowed = c.signedData;
        EXPECT_EQ(LineW2dText(s, {0, c.observed, c.ip}), c.expected);
    }
    // A line without data: the header only.
    s.SignedDataAllowed = false;
    EXPECT_EQ(LineW2dText(s, {7, true, false}), "c1 c2 p1 p2 res weight \r\n");
}

TEST(LineExport, ReadBackByTheTextDataReader) {
    const test::TempFolder folder;
    const fs::path& dir = folder.path();
    const SurveyState s = LineSurvey();
    const ModelWriteResult w = ExportLineToW2d((dir / "line.txt").string(), s, {0, true, true});
    ASSERT_TRUE(w.written) << w.message;
    EXPECT_EQ(w.path, (dir / "line.w2d").string());

    SurveyState read;
    MeshState mesh;
    test::NoQuestions ui;
    const TextReadResult r = ReadTextData({w.path}, {}, ui, read, mesh);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(read.RawRows.size(), 2u);
    const arofdoubleM& dipole = read.RawRows[0];
    const arofdoubleM& pole = read.RawRows[1];
    EXPECT_EQ(dipole[rawcol::A + rawcol::X], 0.0);
    EXPECT_EQ(dipole[rawcol::B + rawcol::X], 2.0);
    EXPECT_EQ(dipole[rawcol::M + rawcol::X], 4.0);
    EXPECT_EQ(dipole[rawcol::N + rawcol::X], 6.0);
    EXPECT_EQ(dipole[rawcol::Res], 12.34);
    EXPECT_EQ(dipole[rawcol::Weight], 0.8);
    EXPECT_EQ(dipole[rawcol::Ip], 3.21);
    EXPECT_EQ(pole[rawcol::A + rawcol::X], 6.0);
    EXPECT_TRUE(isNoValue(pole[rawcol::B + rawcol::X]));
    EXPECT_TRUE(isNoValue(pole[rawcol::N + rawcol::X])) << "the remote N is written as absent";
    EXPECT_EQ(pole[rawcol::Res], 0.57) << "the resistance as the file's short form holds it";
}

} // namespace
} // namespace qv
