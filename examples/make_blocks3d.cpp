// make_blocks3d: writes the example survey examples/blocks3d.w3d. A 10 x 8 grid of surface
// electrodes 2 m apart with dipole-dipole lines along every row and column lies over a 100 ohm m
// ground holding a conductive (10 ohm m) and a resistive (1000 ohm m) block; quarvelin64 computes
// the data on the default mesh, and 2 % Gaussian noise (fixed seed) is added to every resistance.
//
// Usage: make_blocks3d OUTPUT.w3d [ENGINE]   (ENGINE defaults to quarvelin64 beside this program)

#include "enginelink/engine_run.h"
#include "enginelink/work_folder.h"
#include "examples/grid_survey.h"
#include "import/text_data_writer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

struct Block {
    double x0, x1, y0, y1, z0, z1, rho;
};

// The two blocks, in metres (z downward) and ohm m.
constexpr Block Blocks[] = {
    {4.0, 8.0, 4.0, 9.0, 1.0, 4.5, 10.0},
    {11.0, 16.0, 5.0, 11.0, 1.5, 5.5, 1000.0},
};

void placeBlocks(qv::ModelState& model) {
    const auto& nodes = model.ModelNodes;
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
        for (std::size_t j = 0; j + 1 < nodes[i].size(); ++j)
            for (std::size_t k = 0; k + 1 < nodes[i][j].size(); ++k) {
                const double x = 0.5 * (nodes[i][j][k].x + nodes[i + 1][j][k].x);
                const double y = 0.5 * (nodes[i][j][k].y + nodes[i][j + 1][k].y);
                const double z = 0.5 * (nodes[i][j][k].z + nodes[i][j][k + 1].z);
                for (const Block& b : Blocks)
                    if (x > b.x0 && x < b.x1 && y > b.y0 && y < b.y1 && z > b.z0 && z < b.z1)
                        model.ParamModel[qv::ParamResistivity][i][j][k] = b.rho;
            }
}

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
    AppState state;
    examples::SilentLoadUi ui;
    const TextReadResult read =
        examples::LoadGridSurvey(scratch.filePath("grid.w3d").toStdString(), 10, 8, 2.0, 4, 100.0, state, ui);
    if (!read.ok) {
        std::fprintf(stderr, "make_blocks3d: %s\n", read.error.c_str());
        return 1;
    }
    SurveyState& survey = state.survey;
    examples::BuildDefaultMesh(survey, state.mesh, state.model, 100.0);
    placeBlocks(state.model);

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
