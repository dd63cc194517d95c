// "Record video": the turning 3D view into an AVI file, opened from "Create video" in the "Import/Export" menu.
#pragma once

#include "platform/video_writer.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace qv {

class UserPrompts;

/// "Record video": records the pictures its caller grabs (a chart of the main window) into an AVI
/// file, one frame every 67 ms. The recording button starts and stops; a recording also stops by
/// itself 120 seconds after it started, and when the window is closed; the video is complete in
/// every case. A second button starts and stops the caller's rotation timer, if it gave one.
class Tvidfrm : public QWidget {
    Q_OBJECT
public:
    static constexpr int FrameMs = 67;
    static constexpr int CountdownSeconds = 120;

    /// `prompts` is borrowed and must outlive the window.
    Tvidfrm(UserPrompts& prompts, QWidget* parent = nullptr);
    ~Tvidfrm() override;

    /// The picture to record, asked at every frame; its size at the start of a recording, rounded
    /// down to even numbers, is the video's size.
    std::function<QImage()> grabFrame;
    /// Where the video goes, proposing `suggested`; empty: the recording does not start.
    std::function<QString(const QString& suggested)> chooseFile;
    /// The caller's rotation timer that "Start/Stop rotation" switches (not owned; null: none).
    void setRotationTimer(QTimer* timer);

    /// -1 while the window is in use; 1 when a recording was stopped (by the button, the
    /// countdown or closing the window); 0 when the window was closed without one.
    int windowState() const { return state_; }
    bool recording() const { return writer_.recording(); }
    int remainingSeconds() const { return remaining_; }
    /// Frames recorded into the current or last video.
    std::int64_t frameCount() const { return frames_; }
    /// The file of the current or last video.
    const QString& fileName() const { return file_; }

    /// `Tvidfrm.ButtonStartStop`: stops a recording (and closes the window) or starts one.
    void ButtonStartStop();
    /// `Tvidfrm.showTime`, once a second while recording: the countdown.
    void showTime();
    /// One tick of the capture timer: a frame while recording.
    void captureFrame();

    QToolButton* abcToolbarButton1 = nullptr; // "Start/Stop recording"
    QToolButton* abcToolbarButton2 = nullptr; // "Start/Stop rotation"
    QLabel* Label1 = nullptr;                 // the countdown
    QTimer show_timer;                        // once a second while recording
    QTimer capture_timer;                     // every FrameMs, for the window's whole life

signals:
    /// The window closed with its final state.
    void closedWithState(int state);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    /// `ToggleRecording`: finishes the running video, or starts one; false when none started.
    bool ToggleRecording();
    void stopWithMessage(const std::string& error);
    void showRemaining();

    UserPrompts& prompts_; // borrowed
    QTimer* rotation_ = nullptr; // not owned
    VideoWriter writer_;
    QString file_;
    std::int64_t frames_ = 0;
    int remaining_ = CountdownSeconds;
    int state_ = -1;
};

} // namespace qv
