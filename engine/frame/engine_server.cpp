#include "engine/frame/engine_server.h"

#include "common/engine_lines.h"
#include "common/job_file.h"
#include "engine/frame/calculation.h"
#include "engine/frame/forward_finish.h"
#include "engine/frame/fp_traps.h"
#include "engine/frame/job_reader.h"
#include "engine/frame/kernels.h"
#include "engine/frame/messages.h"
#include "engine/frame/result_file.h"
#include "engine/frame/worker_pool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <new>
#include <stdexcept>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qv::engine {

namespace {

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

} // namespace

int ProcessorCount() {
    // The affinity set counts every processor the process may run on. A fixed cpu_set_t holds
    // 1024 of them and the call refuses it (EINVAL) on a kernel whose mask is larger, so the set
    // grows until the mask fits.
    const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
    int count = 0;
    for (long size = std::max(1024L, configured); size <= (1L << 22); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<int>(size));
        if (!set) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<int>(size));
        CPU_ZERO_S(bytes, set);
        const bool read = ::sched_getaffinity(0, bytes, set) == 0;
        const bool tooSmall = !read && errno == EINVAL;
        if (read) count = CPU_COUNT_S(bytes, set);
        CPU_FREE(set);
        if (!tooSmall) break;
    }
    if (count < 1) count = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    return count < 1 ? 1 : count;
}

bool TestAVX() {
    PrintStatus("AVX");
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx")) return false;
    alignas(64) float ones[16];
    for (float& v : ones) v = 1.0f;
    const float dot = DotAVX(16, ones, ones);
    return std::fabs(static_cast<double>(16.0f - dot)) < 0.01;
}

std::unique_ptr<WorkerPool> StartEngine(EngineState& s, const std::string& folder) {
    s.CoreCount = ProcessorCount();
    s.SolveWorkspaces.resize(static_cast<std::size_t>(s.CoreCount));
    // Workers get the main thread's floating-point traps explicitly rather than by inheritance.
    auto pool = std::make_unique<WorkerPool>(s.CoreCount, [](int) {
        UseAlternateSignalStack();
        EnableFloatingPointTraps();
    });
    s.Pool = pool.get();
    s.EngineFolder = folder;
    if (TestAVX()) PrintStatus("AVXyes");
    return pool;
}

void RunJob(EngineState& s, const std::string& path) {
    ReadCalcFile(s, path);
    if (s.JobMode == 0) {
        PrintStatus("ncores = " + std::to_string(s.CoreCount));
        std::this_thread::yield();
        AssembleSystem(s);
        SolveAllSources(s);
        FinishForwardData(s);
        // The largest allocations of the job go before the result is written; the next job
        // sizes them again.
        unfilledaroffloatM().swap(s.SystemMatrix);
        std::vector<double>().swap(s.ResidualMatrix);
        fpararoffloatM().swap(s.Solutions);
        HandOverForwardResult(s);
        pause(100);
        PrintLine(EndCalculationMessage);
    } else if (s.JobMode == 1) {
        RunInversion(s);
        PrintLine(EndCalculationMessage);
    }
}

void ForgetJobs(EngineState& s) {
    EngineState fresh;
    fresh.CoreCount = s.CoreCount;
    fresh.EngineFolder = std::move(s.EngineFolder);
    fresh.Pool = s.Pool;
    fresh.SolveWorkspaces.resize(s.SolveWorkspaces.size());
    s = std::move(fresh);
}

void FailJob(EngineState& s, const std::string& path, const std::string& error) {
    PrintErrorLine(error);
    // A job that could not even be read is still waiting; it would be read again at once.
    if (fileExists(path) && ::unlink(path.c_str()) != 0)
        throw std::runtime_error(error + " (and the job file cannot be deleted)");
    ForgetJobs(s);
    PrintLine(EndCalculationMessage);
}

void RunServer(EngineState& s) {
    const std::string job = s.EngineFolder + JobFileName;
    const std::string quit = s.EngineFolder + "term.bin";
    for (;;) {
        std::this_thread::yield();
        if (fileExists(job) && fileExists(job)) {
            try {
                RunJob(s, job);
            } catch (const std::bad_alloc&) {
                FailJob(s, job, std::string(EngineOutOfMemoryLine));
            } catch (const std::exception& e) {
                FailJob(s, job, e.what());
            }
            continue;
        }
        pause(100);
        if (fileExists(quit)) break;
    }
    ::unlink(quit.c_str());
}

} // namespace qv::engine
