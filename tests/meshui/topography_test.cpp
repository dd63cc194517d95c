// Guards the topography points: the text file's line rules and number form, save and read back
// exactly, the electrodes written when there is no topography, a file without points refused
// with the old points kept, the consistency check (flagging, the question, the repair), the
// interpolation (a plane kept by the triangles, a constant and the source range kept by the
// spline, the padded grid's copied edge), and a seeded mutation test of the reader on damaged
// copies of a real survey's surface.
#include "meshui/topography.h"

#include "common/no_value.h"
#include "mesh/ldl_solver.h"
#include "mesh/mesh_error.h"
#include "meshui/mesh_constructor.h"
#include "meshui/topo_interpolation.h"
#include "tests/support/mutation.h"
#include "tests/support/unreadable_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

class TopographyFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qv_topo_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

// A line that does not fit the file's lines was read by position: "20 20 abc 7" of a file of four
// columns became the point (20, 20) at elevation 7, the fourth column, and a line short of a field
// or holding a number that is none was passed over without a word. Such a line is left out and
// named; further fields are ignored where every line holds them.
TEST_F(TopographyFiles, LineRules) {
    const std::string path = write("t.txt",
                                   "10,5 20 100\n"      // decimal comma
                                   "1 2\n"              // two fields where the lines hold three
                                   "10.5 20 7\n"        // same x and y: the first wins
                                   "x y z\n"            // header words
                                   "3\t4\t-5.5\t9 9\n"  // five fields where the lines hold three
                                   "\n"
                                   "6 7 nan\n"          // not a number
                                   "1e12 7 1\n"         // beyond any survey
                                   "8 9 2e6\n"          // beyond any relief
                                   "  -1e3\t2.5e2 0 \r\n"); // tabs and blanks
    aroffloat3dM points;
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(ReadTopographyFile(path, points, error, &notes)) << error;
    const aroffloat3dM expected{{10.5, 20, -100, 0, 0}, {-1000, 250, 0, 0, 0}};
    EXPECT_EQ(points, expected);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "5 topography points are left out: its row does not hold the 3 fields of the file's lines on "
                         "lines 2 (\"1 2\") and 5 (\"3\\t4\\t-5.5\\t9 9\"); the elevation is not a number on line 7 "
                         "(\"nan\"); a coordinate lies beyond any survey (1e9 m) on line 8; the elevation lies beyond any "
                         "relief (1e6 m) on line 9."});

    const std::string fourColumns = write("f.txt", "x y z q\n0 0 10 1\n5 0 11 2\n0 5 12 3\n20 20 abc 7\n5 5 13\n");
    ASSERT_TRUE(ReadTopographyFile(fourColumns, points, error, &notes)) << error;
    const aroffloat3dM three{{0, 0, -10, 0, 0}, {5, 0, -11, 0, 0}, {0, 5, -12, 0, 0}};
    EXPECT_EQ(points, three);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "2 topography points are left out: the elevation is not a number on line 5 (\"abc\"); its row "
                         "does not hold the 4 fields of the file's lines on line 6 (\"5 5 13\")."});
}

TEST_F(TopographyFiles, UnusableFileKeepsThePoints) {
    MeshState mesh;
    SurveyState survey;
    MeshConstructor logic(mesh, survey);
    mesh.TopoPoints = {{1, 2, 3, 0, 0}, {4, 5, 6, 0, 0}};
    for (const std::string& text : {std::string(), std::string("a b c\n1 2\n")}) {
        const std::string path = write("bad.txt", text);
        EXPECT_THROW(logic.ReadTopographyFile(path), MeshError);
        EXPECT_EQ(mesh.TopoPoints.size(), 2u);
    }
    EXPECT_THROW(logic.ReadTopographyFile((dir_ / "missing.txt").string()), MeshError);
    EXPECT_EQ(mesh.TopoPoints.size(), 2u);
    mesh.KrigingPoints = {{1, 1, 1, 1, 0}};
    logic.ReadTopographyFile(write("good.txt", "0 0 10\n5 0 11\n0 5 12\n"));
    EXPECT_EQ(mesh.TopoPoints.size(), 3u);
    EXPECT_TRUE(mesh.KrigingPoints.empty());
}

// The topography and borehole level files are chosen by the user: a named pipe among them would
// hold the window until someone wrote to it, a huge file its memory, so both are refused by their
// status before any open, naming the file, and what was there before stays.
TEST_F(TopographyFiles, OnlyRegularFilesWithinTheirBoundsAreRead) {
    MeshState mesh;
    SurveyState survey;
    MeshConstructor logic(mesh, survey);
    mesh.TopoPoints = {{1, 2, 3, 0, 0}, {4, 5, 6, 0, 0}};
    mesh.BoreholeDepthsEdited = {0, 1, 2};
    struct Reader {
        const char* name;
        std::uintmax_t bound;
        const char* largeReason;
        std::function<void(const std::string&)> read;
        std::function<std::size_t()> count;
        std::size_t kept;
    };
    const Reader readers[] = {
        {"topo", MaxTopographyFileBytes, "it holds 128 MB, more than the 64 MB such a file can hold",
         [&](const std::string& path) { logic.ReadTopographyFile(path); }, [&] { return mesh.TopoPoints.size(); }, 2},
        {"levels", MaxBoreholeDepthFileBytes, "it holds 2 MB, more than the 1 MB such a file can hold",
         [&](const std::string& path) { logic.LoadBoreholeLevels(path); }, [&] { return mesh.BoreholeDepthsEdited.size(); }, 3},
    };
    for (const Reader& r : readers) {
        fs::create_directory(dir_ / r.name);
        for (const test::UnreadableFile& f : test::makeUnreadableFiles(dir_ / r.name, ".txt", r.bound, r.largeReason)) {
            SCOPED_TRACE(f.path);
            try {
                r.read(f.path);
                ADD_FAILURE() << "read";
            } catch (const MeshError& e) {
                EXPECT_EQ(e.what(), "Cannot read " + f.path + ": " + f.reason + ".");
            }
            EXPECT_EQ(r.count(), r.kept) << "kept";
        }
        r.read(write(std::string(r.name) + ".txt", "1 0 10\n5 0 11\n0 5 12\n10 10 13\n"));
        EXPECT_EQ(r.count(), 4u) << r.name << " read";
    }
}

TEST_F(TopographyFiles, SaveFormAndExactRoundTrip) {
    MeshState mesh;
    mesh.TopoPoints = {{0, 0, -125, 0, 0}, {-1.5, 2.25, 0.0078125, 0, 0}};
    EXPECT_EQ(TopographyFileText(mesh), " 0.00000000000000E+0000  0.00000000000000E+0000  1.25000000000000E+0002\n"
                                        "-1.50000000000000E+0000  2.25000000000000E+0000 -7.81250000000000E-0003\n");
    // Numbers of up to 15 significant digits come back exactly.
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<long long> digits(-99999999999999LL, 99999999999999LL);
    std::uniform_int_distribution<int> exponent(-6, 2);
    mesh.TopoPoints.clear();
    for (int k = 0; k < 200; ++k) {
        auto value = [&] { return static_cast<double>(digits(rng)) * std::pow(10.0, exponent(rng) - 11); };
        mesh.TopoPoints.push_back({value(), value(), value(), 0, 0});
    }
    const std::string path = (dir_ / "saved.txt").string();
    std::string error;
    ASSERT_TRUE(SaveTopographyFile(path, mesh, error)) << error;
    aroffloat3dM back;
    ASSERT_TRUE(ReadTopographyFile(path, back, error)) << error;
    ASSERT_EQ(back.size(), mesh.TopoPoints.size());
    for (std::size_t k = 0; k < back.size(); ++k) {
        std::ostringstream a, b;
        a.precision(15);
        b.precision(15);
        a << mesh.TopoPoints[k].x << " " << mesh.TopoPoints[k].y << " " << mesh.TopoPoints[k].z;
        b << back[k].x << " " << back[k].y << " " << back[k].z;
        EXPECT_EQ(a.str(), b.str()) << k;
    }
}

TEST_F(TopographyFiles, WithOnePointTheElectrodesAreSaved) {
    MeshState mesh;
    mesh.TopoPoints = {{1, 1, -9, 0, 0}};
    datump a, b;
    a.x = 2, a.y = 3, a.z = -4;
    b.x = 5, b.y = 6, b.z = NoValue;
    mesh.MeshElectrodes = {a, b};
    EXPECT_EQ(TopographyFileText(mesh), " 2.00000000000000E+0000  3.00000000000000E+0000  4.00000000000000E+0000\n");
}

/// Inverse squared distance mean of `others` at (x, y), written from the definition.
double weightedMean(double x, double y, const aroffloat3dM& others) {
    double s = 0, w = 0;
    for (const float3d& p : others) {
        const double d2 = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
        s += p.z / d2;
        w += 1 / d2;
    }
    return s / w;
}

TEST(TopographyCheck, OnlyThePointThatStandsOutIsFlaggedAndRepaired) {
    // A 5 x 5 grid on a tilted plane, its centre point raised by 50 m (z is minus the elevation).
    MeshState mesh;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const double x = 10.0 * i, y = 10.0 * j;
            mesh.TopoPoints.push_back({x, y, -(100 + 0.1 * x + 0.05 * y), 0, 0});
        }
    const std::size_t centre = 12;
    mesh.TopoPoints[centre].z -= 50.0;
    aroffloat3dM others = mesh.TopoPoints;
    others.erase(others.begin() + centre);
    const aroffloat3dM before = mesh.TopoPoints;

    std::vector<std::string> questions;
    EXPECT_EQ(CheckTopographyOutliers(mesh, [&](const std::string& q) { questions.push_back(q); return false; }), 0);
    EXPECT_EQ(questions, std::vector<std::string>{"1 topography points seems wrong, fix them? "});
    EXPECT_EQ(mesh.TopoPoints, before); // No changes nothing

    EXPECT_EQ(CheckTopographyOutliers(mesh, [](const std::string&) { return true; }), 1);
    for (std::size_t k = 0; k < before.size(); ++k)
        if (k == centre)
            EXPECT_NEAR(mesh.TopoPoints[k].z, weightedMean(20, 20, others), 1e-9);
        else
            EXPECT_EQ(mesh.TopoPoints[k], before[k]) << k;

    // With five points no deviation can exceed six times their mean (at most five times it), so
    // four points on a plane and one 50 m above it ask nothing.
    MeshState five;
    five.TopoPoints = {{0, 0, 0, 0, 0}, {10, 0, -1, 0, 0}, {0, 10, -2, 0, 0}, {10, 10, -3, 0, 0}, {5, 5, -51.5, 0, 0}};
    bool asked = false;
    EXPECT_EQ(CheckTopographyOutliers(five, [&](const std::string&) { return asked = true; }), 0);
    EXPECT_FALSE(asked);
}

TEST(TopographyCheck, ElectrodesInTheMeshFrameAndBoreholeSurveys) {
    // Without enough topography the electrodes are checked, their distances taken in the mesh
    // frame (u, v); points closer than 0.1 do not predict each other.
    MeshState mesh;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            datump e;
            e.u = 10.0 * i, e.v = 10.0 * j;
            e.x = 1e6, e.y = 1e6; // survey coordinates are not used
            e.z = (i == 2 && j == 2) ? -50.0 : 0.0;
            mesh.MeshElectrodes.push_back(e);
        }
    datump twin = mesh.MeshElectrodes[0];
    twin.u += 0.05;
    twin.z = 0.0;
    mesh.MeshElectrodes.push_back(twin);
    MeshState borehole = mesh;
    borehole.BoreholeSurvey = 1;
    EXPECT_EQ(CheckTopographyOutliers(borehole, [](const std::string&) { return true; }), 0);
    EXPECT_EQ(CheckTopographyOutliers(mesh, [](const std::string&) { return true; }), 1);
    EXPECT_NEAR(mesh.MeshElectrodes[12].z, 0.0, 1e-12);
}

/// The check as the plain double loop defines it: every point predicted from all others
/// (d^2 > 0.01, weights 1 / d^2), m the mean deviation, flagged above 6 m; each flagged point's
/// repair from the unflagged points only.
TopographyOutliers plainCheck(const std::vector<SumPoint>& p) {
    const std::size_t n = p.size();
    const auto mean = [&](std::size_t i, const std::vector<char>* skip, double& value) {
        double s = 0.0, w = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i || (skip && (*skip)[j])) continue;
            const double dx = p[i].x - p[j].x, dy = p[i].y - p[j].y, d2 = dx * dx + dy * dy;
            if (d2 <= 0.01) continue;
            s += p[j].value / d2;
            w += 1.0 / d2;
        }
        if (w == 0.0) return false;
        value = s / w;
        return true;
    };
    std::vector<double> dev(n, -1.0);
    double total = 0.0;
    std::size_t predicted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double v;
        if (!mean(i, nullptr, v)) continue;
        dev[i] = std::fabs(v - p[i].value);
        total += dev[i];
        ++predicted;
    }
    TopographyOutliers out;
    if (predicted == 0) return out;
    const double m = total / static_cast<double>(predicted);
    std::vector<char> flagged(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (dev[i] >= 0.0 && dev[i] > 6.0 * m) {
            flagged[i] = 1;
            out.flagged.push_back(i);
        }
    for (const std::size_t i : out.flagged) {
        double v;
        if (mean(i, &flagged, v)) out.fixes.push_back({i, v});
    }
    return out;
}

struct CheckSet {
    std::string name;
    std::vector<SumPoint> points;
};

/// Point sets of a few thousand points each, with outliers put in by hand.
std::vector<CheckSet> checkSets() {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<CheckSet> sets;
    const auto spike = [&](std::vector<SumPoint>& p, std::size_t count, double height) {
        for (std::size_t k = 0; k < count; ++k) p[static_cast<std::size_t>(u(rng) * p.size())].value -= height * (k % 2 ? -1 : 1);
    };
    const auto ground = [](double x, double y, double relief, double scale) {
        return -(100.0 + relief * std::sin(x / scale) * std::cos(y / (1.3 * scale)));
    };
    {
        // An elevation grid of 1 m at survey coordinates of millions of metres.
        CheckSet s{"grid", {}};
        for (int i = 0; i < 60; ++i)
            for (int j = 0; j < 60; ++j) {
                const double x = 400000.0 + i, y = 6000000.0 + j;
                s.points.push_back({x, y, ground(x, y, 5.0, 9.0)});
            }
        spike(s.points, 6, 8.0);
        sets.push_back(s);
    }
    {
        CheckSet s{"scattered", {}};
        for (int k = 0; k < 3000; ++k) {
            const double x = 500.0 * u(rng), y = 500.0 * u(rng);
            s.points.push_back({x, y, ground(x, y, 20.0, 60.0) + 0.2 * u(rng)});
        }
        spike(s.points, 5, 40.0);
        sets.push_back(s);
    }
    {
        // Sub-metre: a tank's floor on a 5 cm grid, so the nearest neighbours (closer than 0.1)
        // never predict a point, and clusters of points all closer than that have no prediction.
        CheckSet s{"sub-metre", {}};
        for (int i = 0; i < 50; ++i)
            for (int j = 0; j < 50; ++j) {
                const double x = 0.05 * i, y = 0.05 * j;
                s.points.push_back({x, y, -0.3 - 0.02 * std::sin(3.0 * x) + 0.001 * u(rng)});
            }
        for (int k = 0; k < 5; ++k) s.points.push_back({10.0 + 0.02 * k, 10.0, -0.3});
        spike(s.points, 4, 0.2);
        sets.push_back(s);
    }
    {
        // Kilometres: 20 km of terrain with hundreds of metres of relief.
        CheckSet s{"kilometres", {}};
        for (int k = 0; k < 2500; ++k) {
            const double x = 300000.0 + 20000.0 * u(rng), y = 5000000.0 + 20000.0 * u(rng);
            s.points.push_back({x, y, ground(x, y, 300.0, 3000.0)});
        }
        spike(s.points, 5, 500.0);
        sets.push_back(s);
    }
    {
        // Profiles: points on straight lines (one of them repeated at the same places) and
        // groups of repeated readings.
        CheckSet s{"lines and twins", {}};
        for (int k = 0; k < 1500; ++k) s.points.push_back({2.0 * k, 0.5 * k, -(50.0 + 0.01 * k)});
        for (int k = 0; k < 500; ++k) s.points.push_back({2.0 * k, 0.5 * k, -(50.0 + 0.01 * k + 0.3)});
        for (int k = 0; k < 1000; ++k) s.points.push_back({1000.0, 3.0 * k, -60.0});
        // Repeated readings: twelve spots 2 cm apart, each 120 readings within a millimetre, so
        // whole groups lie closer than 0.1 to each other and must not predict each other.
        for (int spot = 0; spot < 12; ++spot)
            for (int k = 0; k < 120; ++k)
                s.points.push_back({500.0 + 0.02 * spot + 0.001 * u(rng), 800.0 + 0.001 * u(rng), -57.0 - 20.0 * (spot % 2)});
        spike(s.points, 3, 25.0);
        sets.push_back(s);
    }
    {
        CheckSet s{"flat with one spike", {}};
        for (int i = 0; i < 45; ++i)
            for (int j = 0; j < 45; ++j) s.points.push_back({2.0 * i, 2.0 * j, -123.456});
        s.points[1000].value = -143.456;
        sets.push_back(s);
    }
    return sets;
}

// The fast check (series for the far points, plain sums only where a flag is in doubt) flags
// exactly the points the plain double loop flags, and repairs them to its values, on grids,
// scattered points, sub-metre and kilometre scales, lines with repeated places and flat ground,
// on one processor and on four.
// Fault guarded: a series cut too short, a bound too tight, or a pair the rule leaves out that a
// series takes in would move a deviation across the threshold or shift a repair.
TEST(TopographyCheck, FlagsExactlyWhatThePlainDoubleLoopFlags) {
    LdlSolver one(1), four(4);
    four.StartLdlThreads();
    for (const CheckSet& set : checkSets()) {
        const TopographyOutliers reference = plainCheck(set.points);
        EXPECT_GE(reference.flagged.size(), 1u) << set.name << ": a set without outliers tests little";
        TopographyOutliers byOne;
        for (LdlSolver* pool : {&one, &four}) {
            const TopographyOutliers fast = FindTopographyOutliers(set.points, pool);
            EXPECT_EQ(fast.flagged, reference.flagged) << set.name;
            ASSERT_EQ(fast.fixes.size(), reference.fixes.size()) << set.name;
            for (std::size_t k = 0; k < fast.fixes.size(); ++k) {
                EXPECT_EQ(fast.fixes[k].first, reference.fixes[k].first) << set.name;
                EXPECT_NEAR(fast.fixes[k].second, reference.fixes[k].second,
                            1e-9 * (1.0 + std::fabs(reference.fixes[k].second)))
                    << set.name << " point " << fast.fixes[k].first;
            }
            if (pool == &one) {
                byOne = fast;
                continue;
            }
            // The workers share the work out by fixed blocks: their number changes no bit.
            EXPECT_EQ(fast.fixes, byOne.fixes) << set.name;
        }
    }
}

// Level ground asks nothing: electrodes all at 0 and points all at one height above sea level
// deviate from their predictions by nothing at all, however many there are.
// Fault guarded: the rounding of the series' sums (1e-15 m) measured against a mean deviation of
// the same size flagged points of a level survey (16 of a 30 x 30 electrode grid).
TEST(TopographyCheck, LevelGroundAsksNothing) {
    for (const double height : {0.0, -123.456}) {
        std::vector<SumPoint> points;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j) points.push_back({1.7 * i, 1.3 * j, height});
        EXPECT_TRUE(FindTopographyOutliers(points).flagged.empty()) << height;
    }
}

// The series sums stay within their bounds of the plain sums at every place, for both powers:
// where the nearest points are left out (closer than 0.1, among them groups of repeated readings
// a few centimetres apart), at places off the points, on the points themselves (the first point
// there noted, in input order) and far from them all.
// Fault guarded: a group taken by a series although some of its points lie closer than the rule
// allows, a bound that does not hold, or a point on the place counted in the sums.
TEST(InverseDistanceSums, WithinTheirBoundsOfThePlainSums) {
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<SumPoint> points;
    for (int k = 0; k < 2500; ++k) {
        const double x = 300.0 * u(rng), y = 300.0 * u(rng);
        points.push_back({x, y, 20.0 * std::sin(x / 40.0) - 10.0 * u(rng)});
    }
    // Twelve spots 2 cm apart, each of 120 repeated readings within a millimetre.
    for (int spot = 0; spot < 12; ++spot)
        for (int k = 0; k < 120; ++k)
            points.push_back({500.0 + 0.02 * spot + 0.001 * u(rng), 800.0 + 0.001 * u(rng), 20.0 * (spot % 2)});
    points.push_back(points[7]); // a point twice: the first one is the one a place on it takes
    std::vector<SumPoint> elsewhere = points;
    for (int k = 0; k < 300; ++k) elsewhere.push_back({400.0 * u(rng) - 50.0, 400.0 * u(rng) - 50.0, 0.0});
    elsewhere.push_back({1e5, -3e4, 0.0});
    // The points at themselves (one tree for both sides, as the check sums) and at other places.
    for (const std::vector<SumPoint>* places : {&points, &elsewhere})
        for (const int power : {1, 2}) {
            InverseDistanceRule rule;
            rule.power = power;
            rule.leaveOutWithin2 = power == 2 ? 0.01 : 0.0;
            const std::vector<InverseDistanceSum> fast = InverseDistanceSums(points, *places, rule, nullptr, nullptr);
            ASSERT_EQ(fast.size(), places->size());
            for (std::size_t i = 0; i < places->size(); ++i) {
                const SumPoint& at = (*places)[i];
                double w = 0.0, v = 0.0;
                bool counted = false;
                std::int32_t on = -1;
                for (std::size_t j = 0; j < points.size(); ++j) {
                    const double dx = at.x - points[j].x, dy = at.y - points[j].y, d2 = dx * dx + dy * dy;
                    double weight;
                    if (power == 2) {
                        if (d2 <= 0.01) continue;
                        weight = 1.0 / d2;
                    } else {
                        if (dx == 0.0 && dy == 0.0) {
                            if (on < 0) on = static_cast<std::int32_t>(j);
                            continue;
                        }
                        weight = 1.0 / std::sqrt(d2);
                    }
                    w += weight;
                    v += weight * points[j].value;
                    counted = true;
                }
                const InverseDistanceSum& f = fast[i];
                const std::string where = "power " + std::to_string(power) + " place " + std::to_string(i);
                EXPECT_EQ(f.counted, counted) << where;
                EXPECT_EQ(f.onPoint, on) << where;
                EXPECT_LE(std::fabs(f.weights - w), f.weightsBound + 1e-12 * w) << where;
                EXPECT_LE(std::fabs(f.weighted - v), f.weightedBound + 1e-12 * (std::fabs(v) + w)) << where;
                EXPECT_LE(f.weightsBound, 1e-6 * w) << where << ": the series are cut where the request says";
                if (HasFailure()) return;
            }
        }
}

ararofcomplexM gridOf(int ni, int nj, double x0, double y0, double step) {
    ararofcomplexM g(ni, arofcomplexM(nj));
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j) g[i][j] = {x0 + step * i, y0 + step * j};
    return g;
}

// Linear interpolation over Delaunay triangles reproduces a plane exactly (up to rounding), also
// at survey coordinates of millions of metres. (Along the hull the super-triangle may have taken
// thin triangles with it; nodes there are filled from their neighbours, so only inner nodes count.)
TEST(TopographyInterpolation, TrianglesKeepAPlane) {
    MeshState mesh;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    auto plane = [](double x, double y) { return 3.0 + 0.02 * (x - 400000) - 0.03 * (y - 5500000); };
    mesh.TopoPoints = {{400000, 5500000, plane(400000, 5500000), 0, 0},
                       {400100, 5500000, plane(400100, 5500000), 0, 0},
                       {400000, 5500100, plane(400000, 5500100), 0, 0},
                       {400100, 5500100, plane(400100, 5500100), 0, 0}};
    for (int k = 0; k < 60; ++k) {
        const double x = 400000 + u(rng), y = 5500000 + u(rng);
        mesh.TopoPoints.push_back({x, y, plane(x, y), 0, 0});
    }
    const ararofcomplexM grid = gridOf(11, 11, 400000, 5500000, 10.0);
    const ararofdoubleM z = InterpolateTopography(mesh, grid, 0);
    for (int i = 1; i < 10; ++i)
        for (int j = 1; j < 10; ++j) EXPECT_NEAR(z[i][j], plane(grid[i][j].re, grid[i][j].im), 1e-9) << i << "," << j;
    // A second call keeps the triangulation and the result.
    const std::int32_t count = mesh.TopoTriCount;
    EXPECT_EQ(InterpolateTopography(mesh, grid, 0), z);
    EXPECT_EQ(mesh.TopoTriCount, count);
    // A node on a point takes the point's z.
    mesh.TopoPoints.push_back({400005, 5500005, 77.0, 0, 0});
    EXPECT_EQ(InterpolateTopography(mesh, gridOf(1, 1, 400005, 5500005, 1), 0)[0][0], 77.0);
}

// Topography points along one line (a GPS track along a survey line, as the shared reproducer's
// y = 2 x + 1) reach the mesh: a node on the line takes the track's profile between the points on
// either side, a node beside the line the profile abreast of it, a node past an end the end's
// height; in any direction, in any listing order, at survey coordinates of millions of metres, at
// centimetre and at kilometre scale, and with coordinates rounded to millimetres (nearly on one
// line). The truth is the profile the points were made from.
// Fault guarded: no triangle has area on such points, so every node took the inverse-distance mean
// of all of them: the whole track's heights blended into each node.
TEST(TopographyInterpolation, PointsAlongOneLineGiveTheLinesHeightsAlongAndBeside) {
    struct Case {
        const char* name;
        double x0, y0;   ///< where the track starts
        double dx, dy;   ///< its direction (unit)
        double spacing;  ///< metres between points along it
        int count;       ///< points (odd: the profile's bend is on the middle one)
        double rounding; ///< coordinates rounded to this (0: as computed)
        enum { Forward, Backward, Shuffled } listed;
    };
    const double slope2 = 1.0 / std::sqrt(5.0), turned = 37.0 * std::acos(-1.0) / 180.0;
    const Case cases[] = {
        {"y = 2 x + 1, x every 0.5 m", 0.0, 1.0, slope2, 2.0 * slope2, 0.5 * std::sqrt(5.0), 401, 0.0, Case::Forward},
        {"the same listed backwards", 0.0, 1.0, slope2, 2.0 * slope2, 0.5 * std::sqrt(5.0), 401, 0.0, Case::Backward},
        {"the same shuffled", 0.0, 1.0, slope2, 2.0 * slope2, 0.5 * std::sqrt(5.0), 401, 0.0, Case::Shuffled},
        {"east-west", -30.0, 12.0, 1.0, 0.0, 2.0, 201, 0.0, Case::Forward},
        {"north-south", 7.0, -50.0, 0.0, 1.0, 2.0, 201, 0.0, Case::Shuffled},
        {"37 degrees at millions of metres", 512345.678, 6123456.789, std::cos(turned), std::sin(turned), 1.5, 301, 0.0,
         Case::Forward},
        {"5 cm apart", 0.2, 0.3, -0.6, 0.8, 0.05, 201, 0.0, Case::Shuffled},
        {"20 m apart over 10 km", 400000.0, 5500000.0, 0.8, -0.6, 20.0, 501, 0.0, Case::Forward},
        {"rounded to millimetres", 512000.0, 6120001.0, slope2, 2.0 * slope2, 0.5 * std::sqrt(5.0), 401, 0.001,
         Case::Shuffled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double length = c.spacing * (c.count - 1), bend = length / 2.0;
        // Elevation along the track: up 0.2 m per metre to the middle point, then down 0.3.
        const auto elevation = [&](double s) {
            s = std::clamp(s, 0.0, length);
            return 100.0 + 0.2 * std::min(s, bend) - 0.3 * std::max(0.0, s - bend);
        };
        const auto at = [&](double s, double off) {
            double x = c.x0 + s * c.dx - off * c.dy, y = c.y0 + s * c.dy + off * c.dx;
            if (c.rounding > 0.0) x = std::round(x / c.rounding) * c.rounding, y = std::round(y / c.rounding) * c.rounding;
            return complex{x, y};
        };
        std::vector<int> order(static_cast<std::size_t>(c.count));
        for (int k = 0; k < c.count; ++k) order[static_cast<std::size_t>(k)] = c.listed == Case::Backward ? c.count - 1 - k : k;
        if (c.listed == Case::Shuffled) std::shuffle(order.begin(), order.end(), std::mt19937_64(11));
        MeshState mesh;
        for (const int k : order) {
            // The reproducer's points are exact: x = 0.5 k, y = 2 x + 1.
            const complex p = c.dy == 2.0 * slope2 && c.rounding == 0.0 ? complex{c.x0 + 0.5 * k, c.y0 + 1.0 * k}
                                                                        : at(c.spacing * k, 0.0);
            mesh.TopoPoints.push_back({p.re, p.im, -elevation(c.spacing * k), 0, 0});
        }
        // Node lines along the track from a tenth of its length before it to a tenth past it: one
        // on it and one each side, five point spacings off. No node lies within a centimetre of a
        // point (such a node takes the point's height).
        const auto nodeAt = [&](int i) { return -0.1 * length + 1.2 * length * (i + 0.35) / 60.0; };
        ararofcomplexM grid(60, arofcomplexM(3));
        for (int i = 0; i < 60; ++i)
            for (int j = 0; j < 3; ++j) grid[i][j] = at(nodeAt(i), 5.0 * c.spacing * (j - 1));
        const ararofdoubleM z = InterpolateTopography(mesh, grid, 0);
        for (int i = 0; i < 60; ++i)
            for (int j = 0; j < 3; ++j) {
                const double truth = -elevation(nodeAt(i));
                EXPECT_NEAR(z[i][j], truth, c.rounding > 0.0 ? 1e-3 : 1e-9 * (1.0 + std::fabs(truth)))
                    << "node " << i << (j == 1 ? " on the line" : " beside it");
            }
    }
}

TEST(TopographyInterpolation, SplineKeepsAConstantAndTheSourceRange) {
    LdlSolver solver(1);
    MeshState mesh;
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> u(0.0, 200.0);
    for (int k = 0; k < 40; ++k) mesh.TopoPoints.push_back({u(rng), u(rng), -7.0, 0, 0});
    const ararofcomplexM grid = gridOf(9, 9, -50, -50, 37.5);
    const TopographyMethod spline{true, &solver};
    for (const auto& row : InterpolateTopography(mesh, grid, 0, spline))
        for (double v : row) EXPECT_NEAR(v, -7.0, 1e-9);
    EXPECT_EQ(mesh.KrigingPoints.size(), 40u + 104u);

    // A bumpy surface: every node inside the source points' z range, the points themselves met.
    mesh.TopoPoints.clear();
    for (int k = 0; k < 60; ++k) {
        const double x = u(rng), y = u(rng);
        mesh.TopoPoints.push_back({x, y, -(10.0 * std::sin(x / 30.0) + 5.0 * std::cos(y / 20.0)), 0, 0});
    }
    double lo = 1e9, hi = -1e9;
    for (const float3d& p : mesh.TopoPoints) lo = std::min(lo, p.z), hi = std::max(hi, p.z);
    const ararofdoubleM z = InterpolateTopography(mesh, grid, 0, spline); // the changed source rebuilds the cache
    for (const auto& row : z)
        for (double v : row) {
            EXPECT_GE(v, lo);
            EXPECT_LE(v, hi);
        }
    for (const float3d& p : mesh.TopoPoints) EXPECT_NEAR(KrigingValue(mesh, p.x, p.y), p.z, 1e-3);

    // The padded grid: nodes farther out than XYPaddingCount - 1 lines copy the nearest evaluated one.
    mesh.XYGrid = gridOf(5, 5, 0, 0, 50);
    mesh.XYPaddingCount = 3;
    const ararofdoubleM padded = InterpolateTopography(mesh, gridOf(11, 11, -150, -150, 50), 0, spline);
    EXPECT_EQ(padded[0][0], padded[2][2]);
    EXPECT_EQ(padded[10][0], padded[8][2]);
    EXPECT_EQ(padded[5][10], padded[5][8]);
    EXPECT_NE(padded[2][2], padded[3][3]);
}

TEST(TopographyInterpolation, NoElevationsGiveAFlatGround) {
    LdlSolver solver(1);
    MeshState mesh;
    for (const bool spline : {false, true})
        for (const auto& row : InterpolateTopography(mesh, gridOf(4, 3, 0, 0, 1), 2, {spline, &solver}))
            for (double v : row) EXPECT_EQ(v, 0.0);
}

TEST(TopographyRemoval, FlattensElectrodesAndVertices) {
    MeshState mesh;
    mesh.TopoPoints = {{0, 0, -5, 0, 0}, {1, 0, -6, 0, 0}, {0, 1, -7, 0, 0}};
    InterpolateTopography(mesh, gridOf(2, 2, 0, 0, 1), 0);
    datump e;
    e.z = -3;
    mesh.MeshElectrodes = {e};
    mesh.KrigingPoints = {{1, 1, 1, 1, 0}};
    RemoveTopography(mesh);
    EXPECT_TRUE(mesh.TopoPoints.empty());
    EXPECT_TRUE(mesh.KrigingPoints.empty());
    EXPECT_EQ(mesh.MeshElectrodes[0].z, 0.0);
    for (const TriVertex& v : mesh.TopoTriVertices) EXPECT_EQ(v.z, 0.0);
}

TEST(TopographyRequest, GridOrderAndAnswers) {
    const ararofcomplexM grid = gridOf(2, 3, 0, 0, 1);
    const arofcomplexM points = TopographyRequestPoints(grid);
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[1].im, 1.0); // j inner
    EXPECT_EQ(points[3].re, 1.0);
    const aroffloat3dM topo = TopographyFromElevations(points, {10, NoValue, 12, NoValue, NoValue, 15});
    const aroffloat3dM expected{{0, 0, -10, 0, 0}, {0, 2, -12, 0, 0}, {1, 2, -15, 0, 0}};
    EXPECT_EQ(topo, expected);
}

// Damaged copies of a topography file made of a real survey's surface (electrode positions and
// heights of a general-array field file): the reader gives finite, distinct points within its
// limits or refuses with a message, and the interpolation of whatever it read stays finite.
TEST_F(TopographyFiles, MutatedFilesAreReadSafely) {
    const fs::path source = fs::path(QV_REALDATA_DIR) / "res2dinv_2d" / "res2dinv-ga.dat";
    if (!fs::exists(source)) GTEST_SKIP() << "real data not present";
    std::ifstream in(source);
    std::string line, text;
    std::set<std::pair<double, double>> seen;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::vector<double> v;
        double d;
        while (s >> d) v.push_back(d);
        if (v.size() != 10) continue; // count, (x, z) of four electrodes, value
        for (int k = 1; k <= 7; k += 2)
            for (double y : {0.0, 5.0})
                if (seen.insert({v[k], y}).second) text += std::to_string(v[k]) + "\t" + std::to_string(y) + "\t" + std::to_string(v[k + 1]) + "\n";
    }
    ASSERT_GT(seen.size(), 20u);
    const std::vector<std::uint8_t> original(text.begin(), text.end());
    test::Mutator mutator(3611);
    const ararofcomplexM grid = gridOf(6, 3, 0, 0, 80);
    for (int c = 0; c < 300; ++c) {
        const std::vector<std::uint8_t> damaged = mutator.damage(original, false);
        const std::string path = write("m.txt", std::string(damaged.begin(), damaged.end()));
        aroffloat3dM points{{1, 2, 3, 0, 0}};
        std::string error;
        if (!ReadTopographyFile(path, points, error)) {
            EXPECT_FALSE(error.empty()) << c;
            EXPECT_EQ(points.size(), 1u) << c;
            continue;
        }
        std::set<std::pair<double, double>> xy;
        for (const float3d& p : points) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c;
            EXPECT_LE(std::fabs(p.x), MaxTopoCoordinate);
            EXPECT_LE(std::fabs(p.z), MaxTopoElevation);
            EXPECT_TRUE(xy.insert({p.x, p.y}).second) << c;
        }
        MeshState mesh;
        mesh.TopoPoints = points;
        for (const auto& row : InterpolateTopography(mesh, grid, 1))
            for (double v : row) ASSERT_TRUE(std::isfinite(v)) << c;
    }
}

} // namespace
} // namespace qv
