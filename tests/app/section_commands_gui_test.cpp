// The pseudo-section popup commands reached as a user reaches them: a right click on the margin of
// a data pane or of the plan in the main window opens the menu, and every item it offers runs its
// command there (dialogs answered by the test); a picture saved from a pane; the plan's background
// picture kept in the project, restored on reopening, and gone after it was removed.

#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/pseudo_section_commands.h"
#include "charts/ui/rectangle_dialog.h"
#include "layout/ui/utm_zone_dialog.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/hang_limit.h"

#include <QAction>
#include <QMenu>

namespace qv::test {
namespace {


class SectionCommandsGuiTest : public MainWindowTest {
protected:
    /// Right click on the chart's margin, right of the plot; true when the menu shows.
    static bool rightClickMargin(TPseudoSection2d& chart) {
        const QRect plot = chart.axisRect()->rect();
        QTest::mouseClick(&chart, Qt::RightButton, Qt::NoModifier, QPoint(plot.right() + 20, plot.center().y()));
        return QTest::qWaitFor([&] { return chart.PopupMenu->isVisible(); }, kHangLimitMs);
    }
    /// Every dialog of the chart's commands answered: files go into the test's home, modal windows
    /// close at once, "UTM zone" keeps its zone.
    void answerDialogs(TripMainForm& w, TPseudoSection2d& chart) {
        PseudoSectionCommands& c = *chart.Commands;
        c.saveFileDialog = [this](const QString& filters, int& index) {
            index = filters.startsWith("Bitmap") ? 1 : 0;
            return home_.filePath(filters.startsWith("kml") ? "site.kml" : "out.txt");
        };
        c.openFileDialog = [](const QString&) { return QString(); };
        c.folderDialog = [this](const QString&, const QString&) { return home_.filePath("surfer"); };
        c.execWindow = [](QWidget&) { return 0; };
        QDir().mkpath(home_.filePath("surfer"));
        // "UTM zone" is the main window's own modal window: closed as soon as it shows.
        auto* closer = new QTimer(&w);
        closer->setInterval(10);
        QObject::connect(closer, &QTimer::timeout, &w, [&w] {
            if (w.utmfrm()->isVisible()) w.utmfrm()->close();
        });
        closer->start();
    }
};

TEST_F(SectionCommandsGuiTest, EveryItemOfThePanesAndThePlanRunsFromTheMenu) {
    auto w = openedWindow(Example);
    // The model view on a horizontal plane: the plan offers the model's picture and the KML export.
    w->appState().model.PlaneDir = 2;
    for (int number : {1, 4}) {
        TPseudoSection2d& chart = *w->PseudoSection(number);
        answerDialogs(*w, chart);
        std::vector<int> fired;
        auto synchronise = chart.OnPopupCommand;
        chart.OnPopupCommand = [&](int i) {
            fired.push_back(i);
            if (synchronise) synchronise(i);
        };
        ASSERT_TRUE(rightClickMargin(chart)) << "chart " << number;
        std::vector<int> offered;
        const QList<QAction*> items = chart.PopupMenu->actions();
        for (int i = 0; i < items.size(); ++i)
            if (items[i]->isVisible()) offered.push_back(i);
        // The open menu, kept for a look by eye.
        QDir().mkpath(QV_BINARY_DIR "/test_output");
        chart.PopupMenu->grab().save(QStringLiteral(QV_BINARY_DIR "/test_output/main_window_popup_%1.png").arg(number));
        chart.PopupMenu->close();
        const std::vector<int> section = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12};
        const std::vector<int> plan = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
        EXPECT_EQ(offered, number == 1 ? section : plan) << "chart " << number;
        for (int i : offered) {
            ASSERT_TRUE(rightClickMargin(chart));
            chart.PopupMenu->actions()[i]->trigger();
            chart.PopupMenu->close();
        }
        EXPECT_EQ(fired, offered) << "every command ends in the chart's event";
        chart.OnPopupCommand = synchronise;
    }
    EXPECT_TRUE(QFile::exists(home_.filePath("out.dat"))) << "Save XYZ file";
    EXPECT_TRUE(QFile::exists(home_.filePath("surfer/tmp.dat"))) << "Draw in Surfer";
    EXPECT_TRUE(prompts_.messages.contains("Surfer not found !"));
    // "Copy BG from model" put the model section's picture behind the plan, which
    // "Export to kml file" then wrote.
    EXPECT_TRUE(QFile::exists(home_.filePath("site.kml")));
    EXPECT_TRUE(QFile::exists(home_.filePath("site.png")));
}

TEST_F(SectionCommandsGuiTest, APanesCommandCarriesOverToTheOtherPane) {
    auto w = openedWindow(Example);
    TPseudoSection2d& first = *w->PseudoSection(1);
    TPseudoSection2d& second = *w->PseudoSection(2);
    if (!second.isVisible()) GTEST_SKIP() << "the example shows one pane";
    ASSERT_TRUE(rightClickMargin(first));
    first.PopupMenu->actions()[PopupGridPoints]->trigger();
    first.PopupMenu->close();
    EXPECT_EQ(second.PointSeries->visible(), first.PointSeries->visible());
}

TEST_F(SectionCommandsGuiTest, SavePictureOfAPaneAsPng) {
    auto w = openedWindow(Example);
    TPseudoSection2d& chart = *w->PseudoSection(1);
    chart.Commands->saveFileDialog = [this](const QString&, int& index) {
        index = 1;
        return home_.filePath("c.bmp");
    };
    ASSERT_TRUE(rightClickMargin(chart));
    chart.PopupMenu->actions()[PopupSavePicture]->trigger();
    chart.PopupMenu->close();
    QFile png(home_.filePath("c.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_EQ(png.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(QFile::exists(home_.filePath("c.bmp")));
}

TEST_F(SectionCommandsGuiTest, PlanBackgroundKeptInTheProject) {
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(home_.filePath("plan.bmp")));
    writeFile(home_.filePath("plan.sec"), "plan.bmp\n1 2 11 7\n");
    const QString saved = home_.filePath("with-background.w3d");
    const QString cleared = home_.filePath("without-background.w3d");
    {
        auto w = openedWindow(Example);
        TPseudoSection2d& plan = *w->PseudoSection(4);
        plan.Commands->openFileDialog = [this](const QString&) { return home_.filePath("plan.sec"); };
        ASSERT_TRUE(rightClickMargin(plan));
        plan.PopupMenu->actions()[PopupLoadBackground]->trigger();
        plan.PopupMenu->close();
        ASSERT_NE(plan.BackgroundTool, nullptr);
        EXPECT_TRUE(plan.BackgroundTool->visible());
        EXPECT_EQ(w->appState().project.PseudoSectionBackground.filename, home_.filePath("plan.bmp").toStdString());
        w->saveDialog = [&](int&) { return saved; };
        ASSERT_TRUE(w->SpeedButton3Click(1));
    }
    {
        auto w = openedWindow(saved);
        TPseudoSection2d& plan = *w->PseudoSection(4);
        ASSERT_NE(plan.BackgroundTool, nullptr) << "restored on reopening";
        EXPECT_TRUE(plan.BackgroundTool->visible());
        EXPECT_EQ(plan.BackgroundTool->bitmap.size(), QSize(30, 20));
        ASSERT_EQ(plan.BackgroundSeries->count(), 2);
        EXPECT_EQ(plan.BackgroundSeries->point(0).x, 1.0);
        EXPECT_EQ(plan.BackgroundSeries->point(1).y, 7.0);
        ASSERT_TRUE(rightClickMargin(plan));
        plan.PopupMenu->actions()[PopupRemoveBackground]->trigger();
        plan.PopupMenu->close();
        EXPECT_TRUE(w->appState().project.PseudoSectionBackground.filename.empty());
        w->saveDialog = [&](int&) { return cleared; };
        ASSERT_TRUE(w->SpeedButton3Click(1));
    }
    auto w = openedWindow(cleared);
    const TPseudoSection2d& plan = *w->PseudoSection(4);
    EXPECT_TRUE(plan.BackgroundTool == nullptr || !plan.BackgroundTool->visible() || plan.BackgroundTool->bitmap.isNull());
}

} // namespace
} // namespace qv::test
