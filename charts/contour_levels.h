#pragma once

// The editable contour levels of a section (what the level editor shows): level values, fill
// and line colours, visibility, the named colours of level files, "Automatic" levels and the
// histogram of the section's values over the levels.

#include "charts/grad_palette.h"
#include "core/arrays.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The level lists that the level editor edits for its opener.
struct LevelEditorData {
    int LevelCount = 0;
    arofdoubleM Levels;      ///< internal unit (shown value / Factor), lowest first
    arofintM FillColors;     ///< levels + 1 band colours
    arofintM LineColors;     ///< one isoline colour per level
    arofboolM LineVisible;   ///< isoline drawn or not
    TGradPalette* LinePalette = nullptr; ///< the section's line palette (borrowed, not owned)
    TGradPalette* FillPalette = nullptr; ///< the section's fill palette (borrowed, not owned)
    bool LevelsChanged = false;
    double Factor = 1.0;     ///< display factor: shown value = level * Factor
};

/// A named colour of level files.
struct NamedColor {
    const char* name;
    unsigned char r, g, b;
};

/// The 99 colour names of level files, in table order.
const std::vector<NamedColor>& ColorNames();

/// A level file's colour item: one of the names (without regard to case), else the first three
/// integers found among its digits as red, green and blue (missing ones 0).
TColor ColorFromLevelText(std::string_view text);

/// Splits a line at blanks and tabs, keeping blanks inside double quotes in their item and
/// removing the quotes. An underscore in the line becomes a blank in its item.
arofstrM SplitQuoted(std::string_view line);

/// The palettes take the colour lists as evenly spaced ticks (each list only when not empty).
void ColorsToPalettes(LevelEditorData& data);

/// "Automatic": spreads the existing number of levels evenly (or evenly in the logarithm) from
/// `min` to `max` (internal unit), then rounds them like the chart's automatic levels. Returns
/// false and changes nothing unless min < max, both are numbers and, when logarithmic, min > 0.
bool AutomaticLevels(arofdoubleM& levels, double min, double max, bool logarithmic);

/// The histogram of `values` over five bins per band of the levels (in logarithmic spacing when
/// `logarithmic`): 5 x (levels + 1) counters; the outermost bins reach to +-1e30. Without levels
/// the histogram is empty; a single level gets bands as wide as the values' spread around it.
arofintM BuildLevelHistogram(const arofdoubleM& levels, bool logarithmic, const arofdoubleM& values);

} // namespace qv
