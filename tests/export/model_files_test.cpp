// The model files against files composed by hand from the format, read back, and the reader's
// refusals of damaged files.
#include "export/model_files.h"
#include "export/node_values.h"

#include "core/number_text.h"
#include "tests/export/model_fixtures.h"
#include "tests/support/mutation.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the \r\n line ends, which the byte-for-byte comparisons depend on. A file that
// cannot be opened gives an empty string, not an error.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The path starts at the source tree, so the tests do not depend on the working directory they are
// run from.
std::string golden(const char* name) { return readText(fs::path(QV_SOURCE_DIR) / "tests/export/golden" / name); }

// The operator only composes a path and creates nothing, so a test can also name a file that must
// not exist or a folder that is missing.
class TempDir {
public:
    fs::path operator/(const std::string& name) const { return folder_.path() / name; }

private:
    test::TempFolder folder_;
};

// The tolerance is relative above magnitude 1 and absolute below it: with 1e-14, an expected 10000
// may be off by 1e-10, an expected 0.25 by 1e-14. A NaN fails, because the comparison is then
// false.
void expectRelative(double expected, double actual, double tolerance) {
    EXPECT_LE(std::fabs(actual - expected), tolerance * std::max(1.0, std::fabs(expected))) << expected << " vs " << actual;
}

// Each test builds its own copy, so it can change the plane or the present parameters without
// touching another test.
struct Hand {
    ModelState model;
    MeshState mesh;
    Hand() { test::HandModel(model, mesh); }
};

TEST(ModelFiles, WritersGiveTheHandComposedFilesByteForByte) {
    Hand h;
    // The texts are compared before any file is written, so a failure here points to the format
    // and one further down to the file writing.
    EXPECT_EQ(Mod2dText(h.model, h.mesh, h.model.ParamRange), golden("hand.mod2d"));
    EXPECT_EQ(Mod3dText(h.model, h.mesh), golden("hand.mod3d"));

    TempDir dir;
    // The extension given is replaced by the format's own, model.txt becoming model.mod2d; the
    // bare name below gets .mod3d appended.
    const ModelWriteResult two = WriteMod2d((dir / "model.txt").string(), h.model, h.mesh, h.model.ParamRange);
    ASSERT_TRUE(two.written) << two.message;
    EXPECT_EQ(two.path, (dir / "model.mod2d").string());
    EXPECT_EQ(readText(two.path), golden("hand.mod2d"));
    const ModelWriteResult three = WriteMod3d((dir / "model").string(), h.model, h.mesh);
    ASSERT_TRUE(three.written) << three.message;
    EXPECT_EQ(readText(dir / "model.mod3d"), golden("hand.mod3d"));
}

// An XY plane has no 2D section to write. The writer then returns written == false with an empty
// message, which callers must tell apart from a failed write, where the message names the file.
TEST(ModelFiles, XyPlaneWritesNoFileAndResistivityAloneIsBlockOne) {
    Hand h;
    h.model.PlaneDir = 2;
    TempDir dir;
    const ModelWriteResult r = WriteMod2d((dir / "plan.mod2d").string(), h.model, h.mesh, h.model.ParamRange);
    EXPECT_FALSE(r.written);
    EXPECT_TRUE(r.message.empty());
    EXPECT_FALSE(fs::exists(dir / "plan.mod2d"));

    // PlaneRow stays 1 from the fixture, so direction 1 now selects the node column i = 1 at x =
    // 10. With eta absent the parameter count drops to 1 and its name appears nowhere in the text.
    h.model.PlaneDir = 1;
    h.model.ParamPresent[1] = 0;
    const std::string text = Mod2dText(h.model, h.mesh, h.model.ParamRange);
    EXPECT_NE(text.find("paramnumb: 1\r\nparamname 1 : rho\r\n"), std::string::npos);
    EXPECT_EQ(text.find("eta"), std::string::npos);
    // A YZ plane runs along y: its ends are the first and last node of column 1.
    EXPECT_NE(text.find("geocoord: 10 0 10 5\r\n"), std::string::npos);
}

TEST(ModelFiles, WriterReportsAFailedWriteByName) {
    Hand h;
    TempDir dir;
    // The folder is never created, so opening the file fails. The target already ends in .mod3d,
    // so the message can be searched for the unchanged path.
    const std::string target = (dir / "missing" / "m.mod3d").string();
    const ModelWriteResult r = WriteMod3d(target, h.model, h.mesh);
    EXPECT_FALSE(r.written);
    EXPECT_NE(r.message.find(target), std::string::npos);
}

TEST(ModelFiles, Mod3dReadsBackToTheModel) {
    Hand h;
    ModelFile f;
    std::string message;
    ASSERT_TRUE(ReadModelFile(golden("hand.mod3d"), ModelFileKind::Mod3d, "hand.mod3d", f, message)) << message;
    EXPECT_EQ(f.nx, 3);
    EXPECT_EQ(f.ny, 2);
    EXPECT_EQ(f.nz, 3);
    EXPECT_EQ(f.topoc, 0.5);
    // The surface holds the nodes of level k = 0, with z as the model stores it, growing downward.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            expectRelative(h.model.ModelNodes[i][j][0].x, f.surface[i][j].x, 1e-14);
            expectRelative(h.model.ModelNodes[i][j][0].y, f.surface[i][j].y, 1e-14);
            expectRelative(h.model.ModelNodes[i][j][0].z, f.surface[i][j].z, 1e-14);
        }
    ASSERT_EQ(f.zGrid.size(), 3u);
    // The levels travel in the 3-digit short form.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(f.zGrid[k], std::stod(FloatToTextDigits(h.mesh.ZLevels[k], 3, 1)));
    ASSERT_EQ(f.params.size(), 2u);
    for (int p = 0; p < 2; ++p) {
        // The lookup ignores case, "RHO" finding the parameter written as rho, and returns the
        // position in f.params, or -1 for a name the file lacks.
        const int at = FindModelFileParam(f, p == 0 ? "RHO" : "eta");
        ASSERT_EQ(at, p);
        EXPECT_EQ(f.params[at].isLog, p == 0);
        ASSERT_EQ(f.params[at].values.size(), 2u);
        // Each row is one column of cells and runs down the levels. Three by two nodes leave 2 x 1
        // cells in plan, hence two rows and the fixed y index 0 on the model side. In the limits,
        // re is the lower and im the upper bound.
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k) {
                expectRelative(h.model.ParamModel[p][i][0][k], f.params[at].values[i][k], 1e-14);
                expectRelative(h.model.ParamCellLimits[p][i][0][k].re, f.params[at].lower[i][k], 1e-14);
                expectRelative(h.model.ParamCellLimits[p][i][0][k].im, f.params[at].upper[i][k], 1e-14);
            }
    }
    EXPECT_EQ(FindModelFileParam(f, "tau"), -1);
}

TEST(ModelFiles, Mod2dReadsBackWithItsPlaneAndRanges) {
    ModelFile f;
    std::string message;
    ASSERT_TRUE(ReadModelFile(golden("hand.mod2d"), ModelFileKind::Mod2d, "hand.mod2d", f, message)) << message;
    EXPECT_EQ(f.xGrid, (arofdoubleM{0, 10, 20}));
    ASSERT_EQ(f.zGrid.size(), 3u);
    // Unlike the mod3d levels, which are rounded to 3.3333, the mod2d levels keep their full
    // digits, so 10/3 is held to 1e-14.
    expectRelative(10.0 / 3.0, f.zGrid[2], 1e-14);
    // The surface is stored as heights from zero plus one shift. Row 1 has the tops -2, -0.5 and
    // 1, which are 0, 1.5 and 3 with the shift -2.
    EXPECT_EQ(f.topoGrid, (arofdoubleM{0, 1.5, 3}));
    EXPECT_EQ(f.topoShift, -2.0);
    // The two entries are the plan positions (x, y) of the section's ends; the last node of row 1
    // lies at (20, 5).
    ASSERT_EQ(f.geocoord.size(), 2u);
    EXPECT_EQ(f.geocoord[1].re, 20.0);
    EXPECT_EQ(f.geocoord[1].im, 5.0);
    EXPECT_EQ(f.rowCells, 2);
    // This is the range passed to the writer for the whole parameter, (10, 1000) for rho, and is
    // separate from the limits of the single cells checked below.
    ASSERT_TRUE(f.params[0].hasRange);
    EXPECT_EQ(f.params[0].range.re, 10.0);
    EXPECT_EQ(f.params[0].range.im, 1000.0);
    EXPECT_EQ(f.params[1].range.im, 20.0);
    EXPECT_EQ(f.params[0].upper[1][1], 5000.0);
    EXPECT_EQ(f.params[1].values[1][0], 0.25);
}

/// `text` with the first `from` replaced by `to`; an empty `from` appends `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text + to;
    const auto at = text.find(from);
    // A pattern that is not found fails the test, so a change of the golden files cannot quietly
    // turn a damage case into a read of the intact file.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ModelFiles, UnitLineGivesTheLengthFactor) {
    std::string message;
    ModelFile km;
    // Kilometres multiply the lengths by 1000: grid, topography shift and end points alike.
    ASSERT_TRUE(ReadModelFile(replaced(golden("hand.mod2d"), "units: m", "units: km"), ModelFileKind::Mod2d, "k",
                              km, message));
    EXPECT_EQ(km.xGrid, (arofdoubleM{0, 10000, 20000}));
    EXPECT_EQ(km.topoShift, -2000.0);
    EXPECT_EQ(km.geocoord[1].re, 20000.0);
    EXPECT_EQ(km.params[0].values[0][0], 100.0); // values are no lengths
    ModelFile km3;
    // The unit is matched without regard to case. The level 1.25 becomes 1250.
    ASSERT_TRUE(ReadModelFile(replaced(golden("hand.mod3d"), "units: m", "units: KM"), ModelFileKind::Mod3d, "k",
                              km3, message));
    EXPECT_EQ(km3.surface[2][1].x, 20000.0);
    EXPECT_EQ(km3.zGrid[1], 1250.0);

    // A unit line that is the file's last line is not read: metres.
    ModelFile last;
    // The unit line moves to the end without a line break after it. Had it been read, the last
    // grid position would be 20000.
    ASSERT_TRUE(ReadModelFile(replaced(golden("hand.mod2d"), "units: m\r\n", "") + "units: km", ModelFileKind::Mod2d,
                              "l", last, message));
    EXPECT_EQ(last.xGrid[2], 20.0);

    ModelFile ft;
    // An unknown unit refuses the file instead of falling back to metres, and the message quotes
    // both the file name and the unit.
    EXPECT_FALSE(ReadModelFile(replaced(golden("hand.mod2d"), "units: m", "units: ft"), ModelFileKind::Mod2d,
                               "feet.mod2d", ft, message));
    EXPECT_NE(message.find("feet.mod2d"), std::string::npos);
    EXPECT_NE(message.find("\"ft\""), std::string::npos);
}

TEST(ModelFiles, ShortRowsOfMod3dEndInZerosAndLongRowsAreCut) {
    // The first rho row is left with one number for two cells, the second gets four. This
    // tolerance belongs to mod3d: a mod2d row short of cells is refused as damaged.
    std::string text = replaced(golden("hand.mod3d"), "paramvalues 1 : \r\n 1.00000000000000E+0002  2.00000000000000E+0002 ",
                                "paramvalues 1 : \r\n 7 ");
    text = replaced(text, " 5.00000000000000E+0001  4.00000000000000E+0002 ", "5 6 7 8");
    ModelFile f;
    std::string message;
    ASSERT_TRUE(ReadModelFile(text, ModelFileKind::Mod3d, "rows", f, message)) << message;
    EXPECT_EQ(f.params[0].values[0], (arofdoubleM{7, 0}));
    EXPECT_EQ(f.params[0].values[1], (arofdoubleM{5, 6}));
}

TEST(ModelFiles, NodeLevelsOfAnImportedMeshFollowTheTopographyCoefficient) {
    struct Case {
        double top, topMax, zj, zLast, topoc, expected;
    };
    // Worked by hand: topoc 0 keeps the surface's shape, 1 flattens the deepest level at
    // topMax + zLast, and no node lies below topMax + zj.
    const Case cases[] = {
        {1, 3, 5, 10, 0, 6},    // 1 + 5
        {1, 3, 5, 10, 1, 7},    // 1 + (1 + 2 / 10) 5
        {1, 3, 10, 10, 1, 13},  // flat: 3 + 10
        {3, 3, 10, 10, 1, 13},  // the deepest column: its own shape
        {-2, 3, 8, 10, 1, 10},  // -2 + 1.5 * 8
        {-2, 3, 8, 10, 2, 11},  // -2 + 2 * 8 = 14, capped at 3 + 8
        {-2, 3, 4, 10, 0.5, 3}, // -2 + 1.25 * 4
        {0, 0, 0, 10, 1, 0},    // the top level stays on the surface
    };
    // Every row follows top + (1 + topoc * (topMax - top) / zLast) * zj, capped at topMax + zj.
    // For the seventh row that is -2 + (1 + 0.5 * 5 / 10) * 4 = 3, under the cap of 7.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ImportedNodeZ(c.top, c.topMax, c.zj, c.zLast, c.topoc), c.expected)
            << c.top << " " << c.zj << " " << c.topoc;
}

TEST(ModelFiles, NodeMeansTakeTheCellsAroundEachNode) {
    const ararofdoubleM cells = {{1, 100}, {10, 1000}};
    // True asks for the geometric mean, false for the arithmetic one. Two by two cells give three
    // by three nodes: a corner node touches one cell, an edge node two and the middle node four.
    const ararofdoubleM geo = NodeMeans2D(cells, true);
    ASSERT_EQ(geo.size(), 3u);
    ASSERT_EQ(geo[0].size(), 3u);
    EXPECT_DOUBLE_EQ(geo[0][0], 1.0);                      // the corner node is its cell
    EXPECT_DOUBLE_EQ(geo[1][1], std::sqrt(std::sqrt(1e6))); // (1 * 100 * 10 * 1000)^(1/4)
    EXPECT_DOUBLE_EQ(geo[2][1], std::sqrt(10.0 * 1000.0));
    const ararofdoubleM mean = NodeMeans2D(cells, false);
    EXPECT_DOUBLE_EQ(mean[1][1], 1111.0 / 4.0);

    // A logarithmic quantity averages its positive cells; a node with none takes the smallest
    // positive node value.
    const ararofdoubleM bad = {{-1, 4}, {0, 0}};
    // The middle node touches all four cells but averages only the 4. Node (2, 0) touches just the
    // cell holding 0, so it takes the smallest positive node value, also 4.
    const ararofdoubleM fixed = NodeMeans2D(bad, true);
    EXPECT_DOUBLE_EQ(fixed[1][1], 4.0);
    EXPECT_DOUBLE_EQ(fixed[2][0], 4.0);
    for (const auto& row : fixed)
        for (double v : row) EXPECT_TRUE(std::isfinite(v) && v > 0);
    // With no positive cell anywhere there is no node value to borrow, yet the result must still
    // be positive so that its logarithm exists. The test does not fix which value that is.
    const arararofdoubleM none = NodeMeans3D({{{-5}}}, true);
    for (double v : none[1][1]) EXPECT_GT(v, 0.0);

    const arararofdoubleM cube = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}};
    const arararofdoubleM nodes = NodeMeans3D(cube, false);
    EXPECT_DOUBLE_EQ(nodes[2][2][2], 8.0);
    // The inner node averages all eight cells, 36 / 8 = 4.5. Node (0, 0, 1) lies on an outer edge
    // between the cells 1 and 2, which gives 1.5.
    EXPECT_DOUBLE_EQ(nodes[1][1][1], 4.5);
    EXPECT_DOUBLE_EQ(nodes[0][0][1], 1.5);
}

// One edit of a golden file, applied through replaced(), and the line the refusal must name. The
// line numbers follow the layout of the golden files, so adding or removing a line there shifts
// them.
struct DamageCase {
    const char* what;
    ModelFileKind kind;
    const char* from;
    const char* to;
    int line;
};

TEST(ModelFiles, DamagedFilesAreRefusedWithoutChange) {
    const DamageCase cases[] = {
        {"k = 0", ModelFileKind::Mod2d, "paramname 2 : eta", "paramname 0 : eta", 25},
        {"k above the count", ModelFileKind::Mod3d, "paramvalues 2 : ", "paramvalues 3 : ", 24},
        {"k of islog above the count", ModelFileKind::Mod2d, "islog 1 : yes", "islog 7 : yes", 14},
        {"topoc without its number", ModelFileKind::Mod2d, "topoc:  5.00000000000000E-0001", "topoc: ", 4},
        {"minmaxCS with one number of three", ModelFileKind::Mod2d,
         "minmaxCS 1 :  1.00000000000000E+0001  1.00000000000000E+0003", "minmaxCS 1 : 5", 15},
        {"paramname without k", ModelFileKind::Mod3d, "paramname 1 : rho", "paramname rho", 11},
        {"a missing row", ModelFileKind::Mod3d,
         "parammin 1 : \r\n 1.00000000000000E+0000  1.00000000000000E+0000 \r\n", "parammin 1 : \r\n", 18},
        {"a mod2d row short of cells", ModelFileKind::Mod2d, " 2.50000000000000E-0001  1.20000000000000E+0001 ",
         " 2.50000000000000E-0001 ", 30},
        {"xyt_grid of 1e9", ModelFileKind::Mod3d, "xyt_grid: 3 2 3", "xyt_grid: 1000000000 2 3", 4},
        {"more surface lines than the file", ModelFileKind::Mod3d, "xyt_grid: 3 2 3", "xyt_grid: 300 2 3", 4},
        {"a surface line short of 3 ny numbers", ModelFileKind::Mod3d, "xyt_grid: 3 2 3", "xyt_grid: 3 3 3", 5},
        {"z_grid of another count", ModelFileKind::Mod3d, "0 1.2500 3.3333", "0 1.2500", 8},
        {"a list key on the last line", ModelFileKind::Mod2d, "", "z_grid: ", 37},
        {"a count above the file", ModelFileKind::Mod2d, "paramnumb: 2", "paramnumb: 1e9", 12},
        {"a value that is no number", ModelFileKind::Mod3d, " 2.50000000000000E-0001 ", " nan ", 26},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = replaced(golden(c.kind == ModelFileKind::Mod2d ? "hand.mod2d" : "hand.mod3d"), c.from, c.to);
        ModelFile f;
        f.topoc = 42.0; // what was there before stays
        std::string message;
        EXPECT_FALSE(ReadModelFile(text, c.kind, "bad.mod", f, message));
        EXPECT_EQ(message, "bad.mod is damaged (line " + std::to_string(c.line) + ")");
        EXPECT_EQ(f.topoc, 42.0);
        EXPECT_TRUE(f.params.empty());
    }
}

// Seeded damage of both golden files: the reader refuses with a message or gives lists that
// agree with their counts, and never reads or writes outside them.
TEST(ModelFiles, MutatedFilesAreRefusedOrConsistent) {
    for (const auto& [name, kind] : {std::pair{"hand.mod2d", ModelFileKind::Mod2d}, std::pair{"hand.mod3d", ModelFileKind::Mod3d}}) {
        const std::vector<std::uint8_t> bytes = test::bytesOf(golden(name));
        // The fixed seed makes the case number in the trace repeatable, and a new mutator for each
        // file keeps one file's cases independent of the other's.
        test::Mutator mutator(20261214);
        for (int n = 0; n < 3000; ++n) {
            SCOPED_TRACE(std::string(name) + " case " + std::to_string(n));
            // Every case damages the intact bytes again, so damage does not pile up from one case
            // to the next.
            const std::string text = test::textOf(mutator.damage(bytes, false));
            ModelFile f;
            std::string message;
            if (!ReadModelFile(text, kind, "m", f, message)) {
                EXPECT_FALSE(message.empty());
                continue;
            }
            for (const ModelFileParam& p : f.params)
                for (const ararofdoubleM* block : {&p.values, &p.lower, &p.upper}) {
                    // A parameter may be accepted without one of its blocks; only blocks that were
                    // read must match the counts.
                    if (block->empty()) continue;
                    // A mod2d row belongs to one cell along the section, a mod3d row to one cell
                    // in plan. The factors are widened before they are multiplied, so large
                    // damaged counts cannot overflow an int. An empty xGrid would wrap to a huge
                    // row count and fail the check.
                    const std::size_t rows = kind == ModelFileKind::Mod2d
                                                 ? f.xGrid.size() - 1
                                                 : static_cast<std::size_t>(f.nx - 1) * static_cast<std::size_t>(f.ny - 1);
                    EXPECT_EQ(block->size(), rows);
                    for (const arofdoubleM& row : *block) {
                        EXPECT_EQ(row.size(), static_cast<std::size_t>(f.rowCells));
                        for (double v : row) EXPECT_TRUE(std::isfinite(v));
                    }
                }
            // An accepted file can have nx == 0, and then there are no grid counts to hold the
            // lists against.
            if (kind == ModelFileKind::Mod3d && f.nx > 0) {
                EXPECT_EQ(f.surface.size(), static_cast<std::size_t>(f.nx));
                EXPECT_EQ(f.zGrid.size(), static_cast<std::size_t>(f.nz));
            }
        }
    }
}

} // namespace
} // namespace qv
