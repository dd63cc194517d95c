#pragma once

// A seismic section of a SEG-Y file (".sgy") as a grey picture to lay behind a model section or
// a plan: traces from left to right, samples from top to bottom, large sections averaged down to
// at most 200 traces of 400 samples, small ones enlarged to about 200 pixels by bilinear
// interpolation, the 2nd and 98th amplitude percentiles black and white.

#include "layout/pixel_picture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// The samples of a SEG-Y file's traces, every trace cut to the shortest one's length, averaged
/// down when there are more than `maxTraces` traces or more than `maxSamples` samples per trace.
struct SegyTraces {
    std::vector<std::vector<double>> traces;
};

/// The most samples a file may hold in all; larger files are refused before anything is read.
inline constexpr std::int64_t SegyMaxSamples = 50'000'000;
/// The largest SEG-Y file read. SegyMaxSamples samples of 4 bytes take 200 MB; with a 240-byte
/// header for every trace of at least 14 samples they fit within a gigabyte. A larger file holds
/// more samples than that, or millions of traces of fewer than 14 samples each.
inline constexpr std::uintmax_t MaxSegyFileBytes = std::uintmax_t(1) << 30;

/// Reads the traces of a SEG-Y file (read-only) and reduces them as `ReadSegyBitmap` does. Every
/// trace holds the binary header's sample count when traces of that count fill the file exactly;
/// otherwise each holds its trace header's count (0 meaning the binary header's), and these must
/// end exactly at the end of the file. False with a message naming the file when it is no
/// readable SEG-Y section: shorter than its headers, a sample format other than 1 (IBM float),
/// 2 (int32), 3 (int16) or 5 (IEEE float), traces that fit the file's length by neither count,
/// fewer than two traces or samples per trace, or more than SegyMaxSamples samples; and, by its
/// status before any open, no regular file or one larger than MaxSegyFileBytes. Samples that
/// are no finite number are read as 0.
bool ReadSegyTraces(const std::string& path, SegyTraces& out, std::string* error);

/// The grey picture of the traces (each a list of at least two samples of equal count, at least
/// two traces): pixels per trace and sample interval as many as keep each side within 200 (at
/// least one), values between nodes interpolated bilinearly, the 2nd percentile black and the
/// 98th white.
PixelPicture SegyTracePicture(const SegyTraces& traces);

/// `ReadSegyBitmap`: ReadSegyTraces, then SegyTracePicture. False with the message when the file
/// is refused (`out` unchanged).
bool ReadSegyBitmap(const std::string& path, PixelPicture& out, std::string* error);

} // namespace qv
