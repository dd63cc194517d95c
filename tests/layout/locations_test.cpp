// Guards the locations table's data: import by name (whole words only, a name's words never read
// as coordinates, the name standing first in a line decides, last line wins, too few numbers
// skipped), pastes that never add rows and refuse what is not a number, typed cells, twins, and
// damaged import files that must neither crash nor write anything but finite coordinates.
#include "layout/locations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

namespace qv {
namespace {

std::vector<fdata> named(std::initializer_list<const char*> names)
{
    std::vector<fdata> out;
    for (const char* n : names) {
        fdata p;
        p.name = n;
        p.x = p.y = p.z = -1.0;
        out.push_back(p);
    }
    return out;
}

TEST(LocationsImport, ByWholeWordNames)
{
    std::vector<fdata> pts = named({"1", "11", "E2", "Bore hole", ""});
    const char* text =
        "11 100 200 5\r\n"      // "1" is no whole word of it: point "11"
        "e2\t7,5 8\n"           // names compare in lower case; decimal comma; no z
        "bore hole 30 40 50\n"  // a name of two words
        "1 only\n"              // one number left once the name is taken out: skipped
        "5 61 62 63\n"          // the fifth point has no name: its running number stands for it
        "unknown 7 8 9\n"
        "1 10 20 30\n";         // point "1" at last; its own "1" is not read as x
    EXPECT_EQ(ImportLocationsByName(pts, text), 5u);
    const double want[][3] = {{10, 20, 30}, {100, 200, 5}, {7.5, 8, -1}, {30, 40, 50}, {61, 62, 63}};
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_EQ(pts[i].x, want[i][0]) << i;
        EXPECT_EQ(pts[i].y, want[i][1]) << i;
        EXPECT_EQ(pts[i].z, want[i][2]) << i;
    }
}

TEST(LocationsImport, NameStandingFirstDecidesAndLastLineWins)
{
    // Running numbers as names: "12 5 7" belongs to point 12, not to point 5 whose number appears
    // as a coordinate.
    std::vector<fdata> pts(12);
    EXPECT_EQ(ImportLocationsByName(pts, "12 5 7\n12 6 8 9\n"), 2u);
    EXPECT_EQ(pts[11].x, 6.0);
    EXPECT_EQ(pts[11].y, 8.0);
    EXPECT_EQ(pts[11].z, 9.0);
    EXPECT_EQ(pts[4].x, 0.0);
    EXPECT_EQ(pts[4].y, 0.0);
}

TEST(LocationsImport, FromAFile)
{
    std::vector<fdata> pts = named({"a", "b"});
    std::size_t used = 0;
    std::string error;
    EXPECT_FALSE(ImportLocationsFile(pts, "/nonexistent/coordinates.txt", used, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(pts[0].x, -1.0);

    const std::string path = testing::TempDir() + "/locations_" + std::to_string(::getpid()) + ".txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "B 3 4\r\nA 1 2 9";
    }
    ASSERT_TRUE(ImportLocationsFile(pts, path, used, error)) << error;
    std::remove(path.c_str());
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(pts[0].z, 9.0);
    EXPECT_EQ(pts[1].x, 3.0);
}

TEST(LocationsImport, DamagedFilesWriteOnlyFiniteCoordinates)
{
    std::ostringstream lines;
    for (int i = 1; i <= 40; ++i) lines << 'E' << i << '\t' << i * 2.5 << '\t' << 100 - i << "\t-1.25\r\n";
    const std::string base = lines.str();
    std::mt19937 rng(4601);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = base;
        const int edits = 1 + static_cast<int>(rng() % 12);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % damaged.size();
            switch (rng() % 3) {
            case 0: damaged[at] = static_cast<char>(rng() % 256); break;
            case 1: damaged.erase(at, 1 + rng() % 8); break;
            default: damaged.insert(at, 1, static_cast<char>(rng() % 256)); break;
            }
            if (damaged.empty()) damaged.push_back('x');
        }
        if (round % 50 == 0) damaged.resize(rng() % damaged.size());
        std::vector<fdata> pts;
        for (int i = 1; i <= 40; ++i) {
            fdata p;
            p.name = 'E' + std::to_string(i);
            pts.push_back(p);
        }
        ImportLocationsByName(pts, damaged);
        for (const fdata& p : pts) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << round;
            ASSERT_NE(p.x, NoValue);
        }
    }
}

TEST(LocationsPaste, NeverAddsRowsAndRefusesWhatIsNoNumber)
{
    std::vector<fdata> pts(3);
    // The table shows the points sorted: row 0 shows point 2, row 1 point 0, row 2 point 1.
    const std::vector<std::int32_t> shown{2, 0, 1};
    PasteOutcome r = PasteLocations(pts, shown, 1, LocX, "1\t2\t3\r\n4\t5\t6\r\n7\t8\t9\r\n10\t11\t12\r\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.rowsChanged, 2u) << "rows past the table's end are dropped";
    EXPECT_EQ(pts[0].x, 1.0);
    EXPECT_EQ(pts[0].z, 3.0);
    EXPECT_EQ(pts[1].y, 5.0);
    EXPECT_EQ(pts[2].x, 0.0);

    // A block from a spreadsheet with the name column first: names and check texts stay out.
    r = PasteLocations(pts, shown, 0, LocName, "P9\t-1\t-2\t-3\tyes");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(pts[2].x, -1.0);
    EXPECT_EQ(pts[2].z, -3.0);
    EXPECT_TRUE(pts[2].name.empty());

    const std::vector<fdata> before = pts;
    for (const char* bad : {"5\tfive", "5\t\t6", "1e999"}) {
        r = PasteLocations(pts, shown, 0, LocX, bad);
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_FALSE(r.message.empty());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(pts[i].x, before[i].x) << bad;
            EXPECT_EQ(pts[i].y, before[i].y) << bad;
        }
    }
}

TEST(LocationsCells, TypedValuesAndTwins)
{
    std::vector<fdata> pts(3);
    pts[0].x = 1;
    pts[1].x = 2;
    pts[2].x = 3;
    EXPECT_TRUE(SetLocationCell(pts[2], LocY, "4,5"));
    EXPECT_EQ(pts[2].y, 4.5);
    EXPECT_FALSE(SetLocationCell(pts[2], LocZ, "abc"));
    EXPECT_FALSE(SetLocationCell(pts[2], LocName, "7"));
    EXPECT_EQ(pts[2].z, 0.0);
    EXPECT_EQ(TwinFlags(pts), (std::vector<bool>{false, false, false}));
    ASSERT_TRUE(SetLocationCell(pts[1], LocX, "1"));
    EXPECT_EQ(TwinFlags(pts), (std::vector<bool>{true, true, false}));
    pts.push_back(pts[0]);
    pts[1].y = 0.5;
    EXPECT_EQ(TwinFlags(pts), (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(LocationName(pts, 1), "2");
}

} // namespace
} // namespace qv
