#pragma once

// The colour scheme of a set of line series on one chart: spread over a four-colour palette
// (continuous or stepped), one colour for all, or a fixed random colour per series. The set's
// settings travel as one line of 14 integers. Creating and styling the series themselves is the
// chart widget's work; this class says which colours they get.

#include "charts/color.h"
#include "core/arrays.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

/// The table of 10001 pseudo-random integers (0 to 2147483646) shared by all series sets; series
/// i of a set in Random mode takes entry i.
const arofintM& RandomColors();
/// Refills the shared table from a generator seeded by the clock (colours differ between runs).
void RefillRandomColors();

class multigraph {
public:
    int Count = 0;                               ///< number of series the set should hold
    std::array<TColor, 4> PaletteColors{0, 0, 0, 0}; ///< min, 1/3, 2/3 and max colour
    TColor ConstantColor = 0;
    std::uint8_t OneLineColor = 0;   ///< every line in LineColor
    std::uint8_t OneFillColor = 1;   ///< every pointer filled with FillColor
    std::uint8_t OneBorderColor = 0; ///< every pointer border in BorderColor
    std::uint8_t Continuous = 1;     ///< 1 interpolated palette, 0 stepped
    int Steps = 4;
    TColor LineColor = 0;
    TColor BorderColor = 0;
    TColor FillColor = 0;
    int Mode = 0; ///< 0 "Interpolate", 1 "Constant", 2 "Random"
    std::string StyleText, DefaultStyleText;         ///< template look of the series (chart kit's text)
    std::string InitialSettingsText, DefaultSettingsText;
    arofintM Colors; ///< per-series colours of UpdateColors

    /// Refills the random table and sets the default colours, flags and mode; remembers the
    /// settings line as the initial and default one.
    void InitDefaults();
    /// 14 integers separated by single blanks: the four palette colours, ConstantColor,
    /// OneLineColor, OneFillColor, OneBorderColor, LineColor, BorderColor, FillColor, Mode,
    /// Continuous, Steps.
    std::string GetSettingsText() const;
    /// Takes the integers of a settings line; with fewer than 12 nothing changes; a missing 13th
    /// gives Continuous 1, a missing 14th Steps 4.
    void SetSettingsText(std::string_view text);
    /// Colors := one colour per series (Count entries) by Mode.
    void UpdateColors();

    struct SeriesColors {
        TColor line, border, fill;
    };
    /// Line, pointer border and pointer fill colour of series i after UpdateColors.
    SeriesColors SeriesColorsAt(int i) const;
};

} // namespace qv
