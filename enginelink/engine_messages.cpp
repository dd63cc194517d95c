/*
 * Cuts engine output into tagged pieces and reads the processor report out of them. AvxProbe::feed
 * passes its input through EngineSegments and the status pieces through EngineMessageText, and
 * keeps its verdict in result_ between calls.
 */
#include "enginelink/engine_messages.h"

#include <algorithm>
#include <cctype>

namespace qv {

std::vector<std::string_view> EngineSegments(std::string_view text) {
    std::vector<std::string_view> segments;
    std::size_t p = text.find('[');
    while (p != std::string_view::npos) {
        // The search resumes three characters on, past the second bracket of an opening pair:
        // "[[status]AVX[[step]" is cut at index 12 into "[[status]AVX[" and "[[step]".
        const std::size_t q = p + 3 <= text.size() ? text.find('[', p + 3) : std::string_view::npos;
        if (q == std::string_view::npos) {
            segments.push_back(text.substr(p));
            break;
        }
        segments.push_back(text.substr(p, q - p + 1));
        p = q;
    }
    return segments;
}

std::string EngineMessageText(std::string_view segment) {
    const std::size_t close = segment.find(']');
    if (close == std::string_view::npos) return {};
    std::string text(segment.substr(close + 1));
    if (text.size() >= 3) {
        if (text.back() == ']') text.back() = ' ';
        if (text.back() == '[') text.back() = ' ';
    }
    return text;
}

bool AvxProbe::feed(std::string_view output) {
    if (result_ > 0) return true;
    for (std::string_view segment : EngineSegments(output)) {
        if (segment.find("tatus]") == std::string_view::npos) continue;
        std::string text = EngineMessageText(segment);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A bare mention only records that the test began; the answer may come in a later call,
        // and a final answer is never overwritten.
        if (text.find("avx") != std::string::npos) result_ = 0;
        if (text.find("avxyes") != std::string::npos) {
            result_ = 1;
            return true;
        }
        if (text.find("avxno") != std::string::npos || text.find("noavx") != std::string::npos) {
            result_ = 2;
            return true;
        }
    }
    return false;
}

} // namespace qv
