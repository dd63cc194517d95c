// Guards the URF reader on a file composed by hand with its ".trn" topography: positions looked up
// by electrode number (at infinity for a negative number, missing for an unknown one), weights from
// the error in per cent, the chargeability, measurements that hold other fields than most of the
// file's left out, the header by the coordinates that vary, the topography read back as (x,
// elevation), the resistances with their signs or as their magnitudes as the user asks, and the
// refusals.
#include "import/urf_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::linesOf;

/// The import with the resistances taken as absolute values (the sign question answered Yes).
ImportResult importUrfAbsolute(const std::vector<std::uint8_t>& bytes, std::string_view name,
                            std::optional<std::span<const std::uint8_t>> trn = std::nullopt) {
    test::ScriptedUi ui;
    ui.answers = {true};
    return ImportUrf(bytes, name, trn, ui);
}

TEST(UrfImporter, LineWithTopography) {
    const auto urf = test::fileBytes(test::fixturePath("line.urf"));
    const auto trn = test::fileBytes(test::fixturePath("line.trn"));
    const ImportResult r = importUrfAbsolute(urf, "line.urf", std::span<const std::uint8_t>(trn));
    ASSERT_TRUE(r.converted()) << r.error;
    const auto lines = linesOf(r.text);
    // All y are 0; electrode 5 stands 0.5 high.
    EXPECT_EQ(lines[0], "c1 c2 p1 p2 c1z c2z p1z p2z res weight eta_a ");
    struct Row {
        double x[4], z[4], res, weight, eta;
    };
    constexpr double NV = NoValue;
    const Row rows[] = {
        {{0, 2.5, 5, 7.5}, {0, 0, 0, 0}, 12.5, std::sqrt(0.98), 0.55},
        {{0, NV, 2.5, 5}, {0, NV, 0, 0}, 8.25, std::sqrt(0.98), 0.3}, // B numbered -1: at infinity
        {{5, 7.5, 10, 12.5}, {0, 0, 0.5, 0}, 0.5, std::sqrt(0.5), 0.4},
    };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const arofdoubleM e = entriesOf(lines[1 + k]);
        ASSERT_EQ(e.size(), 11u);
        const Row& w = rows[k];
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(e[j], w.x[j]) << j;
            EXPECT_EQ(e[4 + j], w.z[j]) << j;
        }
        EXPECT_EQ(e[8], w.res);
        EXPECT_NEAR(e[9], w.weight, 1e-14);
        EXPECT_NEAR(e[10], w.eta, 1e-14);
    }
    // Most of its measurements hold eight fields. Which field the two others lack cannot be told
    // from them (a V/I missing in the middle reads like a chargeability missing at the end): they
    // are left out, named.
    EXPECT_EQ(r.notes.at(0), "2 readings are left out: its row does not hold the 8 fields of most of the file's "
                             "measurements on lines 11 (\"2,3,4,5,10,100,1\") and 14 (\"4,5,6,9,1.5,100\").");
    EXPECT_EQ(r.leftOutReadings, 2);
    EXPECT_EQ(lines[4], "topo^");

    const test::ReadBack back = test::readBack(r.text, "line.w2d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_EQ(back.survey.RawRows.size(), 3u);
    for (const arofdoubleM& row : back.survey.RawRows) EXPECT_EQ(row[rawcol::Line], 0.0) << "one 2-D line";
    ASSERT_EQ(back.mesh.TopoPoints.size(), 3u);
    EXPECT_EQ(back.mesh.TopoPoints[1].x, 5.0);
    EXPECT_EQ(back.mesh.TopoPoints[1].z, 101.5);
}

// Read by its numbers, a topography line "7,abc,30" was the point (7, 30) and "10,abc" was passed
// over without a word. Each is left out, named.
TEST(UrfImporter, ATopographyLineWithAWordIsLeftOutNamed) {
    const auto urf = test::fileBytes(test::fixturePath("line.urf"));
    const std::vector<std::uint8_t> trn = bytesOf(test::joinLines({"0, 100", "5, 101.5", "7,abc,30", "12.5, 99", "10,abc"}));
    const ImportResult r = importUrfAbsolute(urf, "line.urf", std::span<const std::uint8_t>(trn));
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_NE(std::find(r.notes.begin(), r.notes.end(),
                        "2 topography points of line.trn are left out: its row does not hold the 2 fields of the list's "
                        "lines on line 3 (\"7,abc,30\"); the elevation is not a number on line 5 (\"abc\")."),
              r.notes.end())
        << ::testing::PrintToString(r.notes);
    const test::ReadBack back = test::readBack(r.text, "line.w2d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    ASSERT_EQ(back.mesh.TopoPoints.size(), 3u);
    EXPECT_EQ(back.mesh.TopoPoints[2].x, 12.5);
}

TEST(UrfImporter, FlatLineHasOnlyXColumns) {
    const std::string text = test::joinLines({":Geometry", "1,0,0", "2,1,0", "3,2,0", "4,3,0", ":Measurement",
                                              "1,2,3,4,5,1,1", "2,3,4,1,6,1,1"});
    const ImportResult r = importUrfAbsolute(bytesOf(text), "flat.urf");
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(linesOf(r.text)[0], "c1 c2 p1 p2 res weight eta_a ");
    EXPECT_EQ(r.text.find("topo"), std::string::npos);
}

TEST(UrfImporter, MeasurementsWithoutTheErrorOrTheChargeability) {
    // Measurements that all end after the error have no chargeability ("*"); those that end after
    // the current have no error and weigh 1. An electrode number the geometry does not list stands
    // nowhere ("*").
    struct Case {
        const char* rows[2];
        double weights[2];
    };
    const Case cases[] = {
        {{"1,2,3,4,5,100,2", "2,3,4,9,6,100,1"}, {std::sqrt(0.98), std::sqrt(0.99)}},
        {{"1,2,3,4,5,100", "2,3,4,9,6,100"}, {1.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[0]);
        const std::string text = test::joinLines({":Geometry", "1,0,0", "2,1,0", "3,2,0", "4,3,0", ":Measurement",
                                                  c.rows[0], c.rows[1]});
        const ImportResult r = importUrfAbsolute(bytesOf(text), "rows.urf");
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(r.leftOutReadings, 0);
        const auto lines = linesOf(r.text);
        ASSERT_EQ(lines.size(), 3u);
        for (int k = 0; k < 2; ++k) {
            const arofdoubleM e = entriesOf(lines[1 + k]);
            ASSERT_EQ(e.size(), 7u) << lines[1 + k];
            EXPECT_EQ(e[3], k == 0 ? 3.0 : NoValue) << "electrode 9 is not listed";
            EXPECT_EQ(e[4], 5.0 + k);
            EXPECT_NEAR(e[5], c.weights[k], 1e-14);
            EXPECT_EQ(e[6], NoValue);
        }
    }
}

TEST(UrfImporter, NegativeResistancesKeepTheirSignsUnlessTheUserDropsThem) {
    // Guards against negative readings made positive without a word: the resistance of every
    // measurement read back against the fifth number of its line in the fixture, signed ("sres")
    // when the user keeps the signs and as its magnitude when the user asks for that; the question
    // and the note count the negative ones.
    const std::vector<std::uint8_t> bytes = test::fileBytes(test::fixturePath("line_signed.urf"));
    const std::vector<std::string> fileLines = linesOf(std::string(bytes.begin(), bytes.end()));
    arofdoubleM truth;
    for (std::size_t k = 8; k < fileLines.size(); ++k) {
        std::vector<double> f;
        std::istringstream fields(fileLines[k]);
        for (std::string field; std::getline(fields, field, ',');) f.push_back(std::atof(field.c_str()));
        truth.push_back(f[4]);
    }
    ASSERT_EQ(truth.size(), 4u);
    // The electrodes stand at x 0, 2.5, 5, 7.5 and 10; the geometric factor's sign is that of
    // 1/AM - 1/AN - 1/BM + 1/BN: row 1 (1 2 3 4) -0.133, row 2 (2 3 4 5) -0.133, row 3 (1, remote, 2 3)
    // +0.2, row 4 (4 3 2 5) -0.4. Against V/I -12.5, 10, -0.025 and 4.75 rows 2, 3 and 4 have a
    // negative apparent resistivity.
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute values" : "signs kept");
        test::ScriptedUi ui;
        ui.answers = {absolute};
        const ImportResult r = ImportUrf(bytes, "line_signed.urf", std::nullopt, ui);
        ASSERT_TRUE(r.converted()) << r.error;
        test::expectSignQuestion(ui, r, 3, 4, absolute);
        EXPECT_EQ(linesOf(r.text)[0], std::string("c1 c2 p1 p2 ") + (absolute ? "res" : "sres") + " weight eta_a ");
        const test::ReadBack back = test::readBack(r.text, "line_signed.w2d", false);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_EQ(back.survey.SignedDataAllowed, !absolute);
        ASSERT_EQ(back.survey.RawRows.size(), truth.size());
        for (std::size_t k = 0; k < truth.size(); ++k)
            EXPECT_DOUBLE_EQ(back.row(k)[rawcol::Res], absolute ? std::fabs(truth[k]) : truth[k]) << k;
    }
}

TEST(UrfImporter, Refusals) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"no geometry", test::joinLines({"1,2,3,4,5,6,7"}), "no geometry"},
        {"geometry on the last line", test::joinLines({"x", ":Geometry"}), "no geometry"},
        {"no measurement section", test::joinLines({":Geometry", "1,0,0", "2,1,0"}), "no measurement"},
        {"no electrodes", test::joinLines({":Geometry", "a b", ":Measurement", "1,2,3,4,5,6,7"}), "no electrodes"},
        {"one measurement", test::joinLines({":Geometry", "1,0,0", "2,1,0", ":Measurement", "1,2,1,2,5,1,1"}),
         "fewer than two"},
        {"cut measurement", test::joinLines({":Geometry", "1,0,0", "2,1,0", ":Measurement", "1,2,1,2,5,1,1,3",
                                             "2,1,2,1,5,1,1,3"}) + "1,2,1,2,5,1", "cut"},
    };
    for (const Case& c : cases) {
        test::expectRefusal(importUrfAbsolute(bytesOf(c.text), "/d/survey.urf"), "survey.urf", c.reason, c.what);
    }
}

} // namespace
} // namespace qv
