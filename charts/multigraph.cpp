/*
 * Assigns colours to the series of a chart from a set of settings that can be stored as a line of
 * integers. The settings are filled by InitDefaults or SetSettingsText, UpdateColors turns them
 * into one colour per series, and SeriesColorsAt then reads that list. Neither setter touches
 * Colors, so UpdateColors has to run after a change of settings or Count. The random table is
 * shared by all sets.
 */
#include "charts/multigraph.h"

#include "core/number_text.h"

#include <chrono>
#include <cmath>
#include <random>

namespace qv {

namespace {
arofintM& randomTable() {
    // A function-local static is built on first use, so the table exists even when static
    // initialisation in another source file asks for it first.
    static arofintM table = [] {
        arofintM t(10001);
        return t;
    }();
    return table;
}
struct RandomAtStart {
    RandomAtStart() { RefillRandomColors(); }
} randomAtStart;
} // namespace

const arofintM& RandomColors() { return randomTable(); }

// Overwrites the shared table in place, so references from RandomColors stay valid; Colors lists
// already computed keep their values until the next UpdateColors.
void RefillRandomColors() {
    std::mt19937 rng(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> dist(0, 2147483646);
    for (int& v : randomTable()) v = dist(rng);
}

void multigraph::InitDefaults() {
    RefillRandomColors();
    PaletteColors = {rgbColor(255, 0, 0), rgbColor(0, 255, 0), rgbColor(0, 128, 0), rgbColor(0, 0, 255)};
    ConstantColor = 0;
    OneLineColor = 0;
    OneFillColor = 1;
    OneBorderColor = 0;
    Continuous = 1;
    Steps = 4;
    LineColor = 0;
    BorderColor = 0;
    FillColor = rgbColor(255, 255, 255);
    Mode = 0;
    // Taken last, because the line has to capture the defaults assigned above.
    InitialSettingsText = DefaultSettingsText = GetSettingsText();
}

std::string multigraph::GetSettingsText() const {
    // The order here must match the indices SetSettingsText reads.
    const arofintM items = {PaletteColors[0], PaletteColors[1], PaletteColors[2], PaletteColors[3], ConstantColor,
                            OneLineColor,     OneFillColor,     OneBorderColor,   LineColor,        BorderColor,
                            FillColor,        Mode,             Continuous,       Steps};
    return JoinInts(items, "");
}

void multigraph::SetSettingsText(std::string_view text) {
    const arofintM v = ParseInts(text);
    if (v.size() < 12) return;
    for (int i = 0; i < 4; ++i) PaletteColors[i] = v[i];
    ConstantColor = v[4];
    OneLineColor = static_cast<std::uint8_t>(v[5]);
    OneFillColor = static_cast<std::uint8_t>(v[6]);
    OneBorderColor = static_cast<std::uint8_t>(v[7]);
    LineColor = v[8];
    BorderColor = v[9];
    FillColor = v[10];
    Mode = v[11];
    Continuous = v.size() > 12 ? static_cast<std::uint8_t>(v[12]) : 1;
    Steps = v.size() > 13 ? v[13] : 4;
}

void multigraph::UpdateColors() {
    const int n = std::max(Count, 0);
    Colors.assign(static_cast<std::size_t>(n), 0);
    if (n == 0) return;
    switch (Mode) {
    case 1:
        Colors.assign(static_cast<std::size_t>(n), ConstantColor);
        return;
    case 2: {
        // Only the low 24 bits carry red, green and blue; a set larger than the table wraps.
        const arofintM& table = RandomColors();
        for (int i = 0; i < n; ++i) Colors[i] = table[static_cast<std::size_t>(i) % table.size()] & 0xFFFFFF;
        return;
    }
    default: break;
    }
    const arofintM palette(PaletteColors.begin(), PaletteColors.end());
    arofintM spread;
    InterpolateColors(n - 1, palette, 3, spread);
    Colors = spread;
    // One series or fewer than two steps leave no groups to form: the spread list stays.
    if (Continuous != 0 || n < 2 || Steps < 2) return;
    const int h = n - 1;
    for (int i = 0; i < n; ++i) {
        // The last series gives i / h = 1 and so k = Steps, which min brings back into the last
        // group. With n = 5 and Steps = 4, k runs 0, 1, 2, 3, 3 and the entries taken from spread
        // are 0, 1, 3, 4, 4.
        const int k = std::min(Steps - 1, static_cast<int>(std::floor(static_cast<double>(i) / h * Steps)));
        Colors[i] = spread[static_cast<std::size_t>(roundHalfEven(static_cast<double>(h) * k / (Steps - 1)))];
    }
}

multigraph::SeriesColors multigraph::SeriesColorsAt(int i) const {
    // An index outside Colors, as before the first UpdateColors, gives 0 instead of reading past
    // the list.
    const TColor own = i >= 0 && static_cast<std::size_t>(i) < Colors.size() ? Colors[i] : 0;
    return {OneLineColor ? LineColor : own, OneBorderColor ? BorderColor : own, OneFillColor ? FillColor : own};
}

} // namespace qv
