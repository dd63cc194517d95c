// Guards the mesh constructor's logic: wrong factory defaults, control states, padding constants,
// the close rule, the borehole preparation (range texts at the survey's scale, cross-hole
// boreholes on node lines), the small input helpers, the rebuild and apply order
// on a grid survey (XY grid through the electrodes, padded 3-D mesh), the settings vector's trip
// through the project file, and borehole level files that are refused without losing the levels.
#include "core/number_text.h"
#include "core/project_file.h"
#include "mesh/mesh_error.h"
#include "mesh/z_levels.h"
#include "meshui/mesh_constructor.h"
#include "meshui/model_setup.h"
#include "meshui/topo_interpolation.h"
#include "tests/core/survey_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace qv {
namespace {

namespace fs = std::filesystem;

struct Fixture {
    MeshState mesh;
    SurveyState survey;
    MeshConstructor window{mesh, survey};
};

/// Mesh electrodes on an nx x ny grid `step` apart, as the set-up after loading lists them.
void gridElectrodes(Fixture& f, int nx, int ny, double step) {
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            elec e;
            e.x = i * step;
            e.y = j * step;
            e.remote = RemoteOrdinary;
            f.survey.Electrodes.push_back(e);
            datump d;
            d.u = d.x = e.x;
            d.v = d.y = e.y;
            d.electrodeIndex = static_cast<std::int32_t>(f.survey.Electrodes.size() - 1);
            f.mesh.MeshElectrodes.push_back(d);
        }
    f.mesh.PaddingBase = (nx - 1) * step;
    f.window.BuildTriangulation();
}

TEST(MeshConstructor, StartsWithTheFactoryDefaults) {
    Fixture f;
    const arofdoubleM& v = f.window.DefaultSettingsVector;
    ASSERT_EQ(v.size(), 100u);
    const double expected[34] = {0, 0, 0, 0, 90, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                                 1, 1, 1, 1.1, 12, 0, 0, 1, 1, 1, 0, 0, 1, 1, 90, 90, 0};
    for (int k = 0; k < 34; ++k) EXPECT_DOUBLE_EQ(v[k], expected[k]) << "entry " << k;
    for (int k = 34; k < 100; ++k) EXPECT_EQ(v[k], NoValue) << "entry " << k;
    EXPECT_TRUE(f.window.Autocorrection);
    EXPECT_FALSE(f.window.ProjectJustLoaded);
    EXPECT_EQ(f.window.states.zCaption, "Z - axis,  Max depth: " + FloatToTextDigits(surfaceZLevels(12, 1, 1.1).back(), 0, 1));
}

TEST(MeshConstructor, ControlStatesFollowDivideTypeSurveyTypeAndChecks) {
    Fixture f;
    f.window.UpdateControlStates();
    EXPECT_TRUE(f.window.states.extraDivVisible);
    EXPECT_FALSE(f.window.states.axesRangesVisible);
    EXPECT_TRUE(f.window.states.countChecksEnabled);
    EXPECT_FALSE(f.window.states.countXEnabled);
    EXPECT_FALSE(f.window.states.zSurveyTypeVisible);
    EXPECT_TRUE(f.window.states.surfaceZVisible);

    f.window.controls.DivideType = dividetype::Manual;
    f.window.controls.OwnAxisAngles = true;
    f.mesh.BoreholeSurvey = 1;
    f.window.controls.ZSurveyType = zsurveytype::Borehole;
    f.window.UpdateControlStates();
    const MeshControlStates& s = f.window.states;
    EXPECT_FALSE(s.extraDivVisible);
    EXPECT_TRUE(s.axesRangesVisible);
    EXPECT_FALSE(s.insertExtraNodesEnabled);
    EXPECT_FALSE(s.countChecksEnabled);
    // Manual division sets both counts by hand.
    EXPECT_TRUE(f.window.controls.OwnDivisionsX);
    EXPECT_TRUE(f.window.controls.OwnDivisionsY);
    EXPECT_TRUE(s.countXEnabled && s.countYEnabled && s.anglesEnabled);
    EXPECT_TRUE(s.zSurveyTypeVisible);
    EXPECT_FALSE(s.surfaceZVisible);
    EXPECT_TRUE(s.boreholeZVisible);
}

TEST(MeshConstructor, PaddingConstantsByExtendedMeshSize) {
    struct Case {
        std::int32_t size, xy, z;
        double fxy, fz;
    };
    for (const Case& c : {Case{0, 8, 7, 1.2, 1.15}, Case{1, 11, 8, 1.12, 1.12}, Case{2, 11, 8, 1.12, 1.12}}) {
        Fixture f;
        f.mesh.ExtendedMeshSize = c.size;
        f.window.SetPaddingConstants();
        EXPECT_EQ(f.mesh.XYPaddingCount, c.xy);
        EXPECT_EQ(f.mesh.ZPaddingCount, c.z);
        EXPECT_EQ(f.mesh.PaddingFactors[0], c.fxy);
        EXPECT_EQ(f.mesh.PaddingFactors[1], c.fz);
    }
}

TEST(MeshConstructor, ClosesOnlyAfterApplyOnFreshDataButFreelyAfterAProject) {
    Fixture f;
    EXPECT_FALSE(f.window.FormCloseQuery(false)) << "no mesh applied yet";
    f.mesh.XYGrid = {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}};
    EXPECT_FALSE(f.window.FormCloseQuery(false)) << "fresh field data: apply first";
    EXPECT_TRUE(f.window.FormCloseQuery(true));
    EXPECT_TRUE(f.window.ProjectJustLoaded);
    EXPECT_TRUE(f.window.FormCloseQuery(false)) << "applied once: closing is free";
}

TEST(MeshConstructor, SmallInputHelpers) {
    EXPECT_EQ(OrthogonalAngleText("120"), "30.0");
    EXPECT_EQ(OrthogonalAngleText("45"), "135.0");
    EXPECT_EQ(OrthogonalAngleText("90"), "180.0");
    EXPECT_EQ(OrthogonalAngleText("200"), "");
    EXPECT_EQ(OrthogonalAngleText("x"), "");
    EXPECT_EQ(NodeCountFromStep(100, "0.25"), 300);
    EXPECT_EQ(NodeCountFromStep(100, "80"), 2);
    EXPECT_EQ(NodeCountFromStep(100, "10"), 10);
    EXPECT_EQ(NodeCountFromStep(100, "0.001"), -1);
    EXPECT_EQ(NodeCountFromStep(100, "ten"), -1);

    const std::string dir = ::testing::TempDir() + "mesh_constructor_" + std::to_string(::getpid());
    struct Case {
        const char* text;
        arofdoubleM levels;
    };
    for (const Case& c : {Case{"5\n2\n10\n", {0, 2, 5, 10}}, Case{"0 x\n-3\nnone\n7,5\n", {0, 3, 7.5}}}) {
        const std::string path = dir + "_z.txt";
        std::ofstream(path) << c.text;
        arofdoubleM depths{99};
        ASSERT_EQ(ReadBoreholeDepthFile(path, depths), "");
        EXPECT_EQ(depths, c.levels) << c.text;
    }
    arofdoubleM kept{1, 2};
    EXPECT_EQ(ReadBoreholeDepthFile(dir + "_missing.txt", kept), "there is no such file");
    EXPECT_EQ(kept, (arofdoubleM{1, 2}));
}

/// A borehole survey with its levels and its plan extent x0..x1, y0..y1.
void boreholeSurvey(Fixture& f, arofdoubleM depths, double x0, double x1, double y0, double y1) {
    f.mesh.BoreholeSurvey = 1;
    f.mesh.BoreholeDepths = std::move(depths);
    f.mesh.SurveyXMin = x0;
    f.mesh.SurveyXMax = x1;
    f.mesh.SurveyYMin = y0;
    f.mesh.SurveyYMax = y1;
}

TEST(MeshConstructor, BoreholeSurveyWithFewSurfaceElectrodesGetsManualRanges) {
    Fixture f;
    boreholeSurvey(f, {0, 20, 40, 60}, 100, 110, 0, 50);
    for (double z : {0.0, 0.0, 0.0, -1.0, -5.0}) {
        datump d;
        d.z = z;
        f.mesh.MeshElectrodes.push_back(d);
    }
    f.window.PrepareFromSurvey();
    const MeshSettings& c = f.window.controls;
    EXPECT_EQ(c.ZSurveyType, zsurveytype::Borehole);
    EXPECT_EQ(c.DivideType, dividetype::Manual);
    EXPECT_FALSE(c.DivideTypeEnabled);
    EXPECT_TRUE(c.OwnAxisRanges && c.OwnAxisAngles);
    EXPECT_EQ(c.DivisionsX, 10);
    EXPECT_EQ(c.DivisionsY, 10);
    // A third of the 60 m depth is 20 m: the 10 m of x become 4 of 10 cells, 3 more on each side
    // reach 25 m and keep the survey's ends on node lines; y stays.
    EXPECT_EQ(c.RangeMinX, "92.5");
    EXPECT_EQ(c.RangeMaxX, "117.5");
    EXPECT_EQ(c.RangeMinY, "0");
    EXPECT_EQ(c.RangeMaxY, "50");
    EXPECT_TRUE(f.window.states.boreholeZVisible);

    // Four electrodes at or above the surface: only the borehole Z mesh is chosen.
    Fixture g;
    g.mesh.BoreholeSurvey = 1;
    g.mesh.MeshElectrodes.assign(4, datump{});
    g.window.PrepareFromSurvey();
    EXPECT_EQ(g.window.controls.ZSurveyType, zsurveytype::Borehole);
    EXPECT_EQ(g.window.controls.DivideType, dividetype::Automatic);
}

/// The first node line of `g` (a row of constant i) whose nodes all lie at x, -1 when none does.
int nodeLineAt(const ararofcomplexM& g, double x, double tolerance) {
    for (std::size_t i = 0; i < g.size(); ++i)
        if (std::all_of(g[i].begin(), g[i].end(), [&](const complex& p) { return std::fabs(p.re - x) <= tolerance; }))
            return static_cast<int>(i);
    return -1;
}

// Two boreholes 0.08 m apart with 12 electrodes each, 0.02 m apart down to 0.24 m (the data
// give a buried electrode a negative depth). No electrode is at the surface, so the ranges are set
// by hand: they must keep the survey's few centimetres (once written without decimals they read
// 0 / 0 / -0 / 0), and the mesh must put both boreholes on node lines with cells beyond them.
TEST(MeshConstructor, CrossHoleRangesKeepTheirDigitsAndTheBoreholesLieOnNodeLines) {
    Fixture f;
    for (double x : {0.0, 0.08})
        for (int k = 1; k <= 12; ++k) {
            elec e;
            e.x = x;
            e.depth = -0.02 * k;
            e.remote = RemoteOrdinary;
            f.survey.Electrodes.push_back(e);
        }
    ProjectSettings settings;
    ModelSetupFlags flags;
    test::FakeSurveyUi ui;
    ui.answerYes = true;
    PrepareModelMesh(true, f.survey, f.mesh, settings, f.window, flags, ui);
    ASSERT_EQ(f.mesh.BoreholeSurvey, 1);
    const MeshSettings& c = f.window.controls;
    ASSERT_EQ(c.DivideType, dividetype::Manual);
    ASSERT_TRUE(c.OwnAxisRanges);

    // Each range at least a third of the deepest level wide; the x range by whole cells of the 10.
    const double third = UpdateMaxDepth(f.window.controls, f.mesh).depth / 3.0;
    ASSERT_GT(third, 0.08) << "the x range grows too";
    ASSERT_LT(third, 0.1) << "one cell of 0.01 m on each side of the 8 between the holes";
    const std::pair<const std::string*, double> ranges[] = {
        {&c.RangeMinX, -0.01}, {&c.RangeMaxX, 0.09}, {&c.RangeMinY, -third / 2}, {&c.RangeMaxY, third / 2}};
    for (const auto& [text, expected] : ranges)
        EXPECT_NEAR(TextToFloatChecked(*text, true, 0, 0), expected, 1e-7) << *text;
    EXPECT_EQ(c.RangeMinX, "-0.01");
    EXPECT_EQ(c.DivisionsX, 10);

    f.window.SpeedButton1Click();
    const ararofcomplexM& g = f.mesh.XYGrid;
    ASSERT_GE(g.size(), 3u);
    for (double x : {0.0, 0.08}) EXPECT_GE(nodeLineAt(g, x, 1e-9), 0) << "a node line through the borehole at " << x;
    double xMin = 1e30, xMax = -1e30, yMin = 1e30, yMax = -1e30;
    for (const auto& row : g)
        for (const complex& p : row) {
            xMin = std::min(xMin, p.re), xMax = std::max(xMax, p.re);
            yMin = std::min(yMin, p.im), yMax = std::max(yMax, p.im);
        }
    EXPECT_LT(xMin, -0.001);
    EXPECT_GT(xMax, 0.081);
    EXPECT_LT(yMin, -0.001);
    EXPECT_GT(yMax, 0.001);
}

// Every manual axis reaches the width asked for and has node lines through both ends of the
// survey (a point survey through the point), however the survey's extent compares with the width.
TEST(MeshConstructor, ManualAxisRangesPutTheSurveysEndsOnNodeLines) {
    const struct {
        double lo, hi, width;
    } cases[] = {{0, 0.08, 0.0867}, {100, 110, 20}, {0, 0.01, 0.1}, {0, 1e-3, 300},
                 {5, 5, 3},         {0, 50, 20},    {0, 1, NAN}};
    for (const auto& c : cases) {
        const ManualAxis a = ManualAxisRange(c.lo, c.hi, c.width);
        ASSERT_GE(a.divisions, 2) << c.hi;
        ASSERT_LE(a.divisions, 500) << c.hi;
        // At most 500 divisions of half the survey each.
        if (std::isfinite(c.width)) EXPECT_GE(a.hi - a.lo, std::min(c.width, 250.0 * (c.hi - c.lo)) - 1e-12) << c.hi;
        const double step = (a.hi - a.lo) / a.divisions;
        for (double end : {c.lo, c.hi}) {
            const double line = (end - a.lo) / step;
            EXPECT_NEAR(line, std::round(line), 1e-9) << c.lo << ".." << c.hi << " in " << c.width;
        }
    }
}

// Large surveys keep short range texts: whole metres where the survey's ends are, and its own
// decimal where a position has one.
TEST(MeshConstructor, KilometreBoreholeRangesKeepShortTexts) {
    Fixture f;
    boreholeSurvey(f, {0, 200, 400, 600}, 1000, 1100, 5000.2, 5000.2);
    f.mesh.MeshElectrodes.assign(2, datump{});
    f.window.PrepareFromSurvey();
    const MeshSettings& c = f.window.controls;
    // 200 m wanted: the 100 m become 4 of 10 cells of 25 m.
    EXPECT_EQ(c.RangeMinX, "925");
    EXPECT_EQ(c.RangeMaxX, "1175");
    EXPECT_EQ(c.RangeMinY, "4900.2");
    EXPECT_EQ(c.RangeMaxY, "5100.2");
}

TEST(MeshConstructor, RebuildOfAGridSurveyPutsNodesThroughEveryElectrode) {
    Fixture f;
    gridElectrodes(f, 6, 5, 2.0);
    ASSERT_GT(f.mesh.ElectrodeTriCount, 0);
    f.window.SpeedButton1Click();
    const ararofcomplexM& g = f.mesh.XYGrid;
    // Default "Extra div" 1 x 1: one node line between neighbouring electrode lines, and one line
    // beyond the electrodes on every side.
    ASSERT_EQ(g.size(), 13u);
    ASSERT_EQ(g[0].size(), 11u);
    for (std::size_t i = 1; i + 1 < g.size(); ++i)
        for (std::size_t j = 1; j + 1 < g[i].size(); ++j) {
            EXPECT_NEAR(g[i][j].re, i - 1.0, 1e-9) << i << "," << j;
            EXPECT_NEAR(g[i][j].im, j - 1.0, 1e-9) << i << "," << j;
        }
    for (std::size_t j = 0; j < g[0].size(); ++j) {
        EXPECT_LT(g[0][j].re, -0.5);
        EXPECT_GT(g.back()[j].re, 10.5);
    }
    for (std::size_t i = 0; i < g.size(); ++i) {
        EXPECT_LT(g[i][0].im, -0.5);
        EXPECT_GT(g[i].back().im, 8.5);
    }
    EXPECT_EQ(f.window.GeneratedXYGrid, g);
    EXPECT_EQ(f.mesh.FreshSurvey, 0);
    EXPECT_TRUE(f.mesh.NodeDepths.empty()) << "the rebuild does not apply";
    // The padded mesh: 8 node lines on every side.
    ASSERT_EQ(f.mesh.ExtendedMeshNodes.size(), 13u + 16u);
    ASSERT_EQ(f.mesh.ExtendedMeshNodes[0].size(), 11u + 16u);
    EXPECT_EQ(f.window.SettingsVector, f.window.GetSettingsVector());
}

TEST(MeshConstructor, ApplyBuildsLevelsAndThePaddedMeshFromTheGridAsItStands) {
    Fixture f;
    gridElectrodes(f, 6, 5, 2.0);
    f.window.SpeedButton1Click();
    // A hand edit of one node survives the apply.
    const double edited = f.mesh.XYGrid[3][3].re + 0.25;
    f.mesh.XYGrid[3][3].re = edited;
    int applied = 0;
    f.window.MeshAppliedEvent = [&applied] { ++applied; };
    f.window.Button1Click();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(f.mesh.XYGrid[3][3].re, edited);
    ASSERT_EQ(f.mesh.NodeDepths.size(), 13u);
    ASSERT_EQ(f.mesh.NodeDepths[0].size(), 11u);
    const arofdoubleM levels = surfaceZLevels(12, 1.0, 1.1);
    ASSERT_EQ(f.mesh.NodeDepths[0][0].size(), levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k) EXPECT_NEAR(f.mesh.NodeDepths[5][4][k], levels[k], 1e-9);
    const arararoffloat3dM& n = f.mesh.ExtendedMeshNodes;
    ASSERT_EQ(n.size(), 29u);
    ASSERT_EQ(n[0].size(), 27u);
    ASSERT_EQ(n[0][0].size(), levels.size() + static_cast<std::size_t>(f.mesh.ZPaddingCount));
    // Inner node (3, 3) sits at padded (11, 11) with its edited position; depths grow downward.
    EXPECT_EQ(n[11][11][0].x, edited);
    EXPECT_NEAR(n[11][11][0].y, 2.0, 1e-12);
    for (std::size_t k = 1; k < n[11][11].size(); ++k) EXPECT_GT(n[11][11][k].z, n[11][11][k - 1].z);
    // The padding reaches beyond the survey on every side.
    EXPECT_LT(n[0][0][0].x, -10.0);
    EXPECT_GT(n.back().back()[0].y, 18.0);
}

TEST(MeshConstructor, SettingsVectorRoundTripsThroughTheProjectFile) {
    Fixture f;
    gridElectrodes(f, 6, 5, 2.0);
    MeshSettings& c = f.window.controls;
    c.MeshType = meshtype::General;
    c.ExtraDivisionsX = 2;
    c.ExtraDivisionsY = 0;
    c.ZStartHeight = "0.5";
    c.ZIncrement = "1.3";
    c.ZRowCount = 9;
    c.SecondaryScheme = true;
    c.TopoCoefficient = "0.7";
    f.window.SpeedButton1Click();
    const arofdoubleM stored = f.window.SettingsVector;

    ProjectParts written;
    written.mesh = f.mesh;
    written.survey = f.survey;
    written.settings.MeshSettingsVector = stored;
    const std::vector<std::uint8_t> bytes = projectBytes(written.refs(), false);
    ProjectParts read;
    ProjectLoadInfo info;
    ASSERT_TRUE(readProjectBytes(bytes, read, info));
    EXPECT_EQ(read.settings.MeshSettingsVector, stored);

    Fixture g;
    g.window.SettingsVector = read.settings.MeshSettingsVector;
    g.window.ApplySettingsVector(g.window.SettingsVector);
    EXPECT_EQ(g.window.GetSettingsVector(), stored);
    EXPECT_EQ(g.window.controls.ZStartHeight, "0.5");
    EXPECT_EQ(g.window.controls.ZRowCount, 9);
    EXPECT_TRUE(g.window.controls.SecondaryScheme);
    EXPECT_EQ(g.mesh.MeshAxisAngle1, f.mesh.MeshAxisAngle1);
}

TEST(MeshConstructor, TopographyFollowsTheTrianglesAndFillsOutward) {
    MeshState mesh;
    // Three topography points (z down-positive) on the plane z = 0.1 x + 0.2 y.
    for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{10.0, 0.0}, std::pair{0.0, 10.0}}) {
        float3d p;
        p.x = x;
        p.y = y;
        p.z = 0.1 * x + 0.2 * y;
        mesh.TopoPoints.push_back(p);
    }
    ararofcomplexM grid(5, arofcomplexM(5));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) grid[i][j] = {2.0 * i, 2.0 * j};
    const ararofdoubleM z = InterpolateTopography(mesh, grid, 0);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5 && i + j <= 5; ++j) EXPECT_NEAR(z[i][j], 0.2 * i + 0.4 * j, 1e-9) << i << "," << j;
    // Nodes beyond the triangle are filled from valued neighbours, inside the value range.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            EXPECT_NE(z[i][j], NoValue);
            EXPECT_GE(z[i][j], 0.0);
            EXPECT_LE(z[i][j], 2.0 + 1e-9);
        }
    // Smoothing leaves the corners alone.
    const ararofdoubleM smooth = InterpolateTopography(mesh, grid, 3);
    for (auto [i, j] : {std::pair{0, 0}, std::pair{0, 4}, std::pair{4, 0}, std::pair{4, 4}})
        EXPECT_EQ(smooth[i][j], z[i][j]);

    // No topography and no elevation: a flat ground at 0.
    MeshState flat;
    const ararofdoubleM zero = InterpolateTopography(flat, grid, 2);
    for (const auto& row : zero)
        for (double v : row) EXPECT_EQ(v, 0.0);
}

// "Load" of borehole Z levels: a file whose levels cannot be divided as the controls ask (a gap of
// 1e9 m at a step of 0.5 m would be two billion levels) or that cannot be read is refused with a
// message, and the levels edited before stay; a good file replaces them.
TEST(MeshConstructor, BoreholeLevelFileIsRefusedWithoutLosingTheEditedLevels) {
    Fixture f;
    const fs::path dir = fs::path(::testing::TempDir()) / ("qv_levels_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto file = [&](const char* name, const char* text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    };
    f.mesh.BoreholeZStep = 0.5;
    f.window.controls.ZSurveyType = zsurveytype::Borehole;
    f.window.controls.BoreholeRegularDividing = true;
    f.window.controls.BoreholeExtraDivisions = 0;
    f.mesh.BoreholeDepthsEdited = {0, 1, 2};
    for (const std::string& bad : {file("wide.txt", "0\n1000000000\n"), (dir / "missing.txt").string()}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(f.window.LoadBoreholeLevels(bad), MeshError);
        EXPECT_EQ(f.mesh.BoreholeDepthsEdited, (arofdoubleM{0, 1, 2}));
    }
    f.window.LoadBoreholeLevels(file("good.txt", "5\n2\n10\n"));
    EXPECT_EQ(f.mesh.BoreholeDepthsEdited, (arofdoubleM{0, 2, 5, 10}));
    EXPECT_EQ(f.window.states.zCaption, "Z - axis,  Max depth: 10");
    f.window.ClearBoreholeLevels();
    EXPECT_TRUE(f.mesh.BoreholeDepthsEdited.empty());
    fs::remove_all(dir);
}

} // namespace
} // namespace qv
