// Guards the whole road from a text data file to results: the loaded and conditioned survey, the
// default mesh and the job written from them must be accepted by the real quarvelin64, and its
// forward data and inverted model must come back into the survey and model state with progress and
// model-update events in order. A pole-dipole survey whose remote current electrode is written at
// its real position far away must come back at the half-space values, through the open pipeline
// with and without "Mesh for MN only". The bundled example's readings must be the forward
// calculation of its block model on the mesh its open builds, with no more than their noise, and on
// that mesh a vertical contact must come out near its analytic response.
#include "app/open_pipeline.h"
#include "core/survey_line_window.h"
#include "enginelink/engine_run.h"
#include "enginelink/work_folder.h"
#include "examples/grid_survey.h"
#include "meshui/mesh_constructor.h"
#include "tests/engine/forward/accuracy_jobs.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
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
    void engineStatus(const std::string& text) override {
        statuses.push_back(text);
        if (onStatus) onStatus(text);
    }
    std::vector<std::string> statuses;
    std::function<void(const std::string&)> onStatus;
    std::size_t count(const std::string& e) const { return std::count(seen.begin(), seen.end(), e); }
};

/// No calculated data yet, and the secondary scheme: it takes the half-space potential
/// analytically, so a homogeneous ground comes back at its own resistivity; the total scheme on a
/// coarse default mesh (one or two cells per electrode spacing) is off by tens of per cent, as a
/// sparse direct reference solver confirms on the same job.
void prepareSecondaryForward(AppState& state) {
    for (source& s : state.survey.Sources)
        for (datrec& d : s.data) d.calcRes = NoValue;
    state.calculation.SecondaryScheme = 1;
}

/// The real engine working in `folder` on the calculation of `state`.
struct EngineSession {
    EngineSession(AppState& state, const QString& folder)
        : work(folder), engine(QV_ENGINE_PATH, work.path()),
          ctx{CalculationInputs(state), SentJob{}, 0, false, RunLimits{}} {}
    WorkFolder work;
    EngineProcess engine;
    EngineRunContext ctx;
};

/// Loads a grid survey of `nx` x `ny` electrodes 2 m apart (100 ohm m readings) from a text file in
/// `root`; failures are recorded.
void loadGrid(const QTemporaryDir& root, int nx, int ny, AppState& state) {
    ensureCoreApp();
    ASSERT_TRUE(root.isValid());
    examples::SilentLoadUi ui;
    const TextReadResult read =
        examples::LoadGridSurvey(root.filePath("grid.w3d").toStdString(), nx, ny, 2.0, 3, 100.0, state, ui);
    ASSERT_TRUE(read.ok) << read.error;
}

TEST(EngineMainRoad, TextFileToForwardDataAndInvertedModel) {
    QTemporaryDir root;
    AppState state;
    loadGrid(root, 6, 5, state);
    if (HasFatalFailure()) return;
    SurveyState& survey = state.survey;
    ModelState& model = state.model;
    ASSERT_EQ(survey.Electrodes.size(), 30u);
    std::size_t dataCount = 0;
    for (const source& s : survey.Sources) dataCount += s.data.size();
    ASSERT_GT(dataCount, 40u);
    examples::BuildDefaultMesh(survey, state.mesh, model, 100.0);
    ASSERT_FALSE(state.mesh.ExtendedMeshNodes.empty());

    prepareSecondaryForward(state);
    EngineSession session(state, root.path());
    EngineProcess& engine = session.engine;
    EngineRunContext& ctx = session.ctx;
    WorkFolder& work = session.work;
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

// Guards against a stop read as a lack of memory: the user's stop arrived while the engine's last
// progress text named its memory allocation, and the run was reported "Not enough memory to run
// task". The stop is made as soon as the real engine announces the allocation.
TEST(EngineMainRoad, StopDuringTheMemoryAllocationIsReportedAsAStop) {
    QTemporaryDir root;
    AppState state;
    loadGrid(root, 12, 10, state);
    if (HasFatalFailure()) return;
    examples::BuildDefaultMesh(state.survey, state.mesh, state.model, 100.0);
    for (source& s : state.survey.Sources)
        for (datrec& d : s.data) d.weight = 1.0;
    EngineSession session(state, root.path());
    Events events;
    bool stopped = false;
    events.onStatus = [&](const std::string& text) {
        if (stopped || text.find("memory allocation") == std::string::npos) return;
        stopped = true;
        StopEngineRun(session.engine, session.ctx);
    };
    const RunResult r = RunCalculation(session.engine, session.ctx, 1, events);
    ASSERT_TRUE(stopped) << "the engine never announced its memory allocation";
    EXPECT_EQ(r.status, RunStatus::Stopped) << r.message;
    ASSERT_FALSE(events.statuses.empty());
    EXPECT_EQ(events.statuses.back().rfind("Inversion stopped after ", 0), 0u) << events.statuses.back();
    for (const std::string& text : events.statuses) EXPECT_EQ(text.find("Not enough memory"), std::string::npos);
}

/// Answers the windows of the open pipeline without showing any: lines taken as proposed, no
/// filter, every question answered No, messages collected.
constexpr double GridStep = 0.3048; // one foot, as the instrument's grid
constexpr double GroundResistivity = 20.0;

/// Pole-dipole data of a 6 x 5 grid of surface electrodes `GridStep` apart, the second current
/// electrode written at its real position `farY` away in y: from the first and the last electrode
/// of every row, dipoles along the row; from every electrode of the first row, dipoles along its
/// column.
std::string farPoleDipoleText(double farY) {
    std::string text = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\r\n";
    auto coordinate = [](double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.4f", v);
        return std::string(buffer);
    };
    auto put = [&](int ax, int ay, int mx, int my, int nx, int ny) {
        const double p[8] = {ax * GridStep, ay * GridStep, 0.0, farY, mx * GridStep, my * GridStep,
                             nx * GridStep, ny * GridStep};
        for (int k = 0; k < 4; ++k) text += coordinate(p[2 * k]) + " " + coordinate(p[2 * k + 1]) + " 0 ";
        text += "20\r\n";
    };
    for (int row = 0; row < 5; ++row)
        for (int m = 1; m < 5; ++m) {
            put(0, row, m, row, m + 1, row);
            put(5, row, 5 - m, row, 4 - m, row);
        }
    for (int column = 0; column < 6; ++column)
        for (int m = 1; m < 4; ++m) put(column, 0, column, m, column, m + 1);
    return text;
}

/// The half-space resistance of a datum with every electrode at the position the file gave.
double halfSpaceResistance(const elec& a, const elec& b, const elec& m, const elec& n) {
    auto inverse = [](const elec& p, const elec& q) { return 1.0 / std::hypot(p.x - q.x, p.y - q.y); };
    return GroundResistivity / (2.0 * std::numbers::pi) * (inverse(a, m) - inverse(a, n) - inverse(b, m) + inverse(b, n));
}

TEST(EngineMainRoad, FarCurrentElectrodeGivesTheHalfSpaceResponse) {
    ensureCoreApp();
    // 1000 feet away the electrode is taken as remote, and the program says so; 20 m and 35 m away
    // (ten and eighteen times the grid's spread) it stays at its place, reached by graded node
    // lines or, with "Mesh for MN only", by the padding, which must stretch as far as it.
    struct Case {
        double farY;
        bool mnOnly;
        bool remote;
    };
    for (const Case& c : {Case{1000 * GridStep, false, true}, Case{1000 * GridStep, true, true}, Case{20.0, false, false},
                          Case{20.0, true, false}, Case{35.0, true, false}}) {
        SCOPED_TRACE(std::to_string(c.farY) + (c.mnOnly ? " m, Mesh for MN only" : " m, default mesh"));
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const std::string file = root.filePath("pole_dipole.w3d").toStdString();
        std::ofstream(file, std::ios::binary) << farPoleDipoleText(c.farY);
        AppState state;
        MeshConstructor meshWindow{state.mesh, state.survey};
        examples::SilentPipelineUi ui;
        state.form.MeshForMNOnly = c.mnOnly;
        const OpenOutcome opened = OpenDataFiles({file}, state, meshWindow, ui, root.path().toStdString());
        ASSERT_TRUE(opened.loaded) << opened.message;
        SurveyState& survey = state.survey;
        ASSERT_EQ(survey.Electrodes.size(), 31u);
        const elec far = survey.Electrodes.back();
        ASSERT_DOUBLE_EQ(far.y, c.farY);
        if (c.remote) {
            // The program says what it does with the far electrode.
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_NE(ui.messages[0].find("Electrode 31 "), std::string::npos) << ui.messages[0];
            EXPECT_NE(ui.messages[0].find("remote, at infinity"), std::string::npos) << ui.messages[0];
        } else {
            EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
            EXPECT_EQ(far.remote, RemoteOrdinary);
        }
        // The cells around the grid electrodes (on the first five y lines) are sized by their spacing.
        const ararofcomplexM& grid = state.mesh.XYGrid;
        for (const auto& row : grid)
            for (std::size_t j = 1; j < row.size() && row[j - 1].im < 4 * GridStep + 1e-3; ++j)
                EXPECT_LT(row[j].im - row[j - 1].im, GridStep * 1.01);

        prepareSecondaryForward(state);
        EngineSession session(state, root.path());
        Events events;
        const RunResult forward = RunCalculation(session.engine, session.ctx, 0, events);
        ASSERT_EQ(forward.status, RunStatus::Finished) << forward.message;

        std::size_t data = 0;
        for (const source& s : survey.Sources) {
            ASSERT_GE(s.a, 0);
            const elec& a = survey.Electrodes[static_cast<std::size_t>(s.a)];
            for (const datrec& d : s.data) {
                const double truth = halfSpaceResistance(a, far, survey.Electrodes[static_cast<std::size_t>(d.m)],
                                                         survey.Electrodes[static_cast<std::size_t>(d.n)]);
                ASSERT_NE(d.calcRes, NoValue);
                EXPECT_LT(std::fabs(d.calcRes / truth - 1.0), 0.02) << "datum " << data << ": " << d.calcRes << " against " << truth;
                EXPECT_NEAR(d.calcRoa, GroundResistivity, 0.02 * GroundResistivity) << "datum " << data;
                ++data;
            }
        }
        EXPECT_EQ(data, 58u);
    }
}

// The example's data are the block model's responses with 2 % Gaussian noise: against a fresh
// forward calculation of that model on the mesh the program builds when it opens the example, the
// ratios must scatter as that noise does. Data rounded to two decimals (0.06 for 0.0640) or
// computed with another forward calculation show as a bias, a wider scatter or outliers.
TEST(EngineMainRoad, TheExampleReadingsAreTheForwardOfItsModelWithTheirNoise) {
    ensureCoreApp();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    AppState state;
    MeshConstructor meshWindow{state.mesh, state.survey};
    examples::SilentPipelineUi ui;
    const OpenOutcome opened =
        OpenDataFiles({QV_SOURCE_DIR "/examples/blocks3d.w3d"}, state, meshWindow, ui, root.path().toStdString());
    ASSERT_TRUE(opened.loaded) << opened.message;
    std::vector<double> observed;
    for (const source& s : state.survey.Sources)
        for (const datrec& d : s.data) observed.push_back(d.obsRes);
    ASSERT_EQ(observed.size(), 316u);
    examples::PlaceExampleBlocks(state.model);
    EngineSession session(state, root.path());
    Events events;
    const RunResult forward = RunCalculation(session.engine, session.ctx, 0, events);
    ASSERT_EQ(forward.status, RunStatus::Finished) << forward.message;
    double sum = 0.0, squares = 0.0, worst = 0.0;
    std::size_t n = 0;
    for (const source& s : state.survey.Sources)
        for (const datrec& d : s.data) {
            ASSERT_NE(d.calcRes, NoValue);
            const double z = (observed[n++] / d.calcRes - 1.0) / 0.02;
            sum += z;
            squares += z * z;
            worst = std::max(worst, std::fabs(z));
        }
    const double mean = sum / static_cast<double>(n);
    const double spread = std::sqrt(squares / static_cast<double>(n) - mean * mean);
    std::printf("example against a fresh forward: noise in units of 2 %%: mean %.3f, spread %.3f, largest %.2f\n", mean,
                spread, worst);
    // 316 draws of a unit normal: the mean within 4.5 of its standard error (0.056), the spread
    // within 15 %, and no draw beyond 4.5.
    EXPECT_LT(std::fabs(mean), 0.25);
    EXPECT_NEAR(spread, 1.0, 0.15);
    EXPECT_LT(worst, 4.5);
}

// Pole-dipole (A, M, N) or pole-pole (A, M) data of a 10 x 8 grid of surface electrodes 2 m apart
// along every row and column, both ways, n = 1..6, in the text data format ("*" for an absent
// electrode).
std::string poleGridText(bool polePole) {
    std::string text = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\r\n";
    auto at = [](int x, int y) { return std::to_string(2 * x) + " " + std::to_string(2 * y) + " 0 "; };
    auto line = [&](int ax, int ay, int dx, int dy, int nx, int ny) {
        for (int n = 1; n <= 6; ++n) {
            const int mx = ax + n * dx, my = ay + n * dy, qx = mx + dx, qy = my + dy;
            const bool inside = mx >= 0 && mx < nx && my >= 0 && my < ny;
            const bool secondInside = qx >= 0 && qx < nx && qy >= 0 && qy < ny;
            if (!inside || (!polePole && !secondInside)) continue;
            text += at(ax, ay) + "* * * " + at(mx, my) + (polePole ? std::string("* * * ") : at(qx, qy)) + "100\r\n";
        }
    };
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 8; ++y)
            for (int d : {-1, 1}) {
                line(x, y, d, 0, 10, 8);
                line(x, y, 0, d, 10, 8);
            }
    return text;
}

// A ground of the accuracy table: a 10 : 1 vertical contact at x = 9 (midway between two electrode
// columns), or layers of the resistivities `rho` with their bases near the depths `bases` (each put
// on the mesh level nearest it, which the truth then uses).
struct Ground {
    std::vector<double> rho;
    std::vector<double> bases; // empty: the contact
};

struct GroundCase {
    const char* name;
    std::string (*text)();
    Ground ground;
    double largest, rms; // bounds, fractions
};

class GroundOnTheDefaultMesh : public ::testing::TestWithParam<GroundCase> {};

// The example's layout with dipole-dipole, pole-dipole and pole-pole data up to n = 6, on the mesh
// the program builds when it opens the survey and with its default calculation, against the
// analytic potentials: the image solution of a contact, the image series of two layers and the
// Hankel transform of three.
// - The contact: while the mesh reached only twice the largest separation down, the field of a
//   source beside it was cut off by the bottom (largest error and rms: dipole-dipole 2.2 and
//   0.76 %, pole-dipole 3.2 and 0.59 %, pole-pole 1.25 and 0.32 %); three times, as deep as the
//   sides reach, gives 1.6 and 0.50 %, 1.5 and 0.35 %, 1.1 and 0.23 %.
// - Layers: with the half-space as the primary field a resistive top of 0.84 m over a conductor was
//   4.6 % off (dipole-dipole), 3.7 % (pole-dipole) and 2.4 % (pole-pole), its cells being as wide as
//   the layer is thick; the primary field of the two layers under each source leaves two layers
//   exact and three (200 / 20 / 200 at 0.84 and 4.0 m) at 1.2 and 1.4 % for the dipole data, where
//   the half-space primary gave 4.7 and 3.1 %.
TEST_P(GroundOnTheDefaultMesh, FollowsTheAnalyticPotential) {
    const GroundCase& c = GetParam();
    ensureCoreApp();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string file = root.filePath("grid.w3d").toStdString();
    std::ofstream(file, std::ios::binary) << c.text();
    AppState state;
    MeshConstructor meshWindow{state.mesh, state.survey};
    examples::SilentPipelineUi ui;
    const OpenOutcome opened = OpenDataFiles({file}, state, meshWindow, ui, root.path().toStdString());
    ASSERT_TRUE(opened.loaded) << opened.message;
    const double xc = 9.0;
    const auto& nodes = state.model.ModelNodes;
    std::vector<double> bases;
    for (double b : c.ground.bases) {
        double best = nodes[0][0][0].z;
        for (const auto& node : nodes[0][0])
            if (std::fabs(node.z - b) < std::fabs(best - b)) best = node.z;
        bases.push_back(best);
    }
    auto& rho = state.model.ParamModel[ParamResistivity];
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
        for (std::size_t j = 0; j + 1 < nodes[i].size(); ++j)
            for (std::size_t k = 0; k + 1 < nodes[i][j].size(); ++k) {
                if (bases.empty()) {
                    rho[i][j][k] = 0.5 * (nodes[i][j][k].x + nodes[i + 1][j][k].x) < xc ? 10.0 : 100.0;
                    continue;
                }
                const double z = 0.5 * (nodes[i][j][k].z + nodes[i][j][k + 1].z);
                std::size_t layer = 0;
                while (layer < bases.size() && z > bases[layer]) ++layer;
                rho[i][j][k] = c.ground.rho[layer];
            }
    EngineSession session(state, root.path());
    Events events;
    const RunResult forward = RunCalculation(session.engine, session.ctx, 0, events);
    ASSERT_EQ(forward.status, RunStatus::Finished) << forward.message;
    const auto& e = state.survey.Electrodes;
    auto at = [&](std::int32_t k) { return test::Point{e[static_cast<std::size_t>(k)].x, e[static_cast<std::size_t>(k)].y, 0.0}; };
    std::vector<double> thickness;
    for (std::size_t l = 0; l < bases.size(); ++l) thickness.push_back(bases[l] - (l == 0 ? 0.0 : bases[l - 1]));
    std::map<long, double> layered; // by distance in micrometres: the transform is slow
    auto v = [&](std::int32_t s, std::int32_t r) {
        if (s < 0 || r < 0) return 0.0;
        if (bases.empty()) return test::contactPotential(10.0, 100.0, xc, at(s), at(r));
        const double d = test::distance(at(s), at(r));
        auto [it, fresh] = layered.try_emplace(std::lround(d * 1e6), 0.0);
        if (fresh) it->second = test::layeredPotential(c.ground.rho, thickness, d);
        return it->second;
    };
    double worst = 0.0, squares = 0.0;
    std::size_t n = 0;
    for (const source& s : state.survey.Sources)
        for (const datrec& d : s.data) {
            const double want = v(s.a, d.m) - v(s.a, d.n) - v(s.b, d.m) + v(s.b, d.n);
            const double error = d.calcRes / want - 1.0;
            worst = std::max(worst, std::fabs(error));
            squares += error * error;
            ++n;
        }
    ASSERT_GT(n, 300u);
    const double rms = std::sqrt(squares / static_cast<double>(n));
    std::printf("%s under the example layout: %zu data, rms %.2f %%, largest %.2f %%\n", c.name, n, 100 * rms,
                100 * worst);
    EXPECT_LT(worst, c.largest);
    EXPECT_LT(rms, c.rms);
}

std::string dipoleGridText() { return examples::DipoleDipoleGridText(10, 8, 2.0, 6, 100.0); }
std::string poleDipoleGridText() { return poleGridText(false); }
std::string polePoleGridText() { return poleGridText(true); }

const Ground kContact{{10.0, 100.0}, {}};
const Ground kResistiveTop{{200.0, 20.0}, {1.0}};
const Ground kConductiveTop{{20.0, 200.0}, {1.0}};
const Ground kThickTop{{100.0, 20.0}, {2.0}};
const Ground kThreeLayers{{200.0, 20.0, 200.0}, {1.0, 4.0}};

INSTANTIATE_TEST_SUITE_P(
    Grounds, GroundOnTheDefaultMesh,
    ::testing::Values(GroundCase{"ContactDipoleDipole", dipoleGridText, kContact, 0.02, 0.006},
                      GroundCase{"ContactPoleDipole", poleDipoleGridText, kContact, 0.02, 0.005},
                      GroundCase{"ContactPolePole", polePoleGridText, kContact, 0.02, 0.003},
                      GroundCase{"ResistiveTopDipoleDipole", dipoleGridText, kResistiveTop, 0.01, 0.005},
                      GroundCase{"ResistiveTopPoleDipole", poleDipoleGridText, kResistiveTop, 0.01, 0.005},
                      GroundCase{"ResistiveTopPolePole", polePoleGridText, kResistiveTop, 0.01, 0.005},
                      GroundCase{"ConductiveTopDipoleDipole", dipoleGridText, kConductiveTop, 0.01, 0.005},
                      GroundCase{"ConductiveTopPoleDipole", poleDipoleGridText, kConductiveTop, 0.01, 0.005},
                      GroundCase{"ConductiveTopPolePole", polePoleGridText, kConductiveTop, 0.01, 0.005},
                      GroundCase{"ThickTopDipoleDipole", dipoleGridText, kThickTop, 0.01, 0.005},
                      GroundCase{"ThickTopPolePole", polePoleGridText, kThickTop, 0.01, 0.005},
                      GroundCase{"ThreeLayersDipoleDipole", dipoleGridText, kThreeLayers, 0.02, 0.008},
                      GroundCase{"ThreeLayersPoleDipole", poleDipoleGridText, kThreeLayers, 0.02, 0.008}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv
