// Guards the AVI writer against what players and FFmpeg's own reader see: the codec and its XVID
// tag, sizes rounded down to even, one frame per 67 ms, every added frame decodable, a video
// finished when its writer goes away, a second video replacing the first, and refusals that leave
// no file behind.
#include "platform/video_writer.h"
#include "tests/support/ffprobe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

using qv::VideoWriter;
using qv::test::probeVideo;

// A picture that changes from frame to frame, so the encoder has real work and every frame differs.
std::vector<std::uint8_t> picture(int width, int height, int frame) {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x + frame * 8);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>((x / 16 + y / 16 + frame) % 2 ? 255 : 0);
            p[3] = 255;
        }
    return pixels;
}

// Records `frames` frames of a picture `width` x `height` (the source may be wider than the video).
void record(VideoWriter& writer, const QString& path, int width, int height, int frames) {
    std::string error;
    ASSERT_TRUE(writer.start(path.toStdString(), width, height, 67, &error)) << error;
    for (int i = 0; i < frames; ++i) {
        const auto pixels = picture(width, height, i);
        ASSERT_TRUE(writer.addFrame(pixels.data(), width * 4, &error)) << error;
    }
}

TEST(VideoWriter, FramesReachTheFileAsXvidAt67Ms) {
    struct Case {
        int width, height, frames, videoWidth, videoHeight;
    };
    const Case cases[] = {
        {801, 601, 12, 800, 600}, // odd sizes lose their last column and row
        {320, 240, 1, 320, 240},
        {3, 3, 5, 2, 2},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const QString path = dir.filePath("Movie.avi");
        VideoWriter writer;
        record(writer, path, c.width, c.height, c.frames);
        EXPECT_EQ(writer.width(), c.videoWidth);
        EXPECT_EQ(writer.frames(), c.frames);
        std::string error;
        ASSERT_TRUE(writer.finish(&error)) << error;
        EXPECT_FALSE(writer.recording());

        const auto v = probeVideo(path);
        ASSERT_TRUE(v.ok) << v.error.toStdString();
        EXPECT_EQ(v.codecName, "mpeg4");
        EXPECT_EQ(v.codecTag, "XVID");
        EXPECT_EQ(v.width, c.videoWidth);
        EXPECT_EQ(v.height, c.videoHeight);
        EXPECT_EQ(v.timeBase, "67/1000");
        EXPECT_EQ(v.avgFrameRate, "1000/67");
        EXPECT_EQ(v.headerFrames, c.frames);
        EXPECT_EQ(v.decodedFrames, c.frames);
        EXPECT_FALSE(QFile::exists(dir.filePath("~TempMovie.avi")));
    }
}

TEST(VideoWriter, AWriterGoingAwayFinishesItsVideo) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Movie.avi");
    {
        VideoWriter writer;
        record(writer, path, 64, 48, 4);
    }
    const auto v = probeVideo(path);
    ASSERT_TRUE(v.ok) << v.error.toStdString();
    EXPECT_EQ(v.decodedFrames, 4);
}

TEST(VideoWriter, ASecondRecordingReplacesTheFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Movie.avi");
    VideoWriter writer;
    std::string error;
    record(writer, path, 64, 48, 7);
    ASSERT_TRUE(writer.finish(&error)) << error;
    // While the second video is written the first stays whole under its name.
    record(writer, path, 96, 64, 3);
    EXPECT_EQ(probeVideo(path).decodedFrames, 7);
    ASSERT_TRUE(writer.finish(&error)) << error;
    const auto v = probeVideo(path);
    EXPECT_EQ(v.decodedFrames, 3);
    EXPECT_EQ(v.width, 96);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Movie.avi"});
}

TEST(VideoWriter, RefusalsSayWhyAndLeaveNoFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Movie.avi");
    struct Case {
        const char* name;
        QString path;
        int width, height, frameMs;
    };
    const Case cases[] = {
        {"one pixel wide", path, 1, 100, 67},
        {"too high", path, 100, 9000, 67},
        {"no frame time", path, 100, 100, 0},
        {"missing folder", dir.filePath("none/Movie.avi"), 100, 100, 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoWriter writer;
        std::string error;
        EXPECT_FALSE(writer.start(c.path.toStdString(), c.width, c.height, c.frameMs, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(writer.recording());
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());

    VideoWriter idle;
    std::string error;
    const auto pixels = picture(4, 4, 0);
    EXPECT_FALSE(idle.addFrame(pixels.data(), 16, &error));
    EXPECT_FALSE(idle.finish(&error));

    // A row stride shorter than the video's width is refused, not read past its end.
    VideoWriter writer;
    ASSERT_TRUE(writer.start(path.toStdString(), 8, 8, 67, &error)) << error;
    EXPECT_FALSE(writer.addFrame(pixels.data(), 16, &error));
}

} // namespace
