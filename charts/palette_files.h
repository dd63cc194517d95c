#pragma once

// Palette files: the ".csf" palette file (read and written) and Surfer's ".clr" colour file
// (read only). A file that cannot be read or is damaged leaves the palette as it was.

#include "charts/grad_palette.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The lines of the ".csf" form of a palette: the tick count, then per tick the colour as a
/// decimal integer, one blank and the position in the 23-character exponent form.
std::vector<std::string> PaletteToCsfLines(const TGradPalette& palette);

/// Reads ".csf" text into the palette's Colors and Positions (Stepped and Steps are not part of
/// the file). On a damaged text (no count, fewer tick lines or numbers than announced, a colour
/// outside 0..16777215) returns false with a message and leaves the palette unchanged.
bool ReadCsfText(std::string_view text, TGradPalette& palette, std::string* error);

/// Reads Surfer ".clr" text: every line of at least four numbers adds a tick coloured by its
/// second to fourth numbers; the ticks are then spaced evenly. Without any such line returns
/// false and leaves the palette unchanged.
bool ReadClrText(std::string_view text, TGradPalette& palette, std::string* error);

/// Reads a ".csf" or ".clr" file, chosen by the extension without regard to case.
bool LoadPaletteFile(const std::string& path, TGradPalette& palette, std::string* error);

/// Writes the palette as ".csf" under `path` with its extension replaced by ".csf"; `path` is
/// updated to the name written. An existing file is replaced.
bool SavePaletteFile(std::string& path, const TGradPalette& palette, std::string* error);

} // namespace qv
