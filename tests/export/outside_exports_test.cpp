// The files for Surfer and Voxler: slice and level files checked against values worked out by hand
// and read back by the charts' LVL2 reader, and the scripts, box, slice, Voxler and electrode files
// against goldens composed by hand from the written description of each file (folder "C:\q\").
#include "charts/level_files.h"
#include "core/number_text.h"
#include "export/surfer_export.h"
#include "export/voxler_export.h"
#include "tests/export/model_fixtures.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

const fs::path Golden = fs::path(QV_SOURCE_DIR) / "tests/export/golden/outside";
const std::string WindowsFolder = "C:\\q\\";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) out.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "every line ends in CR LF";
    return out;
}

/// 3 x 3 x 4 nodes: x = 10 i, y = 5 j, z = -10 + (0, 1, 3, 6)[k] (elevations 10, 9, 7, 4). Cells by
/// layer: resistivity 10, 100, 1000; IP 2, 4, 8 (node values by level 2, 3, 6, 8).
ModelState SmallModel() {
    ModelState m;
    const double levels[4] = {0, 1, 3, 6};
    m.ModelNodes.assign(3, std::vector<aroffloat3dM>(3, aroffloat3dM(4)));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k) m.ModelNodes[i][j][k] = {10.0 * i, 5.0 * j, -10.0 + levels[k], 0.0, 0};
    for (int p = 0; p < 2; ++p) m.ParamModel[p].assign(2, ararofdoubleM(2, arofdoubleM(3)));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k) {
                m.ParamModel[0][i][j][k] = std::pow(10.0, k + 1);
                m.ParamModel[1][i][j][k] = std::pow(2.0, k + 1);
            }
    m.ParamPresent = {1, 1};
    return m;
}

class TempFolder : public ::testing::Test {
protected:
    std::string file(const char* name) const { return (dir_ / name).string(); }
    test::TempFolder folder_;
    fs::path dir_ = folder_.path();
};

// ---- slices and depth range ----

TEST(SurferSlices, DepthRangeFromTheSurfaceStartsAtZeroAndAnEmptyGridKeepsTheStart) {
    ModelState m;
    MeshState mesh;
    test::HandModel(m, mesh);
    // Tops -2 .. 1, levels 0 .. 10/3 below them.
    const complex fromSurface = GetModelDepthRange(m.ModelNodes, false);
    EXPECT_DOUBLE_EQ(fromSurface.re, 0.0);
    EXPECT_DOUBLE_EQ(fromSurface.im, 10.0 / 3.0);
    const complex absolute = GetModelDepthRange(m.ModelNodes, true);
    EXPECT_DOUBLE_EQ(absolute.re, -(1.0 + 10.0 / 3.0));
    EXPECT_DOUBLE_EQ(absolute.im, 2.0);
    const complex empty = GetModelDepthRange({}, true);
    EXPECT_EQ(empty.re, 1e30);
    EXPECT_EQ(empty.im, -1e30);
}

TEST(SurferSlices, NodeLevelHalfWayAndAboveTheModel) {
    ModelState m = SmallModel();
    auto values = [](const std::string& dat2) {
        arofdoubleM v;
        for (const std::string& line : crlfLines(dat2)) v.push_back(ParseDoubles(line).at(2));
        return v;
    };
    struct Case {
        int param;
        bool absolute;
        double depth;
        double expected; // every column (the first carries + 1e-5)
    };
    const Case cases[] = {
        {1, true, 9.0, 3.0},                       // at node level 1: its value
        {1, false, 1.0, 3.0},                      // the same level measured from the surface
        {1, true, 8.0, 4.5},                       // half way between 3 and 6
        {0, true, 8.0, 100.0},                     // geometric: sqrt(sqrt(1000) sqrt(100000))
        {0, false, 0.0, 10.0},                     // the surface
        {1, true, 4.0, 8.0},                       // the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "param " << c.param << " depth " << c.depth);
        m.CurParam = c.param;
        const SliceTexts t = SliceDataTexts(m, c.absolute, c.depth);
        ASSERT_EQ(t.points, 9);
        const arofdoubleM v = values(t.dat2);
        EXPECT_NEAR(v[0], c.expected + 1e-5, 1e-9 * c.expected);
        for (std::size_t n = 1; n < v.size(); ++n) EXPECT_NEAR(v[n], c.expected, 1e-12 * c.expected);
    }
    // Above every top and below every bottom: no column is cut.
    m.CurParam = 1;
    EXPECT_EQ(SliceDataTexts(m, true, 10.5).points, 0);
    EXPECT_EQ(SliceDataTexts(m, false, 6.5).points, 0);
}

TEST_F(TempFolder, SliceFilesAboveTheModelAreEmptyAndAZeroValueMovesTheFirstElevation) {
    ModelState m = SmallModel();
    m.CurParam = 1;
    const ModelWriteResult above = WriteSliceData(true, file("data0.txt"), 12.0, m);
    EXPECT_FALSE(above.written);
    EXPECT_TRUE(above.message.empty());
    EXPECT_EQ(readFile(dir_ / "data0.dat1"), "");
    EXPECT_EQ(readFile(dir_ / "data0.dat2"), "");

    for (auto& plane : m.ParamModel[1])
        for (auto& column : plane) std::fill(column.begin(), column.end(), 0.0);
    ASSERT_TRUE(WriteSliceData(true, file("data1"), 8.0, m).written);
    const std::vector<std::string> first = crlfLines(readFile(dir_ / "data1.dat1"));
    EXPECT_EQ(ParseDoubles(first[0])[2], -0.001);
    EXPECT_EQ(ParseDoubles(first[1])[2], 8.0);

    // A file that cannot be written is named.
    const ModelWriteResult blocked = WriteSliceData(true, (dir_ / "missing" / "data2").string(), 8.0, m);
    EXPECT_FALSE(blocked.written);
    EXPECT_NE(blocked.message.find("data2.dat1"), std::string::npos) << blocked.message;
}

// ---- levels ----

TEST(SurferLevels, ReadBackByTheLevelReaderWithTheirColours) {
    TGradPalette palette;
    palette.Colors = {rgbColor(0, 0, 255), rgbColor(0, 255, 0), rgbColor(255, 0, 0)};
    palette.Positions = {0.0, 50.0, 100.0};
    struct Case {
        bool stepped;
        bool logarithmic;
        std::size_t levels;
    };
    for (const Case c : {Case{false, true, 101}, Case{true, false, 16}}) {
        SCOPED_TRACE(c.levels);
        palette.Stepped = c.stepped;
        palette.Steps = 16;
        const complex range{10.0, 1000.0};
        const SurferLevels l = MakeSurferLevels(palette, range, c.logarithmic, 2.0);
        ASSERT_EQ(l.values.size(), c.levels);
        ASSERT_EQ(l.colors.size(), c.levels + 1);
        std::string text;
        for (const std::string& line : SurferLevelLines(l)) text += line + "\r\n";
        LevelLists read;
        std::string error;
        ASSERT_TRUE(ReadLvlText(text, 1.0, read, &error)) << error;
        ASSERT_EQ(read.Levels.size(), c.levels);
        EXPECT_EQ(read.Levels[0], -100000.0);
        const std::size_t n = c.levels - 1;
        for (std::size_t t = 1; t <= n; ++t) {
            const double f = static_cast<double>(t) / static_cast<double>(n + 1);
            const double expected = 2.0 * (c.logarithmic ? 10.0 * std::pow(100.0, f) : 10.0 + 990.0 * f);
            // Written with two decimals (or more below 1).
            EXPECT_NEAR(read.Levels[t], expected, 0.005 + 1e-12 * expected) << t;
        }
        for (std::size_t p = 0; p < c.levels; ++p) {
            EXPECT_EQ(read.FillColors[p], l.colors[p]) << p;
            EXPECT_EQ(read.LineColors[p], 0);
            EXPECT_EQ(read.LineVisible[p], c.stepped);
        }
        const std::vector<std::string> lines = SurferLevelLines(l);
        EXPECT_EQ(lines[0], "LVL2");
        EXPECT_EQ(lines[1], "'Level Flags LColor LStyle LWidth FFGColor FBGColor FPattern FMode");
        EXPECT_EQ(lines[2].substr(0, 10), "-100000 1 ");
    }
}

TEST(SurferLevels, OneLevelLineAsDescribed) {
    SurferLevels l;
    l.values = {-100000.0, 12.5};
    l.colors = {rgbColor(1, 2, 3), rgbColor(255, 128, 0), rgbColor(9, 9, 9)};
    const std::vector<std::string> lines = SurferLevelLines(l);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "-100000 1 \"R0 G0 B0\" \"Invisible\" 0 \"R1 G2 B3\" \"Black\" \"Solid\" 1 1 1");
    EXPECT_EQ(lines[3], "12.50 0 \"R0 G0 B0\" \"Invisible\" 0 \"R255 G128 B0\" \"Black\" \"Solid\" 1 1 1");
}

TEST(SurferLevels, DepthOrderIsReversedWhenThreeDAndFromSurfaceAgree) {
    const arofdoubleM depths{1.0, 2.0, 3.0};
    const arofdoubleM reversed{3.0, 2.0, 1.0};
    EXPECT_EQ(SurferSliceOrder(depths, true, true), reversed);
    EXPECT_EQ(SurferSliceOrder(depths, false, false), reversed);
    EXPECT_EQ(SurferSliceOrder(depths, true, false), depths);
    EXPECT_EQ(SurferSliceOrder(depths, false, true), depths);
}

// ---- scripts ----

SurferJob GoldenJob(const fs::path& folder, arofdoubleM depths) {
    SurferJob job;
    job.folder = folder.string();
    job.scriptFolder = WindowsFolder;
    job.nx = 30;
    job.ny = 20;
    job.depths = std::move(depths);
    job.absolute = true;
    job.levels.values = {-100000.0, 10.0, 100.0};
    job.levels.colors = {rgbColor(255, 0, 0), rgbColor(0, 255, 0), rgbColor(0, 0, 255), rgbColor(255, 255, 0)};
    job.levels.stepped = true;
    return job;
}

TEST_F(TempFolder, SurferScriptsMatchTheirGoldens) {
    ModelState m = SmallModel();
    m.CurParam = 1;
    struct Case {
        const char* golden;
        bool fence;
        arofdoubleM depths;
        int drawn;
    };
    const Case cases[] = {
        {"surfer_2d_one.bas", false, {8.0}, 1},
        {"surfer_2d_skip.bas", false, {11.0, 8.0, 5.0}, 2}, // 11 lies above the model
        {"surfer_2d_nine.bas", false, {9.5, 9.0, 8.5, 8.0, 7.5, 7.0, 6.5, 6.0, 5.0}, 9},
        {"surfer_fence_one.bas", true, {8.0}, 1},
        {"surfer_fence_two.bas", true, {8.0, 5.0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const SurferJob job = GoldenJob(dir_, c.depths);
        const SurferScriptResult r = c.fence ? ScriptFence3D(job, m) : ScriptSlices2D(job, m);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.slicesDrawn, c.drawn);
        EXPECT_EQ(r.scriptPath, file("tmp.bas"));
        EXPECT_EQ(crlfLines(readFile(dir_ / "tmp.bas")), crlfLines(readFile(Golden / c.golden)));
        EXPECT_EQ(fs::exists(dir_ / "box.dat"), c.fence && c.depths.size() >= 2);
        // The drawn slices' files are numbered without gaps: the skipped depth reuses nothing.
        if (std::string(c.golden) == "surfer_2d_skip.bas" || std::string(c.golden) == "surfer_fence_two.bas") {
            for (const char* name : {"data0.dat1", "data0.dat2", "data1.dat1", "data1.dat2"}) {
                EXPECT_EQ(readFile(dir_ / name), readFile(Golden / name)) << name;
            }
        }
        if (c.fence && c.depths.size() >= 2) {
            EXPECT_EQ(readFile(dir_ / "box.dat"), readFile(Golden / "box.dat"));
        }
        LevelLists read;
        std::string error;
        EXPECT_TRUE(ReadLvlText(readFile(dir_ / "cont.lvl"), 1.0, read, &error)) << error;
        EXPECT_EQ(read.Levels.size(), 3u);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
}

TEST_F(TempFolder, EveryDepthSkippedLeavesTheFrameOnly) {
    ModelState m = SmallModel();
    m.CurParam = 1;
    const SurferScriptResult r = ScriptFence3D(GoldenJob(dir_, {20.0, 30.0}), m);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.slicesDrawn, 0);
    const std::vector<std::string> lines = crlfLines(readFile(dir_ / "tmp.bas"));
    // The head, the declarations, the box gridding, the array and "End Sub".
    EXPECT_EQ(lines.size(), 13u + 6u + 1u + 1u + 1u);
    EXPECT_EQ(lines.back(), "End Sub");
}

TEST_F(TempFolder, AQuoteInTheFolderIsDoubledInEveryStringOfBothScripts) {
    ModelState m = SmallModel();
    m.CurParam = 0;
    SurferJob job = GoldenJob(dir_, {8.0, 5.0});
    job.scriptFolder = "/srv/a\"b/";
    ASSERT_TRUE(ScriptFence3D(job, m).ok);
    View3DState view;
    view.ShowElectrodes = 1;
    const VoxlerExportResult v = ExportToVoxler(file("voxout.dat"), job.scriptFolder, m, view);
    ASSERT_TRUE(v.ok) << v.message;
    for (const char* script : {"tmp.bas", "voxout.bas"}) {
        SCOPED_TRACE(script);
        int named = 0;
        for (const std::string& line : crlfLines(readFile(dir_ / script))) {
            if (line.find("/srv/a") == std::string::npos) continue;
            ++named;
            EXPECT_NE(line.find("/srv/a\"\"b/"), std::string::npos) << line;
            EXPECT_EQ(line.find("/srv/a\"b/"), std::string::npos) << line;
            // Quotes pair up: the folder cannot end a string early.
            EXPECT_EQ(std::count(line.begin(), line.end(), '"') % 2, 0) << line;
        }
        EXPECT_GE(named, 3);
    }
}

TEST(SurferScripts, FoldersWithControlCharactersAreRefused) {
    EXPECT_EQ(ScriptFolderProblem("C:\\q\\"), "");
    EXPECT_EQ(ScriptFolderProblem("/home/a\"b"), "");
    for (const char* bad : {"/tmp/a\nb", "/tmp/a\rb", "/tmp/\tb", "/tmp/\x7f"}) EXPECT_NE(ScriptFolderProblem(bad), "") << bad;
    EXPECT_EQ(WithTrailingSeparator("/tmp/x"), "/tmp/x/");
    EXPECT_EQ(WithTrailingSeparator("C:\\q"), "C:\\q\\");
    EXPECT_EQ(WithTrailingSeparator("C:\\q\\"), "C:\\q\\");
}

// ---- Voxler ----

TEST_F(TempFolder, VoxlerPointsElectrodesAndScriptsMatchTheirGoldens) {
    ModelState m = SmallModel();
    m.CurParam = 0;
    View3DState view;
    ASSERT_TRUE(ExportVoxlerData(file("voxout.dat"), m, view).written);
    EXPECT_EQ(readFile(dir_ / "voxout.dat"), readFile(Golden / "voxout.dat"));

    view.ElectrodeMarkers3D = {ElectrodeMarker3D{1.5, -2.0, 0.25}, ElectrodeMarker3D{12.0, 3.0, 1.0}};
    ASSERT_TRUE(ExportElectrodesDat(file("survey.dat"), view).written);
    EXPECT_EQ(readFile(dir_ / "survey.dat"), readFile(Golden / "survey.dat"));

    fs::remove(dir_ / "survey.dat");
    const std::array<double, 3> search = VoxlerSearchLengths(m);
    EXPECT_EQ(search, (std::array<double, 3>{30.0, 15.0, 3.0}));

    struct Case {
        const char* golden;
        int mode;
        int param;
        bool fog;
        std::array<std::uint8_t, 3> iso;
        std::array<double, 3> values;
        bool electrodes;
    };
    const Case cases[] = {
        {"voxout_faces.bas", 0, 0, false, {0, 0, 0}, {0, 0, 0}, false},
        {"voxout_volume.bas", 1, 0, false, {0, 0, 0}, {0, 0, 0}, false},
        {"voxout_volume.bas", 2, 0, true, {1, 1, 1}, {0, 0, 0}, false},
        {"voxout_volume.bas", 4, 0, false, {0, 0, 0}, {0, 0, 0}, false},
        {"voxout_iso.bas", 3, 0, false, {0, 1, 1}, {7.0, 0.0, 50.0}, false},
        {"voxout_iso_fog_ip.bas", 3, 1, true, {1, 0, 0}, {2.5, 0.0, 0.0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.golden << " mode " << c.mode);
        m.CurParam = c.param;
        view.ViewMode = c.mode;
        view.VolumeFog = c.fog;
        view.IsoShown = c.iso;
        view.IsoValues = c.values;
        view.ShowElectrodes = c.electrodes;
        const VoxlerExportResult r = ExportToVoxler(file("voxout.dat"), WindowsFolder, m, view);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.scriptPath, file("voxout.bas"));
        EXPECT_EQ(crlfLines(readFile(dir_ / "voxout.bas")), crlfLines(readFile(Golden / c.golden)));
        EXPECT_EQ(fs::exists(dir_ / "survey.dat"), c.electrodes);
        fs::remove(dir_ / "survey.dat");
    }
    // The IP model's points are its shown values, not logarithms.
    const std::vector<std::string> ip = crlfLines(readFile(dir_ / "voxout.dat"));
    EXPECT_EQ(ip[0], "#X\tY\tZ\teta\t");
    EXPECT_EQ(ParseDoubles(ip[1]), (arofdoubleM{0.0, 0.0, 10.0, 2.0}));
}

struct MaskCount {
    std::size_t lines = 0;
    std::size_t blanked = 0;
};

MaskCount countMask(const std::string& text) {
    MaskCount c;
    const std::vector<std::string> lines = crlfLines(text);
    EXPECT_EQ(lines.at(0), "#X\tY\tZ\tB");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ++c.lines;
        const char b = lines[i].back();
        EXPECT_TRUE(b == '0' || b == '1') << lines[i];
        c.blanked += b == '1';
    }
    return c;
}

TEST(VoxlerMask, PointCountsOfATwoByTwoByTwoCellModel) {
    // 3 x 3 x 3 nodes. Without blanking: 27 nodes, 8 cell centres, 4 top cells x 3 skin points,
    // and on each axis 18 border nodes x 2 points: 27 + 8 + 12 + 108 = 155, of which the 8 upper
    // skin points and the 108 border points are blanked.
    ModelState m = SmallModel();
    m.ModelNodes.resize(3);
    for (auto& plane : m.ModelNodes)
        for (auto& column : plane) column.resize(3);
    m.ParamModel[0].resize(2);
    for (auto& plane : m.ParamModel[0])
        for (auto& column : plane) column.resize(2);
    m.CurParam = 0;
    View3DState view;
    view.BlankingMode = 1;
    MaskCount c = countMask(VoxlerMaskText(m, view));
    EXPECT_EQ(c.lines, 155u);
    EXPECT_EQ(c.blanked, 116u);

    // Cell (1, 1, 1) blanked: the 8 nodes with every index in {1, 2} take it (clamped) and stop
    // after the node and, for (1, 1, 1), the centre: 9 points, all blanked. The other 19 nodes:
    // 19 nodes and 7 centres unblanked, the same 12 skin points, and per axis the 9 nodes on the
    // first plane and the 5 unblanked ones on the last, 2 points each: 3 x 28 = 84 points. (The
    // unblanked nodes next to the blanked cell all lie on a first plane of another axis.)
    view.HideBlankedCells = 1;
    view.CellMask.assign(2, std::vector<arofboolM>(2, arofboolM(2, false)));
    view.CellMask[1][1][1] = true;
    c = countMask(VoxlerMaskText(m, view));
    EXPECT_EQ(c.lines, 9u + 19u + 7u + 12u + 84u);
    EXPECT_EQ(c.blanked, 9u + 8u + 84u);

    // Cell (0, 0, 0) blanked instead: only node (0, 0, 0) takes it (node, centre and its skin,
    // 5 points, all blanked) and loses its 6 border points, while nodes (1, 0, 0), (0, 1, 0) and
    // (0, 0, 1) face it and gain 2 each: 155 lines, of which 5 + 6 skin + 108 border
    // points are blanked.
    view.CellMask[1][1][1] = false;
    view.CellMask[0][0][0] = true;
    c = countMask(VoxlerMaskText(m, view));
    EXPECT_EQ(c.lines, 155u);
    EXPECT_EQ(c.blanked, 5u + 6u + 108u);
    view.CellMask[0][0][0] = false;
    view.CellMask[1][1][1] = true;

    // The skin above cell (0, 0, 0): its top face's centre (5, 2.5, elevation 10) and the points
    // 0.2 and 1.0 of a level higher.
    const std::vector<std::string> lines = crlfLines(VoxlerMaskText(m, view));
    EXPECT_EQ(ParseDoubles(lines[3]), (arofdoubleM{5.0, 2.5, 10.0, 0.0}));
    EXPECT_EQ(ParseDoubles(lines[4]), (arofdoubleM{5.0, 2.5, 10.2, 1.0}));
    EXPECT_EQ(ParseDoubles(lines[5]), (arofdoubleM{5.0, 2.5, 11.0, 1.0}));

    // Blanking by columns (mode 0) writes no border points.
    view.BlankingMode = 0;
    c = countMask(VoxlerMaskText(m, view));
    EXPECT_EQ(c.lines, 27u + 8u + 12u);
}

TEST_F(TempFolder, NothingIsWrittenWithoutAModelAndAFailedWriteIsNamed) {
    ModelState empty;
    const VoxlerExportResult none = ExportToVoxler(file("voxout.dat"), WindowsFolder, empty, View3DState{});
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(fs::exists(dir_ / "voxout.bas"));
    const VoxlerExportResult blocked =
        ExportToVoxler((dir_ / "gone" / "voxout.dat").string(), WindowsFolder, SmallModel(), View3DState{});
    EXPECT_FALSE(blocked.ok);
    EXPECT_NE(blocked.message.find("voxout.dat"), std::string::npos) << blocked.message;
    const SurferScriptResult surfer = ScriptSlices2D(GoldenJob(dir_ / "gone", {8.0}), SmallModel());
    EXPECT_FALSE(surfer.ok);
    EXPECT_NE(surfer.message.find("gone"), std::string::npos) << surfer.message;
}

} // namespace
} // namespace qv
