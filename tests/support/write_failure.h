#pragma once

// A write that fails midway, as on a full disk: while a WriteFailureAfter is alive, no file of the
// process can grow past `bytes` (the write gets EFBIG instead of the signal that would end the
// process). Single-threaded tests only: the limit holds for the whole process.

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace qv::test {

class WriteFailureAfter {
public:
    explicit WriteFailureAfter(std::size_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~WriteFailureAfter() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    WriteFailureAfter(const WriteFailureAfter&) = delete;
    WriteFailureAfter& operator=(const WriteFailureAfter&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace qv::test
