#pragma once

// How far a long topography step has come, and whether the user has cancelled it. The thread that
// runs the step, the pool's workers that help it and the window that shows it all share one.

#include <algorithm>
#include <atomic>
#include <functional>

namespace qv {

class StepProgress {
public:
    /// Set by the window's Cancel; the step stops at its next look.
    std::atomic<bool> cancelled{false};
    /// Called, from whichever thread moved it, when the percent done changes. Set before the step
    /// starts; it must be safe to call from any thread.
    std::function<void(int percent)> changed;

    /// The stage now starting covers the percents from `from` to `from + span`.
    void stage(int from, int span) {
        from_ = from;
        span_ = span;
        done(0.0);
    }
    /// The present stage is `fraction` (0..1) done. The percent never goes back.
    void done(double fraction) {
        const int p = from_ + static_cast<int>(span_ * std::clamp(fraction, 0.0, 1.0));
        int was = percent_.load(std::memory_order_relaxed);
        while (p > was)
            if (percent_.compare_exchange_weak(was, p)) {
                if (changed) changed(p);
                return;
            }
    }
    int percent() const { return percent_.load(); }
    bool stopped() const { return cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<int> percent_{0};
    int from_ = 0, span_ = 100;
};

/// Thrown by a topography step that found its progress cancelled; whoever started the step keeps
/// what it had before.
struct StepCancelled {};

/// Throws StepCancelled when `progress` is set and cancelled.
inline void StepCheckpoint(const StepProgress* progress) {
    if (progress && progress->stopped()) throw StepCancelled{};
}

} // namespace qv
