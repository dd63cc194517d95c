/*
 * Turns the text of level files into colours and items, and computes level values and their
 * histogram. A line goes through SplitQuoted, which keeps a quoted colour name in one item, and
 * such an item can then go to ColorFromLevelText, which looks it up in the name table before
 * reading numbers. AutomaticLevels and BuildLevelHistogram both work in the logarithm when asked
 * and return to plain values at the end. The functions share no state except the constant name
 * table.
 */
#include "charts/contour_levels.h"

#include "charts/contouring.h"
#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<NamedColor>& ColorNames() {
    static const std::vector<NamedColor> names = {
        {"Black", 0, 0, 0}, {"90% Black", 25, 25, 25}, {"80% Black", 51, 51, 51}, {"70% Black", 77, 77, 77},
        {"60% Black", 102, 102, 102}, {"50% Black", 128, 128, 128}, {"40% Black", 153, 153, 153},
        {"30% Black", 179, 179, 179}, {"20% Black", 204, 204, 204}, {"10% Black", 230, 230, 230},
        {"White", 255, 255, 255}, {"Blue", 0, 0, 255}, {"Cyan", 0, 255, 255}, {"Green", 0, 255, 0},
        {"Yellow", 255, 255, 0}, {"Red", 255, 0, 0}, {"Magenta", 255, 0, 255}, {"Purple", 153, 0, 204},
        {"Orange", 255, 102, 0}, {"Pink", 255, 153, 204}, {"Dark Brown", 102, 51, 51},
        {"Powder Blue", 204, 204, 255}, {"Pastel Blue", 153, 153, 255}, {"Baby Blue", 102, 153, 255},
        {"Electric Blue", 102, 102, 255}, {"Twilight Blue", 102, 102, 204}, {"Navy Blue", 0, 51, 153},
        {"Deep Navy Blue", 0, 0, 102}, {"Desert Blue", 51, 102, 153}, {"Sky Blue", 0, 204, 255},
        {"Ice Blue", 153, 255, 255}, {"Light BlueGreen", 153, 204, 204}, {"Ocean Green", 102, 153, 153},
        {"Moss Green", 51, 102, 102}, {"Dark Green", 0, 51, 51}, {"Forest Green", 0, 102, 51},
        {"Grass Green", 0, 153, 51}, {"Kentucky Green", 51, 153, 102}, {"Light Green", 51, 204, 102},
        {"Spring Green", 51, 204, 51}, {"Turquoise", 102, 255, 204}, {"Sea Green", 51, 204, 153},
        {"Faded Green", 153, 204, 153}, {"Ghost Green", 204, 255, 204}, {"Mint Green", 153, 255, 153},
        {"Army Green", 102, 153, 102}, {"Avocado Green", 102, 153, 51}, {"Martian Green", 153, 204, 51},
        {"Dull Green", 153, 204, 102}, {"Chartreuse", 153, 255, 0}, {"Moon Green", 204, 255, 102},
        {"Murky Green", 51, 51, 0}, {"Olive Drab", 102, 102, 51}, {"Khaki", 153, 153, 102},
        {"Olive", 153, 153, 51}, {"Banana Yellow", 204, 204, 51}, {"Light Yellow", 255, 255, 102},
        {"Chalk", 255, 255, 153}, {"Pale Yellow", 255, 255, 204}, {"Brown", 153, 102, 51},
        {"Red Brown", 204, 102, 51}, {"Gold", 204, 153, 51}, {"Autumn Orange", 255, 102, 51},
        {"Light Orange", 255, 153, 51}, {"Peach", 255, 153, 102}, {"Deep Yellow", 255, 204, 0},
        {"Sand", 255, 204, 153}, {"Walnut", 102, 51, 0}, {"Ruby Red", 153, 0, 0}, {"Brick Red", 204, 51, 0},
        {"Tropical Pink", 255, 102, 102}, {"Soft Pink", 255, 153, 153}, {"Faded Pink", 255, 204, 204},
        {"Crimson", 153, 51, 102}, {"Regal Red", 204, 51, 102}, {"Deep Rose", 204, 51, 153},
        {"Neon Red", 255, 0, 102}, {"Deep Pink", 255, 102, 153}, {"Hot Pink", 255, 51, 153},
        {"Dusty Rose", 204, 102, 153}, {"Plum", 102, 0, 102}, {"Deep Violet", 153, 0, 153},
        {"Light Violet", 255, 153, 255}, {"Violet", 204, 102, 204}, {"Dusty Plum", 153, 102, 153},
        {"Pale Purple", 204, 153, 204}, {"Majestic Purple", 153, 51, 204}, {"Neon Purple", 204, 51, 255},
        {"Light Purple", 204, 102, 255}, {"Twilight Violet", 153, 102, 204}, {"Easter Purple", 204, 153, 255},
        {"Deep Purple", 51, 0, 102}, {"Grape", 102, 51, 153}, {"Blue Violet", 153, 102, 255},
        {"Blue Purple", 153, 0, 255}, {"Deep River", 102, 0, 204}, {"Deep Azure", 102, 51, 255},
        {"Storm Blue", 51, 0, 153}, {"Deep Blue", 51, 0, 204},
    };
    return names;
}

namespace {
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}
} // namespace

// Names must be tried first because some contain digits: "90% Black" is found in the table as 25,
// 25, 25, while reading its digits would give 90, 0, 0.
TColor ColorFromLevelText(std::string_view text) {
    for (const auto& c : ColorNames())
        if (equalNoCase(text, c.name)) return rgbColor(c.r, c.g, c.b);
    std::string digits(text);
    // Every other character becomes a separator, signs and decimal points included: "255,102,0"
    // gives three numbers, and "1.5" gives 1 and 5.
    for (char& ch : digits)
        if (ch < '0' || ch > '9') ch = ' ';
    const arofintM v = ParseInts(digits);
    // Only the low byte counts, so 256 becomes 0 rather than being clamped to 255.
    auto part = [&](std::size_t i) { return i < v.size() ? v[i] & 0xFF : 0; };
    return rgbColor(part(0), part(1), part(2));
}

// Blanks inside quotes travel through SplitWords as underscores and are turned back afterwards: 10
// "Dark Brown" gives the items 10 and Dark Brown. A quote that is never closed keeps the blanks of
// the whole rest of the line.
arofstrM SplitQuoted(std::string_view line) {
    std::string joined;
    joined.reserve(line.size());
    bool inside = false;
    for (char c : line) {
        if (c == '"') {
            inside = !inside;
            continue;
        }
        joined += inside && c == ' ' ? '_' : c;
    }
    arofstrM items = SplitWords(joined);
    for (auto& item : items) std::replace(item.begin(), item.end(), '_', ' ');
    return items;
}

void ColorsToPalettes(LevelEditorData& data) {
    auto toPalette = [](const arofintM& colors, TGradPalette* palette) {
        if (colors.empty() || !palette) return;
        // The old positions belong to the previous colours, so they are cleared before
        // CheckPositions runs on the new list.
        palette->Colors = colors;
        palette->Positions.clear();
        palette->CheckPositions();
    };
    toPalette(data.FillColors, data.FillPalette);
    toPalette(data.LineColors, data.LinePalette);
}

bool AutomaticLevels(arofdoubleM& levels, double min, double max, bool logarithmic) {
    // Written as !(min < max) so that a NaN limit is rejected too. The check for empty levels must
    // come before size() - 1 below, which would wrap around.
    if (isNoValue(min) || isNoValue(max) || !(min < max) || (logarithmic && !(min > 0.0)) || levels.empty())
        return false;
    const std::size_t n = levels.size() - 1;
    for (std::size_t i = 0; i <= n; ++i) {
        // A single level has no interval to divide and is placed at min. Three levels from 1 to
        // 100 come out as 1, 50.5, 100, or as 1, 10, 100 when logarithmic, before rounding.
        const double t = n == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(n);
        levels[i] = logarithmic ? std::exp(std::log(min) + (std::log(max) - std::log(min)) * t) : min + (max - min) * t;
    }
    RoundContourLevels(levels);
    return true;
}

// Expects the levels in ascending order, and above 0 when logarithmic. The levels 10 and 20 get an
// outer band on each side, 0 to 10 and 20 to 30, and the three bands of five bins give 15
// counters.
arofintM BuildLevelHistogram(const arofdoubleM& levels, bool logarithmic, const arofdoubleM& values) {
    if (levels.empty()) return {};
    arofdoubleM l = levels;
    if (logarithmic)
        for (double& v : l) v = std::log(v);
    double below, above;
    if (l.size() > 1) {
        below = l[1] - l[0];
        above = l.back() - l[l.size() - 2];
    } else {
        // One level: bands as wide as the values reach from it.
        double spread = 0.0;
        for (double v : values) {
            const double x = logarithmic ? std::log(v) : v;
            // The logarithm of zero or of a negative value is not finite and must not widen the
            // bands.
            if (std::isfinite(x)) spread = std::max(spread, std::fabs(x - l[0]));
        }
        below = above = spread > 0.0 ? spread : 1.0;
    }
    arofdoubleM r;
    r.reserve(l.size() + 2);
    r.push_back(l.front() - below);
    r.insert(r.end(), l.begin(), l.end());
    r.push_back(l.back() + above);
    // The 0.0 only holds the place of the first edge, which is overwritten below together with the
    // last one; the loop back from the logarithm therefore skips both.
    arofdoubleM edges{0.0};
    for (std::size_t i = 0; i + 1 < r.size(); ++i)
        for (int j = 1; j <= 5; ++j) edges.push_back(r[i] + j / 5.0 * (r[i + 1] - r[i]));
    if (logarithmic)
        for (std::size_t i = 1; i + 1 < edges.size(); ++i) edges[i] = std::exp(edges[i]);
    edges.front() = -1e30;
    edges.back() = 1e30;
    arofintM counts(edges.size() - 1, 0);
    // The values are compared unconverted, so in logarithmic mode zero and negative values still
    // land in the first bin. A value on an edge counts once, in the lower bin, because the search
    // stops at the first match. NaN matches no bin and is left out.
    for (double v : values)
        for (std::size_t j = 0; j + 1 < edges.size(); ++j)
            if (edges[j] <= v && v <= edges[j + 1]) {
                ++counts[j];
                break;
            }
    return counts;
}

} // namespace qv
