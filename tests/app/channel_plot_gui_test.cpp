// "Time lapse" -> "Channel plot": the multi-channel plot window reached from the main window on
// an IP line of three decay windows, its steps marking the data on the main window, its edits
// reaching the active channel and undone, a new survey hiding it; and the first record of a real
// Syscal IP export, which decays through negative values, on a linear value axis.

#include "app/open_filters.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_point_series.h"
#include "qc/ui/channel_plot_window.h"
#include "tests/app/grid_survey_text.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/syscal_windows.h"

#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>

#include <filesystem>

namespace qv::test {
namespace {

class ChannelPlotGuiTest : public MainWindowTest {
protected:
    /// The IP line with decay windows at 0.1, 0.2 and 0.4 s holding 8, 4 and 2 %.
    QString windowsFile() {
        QByteArray text = "time_#chann 0.1 0.2 0.4\nc1x c2x p1x p2x res ipi1 ipi2 ipi3\n";
        for (const QByteArray& row : wennerIpLine().split('\n').mid(1))
            if (!row.isEmpty()) text += row.left(row.lastIndexOf(' ')) + " 8 4 2\n";
        return writeFile(home_.filePath("windows.w3d"), text);
    }
    static void rightClick(Tdecfrm& plot, int point) {
        plot.Chart1->replot();
        const QPointF at = plot.Series1->coordsToPixels(plot.Series1->point(point).x, plot.Series1->point(point).y);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, plot.Chart1->mapToGlobal(at), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(plot.Chart1, &e);
        }
        plot.PopupMenu1->hide();
    }
    /// A window that opened a copy of the Syscal export `real` from "Open data".
    std::unique_ptr<TripMainForm> openedFromSyscal(const std::string& real) {
        const QString copy = home_.filePath("ip-2d_syscal.csv");
        EXPECT_TRUE(QFile::copy(QString::fromStdString(real), copy));
        auto w = makeWindow();
        w->openDialog = [copy](int& filterIndex) {
            filterIndex = openfilter::Syscal;
            return QStringList{copy};
        };
        w->SpeedButton2Click();
        return w;
    }
    static void pressSmooth(Tdecfrm& plot) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(4, 4), plot.SpeedButton4->mapToGlobal(QPoint(4, 4)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot.SpeedButton4, &e);
    }
};

TEST_F(ChannelPlotGuiTest, ReachedFromTheMenuItStepsEditsAndUndoes) {
    auto w = openedWindow(windowsFile());
    w->SwitchParameterView(ParamIp);
    Tdecfrm* plot = w->decfrm();
    ASSERT_NE(plot, nullptr);
    EXPECT_FALSE(plot->isVisible());
    trigger(*w, "Channelplot1");
    ASSERT_TRUE(plot->isVisible());
    EXPECT_EQ(plot->windowTitle(), "Multi-channel plot");
    EXPECT_EQ(plot->CurSource, 0);
    EXPECT_EQ(plot->CurDatum, 0);
    ASSERT_EQ(plot->Series1->count(), 3);
    EXPECT_EQ(plot->Series1->point(2).x, 0.4);
    EXPECT_EQ(plot->Series1->point(2).y, 2.0);

    // A step picks the datum on the main window as a click on a section would.
    QTest::mouseClick(plot->SpeedButton2, Qt::LeftButton);
    const DatumKey next = NextDatum(w->appState().survey, {0, 0});
    EXPECT_EQ(w->PickedDatum, (std::array<int, 2>{next.source, next.datum}));
    EXPECT_EQ(plot->CurSource, next.source);
    EXPECT_EQ(plot->CurDatum, next.datum);

    // "Delete point" on the active channel reaches the working value through the channel reload;
    // undo brings both back.
    auto* channels = w->findChild<QComboBox*>("ComboBox3");
    ASSERT_EQ(channels->currentIndex(), 0);
    const datrec& d = w->appState().survey.Sources[next.source].data[next.datum];
    rightClick(*plot, 0);
    plot->Deletepoint1->trigger();
    EXPECT_EQ(d.chObs[0], NoValue);
    EXPECT_EQ(d.obsIp, NoValue);
    EXPECT_EQ(plot->Series1->count(), 2);
    QTest::mouseClick(plot->SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(plot->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(d.chObs[0], 8.0);
    EXPECT_EQ(d.obsIp, 8.0);
    EXPECT_EQ(plot->Series1->count(), 3);

    // The edits count as changes to keep; a survey opened anew (not keeping them) hides the
    // window and forgets its snapshots.
    prompts_.answers = {UserPrompts::Answer::No};
    ASSERT_TRUE(w->OpenDataFiles({windowsFile()}));
    EXPECT_TRUE(prompts_.answers.empty()) << "asked to save the edited survey";
    EXPECT_FALSE(plot->isVisible());
    EXPECT_TRUE(plot->undoBuffer().left.empty());
}

TEST_F(ChannelPlotGuiTest, SyscalRecordOfNegativeChargeabilityOnALinearAxis) {
    const std::string real = std::string(QV_REALDATA_DIR) + "/syscal/ip-2d_syscal.csv";
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "no real data here";
    auto w = openedFromSyscal(real);
    ASSERT_EQ(w->appState().survey.Channels.size(), 20u) << prompts_.messages.join('|').toStdString();
    w->SwitchParameterView(ParamIp);
    trigger(*w, "Channelplot1");
    Tdecfrm* plot = w->decfrm();
    ASSERT_TRUE(plot->isVisible());
    ASSERT_EQ(plot->Series1->count(), 20);
    // The first record: M1 -1.52 ... M20 -0.74 mV/V, stored in per cent, windows 0.14 ... 0.90 s.
    EXPECT_NEAR(plot->Series1->point(0).x, 0.14, 1e-9);
    EXPECT_NEAR(plot->Series1->point(0).y, -0.152, 1e-12);
    EXPECT_NEAR(plot->Series1->point(19).x, 0.90, 1e-9);
    EXPECT_NEAR(plot->Series1->point(19).y, -0.074, 1e-12);
    EXPECT_EQ(plot->Chart1->yAxis->scaleType(), QCPAxis::stLinear);
    EXPECT_LE(plot->Chart1->yAxis->range().lower, -0.159);
    EXPECT_GE(plot->Chart1->yAxis->range().upper, -0.074);
    EXPECT_EQ(plot->Chart1->xAxis->scaleType(), QCPAxis::stLogarithmic);

    // Smooth the curve and undo it twice: the stored values come back bit for bit.
    const arofdoubleM stored = w->appState().survey.Sources[0].data[0].chObs;
    pressSmooth(*plot);
    const arofdoubleM smoothed = w->appState().survey.Sources[0].data[0].chObs;
    EXPECT_NE(smoothed, stored);
    for (std::size_t k = 0; k < 20; ++k) EXPECT_LT(smoothed[k], 0.0) << "the sign survives, window " << k;
    QTest::mouseClick(plot->SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(plot->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(w->appState().survey.Sources[0].data[0].chObs, stored);
}

// Guards against a channel switch storing the file's overall chargeability into the first window.
TEST_F(ChannelPlotGuiTest, SyscalWindowsSurviveSwitchingThroughEveryChannel) {
    const std::string real = std::string(QV_REALDATA_DIR) + "/syscal/ip-2d_syscal.csv";
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "no real data here";
    const auto file = syscalWindows(real);
    ASSERT_GT(file.size(), 300u);
    auto w = openedFromSyscal(real);
    ASSERT_EQ(w->appState().survey.Channels.size(), 20u) << prompts_.messages.join('|').toStdString();
    ASSERT_FALSE(w->appState().mesh.XYGrid.empty());
    trigger(*w, "SpeedButton7");
    ASSERT_EQ(w->appState().model.CurParam, ParamIp);
    trigger(*w, "Channelplot1");
    Tdecfrm* plot = w->decfrm();
    ASSERT_TRUE(plot->isVisible());
    QTest::mouseClick(plot->SpeedButton2, Qt::LeftButton); // record 2
    ASSERT_EQ(plot->Series1->count(), 20);
    EXPECT_NEAR(plot->Series1->point(0).y, 0.498, 1e-12);

    const SurveyState& survey = w->appState().survey;
    // Every window of every record against the file, and the working value against the active one.
    auto checkAll = [&](int active, const std::string& when) {
        std::size_t matched = 0;
        for (const source& s : survey.Sources)
            for (const datrec& d : s.data) {
                auto x = [&](std::int32_t e) { return e >= 0 ? survey.Electrodes[e].x : 0.0; };
                const auto row = file.find(electrodeKey(x(s.a), x(s.b), x(d.m), x(d.n)));
                ASSERT_NE(row, file.end()) << when << ": " << x(s.a) << " " << x(s.b) << " " << x(d.m) << " " << x(d.n);
                ++matched;
                for (std::size_t k = 0; k < 20; ++k)
                    ASSERT_NEAR(d.chObs[k], row->second[k], 1e-12) << when << ", window " << k + 1;
                ASSERT_NEAR(d.obsIp, row->second[static_cast<std::size_t>(active)], 1e-12) << when;
            }
        EXPECT_GT(matched, 300u) << when;
    };
    checkAll(0, "after opening");
    // The main window's channel selector (the setup window has a combo of that name too).
    QComboBox* channels = nullptr;
    for (QComboBox* c : w->findChildren<QComboBox*>("ComboBox3"))
        if (c->window() == w.get()) channels = c;
    ASSERT_NE(channels, nullptr);
    ASSERT_EQ(channels->count(), 20);
    for (int i = 1; i < 20; ++i) {
        channels->setCurrentIndex(i);
        checkAll(i, "on channel " + std::to_string(i + 1));
    }
    channels->setCurrentIndex(0);
    checkAll(0, "back on channel 1");
    EXPECT_NEAR(plot->Series1->point(0).y, 0.498, 1e-12);
}

} // namespace
} // namespace qv::test
