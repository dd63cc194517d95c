#include "enginelink/work_folder.h"

#include "platform/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

constexpr std::string_view FolderPrefix = "quarvelin-";
// QTemporaryDir fills the template's six X.
constexpr std::size_t FolderNameLength = FolderPrefix.size() + 6;
constexpr std::string_view RunLockSuffix = ".run";
constexpr std::string_view NewRunLockSuffix = ".run.new";
// A new folder whose lock name a dead run's lock still has is given up for another name: a start
// sweeping that lock would remove the folder of that name.
constexpr int FolderAttempts = 8;

QString folderTemplate(const QString& parent) {
    return QDir(parent).filePath(QString::fromLatin1(FolderPrefix) + "XXXXXX");
}

/// The names in the open folder `fd`, without "." and "..". Takes `fd` over (closes it).
std::vector<std::string> folderEntries(int fd) {
    std::vector<std::string> names;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

/// Removes the folder `name` of the open folder `parentFd` with everything in it. A symbolic link
/// is removed as a link; every step opens relative to its folder without following links, so even a
/// folder swapped for a link meanwhile leads nowhere else. False when something stayed.
bool removeTree(int parentFd, const char* name) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = true;
    const int listFd = ::dup(fd);
    for (const std::string& entry : listFd < 0 ? std::vector<std::string>{} : folderEntries(listFd)) {
        struct stat info {};
        if (::fstatat(fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            removed = false;
            continue;
        }
        removed = (S_ISDIR(info.st_mode) ? removeTree(fd, entry.c_str()) : ::unlinkat(fd, entry.c_str(), 0) == 0) &&
                  removed;
    }
    ::close(fd);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 && removed;
}

/// Takes the run lock `lockName` in the open folder `parentFd`: the descriptor that holds it, or -1.
/// The lock is locked before it appears under its name, so that a start sweeping meanwhile never
/// finds it free, and it is linked there, not renamed, so that it never takes the place of a dead
/// run's lock of the same name. `nameTaken` tells that such a lock is in the way.
int takeRunLock(int parentFd, const std::string& lockName, bool& nameTaken) {
    const std::string fresh = lockName.substr(0, lockName.size() - RunLockSuffix.size()) + std::string(NewRunLockSuffix);
    int fd = ::openat(parentFd, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const bool held =
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::linkat(parentFd, fresh.c_str(), parentFd, lockName.c_str(), 0) == 0;
        ::unlinkat(parentFd, fresh.c_str(), 0);
        if (!held) {
            ::close(fd);
            fd = -1;
        }
    }
    struct stat info {};
    nameTaken = fd < 0 && ::fstatat(parentFd, lockName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    return fd;
}

} // namespace

WorkFolder::WorkFolder() : WorkFolder(defaultParent()) {}

WorkFolder::WorkFolder(const QString& parent) : dir_(folderTemplate(parent)) {
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int attempt = 0;; ++attempt) {
        if (!dir_.isValid()) {
            error_ = dir_.errorString();
            break;
        }
        // mkdtemp already creates 0700; set it again so a umask or an odd platform cannot widen it.
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const std::string lockName = QFile::encodeName(QFileInfo(dir_.path()).fileName()).toStdString() +
                                     std::string(RunLockSuffix);
        bool nameTaken = false;
        // Without a lock (a folder where no lock can be made) the folder still serves the run; a
        // later start just cannot tell that it is over and leaves it.
        if (parentFd >= 0) runLock_ = takeRunLock(parentFd, lockName, nameTaken);
        if (!nameTaken) {
            if (runLock_ >= 0) runLockPath_ = QDir(parent).filePath(QFile::decodeName(lockName.c_str()));
            break;
        }
        if (attempt + 1 == FolderAttempts) {
            dir_.remove();
            error_ = "no free name for a work folder in " + parent;
            break;
        }
        dir_ = QTemporaryDir(folderTemplate(parent));
    }
    if (parentFd >= 0) ::close(parentFd);
}

WorkFolder::~WorkFolder() {
    if (runLock_ < 0) return;
    // The lock goes after the folder and only once the folder is gone: what stays is left to the
    // next start's sweep, which must find the lock beside it.
    if (dir_.remove()) QFile::remove(runLockPath_);
    ::close(runLock_);
}

QString WorkFolder::defaultParent() {
    const QString runtime = environmentFolder("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QFileInfo info(runtime);
        if (info.isDir() && info.isWritable()) return info.absoluteFilePath();
    }
    return temporaryFolder();
}

void WorkFolder::RemoveStaleFolders(const QString& parent) {
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return;
    const int listFd = ::dup(parentFd);
    for (const std::string& name : listFd < 0 ? std::vector<std::string>{} : folderEntries(listFd)) {
        if (name.size() != FolderNameLength + RunLockSuffix.size() || !name.starts_with(FolderPrefix) ||
            !name.ends_with(RunLockSuffix))
            continue;
        const std::string folder = name.substr(0, FolderNameLength);
        // Non-blocking, so that a pipe in the lock's place cannot hold up the start.
        const int lockFd = ::openat(parentFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (lockFd < 0) continue;
        // The temporary folder is shared with other users: only this user's lock counts. The lock
        // must be free and still under its name: one that another sweeping start removed after it
        // was opened here says nothing about a folder of that name made since.
        struct stat lockInfo {}, named {};
        if (::fstat(lockFd, &lockInfo) == 0 && S_ISREG(lockInfo.st_mode) && lockInfo.st_uid == ::getuid() &&
            ::flock(lockFd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == lockInfo.st_dev &&
            named.st_ino == lockInfo.st_ino) {
            struct stat info {};
            const bool gone = ::fstatat(parentFd, folder.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
                                  ? errno == ENOENT
                                  : S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && removeTree(parentFd, folder.c_str());
            // Held while the folder goes, so that no other start works on it at the same time.
            if (gone) ::unlinkat(parentFd, name.c_str(), 0);
        }
        ::close(lockFd);
    }
    ::close(parentFd);
}

} // namespace qv
