#pragma once

// The colour scale of every colour-coded plot: tick colours at positions in per cent from which
// continuous or stepped colour tables of any length are interpolated.

#include "charts/color.h"
#include "core/arrays.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

/// A colour palette. Plain data; owners copy it freely.
class TGradPalette {
public:
    arofintM Colors;       ///< tick colours, first = 0 % end, last = 100 % end
    arofdoubleM Positions; ///< tick positions in per cent, one per colour, ascending
    arofintM Table;        ///< the current lookup table (BuildTable), or any table an owner stores
    bool Stepped = false;  ///< stepped instead of continuous
    int Steps = 16;        ///< number of steps of a stepped palette
    std::uint8_t AllowSteps = 1; ///< 0: the palette is never stepped

    /// The destination gets copies of Colors and Positions; Stepped and Steps only when both
    /// palettes have the same AllowSteps. Table is not copied.
    void CopyTo(TGradPalette& dest) const;
    /// Table := the 251-entry ramp of Colors spread evenly (Positions are not used).
    void BuildTable();
    /// N + 1 colours: the continuous interpolation at the tick positions, or, when stepped,
    /// `Steps` equal bands from the first to the last colour. Repairs Positions first.
    arofintM GetColorTable(int N);
    /// When Positions is not ascending or not as long as Colors, the ticks are spaced evenly
    /// from 0 % to 100 %.
    void CheckPositions();
    /// Colour at a position in per cent, linear between the two ticks around it; black outside.
    TColor ColorAt(double position) const;
};

/// N + 1 colours interpolated at the tick positions (per cent); entries outside the first and
/// last tick stay black. With N + 1 or more colours, the first N + 1 colours as they are.
arofintM InterpolateColorsAt(int N, const arofintM& colours, const arofdoubleM& positions);

/// The names of the predefined palettes, in the order of their indices.
inline constexpr std::array<const char*, 8> PredefinedPaletteNames = {
    "Rainbow", "Inverse rainbow", "Gray scale", "R-W-B", "B-W-R", "Standard", "Res2dinv", "WinGlink"};

/// Replaces the colours by predefined set `index` (0 to 7) and spaces the ticks evenly; an index
/// outside 0 to 7 only respaces the ticks. Stepped, Steps and Table are unchanged.
void SetPredefinedPalette(TGradPalette& palette, int index);

/// Sorts the ticks by ascending position (a stable exchange sort; equal positions keep their
/// order). `selectedTick` and `draggedTick` (-1: none) follow the tick they pointed at.
void SortPaletteTicks(TGradPalette& palette, int& selectedTick, int& draggedTick);

/// The 256 colours of the 16 x 16 colour choice grid of the palette dialog (index row * 16 + column).
const std::array<TColor, 256>& PaletteColorGrid();

} // namespace qv
