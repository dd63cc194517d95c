// SEG-Y sections as grey pictures: real files of both byte orders and of IEEE samples, damaged
// and unusable files, generated files of every sample format, reduction and clipping.
#include "layout/segy_picture.h"
#include "tests/support/mutation.h"
#include "tests/support/unreadable_files.h"
#include "view3d/trace_samples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string realData(const std::string& name) {
    // The environment variable wins over the QV_REALDATA_DIR macro, so the same binary can run
    // against another data folder; the files are expected in a "segy" folder below either one.
    const char* over = std::getenv("QV_REALDATA_DIR");
    return std::string(over ? over : QV_REALDATA_DIR) + "/segy/" + name;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class TempFile {
public:
    // The process id in the name keeps test processes running at the same time off each other's
    // files. Nothing is created here: the file first exists after write().
    explicit TempFile(const std::string& name)
        : path_((fs::temp_directory_path() / ("qv_segy_" + std::to_string(::getpid()) + "_" + name)).string()) {}
    ~TempFile() {
        // With an error code, remove() reports a failed removal without throwing, which matters in
        // a destructor.
        std::error_code ec;
        fs::remove(path_, ec);
    }
    void write(const std::vector<std::uint8_t>& bytes) const {
        // Each write replaces the whole content, so one TempFile serves many cases. A tail left
        // from a longer earlier case would change the file length that the sample counts are
        // checked against. The stream closes on return, before the file is read.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

/// A SEG-Y file written by hand: `format` 1, 2, 3 or 5, big- or little-endian, trace header
/// sample counts as given (0 leaves the binary header's count to be used).
struct SegyWriter {
    int format = 5;
    bool bigEndian = true;
    int headerSamples = 0;
    // The 3200-byte text header and the 400-byte binary header, all zero until begin() fills two
    // fields; traces are appended behind them.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(3600, 0);

    // Takes an offset into the file, while put32 takes a pointer. The swap for big-endian output
    // presumes a little-endian host.
    void put16(std::size_t at, std::uint16_t v) {
        if (bigEndian) v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
        std::memcpy(bytes.data() + at, &v, 2);
    }
    void put32(std::uint8_t* at, std::uint32_t v) {
        if (bigEndian) v = ByteSwap32(v);
        std::memcpy(at, &v, 4);
    }
    // Call this after the fields are set, since it copies them into the binary header: sample
    // count at offset 3220, format code at 3224. Setting a field later leaves the header as it
    // was.
    void begin() {
        put16(3220, static_cast<std::uint16_t>(headerSamples));
        put16(3224, static_cast<std::uint16_t>(format));
    }
    // Appends a 240-byte trace header and the samples. headerCount goes to trace bytes 115-116 and
    // is independent of samples.size(), which lets a test write headers that contradict the data.
    // The resize can move the buffer, so pointers into bytes taken before this call must not be
    // used after it.
    void trace(const std::vector<double>& samples, int headerCount) {
        const std::size_t at = bytes.size();
        const int size = format == 3 ? 2 : 4;
        bytes.resize(at + 240 + samples.size() * size, 0);
        put16(at + 114, static_cast<std::uint16_t>(headerCount));
        for (std::size_t k = 0; k < samples.size(); ++k) {
            std::uint8_t* p = bytes.data() + at + 240 + k * size;
            if (format == 3) {
                // The value goes through the signed type first, because converting a negative
                // double straight to an unsigned type is undefined. Samples must lie within
                // -32768..32767.
                std::uint16_t v = static_cast<std::uint16_t>(static_cast<std::int16_t>(samples[k]));
                if (bigEndian) v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
                std::memcpy(p, &v, 2);
            } else if (format == 2) {
                put32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(samples[k])));
            } else {
                // Every format other than 2 and 3 lands here and gets IEEE bits. For format 1 that
                // is right only for zero, so a caller wanting other IBM values must overwrite the
                // samples afterwards.
                put32(p, std::bit_cast<std::uint32_t>(static_cast<float>(samples[k])));
            }
        }
    }
};

/// A file of nt traces of ns samples, sample k of trace j being value(j, k).
std::vector<std::uint8_t> generated(int nt, int ns, int format, bool bigEndian,
                                    const std::function<double(int, int)>& value) {
    SegyWriter w;
    w.format = format;
    w.bigEndian = bigEndian;
    w.headerSamples = ns;
    w.begin();
    for (int j = 0; j < nt; ++j) {
        std::vector<double> s(ns);
        for (int k = 0; k < ns; ++k) s[k] = value(j, k);
        // Odd traces carry the true count and even ones 0, so each generated file mixes both kinds
        // of trace header.
        w.trace(s, j % 2 ? ns : 0);
    }
    return w.bytes;
}

// Only the lowest colour byte is read, which is enough for a grey pixel, where the colour channels
// are equal.
int grey(const PixelPicture& p, int x, int y) { return static_cast<int>(p.at(x, y) & 0xFF); }

// One file stands for the whole set: when small.sgy exists, the tests expect the other real files
// beside it.
bool haveRealData() { return fs::exists(realData("small.sgy")); }

TEST(SegyRealFiles, BothByteOrdersGiveTheSamePicture) {
    if (!haveRealData()) GTEST_SKIP() << "no real SEG-Y files";
    PixelPicture msb, lsb;
    std::string error;
    ASSERT_TRUE(ReadSegyBitmap(realData("small.sgy"), msb, &error)) << error;
    ASSERT_TRUE(ReadSegyBitmap(realData("small-lsb.sgy"), lsb, &error)) << error;
    // 24 gaps of 199 / 24 = 8 pixels plus one give 193 columns; 49 gaps of 199 / 49 = 4 plus one
    // give 197 rows.
    ASSERT_EQ(msb.width, 193);
    ASSERT_EQ(msb.height, 197);
    EXPECT_EQ(msb.pixels, lsb.pixels);
    // 25 traces at 8 pixels, 50 samples at 4; the samples are inline + crossline / 100 + k 1e-5.
    for (int k = 0; k < 50; ++k) {
        // Trace 0 holds about 1.20 and trace 24 about 5.24, the two ends of the grey scale. Trace
        // 5, at x = 40, holds about 2.20, and 255 * 1.00 / 4.04 rounds to 63. The k * 1e-5 part is
        // too small to change a grey level.
        EXPECT_EQ(grey(msb, 0, 4 * k), 0) << k;
        EXPECT_EQ(grey(msb, 192, 4 * k), 255) << k;
        EXPECT_EQ(grey(msb, 5 * 8, 4 * k), 63) << k;
    }
    SegyTraces t;
    ASSERT_TRUE(ReadSegyTraces(realData("small.sgy"), t, &error));
    // Five crosslines to an inline, by integer division: trace 7 has inline 1 + 7 / 5 = 2 and
    // crossline 20 + 7 % 5 = 22, so its samples start at 2.22.
    for (int j = 0; j < 25; ++j)
        for (int k = 0; k < 50; ++k)
            ASSERT_NEAR(t.traces[j][k], 1 + j / 5 + (20 + j % 5) / 100.0 + k * 1e-5, 1e-6) << j << " " << k;
}

// Guards against reading a file whose every trace header claims 462 samples (the binary header
// says 75) by those counts: headers would be read as samples.
TEST(SegyRealFiles, StaleTraceHeaderCountsGiveWayToTheBinaryHeader) {
    if (!haveRealData()) GTEST_SKIP() << "no real SEG-Y files";
    PixelPicture p;
    std::string error;
    ASSERT_TRUE(ReadSegyBitmap(realData("Format5msb.sgy"), p, &error)) << error;
    // The 414 traces are reduced to 200 columns. The 75 samples are not: 74 gaps of 199 / 74 = 2
    // pixels plus one give 149 rows, a height that depends on the count 75 having been used.
    EXPECT_EQ(p.width, 200);
    EXPECT_EQ(p.height, 149);

    // The first 100 traces, small enough to be read without averaging, against the big-endian
    // IEEE samples at their places in the standard layout. Every one of the 414 places 240 +
    // 75 x 4 bytes apart holds a trace header (the same stale count 462 at trace bytes 115-116
    // and the sample interval 4000 us at 117-118), and they fill the file exactly.
    const std::vector<std::uint8_t> whole = readBytes(realData("Format5msb.sgy"));
    constexpr int nt = 100, ns = 75, stride = 240 + 4 * ns;
    // Offset 3221 is the low byte of the big-endian sample count, enough for 75. These checks
    // establish the layout of the data first, so a failure here points at the file and not at the
    // reader.
    ASSERT_EQ(whole[3200 + 21], ns);
    ASSERT_EQ(whole.size(), 3600u + 414u * stride);
    auto bigEndian16 = [&](std::size_t at) { return whole[at] << 8 | whole[at + 1]; };
    // The high half is widened to unsigned before the shift; as an int, a value with its top bit
    // set would not fit.
    auto bigEndian32 = [&](std::size_t at) { return std::uint32_t(bigEndian16(at)) << 16 | std::uint32_t(bigEndian16(at + 2)); };
    for (int j = 0; j < 414; ++j) {
        ASSERT_EQ(bigEndian16(3600 + j * stride + 114), 462) << j;
        ASSERT_EQ(bigEndian16(3600 + j * stride + 116), 4000) << j;
    }
    TempFile file("first100.sgy");
    // The cut falls on a trace boundary, 3600 + 100 * 540 = 57600 bytes, so the shortened file
    // still fits 75 samples per trace exactly.
    file.write(std::vector<std::uint8_t>(whole.begin(), whole.begin() + 3600 + nt * stride));
    SegyTraces t;
    ASSERT_TRUE(ReadSegyTraces(file.path(), t, &error)) << error;
    ASSERT_EQ(t.traces.size(), static_cast<std::size_t>(nt));
    int nonZero = 0;
    for (int j = 0; j < nt; ++j) {
        ASSERT_EQ(t.traces[j].size(), static_cast<std::size_t>(ns));
        for (int k = 0; k < ns; ++k) {
            const double expected = std::bit_cast<float>(bigEndian32(3600 + j * stride + 240 + 4 * k));
            // Exact equality is right here, since widening a float to double loses nothing.
            ASSERT_EQ(t.traces[j][k], expected) << j << " " << k;
            nonZero += expected != 0.0;
        }
    }
    // Without this, a stretch of zero samples would let the comparison pass while proving little;
    // more than 3750 of the 7500 must be non-zero.
    EXPECT_GT(nonZero, nt * ns / 2);
}

TEST(SegyRealFiles, UnusableFilesGiveMessages) {
    if (!haveRealData()) GTEST_SKIP() << "no real SEG-Y files";
    for (const char* name : {"broken.sgy", "text.sgy", "delay-scalar.sgy"}) {
        // The 3 x 3 size is a marker: a refused file must leave the caller's picture as it was.
        PixelPicture p(3, 3);
        std::string error;
        EXPECT_FALSE(ReadSegyBitmap(realData(name), p, &error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_EQ(p.width, 3) << name;
    }
}

TEST(SegyRealFiles, SeededDamageGivesAPictureOrAMessage) {
    if (!haveRealData()) GTEST_SKIP() << "no real SEG-Y files";
    TempFile file("damaged.sgy");
    for (const char* name : {"small.sgy", "small-lsb.sgy", "Format5msb.sgy"}) {
        const auto bytes = readBytes(realData(name));
        // The generator restarts from the same seed for each file, so the name and the index i in
        // a failure message are enough to find the damage again.
        test::Mutator m(49);
        for (int i = 0; i < 120; ++i) {
            file.write(m.damage(bytes, false));
            PixelPicture p;
            std::string error;
            if (ReadSegyBitmap(file.path(), p, &error)) {
                // Damage may still leave a readable file, so the content is not checked, only the
                // bounds of any picture: at least 2 wide, at most 200 x 400, with a pixel buffer
                // matching its size.
                ASSERT_GE(p.width, 2) << name << " " << i;
                ASSERT_LE(p.width, 200) << name << " " << i;
                ASSERT_LE(p.height, 400) << name << " " << i;
                ASSERT_EQ(p.pixels.size(), static_cast<std::size_t>(p.width) * p.height);
            } else {
                ASSERT_FALSE(error.empty()) << name << " " << i;
            }
        }
    }
}

TEST(SegyGenerated, PictureSizesAndReduction) {
    TempFile file("gen.sgy");
    // A side of n points spans (n - 1) * (199 / (n - 1)) + 1 pixels in integer division while n is
    // at most 200: 50 gives 49 * 4 + 1 = 197, 40 gives 39 * 5 + 1 = 196. Longer sides are limited
    // to 200 columns and 400 rows.
    struct Case {
        int nt, ns, width, height;
    } cases[] = {{50, 100, 197, 199}, {1000, 1000, 200, 400}, {2, 2, 200, 200}, {300, 40, 200, 196}};
    for (const Case& c : cases) {
        file.write(generated(c.nt, c.ns, 5, true, [](int j, int k) { return j * 1000.0 + k; }));
        PixelPicture p;
        std::string error;
        ASSERT_TRUE(ReadSegyBitmap(file.path(), p, &error)) << error;
        EXPECT_EQ(p.width, c.width) << c.nt;
        EXPECT_EQ(p.height, c.height) << c.ns;
    }
    // 1000 x 1000 into 200 x 400 bins: each value the mean of its 5 traces and its 2 or 3 samples.
    file.write(generated(1000, 1000, 5, true, [](int j, int k) { return j * 1000.0 + k; }));
    SegyTraces t;
    std::string error;
    ASSERT_TRUE(ReadSegyTraces(file.path(), t, &error));
    ASSERT_EQ(t.traces.size(), 200u);
    ASSERT_EQ(t.traces[0].size(), 400u);
    for (int tb : {0, 17, 199})
        for (int sb : {0, 1, 2, 213, 399}) {
            double sum = 0.0;
            int n = 0;
            // Collects the samples falling into bin sb by integer division. Bin 0 gets k = 0, 1, 2
            // with mean 1; bin 1 gets 3 and 4 with mean 3.5.
            for (int k = 0; k < 1000; ++k)
                if (k * 400 / 1000 == sb) sum += k, ++n;
            // Bin tb averages traces 5 tb to 5 tb + 4, whose mean index is 5 tb + 2: bin 17 covers
            // traces 85 to 89, so its values start from 87000.
            const double expected = (5 * tb + 2) * 1000.0 + sum / n;
            EXPECT_NEAR(t.traces[tb][sb], expected, 1e-6 * expected + 0.1) << tb << " " << sb;
        }
}

TEST(SegyGenerated, EverySampleFormatAndByteOrderGivesTheSamePicture) {
    TempFile file("formats.sgy");
    // Whole numbers within -1000..1000 are exact as 16-bit and 32-bit integers and as floats, so
    // the pictures can be compared pixel for pixel.
    auto value = [](int j, int k) { return std::round(1000.0 * std::sin(j * 0.3) * std::cos(k * 0.2)); };
    PixelPicture reference;
    bool first = true;
    for (int format : {5, 3, 2})
        for (bool big : {true, false}) {
            file.write(generated(30, 60, format, big, value));
            PixelPicture p;
            std::string error;
            ASSERT_TRUE(ReadSegyBitmap(file.path(), p, &error)) << format << " " << error;
            // The first pass, format 5 big-endian, becomes the reference, and the five other
            // combinations are compared with it.
            if (first) reference = p, first = false;
            EXPECT_EQ(p.pixels, reference.pixels) << format << " " << big;
        }
    // Format 1 (IBM floats) from integers that IBM represents exactly: 2.0 as 41 20 00 00.
    SegyWriter w;
    w.format = 1;
    w.headerSamples = 3;
    w.begin();
    for (int j = 0; j < 3; ++j) {
        std::vector<double> s(3);
        w.trace(s, 3);
        // Overwrites the three zero samples just appended, the last 12 bytes. The pointer is taken
        // anew for each trace because trace() resizes the buffer.
        std::uint8_t* p = w.bytes.data() + w.bytes.size() - 12;
        // IBM reading: exponent byte 0x41 means 16^(65 - 64), the fraction 0x200000 / 2^24 is
        // 0.125, and 16 * 0.125 = 2. Read as IEEE the same bits are 10, so the test tells the two
        // formats apart.
        const std::uint32_t two = 0x41200000u;
        for (int k = 0; k < 3; ++k) w.put32(p + 4 * k, j == 0 ? 0u : two);
    }
    file.write(w.bytes);
    SegyTraces t;
    std::string error;
    ASSERT_TRUE(ReadSegyTraces(file.path(), t, &error)) << error;
    EXPECT_EQ(t.traces[0][1], 0.0);
    EXPECT_EQ(t.traces[2][2], 2.0);
}

TEST(SegyGenerated, TwoPercentAtEachEndClipped) {
    TempFile file("clip.sgy");
    // 10 traces x 50 samples = 500 values 0..499 in order: p = 10, lo = 10, hi = 489.
    file.write(generated(10, 50, 5, true, [](int j, int k) { return j * 50.0 + k; }));
    SegyTraces t;
    std::string error;
    ASSERT_TRUE(ReadSegyTraces(file.path(), t, &error));
    const PixelPicture p = SegyTracePicture(t);
    // Pixel steps between neighbouring traces and samples, 22 and 4; at multiples of them the
    // picture shows the sample itself and not a value between samples.
    const int c = 199 / 9, f = 199 / 49;
    int black = 0, white = 0;
    for (int j = 0; j < 10; ++j)
        for (int k = 0; k < 50; ++k) {
            const int g = grey(p, j * c, k * f);
            const double v = j * 50.0 + k;
            // The 479 is hi - lo = 489 - 10. For v = 250 this gives 255 * 240 / 479 = 127.8,
            // rounded to 128.
            const long expected = v <= 10 ? 0 : v >= 489 ? 255 : std::lround(255.0 * (v - 10) / 479.0);
            EXPECT_EQ(g, expected) << v;
            black += g == 0;
            white += g == 255;
        }
    // Black is exactly 0..10 and white exactly 489..499, because the nearest values inside already
    // round away from the ends: 11 gives 1 and 488 gives 254.
    EXPECT_EQ(black, 11);
    EXPECT_EQ(white, 11);
}

TEST(SegyGenerated, UnequalTracesAndBadLayouts) {
    TempFile file("odd.sgy");
    std::string error;
    SegyTraces t;
    {
        // The traces really hold 60, 50 and 80 samples, the first taking its count from the binary
        // header. All are cut to the shortest, 50.
        SegyWriter w;
        w.headerSamples = 60;
        w.begin();
        w.trace(std::vector<double>(60, 1.0), 0);
        w.trace(std::vector<double>(50, 2.0), 50);
        w.trace(std::vector<double>(80, 3.0), 80);
        file.write(w.bytes);
        ASSERT_TRUE(ReadSegyTraces(file.path(), t, &error)) << error;
        ASSERT_EQ(t.traces.size(), 3u);
        for (const auto& trace : t.traces) EXPECT_EQ(trace.size(), 50u);
    }
    // Each case starts from a fresh writer, and its function must set the fields before it calls
    // begin(). The last one writes no fields at all and cuts the file to less than its 3600 header
    // bytes.
    struct Bad {
        const char* what;
        std::function<void(SegyWriter&)> make;
    } bad[] = {
        {"format 4", [](SegyWriter& w) { w.format = 4, w.headerSamples = 9, w.begin(), w.trace(std::vector<double>(9), 0), w.trace(std::vector<double>(9), 0); }},
        {"one sample", [](SegyWriter& w) { w.headerSamples = 1, w.begin(); for (int i = 0; i < 80; ++i) w.trace({1.0}, 0); }},
        {"one trace", [](SegyWriter& w) { w.headerSamples = 90, w.begin(), w.trace(std::vector<double>(90), 0); }},
        {"past the end", [](SegyWriter& w) { w.headerSamples = 90, w.begin(), w.trace(std::vector<double>(90), 0), w.trace(std::vector<double>(90), 0), w.bytes.resize(w.bytes.size() - 4); }},
        {"bytes after the last trace", [](SegyWriter& w) { w.headerSamples = 90, w.begin(), w.trace(std::vector<double>(90), 0), w.trace(std::vector<double>(90), 0), w.bytes.resize(w.bytes.size() + 100); }},
        {"headers only", [](SegyWriter& w) { w.bytes.resize(3000); }},
    };
    for (const Bad& b : bad) {
        SegyWriter w;
        b.make(w);
        file.write(w.bytes);
        // Clearing the message keeps one case from passing on the text left by the case before it.
        error.clear();
        EXPECT_FALSE(ReadSegyTraces(file.path(), t, &error)) << b.what;
        EXPECT_FALSE(error.empty()) << b.what;
    }
    EXPECT_FALSE(ReadSegyTraces(file.path() + ".missing", t, &error));
}

// A SEG-Y file is chosen by the user as a background: a named pipe would hold the window at its
// open, a folder or a huge file must not be taken for one. Each is refused by its status, naming
// the file, before anything is read; a real section still reads.
TEST(SegyGenerated, OnlyRegularFilesWithinTheBoundAreRead) {
    const fs::path dir = fs::temp_directory_path() / ("qv_segy_" + std::to_string(::getpid()) + "_unreadable");
    fs::create_directories(dir);
    std::vector<test::UnreadableFile> files =
        test::makeUnreadableFiles(dir, ".sgy", MaxSegyFileBytes, "it holds 2048 MB, more than the 1024 MB such a file can hold");
    files.push_back({realData("small.sgy"), ""});
    for (const test::UnreadableFile& f : files) {
        SCOPED_TRACE(f.path);
        PixelPicture picture;
        std::string error;
        // An empty reason marks a file that must be read. The full message is then compared, so a
        // successful read must also leave the error text empty.
        EXPECT_EQ(ReadSegyBitmap(f.path, picture, &error), f.reason.empty());
        EXPECT_EQ(error, f.reason.empty() ? "" : "The file " + f.path + " cannot be read: " + f.reason + ".");
    }
    fs::remove_all(dir);
}

// Guards against sample counts taken from headers that contradict the file's length: the count
// that fits the file wins, the binary header's first; a file that fits neither is refused.
TEST(SegyGenerated, LyingSampleCountsGiveWayToTheOneThatFitsTheFile) {
    TempFile file("lying.sgy");
    struct Case {
        const char* what;
        int format;
        bool bigEndian;
        int binaryCount;
        std::vector<int> traceCounts; // as written into trace bytes 115-116, one per trace
        bool readable;
    } cases[] = {
        {"every trace header claims 12", 5, true, 8, {12, 12, 12, 12, 12, 12}, true},
        {"trace headers claim 0 and 200", 5, true, 8, {0, 200, 0, 200, 0, 200}, true},
        {"16-bit little-endian, trace headers one too many", 3, false, 8, {9, 9, 9, 9, 9, 9}, true},
        {"binary header claims 20, trace headers right", 5, true, 20, {8, 8, 8, 8, 8, 8}, true},
        {"no binary count, trace headers right", 2, false, 0, {8, 8, 8, 8, 8, 8}, true},
        {"both claim too many", 5, true, 10, {12, 12, 12, 12, 12, 12}, false},
        {"both claim too few", 5, true, 7, {7, 7, 7, 7, 7, 7}, false},
    };
    // Eight samples in every trace of the file; sample k of trace j is 100 j + k - 3.
    constexpr int written = 8;
    // Six traces of eight 4-byte samples take 6 * 272 = 1632 bytes after the file headers. A count
    // of 20 would need 320 bytes per trace, 10 needs 280 and 7 needs 268, and none of these
    // divides 1632.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SegyWriter w;
        w.format = c.format;
        w.bigEndian = c.bigEndian;
        w.headerSamples = c.binaryCount;
        w.begin();
        for (std::size_t j = 0; j < c.traceCounts.size(); ++j) {
            std::vector<double> s(written);
            // Starting at -3 covers the sign in the integer formats too, and since each value
            // tells its trace and sample, a read shifted into a header or a neighbouring trace
            // shows up.
            for (int k = 0; k < written; ++k) s[k] = 100.0 * static_cast<double>(j) + k - 3;
            w.trace(s, c.traceCounts[j]);
        }
        file.write(w.bytes);
        SegyTraces t;
        std::string error;
        if (!c.readable) {
            EXPECT_FALSE(ReadSegyTraces(file.path(), t, &error));
            // The wording is checked so that the refusal is known to come from the counts and not
            // from some other fault in the file.
            EXPECT_NE(error.find("do not fit"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(ReadSegyTraces(file.path(), t, &error)) << error;
        ASSERT_EQ(t.traces.size(), c.traceCounts.size());
        for (std::size_t j = 0; j < t.traces.size(); ++j) {
            ASSERT_EQ(t.traces[j].size(), static_cast<std::size_t>(written)) << j;
            for (int k = 0; k < written; ++k) EXPECT_EQ(t.traces[j][k], 100.0 * static_cast<double>(j) + k - 3) << j << " " << k;
        }
    }
}

} // namespace
} // namespace qv
