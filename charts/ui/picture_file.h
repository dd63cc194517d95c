#pragma once

// A picture file read as a chart background: Windows metafiles refused, everything else by Qt's
// image readers, with a bound on the picture's size checked before its pixels are decoded. And
// pictures saved whole or not at all.

#include <QImage>
#include <QString>

#include <cstdint>

namespace qv {

/// The largest picture side accepted as a background (pixels).
inline constexpr int MaxBackgroundSide = 16384;

/// The largest picture file read: a picture of MaxBackgroundSide pixels a side at 4 bytes a pixel,
/// stored without compression, and a megabyte for its headers, palette and notes.
inline constexpr std::uintmax_t MaxPictureFileBytes =
    std::uintmax_t(4) * MaxBackgroundSide * MaxBackgroundSide + (std::uintmax_t(1) << 20);

/// Reads `path` by its contents. False with a message naming the file for a metafile (".emf",
/// ".wmf"), a picture too large or one that cannot be read, and, by its status before any open,
/// for no regular file or one larger than MaxPictureFileBytes; `picture` is then unchanged.
bool ReadPictureFile(const QString& path, QImage& picture, QString* error);

/// Encodes `picture` in `format` ("BMP", "PNG" ...) and writes it to `path` through a temporary
/// file, so a failed or killed save keeps the old file whole. False with the reason in `error`.
bool WritePictureFile(const QImage& picture, const QString& path, const char* format, QString* error);

} // namespace qv
