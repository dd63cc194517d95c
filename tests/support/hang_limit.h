#pragma once

// How long a test waits for something that must happen: a process's end, a window's exposure, a
// reply. The limit exists only to turn a hang into a failure with a message; nothing a test checks
// depends on it, and it stays well below ctest's limit of 600 s per test, so a loaded machine only
// makes the tests slower, never red.

namespace qv::test {

inline constexpr int kHangLimitMs = 120000;

} // namespace qv::test
