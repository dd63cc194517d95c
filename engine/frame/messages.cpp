#include "engine/frame/messages.h"

#include "common/no_value.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sched.h>
#include <unistd.h>

namespace qv::engine {

namespace {

// One lock for both output streams. A plain flag rather than a mutex, because the fault handler
// takes it too (a mutex is not for signal handlers): its line then cannot land inside another
// thread's line on the shared pipe.
std::atomic_flag outputBusy = ATOMIC_FLAG_INIT;

class OutputLock {
public:
    OutputLock() {
        while (outputBusy.test_and_set(std::memory_order_acquire)) ::sched_yield();
    }
    ~OutputLock() { outputBusy.clear(std::memory_order_release); }
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
};

// write(2) may take a line in parts (a full pipe, a signal); the lock keeps the parts together.
void writeAll(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // the reader is gone; nothing sensible is left to do with the line
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeLine(int fd, std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line.append("\r\n");
    const OutputLock guard;
    writeAll(fd, line.data(), line.size());
}

std::string fixed(double x, int decimals) {
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return std::string(buf, 0); // unreachable for finite x within the buffer
    return std::string(buf, r.ptr);
}

} // namespace

std::string FormatNumber(double x, int digits, bool smallNumbers) {
    if (isNoValue(x)) return "*";
    if (!std::isfinite(x)) return fixed(x, 0);
    if (x == std::nearbyint(x)) return fixed(x == 0.0 ? 0.0 : x, 0); // no "-0"
    int extra = 0;
    if (smallNumbers) {
        const double lg = std::log10(std::fabs(x));
        extra = lg >= 0.0 ? 1 : static_cast<int>(std::ceil(-lg));
    }
    // Beyond 17 significant decimals there is nothing left to show; the cap keeps the text short
    // for absurdly small values.
    int decimals = digits + extra;
    if (decimals > 340) decimals = 340;
    if (decimals < 0) decimals = 0;
    return fixed(x, decimals);
}

void PrintLine(std::string_view text) { writeLine(STDOUT_FILENO, text); }

void PrintErrorLine(std::string_view text) { writeLine(STDERR_FILENO, text); }

void PrintErrorFromSignal(const char* text) noexcept {
    char line[256];
    std::size_t n = std::min(std::strlen(text), sizeof line - 2);
    std::memcpy(line, text, n);
    line[n++] = '\r';
    line[n++] = '\n';
    // Waits for a line being written by another thread, but not for ever: the faulting thread may
    // itself hold the lock. The lock is kept: the process ends right after this line, and no
    // other thread may begin a line that the end would cut.
    bool locked = false;
    for (long tries = 0; tries < 1000000 && !locked; ++tries) {
        locked = !outputBusy.test_and_set(std::memory_order_acquire);
        if (!locked) ::sched_yield();
    }
    writeAll(STDERR_FILENO, line, n);
}

void PrintStatus(std::string_view text) {
    std::string line("[[status]");
    line.append(text);
    PrintLine(line);
}

void PrintStep(double value) { PrintLine("[[step] " + FormatNumber(value, 0, true) + " "); }

std::string SourceStepLine(std::int64_t n, std::int64_t positions, bool iterativeSolver) {
    const double done = static_cast<double>(n + 1) / static_cast<double>(positions + 1);
    const double value = iterativeSolver ? done * 100.0 : done * 40.0 + 60.0;
    return "[[step] " + FormatNumber(value, 0, true) + " ";
}

std::string GroupProgressLine(std::string_view prefix, std::int64_t g, std::int64_t groups, std::int64_t n,
                              std::int64_t positions) {
    const double value = static_cast<double>(n + 1) * 100.0 / static_cast<double>(positions + 1);
    return "[[status]" + std::string(prefix) + " " + std::to_string(g) + "/" + std::to_string(groups) + " " +
           FormatNumber(value, 0, true) + "% ";
}

std::string SensitivityProgressLine(std::int64_t g, std::int64_t groups, std::int64_t n, std::int64_t total) {
    const double value = static_cast<double>(n) * 100.0 / static_cast<double>(total);
    return "[[status]Sensitivity matrix calculation " + std::to_string(g) + "/" + std::to_string(groups) + " " +
           FormatNumber(value, 0, true) + "% ";
}

std::string FactorStepLine(std::int64_t q) {
    return "[[step] " + FormatNumber(static_cast<double>(q) * 55.0 / 10.0 + 5.0, 0, true) + " ";
}

std::string FactorProgressLine(std::string_view prefix, std::int64_t q) {
    return "[[status]" + std::string(prefix) + " " +
           FormatNumber(static_cast<double>(q) * 95.0 / 10.0 + 5.0, 0, true) + "% ";
}

} // namespace qv::engine
