#pragma once

// What the chart settings lines share: the line's items as numbers and colour items, and
// the chart margins that the lines carry.

#include "charts/color.h"
#include "core/arrays.h"

#include <string_view>

namespace qv {

/// The chart's margins around the plot rectangle, in pixels.
struct ChartMargins {
    int left = 50;
    int right = 70;
    int top = 1;
    int bottom = 20;
};

/// The settings line's items as numbers, "*" standing for the no-value marker so that every item
/// keeps its position; words that are no numbers are left out. `wordCount` gets the number of
/// non-empty words.
arofdoubleM SettingsLineNumbers(std::string_view line, int& wordCount);

/// A colour item of a settings line; 0 for a value that cannot be a colour.
TColor SettingsColorItem(double v);

} // namespace qv
