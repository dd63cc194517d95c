#include "enginelink/work_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv {

namespace {

QString folderTemplate(const QString& parent) { return QDir(parent).filePath("quarvelin-XXXXXX"); }

} // namespace

WorkFolder::WorkFolder() : WorkFolder(defaultParent()) {}

WorkFolder::WorkFolder(const QString& parent) : dir_(folderTemplate(parent)) {
    // mkdtemp already creates 0700; set it again so a umask or an odd platform cannot widen it.
    if (dir_.isValid()) QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString WorkFolder::defaultParent() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QFileInfo info(runtime);
        if (info.isAbsolute() && info.isDir() && info.isWritable()) return info.absoluteFilePath();
    }
    return QDir::tempPath();
}

} // namespace qv
