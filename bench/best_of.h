#pragma once

// Wall time of the fastest of a few runs: the figure least disturbed by other work on the machine.

#include <algorithm>
#include <chrono>
#include <functional>

namespace qv::bench {

/// Milliseconds of the fastest of `runs` calls of f.
inline double bestOf(int runs, const std::function<void()>& f) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

} // namespace qv::bench
