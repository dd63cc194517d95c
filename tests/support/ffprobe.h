#pragma once

// Reads a video file with FFmpeg's own probe program, an outside reader of what our writer wrote:
// the first video stream's codec, tag, size, time base and frame rate, the frame count of the
// AVI header and the number of frames the decoder actually reads.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace qv::test {

struct ProbedVideo {
    bool ok = false;
    QString error;
    QString codecName;
    QString codecTag;
    int width = 0;
    int height = 0;
    QString timeBase;
    QString avgFrameRate;
    long long headerFrames = -1; ///< nb_frames of the container
    long long decodedFrames = -1; ///< nb_read_frames: frames the decoder read to the end
};

inline ProbedVideo probeVideo(const QString& path) {
    ProbedVideo v;
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_streams", "-of",
                            "json", path});
    if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        v.error = "ffprobe failed: " + QString::fromUtf8(probe.readAllStandardError()) + probe.errorString();
        return v;
    }
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput()).object()["streams"].toArray();
    if (streams.isEmpty()) {
        v.error = "no video stream";
        return v;
    }
    const QJsonObject s = streams.first().toObject();
    v.codecName = s["codec_name"].toString();
    v.codecTag = s["codec_tag_string"].toString();
    v.width = s["width"].toInt();
    v.height = s["height"].toInt();
    v.timeBase = s["time_base"].toString();
    v.avgFrameRate = s["avg_frame_rate"].toString();
    v.headerFrames = s["nb_frames"].toString("-1").toLongLong();
    v.decodedFrames = s["nb_read_frames"].toString("-1").toLongLong();
    v.ok = true;
    return v;
}

} // namespace qv::test
