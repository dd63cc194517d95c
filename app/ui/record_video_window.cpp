/*
 * Records grabbed pictures into a video file, driven by two timers: one takes a frame at each tick
 * while the writer is recording, the other counts down the seconds. The recording button and the
 * end of the countdown share one path that finishes the file, sets the final state and closes the
 * window. Closing the window directly finishes a running recording too, and then reports the state
 * by signal. Whether a recording runs is asked of the writer each time, not kept in a flag here.
 */
#include "app/ui/record_video_window.h"

#include "app/ui/user_prompts.h"
#include "platform/file_names.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QToolButton>

namespace qv {

Tvidfrm::Tvidfrm(UserPrompts& prompts, QWidget* parent) : QWidget(parent, Qt::Window), prompts_(prompts) {
    setObjectName("Tvidfrm");
    setWindowTitle("Record video");
    // Closing only hides the window, so its state and file name can still be read afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    abcToolbarButton1 = new QToolButton(this);
    abcToolbarButton1->setObjectName("abcToolbarButton1");
    abcToolbarButton1->setText("Start/Stop recording");
    abcToolbarButton2 = new QToolButton(this);
    abcToolbarButton2->setObjectName("abcToolbarButton2");
    abcToolbarButton2->setText("Start/Stop rotation");
    abcToolbarButton2->setEnabled(false);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(abcToolbarButton1);
    layout->addWidget(abcToolbarButton2);
    layout->addWidget(Label1);

    connect(abcToolbarButton1, &QToolButton::clicked, this, &Tvidfrm::ButtonStartStop);
    connect(abcToolbarButton2, &QToolButton::clicked, this, [this] {
        if (!rotation_) return;
        if (rotation_->isActive())
            rotation_->stop();
        else
            rotation_->start();
    });
    show_timer.setInterval(1000);
    connect(&show_timer, &QTimer::timeout, this, &Tvidfrm::showTime);
    capture_timer.setInterval(FrameMs);
    connect(&capture_timer, &QTimer::timeout, this, &Tvidfrm::captureFrame);
    // Runs from construction on; captureFrame returns at once while nothing is being recorded.
    capture_timer.start();
}

Tvidfrm::~Tvidfrm() = default;

void Tvidfrm::setRotationTimer(QTimer* timer) {
    // Only the pointer is kept, so the owner must pass null here before deleting the timer.
    rotation_ = timer;
    abcToolbarButton2->setEnabled(timer != nullptr);
}

// Returns true only when a recording has just started; a finished, cancelled or failed one gives
// false, which is why ButtonStartStop starts the countdown on true alone.
bool Tvidfrm::ToggleRecording() {
    if (recording()) {
        std::string error;
        if (!writer_.finish(&error)) prompts_.showMessage(QString::fromStdString(error));
        return false;
    }
    QString suggested = file_;
    if (suggested.isEmpty()) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (folder.isEmpty()) folder = QDir::homePath();
        suggested = QDir(folder).filePath("Movie.avi");
    }
    const QString file = chooseFile ? chooseFile(suggested) : suggested;
    if (file.isEmpty()) return false;
    // This picture only sets the video's size; the frames themselves come from captureFrame.
    const QImage first = grabFrame ? grabFrame() : QImage();
    std::string error;
    if (!writer_.start(nativeFileName(QDir::toNativeSeparators(file)), first.width(), first.height(), FrameMs,
                       &error)) {
        prompts_.showMessage(QString::fromStdString(error));
        return false;
    }
    // Stored only after the writer has started, so a cancelled or failed start keeps the name and
    // frame count of the previous video.
    file_ = file;
    frames_ = 0;
    // The countdown runs from the start of the recording.
    remaining_ = CountdownSeconds;
    showRemaining();
    return true;
}

void Tvidfrm::ButtonStartStop() {
    if (recording()) {
        show_timer.stop();
        ToggleRecording();
        // closeEvent emits state_, so it must be 1 before close() is called.
        state_ = 1;
        close();
        return;
    }
    if (ToggleRecording()) show_timer.start();
}

void Tvidfrm::showTime() {
    // The test comes before the decrement: from 120, the 120th tick shows "0 s" and the next one
    // stops the recording. The decrement after that stop is harmless, as the label is cleared once
    // nothing is recording.
    if (remaining_ <= 0) ButtonStartStop();
    --remaining_;
    showRemaining();
}

void Tvidfrm::captureFrame() {
    if (!recording() || !grabFrame) return;
    // RGB32 fixes the pixel layout at four bytes, and bytesPerLine below gives the writer the row
    // stride. As the video's size is rounded down to even numbers, a picture 801 pixels wide loses
    // its last column even when the chart was never resized.
    QImage frame = grabFrame().convertToFormat(QImage::Format_RGB32);
    // A picture that changed its size is cut or padded with black to the video's size.
    if (frame.width() != writer_.width() || frame.height() != writer_.height())
        frame = frame.copy(0, 0, writer_.width(), writer_.height());
    std::string error;
    if (!writer_.addFrame(frame.constBits(), static_cast<int>(frame.bytesPerLine()), &error)) {
        stopWithMessage(error);
        return;
    }
    frames_ = writer_.frames();
}

// Finishes the file before showing the message, so no more frames are added while it is open. An
// error from finishing is dropped in favour of the one that caused the stop, and unlike
// ButtonStartStop the window stays open.
void Tvidfrm::stopWithMessage(const std::string& error) {
    show_timer.stop();
    std::string ignored;
    writer_.finish(&ignored);
    prompts_.showMessage(QString::fromStdString(error));
}

void Tvidfrm::showRemaining() {
    Label1->setText(recording() ? QString("%1 s").arg(std::max(remaining_, 0)) : QString());
}

void Tvidfrm::closeEvent(QCloseEvent* event) {
    // The video is finished before the window goes, however it is closed.
    if (recording()) {
        show_timer.stop();
        ToggleRecording();
        state_ = 1;
    }
    // Only an untouched state becomes 0; the 1 set by ButtonStartStop or just above is kept for
    // the signal.
    if (state_ == -1) state_ = 0;
    capture_timer.stop();
    event->accept();
    emit closedWithState(state_);
}

} // namespace qv
