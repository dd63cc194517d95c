/*
 * Stacks bands, ticks and labels from top to bottom while their indices run from the highest band
 * or level down to 0, so one loop index i maps to level n - i.
 */
#include "charts/color_bar_layout.h"

#include "core/number_text.h"

#include <cmath>

namespace qv {

ColorBarLayout LayoutColorBar(int x, int top, int h, const arofdoubleM& levels, const arofintM& fillColors,
                              const arofintM& lineColors, double valueScale, double textHeight) {
    ColorBarLayout out;
    if (fillColors.empty() || lineColors.empty()) return out;
    const int n = static_cast<int>(levels.size());
    // An index beyond the end of a short colour list gives 0 (black) instead of reading past it.
    auto fill = [&](int k) { return k >= 0 && k < static_cast<int>(fillColors.size()) ? fillColors[k] : TColor{0}; };
    auto line = [&](int k) { return k >= 0 && k < static_cast<int>(lineColors.size()) ? lineColors[k] : TColor{0}; };
    const double step = static_cast<double>(h) / (n + 1);
    for (int i = 0; i <= n; ++i)
        out.bands.push_back({top + i * step, top + (i + 1) * step, fill(n - i), n - i});
    const double e = std::fabs(textHeight);
    double lastBottom = -10.0;
    for (int i = 1; i <= n; ++i) {
        const double t = top + i * step;
        const int level = n - i;
        out.ticks.push_back({static_cast<int>(roundHalfEven(t)), line(level), level});
        // With top 0, step 20 and text height 25, the label at 20 covers 7.5 to 32.5; the one at
        // 40 would start at 27.5 and is skipped, the one at 60 fits.
        if (t - e / 2.0 >= lastBottom) {
            out.labels.push_back({x + 21, static_cast<int>(roundHalfEven(t - e / 2.0)), level,
                                  FormatLevelLabel(levels, level, valueScale)});
            lastBottom = t + e / 2.0;
        }
    }
    return out;
}

} // namespace qv
