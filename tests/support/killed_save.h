#pragma once

// The temporaries an atomic save leaves beside its file: that of a save whose process was killed
// midway (its lock went with the process) and that of a save still running (its lock held).

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qv::test {

/// Starts a save of `target` in a child process the way an atomic save begins (a locked temporary
/// beside it, partly written) and kills the child there. The temporary's path; empty on failure.
inline std::string KilledSaveTemporary(const std::string& target) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    std::string tmp = target + ".tmpXXXXXX";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const int fd = ::mkstemp(tmp.data());
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(fd, "part", 4) != 4) ::_exit(1);
        // The name is as long as the pattern, so the parent knows how much to read.
        if (::write(pipeEnds[1], tmp.data(), tmp.size()) != static_cast<ssize_t>(tmp.size())) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(pipeEnds[1]);
    std::size_t got = 0;
    while (child > 0 && got < tmp.size()) {
        const ssize_t n = ::read(pipeEnds[0], tmp.data() + got, tmp.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(pipeEnds[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return got == tmp.size() ? tmp : std::string();
}

/// The temporary of a save of `target` that is still running in this process: locked while alive.
class RunningSaveTemporary {
public:
    explicit RunningSaveTemporary(const std::string& target) : path_(target + ".tmpXXXXXX") {
        fd_ = ::mkstemp(path_.data());
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~RunningSaveTemporary() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    RunningSaveTemporary(const RunningSaveTemporary&) = delete;
    RunningSaveTemporary& operator=(const RunningSaveTemporary&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace qv::test
