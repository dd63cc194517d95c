// The model buffer window, the picture series of the 3D view, the video's turning view and the
// printout of the two sections, reached through the main window's menu items on the example
// project.
#include "tests/app/main_window_fixture.h"

#include "app/model_pictures.h"
#include "app/ui/buffer_sections_dialog.h"
#include "app/ui/menu_tracker.h"
#include "app/ui/record_video_window.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/pseudo_section_2d.h"
#include "view3d/model_planes.h"
#include "view3d/ui/chart3d.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QToolButton>

#include "tests/support/event_settle.h"

#include <cmath>

namespace qv::test {
namespace {


// Triggers the main window's menu actions by object name and checks what they leave behind: chart
// data, files on disk, a timer's state, a dialog's contents. A triggered action runs before the
// call returns, so the answers it needs (the prompt text, the picture path, a timer that handles a
// modal dialog) are set up beforehand. Several commands borrow state the window shares, such as
// the cut's row, the view's rotation or the legend; those tests note or set it first and check
// that it comes back.
class BufferPicturesTest : public MainWindowTest {
protected:
    /// The item `name` of the window's menu `menu` (object names), as the menu bar holds it.
    static QAction* item(TripMainForm& w, const char* menu, const char* name) {
        // The menu is searched for at any depth, but the action only among its direct children, so
        // a namesake in a submenu is not taken. A missing menu gives null, as a missing action
        // does.
        auto* m = w.findChild<QMenu*>(menu);
        return m ? m->findChild<QAction*>(name, Qt::FindDirectChildrenOnly) : nullptr;
    }
    // An ASSERT here leaves only this helper, not the calling test. The enabled check matters
    // because Qt ignores trigger() on a disabled action, which would otherwise surface later as a
    // puzzling missing result.
    static void choose(TripMainForm& w, const char* menu, const char* name) {
        QAction* a = item(w, menu, name);
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    /// The files of `folder`, sorted by name.
    static QStringList filesOf(const QString& folder) {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(BufferPicturesTest, BufferCaptionsAndOpenFillChartsInSlotOrder) {
    auto w = openedWindow(Example);
    ModelState& m = w->appState().model;
    // A copy taken before the model is scaled below; both charts are compared with it.
    const ararofdoubleM original = [&] {
        ararofdoubleM plane;
        GetPlaneDouble(m.PlaneDir, m.PlaneRow, m.ParamModel[0], plane);
        return plane;
    }();
    // Slot 2 keeps the model as it is, slot 4 the model ten times more resistive.
    prompts_.textAnswer = "Second";
    choose(*w, "Buffer1", "Model21");
    // Every cell is scaled alike, so a value in a chart tells which slot it came from: 1 times the
    // original for slot 2, 10 times for slot 4.
    for (auto& plane : m.ParamModel[0])
        for (auto& column : plane)
            for (double& v : column) v *= 10.0;
    prompts_.textAnswer = "Test";
    choose(*w, "Buffer1", "Model41");

    auto* buffer = w->findChild<QMenu*>("Buffer1");
    // The menu is never popped up here, so the signal that goes with opening it is emitted by hand
    // before captions and check marks are read.
    emit buffer->aboutToShow();
    const struct {
        const char* name;
        const char* caption;
        bool checked;
    } slotItems[] = {{"Model11", "Model 1", false}, {"Model21", "Second", true}, {"Model31", "Model 3", false},
                 {"Model41", "Test", true}};
    for (const auto& s : slotItems) {
        QAction* a = item(*w, "Buffer1", s.name);
        ASSERT_NE(a, nullptr) << s.name;
        EXPECT_EQ(a->text(), s.caption);
        EXPECT_EQ(a->isChecked(), s.checked) << s.name;
    }
    EXPECT_EQ(item(*w, "Buffer1", "Open1")->text(), "Open");
    EXPECT_EQ(MenuTag(item(*w, "Buffer1", "Onlycurrent1")), KeepMenuOpenTag) << "a switch keeps the menu open";

    choose(*w, "Buffer1", "Open1");
    Tbufffrm& window = *w->bufffrm();
    EXPECT_TRUE(window.isVisible());
    ararofcomplexM nodes;
    GetNodePlane(m.PlaneDir, m.PlaneRow, m.ModelNodes, nodes);
    // Corner nodes repeat their corner cells; the second chart shows the second filled slot.
    const std::size_t n = original.size(), k = original[0].size();
    // Charts fill without gaps: slot 2 goes to chart 0 and slot 4 to chart 1, the empty slots 1
    // and 3 being skipped.
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const PseudoSectionData& d = window.sections[c]->data();
        const double factor = c == 0 ? 1.0 : 10.0;
        EXPECT_TRUE(d.GridMode);
        ASSERT_EQ(d.GridNodes.size(), nodes.size());
        // A plane of n by k cells has n + 1 by k + 1 nodes, so the last node [n][k] is compared
        // with the last cell [n - 1][k - 1].
        ASSERT_EQ(d.GridValues.size(), n + 1);
        ASSERT_EQ(d.GridValues[0].size(), k + 1);
        EXPECT_DOUBLE_EQ(d.GridValues[0][0], original[0][0] * factor);
        EXPECT_DOUBLE_EQ(d.GridValues[n][k], original[n - 1][k - 1] * factor);
        EXPECT_GT(d.TriangleCount, 0);
        EXPECT_EQ(ChartTitleOf(*window.sections[c]), "Resistivity contour-section");
        EXPECT_FALSE(window.sections[c]->PointSeries->visible());
    }
    // Two filled slots leave the last two charts without values.
    EXPECT_TRUE(window.sections[2]->data().GridValues.empty());
    EXPECT_TRUE(window.sections[3]->data().GridValues.empty());
    window.close();
}

TEST_F(BufferPicturesTest, SlidesOnePicturePerCellPlaneOfTheCut) {
    auto w = openedWindow(Example);
    ModelState& m = w->appState().model;
    const int rowBefore = m.PlaneRow;
    const int slides = SlideCount(m.ModelNodes, m.PlaneDir);
    // At least two slides are needed, since s0 and s1 are compared below.
    ASSERT_GT(slides, 1);
    const Chart3D& chart = w->View3DChart();
    // The name with an extension and the bare name give the same files.
    for (const char* chosen : {"withext/s.png", "bare/s"}) {
        SCOPED_TRACE(chosen);
        const QString folder = home_.filePath(QString(chosen).section('/', 0, 0));
        // The folder has to exist before the command runs; the last case of this test shows what
        // happens when it does not.
        ASSERT_TRUE(QDir().mkpath(folder));
        QStringList titles;
        w->savePictureDialog = [&](const QString& title) {
            titles << title;
            return home_.filePath(chosen);
        };
        choose(*w, "ImportExport1", "Saveslides1");
        EXPECT_EQ(titles, QStringList{"Save slides"});
        QStringList expected;
        // Numbering starts at 0 and the extension is bmp even when s.png was chosen.
        for (int i = 0; i < slides; ++i) expected << QString("s%1.bmp").arg(i);
        // Both lists are in text order, where s10.bmp comes before s2.bmp.
        expected.sort();
        EXPECT_EQ(filesOf(folder), expected);
        // Read back by the BMP reader: the view's size, and the cut moves from slide to slide.
        const QImage first(folder + "/s0.bmp", "BMP"), second(folder + "/s1.bmp", "BMP");
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first.size(), chart.size());
        EXPECT_NE(first, second);
        // The series moves the cut through the planes, so the row shown before must be put back.
        EXPECT_EQ(m.PlaneRow, rowBefore);
    }
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();

    // Cancelled: nothing written.
    w->savePictureDialog = [](const QString&) { return QString(); };
    choose(*w, "ImportExport1", "Saveslides1");
    // QDir::count also counts "." and "..", hence the 2 added to the slides already there.
    EXPECT_EQ(QDir(home_.filePath("withext")).count(), static_cast<uint>(slides + 2));

    // A folder that cannot take files: the first picture is reported by name and the series stops.
    w->savePictureDialog = [&](const QString&) { return home_.filePath("missing/s.bmp"); };
    choose(*w, "ImportExport1", "Saveslides1");
    // One message, not one per slide, shows that the series ended at the first failure. The list
    // was empty before the cancelled run, so a message from that run would fail here too.
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains(home_.filePath("missing/s0.bmp"))) << prompts_.messages[0].toStdString();
    EXPECT_EQ(m.PlaneRow, rowBefore);
}

TEST_F(BufferPicturesTest, RotationsElevenPicturesOverHalfATurn) {
    auto w = openedWindow(Example);
    Chart3D& chart = w->View3DChart();
    // A turned view, so that the check after the series can tell a restored angle from one reset
    // to 0.
    chart.SetRotation(30.0);
    w->savePictureDialog = [&](const QString&) { return home_.filePath("r.bmp"); };
    choose(*w, "ImportExport1", "Saverotations1");
    QStringList expected;
    for (int i = 0; i < RotationPictures; ++i) expected << QString("r%1.bmp").arg(i);
    expected.sort();
    // The pattern needs a digit after the r, so it keeps only numbered pictures and passes over
    // whatever else the folder holds.
    EXPECT_EQ(filesOf(home_.filePath("")).filter(QRegularExpression("^r\\d+\\.bmp$")), expected);
    EXPECT_EQ(chart.Rotation(), 30.0);
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    // The first and the last picture look at the model from opposite sides.
    const QImage first(home_.filePath("r0.bmp"), "BMP"), last(home_.filePath("r10.bmp"), "BMP");
    ASSERT_FALSE(first.isNull());
    EXPECT_NE(first, last);
}

TEST_F(BufferPicturesTest, TheViewTurnsWhileTheVideoWindowIsOpen) {
    auto w = openedWindow(Example);
    Chart3D& chart = w->View3DChart();
    chart.SetRotation(0.0);
    choose(*w, "ImportExport1", "Createvideo1");
    // The window is deleted after it closes. QPointer then turns null, where a plain pointer would
    // dangle.
    QPointer<Tvidfrm> video = w->vidfrm();
    ASSERT_FALSE(video.isNull());
    EXPECT_TRUE(w->Timer3->isActive());
    EXPECT_EQ(w->Timer3->interval(), VideoRotationMs);
    // Waiting runs the event loop, without which the timer could not fire. Two steps show that the
    // turning goes on after its first tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.Rotation() >= 2 * VideoRotationStep; }, kHangLimitMs));
    // Holds because the rotation started at 0: each tick adds one whole step.
    EXPECT_EQ(std::fmod(chart.Rotation(), VideoRotationStep), 0.0);
    // The window's rotation button stops the turning; closing the window ends it for good.
    video->abcToolbarButton2->click();
    EXPECT_FALSE(w->Timer3->isActive());
    // Turned on again so that the last check shows the close, not the button, stopping the timer.
    video->abcToolbarButton2->click();
    EXPECT_TRUE(w->Timer3->isActive());
    video->close();
    // The deletion needs the event loop to run, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return video.isNull(); }, kHangLimitMs));
    EXPECT_FALSE(w->Timer3->isActive());
}

TEST_F(BufferPicturesTest, PrintPreviewShowsBothSectionsAndTheSectionEditsAgain) {
    auto w = openedWindow(Example);
    TTModelSection2d& section = w->ModelSection2d();
    auto* data = w->findChild<TPseudoSection2d*>("PseudoSection2d1");
    ASSERT_NE(data, nullptr);
    // Shown beforehand, so that both its hiding during the preview and its return afterwards can
    // be seen.
    data->legend->setVisible(true);
    ASSERT_FALSE(section.data().EditingSuspended);

    // The defaults are values the checks below reject, so a preview that was never looked at
    // cannot pass.
    struct Seen {
        bool shown = false;
        QString title;
        bool suspended = false;
        bool legend = true;
        int pages = 0;
    } seen;
    // The preview is modal and choose() does not return until it closes, so this timer looks at it
    // from inside the dialog's own event loop.
    auto* watch = new QTimer(w.get());
    QObject::connect(watch, &QTimer::timeout, watch, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* pages = dialog->findChild<QPrintPreviewWidget*>();
        // Until the preview has laid out a page there is nothing to judge; the next tick tries
        // again.
        if (!pages || pages->pageCount() == 0) return;
        watch->stop();
        // Read before reject(), since the suspended editing and the hidden legend last only as
        // long as the preview.
        seen = {true, dialog->windowTitle(), section.data().EditingSuspended, data->legend->visible(),
                pages->pageCount()};
        dialog->reject();
    });
    watch->start(5);
    choose(*w, "File1", "Printpreview1");
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Print preview");
    EXPECT_EQ(seen.pages, 1);
    EXPECT_TRUE(seen.suspended);
    EXPECT_FALSE(seen.legend);
    EXPECT_FALSE(section.data().EditingSuspended);
    EXPECT_TRUE(data->legend->visible());

    // The editing tool writes the cursor value into the cell under the mouse again.
    const QRect plot = section.axisRect()->rect();
    // The move comes before the click: the checks below expect it to have put the mouse in zone 1,
    // and the press acts on the cell under the cursor.
    section.ChartMouseMove(plot.center());
    ModelSectionData& d = section.data();
    ASSERT_EQ(d.MouseZone, 1);
    ASSERT_EQ(d.Tool, SectionTool::Editing);
    d.CursorValue = 777.0;
    section.ChartMouseDown(Qt::LeftButton, Qt::NoModifier, plot.center());
    section.ChartMouseUp();
    EXPECT_DOUBLE_EQ(d.GetCellValue(d.CursorCol, d.CursorRow), 777.0);
}

TEST_F(BufferPicturesTest, NoMeshNoPreviewNoPictures) {
    // No project is opened in this window, so it has no mesh.
    auto w = makeWindow();
    int dialogs = 0;
    auto* watch = new QTimer(w.get());
    // Closes any dialog that does come up, so that a wrong one fails the count below instead of
    // blocking the test.
    QObject::connect(watch, &QTimer::timeout, watch, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++dialogs;
            modal->close();
        }
    });
    watch->start(5);
    int asked = 0;
    w->savePictureDialog = [&](const QString&) {
        ++asked;
        return QString();
    };
    for (const auto& [menu, name] : {std::pair{"File1", "Printpreview1"}, std::pair{"ImportExport1", "Saveslides1"},
                                     std::pair{"ImportExport1", "Saverotations1"}, std::pair{"Buffer1", "Open1"}}) {
        // Triggered without choose(), which insists on an enabled item; here a greyed item and one
        // that does nothing are equally right.
        QAction* a = item(*w, menu, name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(w->bufffrm()->isVisible());
}

} // namespace
} // namespace qv::test
