// Runs the real engine process in temporary folders: guards its start-up lines, the job-before-quit
// order of the polling loop, the reading and deleting of jobs, and that damaged, inconsistent or
// out-of-range jobs are refused with an error line naming the item instead of a crash, a trap or a
// wrong result, while the engine goes on serving.
#include "common/atomic_file.h"
#include "common/job_file.h"
#include "small_jobs.h"
#include "tests/support/hang_limit.h"
#include "tests/support/os_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for `done`, a condition on the files in `folder`, looking again whenever they change; the
// limit only turns a hang into a failure (tests/support/hang_limit.h).
bool waitFor(const fs::path& folder, const std::function<bool()>& done) {
    test::FolderWatch watch(folder.string());
    return watch.waitUntil(done, test::kHangLimitMs);
}

const std::string StartLines = [] {
    __builtin_cpu_init();
    return std::string("[[status]AVX\r\n") + (__builtin_cpu_supports("avx") ? "[[status]AVXyes\r\n" : "");
}();

class EngineProcess : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qv_engine_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(folder_);
    }

    // Standard output and standard error go to files beside the exchange folder's files. The
    // exchange folder is the test's folder, given by --folder or as the current directory, or
    // `otherFolder` when set.
    void start(bool viaFolderOption = true, const fs::path& otherFolder = {}) {
        const fs::path exchange = otherFolder.empty() ? folder_ : otherFolder;
        // Made before the fork: the child of a process with threads only calls what is safe there.
        cpu_set_t* affinity = nullptr;
        std::size_t affinityBytes = 0;
        if (!processors_.empty()) {
            affinity = CPU_ALLOC(processors_.back() + 1);
            affinityBytes = CPU_ALLOC_SIZE(processors_.back() + 1);
            CPU_ZERO_S(affinityBytes, affinity);
            for (int cpu : processors_) CPU_SET_S(static_cast<std::size_t>(cpu), affinityBytes, affinity);
        }
        pid_ = ::fork();
        if (pid_ != 0 && affinity) CPU_FREE(affinity);
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            // The engine inherits the affinity through exec, as under taskset.
            if (affinity && ::sched_setaffinity(0, affinityBytes, affinity) != 0) ::_exit(126);
            const int out = ::open((folder_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open((folder_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            if (viaFolderOption) {
                ::execl(QV_ENGINE_PATH, "quarvelin64", "--folder", exchange.c_str(), static_cast<char*>(nullptr));
            } else if (::chdir(folder_.c_str()) == 0) {
                ::execl(QV_ENGINE_PATH, "quarvelin64", static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
    }

    // The exit status, or -1 when the engine did not end within `limitMs` (0: has it ended now?).
    int waitForExit(int limitMs = test::kHangLimitMs) {
        if (!test::waitForProcessEnd(pid_, limitMs)) return -1;
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    void put(const char* name, const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(writeFileAtomically((folder_ / name).string(), bytes));
    }
    bool has(const char* name) const { return fs::exists(folder_ / name); }
    std::string out() const { return readText(folder_ / "out.txt"); }
    std::string err() const { return readText(folder_ / "err.txt"); }

    fs::path folder_;
    pid_t pid_ = -1;
    std::vector<int> processors_; // the engine's affinity when not empty
};

std::vector<std::uint8_t> forwardJob(std::int32_t windowLevel = 0) {
    JobFile job = test::smallForwardJob();
    job.windowLevel = windowLevel;
    return encodeJob(job);
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

const std::string EndLine = "[[endcalculation]\r\n";

TEST_F(EngineProcess, AnnouncesTheVectorUnitAndQuitsOnTheQuitFile) {
    start(false); // exchange folder = current directory
    ASSERT_TRUE(waitFor(folder_, [&] { return out() == StartLines; })) << out();
    // Having said all it says at start, the engine waits for work (the next test hands it some).
    EXPECT_EQ(waitForExit(0), -1) << "the engine must wait for work";
    put("term.bin", {});
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_FALSE(has("term.bin"));
    EXPECT_EQ(out(), StartLines);
    EXPECT_EQ(err(), "");
}

TEST_F(EngineProcess, MissingExchangeFolderIsAnError) {
    start(true, folder_ / "absent");
    EXPECT_EQ(waitForExit(), 2);
    EXPECT_NE(err().find("Exchange folder not found"), std::string::npos) << err();
}

TEST_F(EngineProcess, WaitingJobRunsBeforeTheQuitRequest) {
    put("calc64.bin", forwardJob());
    put("term.bin", {});
    start();
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_FALSE(has("calc64.bin"));
    EXPECT_FALSE(has("term.bin"));
    EXPECT_TRUE(has("resp64.bin")); // answered before the engine quit
    EXPECT_EQ(out().rfind("[[status]Data preparation \r\n", StartLines.size()), StartLines.size()) << out();
    EXPECT_EQ(out().substr(out().size() - EndLine.size()), EndLine);
    EXPECT_EQ(err(), "");
}

TEST_F(EngineProcess, JobHandedOverWhileIdleIsReadAndDeleted) {
    start();
    ASSERT_TRUE(waitFor(folder_, [&] { return out() == StartLines; }));
    put("calc64.bi1", forwardJob());
    fs::rename(folder_ / "calc64.bi1", folder_ / "calc64.bin");
    ASSERT_TRUE(waitFor(folder_, [&] { return countOf(out(), EndLine) == 1; })) << out();
    EXPECT_FALSE(has("calc64.bin"));
    ASSERT_TRUE(has("resp64.bin"));
    fs::remove(folder_ / "resp64.bin");
    // The engine stays for the next job; this one builds its windows on the worker pool.
    put("calc64.bin", forwardJob(2));
    ASSERT_TRUE(waitFor(folder_, [&] { return countOf(out(), EndLine) == 2; })) << out();
    EXPECT_TRUE(has("resp64.bin"));
    put("term.bin", {});
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(err(), "");
}

// The step lines of the sources come from the counter taken from 0: three current electrodes
// (L = 3) give 25, 50, 75 with the iterative solver and 70, 80, 90 after the factorisation's 5 .. 60
// with the direct one, in whatever order the workers finish.
TEST_F(EngineProcess, SourceStepsCountFromTheFirstFinishedPosition) {
    start();
    ASSERT_TRUE(waitFor(folder_, [&] { return out() == StartLines; }));
    for (const bool iterative : {true, false}) {
        SCOPED_TRACE(iterative ? "iterative" : "direct");
        const std::size_t from = out().size();
        JobFile job = test::smallForwardJob();
        job.iterativeSolver = iterative;
        put("calc64.bin", encodeJob(job));
        ASSERT_TRUE(waitFor(folder_, [&] { return countOf(out().substr(from), EndLine) == 1; })) << out();
        fs::remove(folder_ / "resp64.bin");
        std::multiset<double> sources;
        std::istringstream lines(out().substr(from));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("[[step] ", 0) != 0) continue;
            const double v = std::stod(line.substr(8));
            if (iterative ? v > 0.0 : v > 60.0) sources.insert(v);
        }
        EXPECT_EQ(sources, (iterative ? std::multiset<double>{25, 50, 75} : std::multiset<double>{70, 80, 90}));
    }
    put("term.bin", {});
    EXPECT_EQ(waitForExit(), 0);
}

// The ends of the resistivity range the job reader takes are values the engine computes with: a
// model of cells at both ends, side by side, is answered with finite responses and without a trap.
TEST_F(EngineProcess, ResistivitiesAtTheEndsOfTheAcceptedRangeCompute) {
    start();
    ASSERT_TRUE(waitFor(folder_, [&] { return out() == StartLines; }));
    JobFile job = test::smallForwardJob();
    for (std::size_t i = 0; i < job.resistivityModel.size(); ++i)
        for (std::size_t j = 0; j < job.resistivityModel[i].size(); ++j)
            for (std::size_t k = 0; k < job.resistivityModel[i][j].size(); ++k)
                job.resistivityModel[i][j][k] = (i + j + k) % 2 ? JobResistivityMax : JobResistivityMin;
    // The direct solver's band assembly and the iterative solver's rows.
    for (std::size_t answered = 1; answered <= 2; ++answered) {
        job.iterativeSolver = answered == 2;
        put("calc64.bin", encodeJob(job));
        ASSERT_TRUE(waitFor(folder_, [&] { return countOf(out(), EndLine) == answered; })) << out();
        EXPECT_EQ(err(), "");
        ASSERT_TRUE(has("resp64.bin"));
        fs::remove(folder_ / "resp64.bin");
    }
    put("term.bin", {});
    EXPECT_EQ(waitForExit(), 0);
}

// One engine takes every bad job in turn: each is refused with an error line that names what is
// wrong, ends with "[[endcalculation]" and no result, and the good job after it is answered.
TEST_F(EngineProcess, BadJobsAreRefusedAndTheEngineServesOn) {
    const auto good = forwardJob();
    auto spoiled = [](void (*spoil)(JobFile&)) {
        JobFile job = test::smallForwardJob();
        spoil(job);
        return encodeJob(job);
    };
    auto spoiledInversion = [](void (*spoil)(JobFile&)) {
        JobFile job = test::smallInversionJob();
        spoil(job);
        return encodeJob(job);
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message; // a part of the error line
    };
    const Case cases[] = {
        {"empty", {}, "Engine job refused"},
        {"cut inside the header", {good.begin(), good.begin() + 37}, "Engine job refused"},
        {"cut in half", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}, "Engine job refused"},
        {"last item missing", {good.begin(), good.end() - 8}, "Engine job refused"},
        {"node number out of range", spoiled([](JobFile& j) { j.electrodes[1].nodeWeights[0].re = 1e6; }), "node number"},
        // Under the engine's floating-point traps a NaN must still end in a refusal, not a trap.
        {"node number not a number", spoiled([](JobFile& j) { j.electrodes[1].nodeWeights[0].re = std::nan(""); }),
         "node number"},
        {"no usable current electrode", spoiled([](JobFile& j) {
             for (auto& e : j.electrodes) e.remote = 1;
         }), "no current electrode"},
        {"job mode 2", spoiled([](JobFile& j) { j.jobMode = 2; }), "job mode 2"},
        {"resistivity not a number", spoiled([](JobFile& j) { j.resistivityModel[1][0][1] = std::nan(""); }),
         "resistivity of model cell (1, 0, 1)"},
        {"resistivity infinite", spoiled([](JobFile& j) { j.resistivityModel[0][1][0] = HUGE_VAL; }),
         "resistivity of model cell (0, 1, 0)"},
        {"resistivity the no-value marker", spoiled([](JobFile& j) { j.resistivityModel[1][1][1] = NoValue; }),
         "resistivity of model cell (1, 1, 1)"},
        {"resistivity zero", spoiled([](JobFile& j) { j.resistivityModel[0][0][0] = 0.0; }),
         "resistivity of model cell (0, 0, 0)"},
        {"geometric factor not a number", spoiled([](JobFile& j) { j.sources[0].data[1].geometricFactor = std::nan(""); }),
         "source 0: datum 1: the geometric factor"},
        {"geometric factor infinite", spoiled([](JobFile& j) { j.sources[1].data[0].geometricFactor = -HUGE_VAL; }),
         "source 1: datum 0: the geometric factor"},
        {"weight not a number", spoiled([](JobFile& j) { j.sources[0].data[0].weight = std::nan(""); }),
         "source 0: datum 0: the weight"},
        // Once the end of the engine on a floating-point trap: an overflow in the assembly, the
        // square root of a weight in the first iteration.
        {"resistivity 1e300", spoiled([](JobFile& j) { j.resistivityModel[1][1][0] = 1e300; }),
         "resistivity of model cell (1, 1, 0) (1e+300) is outside"},
        {"every weight negative", spoiledInversion([](JobFile& j) {
             for (auto& src : j.sources)
                 for (auto& d : src.data) d.weight = -1.0;
         }), "the weight (-1) is outside"},
        {"tolerance not a number", spoiled([](JobFile& j) { j.solverTolerance = std::nan(""); }), "solver tolerance"},
        {"tolerance infinite", spoiled([](JobFile& j) { j.solverTolerance = HUGE_VAL; }), "solver tolerance"},
        {"tolerance negative", spoiled([](JobFile& j) { j.solverTolerance = -1e-8; }), "solver tolerance"},
        {"chargeability 100 %", spoiled([](JobFile& j) {
             j.dataKind = 1;
             j.chargeabilityModel[1][1][0] = 100.0;
         }), "chargeability of model cell (1, 1, 0)"},
        {"chargeability above 100 %", spoiled([](JobFile& j) {
             j.dataKind = 1;
             j.chargeabilityModel[0][0][1] = 250.0;
         }), "chargeability of model cell (0, 0, 1)"},
        {"chargeability not a number", spoiled([](JobFile& j) {
             j.dataKind = 1;
             j.chargeabilityModel[0][0][0] = std::nan("");
         }), "chargeability of model cell (0, 0, 0)"},
        {"iteration limit 0", spoiled([](JobFile& j) { j.iterationLimit = 0; }), "iteration limit"},
        {"iteration limit negative", spoiled([](JobFile& j) { j.iterationLimit = -5; }), "iteration limit"},
        {"unknown solver method", spoiled([](JobFile& j) { j.iterativeMethod = 2; }), "iterative solver method 2"},
        {"window level 1e9", spoiled([](JobFile& j) { j.windowLevel = 1000000000; }), "window level 1000000000"},
        {"side padding 1e9", spoiled([](JobFile& j) { j.lateralPadding = 1000000000; }), "padding"},
        {"bottom padding 1e9", spoiled([](JobFile& j) { j.bottomPadding = 1000000000; }), "padding"},
        {"node beyond any survey", spoiled([](JobFile& j) { j.nodeGrid[2][1][2].x = 1e300; }), "node 23 lies beyond"},
        {"electrode beyond any survey", spoiled([](JobFile& j) { j.electrodes[2].y = -1e300; }), "electrode 2: y"},
        {"electrode depth beyond any survey", spoiled([](JobFile& j) { j.electrodes[0].depth = 1e300; }),
         "electrode 0: depth"},
        {"inversion iteration limit 0", spoiledInversion([](JobFile& j) { j.inversion.maxIterations = 0; }), "(M17 = 0)"},
        {"unknown inversion method", spoiledInversion([](JobFile& j) { j.inversion.method = 7; }), "inversion method 7"},
        {"lower limit above upper", spoiledInversion([](JobFile& j) {
             j.inversion.resistivityMin = 500.0;
             j.inversion.resistivityMax = 50.0;
         }), "resistivity lower limit"},
        {"smoothing factor not a number", spoiledInversion([](JobFile& j) { j.inversion.smoothingFactor = std::nan(""); }),
         "smoothing factor (M25)"},
        {"layered-term window beyond the model", spoiledInversion([](JobFile& j) {
             j.inversion.layeredTerm = true;
             j.inversion.layeredWindowSize = 1000000000;
         }), "layered-term window size (M6 = 1000000000)"},
    };
    start();
    ASSERT_TRUE(waitFor(folder_, [&] { return out() == StartLines; }));
    std::size_t answered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t errBefore = err().size();
        put("calc64.bin", c.bytes);
        ASSERT_TRUE(waitFor(folder_, [&] { return countOf(out(), EndLine) == 2 * answered + 1; })) << out() << err();
        const std::string line = err().substr(errBefore);
        EXPECT_NE(line.find(c.message), std::string::npos) << line;
        EXPECT_EQ(countOf(line, "\r\n"), 1u) << line;
        EXPECT_FALSE(has("resp64.bin"));
        EXPECT_FALSE(has("resp64.bi1"));
        EXPECT_FALSE(has("calc64.bin"));
        EXPECT_EQ(waitForExit(0), -1) << "the engine must serve on";
        // The engine has forgotten every earlier job: the next one brings its mesh.
        put("calc64.bin", good);
        ASSERT_TRUE(waitFor(folder_, [&] { return has("resp64.bin"); })) << err();
        ASSERT_TRUE(waitFor(folder_, [&] { return countOf(out(), EndLine) == 2 * answered + 2; }));
        fs::remove(folder_ / "resp64.bin");
        ++answered;
    }
    EXPECT_EQ(answered, std::size(cases));
    put("term.bin", {});
    EXPECT_EQ(waitForExit(), 0);
}

// The processors the test may run on, in ascending order.
std::vector<int> allowedProcessors() {
    std::vector<int> out;
    constexpr int Size = 1 << 16;
    cpu_set_t* set = CPU_ALLOC(Size);
    const std::size_t bytes = CPU_ALLOC_SIZE(Size);
    CPU_ZERO_S(bytes, set);
    if (::sched_getaffinity(0, bytes, set) == 0)
        for (int cpu = 0; cpu < Size; ++cpu)
            if (CPU_ISSET_S(static_cast<std::size_t>(cpu), bytes, set)) out.push_back(cpu);
    CPU_FREE(set);
    return out;
}

// Guards against more workers than processors the engine may run on: with more than four in its
// affinity it took the system's count (8 under "taskset -c 0-5" on eight), and a container of a
// few processors on a large host would start a worker, with its solve workspace, per processor of
// the host. The engine runs under an affinity of that many processors and tells its workers in the
// forward job.
class EngineWorkers : public EngineProcess, public ::testing::WithParamInterface<int> {};

TEST_P(EngineWorkers, TakesAWorkerForEachProcessorItMayRunOn) {
    const int wanted = GetParam();
    const std::vector<int> allowed = allowedProcessors();
    if (static_cast<int>(allowed.size()) < wanted)
        GTEST_SKIP() << "the test may run on " << allowed.size() << " processors, fewer than " << wanted;
    processors_.assign(allowed.begin(), allowed.begin() + wanted);
    start();
    ASSERT_TRUE(waitFor(folder_, [&] { return out() == StartLines; })) << out() << err();
    put("calc64.bin", forwardJob());
    ASSERT_TRUE(waitFor(folder_, [&] { return countOf(out(), EndLine) == 1; })) << out();
    EXPECT_EQ(countOf(out(), "[[status]ncores = " + std::to_string(wanted) + "\r\n"), 1u) << out();
    EXPECT_TRUE(has("resp64.bin"));
    put("term.bin", {});
    EXPECT_EQ(waitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Affinity, EngineWorkers, ::testing::Values(5, 6),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "Processors"; });

} // namespace
} // namespace qv
