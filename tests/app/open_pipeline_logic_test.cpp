// Guards the open pipeline without windows: the cell grouping offer on a large mesh and what Yes
// does, the offer of a coarser mesh beyond the node limit (and the scattered Smartem24 survey that
// once opened with 30 million nodes), "2D mode" with whole-line cell grouping for a one-line
// survey, the reload after an array change that keeps the mesh, the hand-over file rule, and that
// a survey opened after another starts from its own state (the job it makes is a new window's).
#include "app/open_pipeline.h"
#include "app/data_views.h"
#include "app/open_filters.h"
#include "core/channels.h"
#include "core/number_text.h"
#include "core/survey_line_window.h"
#include "core/survey_ui.h"
#include "enginelink/job_writer.h"
#include "import/smartem_importer.h"
#include "import/text_data_reader.h"
#include "mesh/mesh_settings.h"
#include "mesh/mesh_error.h"
#include "meshui/mesh_constructor.h"
#include "tests/app/grid_survey_text.h"
#include "tests/app/job_read_back.h"
#include "tests/import/text_data_fixtures.h"
#include "tests/support/scattered_survey.h"
#include "tests/view3d/fake_model_section.h"
#include "view3d/plane_display.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>

namespace qv {
namespace {

namespace fs = std::filesystem;

/// Answers every window of the pipeline: questions from a fixed answer, lines taken as proposed.
class FakePipelineUi : public OpenPipelineUi, public SurveyUi, public TextDataReaderUi {
public:
    TextDataReaderUi& readerUi() override { return *this; }
    SurveyUi& surveyUi() override { return *this; }
    SurveyLineWindow& lineWindow() override { return window; }
    bool askYesNo(const std::string& q) override {
        questions.push_back(q);
        return answer;
    }
    void resetProjectViews() override {}
    // The project reader calls this once the project's parts are in the state.
    void applyMeshSettings() override {
        if (throwInProjectReader) throw std::bad_alloc();
    }
    // The text data reader calls this once its tables are filled, before they replace the survey's.
    void closeLayoutPreview() override {
        if (throwInTextReader) throw std::bad_alloc();
    }
    void rebuildAfterLoad(const ProjectLoadInfo&) override {}
    void prepareForNewData() override {}
    bool runDataFilter(DataFilterDialog&) override { return false; }
    void showMessage(const std::string& m) override { messages.push_back(m); }
    bool showLineSettings(SurveyLineWindow&) override {
        ++lineWindowShown;
        return true;
    }
    MultiFileMode chooseMultiFileMode() override { return MultiFileMode::CollectSurvey; }
    bool openProgress(const std::string& step, int percent) override {
        steps.push_back(step);
        percents.push_back(percent);
        return static_cast<int>(steps.size()) != cancelAt;
    }
    void placeLine(LinePlacementDialog&) override {}
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& d)
        override { return d; }

    SurveyLineWindow window;
    int lineWindowShown = 0;
    bool answer = true;
    int cancelAt = -1; ///< the progress report (from 1) at which the user cancels; -1: never
    bool throwInTextReader = false;    ///< memory runs out inside the text data reader
    bool throwInProjectReader = false; ///< memory runs out inside the project reader
    std::vector<std::string> steps;
    std::vector<int> percents;
    std::vector<std::string> questions;
    std::vector<std::string> messages;
};

/// Dipole-dipole data along the rows and columns of an nx x ny grid, apparent resistivity 50.
std::string gridText(int nx, int ny, double step) { return test::gridSurveyString(nx, ny, step, -1, 50); }

class OpenPipelineLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("open_pipeline_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "work");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    /// Opens `file` as the window does, whose model section then shows the opened model.
    OpenOutcome open(const std::string& file) {
        const OpenOutcome out = OpenDataFiles({file}, state, window, ui, (dir_ / "work").string());
        if (out.loaded) showModel(state, section);
        return out;
    }
    static void showModel(AppState& s, test::FakeModelSection& on) {
        PlaneDisplayEvents none;
        PlaneDisplay d{s.model, s.view3d, s.project.View3D, on, none};
        ShowOpenedModel(d);
    }

    fs::path dir_;
    AppState state;
    MeshConstructor window{state.mesh, state.survey};
    FakePipelineUi ui;
    test::FakeModelSection section; ///< the window's model section, which shows every survey opened
};

TEST_F(OpenPipelineLogicTest, LargeMeshOffersCellGrouping) {
    for (bool yes : {false, true}) {
        ui.answer = yes;
        ui.questions.clear();
        state.view3d.LayerGrouping.clear();
        const OpenOutcome out = open(write("big.w3d", gridText(20, 15, 2.0)));
        ASSERT_TRUE(out.loaded) << (ui.messages.empty() ? "" : ui.messages[0]);
        // Without a window the apply runs after the (absent) modal show.
        EXPECT_FALSE(state.mesh.NodeDepths.empty());
        const auto& n = state.model.ModelNodes;
        const std::size_t cells = (n.size() - 1) * (n[0].size() - 1) * (n[0][0].size() - 1);
        ASSERT_GT(cells, 5000u);
        ASSERT_EQ(ui.questions.size(), 1u);
        // "Extra div" 1 x 1 merges 2 x 2 cells.
        EXPECT_EQ(ui.questions[0], std::string(CellGroupingQuestion) + "4 times");
        EXPECT_EQ(state.form.CellGrouping, yes);
        if (yes) {
            ASSERT_EQ(state.view3d.LayerGrouping.size(), n[0][0].size() - 1);
            for (std::size_t k = 0; k < state.view3d.LayerGrouping.size(); ++k)
                EXPECT_EQ(state.view3d.LayerGrouping[k], (point3{2, 2, static_cast<std::int32_t>(k)}));
        } else {
            EXPECT_TRUE(state.view3d.LayerGrouping.empty());
        }
        EXPECT_FALSE(state.project.TwoDMode);
        EXPECT_EQ(state.project.SmoothingFactor, 0.05);
        EXPECT_EQ(out.caption, "Quarvelin - [big.w3d]");
    }
}

std::int64_t nodeCount(const arararoffloat3dM& n) {
    return n.empty() || n[0].empty() ? 0 : static_cast<std::int64_t>(n.size() * n[0].size() * n[0][0].size());
}

/// The number after `lead` in `text` (thousands may be separated by commas); NaN when `lead` is not
/// there.
double numberAfter(const std::string& text, const std::string& lead) {
    const std::size_t at = text.find(lead);
    if (at == std::string::npos) return std::nan("");
    std::string number;
    for (std::size_t k = at + lead.size(); k < text.size(); ++k) {
        const char c = text[k];
        if (c == ',' && k + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[k + 1]))) continue;
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') break;
        number += c;
    }
    return std::stod(number);
}

// Beyond the node limit the open asks, before the mesh window, whether to take a coarser mesh:
// Yes opens the survey on one within the limit, No on the fine one, each of the node count the
// question named for it. The grouping offer still follows where the mesh has the cells for it.
TEST_F(OpenPipelineLogicTest, AMeshOverTheNodeLimitIsOfferedCoarser) {
    constexpr std::int64_t limit = 20000;
    const std::string file = write("big.w3d", gridText(20, 15, 2.0));
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        ui.answer = yes;
        ui.questions.clear();
        window.controls.AutomaticNodeLimit = limit;
        const OpenOutcome out = open(file);
        ASSERT_TRUE(out.loaded) << out.message;
        // The grouping offer follows where the mesh taken still has more than 5000 cells.
        const auto& n = state.model.ModelNodes;
        const bool offered = (n.size() - 1) * (n[0].size() - 1) * (n[0][0].size() - 1) > 5000;
        ASSERT_EQ(ui.questions.size(), offered ? 2u : 1u);
        const std::string& q = ui.questions[0];
        const std::int64_t count = nodeCount(state.mesh.ExtendedMeshNodes);
        EXPECT_EQ(count > limit, !yes) << count;
        EXPECT_EQ(numberAfter(q, "The automatic mesh has "), yes ? numberAfter(q, "The automatic mesh has ") : count)
            << q;
        EXPECT_EQ(numberAfter(q, "merged into one, has "), yes ? count : numberAfter(q, "merged into one, has "))
            << q;
        EXPECT_GT(numberAfter(q, "The automatic mesh has "), limit) << q;
        EXPECT_LE(numberAfter(q, "merged into one, has "), limit) << q;
        if (offered) {
            EXPECT_EQ(ui.questions[1].rfind(CellGroupingQuestion, 0), 0u) << ui.questions[1];
        }
    }
}

/// The importer's questions: the chargeability, and the readings' signs kept.
class ImportAnswers : public ImporterUi {
public:
    bool askYesNo(const std::string& q) override { return q == SmartemChargeabilityQuestion; }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& d) override {
        return d;
    }
};

// The Smartem24 file of 2,240 scattered electrodes (over 1.7 km, the closest 3e-5 m apart) once
// opened on graded node lines of 30 million nodes in 20 s and 3.4 GB. Through the importer and
// the open, taking the coarser mesh offered keeps it within the node limit, and no two electrodes
// of one reading sit on one node unless they lie closer than the tolerance the question names.
// The file's rows hold more fields than its heading names: the survey is that of the rows cut to
// the heading.
TEST_F(OpenPipelineLogicTest, ScatteredSurveyIsOfferedAMeshWithinTheNodeLimit) {
    std::ifstream in(QV_SCATTERED_SURVEY, std::ios::binary);
    if (!in) GTEST_SKIP() << "the shared repro file is absent";
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ImportAnswers answers;
    // As it stands, its rows of 24 fields under a heading of 18 names are left out, each named.
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const ImportResult asItStands = ImportSmartem({{bytes, "smartem_scattered_2240_electrodes.ip"}}, answers);
    ASSERT_TRUE(asItStands.converted()) << asItStands.error;
    EXPECT_EQ(asItStands.records, 2);
    ASSERT_FALSE(asItStands.notes.empty());
    EXPECT_TRUE(asItStands.notes[0].starts_with("1297 readings are left out: its row does not hold the 18 fields of its "
                                                "heading on lines 7 (\"0 0 100 = 30, 70, 150\")"))
        << asItStands.notes[0];
    // Less three rows with damaged bytes in an electrode's position, which the importer refuses.
    const ImportResult imported = test::importScatteredSurvey(text, answers);
    ASSERT_TRUE(imported.converted()) << imported.error;
    const std::string handOver = write("work/" + std::string(HandOverFileName), imported.text);
    state.form.InstrumentImport = true;
    ui.answer = true;
    const OpenOutcome out = open(handOver);
    ASSERT_TRUE(out.loaded) << out.message;
    ASSERT_FALSE(ui.questions.empty());
    const std::string& q = ui.questions[0];
    EXPECT_GT(numberAfter(q, "The automatic mesh has "), MaxAutomaticMeshNodes) << q;
    const std::int64_t count = nodeCount(state.mesh.ExtendedMeshNodes);
    EXPECT_EQ(numberAfter(q, "merged into one, has "), count) << q;
    EXPECT_LE(count, MaxAutomaticMeshNodes);
    const double tolerance = numberAfter(q, "node lines closer than ");
    ASSERT_GT(tolerance, 0.0) << q;

    // The nodes the job gives the electrodes: every electrode is held by the mesh, and one that
    // lies on a node gets that node alone.
    arararoffloat3dM grid = state.mesh.ExtendedMeshNodes;
    aelc electrodes = state.survey.Electrodes;
    EXPECT_TRUE(NumberModelCells(grid, electrodes, false, state.survey.WaterParams, false).empty());
    std::size_t onNode = 0;
    for (const elec& e : electrodes) onNode += e.nodeWeights.size() == 1;
    EXPECT_GT(onNode, 0u) << "the check below sees electrodes on nodes";
    std::size_t readings = 0;
    for (const source& s : state.survey.Sources)
        for (const datrec& d : s.data) {
            ++readings;
            const std::int32_t ends[4] = {s.a, s.b, d.m, d.n};
            for (int p = 0; p < 4; ++p)
                for (int r = p + 1; r < 4; ++r) {
                    const std::int32_t a = ends[p], b = ends[r];
                    if (a < 0 || b < 0 || a == b) continue;
                    const arofcomplexM& na = electrodes[a].nodeWeights;
                    const arofcomplexM& nb = electrodes[b].nodeWeights;
                    if (na.size() != 1 || nb.size() != 1 || na[0].re != nb[0].re) continue;
                    EXPECT_LT(std::hypot(electrodes[a].x - electrodes[b].x, electrodes[a].y - electrodes[b].y), tolerance)
                        << "electrodes " << a + 1 << " and " << b + 1 << " on one node";
                }
        }
    // The damaged lines whose current is no number, or that are short of a field of the heading
    // (line 12, two rows run together), are left out with a note; the three refused above are not
    // read.
    EXPECT_EQ(readings, 895u);
}

TEST_F(OpenPipelineLogicTest, OneLineSurveyGoesToTwoDModeWithWholeLineGroups) {
    const OpenOutcome out = open(write("line.w3d", gridText(24, 1, 1.0)));
    ASSERT_TRUE(out.loaded) << (ui.messages.empty() ? "" : ui.messages[0]);
    EXPECT_EQ(window.controls.MeshType, meshtype::OneLine);
    EXPECT_TRUE(state.project.TwoDMode);
    EXPECT_EQ(state.form.DataDisplayMode, 2);
    EXPECT_TRUE(ui.questions.empty()) << "no grouping offer for one line";
    const ararofcomplexM& g = state.mesh.XYGrid;
    ASSERT_GT(g.size(), g[0].size()) << "the line runs along the first axis";
    const std::size_t layers = state.model.ModelNodes[0][0].size() - 1;
    ASSERT_EQ(state.view3d.LayerGrouping.size(), layers);
    for (std::size_t k = 0; k < layers; ++k)
        EXPECT_EQ(state.view3d.LayerGrouping[k],
                  (point3{1, static_cast<std::int32_t>(g[0].size() - 1), static_cast<std::int32_t>(k)}));
    EXPECT_EQ(state.model.PlaneDir, 0);
    EXPECT_TRUE(state.form.CellGrouping) << "the program setup's box says the cells are grouped";
}

TEST_F(OpenPipelineLogicTest, ReloadAfterArrayChangeKeepsTheMesh) {
    ASSERT_TRUE(open(write("grid.w3d", gridText(6, 5, 2.0))).loaded);
    const ararofcomplexM grid = state.mesh.XYGrid;
    const arararoffloat3dM nodes = state.mesh.ExtendedMeshNodes;
    const std::size_t before = state.survey.Sources.size();
    EXPECT_EQ(ui.lineWindowShown, 1);
    // The designer rewrites the survey with rows only; a designed survey is read without the line
    // window.
    state.form.SyntheticData = true;
    ASSERT_TRUE(ReloadAfterArrayChange({write("tmp.w3d", gridText(6, 5, 2.0).substr(0, 1200))}, state, ui));
    EXPECT_EQ(ui.lineWindowShown, 1);
    EXPECT_FALSE(state.survey.SyntheticSurveyLoading);
    EXPECT_LT(state.survey.Sources.size(), before);
    EXPECT_EQ(state.mesh.XYGrid, grid);
    EXPECT_EQ(state.mesh.ExtendedMeshNodes, nodes);
    EXPECT_FALSE(state.project.ObservedPresent);
    EXPECT_FALSE(ReloadAfterArrayChange({(dir_ / "none.w3d").string()}, state, ui));
}

/// Dipole-dipole data on an nx x ny grid of electrodes at (x0 + i step, y0 + j step), every number
/// written with all its digits.
std::string offsetGridText(int nx, int ny, double x0, double y0, double step) {
    std::string text = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\r\n";
    for (int y = 0; y < ny; ++y)
        for (int a = 0; a + 3 < nx; ++a) {
            for (int k : {a + 1, a, a + 2, a + 3})
                text += FloatToTextShortest(x0 + k * step) + " " + FloatToTextShortest(y0 + y * step) + " 0 ";
            text += "50\r\n";
        }
    return text;
}

// Surveys no mesh can be built on (one position, spacings far below any cell, coordinates so far
// out that a spacing is lost in their digits) are refused with a message before the mesh build
// can loop; the survey loaded before stays, and the next open works.
TEST_F(OpenPipelineLogicTest, SurveysTheMeshCannotHoldAreRefused) {
    ASSERT_TRUE(open(write("good.w3d", gridText(6, 5, 2.0))).loaded);
    const std::vector<std::uint8_t> before =
        projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false);
    const struct {
        const char* name;
        std::string text;
        const char* cause; // part of the message
    } cases[] = {
        // Every reading's electrodes coincide: they are left out at load, and the refusal says so.
        {"one position", offsetGridText(6, 1, 5.0, 5.0, 0.0), "none is left, and a survey needs at least two"},
        // Positions closer than a micrometre cannot be told apart: refused before the mesh is tried.
        {"spacing 1e-12", offsetGridText(6, 3, 0.0, 0.0, 1e-12), "closer than"},
        {"offset 1e15", offsetGridText(6, 3, 1e15, 1e15, 1.0), "too few digits"},
        {"offset 1e15, one line", offsetGridText(8, 1, 1e15, -3e15, 2.0), "too few digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        const OpenOutcome out = open(write("bad.w3d", c.text));
        EXPECT_FALSE(out.loaded);
        EXPECT_NE(out.message.find(c.cause), std::string::npos) << out.message;
        EXPECT_EQ(projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false), before);
    }
    EXPECT_TRUE(open(write("again.w3d", gridText(6, 5, 2.0))).loaded);
}

/// Pole-dipole data along the rows of a 6 x 5 grid one foot apart, the second current electrode
/// written 20 m away in y (not far enough to be taken as remote).
std::string farPoleText() {
    std::string text = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\r\n";
    for (int row = 0; row < 5; ++row)
        for (int m = 1; m < 5; ++m) {
            const double xy[8] = {0.0, row * 0.3048, 0.0, 20.0, m * 0.3048, row * 0.3048, (m + 1) * 0.3048, row * 0.3048};
            for (int k = 0; k < 4; ++k)
                text += FloatToTextShortest(xy[2 * k]) + " " + FloatToTextShortest(xy[2 * k + 1]) + " 0 ";
            text += "20\r\n";
        }
    return text;
}

// A survey whose mesh would hold an electrode in a cell hundreds of times longer than wide (here
// two "Manual" divisions along y taken as the new survey's settings) opens all the same: its data
// are kept, the survey gets the mesh as built, and the user is told the mesh needs building again.
// The mesh window's own build still refuses such lines.
TEST_F(OpenPipelineLogicTest, ASurveyWhoseMeshHasLongElectrodeCellsOpensWithAMessage) {
    window.controls.DivideType = dividetype::Manual;
    window.controls.DivisionsX = 20;
    window.controls.DivisionsY = 2;
    window.DefaultSettingsVector = window.GetSettingsVector();
    const OpenOutcome out = open(write("far_pole.w3d", farPoleText()));
    ASSERT_TRUE(out.loaded) << out.message;
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("too long along its Y axis"), std::string::npos) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find(LongElectrodeCellsKeptNote), std::string::npos) << ui.messages[0];
    EXPECT_EQ(state.survey.Electrodes.size(), 31u);
    std::size_t data = 0;
    for (const source& src : state.survey.Sources) data += src.data.size();
    EXPECT_EQ(data, 20u);
    EXPECT_FALSE(state.mesh.ExtendedMeshNodes.empty());
    EXPECT_FALSE(state.model.ModelNodes.empty());
    EXPECT_FALSE(window.controls.KeepLongElectrodeCells);

    const ararofcomplexM grid = state.mesh.XYGrid;
    EXPECT_THROW(window.SpeedButton1Click(), ElectrodeCellError);
    EXPECT_EQ(state.mesh.XYGrid, grid);
}

// Regression: a survey with electrodes a denormal distance apart (about 2e-317 m) beside ordinary
// ones crashed the open (an infinite class span of the pseudo-depth levels became a wild index).
// Such positions are refused with a message naming the records; the loaded survey stays. (A
// subnormal position now reads as 0: the hair is the smallest normal numbers.)
TEST_F(OpenPipelineLogicTest, ElectrodesAHairApartAreRefusedNamingTheRecords) {
    ASSERT_TRUE(open(write("good.w3d", gridText(6, 5, 2.0))).loaded);
    const std::vector<std::uint8_t> before =
        projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false);
    const std::string crafted = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\n"
                                "1 0 0 0 0 0 2 0 0 3 0 0 50\n"
                                "2 0 0 1 0 0 3 0 0 4 0 0 50\n"
                                "3 0 0 2 0 0 4 0 0 5 0 0 50\n"
                                "1 0 0 0 0 0 3 0 0 4 0 0 50\n"
                                "2e-307 0 0 0 0 0 4e-307 0 0 6e-307 0 0 50\n"
                                "2 0 0 1 0 0 4 0 0 5 0 0 50\n";
    const OpenOutcome out = open(write("tiny.w3d", crafted));
    EXPECT_FALSE(out.loaded);
    EXPECT_NE(out.message.find("tiny.w3d: Data records 1 and 5 place electrodes at"), std::string::npos) << out.message;
    EXPECT_NE(out.message.find("closer than 1E-06 m"), std::string::npos) << out.message;
    EXPECT_EQ(projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false), before);
}

// Readings whose current and potential electrodes coincide are left out before the survey is
// built; a file left with fewer than two readings by that is refused with the reason, not opened
// as a survey of one reading or refused for having no electrodes, and the survey loaded before stays.
TEST_F(OpenPipelineLogicTest, AFileLeftWithFewerThanTwoReadingsIsRefused) {
    ASSERT_TRUE(open(write("good.w3d", gridText(6, 5, 2.0))).loaded);
    const std::vector<std::uint8_t> before =
        projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false);
    const std::string header = "c1x c2x p1x p2x res\n";
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"all.w3d", header + "0 9 0 6 50\n3 12 3 9 60\n6 15 6 12 70\n",
         "Cannot open all.w3d: of its 3 readings 3 have a current and a potential electrode, or both of a pair, at "
         "the same place and are left out; none is left, and a survey needs at least two."},
        {"one left.w3d", header + "0 9 0 6 50\n3 12 3 9 60\n0 9 3 6 70\n",
         "Cannot open one left.w3d: of its 3 readings 2 have a current and a potential electrode, or both of a "
         "pair, at the same place and are left out; only one is left, and a survey needs at least two."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenOutcome out = open(write(c.name, c.text));
        EXPECT_FALSE(out.loaded);
        EXPECT_EQ(out.message, c.reason);
        EXPECT_EQ(projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false), before);
    }
}

// What cannot be read as a file of its kind is refused before it is opened (a named pipe would hold
// the window in its open until someone wrote to it, a link to /dev/zero read without end), and
// every refusal names the file; the survey loaded before stays. The shared reproducers: electrodes
// 1e9 m apart are refused as too large for the mesh, naming them, instead of with a mesh setting
// the user never typed, and a file left with one reading is still refused.
TEST_F(OpenPipelineLogicTest, FilesThatCannotBeReadAreRefusedNamingThem) {
    ASSERT_TRUE(open(write("good.w3d", gridText(6, 5, 2.0))).loaded);
    const std::vector<std::uint8_t> before =
        projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false);
    ASSERT_EQ(::mkfifo((dir_ / "pipe.w3d").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero.w3d");
    fs::create_directory(dir_ / "folder.w3d");
    // Sparse: nothing is written, and reading it would take seconds and a gigabyte.
    std::ofstream(dir_ / "huge.w3d").close();
    fs::resize_file(dir_ / "huge.w3d", std::uintmax_t(1) << 30);
    const std::string repro = QV_SHARED_REPRO;
    struct Case {
        std::string file;
        std::vector<const char*> parts; ///< what the message holds, in order
    };
    const Case cases[] = {
        {(dir_ / "pipe.w3d").string(), {"Cannot open pipe.w3d: it is a named pipe, not a file."}},
        {(dir_ / "zero.w3d").string(), {"Cannot open zero.w3d: it is a device, not a file."}},
        {(dir_ / "folder.w3d").string(), {"Cannot open folder.w3d: it is a folder, not a file."}},
        {(dir_ / "huge.w3d").string(), {"Cannot open huge.w3d: it holds 1024 MB, more than the 512 MB"}},
        {write("empty.w3d", ""), {"The file empty.w3d holds fewer than two usable data records."}},
        {repro + "/text_two_electrodes_far_apart.w3d",
         {"Cannot open text_two_electrodes_far_apart.w3d: the coordinates are too large for the mesh: electrodes ",
          "(x 0, ", "(x 2000000000, ", "more than the 1000 km a mesh spans."}},
        {repro + "/text_one_reading_left_after_coincident.w3d",
         {"Cannot open text_one_reading_left_after_coincident.w3d: ", "only one is left"}},
        // Near the top of the range, where their distances are no numbers.
        {write("edge.w3d", "c1x c2x p1x p2x res\n0 1 2 3 5\n1 2 3 4 5\n-1.7e308 1.7e308 2 3 5\n"),
         {"Cannot open edge.w3d: the coordinates are too large for the mesh: ", "lie too far apart for a number"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.file.rfind(repro, 0) == 0 && !fs::exists(c.file)) {
            ADD_FAILURE() << "the shared repro file is absent";
            continue;
        }
        ui.messages.clear();
        const OpenOutcome out = open(c.file);
        EXPECT_FALSE(out.loaded);
        std::size_t at = 0;
        for (const char* part : c.parts) {
            const std::size_t found = out.message.find(part, at);
            EXPECT_NE(found, std::string::npos) << "\"" << part << "\" in " << out.message;
            at = found == std::string::npos ? at : found + 1;
        }
        for (const char* wrong : {"Start height", "not a number", "INF", "inf ", "inf,", "NaN", "nan"})
            EXPECT_EQ(out.message.find(wrong), std::string::npos) << out.message;
        EXPECT_EQ(projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false), before);
    }
}

// Opening reports its steps in order, and a cancel at any of them, inside the mesh build too, leaves
// the survey, mesh and model loaded before untouched, with no message.
TEST_F(OpenPipelineLogicTest, EveryStepReportsProgressAndCanBeCancelled) {
    ASSERT_TRUE(open(write("good.w3d", gridText(6, 5, 2.0))).loaded);
    const std::vector<std::string> steps = ui.steps;
    ASSERT_GE(steps.size(), 6u);
    EXPECT_EQ(steps.front(), "Reading good.w3d");
    // The mesh build, seconds long on a large survey, reports between its stages as well (and the
    // loop below cancels at each of them).
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Building the mesh"), 4);
    EXPECT_TRUE(std::is_sorted(ui.percents.begin(), ui.percents.end()));
    EXPECT_EQ(ui.percents.back(), 100);
    const std::vector<std::uint8_t> before =
        projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false);
    const std::string other = write("other.w3d", gridText(7, 4, 3.0));
    for (int at = 1; at + 1 < static_cast<int>(steps.size()); ++at) {
        SCOPED_TRACE(at);
        ui.steps.clear();
        ui.percents.clear();
        ui.cancelAt = at;
        const OpenOutcome out = open(other);
        EXPECT_FALSE(out.loaded);
        EXPECT_EQ(out.message, "");
        EXPECT_EQ(static_cast<int>(ui.steps.size()), at) << "nothing goes on after the cancel";
        EXPECT_EQ(projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false), before);
    }
    ui.cancelAt = -1;
    EXPECT_TRUE(open(other).loaded);
}

/// A project of version 1207 (before the solver settings, the user polygon, the view blocks and
/// the style texts joined the file) holding only an XY grid and mesh settings: the mesh is rebuilt
/// from them while the project opens.
std::vector<std::uint8_t> oldProjectWithGrid(const arofdoubleM& meshSettings) {
    AppState p;
    SetStartState(p);
    for (int i = 0; i < 4; ++i) {
        p.mesh.XYGrid.emplace_back();
        for (int j = 0; j < 3; ++j) p.mesh.XYGrid.back().push_back({5.0 * i, 5.0 * j});
    }
    p.mesh.PaddingBase = 15;
    p.project.MeshSettingsVector = meshSettings;
    std::vector<std::uint8_t> bytes = projectBytes({p.survey, p.mesh, p.model, p.view3d, p.project}, false);
    // Doubles 2 .. 30 are items 3 .. 31 here (an empty polygon and two empty style texts); no
    // electrode carries a role.
    std::vector<double> d(bytes.size() / 8);
    std::memcpy(d.data(), bytes.data(), bytes.size());
    EXPECT_EQ(d[10], 0.0);
    EXPECT_EQ(d[29], 0.0);
    EXPECT_EQ(d[30], 0.0);
    d.erase(d.begin() + 2, d.begin() + 31);
    d[0] = 1207;
    std::vector<std::uint8_t> out(d.size() * 8);
    std::memcpy(out.data(), d.data(), out.size());
    return out;
}

// A project is taken whole or not at all: one whose mesh settings the mesh constructor refuses,
// or an old one whose mesh cannot be rebuilt while it opens, leaves the survey, the mesh, the
// model, the mesh constructor and the loaded flags as they were.
TEST_F(OpenPipelineLogicTest, ProjectsWhoseMeshCannotBeUsedChangeNothing) {
    ASSERT_TRUE(open(write("good.w3d", gridText(6, 5, 2.0))).loaded);
    const auto snapshot = [&] {
        return projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false);
    };
    const std::vector<std::uint8_t> before = snapshot();
    const arofdoubleM settings = window.SettingsVector;

    arofdoubleM zeroHeight = GetSettingsVector(MeshSettings{}, 0, 900);
    zeroHeight[19] = 0;
    AppState current = state;
    current.project.MeshSettingsVector = GetSettingsVector(MeshSettings{}, 2147483647, 900);
    const std::vector<std::uint8_t> hugeAngle =
        projectBytes({current.survey, current.mesh, current.model, current.view3d, current.project}, false);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* cause;
    } cases[] = {
        {"angle of 2147483647 tenths", hugeAngle, "mesh settings cannot be used"},
        {"old project, start height 0", oldProjectWithGrid(zeroHeight), "cannot be rebuilt: \"Start height\" takes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write("project.w3d", std::string(c.bytes.begin(), c.bytes.end()));
        const OpenOutcome out = open(file);
        EXPECT_FALSE(out.loaded);
        EXPECT_NE(out.message.find(c.cause), std::string::npos) << out.message;
        EXPECT_TRUE(snapshot() == before);
        EXPECT_EQ(window.SettingsVector, settings);
        EXPECT_FALSE(window.ProjectJustLoaded);
        EXPECT_FALSE(state.form.ProjectLoaded);
    }
    // The same old project with its own settings opens, and its mesh is built.
    const arofdoubleM own = GetSettingsVector(MeshSettings{}, 0, 900);
    const OpenOutcome out = open(write("old.w3d", [&] {
        const std::vector<std::uint8_t> b = oldProjectWithGrid(own);
        return std::string(b.begin(), b.end());
    }()));
    ASSERT_TRUE(out.loaded) << out.message;
    EXPECT_TRUE(out.project);
    EXPECT_EQ(state.mesh.ExtendedMeshNodes.size(), 4u + 16u);
    EXPECT_TRUE(window.ProjectJustLoaded);
}

// Guards against a reader's exception leaving the survey half replaced, or a message that does
// not say which file: memory running out while a text file or a project is read refuses the file
// by name and leaves the survey, mesh, model and mesh constructor of the work open before.
TEST_F(OpenPipelineLogicTest, ReaderThatThrowsLeavesTheOpenSurvey) {
    ASSERT_TRUE(open(write("first.w3d", gridText(6, 5, 2.0))).loaded);
    const std::string project = (dir_ / "first project.w3d").string();
    ASSERT_TRUE(SaveDataFile(SaveKind::Project, project, state, window).saved);
    ASSERT_TRUE(open(write("second.w3d", gridText(7, 4, 3.0))).loaded);
    const auto snapshot = [&] {
        return projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false);
    };
    std::vector<std::uint8_t> before = snapshot();
    arofdoubleM settings = window.SettingsVector;
    const struct {
        std::string file;
        bool FakePipelineUi::*fault;
    } cases[] = {
        {write("third.w3d", gridText(5, 5, 1.0)), &FakePipelineUi::throwInTextReader},
        {project, &FakePipelineUi::throwInProjectReader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ui.*c.fault = true;
        const OpenOutcome out = open(c.file);
        ui.*c.fault = false;
        EXPECT_FALSE(out.loaded);
        EXPECT_EQ(out.message, "Cannot open " + fs::path(c.file).filename().string() +
                                   ": reading it needs more memory than there is.");
        EXPECT_TRUE(snapshot() == before);
        EXPECT_EQ(window.SettingsVector, settings);
        EXPECT_FALSE(window.ProjectJustLoaded);
        EXPECT_FALSE(state.form.ProjectLoaded);
        EXPECT_EQ(state.form.CurrentDataFile, (dir_ / "second.w3d").string());
        // Without the fault the same file opens.
        EXPECT_TRUE(open(c.file).loaded);
        ASSERT_TRUE(open((dir_ / "second.w3d").string()).loaded);
        before = snapshot();
        settings = window.SettingsVector;
    }
}

/// `gridText` with a chargeability of `eta` per cent on every reading (0: as an instrument that
/// measured the resistivity only writes it).
std::string ipGridText(int nx, int ny, double step, const char* eta = "3") {
    std::string text = gridText(nx, ny, step);
    std::string out;
    for (std::size_t at = 0, end; at < text.size(); at = end + 2) {
        end = text.find("\r\n", at);
        out += text.substr(at, end - at) + (at == 0 ? " eta_a" : std::string(" ") + eta) + "\r\n";
    }
    return out;
}

/// A line of 12 electrodes measured as Wenner arrays, the resistances of three time steps.
std::string threeStepsText() {
    std::string text = "time_#chann 1 2 3\nc1x c2x p1x p2x res res1 res2 res3\n";
    for (int a = 1; a <= 3; ++a)
        for (int x = 0; x + 3 * a <= 11; ++x) {
            const double r = 10.0 / a + 0.1 * x;
            text += std::to_string(x) + " " + std::to_string(x + 3 * a) + " " + std::to_string(x + a) + " " +
                    std::to_string(x + 2 * a);
            for (int step = 0; step <= 3; ++step) text += " " + FloatToTextDigits(r * std::max(step, 1), 3, 0);
            text += "\n";
        }
    return text;
}

/// Two boreholes 8 m apart, 12 electrodes each 1 m apart, current in the first, potential in the second.
std::string crossHoleText() {
    std::string text = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\n";
    auto at = [](int x, int k) { return std::to_string(x) + " 0 " + std::to_string(-(k + 1)) + " "; };
    for (int a = 0; a + 1 < 12; a += 2)
        for (int m = 0; m + 1 < 12; ++m) text += at(0, a) + at(0, a + 1) + at(8, m) + at(8, m + 1) + "100\n";
    return text;
}

// Guards against a survey inheriting what the survey before it set: the cell grouping of a 2D line
// or of a Yes to the grouping offer, 2D mode, the model plane, cell limits, a-priori boundaries,
// the parameter and channel shown, a time-lapse project's active channel and iteration limit, the
// plan view mode a line or borehole survey opens with, the cursor value the user took on the
// model section of A, the joint inversion of an IP survey. Each survey B opened after A makes the
// very job B makes in a new window given the same answers, and shows its views in the same modes.
// The user's program-wide choices would stay, but no row changes one ("IP data" cannot hold for a
// survey without chargeability: it goes off, and the open says so).
TEST_F(OpenPipelineLogicTest, ASurveyOpenedAfterAnotherMakesTheJobOfANewWindow) {
    const std::string line = write("line.w3d", gridText(24, 1, 1.0));
    const std::string grid = write("grid.w3d", gridText(8, 6, 2.0));
    const std::string largeGrid = write("large.w3d", gridText(18, 15, 2.0));
    const std::string blocks = QV_EXAMPLES_DIR "/blocks3d.w3d";
    // A project of `text` after `change`, saved as the user would.
    auto project = [&](const std::string& name, const std::string& text, const std::function<void()>& change) {
        EXPECT_TRUE(open(write(name + ".w3d", text)).loaded);
        change();
        const SaveOutcome saved = SaveDataFile(SaveKind::Project, (dir_ / (name + ".w3d")).string(), state, window);
        EXPECT_TRUE(saved.saved) << saved.message;
        return saved.writtenPath;
    };
    const struct {
        const char* name;
        std::function<void()> a; ///< opens survey A and does what the user did on it
        std::string b;
        bool bAnswer;     ///< the answer to B's grouping offer
        std::string note = {}; ///< what B's open says
    } rows[] = {
        {"2D line, then the 3D example", [&] { ASSERT_TRUE(open(line).loaded); }, blocks, false},
        {"3D grid grouped, then a 3D grid not grouped",
         [&] {
             ui.answer = true;
             ASSERT_TRUE(open(write("grouped.w3d", gridText(20, 15, 2.0))).loaded);
             ASSERT_TRUE(state.form.CellGrouping);
         },
         largeGrid, false},
        {"project with cell limits and boundaries, then a text file",
         [&] {
             const std::string file = project("limits", gridText(9, 7, 2.0), [&] {
                 for (auto& plane : state.model.ParamCellLimits[ParamResistivity])
                     for (auto& column : plane)
                         for (complex& limit : column) limit = {20.0, 30.0};
             });
             ASSERT_TRUE(open(file).loaded);
             // The boundaries drawn on the project's mesh.
             const auto& g = state.mesh.XYGrid;
             state.inversion.BoundaryMask.assign(2, ararofboolM(g.size(), arofboolM(g[0].size(), true)));
             state.inversion.BoundaryPolygons.assign(2, arofcomplexM{{0, 0}, {4, 0}, {4, 4}, {0, 0}});
         },
         grid, false},
        {"IP survey with chargeability shown, then a resistivity survey",
         [&] {
             ASSERT_TRUE(open(write("ip.w3d", ipGridText(8, 6, 2.0))).loaded);
             ASSERT_TRUE(state.model.ParamPresent[ParamIp]);
             state.model.CurParam = ParamIp;
         },
         grid, false},
        {"cross-hole survey, then a surface grid", [&] { ASSERT_TRUE(open(write("holes.w3d", crossHoleText())).loaded); },
         grid, false},
        {"time-lapse project on its third step, then a single survey",
         [&] {
             const std::string file = project("lapse", threeStepsText(), [&] {
                 ASSERT_EQ(state.survey.Channels.size(), 3u);
                 LoadChannel(state.survey, state.model, 2);
                 state.form.CurrentChannel = state.project.ActiveChannelIndex = 2;
                 state.project.MaxIterationsForNext = 3;
             });
             ASSERT_TRUE(open(file).loaded);
         },
         grid, false},
        {"IP survey inverted jointly, then a survey whose chargeability is 0 at every reading",
         [&] {
             ASSERT_TRUE(open(write("joint.w3d", ipGridText(8, 6, 2.0))).loaded);
             state.inversion.JointInversion = true;
             ASSERT_TRUE(test::InversionJobAsRead(state).JointRun) << "the IP survey's job is joint";
         },
         write("zero.w3d", ipGridText(9, 7, 2.0, "0")), false,
         "\"IP data\" (joint inversion with the chargeability) is switched off: this survey's chargeability is 0 "
         "at every reading."},
        {"IP survey inverted jointly, then a survey without chargeability",
         [&] {
             ASSERT_TRUE(open(write("joint.w3d", ipGridText(8, 6, 2.0))).loaded);
             state.inversion.JointInversion = true;
         },
         grid, false,
         "\"IP data\" (joint inversion with the chargeability) is switched off: this survey has no chargeability."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetStartState(state);
        ui.answer = false;
        row.a();
        // The user took a value onto the model section's cursor (a right click on a cell).
        section.data.CursorValue = 777.0;
        ui.answer = row.bAnswer;
        const OpenOutcome out = open(row.b);
        ASSERT_TRUE(out.loaded) << (ui.messages.empty() ? "" : ui.messages.back());
        EXPECT_EQ(out.message, row.note);

        AppState fresh;
        SetStartState(fresh);
        MeshConstructor freshWindow{fresh.mesh, fresh.survey};
        FakePipelineUi freshUi;
        freshUi.answer = row.bAnswer;
        const OpenOutcome freshOut = OpenDataFiles({row.b}, fresh, freshWindow, freshUi, (dir_ / "work").string());
        ASSERT_TRUE(freshOut.loaded);
        EXPECT_EQ(freshOut.message, "");
        test::FakeModelSection freshSection;
        showModel(fresh, freshSection);
        EXPECT_EQ(state.project.PlanViewMode, fresh.project.PlanViewMode);
        EXPECT_EQ(state.project.IsoPlotMode, fresh.project.IsoPlotMode);
        EXPECT_EQ(state.project.DataSetShown, fresh.project.DataSetShown);
        EXPECT_EQ(section.data.CursorValue, freshSection.data.CursorValue) << "the model section's cursor value";
        EXPECT_EQ(state.inversion.JointInversion, fresh.inversion.JointInversion);
        EXPECT_EQ(state.form.CellGrouping, fresh.form.CellGrouping);
        EXPECT_EQ(state.view3d.LayerGrouping, fresh.view3d.LayerGrouping);
        EXPECT_EQ(state.project.TwoDMode, fresh.project.TwoDMode);
        EXPECT_EQ(state.form.DataDisplayMode, fresh.form.DataDisplayMode);
        EXPECT_EQ(state.model.PlaneDir, fresh.model.PlaneDir);
        EXPECT_EQ(state.model.PlaneRow, fresh.model.PlaneRow);
        EXPECT_EQ(state.project.ActiveChannelIndex, fresh.project.ActiveChannelIndex);
        EXPECT_EQ(state.project.MaxIterationsForNext, fresh.project.MaxIterationsForNext);
        EXPECT_TRUE(test::InversionJobBytes(state) == test::InversionJobBytes(fresh))
            << "the job differs from a new window's";
    }
}

// The user's own program-wide choices are the ones a new survey keeps, each named here; everything
// else a survey set starts again (the table above). A choice dropped by the reset would make the user
// set it again for every file of a field campaign. What a survey, its open or its drawing chose in
// the same settings, or a project file that has no editor for it, goes back to its start value
// (the rows that end "goes back").
TEST_F(OpenPipelineLogicTest, TheUsersProgramWideChoicesStayForTheNextSurvey) {
    const std::string first = write("first.w3d", ipGridText(8, 6, 2.0));
    const std::string second = write("second.w3d", ipGridText(9, 7, 2.0, "2"));
    const InversionOptions start;
    const struct {
        const char* name;
        std::function<void(AppState&)> choose;
        std::function<bool(AppState&)> kept; ///< what the next survey finds
    } choices[] = {
        {"Program setup: iteration limit", [](AppState& s) { s.calculation.MaxIterations = 23; },
         [](const AppState& s) { return s.calculation.MaxIterations == 23; }},
        {"Program setup: iterative solver", [](AppState& s) { s.calculation.SolverType = 1; },
         [](const AppState& s) { return s.calculation.SolverType == 1; }},
        {"Program setup: lower resistivity limit", [](AppState& s) { s.calculation.MinParam[0] = 3.0; },
         [](const AppState& s) { return s.calculation.MinParam[0] == 3.0; }},
        {"Program setup: smoothness ratio", [](AppState& s) { s.calculation.SmoothnessRatio = 2.0; },
         [](const AppState& s) { return s.calculation.SmoothnessRatio == 2.0; }},
        {"Program setup: extended mesh", [](AppState& s) { s.mesh.ExtendedMeshSize = 1; },
         [](const AppState& s) { return s.mesh.ExtendedMeshSize == 1; }},
        {"Inversion menu: line search", [](AppState& s) { s.inversion.LineSearch = true; },
         [](const AppState& s) { return s.inversion.LineSearch; }},
        {"Inversion menu: norm", [](AppState& s) { s.inversion.Norm = 0; },
         [](const AppState& s) { return s.inversion.Norm == 0; }},
        {"Data menu: repeated readings merged", [](AppState& s) { s.form.ProcessRepeats = true; },
         [](const AppState& s) { return s.form.ProcessRepeats; }},
        {"Data menu: misfit in per cent", [](AppState& s) { s.form.MisfitInPercents = true; },
         [](const AppState& s) { return s.form.MisfitInPercents; }},
        {"colour scale: linear resistivity", [](AppState& s) { s.model.ParamIsLog[0] = 0; },
         [](const AppState& s) { return s.model.ParamIsLog[0] == 0; }},
        {"Inversion menu: IP data, for the next IP survey", [](AppState& s) { s.inversion.JointInversion = true; },
         [](AppState& s) { return s.inversion.JointInversion && test::InversionJobAsRead(s).JointRun; }},
        {"Inversion menu: IP data, over a designed survey, which is not inverted",
         [&](AppState& s) {
             s.inversion.JointInversion = true;
             s.form.SyntheticData = true;
             const OpenOutcome designed = open(write("designed.w3d", gridText(7, 6, 2.0)));
             s.form.SyntheticData = false;
             ASSERT_TRUE(designed.loaded);
             EXPECT_EQ(designed.message, "");
         },
         [](AppState& s) { return s.inversion.JointInversion && test::InversionJobAsRead(s).JointRun; }},
        {"Data menu: point map",
         [](AppState& s) { s.form.UserPlanViewMode = s.project.PlanViewMode = 1; },
         [](const AppState& s) { return s.project.PlanViewMode == 1; }},
        {"Data menu: graphs grouped by MN",
         [](AppState& s) { s.form.UserIsoPlotMode = s.project.IsoPlotMode = IsoPerReceiver; },
         [](const AppState& s) { return s.project.IsoPlotMode == IsoPerReceiver; }},
        {"the 3D pseudo-section a line survey opened with goes back", [](AppState& s) { s.project.PlanViewMode = 2; },
         [](const AppState& s) { return s.project.PlanViewMode == ProjectSettings{}.PlanViewMode; }},
        {"the grouping by levels the graphs of a long line fell back to goes back",
         [](AppState& s) { s.project.IsoPlotMode = IsoPerLevel; },
         [](const AppState& s) { return s.project.IsoPlotMode == ProjectSettings{}.IsoPlotMode; }},
        {"the misfit shown for an inverted survey goes back to the observed data",
         [](AppState& s) { s.project.DataSetShown = DataSetMisfit; },
         [](const AppState& s) { return s.project.DataSetShown == DataSetObserved; }},
        {"a project's engine tuning, which has no editor, goes back",
         [&start](AppState& s) {
             s.inversion.LogNorming = !start.LogNorming;
             s.inversion.PassedValue = 0.7;
             s.inversion.PassedFlag = !start.PassedFlag;
             CalculationToProject(s);
         },
         [&start](AppState& s) {
             const engine::EngineState job = test::InversionJobAsRead(s);
             const ProjectSettings p;
             return s.inversion.LogNorming == start.LogNorming && s.inversion.PassedValue == start.PassedValue &&
                    s.inversion.PassedFlag == start.PassedFlag && s.project.LogNorm == p.LogNorm &&
                    s.project.EngineTuneValue == p.EngineTuneValue && s.project.EngineTuneFlag == p.EngineTuneFlag &&
                    job.Inversion.LogNorming == start.LogNorming;
         }},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.name);
        SetStartState(state);
        ASSERT_TRUE(open(first).loaded);
        c.choose(state);
        ASSERT_TRUE(open(second).loaded) << (ui.messages.empty() ? "" : ui.messages.back());
        EXPECT_TRUE(c.kept(state));
    }
}

// A failed open after the new survey's start was set puts back the work that was open whole: a
// project that ends early leaves the grouped survey with its grouping.
TEST_F(OpenPipelineLogicTest, AFailedOpenKeepsTheSurveyAndItsGrouping) {
    ui.answer = true;
    ASSERT_TRUE(open(write("grouped.w3d", gridText(20, 15, 2.0))).loaded);
    const AppState before = state;
    const std::vector<std::uint8_t> job = test::InversionJobBytes(state);
    std::vector<std::uint8_t> bytes = projectBytes({state.survey, state.mesh, state.model, state.view3d, state.project}, false);
    bytes.resize(bytes.size() / 2);
    const OpenOutcome out = open(write("short.w3d", std::string(bytes.begin(), bytes.end())));
    EXPECT_FALSE(out.loaded);
    EXPECT_NE(out.message.find("Cannot open short.w3d"), std::string::npos) << out.message;
    EXPECT_TRUE(state.form.CellGrouping);
    EXPECT_EQ(state.view3d.LayerGrouping, before.view3d.LayerGrouping);
    EXPECT_TRUE(test::InversionJobBytes(state) == job);
}

// A file read ahead of its open (a later start's, read while the window answers) is read once:
// the open takes that reading when it is of the same file, unchanged, read with the open's
// options, and reads the file itself otherwise; a reading serves one open.
TEST_F(OpenPipelineLogicTest, OpenTakesTheReadingMadeAheadOnlyWhileItHolds) {
    const std::string file = write("ahead.w3d", test::gridSurveyString(6, 5, 2.0, -1, 100));
    const std::string work = (dir_ / "work").string();
    struct Case {
        const char* name;
        bool rewrittenSince; ///< the file's time changed after the reading
        bool processRepeats; ///< the open's option, the reading's is off
        double read;         ///< the apparent resistivity the open loads
    };
    // The file says 200 when it is opened, the reading 100 (a file of the same size).
    const Case cases[] = {
        {"unchanged", false, false, 100},
        {"rewritten since", true, false, 200},
        {"read with other options", false, true, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("ahead.w3d", test::gridSurveyString(6, 5, 2.0, -1, 100));
        TextReadAhead ahead = ReadAhead(file, TextReadOptions{});
        ASSERT_EQ(ahead.refusal, "");
        ASSERT_TRUE(ahead.complete);
        const auto readAt = fs::last_write_time(file);
        write("ahead.w3d", test::gridSurveyString(6, 5, 2.0, -1, 200));
        fs::last_write_time(file, c.rewrittenSince ? readAt + std::chrono::seconds(1) : readAt);
        state.form.ProcessRepeats = c.processRepeats;
        ASSERT_TRUE(OpenDataFiles({file}, state, window, ui, work, &ahead).loaded);
        const auto loaded = [&] { return state.survey.Sources.at(0).data.at(0).obsRoa; };
        EXPECT_EQ(loaded(), c.read);
        ASSERT_TRUE(OpenDataFiles({file}, state, window, ui, work, &ahead).loaded);
        EXPECT_EQ(loaded(), 200) << "a reading taken twice";
    }
}

// A reading the file spoils is left out and named, whether the open reads the file itself or takes
// the reading made ahead of it, which says nothing while it reads.
TEST_F(OpenPipelineLogicTest, AReadingLeftOutIsNamedWhetherTheOpenReadsTheFileOrTakesTheReadingMadeAhead) {
    std::string text = test::gridSurveyString(6, 5, 2.0, -1, 100);
    const std::size_t readings = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
    const std::size_t third = text.find('\n', text.find('\n', text.find('\n') + 1) + 1); // the end of line 3
    text.replace(text.rfind(" 100", third), 4, " nan");
    const std::string file = write("spoilt.w3d", text);
    const std::string note = "1 reading of spoilt.w3d has no value and is left out: the apparent resistivity \"ro_a\" "
                             "is not a number on line 3 (\"nan\").";
    for (const bool takeAhead : {false, true}) {
        SCOPED_TRACE(takeAhead ? "the reading made ahead" : "read by the open");
        ui.messages.clear();
        TextReadAhead ahead = ReadAhead(file, TextReadOptions{});
        ASSERT_EQ(ahead.refusal, "");
        ASSERT_TRUE(ahead.complete);
        const std::string work = (dir_ / "work").string();
        ASSERT_TRUE(OpenDataFiles({file}, state, window, ui, work, takeAhead ? &ahead : nullptr).loaded);
        EXPECT_EQ(std::count(ui.messages.begin(), ui.messages.end(), note), 1) << ::testing::PrintToString(ui.messages);
        EXPECT_EQ(ReadingCount(state.survey), readings - 1);
    }
}

// What the reader refuses is refused by the reading ahead with the reader's own reason.
TEST_F(OpenPipelineLogicTest, ReadingAheadGivesTheReadersRefusal) {
    const TextReadAhead ahead = ReadAhead(write("words.w3d", "no data in here\n"), TextReadOptions{});
    EXPECT_EQ(ahead.refusal, "The file words.w3d holds fewer than two usable data records.");
    EXPECT_TRUE(ReadsAhead(ahead.file, openfilter::Quarvelin));
    // Rows the open refuses before it builds anything are refused to the later start too, so it is
    // not told "handed" for a file that will not open.
    const std::string repro = QV_SHARED_REPRO "/text_one_reading_left_after_coincident.w3d";
    if (!fs::exists(repro)) GTEST_SKIP() << "the shared repro file is absent";
    const TextReadAhead coincident = ReadAhead(repro, TextReadOptions{});
    EXPECT_EQ(coincident.refusal, open(repro).message);
    EXPECT_NE(coincident.refusal.find("only one is left"), std::string::npos) << coincident.refusal;
}

// A file of more readings than a survey holds is refused before its rows are made, by the reading
// ahead of a later start's hand-over and by the open, whether it reads the file or takes that
// reading, with one message that names the count; the survey open before stays.
TEST_F(OpenPipelineLogicTest, MoreReadingsThanASurveyHoldsAreRefusedOnEveryRoadWithOneMessage) {
    ASSERT_TRUE(open(write("before.w3d", gridText(6, 5, 2.0))).loaded);
    const std::size_t readings = ReadingCount(state.survey);
    const std::string file = write("dense.w3d", denseReadingsText(MaxSurveyReadings + 1));
    TextReadAhead ahead = ReadAhead(file, TextReadOptions{});
    EXPECT_EQ(ahead.refusal.rfind("Cannot open file dense.w3d: it holds 1000001 readings, and ", 0), 0u) << ahead.refusal;
    EXPECT_TRUE(ahead.survey.RawRows.empty());
    for (const bool takeAhead : {false, true}) {
        SCOPED_TRACE(takeAhead ? "the reading made ahead" : "read by the open");
        const OpenOutcome out = OpenDataFiles({file}, state, window, ui, (dir_ / "work").string(), takeAhead ? &ahead : nullptr);
        EXPECT_FALSE(out.loaded);
        EXPECT_EQ(out.message, ahead.refusal);
        EXPECT_EQ(ReadingCount(state.survey), readings);
    }
}

// A large real survey opens: 100,000 dipole-dipole readings over a grid of 30 x 30 electrodes.
TEST_F(OpenPipelineLogicTest, ALargeSurveyOpens) {
    constexpr std::size_t Readings = 100000;
    constexpr int Side = 30;
    std::string text = "c1x c1y c2x c2y p1x p1y p2x p2y ro_a\n";
    std::size_t written = 0;
    // Every current dipole along x with every seventh potential dipole along x that is apart from it.
    for (int j = 0; j < Side; ++j)
        for (int i = 0; i + 1 < Side; ++i)
            for (int q = 0; q < Side; ++q)
                for (int p = 0; p + 1 < Side && written < Readings; ++p) {
                    if ((q == j && p + 1 >= i && p <= i + 1) || (p + 7 * q + i) % 7 != 0) continue;
                    for (int v : {i, j, i + 1, j, p, q, p + 1, q}) text += std::to_string(5 * v) + ' ';
                    text += "100\n";
                    ++written;
                }
    ASSERT_EQ(written, Readings);
    const OpenOutcome out = open(write("large.w3d", text));
    ASSERT_TRUE(out.loaded) << out.message;
    EXPECT_EQ(ReadingCount(state.survey), Readings);
    EXPECT_EQ(state.survey.Electrodes.size(), static_cast<std::size_t>(Side * Side));
}

// A file an importer converted was refused by its status under its own name in the work folder
// ("Cannot open tmp.w3d: it holds 2048 MB, ..."): the refusal names the user's file it came from,
// and a converted file is bounded by what an import writes, its readings counted already, not by the
// size of a data file. The survey open before stays.
TEST_F(OpenPipelineLogicTest, ConvertedFilesAreRefusedUnderTheUsersNames) {
    ASSERT_TRUE(open(write("before.w3d", gridText(6, 5, 2.0))).loaded);
    const std::size_t readings = ReadingCount(state.survey);
    const fs::path work = dir_ / "work";
    const std::string handOver = (work / "tmp.w3d").string(), line = (work / "east.w2d").string();
    state.form.OpenedSourceFile = "/field/day one.csv";
    state.form.ConvertedFrom = {{line, "/field/east.urf"}};
    const struct {
        const char* name;
        std::string file;
        std::function<void()> make;
        const char* message;
    } cases[] = {
        {"a hand-over of 5 GiB", handOver, [&] { fs::resize_file(write("work/tmp.w3d", ""), std::uintmax_t(5) << 30); },
         "Cannot open day one.csv: the data converted from it cannot be read (it holds 5120 MB, more than the 4096 MB "
         "such a file can hold)."},
        {"a hand-over that is a folder", handOver, [&] { fs::create_directory(handOver); },
         "Cannot open day one.csv: the data converted from it cannot be read (it is a folder, not a file)."},
        {"a converted line that is a named pipe", line, [&] { ASSERT_EQ(::mkfifo(line.c_str(), 0600), 0); },
         "Cannot open east.urf: the data converted from it cannot be read (it is a named pipe, not a file)."},
        {"a hand-over without readings", handOver, [&] { write("work/tmp.w3d", "c1x c2x p1x p2x ro_a\n"); },
         "The file day one.csv holds fewer than two usable data records."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const OpenOutcome out = OpenDataFiles({c.file}, state, window, ui, work.string());
        EXPECT_FALSE(out.loaded);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(ReadingCount(state.survey), readings);
        fs::remove_all(c.file);
    }
}

TEST(HandOverFile, OnlyTheWorkFoldersOwn) {
    const fs::path work = fs::path(::testing::TempDir()) / ("handover_" + std::to_string(::getpid()));
    fs::create_directories(work / "sub");
    EXPECT_TRUE(isHandOverFile((work / "tmp.w3d").string(), work.string()));
    EXPECT_TRUE(isHandOverFile((work / "sub" / ".." / "tmp.w3d").string(), work.string()));
    EXPECT_FALSE(isHandOverFile((work / "sub" / "tmp.w3d").string(), work.string()));
    EXPECT_FALSE(isHandOverFile((work / "old_tmp.w3d").string(), work.string()));
    EXPECT_FALSE(isHandOverFile((work / "tmp.w3d.bak").string(), work.string()));
    EXPECT_FALSE(isHandOverFile((work / "tmp.w3d").string(), ""));
    fs::remove_all(work);
}

} // namespace
} // namespace qv
