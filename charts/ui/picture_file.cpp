/*
 * Loads chart background pictures and saves pictures, with memory buffers between Qt's image code
 * and the disk in both directions. A read passes a suffix test, a bounded byte read, a size check
 * and the decoding in that order, and the caller's picture is assigned only after the last of
 * them. Both functions return false on failure and fill the error text if one was given.
 */
#include "charts/ui/picture_file.h"

#include "common/atomic_file.h"
#include "platform/file_names.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace qv {

bool ReadPictureFile(const QString& path, QImage& picture, QString* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QString shown = shownFileName(path);
    if (suffix == QLatin1String("emf") || suffix == QLatin1String("wmf"))
        return fail(QStringLiteral("Windows metafiles cannot be shown: %1. Convert the picture to PNG or BMP.").arg(shown));
    // Read here by the name's bytes: Qt's reader would open the file by another name.
    std::vector<std::uint8_t> file;
    if (const std::string why = readBoundedFile(nativeFileName(path), file, MaxPictureFileBytes); !why.empty())
        return fail(QStringLiteral("The picture %1 cannot be read: %2.").arg(shown, QString::fromStdString(why)));
    // fromRawData makes no copy, so the vector must stay alive and unchanged for as long as the
    // buffer and the reader are used.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLatin1());
    // A format that cannot tell its size before decoding gives an invalid size here, and the side
    // limit is then not applied.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > MaxBackgroundSide || size.height() > MaxBackgroundSide))
        return fail(QStringLiteral("The picture %1 is too large (%2 x %3 pixels).").arg(shown).arg(size.width()).arg(size.height()));
    QImage read = reader.read();
    if (read.isNull()) return fail(QStringLiteral("The picture %1 cannot be read: %2").arg(shown, reader.errorString()));
    removeStaleTemporaries(nativeFileName(path));
    picture = std::move(read);
    return true;
}

bool WritePictureFile(const QImage& picture, const QString& path, const char* format, QString* error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding into memory first means that an unsupported format fails before the target file is
    // touched.
    if (!picture.save(&buffer, format)) {
        if (error) *error = QStringLiteral("The picture could not be encoded as %1.").arg(QString::fromLatin1(format));
        return false;
    }
    std::string why;
    if (writeFileAtomically(nativeFileName(path), std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                            &why))
        return true;
    if (error) *error = QString::fromStdString(why);
    return false;
}

} // namespace qv
