// Guards the engine's fault paths: a division by zero, an invalid operation or an overflow ends the
// process with the fault's text on standard error instead of spreading NaN or infinity into a
// result; a crash in any thread (even one whose stack is exhausted) still writes its line; and the
// fault line never lands inside a line another thread is writing to the shared pipe.
#include "engine/frame/fp_traps.h"

#include "engine/frame/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::engine {
namespace {

volatile double zero = 0.0;
volatile double huge = 1e308;

void trapped(void (*fault)()) {
    InstallFloatingPointErrorHandler();
    EnableFloatingPointTraps();
    fault();
    std::_Exit(0); // not reached when the trap works
}

TEST(FloatingPointTrapsDeathTest, FaultsEndTheProcessWithTheirText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(trapped([] { volatile double r = 1.0 / zero; (void)r; }), ::testing::ExitedWithCode(1),
                "Floating point division by zero");
    EXPECT_EXIT(trapped([] { volatile double r = zero / zero; (void)r; }), ::testing::ExitedWithCode(1),
                "Invalid floating point operation");
    EXPECT_EXIT(trapped([] { volatile double r = huge * huge; (void)r; }), ::testing::ExitedWithCode(1),
                "Floating point overflow");
}

TEST(FloatingPointTrapsDeathTest, ThreadsStartedLaterAreTrappedToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(trapped([] {
                    std::thread worker([] { volatile double r = std::sqrt(-1.0 + zero); (void)r; });
                    worker.join();
                }),
                ::testing::ExitedWithCode(1), "Invalid floating point operation");
}

void crashInAWorker(void (*crash)()) {
    InstallCrashHandlers();
    std::thread worker([crash] {
        UseAlternateSignalStack();
        crash();
    });
    worker.join();
    std::_Exit(0); // not reached
}

// Exhausts the thread's stack: every call keeps a page of its own alive.
int deeper(int depth) {
    volatile char frame[4096];
    frame[depth % 4096] = static_cast<char>(depth);
    if (depth < 0) return 0; // never: keeps the recursion from being seen as endless
    return deeper(depth + 1) + frame[depth % 4096];
}

TEST(CrashHandlerDeathTest, ACrashInAWorkerWritesItsLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(crashInAWorker([] { *static_cast<volatile int*>(nullptr) = 1; }), ::testing::KilledBySignal(SIGSEGV),
                "The engine crashed: segmentation fault");
    EXPECT_EXIT(crashInAWorker([] { (void)deeper(0); }), ::testing::KilledBySignal(SIGSEGV),
                "The engine crashed: segmentation fault");
    EXPECT_EXIT(crashInAWorker([] { std::abort(); }), ::testing::KilledBySignal(SIGABRT), "The engine crashed: aborted");
}

// A thread's own signal stack dies with the thread: before it goes, the thread must have its
// earlier stack back (here one the test gave it, as a sanitizer runtime does), or the kernel points
// into freed memory and that runtime frees this stack as its own. The witness is built before the
// engine's stack, so it is destroyed after it, as the thread ends.
TEST(AlternateSignalStack, TheThreadsEarlierStackIsBackWhenTheThreadEnds) {
    static std::vector<char> earlier(1 << 16);
    void* backAtEnd = nullptr;
    bool engineStackInUse = false;
    // Puts back the thread's very first stack (a sanitizer runtime frees it as the thread ends).
    struct Witness {
        void** seen = nullptr;
        stack_t first{};
        ~Witness() {
            stack_t now{};
            ::sigaltstack(nullptr, &now);
            *seen = (now.ss_flags & SS_DISABLE) ? nullptr : now.ss_sp;
            ::sigaltstack(&first, nullptr);
        }
    };
    std::thread worker([&] {
        static thread_local Witness witness;
        witness.seen = &backAtEnd;
        ::sigaltstack(nullptr, &witness.first);
        stack_t given{};
        given.ss_sp = earlier.data();
        given.ss_size = earlier.size();
        ASSERT_EQ(::sigaltstack(&given, nullptr), 0);
        UseAlternateSignalStack();
        UseAlternateSignalStack(); // a second call changes nothing
        stack_t now{};
        ::sigaltstack(nullptr, &now);
        engineStackInUse = now.ss_sp != earlier.data() && !(now.ss_flags & SS_DISABLE);
    });
    worker.join();
    EXPECT_TRUE(engineStackInUse);
    EXPECT_EQ(backAtEnd, earlier.data());
}

// Standard output and error share one file, as they share the pipe to the main program.
void faultWhileOthersPrint(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    InstallFloatingPointErrorHandler();
    std::atomic<bool> printing{false};
    std::vector<std::thread> printers;
    for (int t = 0; t < 4; ++t)
        printers.emplace_back([&, t] {
            const std::string line = "[[status]" + std::string(3000, static_cast<char>('a' + t));
            for (;;) {
                PrintLine(line);
                printing = true;
            }
        });
    while (!printing) std::this_thread::yield();
    EnableFloatingPointTraps();
    volatile double r = 1.0 / zero;
    (void)r;
    std::_Exit(0); // not reached
}

TEST(FloatingPointTrapsDeathTest, TheFaultLineNeverSplitsAnotherLine) {
    // Forked here (no thread runs yet), so the child writes the file this test reads.
    GTEST_FLAG_SET(death_test_style, "fast");
    char path[] = "/tmp/qv_fault_lines_XXXXXX";
    ::close(::mkstemp(path));
    EXPECT_EXIT(faultWhileOthersPrint(path), ::testing::ExitedWithCode(1), "");
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int faults = 0, others = 0;
    while (std::getline(in, line)) {
        if (line == "Floating point division by zero\r") {
            ++faults;
            continue;
        }
        ASSERT_EQ(line.size(), 9u + 3000u + 1u) << "broken line: " << line.substr(0, 60);
        ASSERT_EQ(line.find_first_not_of(line[9], 9), line.size() - 1) << "mixed line";
        ++others;
    }
    std::remove(path);
    EXPECT_EQ(faults, 1);
    EXPECT_GT(others, 0);
}

} // namespace
} // namespace qv::engine
