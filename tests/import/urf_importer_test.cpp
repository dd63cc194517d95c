// Guards the URF reader on a file composed by hand with its ".trn" topography: positions looked up
// by electrode number (at infinity for a negative number, missing for an unknown one), weights from
// the error in per cent, the chargeability, the header by the coordinates that vary, the topography
// read back as (x, elevation), and the refusals.
#include "import/urf_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::linesOf;

TEST(UrfImporter, LineWithTopography) {
    const auto urf = test::fileBytes(test::fixturePath("line.urf"));
    const auto trn = test::fileBytes(test::fixturePath("line.trn"));
    const ImportResult r = ImportUrf(urf, "line.urf", std::span<const std::uint8_t>(trn));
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
        {{2.5, 5, 7.5, 10}, {0, 0, 0, 0.5}, 10, std::sqrt(0.99), NV}, // no chargeability reading
        {{0, NV, 2.5, 5}, {0, NV, 0, 0}, 8.25, std::sqrt(0.98), 0.3},  // B numbered -1: at infinity
        {{5, 7.5, 10, 12.5}, {0, 0, 0.5, 0}, 0.5, std::sqrt(0.5), 0.4},
        {{7.5, 10, 12.5, NV}, {0, 0.5, 0, NV}, 1.5, 1.0, NV}, // electrode 9 unknown; no error column
    };
    for (int k = 0; k < 5; ++k) {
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
        if (w.eta == NoValue)
            EXPECT_EQ(e[10], NoValue);
        else
            EXPECT_NEAR(e[10], w.eta, 1e-14);
    }
    EXPECT_EQ(lines[6], "topo^");

    const test::ReadBack back = test::readBack(r.text, "line.w2d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_EQ(back.survey.RawRows.size(), 5u);
    for (const arofdoubleM& row : back.survey.RawRows) EXPECT_EQ(row[rawcol::Line], 0.0) << "one 2-D line";
    ASSERT_EQ(back.mesh.TopoPoints.size(), 3u);
    EXPECT_EQ(back.mesh.TopoPoints[1].x, 5.0);
    EXPECT_EQ(back.mesh.TopoPoints[1].z, 101.5);
}

TEST(UrfImporter, FlatLineHasOnlyXColumns) {
    const std::string text = test::joinLines({":Geometry", "1,0,0", "2,1,0", "3,2,0", "4,3,0", ":Measurement",
                                              "1,2,3,4,5,1,1", "2,3,4,1,6,1,1"});
    const ImportResult r = ImportUrf(bytesOf(text), "flat.urf");
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(linesOf(r.text)[0], "c1 c2 p1 p2 res weight eta_a ");
    EXPECT_EQ(r.text.find("topo"), std::string::npos);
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
        test::expectRefusal(ImportUrf(bytesOf(c.text), "/d/survey.urf"), "survey.urf", c.reason, c.what);
    }
}

} // namespace
} // namespace qv
