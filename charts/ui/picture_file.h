#pragma once

// A picture file read as a chart background: Windows metafiles refused, everything else by Qt's
// image readers, with a bound on the picture's size checked before its pixels are decoded. And
// pictures saved whole or not at all.

#include <QImage>
#include <QString>

namespace qv {

/// The largest picture side accepted as a background (pixels).
inline constexpr int MaxBackgroundSide = 16384;

/// Reads `path` by its contents. False with a message naming the file for a metafile (".emf",
/// ".wmf"), a picture too large or one that cannot be read; `picture` is then unchanged.
bool ReadPictureFile(const QString& path, QImage& picture, QString* error);

/// Encodes `picture` in `format` ("BMP", "PNG" ...) and writes it to `path` through a temporary
/// file, so a failed or killed save keeps the old file whole. False with the reason in `error`.
bool WritePictureFile(const QImage& picture, const QString& path, const char* format, QString* error);

} // namespace qv
