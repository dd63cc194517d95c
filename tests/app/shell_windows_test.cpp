// Guards the small windows on their own: the video window's recordings as FFmpeg's probe reads them
// (an odd width recorded one pixel narrower, 67 ms frames, every grabbed frame in the file, complete
// when the window is closed while recording, a second recording replacing the first, the countdown
// from the start of a recording), and the slice dialog's depth rows.
#include "app/ui/record_video_window.h"
#include "app/ui/surfer_slices_dialog.h"
#include "tests/app/gui_test_support.h"
#include "tests/support/ffprobe.h"
#include "tests/support/hang_limit.h"

#include <QCheckBox>
#include <QPainter>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using qv::Tvidfrm;
using qv::test::FakePrompts;
using qv::test::kHangLimitMs;
using qv::test::probeVideo;

/// A widget that paints a moving stripe, so consecutive frames differ.
class Picture : public QWidget {
public:
    explicit Picture(QSize size) { resize(size); }

protected:
    // Each grab of the widget paints it again, so paints_ advances and the stripe moves 7 pixels
    // per paint. The offset wraps at the width: with a width of 64, the paint that finds paints_
    // at 10 starts its stripe at 70 % 64 = 6. The width must not be 0 because of the modulo; a
    // width of 1 gives offset 0.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect((paints_++ * 7) % width(), 0, 20, height(), Qt::darkBlue);
    }

private:
    int paints_ = 0;
};

class VideoWindowTest : public ::testing::Test {
protected:
    void SetUp() override { qv::test::guiApp(); }

    // The window keeps callbacks that refer to the source and to this fixture, so the source must
    // outlive the window. The tests declare it first for that reason.
    std::unique_ptr<Tvidfrm> makeWindow(Picture& source) {
        auto w = std::make_unique<Tvidfrm>(prompts_);
        w->grabFrame = [&source] { return source.grab().toImage(); };
        // answer_ is read when the window asks, not when it is made, so a test may change it up to
        // the click. An empty answer stands for a cancelled dialog.
        w->chooseFile = [this](const QString& suggested) {
            suggestions_ << suggested;
            return answer_;
        };
        return w;
    }
    // Starts a recording and waits until `frames` frames are in the video.
    void recordFrames(Tvidfrm& w, int frames) {
        // The same button starts and stops, so this must be called on a window that is not
        // recording. A failed ASSERT here leaves only this helper, and the calling test goes on.
        w.abcToolbarButton1->click();
        ASSERT_TRUE(w.recording()) << prompts_.messages.join('|').toStdString();
        // Waiting runs the event loop, which lets the window take its frames. More than the asked
        // number may arrive, so callers compare with frameCount() rather than with their own
        // argument.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameCount() >= frames; }, kHangLimitMs));
    }

    QTemporaryDir dir_;
    FakePrompts prompts_;
    // Initialised from dir_, which therefore has to be declared above it.
    QString answer_ = dir_.filePath("Movie.avi");
    QStringList suggestions_;
};

TEST_F(VideoWindowTest, AnOddWidthIsRecordedEvenAt67MsAFrame) {
    Picture source(QSize(801, 121));
    auto w = makeWindow(source);
    w->show();
    // The first recording proposes "Movie.avi" in the user's videos folder.
    recordFrames(*w, 4);
    EXPECT_TRUE(suggestions_.value(0).endsWith("/Movie.avi"));
    // Four frames of 67 ms last about 268 ms, so the first second is not yet off the countdown.
    EXPECT_EQ(w->remainingSeconds(), 120);
    w->abcToolbarButton1->click();
    EXPECT_FALSE(w->recording());
    EXPECT_EQ(w->windowState(), 1);
    EXPECT_FALSE(w->isVisible());

    // The file is probed only after the stop, once the recording is finished. frameCount() still
    // gives the count of the ended recording.
    const auto v = probeVideo(answer_);
    ASSERT_TRUE(v.ok) << v.error.toStdString();
    EXPECT_EQ(v.codecName, "mpeg4");
    EXPECT_EQ(v.codecTag, "XVID");
    EXPECT_EQ(v.width, 800);
    EXPECT_EQ(v.height, 120);
    EXPECT_EQ(v.timeBase, "67/1000");
    EXPECT_EQ(v.avgFrameRate, "1000/67");
    EXPECT_EQ(v.decodedFrames, w->frameCount());
    EXPECT_EQ(v.headerFrames, w->frameCount());
}

TEST_F(VideoWindowTest, ClosingWhileRecordingLeavesACompleteVideo) {
    Picture source(QSize(200, 100));
    auto w = makeWindow(source);
    QSignalSpy closed(w.get(), &Tvidfrm::closedWithState);
    w->show();
    recordFrames(*w, 3);
    w->close();
    EXPECT_FALSE(w->recording());
    // Must hold before first() is called, which needs a non-empty list.
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.first().value(0).toInt(), 1);
    const auto v = probeVideo(answer_);
    ASSERT_TRUE(v.ok) << v.error.toStdString();
    EXPECT_EQ(v.decodedFrames, w->frameCount());
}

TEST_F(VideoWindowTest, ASecondRecordingReplacesTheFirst) {
    Picture source(QSize(160, 90));
    std::int64_t frames[2] = {};
    for (int round = 0; round < 2; ++round) {
        auto w = makeWindow(source);
        w->show();
        // Round 0 waits for 3 frames and round 1 for 6, so that the counts can tell the two
        // recordings apart.
        recordFrames(*w, 3 + round * 3);
        w->abcToolbarButton1->click();
        frames[round] = w->frameCount();
    }
    // Both waits are only lower limits, so the counts could be equal by chance, and the next check
    // would then prove nothing.
    ASSERT_NE(frames[0], frames[1]);
    EXPECT_EQ(probeVideo(answer_).decodedFrames, frames[1]);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"Movie.avi"});
}

TEST_F(VideoWindowTest, TheCountdownRunsFromTheStartOfARecording) {
    Picture source(QSize(64, 48));
    auto w = makeWindow(source);
    w->show();
    w->abcToolbarButton1->click();
    ASSERT_TRUE(w->recording());
    // Seconds pass; repaints do not put the countdown back.
    for (int second = 0; second < 120; ++second) {
        w->showTime();
        w->repaint();
    }
    EXPECT_EQ(w->remainingSeconds(), 0);
    EXPECT_TRUE(w->recording());
    w->showTime();
    EXPECT_FALSE(w->recording());
    EXPECT_EQ(w->windowState(), 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(probeVideo(answer_).ok);
}

TEST_F(VideoWindowTest, WithoutARecordingNothingIsWritten) {
    struct Case {
        const char* name;
        QString answer;
        QSize size;
        bool message;
    };
    // Widths are rounded down to even, as 801 becomes 800, so a width of 1 leaves no picture to
    // record.
    const Case cases[] = {
        {"the file dialog cancelled", "", {64, 48}, false},
        {"a picture one pixel wide", dir_.filePath("Movie.avi"), {1, 48}, true},
        {"a folder that does not exist", dir_.filePath("none/Movie.avi"), {64, 48}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The prompts are shared by all cases; without clearing, the third case would count the
        // second one's message too.
        prompts_.messages.clear();
        answer_ = c.answer;
        Picture source(c.size);
        auto w = makeWindow(source);
        QSignalSpy closed(w.get(), &Tvidfrm::closedWithState);
        w->show();
        w->abcToolbarButton1->click();
        EXPECT_FALSE(w->recording());
        EXPECT_EQ(prompts_.messages.size(), c.message ? 1 : 0);
        w->close();
        ASSERT_EQ(closed.size(), 1);
        EXPECT_EQ(closed.first().value(0).toInt(), 0);
    }
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(VideoWindowTest, TheRotationButtonSwitchesTheCallersTimer) {
    Picture source(QSize(64, 48));
    auto w = makeWindow(source);
    // The button stays disabled until the window is given a timer to switch.
    EXPECT_FALSE(w->abcToolbarButton2->isEnabled());
    QTimer rotation;
    rotation.setInterval(100);
    w->setRotationTimer(&rotation);
    w->show();
    w->abcToolbarButton2->click();
    EXPECT_TRUE(rotation.isActive());
    w->abcToolbarButton2->click();
    EXPECT_FALSE(rotation.isActive());
}

TEST(SliceDialog, DepthsProposedInsideTheModelAndKeptByBuild) {
    qv::test::guiApp();
    qv::Tsrffrm dialog;
    QList<bool> asked;
    // Depths from the surface grow downwards, 0 to 40, while the other range falls from 100 to 60,
    // so the first value may be the larger.
    dialog.modelDepthRange = [&](bool fromSurface) {
        asked << fromSurface;
        return fromSurface ? std::pair(0.0, 40.0) : std::pair(100.0, 60.0);
    };
    // The slices divide the range into one part more than their number and leave out both ends: 40
    // / 4 = 10 gives 90, 80, 70. Four slices below give 40 / 5 = 8, hence 8, 16, 24, 32.
    dialog.SetSliceDepths(3);
    auto column = [&](int c) {
        QStringList texts;
        for (int r = 0; r < dialog.StringGrid1->rowCount(); ++r) texts << dialog.StringGrid1->item(r, c)->text();
        return texts;
    };
    EXPECT_EQ(column(0), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(column(1), (QStringList{"90", "80", "70"}));
    EXPECT_EQ(dialog.StringGrid1->item(0, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

    // The user's choices recompute the table.
    dialog.CheckBox2->setChecked(true);
    dialog.SpinEdit3->setValue(4);
    EXPECT_EQ(asked.last(), true);
    EXPECT_EQ(column(1), (QStringList{"8", "16", "24", "32"}));

    // Text and depths outside the model are dropped by "Build", which closes with OK.
    dialog.StringGrid1->item(0, 1)->setText("abc");
    dialog.StringGrid1->item(1, 1)->setText("41");
    dialog.StringGrid1->item(2, 1)->setText(" 12,5 ");
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // open() returns at once, unlike exec(), so the click can follow here.
    dialog.open();
    dialog.Button1->click();
    EXPECT_EQ(accepted.size(), 1);
    EXPECT_EQ(dialog.depths(), (std::vector<double>{12.5, 32}));
}

} // namespace
