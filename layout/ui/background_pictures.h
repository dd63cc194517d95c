#pragma once

// Background pictures read by their file name: SEG-Y sections through the trace reader, Windows
// metafiles refused, everything else by Qt's image readers with a bound on the picture's size;
// and the pixel pictures of the background logic in and out of QImage.

#include "layout/pixel_picture.h"

#include <QImage>
#include <QString>

namespace qv {

/// Reads the picture `path` names: a name containing ".sgy" (any case) as a SEG-Y section, ".emf"
/// and ".wmf" refused, anything else by its contents (PNG, BMP, ...). False with a message naming
/// the file when it cannot be read; `picture` is then unchanged.
bool ReadBackgroundPicture(const QString& path, QImage& picture, QString* error);

PixelPicture ToPixelPicture(const QImage& image);
QImage ToQImage(const PixelPicture& picture);

} // namespace qv
