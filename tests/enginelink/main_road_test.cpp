// Guards the whole road from a text data file to results: the loaded and conditioned survey, the
// default mesh and the job written from them must be accepted by the real quarvelin64, and its
// forward data and inverted model must come back into the survey and model state with progress and
// model-update events in order.
#include "enginelink/engine_run.h"
#include "enginelink/work_folder.h"
#include "examples/grid_survey.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

void ensureCoreApp() {
    static int argc = 1;
    static char name[] = "enginelink_main_road_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

class Events : public EngineRunListener {
public:
    std::vector<std::string> seen;
    std::vector<int> steps;
    void engineProgress(int p) override {
        steps.push_back(p);
        seen.push_back("step");
    }
    void modelUpdateMessage() override { seen.push_back("mdupdate"); }
    void rmsPoint(int iteration, double) override { seen.push_back("rms " + std::to_string(iteration)); }
    void modelUpdated() override { seen.push_back("model"); }
    std::size_t count(const std::string& e) const { return std::count(seen.begin(), seen.end(), e); }
};

TEST(EngineMainRoad, TextFileToForwardDataAndInvertedModel) {
    ensureCoreApp();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    AppState state;
    examples::SilentLoadUi ui;
    const TextReadResult read =
        examples::LoadGridSurvey(root.filePath("grid.w3d").toStdString(), 6, 5, 2.0, 3, 100.0, state, ui);
    ASSERT_TRUE(read.ok) << read.error;
    SurveyState& survey = state.survey;
    ModelState& model = state.model;
    ASSERT_EQ(survey.Electrodes.size(), 30u);
    std::size_t dataCount = 0;
    for (const source& s : survey.Sources) dataCount += s.data.size();
    ASSERT_GT(dataCount, 40u);
    examples::BuildDefaultMesh(survey, state.mesh, model, 100.0);
    ASSERT_FALSE(state.mesh.ExtendedMeshNodes.empty());
    for (source& s : survey.Sources)
        for (datrec& d : s.data) d.calcRes = NoValue;

    // The secondary scheme takes the half-space potential analytically, so a homogeneous ground
    // comes back at its own resistivity; the total scheme on this coarse default mesh (one or two
    // cells per electrode spacing) is off by tens of per cent, as a sparse direct reference solver
    // confirms on the same job.
    state.calculation.SecondaryScheme = 1;
    WorkFolder work(root.path());
    EngineProcess engine(QV_ENGINE_PATH, work.path());
    EngineRunContext ctx{CalculationInputs(state), SentJob{}, 0, false, RunLimits{}};

    Events forwardEvents;
    const RunResult forward = RunCalculation(engine, ctx, 0, forwardEvents);
    EXPECT_EQ(forward.message.find("refused"), std::string::npos) << forward.message;
    ASSERT_EQ(forward.status, RunStatus::Finished) << forward.message;
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data) {
            ASSERT_NE(d.calcRes, NoValue);
            // A homogeneous 100 ohm m ground: apparent resistivities near 100.
            EXPECT_NEAR(d.calcRoa, 100.0, 10.0);
        }
    ASSERT_FALSE(forwardEvents.steps.empty());
    EXPECT_EQ(forwardEvents.steps.back(), 0);
    // The engine ends its pass with a step of 0 and the run loop resets the gauge once more.
    auto rising = forwardEvents.steps.end();
    while (rising != forwardEvents.steps.begin() && *(rising - 1) == 0) --rising;
    EXPECT_TRUE(std::is_sorted(forwardEvents.steps.begin(), rising));
    EXPECT_EQ(survey.EngineNeedsFullInput, 0);

    // Observed data of a ground twice as resistive: the inversion has to move the model.
    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            d.obsRes = 2.0 * d.calcRes;
            d.obsRoa = 2.0 * d.calcRoa;
            d.weight = 1.0;
            d.use = true;
        }
    state.calculation.MaxIterations = 2;
    const arararofdoubleM start = model.ParamModel[0];
    Events inversionEvents;
    const RunResult inversion = RunCalculation(engine, ctx, 1, inversionEvents);
    EXPECT_EQ(inversion.message.find("refused"), std::string::npos) << inversion.message;
    ASSERT_EQ(inversion.status, RunStatus::Finished) << inversion.message;
    ASSERT_GE(inversion.resultsRead, 1);
    EXPECT_NE(model.ParamModel[0], start);
    EXPECT_EQ(model.ParamModel[0].size(), start.size());
    // Every result read follows a model-update message and is followed by its model redraw. Each
    // iteration's result reaches the program (the engine waits while the program is busy with the
    // one before), so the plot has exactly one point per iteration, numbered as the engine numbered
    // them; the final hand-over repeats the last iteration and adds none.
    std::vector<std::string> updates;
    for (const std::string& e : inversionEvents.seen)
        if (e != "step") updates.push_back(e);
    int point = 0;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        if (updates[i].rfind("rms ", 0) != 0) continue;
        EXPECT_EQ(updates[i], "rms " + std::to_string(++point));
        ASSERT_GE(i, 1u);
        EXPECT_EQ(updates[i - 1], "mdupdate");
        ASSERT_LT(i + 1, updates.size());
        EXPECT_EQ(updates[i + 1], "model");
    }
    EXPECT_EQ(point, state.calculation.MaxIterations);
    EXPECT_EQ(inversion.resultsRead, state.calculation.MaxIterations + 1);
    EXPECT_EQ(inversionEvents.count("model"), static_cast<std::size_t>(inversion.resultsRead));
    EXPECT_EQ(inversionEvents.count("mdupdate"), static_cast<std::size_t>(inversion.resultsRead));
    for (const char* name : {"resp64.bin", "resp64.own"})
        EXPECT_FALSE(QFile::exists(work.filePath(name))) << name << ": a result was left unread";
}

} // namespace
} // namespace qv
