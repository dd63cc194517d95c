/*
 * Turns BGRA pictures into MPEG-4 packets and muxes them into an AVI through the FFmpeg libraries.
 * start() builds the encoder, the muxer, the colour converter and the temporary file; addFrame()
 * converts one picture and passes it to Impl::encode; finish() drains the encoder, completes and
 * closes the file and renames it. All three share Impl, whose `format` pointer doubles as the sign
 * that a recording is open.
 */
#include "platform/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr int MaxFrameSide = 8192;
// The bit rate of the first program's codec setting 2000 (kbit/s): sharp enough for chart
// pictures with thin lines and small text.
constexpr std::int64_t BitRate = 2000 * 1000;
// A key frame every second or so keeps seeking in players quick.
constexpr int KeyFrameInterval = 15;

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

} // namespace

// Owns the library objects, except `stream`, which belongs to `format` and goes with it. release()
// leaves the size and the frame count, so they can still be read after finish().
struct VideoWriter::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    std::string target;
    std::string temporary;
    int width = 0;
    int height = 0;
    std::int64_t frames = 0;
    bool headerWritten = false;

    // Frees everything; with `removeTemporary` the half-written file goes too.
    void release(bool removeTemporary) {
        if (format) {
            // Freeing the format context does not close its file. finish() may have closed it
            // already, which leaves `pb` null.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
        // These calls accept null, so a start() that failed halfway can be released too.
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        scaler = nullptr;
        stream = nullptr;
        headerWritten = false;
        if (removeTemporary && !temporary.empty()) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
        }
        temporary.clear();
    }

    // Sends `input` (null: end of stream) and writes every packet the encoder gives back.
    bool encode(const AVFrame* input, std::string* error) {
        // One frame may give no packet or several: EAGAIN means the encoder wants more input, EOF
        // that it is drained, and both end the loop as success.
        int result = avcodec_send_frame(codec, input);
        if (result < 0) return fail(error, "The video encoder refused a frame: " + avError(result));
        for (;;) {
            result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) return fail(error, "The video encoder failed: " + avError(result));
            // Writing the header may have changed the stream's time base, so the timestamps are
            // converted from the encoder's.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This takes over the packet's data and leaves it blank, so `packet` can be used again
            // without an unref.
            result = av_interleaved_write_frame(format, packet);
            if (result < 0) return fail(error, "The video file could not be written: " + avError(result));
        }
    }
};

VideoWriter::VideoWriter() : impl_(std::make_unique<Impl>()) {}

VideoWriter::~VideoWriter() {
    if (recording()) finish(nullptr);
}

bool VideoWriter::recording() const { return impl_->format != nullptr; }
int VideoWriter::width() const { return impl_->width; }
int VideoWriter::height() const { return impl_->height; }
std::int64_t VideoWriter::frames() const { return impl_->frames; }

bool VideoWriter::start(const std::string& path, int width, int height, int frameMs, std::string* error) {
    Impl& d = *impl_;
    if (recording()) return fail(error, "A video is already being recorded.");
    width = evenDown(width);
    height = evenDown(height);
    // Checked after rounding: 8193 has become 8192 and passes, 1 has become 0 and is refused.
    if (width < 2 || height < 2 || width > MaxFrameSide || height > MaxFrameSide)
        return fail(error, "The picture to record must be between 2 and " + std::to_string(MaxFrameSide) +
                               " pixels wide and high.");
    if (frameMs <= 0) return fail(error, "The frame time must be positive.");
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) return fail(error, "The MPEG-4 video encoder is not available.");

    const fs::path target(path);
    d.target = path;
    // The same folder keeps the rename within one file system. "out/a.avi" is written as
    // "out/~Tempa.avi".
    d.temporary = (target.parent_path() / ("~Temp" + target.filename().string())).string();
    d.width = width;
    d.height = height;
    d.frames = 0;

    // Every failure from here on leaves through this: it frees what exists so far and makes
    // recording() false again, so start() can be called anew.
    auto abandon = [&](const std::string& text) {
        d.release(true);
        return fail(error, text);
    };
    int result = avformat_alloc_output_context2(&d.format, nullptr, "avi", nullptr);
    if (result < 0 || !d.format) return abandon("The AVI writer is not available: " + avError(result));

    d.codec = avcodec_alloc_context3(encoder);
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    if (!d.codec || !d.frame || !d.packet) return abandon("Out of memory for the video encoder.");
    d.codec->codec_tag = MKTAG('X', 'V', 'I', 'D');
    d.codec->width = width;
    d.codec->height = height;
    // One tick of the time base is one frame: the AVI header then carries rate/scale = 1000/frameMs.
    d.codec->time_base = AVRational{frameMs, 1000};
    // With frameMs 40 a tick is 40/1000 s and the rate 1000/40 = 25 frames a second.
    d.codec->framerate = AVRational{1000, frameMs};
    d.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    d.codec->bit_rate = BitRate;
    d.codec->gop_size = KeyFrameInterval;
    // AVI stores one timestamp per chunk; frames out of display order would need more.
    d.codec->max_b_frames = 0;
    // Must be set before avcodec_open2: such containers keep the codec's headers once in the file
    // header instead of in the key frames.
    if (d.format->oformat->flags & AVFMT_GLOBALHEADER) d.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(d.codec, encoder, nullptr);
    if (result < 0) return abandon("The MPEG-4 video encoder could not be opened: " + avError(result));

    d.stream = avformat_new_stream(d.format, nullptr);
    if (!d.stream) return abandon("Out of memory for the video stream.");
    d.stream->time_base = d.codec->time_base;
    d.stream->avg_frame_rate = d.codec->framerate;
    // Copied after the encoder is open, since opening it fills in the extradata that belongs in
    // the file header.
    result = avcodec_parameters_from_context(d.stream->codecpar, d.codec);
    if (result < 0) return abandon("The video stream could not be set up: " + avError(result));

    d.frame->format = d.codec->pix_fmt;
    d.frame->width = width;
    d.frame->height = height;
    result = av_frame_get_buffer(d.frame, 0);
    if (result < 0) return abandon("Out of memory for a video frame.");
    d.scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                              nullptr, nullptr, nullptr);
    if (!d.scaler) return abandon("The colour conversion of the video is not available.");

    // "file:" keeps a name that looks like another protocol ("http:…") a plain file name.
    result = avio_open(&d.format->pb, ("file:" + d.temporary).c_str(), AVIO_FLAG_WRITE);
    if (result < 0) return abandon("The video file " + d.temporary + " could not be created: " + avError(result));
    result = avformat_write_header(d.format, nullptr);
    if (result < 0) return abandon("The video file could not be started: " + avError(result));
    d.headerWritten = true;
    return true;
}

bool VideoWriter::addFrame(const std::uint8_t* pixels, int stride, std::string* error) {
    Impl& d = *impl_;
    if (!recording()) return fail(error, "No video is being recorded.");
    // Four bytes a pixel: a width of 640 needs a stride of 2560. A longer stride is fine, as
    // padding or the odd column start() cut off; a negative one is refused.
    if (!pixels || stride < d.width * 4) return fail(error, "The frame is smaller than the video.");
    // The encoder may still hold the last picture's buffer; this gives the frame a buffer of its
    // own before it is overwritten.
    const int result = av_frame_make_writable(d.frame);
    if (result < 0) return fail(error, "Out of memory for a video frame.");
    const std::uint8_t* source[1] = {pixels};
    const int sourceStride[1] = {stride};
    sws_scale(d.scaler, source, sourceStride, 0, d.height, d.frame->data, d.frame->linesize);
    // Timestamps are counted in ticks of one frame: 0, 1, 2. The count rises only after encode()
    // succeeds.
    d.frame->pts = d.frames;
    if (!d.encode(d.frame, error)) return false;
    ++d.frames;
    return true;
}

bool VideoWriter::finish(std::string* error) {
    Impl& d = *impl_;
    if (!recording()) return fail(error, "No video is being recorded.");
    std::string why;
    bool ok = d.encode(nullptr, &why);
    if (ok) {
        const int result = av_write_trailer(d.format);
        if (result < 0) {
            ok = false;
            why = "The video file could not be completed: " + avError(result);
        }
    }
    // Closing writes out the buffered rest, so a full disk may show only here; hence it comes
    // before the rename and its result counts.
    if (ok && d.format->pb) {
        const int result = avio_closep(&d.format->pb);
        if (result < 0) {
            ok = false;
            why = "The video file could not be closed: " + avError(result);
        }
    }
    if (ok) {
        std::error_code code;
        fs::rename(d.temporary, d.target, code);
        if (code) {
            ok = false;
            why = "The video could not be saved as " + d.target + ": " + code.message();
        }
    }
    d.release(!ok);
    if (!ok) return fail(error, why);
    return true;
}

} // namespace qv
