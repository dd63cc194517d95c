// Guards the text data reader: which data lines are kept, channels and their completion, the
// topography, water and electrode-height rules, the electrode table, the four multi-file modes
// (line renumbering and its bounds, shifts, 2-D placement, resistivity and IP channels), repeated
// records, that a failed load leaves the loaded survey untouched, and damaged copies of real files.
#include "import/text_data_reader.h"

#include "common/atomic_file.h"
#include "common/job_file.h"
#include "common/no_value.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

class FakeUi : public TextDataReaderUi {
public:
    MultiFileMode mode = MultiFileMode::CollectSurvey;
    int modeQuestions = 0;
    std::function<void(LinePlacementDialog&)> onPlace;
    std::vector<LinePlacementDialog> placements; ///< the dialog as the reader filled it, per showing
    std::vector<std::string> answers;            ///< input box answers in order; the default when used up
    std::vector<std::string> inputCaptions;
    std::vector<std::string> inputDefaults;
    std::vector<std::string> messages;

    MultiFileMode chooseMultiFileMode() override {
        ++modeQuestions;
        return mode;
    }
    void placeLine(LinePlacementDialog& dialog) override {
        placements.push_back(dialog);
        if (onPlace) onPlace(dialog);
    }
    std::optional<std::string> inputBox(const std::string& caption, const std::string&, const std::string& defaultText)
        override {
        inputCaptions.push_back(caption);
        inputDefaults.push_back(defaultText);
        if (inputCaptions.size() <= answers.size()) return answers[inputCaptions.size() - 1];
        return defaultText;
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }
};

class TextReader : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qv_text_reader_" + std::to_string(::getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    TextReadResult read(const std::vector<std::string>& files) {
        return ReadTextData(files, options, ui, survey, mesh);
    }
    /// Row r with every slot, those beyond its end as no value.
    arofdoubleM row(std::size_t r) const {
        arofdoubleM full = survey.RawRows.at(r);
        full.resize(RawRowWidth, NoValue);
        return full;
    }

    fs::path dir;
    FakeUi ui;
    TextReadOptions options;
    SurveyState survey;
    MeshState mesh;
};

constexpr double NV = NoValue;

TEST_F(TextReader, KeepsDataLinesByTheirPotentialElectrodes) {
    // Columns: prof c1x c2x p1x p2x res; a buried electrode keeps the heights out of the topography.
    const std::string f = file("a.w3d",
                               "prof c1x c2x p1x p2x c1z res\n"
                               "1 0 10 20 30 -1 12,5\n"     // decimal comma
                               "1 0 10 * 30 0 7\n"          // P1 missing, P2 present: kept
                               "1 0 10 * * 0 7\n"           // neither: dropped
                               "1 0 10 20\n"                // too short: left out, named
                               "\n"
                               "remark line\n"
                               "2 0 10 20 * 0 1,2,5\n"      // two commas: no value
                               "2 0 10 20 * 0 0\n");        // resistance 0 without sres: no reading, named
    const TextReadResult result = read({f});
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(survey.RawRows.size(), 3u);
    EXPECT_EQ(row(0)[18], 12.5);
    EXPECT_EQ(row(1)[9], NV);
    EXPECT_EQ(row(1)[13], 30);
    EXPECT_EQ(row(2)[18], NV);
    EXPECT_EQ(row(2)[0], 2);
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{
                  "1 reading of a.w3d has no value and is left out: the resistance \"res\" is 0 on line 9.",
                  "1 reading of a.w3d is left out: its row does not hold the 7 fields of its heading on line 5 (\"1 0 10 20\").",
                  "1 value of a.w3d is read as none (\"*\"): the resistance \"res\" is not a number on line 8 (\"1,2,5\")."}));
    for (const arofdoubleM& r : survey.RawRows) {
        ASSERT_LE(r.size(), 100u);
        for (int s : {2, 6, 10, 14, 7, 11, 15}) EXPECT_EQ(r[s], 0.0) << s; // missing y and z become 0
        EXPECT_EQ(r[20], 1.0);
        EXPECT_EQ(r[21], 1.0);
        for (int s : {4, 8, 12, 16, 17, 19}) EXPECT_EQ(r[s], NV) << s;
        for (int s = 22; s < 100; ++s) EXPECT_EQ(RawSlot(r, s), NV) << s;
    }
    EXPECT_EQ(survey.EngineNeedsFullInput, 1);
    EXPECT_FALSE(survey.SignedDataAllowed);
}

// The lines are walked, not listed: CR LF, LF and a lone CR each end a line, a last line without a
// line end is read, and the lines are counted as before in what the reader says of one.
TEST_F(TextReader, EveryLineEndEndsALine) {
    struct Case {
        const char* text;
        std::size_t rows;
        const char* error; ///< the refusal, when there is one
    };
    const Case cases[] = {
        {"c1x c2x p1x p2x res\r\n0 1 2 3 5\r\n4 5 6 7 8\r\n", 2, ""},
        {"c1x c2x p1x p2x res\r0 1 2 3 5\r4 5 6 7 8", 2, ""},
        {"c1x c2x p1x p2x res\n0 1 2 3 5\r\n\r4 5 6 7 8\n\n", 2, ""},
        {"c1x c2x p1x p2x res\r\r\n0 1 2 3 5\n4 5 6 7 8\r\n9 9 9 9 9", 3, ""},
        {"c1x c2x p1x p2x res\r\n\r\r\n0 inf 2 3 5\n", 0, "Line 4 of c.w3d gives electrode C2 the x \"inf\""},
        {"c1x c2x p1x p2x res\r\n0 1 2 3 5\r\r0 inf 2 3 5", 0, "Line 4 of c.w3d gives electrode C2 the x \"inf\""},
        {"", 0, "The file c.w3d holds fewer than two usable data records."},
        {"\r\n\n\r", 0, "The file c.w3d holds fewer than two usable data records."},
    };
    for (const Case& c : cases) {
        const std::string shown = ::testing::PrintToString(std::string(c.text));
        survey = SurveyState();
        const TextReadResult r = read({file("c.w3d", c.text)});
        if (*c.error != '\0') {
            EXPECT_FALSE(r.ok) << shown;
            EXPECT_NE(r.error.find(c.error), std::string::npos) << shown << ": " << r.error;
            continue;
        }
        ASSERT_TRUE(r.ok) << shown << ": " << r.error;
        ASSERT_EQ(survey.RawRows.size(), c.rows) << shown;
        EXPECT_EQ(row(0)[18], 5.0) << shown;
        EXPECT_EQ(row(1)[1], 4.0) << shown;
        EXPECT_EQ(row(1)[18], 8.0) << shown;
    }
}

TEST_F(TextReader, SignedResistanceKeepsZeroAndRemoteStarMarksEveryRow) {
    const std::string f = file("a.w3d",
                               "*C1X c2x P1X p2x SRES c1z\n"
                               "100 10 20 30 0 -1\n"
                               "100 10 20 30 -4 -1\n");
    ASSERT_TRUE(read({f}).ok);
    ASSERT_EQ(survey.RawRows.size(), 2u);
    EXPECT_TRUE(survey.SignedDataAllowed);
    EXPECT_EQ(row(0)[18], 0.0);
    EXPECT_EQ(row(1)[18], -4.0);
    for (const arofdoubleM& r : survey.RawRows) {
        EXPECT_EQ(r[1], 100);
        EXPECT_EQ(r[4], 1.0);
        EXPECT_EQ(r[8], NV);
    }
}

TEST_F(TextReader, ChannelLineKeywordsAndCompletion) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> kinds;
        std::vector<std::pair<int, double>> slots; ///< slot, value of row 0
    };
    const double phaseIp = -100.0 * std::tan(30.0 * std::numbers::pi / 180.0);
    const Case cases[] = {
        {"IP windows fill the base IP value",
         "time_#chann 0,5 2 4\np1x p2x ipi1 ipiw1 ipi2 ipi3\n0 1 7 0.5 8 9\n5 6 1 1 1 1\n",
         {2, 2, 2},
         {{22, 7}, {23, 0.5}, {24, 8}, {26, 9}, {19, 7}, {21, 0.5}, {17, NV}, {20, 1}}},
        {"apparent resistivity channels fill slot 17 and the weight",
         "#chan_time 1 2\np1x ro_a1 ro_aw1 ro_a2\n0 100 0.25 90\n1 1 1 1\n",
         {0, 0},
         {{22, 100}, {23, 0.25}, {24, 90}, {17, 100}, {20, 0.25}}},
        {"resistance channels fill slot 18",
         "time_#chann 1 2\np1x res1 res2\n0 3 4\n1 1 1\n",
         {1, 1},
         {{22, 3}, {18, 3}, {17, NV}}},
        {"phase channels give -100 tan(phase)",
         "time_#chann 1\np1x pha1 phaw1\n0 30 0.5\n1 1 1\n",
         {6},
         {{22, 30}, {19, phaseIp}, {21, 0.5}}},
        {"a channel line without channel keywords: kind 0 channels, empty slots",
         "time_#chann 1 2 3\np1x res\n0 5\n1 5\n",
         {0, 0, 0},
         {{18, 5}, {22, NV}, {17, NV}, {20, 1}}},
        {"channel keywords without a channel line are ignored",
         "p1x res ipi1\n0 5 3\n1 5 3\n",
         {},
         {{18, 5}, {22, NV}, {19, NV}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read({file("c.w3d", c.text)}).ok);
        ASSERT_EQ(survey.Channels.size(), c.kinds.size());
        for (std::size_t k = 0; k < c.kinds.size(); ++k) EXPECT_EQ(survey.Channels[k].kind, c.kinds[k]);
        for (const auto& [slot, value] : c.slots) EXPECT_DOUBLE_EQ(row(0)[slot], value) << slot;
    }
    ASSERT_TRUE(read({file("c.w3d", "time_#chann 0,5 2 0.05\np1x res\n0 1\n1 1\n")}).ok);
    EXPECT_EQ(survey.Channels[0].value, 0.5);
    EXPECT_EQ(survey.Channels[0].name, "0.50");
    EXPECT_EQ(survey.Channels[1].name, "2");
    EXPECT_EQ(survey.Channels[2].name, "0.050");
}

TEST_F(TextReader, ChannelsBeyondTheRawRowAreIgnoredWithAMessage) {
    std::string channelLine = "time_#chann";
    for (int k = 1; k <= 41; ++k) channelLine.append(" ").append(std::to_string(k));
    ASSERT_TRUE(read({file("c.w3d", channelLine + "\np1x ipi39 ipi40 ipi41\n0 1 2 3\n1 1 2 3\n")}).ok);
    EXPECT_EQ(survey.Channels.size(), 39u);
    EXPECT_EQ(row(0)[98], 1);
    EXPECT_EQ(row(0)[99], NV);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[0].find("41 channels"), std::string::npos);
    EXPECT_NE(ui.messages[1].find("ipi40 ipi41"), std::string::npos);
}

// Guards against window widths dropped on reading (the fit would take window means for centre
// values). A widths line that does not fit the channels is named and the windows stay centres;
// the data read as they would without it.
TEST_F(TextReader, WindowWidthsLineFollowsTheChannelLine) {
    struct Case {
        const char* name;
        std::string lines;
        arofdoubleM widths;
        const char* message; ///< part of the one message, or nullptr for none
    };
    const Case cases[] = {
        {"widths", "#chan_time 0.02 0.04\n#chan_width 0.02 0.02\n", {0.02, 0.02}, nullptr},
        {"after the other channel keyword", "time_#chann 0.02 0.04\n#chan_width 0.04 0\n", {0.04, 0.0}, nullptr},
        {"centres only", "#chan_time 0.02 0.04\n", {0.0, 0.0}, nullptr},
        {"a width too many", "#chan_time 0.02 0.04\n#chan_width 0.02 0.02 0.02\n", {0.0, 0.0}, "3 widths for 2 channels"},
        {"a width that is no number", "#chan_time 0.02 0.04\n#chan_width 0.02 x\n", {0.0, 0.0}, "1 widths for 2 channels"},
        {"a window before time 0", "#chan_time 0.02 0.04\n#chan_width 0.05 0.02\n", {0.0, 0.0}, "channel 1"},
        {"a negative width", "#chan_time 0.02 0.04\n#chan_width 0.02 -0.02\n", {0.0, 0.0}, "channel 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        ASSERT_TRUE(read({file("w.w3d", c.lines + "p1x p2x ipi1 ipi2\n0 1 7 8\n5 6 1 1\n")}).ok);
        ASSERT_EQ(survey.Channels.size(), 2u);
        EXPECT_EQ(survey.Channels[1].value, 0.04);
        for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(survey.Channels[k].width, c.widths[k]) << k;
        EXPECT_EQ(row(0)[22], 7);
        EXPECT_EQ(row(0)[24], 8);
        ASSERT_EQ(ui.messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_NE(ui.messages[0].find(c.message), std::string::npos) << ui.messages[0];
            EXPECT_NE(ui.messages[0].find("w.w3d"), std::string::npos) << ui.messages[0];
        }
    }
}

TEST_F(TextReader, ExternalPointsModelLineAndW2dTopography) {
    const std::string f = file("line.W2D",
                               "c1 c2 p1 p2 res\n"
                               "0 5 10 15 3\n"
                               "*** 100 200\n"
                               "*** 1 2 3\n"
                               "5 10 15 20 4\n"
                               "topo\n"
                               "5 100\n"
                               "7 1 101\n"
                               "x\n");
    ASSERT_TRUE(read({f}).ok);
    ASSERT_EQ(survey.RawRows.size(), 2u);
    EXPECT_EQ(row(0)[0], 0.0); // a .w2d file without a line column is line 0
    ASSERT_EQ(survey.ExternalCoords.size(), 2u);
    EXPECT_EQ(survey.ExternalCoords[0], (float3d{100, 200, NV, 0, 0}));
    EXPECT_EQ(survey.ExternalCoords[1], (float3d{1, 2, 3, 0, 0}));
    ASSERT_EQ(mesh.TopoPoints.size(), 2u);
    EXPECT_EQ(mesh.TopoPoints[0], (float3d{5, 0, 100, 0, 0}));
    EXPECT_EQ(mesh.TopoPoints[1], (float3d{7, 1, 101, 0, 0}));

    // A .w3d needs three numbers per topography point; a model line ends the file.
    ASSERT_TRUE(read({file("s.w3d", "c1 c2 p1 p2 res\n0 5 10 15 3\n0 5 10 15 4\nmodel\ntopo\n1 2 3\n")}).ok);
    ASSERT_EQ(mesh.TopoPoints.size(), 4u); // from the electrode heights only
    for (const float3d& p : mesh.TopoPoints) EXPECT_EQ(p.z, 0.0);
    ASSERT_TRUE(read({file("s.w3d", "c1 c2 p1 p2 res\n0 5 10 15 3\n0 5 10 15 4\ntopo\n5 100\n1 2 3\n")}).ok);
    ASSERT_EQ(mesh.TopoPoints.size(), 1u);
    EXPECT_EQ(mesh.TopoPoints[0], (float3d{1, 2, 3, 0, 0}));
}

TEST_F(TextReader, ElectrodeHeightsBecomeTopography) {
    const std::string header = "c1x c1y c1z c2x c2y c2z p1x p1y p1z *p2x p2y p2z res\n";
    // Heights of a survey without topography: one point per position (within 0.01 once), remote
    // and absent electrodes left out, every z then 0.
    ASSERT_TRUE(read({file("h.w3d", header +
                                        "0 0 5 10 0 6 20 0 7 1000 0 9 1\n"
                                        "0.005 0 5.5 * * * 20 0 7 1000 0 9 1\n")})
                    .ok);
    ASSERT_EQ(mesh.TopoPoints.size(), 3u);
    EXPECT_EQ(mesh.TopoPoints[0], (float3d{0, 0, 5, 0, 0}));
    EXPECT_EQ(mesh.TopoPoints[1], (float3d{10, 0, 6, 0, 0}));
    EXPECT_EQ(mesh.TopoPoints[2], (float3d{20, 0, 7, 0, 0}));
    for (const arofdoubleM& r : survey.RawRows)
        for (int s : {3, 7, 11, 15}) EXPECT_EQ(r[s], 0.0);

    // One buried electrode: no topography is made and the heights stay.
    ASSERT_TRUE(read({file("h.w3d", header + "0 0 5 10 0 6 20 0 -5 1000 0 9 1\n0 0 5 10 0 6 20 0 7 1000 0 9 1\n")})
                    .ok);
    EXPECT_TRUE(mesh.TopoPoints.empty());
    EXPECT_EQ(row(0)[3], 5.0);
    EXPECT_EQ(row(0)[11], -5.0);

    // More than five topography points: electrodes above 0 join them and go to 0, the others stay.
    const std::string topo = "topo\n0 0 1\n100 0 1\n200 0 1\n0 100 1\n100 100 1\n100 100 2\n";
    ASSERT_TRUE(read({file("h.w3d", header + "0 0 5 10 0 -2 20 0 0 1000 0 9 1\n0 0 5 10 0 -2 20 0 0 1000 0 9 1\n" +
                                        topo)})
                    .ok);
    EXPECT_EQ(mesh.TopoPoints.size(), 5u); // (100, 100) once; (0, 0) already there
    EXPECT_EQ(row(0)[3], 0.0);
    EXPECT_EQ(row(0)[7], -2.0);
    EXPECT_EQ(row(0)[15], 0.0);
}

TEST_F(TextReader, WaterSurveySigns) {
    const std::string text = "c1x c1z c2x c2z p1x p1z p2x p2z res\n"
                             "0 2 10 2 20 2 30 0 1\n"
                             "0 2 10 2 20 2 30 0 2\n"
                             "topow 12,5 3 4 *\n";
    ASSERT_TRUE(read({file("w.w3d", text)}).ok);
    EXPECT_EQ(survey.WaterParams, (arofdoubleM{-12.5, 3, 4}));
    EXPECT_TRUE(survey.WaterElectrodesFlag);
    EXPECT_EQ(row(0)[3], -2.0);
    EXPECT_EQ(row(0)[15], 0.0);
    EXPECT_FALSE(std::signbit(row(0)[15]));
    EXPECT_TRUE(mesh.TopoPoints.empty());

    // From an instrument importer the z are not turned; the heights become the topography.
    options.instrumentImport = true;
    ASSERT_TRUE(read({file("w.w3d", text)}).ok);
    EXPECT_EQ(row(0)[3], 0.0);
    ASSERT_EQ(mesh.TopoPoints.size(), 4u);
    EXPECT_EQ(mesh.TopoPoints[0].z, 2.0);

    // Two water values: not a water survey, nothing negated.
    options.instrumentImport = false;
    ASSERT_TRUE(read({file("w.w3d", "c1x c1z p1x res\n0 -2 20 1\n0 -2 20 2\ntopow 5 3\n")}).ok);
    EXPECT_EQ(survey.WaterParams, (arofdoubleM{5, 3}));
    EXPECT_FALSE(survey.WaterElectrodesFlag);
    EXPECT_EQ(row(0)[3], -2.0);
}

TEST_F(TextReader, InstrumentHeightsOnTheSurfaceBecomeTopographyBoreholeDepthsStay) {
    // Guards against an instrument's file losing its borehole electrodes: every height was turned
    // into topography, so the electrodes of a hole collapsed onto one surface point.
    options.instrumentImport = true;
    const std::string header = "c1x c1z c2x c2z p1x p1z p2x p2z res\n";
    struct Case {
        const char* what;
        std::string rows;
        std::vector<double> depths;     ///< C1, C2, P1, P2 z of the first row afterwards
        std::vector<float3d> topography; ///< x, y, z
    };
    const Case cases[] = {
        {"two holes below the surface", "0 -1 0 -2 10 -1 10 -2 1\n0 -3 0 -4 10 -3 10 -4 2\n", {-1, -2, -1, -2}, {}},
        {"a collar on the surface and a surface electrode",
         "0 0.5 0 -2 10 1.2 0 -3 1\n0 -3 0 -4 10 1.2 0 -2 2\n", {0, -2, 0, -3}, {{0, 0, 0.5, 0, 0}, {10, 0, 1.2, 0, 0}}},
        {"one surface place given at two heights", "0 100 5 100 10 100 15 101 1\n15 100 20 100 25 100 30 101 2\n",
         {0, 0, 0, 0},
         {{0, 0, 100, 0, 0}, {5, 0, 100, 0, 0}, {10, 0, 100, 0, 0}, {15, 0, 101, 0, 0}, {20, 0, 100, 0, 0},
          {25, 0, 100, 0, 0}, {30, 0, 101, 0, 0}}},
        {"a surface line below sea level", "0 -3 5 -2 10 -1 15 2 1\n5 -2 10 -1 15 2 20 3 2\n", {0, 0, 0, 0},
         {{0, 0, -3, 0, 0}, {5, 0, -2, 0, 0}, {10, 0, -1, 0, 0}, {15, 0, 2, 0, 0}, {20, 0, 3, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextReadResult r = read({file("tmp.w3d", header + c.rows)});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(survey.RawRows.size(), 2u);
        for (int e = 0; e < 4; ++e) EXPECT_EQ(row(0)[3 + 4 * e], c.depths[e]) << "electrode " << e;
        EXPECT_EQ(mesh.TopoPoints, c.topography);
    }

    // Two heights at or above 0 in a hole given by depths would put two electrodes on the surface.
    SurveyState before = survey;
    const TextReadResult r = read({file("tmp.w3d", header + "0 0.5 0 -1 10 0 10 -1 1\n0 0 0 -2 10 0 10 -2 2\n")});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("x = 0, y = 0"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("cannot be placed"), std::string::npos) << r.error;
    EXPECT_EQ(survey.RawRows, before.RawRows);
}

TEST_F(TextReader, ElectrodeTable) {
    // Index form: the x columns hold table row numbers counted from 1.
    ASSERT_TRUE(read({file("t.w3d",
                           "#electrodes\n"
                           "0 0 0 1 1\n"
                           "10 5 -1 2 1 7\n"
                           "20 5 -2 3 1\n"
                           "bad row 1 2\n"
                           "c1 c2 p1 p2 res\n"
                           "1 2 3 9 5\n"
                           "1 * 2 3 6\n")})
                    .ok);
    ASSERT_EQ(survey.LineGeometry.size(), 3u);
    EXPECT_EQ(survey.LineGeometry[0], (arofdoubleM{0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(survey.LineGeometry[1], (arofdoubleM{10, 5, -1, 2, 1, 7}));
    EXPECT_EQ(row(0)[5], 10.0);
    EXPECT_EQ(row(0)[6], 5.0);
    EXPECT_EQ(row(0)[7], -1.0);
    EXPECT_EQ(row(0)[9], 20.0);
    EXPECT_EQ(row(0)[13], 9.0); // beyond the table: left as it is
    EXPECT_EQ(row(1)[5], NV);

    // Plain form: the rows are only stored.
    ASSERT_TRUE(read({file("t.w3d", "electrodes\n0 0 0 1 1\n10 5 -1 2 1\nc1 c2 p1 p2 res\n1 2 3 4 5\n1 2 3 4 6\n")})
                    .ok);
    EXPECT_EQ(survey.LineGeometry.size(), 2u);
    EXPECT_EQ(row(0)[1], 1.0);
}

TEST_F(TextReader, FailedLoadLeavesTheSurveyUntouched) {
    ASSERT_TRUE(read({file("good.w3d", "p1 res\n1 1\n2 2\ntopo\n1 2 3\n")}).ok);
    const SurveyState before = survey;
    const aroffloat3dM topoBefore = mesh.TopoPoints;
    struct Case {
        const char* name;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"missing file", {(dir / "nothing.w3d").string()}},
        {"end of file inside the electrode table", {file("t.w3d", "electrodes\n0 0 0 1 1\n")}},
        {"a single record", {file("one.w3d", "time_#chann 1 2\np1 res\n1 1\ntopow 1 2 3\n1 2 3\n")}},
        {"no usable record", {file("none.w3d", "p1 res\n* 1\n")}},
        {"empty file", {file("empty.w3d", "")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextReadResult r = read(c.files);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(survey.RawRows, before.RawRows);
        EXPECT_EQ(survey.Channels.size(), before.Channels.size());
        EXPECT_EQ(survey.WaterParams, before.WaterParams);
        EXPECT_EQ(survey.LineGeometry, before.LineGeometry);
        EXPECT_EQ(mesh.TopoPoints, topoBefore);
    }
    // A missing second file stops the reading as well.
    ui.mode = MultiFileMode::CollectSurvey;
    EXPECT_FALSE(read({file("g.w3d", "p1 res\n1 1\n2 2\n"), (dir / "nothing.w3d").string()}).ok);
    EXPECT_EQ(survey.RawRows, before.RawRows);
}

// A coordinate spelt as a number that is not finite was read as no value, which made its electrode
// one at infinity and the reading a pole reading without a word; "*" stays the format's mark.
TEST_F(TextReader, CoordinatesThatAreNotNumbersAreRefusedNamingTheLine) {
    struct Case {
        const char* line;
        const char* message; // empty: read
    };
    const Case cases[] = {
        {"nan 1 2 3 5", "Line 3 of c.w3d gives electrode C1 the x \"nan\", which is not a number."},
        {"0 inf 2 3 5", "Line 3 of c.w3d gives electrode C2 the x \"inf\", which is not a number."},
        {"0 1 2 -Infinity 5", "electrode P2 the x \"-Infinity\""},
        {"0 1 1e999 3 5", "electrode P1 the x \"1e999\""},
        // The check read up to the comma where the value was read with it as the point.
        {"0 1 1,5e999 3 5", "Line 3 of c.w3d gives electrode P1 the x \"1,5e999\", which is not a number."},
        {"0 1 2 -1,5e999 5", "Line 3 of c.w3d gives electrode P2 the x \"-1,5e999\", which is not a number."},
        {"0 * 2 3 5", ""},
        {"0 1 2 1,5e-999 5", ""},
        // Nor is a word: "*" is the only one that stands for an electrode at infinity. The refusal
        // quotes the field as written.
        {"0 1 1.#INF 3 5", "Line 3 of c.w3d gives electrode P1 the x \"1.#INF\", which is not a number."},
        {"0 0x1p10 2 3 5", "Line 3 of c.w3d gives electrode C2 the x \"0x1p10\", which is not a number."},
        {"Abc 1 2 3 5", "Line 3 of c.w3d gives electrode C1 the x \"Abc\", which is not a number."},
        {"0 1 2 ** 5", "Line 3 of c.w3d gives electrode P2 the x \"**\", which is not a number."},
        // A line whose coordinates hold no number is a remark, no datum.
        {"a remark on the line 7", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TextReadResult r = read({file("c.w3d", std::string("c1x c2x p1x p2x res\n0 1 2 3 5\n") + c.line + "\n0 1 2 3 7\n")});
        EXPECT_EQ(r.ok, *c.message == '\0') << r.error;
        if (*c.message != '\0') {
            EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        }
    }
    // Heights and y as well.
    const TextReadResult r = read({file("c.w3d", "c1x c1y c1z p1x res\n0 0 0 2 5\n1 0 NaN 2 5\n")});
    EXPECT_NE(r.error.find("Line 3 of c.w3d gives electrode C1 the z \"NaN\""), std::string::npos) << r.error;
    EXPECT_EQ(read({file("c.w3d", "c1x c1y c1z p1x res\n0 0 0 2 5\n1 y 0 2 5\n")}).error,
              "Line 3 of c.w3d gives electrode C1 the y \"y\", which is not a number.");
    // Below the range a comma reads as the point does: 0.
    ASSERT_TRUE(read({file("c.w3d", "c1x c2x p1x p2x res\n0 1 2 1,5e-999 5\n0 1 2 3 7\n")}).ok);
    EXPECT_EQ(row(0)[rawcol::N + rawcol::X], 0.0);
    // The shared reproducer as it is.
    const std::string repro = std::string(QV_SOURCE_DIR) + "/tests/import/fixtures/text_decimal_comma_1e999.w3d";
    EXPECT_EQ(read({repro}).error, "Line 3 of text_decimal_comma_1e999.w3d gives electrode P1 the x \"1,5e999\", which is not a number.");
}

// An IP value of the largest double was kept as the chargeability, saved in a project and passed to
// the engine; "nan" made it no value without a word. A chargeability that is no number or past any
// chargeability (100 %; a phase in degrees past 45, whose -100 tan is) is left out of its reading,
// which keeps its resistance, and the note names the line.
TEST_F(TextReader, AnIpValuePastAnyChargeabilityIsLeftOutNamingItsLine) {
    const std::string eta = "c1x c2x p1x p2x res eta_a\n0 1 2 3 5 2\n0 1 2 3 6 ";
    const std::string windows = "time_#chann 1 2\nc1x c2x p1x p2x res ipi1 ipi2\n0 1 2 3 5 2 2\n0 1 2 3 6 2 ";
    const std::string phases = "time_#chann 1\nc1x c2x p1x p2x res pha1\n0 1 2 3 5 2\n0 1 2 3 6 ";
    struct Case {
        std::string text; ///< the second reading's IP value ends it
        int slot;         ///< where it stands in the row
        const char* note; ///< empty: kept
    };
    const int eta_a = rawcol::Ip, window2 = rawcol::Channel0 + 2, phase = rawcol::Channel0;
    const Case cases[] = {
        {eta + "1.7976931348623157e308", eta_a,
         "1 IP value of c.w3d is left out: the chargeability \"eta_a\" is past any chargeability (100 %) on line 3."},
        {eta + "100.5", eta_a, "the chargeability \"eta_a\" is past any chargeability (100 %) on line 3."},
        {eta + "NaN", eta_a, "1 IP value of c.w3d is left out: the chargeability \"eta_a\" is not a number on line 3 (\"NaN\")."},
        {eta + "-1,5e999", eta_a, "is not a number on line 3 (\"-1,5e999\")."},
        {eta + "-100", eta_a, ""},
        {eta + "100", eta_a, ""},
        {windows + "101", window2, "the IP window \"ipi2\" is past any chargeability (100 %) on line 4."},
        {windows + "inf", window2, "the IP window \"ipi2\" is not a number on line 4 (\"inf\")."},
        {windows + "99", window2, ""},
        {phases + "45.1", phase, "the phase \"pha1\" is past any chargeability (100 %) on line 4."},
        {phases + "-45", phase, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextReadResult r = read({file("c.w3d", c.text + "\n")});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(survey.RawRows.size(), 2u) << "the reading keeps its resistance";
        EXPECT_EQ(row(1)[rawcol::Res], 6.0);
        if (*c.note == '\0') {
            EXPECT_TRUE(r.notes.empty()) << r.notes.front();
            EXPECT_NE(row(1)[static_cast<std::size_t>(c.slot)], NV);
            continue;
        }
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_NE(r.notes[0].find(c.note), std::string::npos) << r.notes[0];
        EXPECT_EQ(row(1)[static_cast<std::size_t>(c.slot)], NV);
    }
    // The shared reproducer as it is.
    const std::string repro = std::string(QV_SOURCE_DIR) + "/tests/import/fixtures/text_eta_dblmax.w3d";
    const TextReadResult r = read({repro});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.notes, std::vector<std::string>{"1 IP value of text_eta_dblmax.w3d is left out: the chargeability \"eta_a\" "
                                                "is past any chargeability (100 %) on line 3."});
    EXPECT_EQ(row(1)[rawcol::Ip], NV);
    EXPECT_EQ(row(1)[rawcol::Res], 671.23859);
}

// A weight spelt as a number past the range became 1, the full weight, without a word, where the
// same spelling as a coordinate is refused. It is refused naming the line and the column; one
// below the range is a weight as small as it is, which counts as 0 for the inversion.
TEST_F(TextReader, AWeightPastTheRangeIsRefusedNamingTheLineAndItsColumn) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"c1x c2x p1x p2x weight res\n0 1 2 3 1 5\n0 1 2 3 NaN 6\n",
         "Line 3 of w.w3d gives the weight \"NaN\" in the column \"weight\", which is not a number."},
        {"c1x c2x p1x p2x weight res\n0 1 2 3 1 5\n0 1 2 3 1,5e999 6\n",
         "Line 3 of w.w3d gives the weight \"1,5e999\" in the column \"weight\", which is not a number."},
        // The survey's own saves would write it as a number that reads back as infinity.
        {"c1x c2x p1x p2x weight res\n0 1 2 3 1 5\n0 1 2 3 1.7976931348623157e308 6\n",
         "Line 3 of w.w3d gives the weight \"1.7976931348623157e308\" in the column \"weight\", which is too large (a "
         "data file holds at most 1.79769313486231E+0308)."},
        {"c1x c2x p1x p2x res eta_a weightip\n0 1 2 3 5 2 1\n0 1 2 3 6 2 -1e999\n",
         "Line 3 of w.w3d gives the weight \"-1e999\" in the column \"weightip\", which is not a number."},
        {"time_#chann 1 2\nc1x c2x p1x p2x ro_a1 ro_aw1 ro_a2 ro_aw2\n0 1 2 3 5 1 6 1\n0 1 2 3 5 1 6 inf\n",
         "Line 4 of w.w3d gives the weight \"inf\" in the column \"ro_aw2\", which is not a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read({file("w.w3d", c.text)}).error, c.message);
    }
    for (const char* name : {"text_weight_nan.w3d", "text_weight_1e999.w3d"}) {
        const std::string repro = std::string(QV_SOURCE_DIR) + "/tests/import/fixtures/" + name;
        const std::string spelt = std::string(name).find("nan") != std::string::npos ? "nan" : "1e999";
        EXPECT_EQ(read({repro}).error, "Line 2 of " + std::string(name) + " gives the weight \"" + spelt +
                                           "\" in the column \"weight\", which is not a number.");
    }
    ASSERT_TRUE(read({file("w.w3d", "c1x c2x p1x p2x weight res\n0 1 2 3 1e-320 5\n0 1 2 3 0.5 6\n")}).ok);
    EXPECT_GE(row(0)[rawcol::Weight], 0.0);
    EXPECT_LT(row(0)[rawcol::Weight], JobWeightMin);
}

// A reading too large for its apparent resistivity to be a number (a resistance, or a channel's
// value, of 1e300 and more) made it infinite; the base value's reading is left out with a note, a
// channel's value stands for none, as one that is no number does.
TEST_F(TextReader, AReadingTooLargeForItsApparentResistivityIsNone) {
    TextReadResult r = read({file("r.w3d", "c1x c2x p1x p2x res\n0 1 2 3 5\n0 1 2 3 1e300\n0 1 2 3 7\n")});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(survey.RawRows.size(), 2u);
    EXPECT_EQ(r.notes, std::vector<std::string>{"1 reading of r.w3d has no value and is left out: the resistance "
                                                "\"res\" is too large on line 3."});
    r = read({file("c.w3d", "time_#chann 1 2\nc1x c2x p1x p2x ro_a1 ro_a2\n0 1 2 3 5 6\n0 1 2 3 5 -1e297\n")});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(survey.RawRows.size(), 2u);
    EXPECT_EQ(row(1)[rawcol::Channel0], 5.0);
    EXPECT_EQ(row(1)[rawcol::Channel0 + 2], NV);
}

// Files an importer converted for the open went by their converted names in the reader's messages
// (the first one only was given the user's name): each goes by the user's file it came from.
TEST_F(TextReader, ConvertedFilesGoByTheUsersFiles) {
    options.shownNames = {"east.urf", "west.dat"};
    const TextReadResult r = read({file("east.w2d", "c1 c2 p1 p2 res\n0 1 2 3 5\n"),
                                   file("west.w2d", "c1 c2 p1 p2 res\n0 1 2 3 0\n")});
    EXPECT_EQ(r.error, "The files east.urf and west.dat hold fewer than two usable data records. 1 reading of "
                       "west.dat has no value and is left out: the resistance \"res\" is 0 on line 2.");
}

// A file whose read fails was named twice and its reason said twice ("Cannot open file NAME:
// cannot read PATH: it cannot be read (...)").
TEST_F(TextReader, AFailedReadSaysItsReasonOnce) {
    fs::create_symlink("/proc/self/mem", dir / "mem.w3d");
    EXPECT_EQ(read({(dir / "mem.w3d").string()}).error, "Cannot open file mem.w3d: reading it fails (Input/output error)");
}

TEST_F(TextReader, ProcessRepeatsAveragesEqualRecords) {
    const std::string f = file("r.w3d",
                               "c1 c2 p1 p2 res eta_a\n"
                               "0 1 2 3 10 *\n"
                               "0 1 2 4 5 1\n"
                               "0 1 2 3 12 *\n"
                               "0 1 2 3 * 4\n");
    ASSERT_TRUE(read({f}).ok);
    EXPECT_EQ(survey.RawRows.size(), 4u);
    options.processRepeats = true;
    ASSERT_TRUE(read({f}).ok);
    ASSERT_EQ(survey.RawRows.size(), 2u);
    EXPECT_EQ(row(0)[13], 3.0);
    EXPECT_EQ(row(0)[18], 11.0);
    EXPECT_EQ(row(0)[19], 4.0);
    EXPECT_EQ(row(0)[20], 1.0);
    EXPECT_EQ(row(0)[22], NV);
    EXPECT_EQ(row(1)[13], 4.0);
}

TEST_F(TextReader, CollectSurveyRenumbersLinesAndShiftsSubSurveys) {
    ui.mode = MultiFileMode::CollectSurvey;
    const std::string a = file("a.w3d", "prof c1x c1y p1x p1y res\n1 0 0 10 0 1\n2 0 0 10 0 2\n*** 5 5\n");
    const std::string b = file("b.w3d",
                               "time_#chann 1\n"
                               "prof c1x c1y p1x p1y res\n1 0 0 10 0 3\n2 0 0 10 0 4\n1 0 0 10 0 5\n*** 7 7\n"
                               "topo\n0 0 1\n");
    const std::string c = file("c.w3d", "prof c1x c1y p1x p1y res\n11 0 0 10 0 6\n");
    ui.answers = {"0 0", "100 -50", "bad"};
    ASSERT_TRUE(read({a, b, c}).ok);
    EXPECT_EQ(ui.modeQuestions, 1);
    ASSERT_EQ(survey.RawRows.size(), 6u);
    const double lines[] = {1, 2, 11, 12, 11, 21};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(row(r)[0], lines[r]) << r;
    ASSERT_EQ(ui.inputCaptions.size(), 3u);
    EXPECT_EQ(ui.inputCaptions[1], "Set XY shifts for sub-survey, " + b);
    EXPECT_EQ(ui.inputDefaults[1], "0 0");
    EXPECT_EQ(row(0)[1], 0.0);
    EXPECT_EQ(row(2)[1], 100.0);
    EXPECT_EQ(row(2)[2], -50.0);
    EXPECT_EQ(row(2)[9], 110.0);
    EXPECT_EQ(row(5)[1], 0.0);
    EXPECT_EQ(survey.ExternalCoords[0].x, 5.0);
    EXPECT_EQ(survey.ExternalCoords[1].x, 107.0);
    ASSERT_EQ(mesh.TopoPoints.size(), 1u);
    EXPECT_EQ(mesh.TopoPoints[0].x, 100.0);
    EXPECT_EQ(mesh.TopoPoints[0].y, -50.0);
    EXPECT_EQ(survey.Channels.size(), 1u);
}

/// The renumbering rule of "Collect survey" written out plainly: a line number of a later file
/// moves up by 10 while any number of the files before lies within 0.0001 of it.
std::vector<double> renumberedPlainly(const std::vector<std::vector<double>>& files) {
    std::vector<double> earlier, out;
    for (const std::vector<double>& lines : files) {
        std::vector<double> own;
        for (double line : lines) {
            auto taken = [&](double v) {
                for (double e : earlier)
                    if (std::abs(e - v) < 0.0001) return true;
                return false;
            };
            while (taken(line)) line += 10.0;
            out.push_back(line);
            if (std::find(own.begin(), own.end(), line) == own.end()) own.push_back(line);
        }
        earlier.insert(earlier.end(), own.begin(), own.end());
    }
    return out;
}

// Regression: every record searched all earlier line numbers once per step of 10, so many lines
// took seconds; the numbers the faster search gives must be those of the plain rule.
TEST_F(TextReader, CollectSurveyRenumbersManyLinesAsThePlainRule) {
    ui.mode = MultiFileMode::CollectSurvey;
    std::vector<std::vector<double>> lines(3);
    std::vector<std::string> files;
    for (int f = 0; f < 3; ++f) {
        std::string text = "prof c1x c1y p1x p1y res\n";
        for (int r = 0; r < 600; ++r) {
            // Numbers that meet the earlier files' ones, large ones, and fractions within the tolerance.
            const double line = f == 2 ? 1e7 + 10.00005 * (r % 7) : 1e7 + 10.0 * (r % 250) + (r % 3 == 0 ? 5 : 0);
            lines[f].push_back(line);
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.17g", line);
            text += std::string(buffer) + " 0 0 10 0 1\n";
        }
        files.push_back(file("l" + std::to_string(f) + ".w3d", text));
    }
    ui.answers = {"0 0", "0 0", "0 0"};
    ASSERT_TRUE(read(files).ok);
    const std::vector<double> expected = renumberedPlainly(lines);
    ASSERT_EQ(survey.RawRows.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) ASSERT_EQ(row(r)[0], expected[r]) << r;
}

TEST_F(TextReader, ElectrodeTableIsNotReadFromSeveralFiles) {
    ui.mode = MultiFileMode::CollectSurvey;
    const std::string a = file("a.w3d", "electrodes\n0 0 0 1 1\n1 1 1 1 1\nc1 c2 p1 p2 res\n1 2 3 4 5\n");
    const std::string b = file("b.w3d", "c1 p1 res\n1 2 3\n1 2 4\n");
    ASSERT_TRUE(read({a, b}).ok);
    EXPECT_TRUE(survey.LineGeometry.empty());
    EXPECT_EQ(survey.RawRows.size(), 2u); // a.w3d gives no data: its first line is taken as the header
}

TEST_F(TextReader, CollectFrom2DPlacesEveryLine) {
    ui.mode = MultiFileMode::CollectFrom2D;
    const std::string body = "c1 c2 p1 p2 res\n0 10 20 30 1\n10 20 30 40 2\ntopo\n20 5\n";
    const std::string l0 = file("l0.w2d", body);
    const std::string l1 = file("l1.w2d", body);
    const std::string l2 = file("l2.w2d", "c1 c2 p1 p2 res\n0 10 20 30 1\n*** 1 2\n");
    // Line 0 runs north from (100, 200); line 1 east along y = 50 from x = 7; line 2 is placed by
    // its angle from (0, 0).
    int shown = 0;
    ui.onPlace = [&](LinePlacementDialog& d) {
        if (shown == 0) {
            d.x1 = "100";
            d.y1 = "200";
            d.x2 = "100";
            d.y2 = "240";
        } else if (shown == 1) {
            d.x1 = "7";
            d.y1 = "50";
            d.x2 = "47";
            d.y2 = "50";
        } else {
            d.useAngle = true;
            d.angle = "90";
            d.x1 = "0";
            d.y1 = "0";
        }
        ++shown;
    };
    ASSERT_TRUE(read({l0, l1, l2}).ok);
    ASSERT_EQ(ui.placements.size(), 3u);
    const LinePlacementDialog& p0 = ui.placements[0];
    EXPECT_EQ(p0.caption, l0);
    EXPECT_EQ(p0.line1, "0");
    EXPECT_EQ(p0.line2, "40");
    EXPECT_EQ(p0.x1, "0");
    EXPECT_EQ(p0.x2, "40");
    EXPECT_EQ(p0.y1, "0");
    EXPECT_EQ(p0.lineNumber, 0);
    EXPECT_EQ(p0.xRange, (complex{0, 40}));
    EXPECT_EQ(p0.electrodes.size(), 5u);
    // A file without y is offered "Keep as is" unchecked.
    EXPECT_TRUE(p0.keepAsIsVisible);
    EXPECT_FALSE(p0.keepAsIs);
    EXPECT_EQ(ui.placements[2].lineNumber, 2);

    ASSERT_EQ(survey.RawRows.size(), 5u);
    const double lines[] = {0, 0, 1, 1, 2};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(row(r)[0], lines[r]);
    // Line 0: x = 100, y = 200 + distance.
    EXPECT_EQ(row(1)[1], 100.0);
    EXPECT_EQ(row(1)[2], 210.0);
    EXPECT_EQ(row(1)[13], 100.0);
    EXPECT_EQ(row(1)[14], 240.0);
    // Line 1: y = 50, x = 7 + distance.
    EXPECT_EQ(row(3)[9], 37.0);
    EXPECT_EQ(row(3)[10], 50.0);
    // Line 2 (x 0..30) at 90 degrees from (0, 0): x = 0, y = distance.
    EXPECT_NEAR(row(4)[13], 0.0, 1e-12);
    EXPECT_NEAR(row(4)[14], 30.0, 1e-12);
    // Topography of each line moves with it; the external point of mode 1 is not read.
    ASSERT_EQ(mesh.TopoPoints.size(), 2u);
    EXPECT_EQ(mesh.TopoPoints[0], (float3d{100, 220, 5, 0, 0}));
    EXPECT_EQ(mesh.TopoPoints[1], (float3d{27, 50, 5, 0, 0}));
    EXPECT_TRUE(survey.ExternalCoords.empty());
}

TEST_F(TextReader, CollectFrom2DRoundsTheStartToTheSpacing) {
    ui.mode = MultiFileMode::CollectFrom2D;
    const std::string body = "c1 c2 p1 p2 res\n0 10 20 30 1\n0 10 20 30 2\n";
    const std::string a = file("a.w2d", body);
    const std::string b = file("b.w2d", body);
    // Both lines run along x; the first starts at (0, 0), the second at (secondX, 10).
    int shown = 0;
    std::string secondX = "7";
    ui.onPlace = [&](LinePlacementDialog& d) {
        d.useAngle = true;
        d.angle = "0";
        d.roundUp = "5";
        d.x1 = shown == 0 ? std::string("0") : secondX;
        d.y1 = shown == 0 ? std::string("0") : std::string("10");
        ++shown;
    };
    ASSERT_TRUE(read({a, b}).ok);
    // The anchor is the first line's start (0, 0); its foot on the second line is (0, 10); the
    // start 7 m from it moves to 5 m, ahead of the foot.
    EXPECT_NEAR(row(2)[1], 5.0, 1e-12);
    EXPECT_NEAR(row(2)[2], 10.0, 1e-12);
    EXPECT_NEAR(row(2)[13], 35.0, 1e-12);
    // A start behind the foot keeps its side.
    shown = 0;
    secondX = "-7";
    ASSERT_TRUE(read({a, b}).ok);
    EXPECT_NEAR(row(2)[1], -5.0, 1e-12);
}

TEST_F(TextReader, CollectFrom2DPolylineKeepAsIsAndBadFields) {
    ui.mode = MultiFileMode::CollectFrom2D;
    // A geometry line of three points: the edits keep its ends, so the electrodes follow it.
    const std::string bent = file("bent.w2d",
                                  "c1 c2 p1 p2 res\ngcoord 0 0 10 0 10 10\n0 5 10 20 1\n0 5 10 20 2\n");
    // Varying y and no geometry line: "Keep as is" is offered and left checked.
    const std::string kept = file("kept.w2d", "c1x c1y p1x p1y res\n0 3 10 4 1\n0 3 10 4 2\n");
    ASSERT_TRUE(read({bent, kept}).ok);
    ASSERT_EQ(ui.placements.size(), 2u);
    EXPECT_EQ(ui.placements[0].x1, "0");
    EXPECT_EQ(ui.placements[0].y2, "10");
    EXPECT_EQ(ui.placements[0].track, (arofdoubleM{0, 0, 10, 0, 10, 10}));
    EXPECT_TRUE(ui.placements[1].keepAsIsVisible);
    EXPECT_TRUE(ui.placements[1].keepAsIs);
    EXPECT_EQ(ui.placements[1].y1, "3");
    EXPECT_EQ(ui.placements[1].y2, "4");
    EXPECT_EQ(row(0)[5], 5.0); // x 5 of 20 -> a quarter of the polyline
    EXPECT_EQ(row(0)[6], 0.0);
    EXPECT_EQ(row(0)[9], 10.0);
    EXPECT_EQ(row(0)[10], 0.0);
    EXPECT_EQ(row(0)[13], 10.0);
    EXPECT_EQ(row(0)[14], 10.0);
    EXPECT_EQ(row(2)[1], 0.0);
    EXPECT_EQ(row(2)[2], 3.0);
    EXPECT_EQ(row(2)[10], 4.0);

    // An edit that does not read as a number leaves the line where the file puts it.
    ui.placements.clear();
    ui.onPlace = [](LinePlacementDialog& d) { d.x2 = "abc"; };
    ASSERT_TRUE(read({bent, bent}).ok);
    EXPECT_EQ(row(0)[13], 20.0);
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(TextReader, CollectResAndIpAddOneChannelPerFile) {
    const std::string a = file("t1.w3d", "c1 c2 p1 p2 ro_a weight eta_a weightip\n0 1 2 3 100 0.5 4 0.25\n"
                                         "0 1 2 4 110 0.5 5 0.25\n");
    const std::string b = file("t2.w3d", "p1 p2 c1 c2 ro_a eta_a\n2 3 0 1 90 6\n2 4 0 1 95 7\n9 9 9 9 1 1\n");
    const std::string c = file("t3.w3d", "c1 c2 p1 p2 ro_a eta_a\n0 1 2 4 80 8\n");
    ui.mode = MultiFileMode::CollectRes;
    ASSERT_TRUE(read({a, b, c}).ok);
    ASSERT_EQ(survey.Channels.size(), 3u);
    EXPECT_EQ(survey.Channels[0].name, "t1");
    EXPECT_EQ(survey.Channels[2].name, "t3");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(survey.Channels[k].value, k + 1);
        EXPECT_EQ(survey.Channels[k].kind, 0);
    }
    ASSERT_EQ(survey.RawRows.size(), 2u); // the unmatched record of t2 is left out
    EXPECT_EQ(row(0)[22], 100.0);
    EXPECT_EQ(row(0)[23], 0.5);
    EXPECT_EQ(row(0)[24], 90.0);
    EXPECT_EQ(row(0)[25], NV); // t2 has no weight column
    EXPECT_EQ(row(0)[26], NV);
    EXPECT_EQ(row(1)[24], 95.0);
    EXPECT_EQ(row(1)[26], 80.0);
    EXPECT_EQ(row(0)[19], NV); // eta_a is not read for "Collect Res"

    ui.mode = MultiFileMode::CollectIp;
    ASSERT_TRUE(read({a, b, c}).ok);
    EXPECT_EQ(survey.Channels[1].kind, 2);
    EXPECT_EQ(row(0)[22], 4.0);
    EXPECT_EQ(row(0)[23], 0.25);
    EXPECT_EQ(row(0)[24], 6.0);
    EXPECT_EQ(row(1)[26], 8.0);
    EXPECT_EQ(row(0)[19], 4.0);
}

// The columns a way of combining files does not read were dropped without a word, while each file
// read alone keeps them: they are named, once for the files that have the same, with the reason.
TEST_F(TextReader, ColumnsAWayOfCombiningLeavesOutAreNamed) {
    const std::string ip = "time_#chann 0.1 0.2 0.3\nc1 c2 p1 p2 res eta_a ipi1 ipi2 ipi3\n0 1 2 3 5 1 1 2 3\n"
                           "0 1 2 4 6 1 1 2 3\n";
    const std::string lapse = "time_#chann 1 2\nc1 c2 p1 p2 res ro_a1 ro_a2\n0 1 2 3 5 5 6\n0 1 2 4 6 6 7\n";
    const std::string plain = "c1 c2 p1 p2 res eta_a\n0 1 2 3 5 1\n0 1 2 4 6 1\n";
    const std::string window = "time_#chann 0.1\nc1 c2 p1 p2 res ipi1\n0 1 2 3 5 1\n0 1 2 4 6 1\n";
    const std::string res = "\"Collect Res\" collects the resistivity of each file as that file's channel of a "
                            "time-lapse survey, which holds no chargeability; opened alone, a file keeps them.";
    const std::string lines = "\"Collect from 2D\" reads the resistivity and the chargeability of each line, not its "
                              "channels; \"Collect survey\" keeps them.";
    struct Case {
        const char* name;
        MultiFileMode mode;
        std::vector<std::string> texts;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"IP of two dates", MultiFileMode::CollectRes, {ip, ip},
         {"The chargeability (\"eta_a\") and the IP windows (\"ipi1\" to \"ipi3\") of f0.w3d and f1.w3d are left out: " +
          res}},
        {"other columns in each file", MultiFileMode::CollectRes, {lapse, plain},
         {"The resistivity channels (\"ro_a1\" and \"ro_a2\") of f0.w3d are left out: " + res,
          "The chargeability (\"eta_a\") of f1.w3d is left out: " + res}},
        {"one window of a line", MultiFileMode::CollectFrom2D, {window, plain},
         {"The IP window (\"ipi1\") of f0.w3d is left out: " + lines}},
        {"the chargeability collected", MultiFileMode::CollectIp, {plain, plain}, {}},
        {"one survey keeps them all", MultiFileMode::CollectSurvey, {ip, ip}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> files;
        for (const std::string& text : c.texts) files.push_back(file("f" + std::to_string(files.size()) + ".w3d", text));
        ui.mode = c.mode;
        const TextReadResult r = read(files);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.notes, c.notes);
    }
}

// A later file's reading that joins no reading of the first, or whose value is no number, was left
// out of "Collect Res" without a word: both are named with their lines.
TEST_F(TextReader, CollectResNamesTheReadingsOfALaterFileItLeavesOut) {
    const std::string a = file("t1.w3d", "c1 c2 p1 p2 ro_a\n0 1 2 3 100\n0 1 2 4 110\n");
    const std::string b = file("t2.w3d", "c1 c2 p1 p2 ro_a\n0 1 2 3 90\n0 1 5 6 95\n0 1 2 4 nan\n");
    ui.mode = MultiFileMode::CollectRes;
    const TextReadResult r = read({a, b});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(survey.RawRows.size(), 2u);
    EXPECT_EQ(row(0)[24], 90.0);
    EXPECT_EQ(row(1)[24], NV);
    EXPECT_EQ(r.notes, (std::vector<std::string>{
                           "1 reading of t2.w3d has no value and is left out: the apparent resistivity \"ro_a\" is not a "
                           "number on line 4 (\"nan\").",
                           "1 reading of t2.w3d is left out: the electrodes match no reading of t1.w3d on line 3."}));
}

// Guards against "Collect Res" that read only a "ro_a" column: this program's own saves head their
// values "res" (V/I) or "sres", so two of its saves collected gave channels without a single value,
// silently. Each file's channel takes its value column as the open of that file alone reads it (a
// resistance, turned into an apparent resistivity by the geometric factor later; an apparent
// resistivity as it stands), and a file that gives its channel no value is refused, named, with the
// survey left as it was.
TEST_F(TextReader, CollectResTakesEachFilesOwnValueColumnAndRefusesAChannelWithoutValues) {
    const std::string own = "c1x c2x p1x p2x c1z c2z p1z p2z weight res\n";
    const std::string a = own + "0 3 1 2 0 0 0 0 1 10\n0 6 2 4 0 0 0 0 1 5\n";
    const std::string second = own + "0 3 1 2 0 0 0 0 1 12\n0 6 2 4 0 0 0 0 1 6\n";
    struct Case {
        const char* name;
        MultiFileMode mode;
        std::string first, later;
        std::vector<int> kinds;            ///< of the two channels; empty: refused
        std::vector<double> laterValues;   ///< channel 2 of both rows
        std::string error;
    };
    const Case cases[] = {
        {"two own saves", MultiFileMode::CollectRes, a, second, {ChannelResistance, ChannelResistance}, {12.0, 6.0}, ""},
        {"signed saves", MultiFileMode::CollectRes, a, "c1x c2x p1x p2x sres\n0 3 1 2 -12\n0 6 2 4 6\n",
         {ChannelResistance, ChannelResistance}, {-12.0, 6.0}, ""},
        {"an apparent resistivity beside a save", MultiFileMode::CollectRes, a,
         "c1x c2x p1x p2x ro_a\n0 3 1 2 75\n0 6 2 4 80\n", {ChannelResistance, ChannelApparentResistivity}, {75.0, 80.0},
         ""},
        {"a header word not known", MultiFileMode::CollectRes, a, "c1x c2x p1x p2x roa\n0 3 1 2 75\n0 6 2 4 80\n", {}, {},
         "The file t2.w3d has no value column to collect: \"Collect Res\" takes a column headed \"res\", \"sres\" or "
         "\"ro_a\"."},
        {"no chargeability to collect", MultiFileMode::CollectIp, a, second, {}, {},
         "The file t1.w3d has no value column to collect: \"Collect IP\" takes a column headed \"eta_a\"."},
        {"other electrodes", MultiFileMode::CollectRes, a, own + "0 3 1 2 0 0 0 1 1 12\n0 9 3 6 0 0 0 0 1 6\n", {}, {},
         "The file t2.w3d adds no value to the survey: none of its readings with a value in its \"res\" column has the "
         "electrodes of a reading of t1.w3d."},
        {"no value in the first file", MultiFileMode::CollectRes, own + "0 3 1 2 0 0 0 0 1 *\n0 6 2 4 0 0 0 0 1 *\n",
         second, {}, {}, "The file t1.w3d holds no reading with a value in its \"res\" column."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurveyState loaded;
        loaded.RawRows = {arofdoubleM(RawRowWidth, 1.0)};
        survey = loaded;
        ui.mode = c.mode;
        ui.messages.clear();
        const TextReadResult r = read({file("t1.w3d", c.first), file("t2.w3d", c.later)});
        if (c.kinds.empty()) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, c.error);
            EXPECT_EQ(survey.RawRows, loaded.RawRows) << "the survey open before stays";
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(ui.messages.empty());
        ASSERT_EQ(survey.Channels.size(), 2u);
        ASSERT_EQ(survey.RawRows.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(survey.Channels[k].kind, c.kinds[k]) << k;
        EXPECT_EQ(row(0)[22], 10.0);
        EXPECT_EQ(row(1)[22], 5.0);
        EXPECT_EQ(row(0)[24], c.laterValues[0]);
        EXPECT_EQ(row(1)[24], c.laterValues[1]);
        EXPECT_EQ(row(0)[18], 10.0) << "the working values are the first file's";
    }
}

TEST_F(TextReader, CollectResBeyond39FilesIgnoresTheRest) {
    std::vector<std::string> files;
    for (int k = 0; k < 41; ++k)
        files.push_back(file(std::string("f").append(std::to_string(k)).append(".w3d"),
                             std::string("p1 ro_a\n1 ").append(std::to_string(k)).append("\n2 1\n")));
    ui.mode = MultiFileMode::CollectRes;
    ASSERT_TRUE(read(files).ok);
    EXPECT_EQ(survey.Channels.size(), 39u);
    EXPECT_EQ(row(0)[98], 38.0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("f39.w3d"), std::string::npos);
}

// A repeated line number moves up in steps of 10; numbers the survey cannot hold as 32-bit line
// numbers (and far beyond them a step of 10 no longer changes a double) are refused with a message
// instead of being stepped for ever. The two files of line 1e20 are fixtures.
TEST_F(TextReader, LineNumbersBeyondRenumberingAreRefused) {
    const std::string data = std::string(QV_SOURCE_DIR) + "/tests/import/data/";
    SurveyState loaded;
    loaded.RawRows = {arofdoubleM(RawRowWidth, 1.0)};
    survey = loaded;
    const TextReadResult r = read({data + "line_1e20_a.w3d", data + "line_1e20_b.w3d"});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("line number 1E+20 of line_1e20_a.w3d"), std::string::npos) << r.error;
    EXPECT_EQ(survey.RawRows, loaded.RawRows);

    const struct {
        const char* line;
        bool ok;
    } cases[] = {{"2147483637", true}, {"2147483638", false}, {"-2147483648", false}, {"-2147483647", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string("prof c1x c2x p1x p2x ro_a\n") + c.line + " 0 1 2 3 100\n" + c.line +
                                 " 1 2 3 4 100\n";
        const TextReadResult t = read({file("a.w3d", text), file("b.w3d", text)});
        EXPECT_EQ(t.ok, c.ok) << t.error;
        EXPECT_EQ(t.error.empty(), c.ok);
    }
}

// Seeded mutation test: damaged copies of a real survey (a Wenner line of
// res2dinv_2d/data_res2dinv_wenner.dat in the column-header form, tests/import/data/wenner_line.w3d)
// and of a file with channels, topography and external points (tests/import/golden/observed.w3d),
// read alone and collected in pairs in every multi-file mode, either load or are refused with a
// reason; none crashes or hangs, and a refused read leaves the survey as it was.
TEST(TextDataMutation, DamagedCopiesLoadOrAreRefused) {
    std::vector<std::vector<std::uint8_t>> seeds(2);
    ASSERT_TRUE(readWholeFile(std::string(QV_SOURCE_DIR) + "/tests/import/data/wenner_line.w3d", seeds[0]));
    ASSERT_TRUE(readWholeFile(std::string(QV_SOURCE_DIR) + "/tests/import/golden/observed.w3d", seeds[1]));
    const fs::path dir = fs::path(::testing::TempDir()) / ("qv_text_mutation_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A new name for every file: truncating a written file makes some file systems flush it.
    auto put = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string p = (dir / name).string();
        fs::remove(p);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    };

    test::Mutator mutator(4711);
    FakeUi ui;
    int ok = 0, refused = 0;
    for (int k = 0; k < 3000; ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        std::vector<std::string> files{
            put(k % 3 == 0 ? "a.w2d" : "a.w3d", mutator.damage(seeds[mutator.pick(2)], false))};
        if (k % 4 == 0) {
            files.push_back(put("b.w3d", mutator.damage(seeds[mutator.pick(2)], false)));
            ui.mode = static_cast<MultiFileMode>(mutator.pick(4));
        }
        SurveyState survey;
        survey.RawRows = {arofdoubleM(RawRowWidth, 7.0)};
        MeshState mesh;
        const TextReadResult r = ReadTextData(files, TextReadOptions{k % 5 == 0, false, {}}, ui, survey, mesh);
        if (r.ok) {
            ++ok;
            ASSERT_GE(survey.RawRows.size(), 2u);
        } else {
            ++refused;
            ASSERT_FALSE(r.error.empty());
            ASSERT_EQ(survey.RawRows, ararofdoubleM{arofdoubleM(RawRowWidth, 7.0)});
        }
    }
    fs::remove_all(dir);
    EXPECT_GT(ok, 500);
    EXPECT_GT(refused, 10);
}

} // namespace
} // namespace qv
