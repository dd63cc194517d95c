// Runs the real engine process in temporary folders: guards its start-up lines, the job-before-quit
// order of the polling loop, the reading and deleting of jobs, and that damaged or inconsistent jobs
// end the engine with an error line instead of a crash or a result.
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
#include <sstream>
#include <string>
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
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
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
};

std::vector<std::uint8_t> setUpOnlyJob(std::int32_t windowLevel = 0) {
    JobFile job = test::smallForwardJob();
    job.jobMode = 2; // read and set up, nothing else
    job.windowLevel = windowLevel;
    return encodeJob(job);
}

const char* const SetUpLines = "[[status]Data preparation \r\n"
                               "[[status]Forward solver, memory allocation, 1\r\n"
                               "[[status]Forward solver, memory allocation, 2\r\n"
                               "[[status] -\r\n";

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
    put("calc64.bin", setUpOnlyJob());
    put("term.bin", {});
    start();
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_FALSE(has("calc64.bin"));
    EXPECT_FALSE(has("term.bin"));
    EXPECT_FALSE(has("resp64.bin"));
    // A job of mode 2 is set up and nothing more: no end message.
    EXPECT_EQ(out(), StartLines + SetUpLines);
    EXPECT_EQ(err(), "");
}

TEST_F(EngineProcess, JobHandedOverWhileIdleIsReadAndDeleted) {
    start();
    ASSERT_TRUE(waitFor(folder_, [&] { return out() == StartLines; }));
    put("calc64.bi1", setUpOnlyJob());
    fs::rename(folder_ / "calc64.bi1", folder_ / "calc64.bin");
    ASSERT_TRUE(waitFor(folder_, [&] { return out() == StartLines + SetUpLines; })) << out();
    EXPECT_FALSE(has("calc64.bin"));
    // The engine stays for the next job; this one builds its windows on the worker pool.
    put("calc64.bin", setUpOnlyJob(2));
    ASSERT_TRUE(waitFor(folder_, [&] { return out() == StartLines + SetUpLines + SetUpLines; })) << out();
    put("term.bin", {});
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(err(), "");
}

TEST_F(EngineProcess, BadJobsEndTheEngineWithAnErrorLine) {
    const auto good = setUpOnlyJob();
    auto spoiled = [](void (*spoil)(JobFile&)) {
        JobFile job = test::smallForwardJob();
        spoil(job);
        return encodeJob(job);
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool jobKept; // refused while reading, before the job was taken
    };
    const Case cases[] = {
        {"empty", {}, true},
        {"cut inside the header", {good.begin(), good.begin() + 37}, true},
        {"cut in half", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}, true},
        {"last item missing", {good.begin(), good.end() - 8}, true},
        {"node number out of range", spoiled([](JobFile& j) { j.electrodes[1].nodeWeights[0].re = 1e6; }), true},
        // Under the engine's floating-point traps a NaN must still end in a refusal, not a trap.
        {"node number not a number",
         spoiled([](JobFile& j) { j.electrodes[1].nodeWeights[0].re = std::nan(""); }), true},
        {"no usable current electrode", spoiled([](JobFile& j) {
             for (auto& e : j.electrodes) e.remote = 1;
         }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder_ / "calc64.bin");
        put("calc64.bin", c.bytes);
        start();
        EXPECT_EQ(waitForExit(), 1);
        EXPECT_NE(err().find("Engine job refused"), std::string::npos) << err();
        EXPECT_EQ(err().substr(err().size() - 2), "\r\n");
        EXPECT_EQ(out().find("[[endcalculation]"), std::string::npos);
        EXPECT_FALSE(has("resp64.bin"));
        EXPECT_FALSE(has("resp64.bi1"));
        EXPECT_EQ(has("calc64.bin"), c.jobKept);
    }
}

} // namespace
} // namespace qv
