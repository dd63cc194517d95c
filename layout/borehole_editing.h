#pragma once

// What the borehole editor does to its list, without the window: layers of a lithology column,
// adding, removing, stepping through and sorting the boreholes on the plane shown, and the file of
// frequently used patterns. The list is in the editing layout (one entry per layer).

#include "layout/boreholes.h"

#include <array>
#include <string>
#include <utility>

namespace qv {

/// Running sums of the thicknesses.
void ThicknessesToDepths(carotagedata& c);
/// First thickness = first depth, each further one its depth minus the one above.
void DepthsToThicknesses(carotagedata& c);
/// A layer of thickness 0 after `row` that takes the colour, pattern and name of the layer at `row`.
void InsertLayer(carotagedata& c, int row);
/// Removes the layer at `row` unless it is the only one.
void DeleteLayer(carotagedata& c, int row);
/// Sets the bottom of layer `row` when it lies strictly between its neighbours' bottoms (and is not
/// negative); false, and nothing changed, otherwise.
bool SetLayerDepth(carotagedata& c, int row, double depth);
/// Parameter columns are shown but not edited.
inline bool IsParameterColumn(const carotagedata& c) { return c.kind == 1 || c.kind == 3; }

/// A new lithology column of one empty layer at `xsec`, flagged as on the plane; its index.
int AddBorehole(arcar& list, double xsec);
int FirstSelectedBorehole(const arcar& list);
/// The next (previous) flagged borehole after (before) `current`, or `current` itself.
int NextSelectedBorehole(const arcar& list, int current);
int PrevSelectedBorehole(const arcar& list, int current);
/// Removes borehole `current` unless the list has one entry or none; the new current index (the
/// previous flagged borehole, else the next one, else -1).
int RemoveBorehole(arcar& list, int current);
/// Orders the list by position, keeping the order of equal positions, when any borehole is flagged.
void SortBoreholes(arcar& list);
/// Turns borehole `c` into a lithology column of one empty layer.
void MakeLithologyColumn(carotagedata& c);

/// What the exchange commands change in every lithology layer of the list.
enum class BrushExchange { PatternAndColour, Pattern, Colour };
/// PatternAndColour: layers of pattern `oldPattern` and colour `oldColour` take the new pattern and
/// colour; Pattern: layers of the old pattern take the new pattern; Colour: layers of the old
/// pattern and colour take the new colour. Lithology columns in the editing layout only.
void ExchangeBrush(arcar& list, BrushExchange what, int oldPattern, int oldColour, int newPattern, int newColour);

/// A file base name for a column picture: the base name of `sourcename` (else the caption, else
/// "borehole" and the number), with every character but letters, digits, "-" and "_" made "_".
std::string ColumnPictureName(const carotagedata& c, std::size_t index);

/// The frequently used patterns: 11 (pattern, colour) entries.
using PatternPalette = std::array<std::pair<int, int>, 11>;
PatternPalette DefaultPatternPalette();
/// 11 lines "pattern colour".
std::string PatternPaletteText(const PatternPalette& p);
/// Writes PatternPaletteText to `path` through a temporary file, so a failed save keeps the old
/// palette file whole. False with the reason in `error` when it cannot be written.
bool SavePatternPalette(const std::string& path, const PatternPalette& p, std::string* error);
/// The largest pattern palette file read: its 11 lines of two integers take under 300 bytes, so a
/// megabyte is no palette whatever else it holds.
inline constexpr std::uintmax_t MaxPaletteFileBytes = std::uintmax_t(1) << 20;
/// Reads 11 lines into `p`; a line without two integers keeps its entry and is named in `message`.
void ReadPatternPalette(const std::string& text, PatternPalette& p, std::string* message);

} // namespace qv
