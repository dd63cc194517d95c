// The electrode coordinate file written, edited and read back on a loaded grid survey.
#include "export/electrode_coords.h"

#include "core/electrode_spacing.h"
#include "core/number_text.h"
#include "core/survey_line_window.h"
#include "examples/grid_survey.h"
#include "tests/support/mutation.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

/// A 4 x 3 grid of surface electrodes 10 m apart with its mesh; the mesh constructor's electrode
/// records on the electrodes, two alternative-mesh rows (one on an electrode, one between them).
class ElectrodeCoords : public ::testing::Test {
protected:
    void SetUp() override {
        const test::TempFolder folder;
        ASSERT_TRUE(examples::LoadGridSurvey(folder.file("grid.w3d"), 4, 3, 10.0, 2, 100.0, state_, ui_).ok);
        examples::BuildDefaultMesh(state_.survey, state_.mesh, state_.model, 100.0);
        state_.mesh.MeshElectrodes = examples::MeshElectrodesOf(state_.survey, NoValue);
        state_.survey.LineGeometry = {{10, 20, 0, 1, 2, 0}, {5, 5, 0, 0, 0, 0}};
        state_.mesh.TopoPoints = {float3d{0, 0, -1, 0, 0}};
    }

    /// Each electrode's line of the exported file with xn, yn moved by (dx, dy) and with z when
    /// `z` is given for its index.
    std::vector<std::string> editedLines(double dx, double dy, const std::function<std::string(std::size_t)>& z = {}) const {
        std::vector<std::string> lines{"xo yo xn yn z"};
        for (std::size_t e = 0; e < state_.survey.Electrodes.size(); ++e) {
            const elec& el = state_.survey.Electrodes[e];
            std::string line = floatToTextExponent23(el.x) + " " + floatToTextExponent23(el.y) + " " +
                               floatToTextExponent23(el.x + dx) + " " + floatToTextExponent23(el.y + dy);
            if (z) line += z(e);
            lines.push_back(line);
        }
        return lines;
    }
    static std::string joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }

    bool import(const std::string& text) {
        message_.clear();
        return ImportElectrodeCoords(text, state_.survey, state_.mesh, window_, ui_, message_);
    }

    /// What an import may change, to compare before and after.
    struct Snapshot {
        std::vector<std::pair<double, double>> electrodes;
        ararofdoubleM lineGeometry;
        aroffloat3dM topo;
        std::vector<std::array<double, 3>> meshElectrodes;
        std::vector<double> pseudoDepths;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const {
        Snapshot s;
        for (const elec& e : state_.survey.Electrodes) s.electrodes.emplace_back(e.x, e.y);
        s.lineGeometry = state_.survey.LineGeometry;
        s.topo = state_.mesh.TopoPoints;
        for (const datump& d : state_.mesh.MeshElectrodes) s.meshElectrodes.push_back({d.x, d.y, d.z});
        for (const source& src : state_.survey.Sources)
            for (const datrec& d : src.data) s.pseudoDepths.push_back(d.pseudoDepth);
        return s;
    }

    AppState state_;
    examples::SilentLoadUi ui_;
    SurveyLineWindow window_;
    std::string message_;
};

TEST_F(ElectrodeCoords, ExportedFileReadBackUnchangedMovesNothing) {
    const std::string text = ElectrodeCoordsText(state_.survey);
    EXPECT_EQ(text.substr(0, 15), "xo yo xn yn z\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 12);
    const Snapshot before = snapshot();
    ASSERT_TRUE(import(text)) << message_;
    const Snapshot after = snapshot();
    EXPECT_EQ(after.electrodes, before.electrodes);
    EXPECT_EQ(after.meshElectrodes, before.meshElectrodes);
    // The row between the electrodes has no record and is dropped.
    EXPECT_EQ(state_.survey.LineGeometry, (ararofdoubleM{{10, 20, 0, 1, 2, 0}}));
    EXPECT_EQ(state_.mesh.TopoPoints, before.topo);
}

TEST_F(ElectrodeCoords, CommasSeparateLikeBlanksAndMoveEveryArray) {
    std::vector<std::string> lines = editedLines(1.0, -2.0);
    for (std::string& l : lines) std::replace(l.begin(), l.end(), ' ', ',');
    ASSERT_TRUE(import(joined(lines))) << message_;
    const elec& corner = state_.survey.Electrodes.back();
    EXPECT_NEAR(corner.x, 31.0, 1e-12);
    EXPECT_NEAR(corner.y, 18.0, 1e-12);
    EXPECT_EQ(state_.survey.LineGeometry[0][0], 11.0);
    EXPECT_EQ(state_.survey.LineGeometry[0][1], 18.0);
    EXPECT_EQ(state_.survey.LineGeometry[0][3], 1.0);
    const datump& d = state_.mesh.MeshElectrodes.back();
    EXPECT_NEAR(d.x, 31.0, 1e-12);
    EXPECT_NEAR(d.u, 31.0, 1e-12);
    EXPECT_NEAR(d.v, 18.0, 1e-12);
    EXPECT_TRUE(isNoValue(d.z));
}

TEST_F(ElectrodeCoords, FourElevationsReplaceTheTopographyThreeDoNot) {
    const auto elevationsFor = [](std::size_t count) {
        return [count](std::size_t e) { return e < count ? " " + std::to_string(100 + e) : std::string(); };
    };
    ASSERT_TRUE(import(joined(editedLines(0, 0, elevationsFor(3))))) << message_;
    EXPECT_EQ(state_.mesh.TopoPoints, (aroffloat3dM{float3d{0, 0, -1, 0, 0}}));
    EXPECT_EQ(state_.mesh.MeshElectrodes[2].z, -102.0); // the records' elevations still reach the mesh records

    ASSERT_TRUE(import(joined(editedLines(0, 0, elevationsFor(4))))) << message_;
    ASSERT_EQ(state_.mesh.TopoPoints.size(), 4u);
    const elec& e3 = state_.survey.Electrodes[3];
    EXPECT_EQ(state_.mesh.TopoPoints[3].x, e3.x);
    EXPECT_EQ(state_.mesh.TopoPoints[3].y, e3.y);
    EXPECT_EQ(state_.mesh.TopoPoints[3].z, -103.0);
}

TEST_F(ElectrodeCoords, RefusalsLeaveEveryArrayAsItWas) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"one line missing", [](std::vector<std::string>& l) { l.pop_back(); }, "Not enough records in file"},
        {"one line missing, one foreign line",
         [](std::vector<std::string>& l) {
             l.pop_back();
             l.push_back("500 500 1 1");
         },
         "Records in file doesnt match to electrodes"},
        {"an old position moved", [](std::vector<std::string>& l) { l[5] = "3.5 0 3.5 0"; },
         "Records in file doesnt match to electrodes"},
        {"the header only", [](std::vector<std::string>& l) { l.resize(1); }, "Not enough records in file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = editedLines(1.0, 1.0, [](std::size_t e) { return " " + std::to_string(e); });
        c.edit(lines);
        const Snapshot before = snapshot();
        EXPECT_FALSE(import(joined(lines)));
        EXPECT_EQ(message_, c.message);
        EXPECT_TRUE(snapshot() == before);
    }
}

// A line whose field is no number was read by its numbers alone: "0 0 abc 4 5" moved the first
// electrode to (4, 5), taking the elevation for its new y. Such a line, and one of another count of
// fields, is left out and named: where the import then fails, beside its refusal; where every
// electrode still finds its record, once the electrodes are moved. A number past the range refuses
// the file.
TEST_F(ElectrodeCoords, AFieldThatIsNoNumberOrALineOfAnotherShapeIsNamed) {
    struct Case {
        const char* what;
        std::size_t line;        ///< the line changed, counted from 1 (the header is line 1)
        std::string text;        ///< what it becomes; the line is put after the others when `appended`
        bool appended;
        bool imported;
        std::string said;
    };
    const std::string ofRecord = "its row does not hold the 4 to 5 fields of a record (xo yo xn yn and an optional z)";
    const Case cases[] = {
        {"a word where xn stands", 2, "0 0 abc 4 5", false, false,
         "Not enough records in file\n1 line is left out: the xn is not a number on line 2 (\"abc\")."},
        {"a point alone where yo stands", 3, "10 . 10 0", false, false,
         "Not enough records in file\n1 line is left out: the yo is not a number on line 3 (\".\")."},
        {"commas part the fields, a run of them as one: a word where z stands", 2, "0,,0,0,0,x", false, false,
         "Not enough records in file\n1 line is left out: the z is not a number on line 2 (\"x\")."},
        {"a z past the range", 2, "0 0 0 0 1e999", false, false, "Line 2 gives an electrode the z \"1e999\""},
        {"six numbers", 2, "0 0 0 0 0 7", false, false,
         "Not enough records in file\n1 line is left out: " + ofRecord + " on line 2 (\"0 0 0 0 0 7\")."},
        {"a note of six words below the records", 14, "# moved on 2024 05 01", true, true,
         "1 line is left out: " + ofRecord + " on line 14 (\"# moved on 2024 05 01\")."},
        {"a note of five words below the records", 14, "# moved 2024 05 01", true, true,
         "1 line is left out: the xo is not a number on line 14 (\"#\")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state_ = AppState{};
        SetUp();
        std::vector<std::string> lines = editedLines(0.0, 0.0);
        if (c.appended)
            lines.push_back(c.text);
        else
            lines[c.line - 1] = c.text;
        const Snapshot before = snapshot();
        EXPECT_EQ(import(joined(lines)), c.imported);
        if (c.imported) {
            EXPECT_EQ(message_, c.said);
        } else {
            EXPECT_EQ(message_.substr(0, c.said.size()), c.said) << message_;
            EXPECT_TRUE(snapshot() == before);
        }
    }
}

TEST_F(ElectrodeCoords, ExportReportsAFailedWrite) {
    const test::TempFolder folder;
    const fs::path& dir = folder.path();
    const ModelWriteResult ok = ExportElectrodeCoords((dir / "e.txt").string(), state_.survey);
    EXPECT_TRUE(ok.written);
    const ModelWriteResult failed = ExportElectrodeCoords((dir / "no" / "e.txt").string(), state_.survey);
    EXPECT_FALSE(failed.written);
    EXPECT_NE(failed.message.find("no/e.txt"), std::string::npos);
}

// Damaged copies of the exported file (and of one that moves every electrode) are taken or
// refused whole: a refusal says why and changes nothing, a taken file leaves finite positions no
// two of which lie a hair apart, and finite geometric factors.
TEST_F(ElectrodeCoords, DamagedFilesAreTakenWholeOrRefused) {
    const std::vector<std::string> seeds{ElectrodeCoordsText(state_.survey), joined(editedLines(0.5, 0.25, [](std::size_t e) {
                                             return " " + std::to_string(e % 4);
                                         }))};
    const AppState start = state_;
    test::Mutator m(62);
    int taken = 0, refused = 0;
    for (int i = 0; i < 600; ++i) {
        state_ = start;
        const Snapshot before = snapshot();
        const std::string text = test::textOf(m.damage(test::bytesOf(seeds[i % seeds.size()]), false));
        if (!import(text)) {
            ++refused;
            ASSERT_FALSE(message_.empty()) << i;
            ASSERT_TRUE(snapshot() == before) << i;
            continue;
        }
        ++taken;
        std::vector<std::array<double, 3>> points;
        for (const elec& e : state_.survey.Electrodes) {
            ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y)) << i;
            points.push_back({e.x, e.y, e.depth});
        }
        ASSERT_FALSE(TooClosePoints(points)) << i;
        for (const source& s : state_.survey.Sources)
            for (const datrec& d : s.data) ASSERT_FALSE(std::isnan(d.g)) << i;
    }
    EXPECT_GT(taken, 50);
    EXPECT_GT(refused, 50);
}

// Regression: records that moved electrodes a denormal distance apart were taken, and the
// factors of the survey overflowed. (A subnormal position now reads as 0: the hair is the
// smallest normal numbers.)
TEST_F(ElectrodeCoords, PositionsAHairApartAreRefused) {
    std::vector<std::string> lines = editedLines(0.0, 0.0);
    lines[1] = "0 0 0 0";
    lines[2] = floatToTextExponent23(state_.survey.Electrodes[1].x) + " " +
               floatToTextExponent23(state_.survey.Electrodes[1].y) + " 2e-307 0";
    const Snapshot before = snapshot();
    EXPECT_FALSE(import(joined(lines)));
    EXPECT_NE(message_.find("closer than"), std::string::npos) << message_;
    EXPECT_TRUE(snapshot() == before);
}

} // namespace
} // namespace qv
