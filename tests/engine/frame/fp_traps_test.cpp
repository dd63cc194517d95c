// Guards the engine's floating-point fault path: a division by zero, an invalid operation or an
// overflow ends the process with the fault's text on standard error instead of spreading NaN or
// infinity into a result.
#include "engine/frame/fp_traps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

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

} // namespace
} // namespace qv::engine
