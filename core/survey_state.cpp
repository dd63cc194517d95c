/*
 * Numbers surveys uniquely across threads from one atomic counter.
 */
#include "core/survey_state.h"

#include <atomic>

namespace qv {

std::uint64_t NextSurveySerial() {
    static std::atomic<std::uint64_t> last{0};
    // fetch_add returns the old value, so the first serial is 1.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace qv
