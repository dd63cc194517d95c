// "Cole-cole inversion" of the "Time lapse" menu driven on a survey of three IP windows whose
// channel models hold Debye decays: the menu offers it only for the IP view, a run fills the
// Cole-Cole models behind a modal progress dialog and keeps them through the project file, Cancel
// leaves the previous models, and a window without a time or inverted chargeability limits stop the
// run with their message. Chosen with the mouse from the menu bar: a channel without a model stops
// the run with its name, a missing channel value is left out of its cell's fit, a cell that cannot
// be fitted holds no value and is counted in the end message, and "Clear all models" takes the
// Cole-Cole models with the channel models they were fitted to.

#include "charts/ui/model_section_2d.h"
#include "common/no_value.h"
#include "core/project_file.h"
#include "tests/app/grid_survey_text.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/event_settle.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>

#include <cmath>
#include <functional>
#include <vector>

namespace qv::test {
namespace {

class ColeColeGuiTest : public MainWindowTest {
protected:
    /// The IP line with decay windows at `times` (s), each channel model `percent`(time) in every
    /// cell (as if every window had been inverted): by default windows at 0.1, 0.2 and 0.4 s and a
    /// Debye decay of 10 % and 0.2 s.
    std::unique_ptr<TripMainForm> openedWindow(
        const std::vector<double>& times = {0.1, 0.2, 0.4},
        const std::function<double(double)>& percent = [](double t) { return 10.0 * std::exp(-t / 0.2); }) {
        QByteArray header = "time_#chann", columns = "c1x c2x p1x p2x res", values;
        for (std::size_t k = 0; k < times.size(); ++k) {
            header += " " + QByteArray::number(times[k]);
            columns += " ipi" + QByteArray::number(qsizetype(k + 1));
            values += " " + QByteArray::number(8.0 / double(k + 1));
        }
        QByteArray text = header + "\n" + columns + "\n";
        for (const QByteArray& row : wennerIpLine().split('\n').mid(1))
            if (!row.isEmpty()) text += row.left(row.lastIndexOf(' ')) + values + "\n";
        auto w = makeWindow();
        w->show();
        EXPECT_TRUE(test::waitForExposed(w.get()));
        EXPECT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("windows.w3d"), text)}));
        AppState& s = w->appState();
        EXPECT_FALSE(s.model.ParamModel[ParamIp].empty());
        for (timelapsrec& ch : s.survey.Channels) {
            ch.model = s.model.ParamModel[ParamIp];
            for (auto& plane : ch.model)
                for (auto& column : plane)
                    for (double& v : column) v = percent(ch.value);
        }
        w->deconvolutionThreads = 2;
        return w;
    }
    static QAction* command(TripMainForm& w) { return w.findChild<QAction*>("Colecoleinversion1"); }
    static void openTimeLapseMenu(TripMainForm& w) {
        QMetaObject::invokeMethod(w.findChild<QMenu*>("imelapse1"), "aboutToShow", Qt::DirectConnection);
    }
    /// Opens "Time lapse" on the menu bar and clicks "Cole-cole inversion" in it, moving the mouse
    /// to each first; returns when the command has run.
    static void chooseColeCole(TripMainForm& w) {
        QMenuBar* bar = w.menuBar();
        auto* lapse = w.findChild<QMenu*>("imelapse1");
        ASSERT_TRUE(lapse->menuAction()->isVisible());
        const QPoint title = bar->actionGeometry(lapse->menuAction()).center();
        ASSERT_TRUE(bar->rect().contains(title)) << "\"Time lapse\" is on the menu bar";
        QTest::mouseMove(bar, title);
        QTest::mouseClick(bar, Qt::LeftButton, {}, title);
        ASSERT_TRUE(test::waitForExposed(lapse));
        ASSERT_TRUE(command(w)->isVisible()) << "offered for the IP view";
        const QPoint at = lapse->actionGeometry(command(w)).center();
        QTest::mouseMove(lapse, at);
        QTest::mouseClick(lapse, Qt::LeftButton, {}, at);
        EXPECT_FALSE(lapse->isVisible());
    }
    /// The count of model cells of the shape of `a`.
    static std::size_t cellCount(const arararofdoubleM& a) {
        std::size_t n = 0;
        for (const auto& plane : a)
            for (const auto& column : plane) n += column.size();
        return n;
    }
    /// A Cole-Cole decay of c = 1/2 in closed form, m e^(t/tau) erfc(sqrt(t/tau)), in per cent: 10 %
    /// and 0.2 s, within every bound of the fit.
    static double halfExponentDecay(double t) { return 10.0 * std::exp(t / 0.2) * std::erfc(std::sqrt(t / 0.2)); }
    static inline const std::vector<double> sixWindows{0.05, 0.1, 0.2, 0.4, 0.8, 1.6};
    static const std::array<arararofdoubleM, 3> earlier;
};

const std::array<arararofdoubleM, 3> ColeColeGuiTest::earlier{arararofdoubleM{{{1.0}}}, arararofdoubleM{{{2.0}}},
                                                              arararofdoubleM{{{3.0}}}};

TEST_F(ColeColeGuiTest, RunFillsTheModelsWhichTheProjectKeeps) {
    auto w = openedWindow();
    ASSERT_NE(command(*w), nullptr);
    w->SwitchParameterView(ParamResistivity);
    openTimeLapseMenu(*w);
    EXPECT_FALSE(command(*w)->isVisible()) << "offered for the IP view only";
    w->SwitchParameterView(ParamIp);
    openTimeLapseMenu(*w);
    ASSERT_TRUE(command(*w)->isVisible());

    bool modal = false;
    w->deconvolutionShown = [&](QProgressDialog& dialog) {
        modal = dialog.isVisible() && dialog.windowModality() == Qt::ApplicationModal;
    };
    command(*w)->trigger();
    EXPECT_TRUE(modal) << "the other commands wait behind the progress dialog";
    // A Debye decay has c = 1, past the exponent's bound: every fit ends on c = 0.99, and the end
    // says so where it once said only "Deconvolution complete".
    const AppState& s = w->appState();
    const arararofdoubleM& shape = s.survey.Channels[0].model;
    const QString cells = QString::number(cellCount(shape));
    const QString summary = "Deconvolution complete: " + cells + " fits end on a bound (c 0.99: " + cells + ")";
    EXPECT_EQ(w->StatusPanel(7)->text(), summary);
    EXPECT_EQ(prompts_.messages, QStringList{summary});

    const double maxM = s.calculation.MaxParam[ParamIp];
    for (std::size_t q = 0; q < 3; ++q) {
        const arararofdoubleM& em = s.survey.ExtraModels[q];
        ASSERT_EQ(em.size(), shape.size());
        for (std::size_t i = 0; i < em.size(); ++i) {
            ASSERT_EQ(em[i].size(), shape[i].size());
            for (std::size_t j = 0; j < em[i].size(); ++j) {
                ASSERT_EQ(em[i][j].size(), shape[i][j].size());
                for (double v : em[i][j]) {
                    if (q == 0) {
                        EXPECT_GT(v, 0.0);
                        EXPECT_LE(v, maxM);
                    } else if (q == 1) {
                        EXPECT_GE(v, 0.001);
                        EXPECT_LE(v, 10.0);
                    } else {
                        EXPECT_GE(v, 0.01);
                        EXPECT_LE(v, 0.99);
                    }
                }
            }
        }
    }

    ProjectParts parts;
    ProjectLoadInfo info;
    ASSERT_TRUE(readProjectBytes(bytesOf(*w), parts, info));
    EXPECT_EQ(parts.survey.ExtraModels, s.survey.ExtraModels);
}

// A broad decay (small c) is fitted with the same decay as any other, so its run ends like any other;
// a note on such cells once warned of the filter's error there.
TEST_F(ColeColeGuiTest, CellsFittedWithASmallExponentNeedNoNote) {
    auto w = openedWindow();
    w->SwitchParameterView(ParamIp);
    // A decay falling as t^-0.1: the late tail of a model with c near 0.1.
    for (timelapsrec& ch : w->appState().survey.Channels)
        for (auto& plane : ch.model)
            for (auto& column : plane)
                for (double& v : column) v = 5.0 * std::pow(ch.value / 0.1, -0.1);
    command(*w)->trigger();
    for (const auto& plane : w->appState().survey.ExtraModels[2])
        for (const auto& column : plane)
            for (double c : column) ASSERT_LT(c, 0.3);
    EXPECT_EQ(w->StatusPanel(7)->text(), "Deconvolution complete");
}

TEST_F(ColeColeGuiTest, CancelKeepsThePreviousModels) {
    auto w = openedWindow();
    w->SwitchParameterView(ParamIp);
    w->appState().survey.ExtraModels = earlier;
    int shown = 0;
    w->deconvolutionShown = [&](QProgressDialog& dialog) {
        ++shown;
        dialog.cancel();
    };
    command(*w)->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(w->appState().survey.ExtraModels, earlier);
    EXPECT_EQ(w->StatusPanel(7)->text(), "Deconvolution cancelled");
}

TEST_F(ColeColeGuiTest, AMissingTimeOrInvertedLimitsStopTheRunAfterTheirMessage) {
    struct Case {
        std::function<void(AppState&)> spoil;
        QString message;
    };
    const Case cases[] = {
        {[](AppState& s) { s.survey.Channels[1].value = 0.0; }, "Times are not assigned!"},
        // Limits from an older project or a setup that let them pass: the fit would pin m to the minimum.
        {[](AppState& s) {
             s.calculation.MinParam[ParamIp] = 40.0;
             s.calculation.MaxParam[ParamIp] = 30.0;
         },
         "Min chargeability (40 %) must be less than Max chargeability (30 %)"},
    };
    for (const Case& c : cases) {
        auto w = openedWindow();
        w->SwitchParameterView(ParamIp);
        w->appState().survey.ExtraModels = earlier;
        c.spoil(w->appState());
        prompts_.messages.clear();
        int shown = 0;
        w->deconvolutionShown = [&](QProgressDialog&) { ++shown; };
        command(*w)->trigger();
        EXPECT_EQ(prompts_.messages, QStringList{c.message});
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(w->appState().survey.ExtraModels, earlier);
    }
}

// Guards against a run that did nothing and said nothing when a time-lapse inversion had stopped
// before the last window.
TEST_F(ColeColeGuiTest, AChannelWithoutModelIsNamedAndNothingRuns) {
    auto w = openedWindow();
    w->SwitchParameterView(ParamIp);
    AppState& s = w->appState();
    s.survey.ExtraModels = earlier;
    s.survey.Channels[2].model.clear();
    const QString name = QString::fromStdString(s.survey.Channels[2].name);
    ASSERT_FALSE(name.isEmpty());
    int shown = 0;
    w->deconvolutionShown = [&](QProgressDialog&) { ++shown; };
    chooseColeCole(*w);
    EXPECT_EQ(prompts_.messages, QStringList{"No Cole-Cole inversion: channel 3 (" + name +
                                             ") has no model yet. Invert every IP channel first (\"Time lapse "
                                             "inversion\")."});
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(s.survey.ExtraModels, earlier);
}

// Guards against a missing channel value divided as a number: the marker became a datum of
// 1234567.89 and the cell came back at the chargeability limit.
TEST_F(ColeColeGuiTest, AMissingChannelValueIsLeftOutOfItsCell) {
    auto w = openedWindow(sixWindows, halfExponentDecay);
    w->SwitchParameterView(ParamIp);
    AppState& s = w->appState();
    const std::size_t i = s.survey.Channels[0].model.size() / 2, j = 1, k = 1;
    s.survey.Channels[3].model[i][j][k] = NoValue;
    chooseColeCole(*w);
    EXPECT_EQ(w->StatusPanel(7)->text(), "Deconvolution complete");
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    // Five exact values of the decay still fix its three parameters.
    EXPECT_NEAR(s.survey.ExtraModels[0][i][j][k] / 10.0, 1.0, 0.01);
    EXPECT_NEAR(s.survey.ExtraModels[1][i][j][k] / 0.2, 1.0, 0.01);
    EXPECT_NEAR(s.survey.ExtraModels[2][i][j][k], 0.5, 0.01);
}

// Guards against cells without a decay that came back as fitted with the start values (0 %, 0.1 s,
// 0.5) and without a word.
TEST_F(ColeColeGuiTest, ACellThatCannotBeFittedHoldsNoValueAndIsCounted) {
    auto w = openedWindow(sixWindows, halfExponentDecay);
    w->SwitchParameterView(ParamIp);
    AppState& s = w->appState();
    const std::size_t i = 1, j = 0, k = 2;
    for (timelapsrec& ch : s.survey.Channels) ch.model[i][j][k] = -halfExponentDecay(ch.value);
    chooseColeCole(*w);
    const QString summary = "Deconvolution complete: 1 of " + QString::number(cellCount(s.survey.Channels[0].model)) +
                            " cells could not be fitted (no value)";
    EXPECT_EQ(w->StatusPanel(7)->text(), summary);
    EXPECT_EQ(prompts_.messages, QStringList{summary});
    for (const arararofdoubleM& em : s.survey.ExtraModels) EXPECT_EQ(em[i][j][k], NoValue);
    // Its neighbours are fitted as if it were not there.
    EXPECT_NEAR(s.survey.ExtraModels[0][i][j][k + 1] / 10.0, 1.0, 0.01);
    EXPECT_NEAR(s.survey.ExtraModels[2][i][j][k + 1], 0.5, 0.01);
}

// Guards against Cole-Cole models that outlived the step models they were fitted to: after "Clear all
// models" the "Cole-cole model" views were still offered and showed the fit. The clear takes the
// Cole-Cole models with the steps' models, every step and the section hold the half-space, and no
// Cole-Cole view is offered.
TEST_F(ColeColeGuiTest, ClearAllModelsTakesTheColeColeModelsWithTheStepModels) {
    auto w = openedWindow(sixWindows, halfExponentDecay);
    w->SwitchParameterView(ParamIp);
    const AppState& s = w->appState();
    chooseColeCole(*w);
    prompts_.messages.clear();
    auto* coleCole = w->findChild<QMenu*>("Colecolemodel1");
    ASSERT_NE(coleCole, nullptr);
    // "Options" - "Model" as a user opens it: whether it offers the Cole-Cole views.
    const auto offered = [&] {
        QMenu* model = openMenu(*w, "Options1", {"Model1"});
        const bool shown = model && coleCole->menuAction()->isVisible();
        w->findChild<QMenu*>("Options1")->close();
        return shown;
    };
    ASSERT_TRUE(offered());

    chooseMenuItem(*w, "imelapse1", "Clearall1");
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    for (const arararofdoubleM& em : s.survey.ExtraModels) EXPECT_TRUE(em.empty());
    const double halfSpace = s.model.StartModelValues[ParamIp].re;
    const auto uniform = [halfSpace](const arararofdoubleM& model) {
        std::size_t cells = 0;
        for (const auto& plane : model)
            for (const auto& column : plane)
                for (double v : column) {
                    if (v != halfSpace) return false;
                    ++cells;
                }
        return cells > 0;
    };
    EXPECT_TRUE(uniform(s.model.ParamModel[ParamIp]));
    for (const timelapsrec& ch : s.survey.Channels) EXPECT_TRUE(uniform(ch.model)) << ch.name;
    EXPECT_EQ(w->ModelSection2d().data().Layers[0][0][0], halfSpace);
    EXPECT_FALSE(offered());
}

} // namespace
} // namespace qv::test
