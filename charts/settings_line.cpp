/*
 * Reads the items of a chart settings line as numbers and turns such a number into a colour.
 */
#include "charts/settings_line.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <cmath>
#include <cstdint>

namespace qv {

arofdoubleM SettingsLineNumbers(std::string_view line, int& wordCount) {
    const arofstrM words = SplitWords(line);
    arofdoubleM out;
    wordCount = 0;
    arofdoubleM one;
    for (const std::string& w : words) {
        if (w.empty()) continue;
        ++wordCount;
        if (w == "*") {
            out.push_back(NoValue);
            continue;
        }
        ParseDoubles(w, 0, one);
        // A word without a number is still counted: "5 * abc" gives wordCount 3 but two entries.
        if (!one.empty()) out.push_back(one[0]);
    }
    return out;
}

TColor SettingsColorItem(double v) {
    // Keeps NaN and huge values away from llround; -1 passes and wraps to 0xFFFFFFFF.
    if (!std::isfinite(v) || std::fabs(v) > 4.3e9) return 0;
    return static_cast<TColor>(static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(v))));
}

} // namespace qv
