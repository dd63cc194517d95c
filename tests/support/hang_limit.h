#pragma once

#include <chrono>

// How long a test waits for something that must happen: a process's end, a window's exposure, a
// reply, an engine's result. The limit exists only to turn a hang into a failure with a message;
// nothing a test checks depends on it. A sanitizer build runs several times slower, so its preset
// widens these guards by the same factor as ctest's limit per test: a slow or loaded machine only
// makes the tests slower, never red.

#ifndef QV_TEST_TIME_FACTOR
#define QV_TEST_TIME_FACTOR 1
#endif

namespace qv::test {

/// The build's factor on every time limit (1 in a release build).
inline constexpr int kTimeFactor = QV_TEST_TIME_FACTOR;

inline constexpr int kHangLimitMs = 120000 * kTimeFactor;

/// How long one engine job may take before the test calls it a hang: ctest's own limit per test,
/// so a single run of a heavy grid is never cut short before the test as a whole would be.
inline constexpr std::chrono::seconds kEngineJobLimit{600 * kTimeFactor};

} // namespace qv::test
