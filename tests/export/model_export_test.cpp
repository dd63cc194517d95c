// The XYZ ".dat" files re-parsed against their headers and the cells they come from, and the VTK
// file read by VTK's own reader (Debian's python3-vtk9).
#include "export/model_export.h"

#include "core/number_text.h"
#include "tests/export/model_fixtures.h"
#include "tests/export/vtk_reader.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

std::vector<std::string> tabFields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) out.push_back(line.substr(at, tab - at));
    out.push_back(line.substr(at));
    return out;
}

/// Resistivity grows with every index, so the extreme nodes are the corner cells; eta takes
/// negative values, which must not run into the column before them.
double cellValue(int p, int i, int j, int k) { return p == 0 ? 10.0 * (1 + i) * (1 + 2 * j) * (1 + 4 * k) : -1.5 + i + 2 * j + 4 * k; }

struct Cube {
    ModelState model;
    MeshState mesh;
    View3DState view;
    explicit Cube(int nx = 3, int ny = 3, int nz = 3) { test::RegularModel(model, mesh, nx, ny, nz, cellValue); }
};

TEST(XyzExport, EveryNodeOnALineThatReparsesIntoTheHeadersColumns) {
    Cube c;
    const std::vector<std::string> lines = linesOf(ModelDatText(c.model, c.view));
    ASSERT_EQ(lines.size(), 28u); // header and 3 x 3 x 3 nodes
    const std::vector<std::string> header = tabFields(lines[0]);
    EXPECT_EQ(header, (std::vector<std::string>{"#X", "Y", "Z", "rho", "log_rho", "eta", ""}));
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::vector<std::string> fields = tabFields(lines[n]);
        ASSERT_EQ(fields.size(), header.size()) << lines[n];
        EXPECT_TRUE(fields.back().empty());
        for (std::size_t f = 0; f + 1 < fields.size(); ++f) EXPECT_EQ(ParseDoubles(fields[f]).size(), 1u) << fields[f];
    }
    // i outermost, k innermost; the corner nodes are their corner cells alone.
    const arofdoubleM first = ParseDoubles(lines[1]);
    EXPECT_EQ(first, (arofdoubleM{0, 0, 0, 10, 1, -1.5}));
    const arofdoubleM second = ParseDoubles(lines[2]);
    EXPECT_EQ(second[2], 1.0);
    const arofdoubleM last = ParseDoubles(lines[27]);
    EXPECT_DOUBLE_EQ(last[3], cellValue(0, 1, 1, 1));
    EXPECT_NEAR(last[4], std::log10(cellValue(0, 1, 1, 1)), 1e-13);
    EXPECT_DOUBLE_EQ(last[5], cellValue(1, 1, 1, 1));
    // The middle node: the geometric mean of all eight resistivity cells.
    double logSum = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) logSum += std::log(cellValue(0, i, j, k));
    EXPECT_NEAR(ParseDoubles(lines[1 + 13])[3], std::exp(logSum / 8), 1e-10);
}

TEST(XyzExport, ShownValuesTakeTheDisplayFactorAndAbsentIpHasNoColumns) {
    Cube c;
    c.model.ParamPresent[1] = 0;
    c.model.ParamUnitFactor[0] = 2.0;
    const std::vector<std::string> lines = linesOf(ModelDatText(c.model, c.view));
    EXPECT_EQ(lines[0], "#X\tY\tZ\trho\tlog_rho\t");
    const arofdoubleM first = ParseDoubles(lines[1]);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[3], 20.0);
    EXPECT_NEAR(first[4], std::log10(20.0), 1e-14);
}

TEST(XyzExport, BlankedNodesAreMissingFromTheModelFileOnly) {
    Cube c;
    c.view.HideBlankedCells = 1;
    c.view.BlankingMode = 1;
    c.view.CellMask.assign(2, std::vector<std::vector<bool>>(2, std::vector<bool>(2, false)));
    c.view.CellMask[1][1][1] = true; // nodes 1..2 on every axis take this cell
    EXPECT_EQ(linesOf(ModelDatText(c.model, c.view)).size(), 1u + 27u - 8u);
    EXPECT_EQ(linesOf(PlaneDatText(c.model, 0, 1)).size(), 1u + 9u);

    c.view.BlankingMode = 0;
    c.view.ColumnMask.assign(3, std::vector<bool>(3, false));
    c.view.ColumnMask[0][2] = true;
    EXPECT_EQ(linesOf(ModelDatText(c.model, c.view)).size(), 1u + 27u - 3u);
    c.view.ColumnMask.clear(); // an empty column mask blanks nothing
    EXPECT_EQ(linesOf(ModelDatText(c.model, c.view)).size(), 28u);
    c.view.HideBlankedCells = 0;
    c.view.BlankingMode = 1;
    EXPECT_EQ(linesOf(ModelDatText(c.model, c.view)).size(), 28u);
}

TEST(XyzExport, PlaneFilesWriteVerticalCoordinatesUpward) {
    ModelState m;
    MeshState mesh;
    test::HandModel(m, mesh);
    struct Case {
        int dir, index;
        const char* header;
        double u, v; // first node
    };
    const Case cases[] = {
        {0, 1, "#X\tZ\trho\tlog_rho\teta\t", 0.0, 2.0},  // node (0, 1, 0): z -2 stored
        {1, 2, "#Y\tZ\trho\tlog_rho\teta\t", 0.0, -0.5}, // node (2, 0, 0): z 0.5
        {2, 1, "#X\tY\trho\tlog_rho\teta\t", 0.0, 0.0},  // XY keeps y as stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        const std::vector<std::string> lines = linesOf(PlaneDatText(m, c.dir, c.index));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.header);
        const arofdoubleM first = ParseDoubles(lines[1]);
        EXPECT_EQ(first[0], c.u);
        EXPECT_EQ(first[1], c.v);
        EXPECT_EQ(tabFields(lines[1]).size(), tabFields(lines[0]).size());
    }
    // An XY plane: node (1, 1) of layer 1 lies at y 5; the direction, not the shown plane, decides.
    m.PlaneDir = 0;
    const std::vector<std::string> plan = linesOf(PlaneDatText(m, 2, 1));
    EXPECT_EQ(plan.size(), 1u + 6u);
    EXPECT_EQ(ParseDoubles(plan[4])[1], 5.0);
    // 3 x 3 node columns of the XZ plane, the corner node the corner cell.
    const std::vector<std::string> xz = linesOf(PlaneDatText(m, 0, 0));
    EXPECT_EQ(xz.size(), 1u + 9u);
    EXPECT_EQ(ParseDoubles(xz[1])[2], 100.0);
}

TEST(XyzExport, NonPositiveCellsOfALogarithmicQuantityGiveFiniteNumbers) {
    Cube c;
    for (auto& plane : c.model.ParamModel[0])
        for (auto& column : plane) column.assign(column.size(), -5.0);
    c.model.ParamModel[0][1][1][1] = 50.0;
    for (const std::string& line : linesOf(ModelDatText(c.model, c.view)))
        for (double v : ParseDoubles(line)) EXPECT_TRUE(std::isfinite(v)) << line;
    c.model.ParamModel[0][1][1][1] = 0.0;
    for (const std::string& line : linesOf(ModelVtkText(c.model)))
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
}

TEST(XyzExport, WritersNameTheirFiles) {
    Cube c;
    const test::TempFolder folder;
    const fs::path& dir = folder.path();
    EXPECT_EQ(ExportModelDat((dir / "m.xyz").string(), c.model, c.view).path, (dir / "m.dat").string());
    EXPECT_EQ(ExportPlaneDat((dir / "plane.txt").string(), c.model, 0, 0).path, (dir / "plane.txt").string());
    EXPECT_EQ(ExportModelVtk((dir / "m.VTK").string(), c.model).path, (dir / "m.vtk").string());
    for (const char* name : {"m.dat", "plane.txt", "m.vtk"}) EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
    const ModelWriteResult failed = ExportModelDat((dir / "none" / "m.dat").string(), c.model, c.view);
    EXPECT_FALSE(failed.written);
    EXPECT_NE(failed.message.find("none/m.dat"), std::string::npos);
}

// ---- VTK through VTK's reader ----

using test::VtkRead;
using test::readWithVtk;
using test::vtkReaderPresent;

class VtkExport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vtkReaderPresent()) GTEST_SKIP() << "python3-vtk9 is not installed";
        // A folder of this run's own: suites of other checkouts may run at the same time.
        std::string pattern = (fs::temp_directory_path() / "qv_vtk_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(VtkExport, ModelReadsBackWithItsGridAndValues) {
    // The reader check itself first, on a file written by hand: 2 x 2 x 1 nodes, i fastest.
    const fs::path hand = dir_ / "hand.vtk";
    std::ofstream(hand) << "# vtk DataFile Version 3.0\nImported resistivity model \nASCII\nDATASET STRUCTURED_GRID\n"
                           "DIMENSIONS 2 2 1\nPOINTS 4 float\n0 0 0\n10 0 0\n0 10 0\n10 10 0\n"
                           "POINT_DATA 4\nSCALARS lg10(rho) float 1\nLOOKUP_TABLE default\n1\n2\n1.5\n2.5\n";
    Cube c(4, 3, 2); // unequal counts show the axis order
    const ModelWriteResult rho = ExportModelVtk((dir_ / "rho").string(), c.model);
    ASSERT_TRUE(rho.written) << rho.message;
    c.model.CurParam = 1;
    const ModelWriteResult ip = ExportModelVtk((dir_ / "ip.vtk").string(), c.model);
    ASSERT_TRUE(ip.written);
    const std::vector<VtkRead> read = readWithVtk({hand, rho.path, ip.path});

    const VtkRead& h = read[0];
    EXPECT_EQ(h.nx, 2);
    EXPECT_EQ(h.ny, 2);
    EXPECT_EQ(h.nz, 1);
    EXPECT_EQ(h.points, 4);
    EXPECT_EQ(h.p1[0], 10.0);
    EXPECT_EQ(h.scalar, "lg10(rho)");
    EXPECT_EQ(h.low, 1.0);
    EXPECT_EQ(h.high, 2.5);

    const VtkRead& r = read[1];
    EXPECT_EQ(r.nx, 4);
    EXPECT_EQ(r.ny, 3);
    EXPECT_EQ(r.nz, 2);
    EXPECT_EQ(r.points, 24);
    EXPECT_EQ(r.p1[0], 10.0); // point 1 is node (1, 0, 0)
    EXPECT_EQ(r.p1[1], 0.0);
    EXPECT_EQ(r.p1[2], 0.0);
    EXPECT_EQ(r.nodes.back()[2], -1.0) << "the bottom level 1 m down lies at the elevation -1";
    EXPECT_EQ(r.scalar, "lg10(rho)");
    EXPECT_NEAR(r.low, std::log10(cellValue(0, 0, 0, 0)), 1e-3);
    EXPECT_NEAR(r.high, std::log10(cellValue(0, 2, 1, 0)), 1e-3);

    const VtkRead& i = read[2];
    EXPECT_EQ(i.scalar, "IP");
    EXPECT_NEAR(i.low, cellValue(1, 0, 0, 0), 1e-3);
    EXPECT_NEAR(i.high, cellValue(1, 2, 1, 0), 1e-3);
}

// Guards against every export headed "Imported resistivity model" whatever it held: the title VTK
// reads names where the shown parameter's model came from, never the other parameter's origin.
TEST_F(VtkExport, TitleSaysWhereTheShownModelCameFrom) {
    struct Case {
        ModelOrigin origin;
        int param;
        const char* title;
    };
    const Case cases[] = {
        {ModelOrigin::Inverted, 0, "Inverted resistivity model "},
        {ModelOrigin::Imported, 0, "Imported resistivity model "},
        {ModelOrigin::Start, 0, "Start resistivity model "},
        {ModelOrigin::Unknown, 0, "Resistivity model "},
        {ModelOrigin::Inverted, 1, "Inverted IP model "},
        {ModelOrigin::Imported, 1, "Imported IP model "},
        {ModelOrigin::Start, 1, "Start IP model "},
        {ModelOrigin::Unknown, 1, "IP model "},
    };
    Cube c(3, 2, 2);
    std::vector<fs::path> files;
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& k = cases[n];
        c.model.CurParam = k.param;
        c.model.ParamOrigin[static_cast<std::size_t>(k.param)] = k.origin;
        c.model.ParamOrigin[static_cast<std::size_t>(1 - k.param)] =
            k.origin == ModelOrigin::Inverted ? ModelOrigin::Imported : ModelOrigin::Inverted;
        const ModelWriteResult written = ExportModelVtk((dir_ / ("m" + std::to_string(n))).string(), c.model);
        ASSERT_TRUE(written.written) << written.message;
        files.push_back(written.path);
    }
    const std::vector<VtkRead> read = readWithVtk(files);
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        EXPECT_EQ(read[n].header, cases[n].title) << n;
        EXPECT_EQ(read[n].points, 12) << n << ": the rest of the file still reads";
    }
}

// Guards against the model opening upside down in ParaView with its elevations lost and a fine
// mesh at survey coordinates merged: z was written as the stored depth with two decimals, in
// single precision.
TEST_F(VtkExport, NodesLieAtTheirElevationsWithEveryDigit) {
    // The hand-worked model with topography: node (i, j, k) lies at elevation -(top + level).
    ModelState hand;
    MeshState handMesh;
    test::HandModel(hand, handMesh);
    const double tops[3][2] = {{-1.0, -2.0}, {0.0, -0.5}, {0.5, 1.0}};
    // A fine mesh at UTM coordinates: 5 cm by 3 cm cells of 1 cm, 123.456 m above the datum.
    ModelState fine;
    MeshState fineMesh;
    test::RegularModel(fine, fineMesh, 4, 3, 3, cellValue);
    for (auto& plane : fine.ModelNodes)
        for (auto& column : plane)
            for (float3d& n : column) {
                n.x = 512345.678 + n.x / 200;
                n.y = 6789012.345 + n.y * 0.003;
                n.z = -123.456 + n.z * 0.01;
            }
    const ModelWriteResult a = ExportModelVtk((dir_ / "hand").string(), hand);
    const ModelWriteResult b = ExportModelVtk((dir_ / "fine").string(), fine);
    ASSERT_TRUE(a.written && b.written);
    const std::vector<VtkRead> read = readWithVtk({a.path, b.path});

    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f == 0 ? "topography" : "fine mesh");
        const arararoffloat3dM& nodes = (f == 0 ? hand : fine).ModelNodes;
        const VtkRead& r = read[f];
        const std::size_t nx = nodes.size(), ny = nodes[0].size(), nz = nodes[0][0].size();
        ASSERT_EQ(r.nodes.size(), nx * ny * nz);
        std::size_t at = 0, misplaced = 0, upsideDown = 0;
        for (std::size_t k = 0; k < nz; ++k)
            for (std::size_t j = 0; j < ny; ++j)
                for (std::size_t i = 0; i < nx; ++i, ++at) {
                    const float3d& n = nodes[i][j][k];
                    const double elevation = f == 0 ? -(tops[i][j] + handMesh.ZLevels[k]) : 123.456 - 0.01 * static_cast<double>(k);
                    const std::array<double, 3>& got = r.nodes[at];
                    const bool placed = got[0] == n.x && got[1] == n.y &&
                                        std::fabs(got[2] - elevation) <= 1e-12 * std::max(1.0, std::fabs(elevation));
                    if (!placed && ++misplaced <= 3)
                        ADD_FAILURE() << "node " << i << " " << j << " " << k << " at " << FloatToTextShortest(got[0]) << " "
                                      << FloatToTextShortest(got[1]) << " " << got[2] << ", elevation " << elevation;
                    // z grows upward: every node lies below the one above it.
                    if (k > 0 && !(got[2] < r.nodes[at - nx * ny][2])) ++upsideDown;
                }
        EXPECT_EQ(misplaced, 0u);
        EXPECT_EQ(upsideDown, 0u) << "nodes that lie above the node over them";
    }
    // VTK's centre of the top corner cell of the topography model: the mean elevation of its eight
    // corners, worked by hand from the tops -1, 0, -2, -0.5 and the levels 0 and 1.25.
    EXPECT_DOUBLE_EQ(read[0].topCentre[2], 0.25);
    EXPECT_DOUBLE_EQ(read[0].topCentre[0], 5.0);
}

} // namespace
} // namespace qv
