#include "layout/ui/background_pictures.h"

#include "charts/ui/picture_file.h"
#include "layout/segy_picture.h"
#include "platform/file_names.h"

#include <cstring>

namespace qv {

bool ReadBackgroundPicture(const QString& path, QImage& picture, QString* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (path.toLower().contains(QStringLiteral(".sgy"))) {
        PixelPicture pixels;
        std::string why;
        if (!ReadSegyBitmap(nativeFileName(path), pixels, &why)) return fail(QString::fromStdString(why));
        picture = ToQImage(pixels);
        return true;
    }
    return ReadPictureFile(path, picture, error);
}

PixelPicture ToPixelPicture(const QImage& image) {
    if (image.isNull()) return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    PixelPicture p(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(&p.pixels[static_cast<std::size_t>(y) * p.width], argb.constScanLine(y), 4 * static_cast<std::size_t>(p.width));
    return p;
}

QImage ToQImage(const PixelPicture& picture) {
    if (picture.empty()) return {};
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), &picture.pixels[static_cast<std::size_t>(y) * picture.width],
                    4 * static_cast<std::size_t>(picture.width));
    return image;
}

} // namespace qv
