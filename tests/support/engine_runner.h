#pragma once

// Runs real jobs through the engine process: one quarvelin64 per runner, in a private temporary
// exchange folder, its standard output read line by line with the time each line arrived.
// Used by the engine accuracy tests and the forward benchmark (no GoogleTest in here).

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "common/job_file.h"
#include "tests/support/hang_limit.h"
#include "tests/support/os_wait.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sched.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::test {

/// One line of the engine's standard output and when it arrived.
struct EngineLine {
    std::chrono::steady_clock::time_point time;
    std::string text;
};

/// The result of one forward job: per datum the value of the job's data kind, and the job's
/// output lines.
struct EngineResult {
    std::vector<double> values;
    std::vector<EngineLine> lines;
    std::chrono::steady_clock::time_point handedOver;
    std::chrono::steady_clock::time_point finished;
    std::string errors; // standard error, when the engine ended instead of answering
};

/// The outcome of an inversion job: the last result file it handed over, and its output lines.
struct InversionResult {
    std::vector<std::uint8_t> bytes;
    std::vector<EngineLine> lines;
};

/// Which kernels the engine runs on: its own choice (AVX where the processor has it), or the
/// scalar ones forced through QUARVELIN_SCALAR_KERNELS=1 (exact inverse distances).
enum class KernelPath { Vector, Scalar };

inline const char* kernelPathName(KernelPath p) {
    return p == KernelPath::Scalar ? "Scalar" : "Vector";
}

class EngineRunner {
public:
    /// Starts `enginePath`; with `singleCore` the process may use one processor only, so its pool
    /// has one worker; `kernels` picks the kernel path (the variable is set or cleared for it, so
    /// the caller's environment does not choose).
    explicit EngineRunner(const std::string& enginePath, bool singleCore = false,
                          KernelPath kernels = KernelPath::Vector) {
        char pattern[] = "/tmp/qv_engine_run_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot create a temporary folder");
        folder_ = pattern;
        folderWatch_ = std::make_unique<FolderWatch>(folder_);
        lineEvents_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Everything the child needs is prepared here: between fork and exec it may only make
        // system calls (another thread may hold the allocator's lock).
        const std::string errPath = folder_ + "/err.txt";
        std::vector<std::string> envText;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "QUARVELIN_SCALAR_KERNELS=", 25) != 0) envText.emplace_back(*e);
        if (kernels == KernelPath::Scalar) envText.emplace_back("QUARVELIN_SCALAR_KERNELS=1");
        std::vector<char*> env;
        for (std::string& e : envText)
            env.push_back(e.data());
        env.push_back(nullptr);
        const char* const args[] = {"quarvelin64", "--folder", folder_.c_str(), nullptr};
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) throw std::runtime_error("cannot create a pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("cannot start the engine");
        if (pid_ == 0) {
            if (singleCore) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(static_cast<int>(::sched_getcpu() < 0 ? 0 : ::sched_getcpu()), &set);
                ::sched_setaffinity(0, sizeof set, &set);
            }
            ::dup2(pipeFds[1], STDOUT_FILENO);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            ::close(pipeFds[0]);
            ::execve(enginePath.c_str(), const_cast<char* const*>(args), env.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        reader_ = std::thread([this, fd = pipeFds[0]] { readLines(fd); });
    }

    ~EngineRunner() {
        stop();
        if (lineEvents_ >= 0) ::close(lineEvents_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    EngineRunner(const EngineRunner&) = delete;
    EngineRunner& operator=(const EngineRunner&) = delete;

    /// Hands the job over as the main program does (write "calc64.bi1", rename to "calc64.bin") and
    /// waits for "resp64.bin" or for the engine to end. Throws when it ends without a result.
    EngineResult run(const JobFile& job, std::chrono::seconds limit = kEngineJobLimit) {
        EngineResult result;
        const std::size_t firstLine = lineCount();
        const std::string response = folder_ + "/resp64.bin";
        std::vector<std::uint8_t> errorsBefore;
        readWholeFile(folder_ + "/err.txt", errorsBefore, nullptr);
        handOver(job);
        result.handedOver = std::chrono::steady_clock::now();
        // The engine renames its result into place before it prints the end line: an end without a
        // result is a refused job, reported at once rather than waited on until the limit.
        waitFor([&] { return std::filesystem::exists(response) || hasLine("[[endcalculation]", firstLine); },
                result.handedOver + limit, "result");
        if (!std::filesystem::exists(response)) {
            std::vector<std::uint8_t> errors;
            readWholeFile(folder_ + "/err.txt", errors, nullptr);
            throw std::runtime_error("the engine refused the job: " +
                                     std::string(errors.begin() + static_cast<std::ptrdiff_t>(
                                                                      std::min(errorsBefore.size(), errors.size())),
                                                 errors.end()));
        }
        result.finished = std::chrono::steady_clock::now();
        std::vector<std::uint8_t> bytes;
        std::string error;
        // The rename is atomic: once the name exists the file is whole.
        if (!readWholeFile(response, bytes, &error)) throw std::runtime_error(error);
        std::remove(response.c_str());
        DoubleReader r(bytes.data(), bytes.size());
        (void)r.readInt();
        (void)r.readInt();
        const bool joint = r.readBool();
        while (!r.atEnd()) {
            result.values.push_back(r.readDouble());
            if (joint) (void)r.readDouble();
        }
        waitForLine("[[endcalculation]", firstLine);
        std::lock_guard lock(mutex_);
        result.lines.assign(lines_.begin() + static_cast<std::ptrdiff_t>(firstLine), lines_.end());
        return result;
    }

    /// Hands an inversion job over and waits for its "[[endcalculation]"; `onLine` sees every
    /// output line of the job as it arrives, on the reader thread (a test may drop a stop file
    /// there). Every result is taken at its "[[mdupdate]" line; returns the last one, which the
    /// engine hands over before the end line. Throws when the engine ends or gives no end in time.
    InversionResult runInversion(const JobFile& job, std::function<void(const std::string&)> onLine = {},
                                 std::chrono::seconds limit = kEngineJobLimit) {
        const std::size_t firstLine = lineCount();
        {
            std::lock_guard lock(mutex_);
            onLine_ = std::move(onLine);
        }
        // The callback may refer to the caller's locals: it is dropped on every way out.
        struct Drop {
            EngineRunner& r;
            ~Drop() {
                std::lock_guard lock(r.mutex_);
                r.onLine_ = nullptr;
            }
        } drop{*this};
        {
            std::lock_guard lock(mutex_);
            lastResult_.clear();
        }
        handOver(job);
        waitFor([&] { return hasLine("[[endcalculation]", firstLine); }, std::chrono::steady_clock::now() + limit, "end");
        InversionResult result;
        std::lock_guard lock(mutex_);
        if (lastResult_.empty()) throw std::runtime_error("the engine handed over no result");
        result.bytes = std::move(lastResult_);
        result.lines.assign(lines_.begin() + static_cast<std::ptrdiff_t>(firstLine), lines_.end());
        return result;
    }

    /// Hands over a job the engine must refuse and waits for its "[[endcalculation]"; returns the
    /// error text the engine wrote for it. Throws when a result came instead.
    std::string runRefused(const JobFile& job, std::chrono::seconds limit = kEngineJobLimit) {
        const std::size_t firstLine = lineCount();
        std::vector<std::uint8_t> before;
        readWholeFile(folder_ + "/err.txt", before, nullptr);
        handOver(job);
        waitFor([&] { return hasLine("[[endcalculation]", firstLine); }, std::chrono::steady_clock::now() + limit, "end");
        if (std::filesystem::exists(folder_ + "/resp64.bin")) throw std::runtime_error("the engine answered the job");
        std::vector<std::uint8_t> after;
        readWholeFile(folder_ + "/err.txt", after, nullptr);
        return std::string(after.begin() + static_cast<std::ptrdiff_t>(std::min(before.size(), after.size())), after.end());
    }

    /// The exchange folder (the stop file goes there).
    const std::string& folder() const { return folder_; }

    /// Ends the engine through the quit file and returns its peak resident memory in kB. An
    /// engine that has not left after a hang's time is killed.
    long stop() {
        if (pid_ <= 0) return maxRssKb_;
        const std::string quit = folder_ + "/term.bin";
        writeFileAtomically(quit, {});
        if (!waitForProcessEnd(pid_, kHangLimitMs)) ::kill(pid_, SIGKILL);
        rusage usage{};
        int status = 0;
        ::wait4(pid_, &status, 0, &usage);
        pid_ = -1;
        maxRssKb_ = usage.ru_maxrss;
        if (reader_.joinable()) reader_.join();
        return maxRssKb_;
    }

private:
    // Writes the job as the main program does: "calc64.bi1", renamed "calc64.bin".
    void handOver(const JobFile& job) {
        const std::string job1 = folder_ + "/calc64.bi1", job2 = folder_ + "/calc64.bin";
        if (!writeFileAtomically(job1, encodeJob(job))) throw std::runtime_error("cannot write the job");
        std::rename(job1.c_str(), job2.c_str());
    }

    // Waits until `ready` holds; throws when the engine ends first or `end` passes. Woken by the
    // kernel: by a change in the exchange folder, a line from the reader thread, or the engine's end.
    template <class Ready> void waitFor(Ready&& ready, std::chrono::steady_clock::time_point end, const char* what) {
        const int engineEnd = openProcessFd(pid_);
        struct Close {
            int fd;
            ~Close() {
                if (fd >= 0) ::close(fd);
            }
        } closeEngineEnd{engineEnd};
        for (;;) {
            folderWatch_->drain();
            std::uint64_t lines = 0;
            while (::read(lineEvents_, &lines, sizeof lines) > 0) {
            }
            if (ready()) return;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                reader_.join();
                std::vector<std::uint8_t> bytes;
                readWholeFile(folder_ + "/err.txt", bytes, nullptr);
                throw std::runtime_error("the engine ended: " + std::string(bytes.begin(), bytes.end()));
            }
            const int left = millisecondsLeft(end, 0);
            if (left == 0) throw std::runtime_error(std::string("the engine gave no ") + what + " in time");
            pollfd wake[3] = {
                {folderWatch_->fd(), POLLIN, 0}, {lineEvents_, POLLIN, 0}, {engineEnd, POLLIN, 0}};
            ::poll(wake, engineEnd >= 0 ? 3 : 2, left);
        }
    }

    void readLines(int fd) {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            const auto now = std::chrono::steady_clock::now();
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                pending.erase(0, end + 1);
                std::lock_guard lock(mutex_);
                if (onLine_) onLine_(line);
                // Each iteration's result is taken as the main program takes it: the engine hands
                // the next one over only when the last one is gone.
                if (line.rfind("[[mdupdate]", 0) == 0) claimResult();
                lines_.push_back({now, std::move(line)});
                signalLine();
            }
        }
        ::close(fd);
        signalLine();
    }

    // Renames "resp64.bin" to a name of our own, keeps its bytes as the last result and deletes it.
    void claimResult() {
        const std::string response = folder_ + "/resp64.bin", own = folder_ + "/resp64.own";
        if (std::rename(response.c_str(), own.c_str()) != 0) return;
        lastResult_.clear();
        readWholeFile(own, lastResult_, nullptr);
        std::remove(own.c_str());
    }

    void signalLine() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(lineEvents_, &one, sizeof one);
    }

    std::size_t lineCount() {
        std::lock_guard lock(mutex_);
        return lines_.size();
    }

    bool hasLine(const std::string& text, std::size_t from) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = from; i < lines_.size(); ++i)
            if (lines_[i].text == text) return true;
        return false;
    }

    // Waits for the line as for a result: until it comes or the engine ends (an error).
    void waitForLine(const std::string& text, std::size_t from) {
        waitFor([&] { return hasLine(text, from); },
                std::chrono::steady_clock::now() + kEngineJobLimit, "end line");
    }

    std::string folder_;
    std::unique_ptr<FolderWatch> folderWatch_; // the exchange folder
    int lineEvents_ = -1;                      // counts lines (and the end of output) for waitFor
    pid_t pid_ = -1;
    long maxRssKb_ = 0;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<EngineLine> lines_;
    std::function<void(const std::string&)> onLine_; // guarded by mutex_
    std::vector<std::uint8_t> lastResult_;            // the last inversion result taken; guarded by mutex_
};

} // namespace qv::test
