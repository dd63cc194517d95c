// make_blocks3d: writes the example survey examples/blocks3d.w3d. A 10 x 8 grid of surface
// electrodes 2 m apart with dipole-dipole lines along every row and column lies over a 100 ohm m
// ground holding a conductive (10 ohm m) and a resistive (1000 ohm m) block. The survey is opened
// as the program opens a data file (so the mesh is the one a user gets on opening the example),
// quarvelin64 computes the data of the block model on it with the program's default calculation,
// and 2 % Gaussian noise (fixed seed) is added to every resistance: inverting the example on its
// default mesh can reach the noise and no less.
//
// Usage: make_blocks3d OUTPUT.w3d [ENGINE]   (ENGINE defaults to quarvelin64 beside this program)

#include "app/open_pipeline.h"
#include "enginelink/engine_run.h"
#include "enginelink/work_folder.h"
#include "examples/grid_survey.h"
#include "import/text_data_writer.h"
#include "meshui/mesh_constructor.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

namespace {

class Progress : public qv::EngineRunListener {
    void engineStatus(const std::string& text) override {
        if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
    }
};

} // namespace

int main(int argc, char** argv) {
    using namespace qv;
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: make_blocks3d OUTPUT.w3d [ENGINE]\n");
        return 2;
    }
    const std::string output = argv[1];
    const QString engineProgram = argc > 2 ? QString::fromLocal8Bit(argv[2]) : EngineProcess::DefaultEngineProgram();

    QTemporaryDir scratch;
    const std::string grid = scratch.filePath("grid.w3d").toStdString();
    std::ofstream(grid, std::ios::binary) << examples::DipoleDipoleGridText(10, 8, 2.0, 4, examples::ExampleBackground);
    AppState state;
    MeshConstructor meshWindow{state.mesh, state.survey};
    examples::SilentPipelineUi ui;
    const OpenOutcome opened = OpenDataFiles({grid}, state, meshWindow, ui, scratch.path().toStdString());
    if (!opened.loaded) {
        std::fprintf(stderr, "make_blocks3d: %s\n", opened.message.c_str());
        return 1;
    }
    SurveyState& survey = state.survey;
    examples::PlaceExampleBlocks(state.model);

    WorkFolder work(scratch.path());
    EngineProcess engine(engineProgram, work.path());
    EngineRunContext ctx{CalculationInputs(state), SentJob{}, 0, false, RunLimits{}};
    Progress progress;
    const RunResult r = RunCalculation(engine, ctx, 0, progress);
    if (r.status != RunStatus::Finished) {
        std::fprintf(stderr, "make_blocks3d: the forward calculation failed: %s\n", r.message.c_str());
        return 1;
    }

    std::mt19937 random(20240611u);
    std::normal_distribution<double> noise(0.0, 0.02);
    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            if (isNoValue(d.calcRes)) continue;
            d.obsRes = d.calcRes * (1.0 + noise(random));
            d.obsRoa = std::fabs(d.g * d.obsRes);
            d.weight = 1.0;
            d.use = true;
        }
    std::string error;
    if (!WriteTextData(output, true, survey, state.mesh, state.model, &error)) {
        std::fprintf(stderr, "make_blocks3d: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "make_blocks3d: wrote %s\n", textDataFileName(output).c_str());
    return 0;
}
