#include "common/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr char TemporarySuffix[] = ".tmpXXXXXX";
constexpr std::size_t RandomChars = 6; // the X of TemporarySuffix that mkstemp replaces

void setError(std::string* error, const std::string& what, const std::string& path) {
    if (error) *error = what + " " + path + ": " + std::strerror(errno);
}

/// The file a save lands in: `path` itself, or the end of the chain of symbolic links it names, so
/// that saving through a link updates its target instead of replacing the link by a file. False
/// (errno set) for a chain that loops or cannot be read.
bool resolveFinalLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return false;
        link.resize(static_cast<std::size_t>(n));
        // A relative link is relative to the folder that holds it.
        if (!link.empty() && link[0] != '/') {
            const auto slash = target.find_last_of('/');
            if (slash != std::string::npos) link = target.substr(0, slash + 1) + link;
        }
        target = std::move(link);
    }
    errno = ELOOP;
    return false;
}

bool writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size, std::string* error) {
    std::string target;
    if (!resolveFinalLinks(path, target)) {
        setError(error, "cannot follow the link", path);
        return false;
    }
    // A file that exists keeps the permission bits its owner gave it; a new one gets the ordinary
    // mode (the umask is process-wide, so it is not read here).
    mode_t mode = 0644;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) mode = old.st_mode & 07777;

    // Temporaries left by a save that was killed are found and removed by the next one.
    removeStaleTemporaries(target);
    std::string tmp = target + TemporarySuffix;
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        setError(error, "cannot create a temporary file beside", target);
        return false;
    }
    // The lock tells a save in progress from one whose process died: the system drops it with the
    // process, so removeStaleTemporaries never takes the file of a save still running.
    ::flock(fd, LOCK_EX);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            setError(error, "cannot write", tmp);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    ::fchmod(fd, mode);
    if (::fsync(fd) != 0) {
        setError(error, "cannot write", tmp);
        ::unlink(tmp.c_str());
        ::close(fd);
        return false;
    }
    // Renamed while still open and locked, so that no other save takes it for a stale one.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        setError(error, "cannot replace", target);
        ::unlink(tmp.c_str());
        ::close(fd);
        return false;
    }
    ::close(fd); // the data are on disk already (fsync above)
    return true;
}

} // namespace

int removeStaleTemporaries(const std::string& path) {
    std::string target;
    if (!resolveFinalLinks(path, target)) return 0;
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix = name + ".tmp";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string n = entry->d_name;
        if (n.size() != prefix.size() + RandomChars || n.compare(0, prefix.size(), prefix) != 0) continue;
        bool random = true;
        for (std::size_t i = prefix.size(); i < n.size(); ++i)
            random = random && ((n[i] >= 'a' && n[i] <= 'z') || (n[i] >= 'A' && n[i] <= 'Z') || (n[i] >= '0' && n[i] <= '9'));
        if (random) found.push_back(folder + "/" + n);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& tmp : found) {
        struct stat st {};
        if (::lstat(tmp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // A save in progress holds the lock; only a file nobody holds is left over.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(tmp.c_str()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    return writeBytes(path, bytes.data(), bytes.size(), error);
}

bool writeTextAtomically(const std::string& path, std::string_view text, std::string* error) {
    return writeBytes(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error);
}

std::string writeErrorReason(const std::string& error) {
    // The path may hold ": " itself; the system's words never do.
    const std::size_t colon = error.rfind(": ");
    return colon == std::string::npos ? error : error.substr(colon + 2);
}

namespace {

/// "1024 MB", "3.5 MB", "640 bytes".
std::string sizeText(std::uintmax_t bytes) {
    constexpr std::uintmax_t mb = std::uintmax_t(1) << 20;
    if (bytes < mb) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    char text[32];
    const double size = static_cast<double>(bytes) / static_cast<double>(mb);
    std::snprintf(text, sizeof text, size < 10.0 && bytes % mb != 0 ? "%.1f MB" : "%.0f MB", size);
    return text;
}

std::string typeRefusal(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    return "it is not a regular file";
}

std::string sizeRefusal(std::uintmax_t size, std::uintmax_t maxBytes) {
    return "it holds " + sizeText(size) + ", more than the " + sizeText(maxBytes) + " such a file can hold";
}

} // namespace

std::string fileReadRefusal(const std::string& path, std::uintmax_t maxBytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "there is no such file";
        return std::string("it cannot be reached (") + std::strerror(errno) + ")";
    }
    if (std::string why = typeRefusal(st.st_mode); !why.empty()) return why;
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        return sizeRefusal(static_cast<std::uintmax_t>(st.st_size), maxBytes);
    return {};
}

std::string readBoundedFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uintmax_t maxBytes) {
    bytes.clear();
    // A named pipe would block the open until someone writes to it, and a device such as /dev/zero
    // never ends: both are refused by their type before the open.
    if (std::string why = fileReadRefusal(path, maxBytes); !why.empty()) return why;
    // Without blocking, in case the name was given to another kind of file since; that one is
    // then refused by the type the open found.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string("it cannot be opened (") + std::strerror(errno) + ")";
    struct stat st {};
    std::string why = ::fstat(fd, &st) != 0 ? std::string("it cannot be opened (") + std::strerror(errno) + ")"
                                            : typeRefusal(st.st_mode);
    if (why.empty() && static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        why = sizeRefusal(static_cast<std::uintmax_t>(st.st_size), maxBytes);
    if (!why.empty()) {
        ::close(fd);
        return why;
    }
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::string("reading it fails (") + std::strerror(errno) + ")";
        } else if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            // A file that grows while it is read stops at the bound like one that was large already.
            why = "it grew past " + sizeText(maxBytes) + " while it was read, more than such a file can hold";
        } else {
            bytes.insert(bytes.end(), buf, buf + n);
            continue;
        }
        ::close(fd);
        bytes.clear();
        bytes.shrink_to_fit();
        return why;
    }
    ::close(fd);
    return {};
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error,
                   std::uintmax_t maxBytes) {
    const std::string why = readBoundedFile(path, bytes, maxBytes);
    if (why.empty()) return true;
    if (error) *error = "cannot read " + path + ": " + why;
    return false;
}

bool readSavedFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error,
                   std::uintmax_t maxBytes) {
    if (!readWholeFile(path, bytes, error, maxBytes)) return false;
    removeStaleTemporaries(path);
    return true;
}

} // namespace qv
