#pragma once

// Waiting for what another process does, without sleeping: the kernel wakes the waiter when a
// process ends (a process file descriptor becomes readable) or when something changes in a folder
// (inotify). Used by the tests and by the stand-in engines they start; Linux only, no Qt.

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

namespace qv::test {

/// A descriptor that becomes readable when process `pid` ends (also before it is reaped); -1 when
/// there is no such process.
inline int openProcessFd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

/// Milliseconds left until `end`, for poll (at least 0); -1 (no limit) when `limitMs` is negative.
inline int millisecondsLeft(std::chrono::steady_clock::time_point end, int limitMs) {
    if (limitMs < 0) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

/// Waits until process `pid` has ended, at most `limitMs` (negative: no limit). True when it has
/// ended or never existed.
inline bool waitForProcessEnd(pid_t pid, int limitMs) {
    const int fd = openProcessFd(pid);
    if (fd < 0) return errno == ESRCH;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs < 0 ? 0 : limitMs);
    int ready = 0;
    do {
        pollfd p{fd, POLLIN, 0};
        ready = ::poll(&p, 1, millisecondsLeft(end, limitMs));
    } while (ready < 0 && errno == EINTR);
    ::close(fd);
    return ready > 0;
}

/// Watches one folder for files created, moved in or out, written, closed or deleted.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, folder.c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_MODIFY |
                                    IN_CLOSE_WRITE);
    }
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    /// Readable when something changed since the last `drain`.
    int fd() const { return fd_; }
    /// Forgets the changes seen so far.
    void drain() {
        char events[4096];
        while (::read(fd_, events, sizeof events) > 0) {
        }
    }

    /// Waits until `done` holds, looking again after every change in the folder, at most `limitMs`
    /// (negative: no limit). A change between a look and the wait is not missed: the watch was
    /// set before the first look. Returns `done()`.
    bool waitUntil(const std::function<bool()>& done, int limitMs) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs < 0 ? 0 : limitMs);
        for (;;) {
            drain();
            if (done()) return true;
            const int left = millisecondsLeft(end, limitMs);
            if (left == 0) return done();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, left) < 0 && errno != EINTR) return done();
        }
    }

private:
    int fd_;
};

} // namespace qv::test
