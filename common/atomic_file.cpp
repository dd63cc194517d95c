#include "common/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {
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

    std::string tmp = target + ".tmpXXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        setError(error, "cannot create a temporary file beside", target);
        return false;
    }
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
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        setError(error, "cannot write", tmp);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        setError(error, "cannot replace", target);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    return writeBytes(path, bytes.data(), bytes.size(), error);
}

bool writeTextAtomically(const std::string& path, std::string_view text, std::string* error) {
    return writeBytes(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error);
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        setError(error, "cannot open", path);
        return false;
    }
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) {
        setError(error, "cannot read", path);
        return false;
    }
    return true;
}

} // namespace qv
