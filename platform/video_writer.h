#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

/// Writes a video as an AVI file: MPEG-4 part 2 frames under the four-character code XVID, so
/// that players which know the codec by that tag play it. Frames are 32-bit pixels in the byte
/// order blue, green, red, unused (QImage::Format_RGB32 on x86). The file is written under a
/// temporary name beside the target ("~Temp" followed by the file name) and renamed onto the
/// target when the video is finished, so an earlier video of that name survives a failed
/// recording and is replaced by a complete one.
///
/// Not thread safe; one writer records one video at a time and may record again after finish().
class VideoWriter {
public:
    VideoWriter();
    /// A video still open is finished first, so its file is complete.
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    /// Opens a video of `width` x `height` pixels, each rounded down to an even number (the
    /// encoder's colour planes halve them), showing each frame for `frameMs` milliseconds.
    /// False with a reason in `error` when the size is below 2 x 2 or above 8192 x 8192, the
    /// frame time is not positive, the encoder is missing or the file cannot be created.
    bool start(const std::string& path, int width, int height, int frameMs, std::string* error);

    /// Adds one frame: `pixels` holds at least height() rows of `stride` bytes, each at least
    /// width() pixels. False with a reason when no video is open or the encoder fails.
    bool addFrame(const std::uint8_t* pixels, int stride, std::string* error);

    /// Ends the stream, writes the index and renames the file onto the target. False with a
    /// reason when the file could not be completed (the target is then left as it was).
    bool finish(std::string* error);

    bool recording() const;
    int width() const;
    int height() const;
    /// Frames added since start().
    std::int64_t frames() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// `value` rounded down to an even number (frame sizes of the encoder).
constexpr int evenDown(int value) { return value & ~1; }

} // namespace qv
