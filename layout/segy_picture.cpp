/*
 * Turns a seismic file into a grey picture in two stages that share only the small matrix of
 * averaged amplitudes in SegyTraces. The reading stage settles byte order, sample format and trace
 * layout in that order, since each depends on the one before, and only then reads samples into
 * bins. The drawing stage takes its grey scale from the sorted amplitudes and interpolates between
 * the matrix nodes. A refusal in the first stage stops the second and leaves the caller's output
 * as it was.
 */
#include "layout/segy_picture.h"

#include "common/atomic_file.h"
#include "view3d/trace_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qv {

namespace {

// The 3200-byte text header is followed by a 400-byte binary header, so trace data begins at 3600.
// Each trace is its own 240-byte header and then its samples.
constexpr std::int64_t TextHeaderSize = 3200;
constexpr std::int64_t FirstTrace = 3600;
constexpr std::int64_t TraceHeaderSize = 240;
constexpr int MaxTraces = 200;
constexpr int MaxSamples = 400;
constexpr int PictureSide = 200;

// Returning false lets a refusal be one return statement; a null `error` drops the text.
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

/// One value of the file's format from its bytes.
double decodeSample(const unsigned char* p, int format, bool swap) {
    // Format 3 reads two bytes and the others four, so these widths must agree with `sampleBytes`
    // in ReadSegyTraces. The copies by memcpy allow for any alignment of `p`.
    switch (format) {
    case 3: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return SwapBytesInt16(v, swap);
    }
    case 2: {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        return static_cast<std::int32_t>(SwapBytes32(w, swap));
    }
    // Formats 1 and 5 arrive here, the caller having refused the rest. A value that is not finite
    // becomes 0, because a single one would spoil the average of its whole bin.
    default: {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        const float f = FloatFromBits(IbmToIeeeFloat(w, swap, format == 1));
        return std::isfinite(f) ? f : 0.0;
    }
    }
}

} // namespace

bool ReadSegyTraces(const std::string& path, SegyTraces& out, std::string* error) {
    if (const std::string why = fileReadRefusal(path, MaxSegyFileBytes); !why.empty())
        return fail(error, "The file " + path + " cannot be read: " + why + ".");
    const auto fsPath = std::filesystem::u8path(path);
    std::error_code ec;
    const auto rawSize = std::filesystem::file_size(fsPath, ec);
    std::ifstream in(fsPath, std::ios::binary);
    if (ec || !in) return fail(error, "The file " + path + " cannot be read.");
    const auto size = static_cast<std::int64_t>(rawSize);
    if (size < FirstTrace) return fail(error, "The file " + path + " is not a SEG-Y file: it is shorter than its headers.");
    // A failed read leaves the stream failed, so later reads fail as well; callers give up at the
    // first false.
    auto readAt = [&](std::int64_t offset, void* to, std::size_t n) {
        in.seekg(offset);
        in.read(static_cast<char*>(to), static_cast<std::streamsize>(n));
        return static_cast<bool>(in);
    };

    // The byte order: a format code that makes no sense read little-endian means big-endian.
    std::int16_t format16 = 0;
    std::uint16_t headerSamples = 0;
    if (!readAt(TextHeaderSize + 24, &format16, 2) || !readAt(TextHeaderSize + 20, &headerSamples, 2))
        return fail(error, "The file " + path + " cannot be read.");
    // For example, format 5 stored big-endian is the bytes 00 05, which read little-endian give
    // 1280, so the file is swapped. The same flag then governs every header count and sample.
    const bool swap = format16 < 1 || format16 > 8;
    SwapBytesInt16(format16, swap);
    SwapBytesWord(headerSamples, swap);
    const int format = format16;
    if (format != 1 && format != 2 && format != 3 && format != 5)
        return fail(error, "The file " + path + " has samples of format " + std::to_string(format) +
                               "; only IBM and IEEE floats and 16- and 32-bit integers are read.");
    const int sampleBytes = format == 3 ? 2 : 4;

    // The layout of the traces. Writers often leave a stale count in every trace header, so the
    // binary header's count is tried first and holds when whole traces of it fill the file
    // exactly; otherwise the trace headers' own counts are followed, and hold only when they too
    // end exactly at the end of the file. Anything else would read headers as samples.
    const std::int64_t dataBytes = size - FirstTrace;
    const std::int64_t fixedStride = TraceHeaderSize + static_cast<std::int64_t>(headerSamples) * sampleBytes;
    // With 1000 samples of 4 bytes the stride is 240 + 4000 = 4240, and 424000 data bytes make
    // exactly 100 traces. A file without trace data also passes here, with zero traces, and is
    // refused by the trace count below.
    const bool fixed = headerSamples > 0 && dataBytes % fixedStride == 0;
    auto traceSamples = [&](std::int64_t start, int& n) {
        std::uint16_t count = 0;
        if (!readAt(start + 114, &count, 2)) return false;
        SwapBytesWord(count, swap);
        // When both counts are 0 the trace has no samples, and the check on `shortest` refuses the
        // file.
        n = count == 0 ? headerSamples : count;
        return true;
    };
    int nt = 0, shortest = 0;
    if (fixed) {
        // The product is checked in 64 bits before the trace count is narrowed to int.
        if (dataBytes / fixedStride * headerSamples > SegyMaxSamples)
            return fail(error, "The file " + path + " holds more than " + std::to_string(SegyMaxSamples) +
                                   " samples; it is too large for a picture.");
        nt = static_cast<int>(dataBytes / fixedStride);
        shortest = headerSamples;
    } else {
        std::int64_t start = FirstTrace, total = 0;
        // Each step advances by at least a trace header, so the walk ends. A last trace claiming
        // too many samples carries `start` past the end, and a tail shorter than a header leaves
        // it before the end; both differ from `size`.
        while (start + TraceHeaderSize <= size) {
            int n = 0;
            if (!traceSamples(start, n)) return fail(error, "The file " + path + " cannot be read.");
            total += n;
            if (total > SegyMaxSamples)
                return fail(error, "The file " + path + " holds more than " + std::to_string(SegyMaxSamples) +
                                       " samples; it is too large for a picture.");
            shortest = nt == 0 ? n : std::min(shortest, n);
            ++nt;
            start += TraceHeaderSize + static_cast<std::int64_t>(n) * sampleBytes;
        }
        if (start != size)
            return fail(error, "The traces of " + path + " do not fit its length of " + std::to_string(size) +
                                   " bytes: neither the binary header's " + std::to_string(headerSamples) +
                                   " samples per trace nor the sample counts of the trace headers.");
    }
    if (nt < 2) return fail(error, "The file " + path + " holds fewer than two traces; there is no section to draw.");
    if (shortest < 2) return fail(error, "The traces of " + path + " hold fewer than two samples; there is no section to draw.");

    // Then the samples, every trace cut to the shortest, averaged into bins when there are too
    // many. Bin indices are exact integer quotients.
    const int ns = shortest;
    const int outTraces = std::min(nt, MaxTraces), outSamples = std::min(ns, MaxSamples);
    // With 500 traces, traces 0 to 2 fall in bin 0, traces 3 and 4 in bin 1, and trace 499 in bin
    // 199. The product needs 64 bits because the trace count can reach millions.
    auto traceBin = [&](int j) { return nt > MaxTraces ? static_cast<int>(static_cast<std::int64_t>(j) * MaxTraces / nt) : j; };
    auto sampleBin = [&](int k) { return ns > MaxSamples ? static_cast<int>(static_cast<std::int64_t>(k) * MaxSamples / ns) : k; };
    // Bins can differ in size by one, so their members are counted before weighting. No bin stays
    // empty, as there are never more bins than items, and the divisions below are therefore
    // defined.
    std::vector<int> perTraceBin(outTraces, 0), perSampleBin(outSamples, 0);
    for (int j = 0; j < nt; ++j) ++perTraceBin[traceBin(j)];
    for (int k = 0; k < ns; ++k) ++perSampleBin[sampleBin(k)];
    std::vector<int> sampleBins(ns);
    std::vector<double> sampleWeights(ns);
    for (int k = 0; k < ns; ++k) {
        sampleBins[k] = sampleBin(k);
        // A sample is added with the product of its trace and sample weights, which makes each sum
        // the mean of its bin: 3 traces by 2 samples give each value 1/6.
        sampleWeights[k] = 1.0 / perSampleBin[sampleBins[k]];
    }
    SegyTraces result;
    result.traces.assign(outTraces, std::vector<double>(outSamples, 0.0));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(ns) * sampleBytes);
    std::int64_t start = FirstTrace;
    for (int j = 0; j < nt; ++j) {
        int n = headerSamples;
        // In the fixed layout the trace header is not consulted, since its count may be stale.
        // Otherwise the count is read again, because the first walk kept only the shortest.
        if ((!fixed && !traceSamples(start, n)) || !readAt(start + TraceHeaderSize, bytes.data(), bytes.size()))
            return fail(error, "The file " + path + " cannot be read.");
        // The step uses the trace's own count, not `ns`, so the cut-off tail of a longer trace is
        // skipped.
        start += TraceHeaderSize + static_cast<std::int64_t>(n) * sampleBytes;
        const int tb = traceBin(j);
        const double tw = 1.0 / perTraceBin[tb];
        std::vector<double>& row = result.traces[tb];
        for (int k = 0; k < ns; ++k)
            row[sampleBins[k]] += decodeSample(bytes.data() + static_cast<std::size_t>(k) * sampleBytes, format, swap) *
                                  tw * sampleWeights[k];
    }
    out = std::move(result);
    return true;
}

PixelPicture SegyTracePicture(const SegyTraces& t) {
    const int nt = static_cast<int>(t.traces.size());
    const int ns = nt > 0 ? static_cast<int>(t.traces[0].size()) : 0;
    if (nt < 2 || ns < 2) return {};
    arofdoubleM all;
    all.reserve(static_cast<std::size_t>(nt) * ns);
    for (const auto& trace : t.traces) all.insert(all.end(), trace.begin(), trace.begin() + ns);
    SortDoubles(all);
    const std::size_t n = all.size();
    // For 80000 values 1600 are left out at each end, so the limits are elements 1600 and 78399.
    // For 4 values nothing is left out.
    const auto p = static_cast<std::size_t>(std::lround(0.02 * static_cast<double>(n)));
    const double lo = all[p], hi = all[n - 1 - p];

    // 50 nodes have 49 intervals of 199 / 49 = 4 pixels, a side of 197. 400 nodes would give 0, so
    // the minimum of one pixel applies and the side is 400.
    auto perInterval = [](int nodes) { return std::max(1, (PictureSide - 1) / (nodes - 1)); };
    const int c = perInterval(nt), f = perInterval(ns);
    PixelPicture picture(c * (nt - 1) + 1, f * (ns - 1) + 1, OpaqueRgb(0, 0, 0));
    auto grey = [&](double v) {
        // Equal limits would divide by zero; such a picture is black throughout.
        if (hi == lo) return 0;
        return static_cast<int>(std::clamp(std::lround(255.0 * (v - lo) / (hi - lo)), 0L, 255L));
    };
    for (int j = 0; j + 1 < nt; ++j) {
        // Neighbouring intervals share a node, so an interval leaves its closing node to the next
        // one and only the last draws it. Each pixel is thus written once, with none left out at
        // the far edges.
        const int aEnd = j + 2 == nt ? c : c - 1;
        const auto& t0 = t.traces[j];
        const auto& t1 = t.traces[j + 1];
        for (int k = 0; k + 1 < ns; ++k) {
            const int bEnd = k + 2 == ns ? f : f - 1;
            for (int a = 0; a <= aEnd; ++a) {
                const double u = static_cast<double>(a) / c;
                for (int b = 0; b <= bEnd; ++b) {
                    const double w = static_cast<double>(b) / f;
                    const double v = (1 - u) * ((1 - w) * t0[k] + w * t0[k + 1]) + u * ((1 - w) * t1[k] + w * t1[k + 1]);
                    const int g = grey(v);
                    picture.at(j * c + a, k * f + b) = OpaqueRgb(g, g, g);
                }
            }
        }
    }
    return picture;
}

bool ReadSegyBitmap(const std::string& path, PixelPicture& out, std::string* error) {
    SegyTraces traces;
    if (!ReadSegyTraces(path, traces, error)) return false;
    out = SegyTracePicture(traces);
    return true;
}

} // namespace qv
