// "Cole-cole inversion" of the "Time lapse" menu driven on a survey of three IP windows whose
// channel models hold Debye decays: the menu offers it only for the IP view, a run fills the
// Cole-Cole models behind a modal progress dialog and keeps them through the project file, Cancel
// leaves the previous models, and a window without a time or inverted chargeability limits stop the
// run with their message.

#include "core/project_file.h"
#include "tests/app/grid_survey_text.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/event_settle.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>

#include <cmath>
#include <functional>

namespace qv::test {
namespace {

class ColeColeGuiTest : public MainWindowTest {
protected:
    /// The IP line with decay windows at 0.1, 0.2 and 0.4 s, each channel model a Debye decay of
    /// 10 % and 0.2 s in every cell (as if every window had been inverted).
    std::unique_ptr<TripMainForm> openedWindow() {
        QByteArray text = "time_#chann 0.1 0.2 0.4\nc1x c2x p1x p2x res ipi1 ipi2 ipi3\n";
        for (const QByteArray& row : wennerIpLine().split('\n').mid(1))
            if (!row.isEmpty()) text += row.left(row.lastIndexOf(' ')) + " 8 4 2\n";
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
                    for (double& v : column) v = 10.0 * std::exp(-ch.value / 0.2);
        }
        w->deconvolutionThreads = 2;
        return w;
    }
    static QAction* command(TripMainForm& w) { return w.findChild<QAction*>("Colecoleinversion1"); }
    static void openTimeLapseMenu(TripMainForm& w) {
        QMetaObject::invokeMethod(w.findChild<QMenu*>("imelapse1"), "aboutToShow", Qt::DirectConnection);
    }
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
    EXPECT_EQ(w->StatusPanel(7)->text(), "Deconvolution complete");
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();

    const AppState& s = w->appState();
    const arararofdoubleM& shape = s.survey.Channels[0].model;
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

} // namespace
} // namespace qv::test
