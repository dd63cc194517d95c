// Guards against a job that goes without the mesh after the electrodes, the topography or the mesh
// changed: the engine keeps the mesh and the electrodes' mesh nodes of its last job and would
// compute at the old positions. Every command that makes such a change runs on a survey whose
// engine holds the mesh (as after a job), whether or not the mesh constructor's result is applied;
// the job written next must carry the mesh, which a new engine's reader shows (it refuses a job
// without one).
#include "common/atomic_file.h"
#include "core/survey_line_window.h"
#include "engine/frame/engine_state.h"
#include "engine/frame/job_reader.h"
#include "enginelink/job_writer.h"
#include "examples/grid_survey.h"
#include "export/electrode_coords.h"
#include "meshui/mesh_constructor.h"
#include "meshui/model_setup.h"
#include "qc/survey_editing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace qv {
namespace {

class MeshChangeJobs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(examples::LoadGridSurvey(path("grid.w3d"), 5, 4, 2.0, 2, 100.0, state_, ui_).ok);
        examples::BuildDefaultMesh(state_.survey, state_.mesh, state_.model, 100.0);
        state_.mesh.MeshElectrodes = examples::MeshElectrodesOf(state_.survey, 0.0);
        state_.mesh.PaddingBase = 8.0;
        logic_.BuildTriangulation();
        logic_.SpeedButton1Click();
        logic_.Button1Click();
    }

    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }
    std::string file(const char* name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

    // The engine holds the mesh of the last job, as after a result was read.
    void engineHoldsTheMesh() { state_.survey.EngineNeedsFullInput = 0; }

    // The model the main window makes on an applied mesh: a cell for every element inside the
    // padding (the values do not matter here).
    void fitModelToMesh() {
        const arararoffloat3dM& n = state_.mesh.ExtendedMeshNodes;
        const auto pad = static_cast<std::size_t>(state_.mesh.XYPaddingCount);
        const auto below = static_cast<std::size_t>(state_.mesh.ZPaddingCount);
        state_.model.ParamModel[0].assign(n.size() - 1 - 2 * pad,
                                          ararofdoubleM(n[0].size() - 1 - 2 * pad, arofdoubleM(n[0][0].size() - 1 - below, 100.0)));
    }

    // Writes the forward job and reads it with the reader of an engine that holds no mesh.
    void expectJobCarriesTheMesh(const char* command) {
        fitModelToMesh();
        JobInputs in = CalculationInputs(state_);
        SentJob sent;
        const std::string job = path("calc64.bi1");
        const JobWriteResult written = WriteCalcJob(job, 0, in, sent);
        ASSERT_TRUE(written.ok) << command << ": " << written.message;
        EXPECT_TRUE(sent.fullInput) << command;
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(readWholeFile(job, bytes));
        engine::EngineState fresh;
        try {
            EXPECT_TRUE(engine::ReadJobItems(fresh, bytes).MeshRead) << command;
        } catch (const std::exception& e) {
            ADD_FAILURE() << command << ": " << e.what();
        }
    }

    // The electrode coordinate file with every electrode moved by (dx, dy).
    std::string movedCoordinates(double dx, double dy) const {
        std::string text = "xo yo xn yn z\n";
        for (const elec& e : state_.survey.Electrodes)
            text += std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.x + dx) + " " +
                    std::to_string(e.y + dy) + "\n";
        return text;
    }

    // One alternative-mesh row per electrode, on the lines and columns of the grid.
    ararofdoubleM electrodeRows() const {
        ararofdoubleM rows;
        for (const elec& e : state_.survey.Electrodes) rows.push_back({e.x, e.y, 0.0, e.x / 2.0, e.y / 2.0, 0.0});
        return rows;
    }

    QTemporaryDir dir_;
    AppState state_;
    examples::SilentLoadUi ui_;
    SurveyLineWindow window_;
    MeshConstructor logic_{state_.mesh, state_.survey};
};

TEST_F(MeshChangeJobs, EveryChangeOfElectrodesTopographyOrMeshSendsTheMeshAgain) {
    struct Command {
        const char* name;
        std::function<void()> before; // brings the state the command works on, before the job
        std::function<void()> run;
    };
    const Command commands[] = {
        {"Rebuild", {}, [&] { logic_.SpeedButton1Click(); }},
        {"Apply and close", {}, [&] { logic_.Button1Click(); }},
        {"Rebuild from the stored settings", {}, [&] { logic_.RebuildMesh(); }},
        {"Import topography", {}, [&] { logic_.ReadTopographyFile(file("topo.txt", "0 0 5\n8 0 6\n0 6 5.5\n8 6 7\n")); }},
        {"Remove topography",
         [&] { state_.mesh.TopoPoints = {float3d{0, 0, -5, 0, 0}, float3d{8, 6, -7, 0, 0}}; },
         [&] { logic_.RemoveTopography(); }},
        {"Bing topography", {}, [&] { logic_.ApplyFetchedElevations({{0, 0}, {8, 0}, {0, 6}}, {3, 4, 5}); }},
        {"Rotate", {}, [&] { logic_.RotateSurvey("30"); }},
        {"Undo rotation", [&] { logic_.RotateSurvey("30"); }, [&] { logic_.UndoRotation(); }},
        {"Trapezoidal mesh or simple grid taken", {}, [&] { logic_.UseAlternativeMesh(electrodeRows()); }},
        {"Alternative mesh removed",
         [&] { logic_.UseAlternativeMesh(electrodeRows()); },
         [&] { logic_.RemoveAlternativeMesh(); }},
        {"Borehole Z levels loaded", {}, [&] { logic_.LoadBoreholeLevels(file("levels.txt", "0\n1\n3\n6\n")); }},
        {"Borehole Z levels cleared", {}, [&] { logic_.ClearBoreholeLevels(); }},
        {"Import coordinates", {},
         [&] {
             std::string message;
             ASSERT_TRUE(ImportElectrodeCoords(movedCoordinates(0.5, 0.25), state_.survey, state_.mesh, window_, ui_, message))
                 << message;
         }},
        {"Edit remote electrodes",
         [&] { state_.survey.Electrodes[0].remote = RemoteInfinite; },
         [&] {
             const elec& e = state_.survey.Electrodes[0];
             ASSERT_EQ(MoveRemoteElectrodes(state_.survey, {{e.x, e.y}}, {{e.x + 1.0, e.y}}), 1);
         }},
        {"Make all finite", [&] { state_.survey.Electrodes[0].remote = RemoteInfinite; },
         [&] { MakeAllFinite(state_.survey); }},
        {"Electrodes set on the mesh surface", {}, [&] { UpdateElectrodeElevations(state_.survey, state_.mesh); }},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        if (c.before) c.before();
        engineHoldsTheMesh();
        c.run();
        expectJobCarriesTheMesh(c.name);
    }
}

} // namespace
} // namespace qv
