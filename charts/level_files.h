#pragma once

// Level files: the LVL2 ".lvl" file (read and written) and Surfer's ".clr" colour file read as
// levels. A file that cannot be read or is damaged leaves the levels as they were.

#include "charts/contour_levels.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The level lists read from a file.
struct LevelLists {
    arofdoubleM Levels;
    arofintM FillColors; ///< one more than Levels: the last repeats the colour above the last level
    arofintM LineColors;
    arofboolM LineVisible;
};

/// The LVL2 lines: "LVL2", the column header, then one line per level with the shown value
/// (level * Factor) in the 23-character exponent form, the flag 1 for the first level, the line
/// colour, the line style ("Solid", or "Invisible" for a hidden line) and width, the fill colour
/// and the fixed fill fields.
std::vector<std::string> LevelsToLvlLines(const LevelEditorData& data);

/// Reads LVL2 text; levels are divided by `factor`. A line's visibility comes from its line style
/// when the file has that column (so a file written by LevelsToLvlLines reads back as saved),
/// else from its flags. False with a message when a level or flag does not read as a number or no
/// level line is present.
bool ReadLvlText(std::string_view text, double factor, LevelLists& out, std::string* error);

/// Reads Surfer ".clr" text as levels: each line of at least four numbers is a level (first
/// number, not divided by the factor) with black visible line and the fill colour of the other
/// three numbers. False when no such line exists.
bool ReadClrLevelsText(std::string_view text, LevelLists& out, std::string* error);

/// Reads a level file chosen by its extension (containing "lvl" or "clr"); on success the lists,
/// LevelCount and the palettes take the file's contents and LevelsChanged is set. On failure
/// nothing changes and `error` says why.
bool LoadLevels(const std::string& path, LevelEditorData& data, std::string* error);

/// Writes the LVL2 file under `path` with its extension replaced by ".lvl" (`path` is updated).
bool SaveLevels(std::string& path, const LevelEditorData& data, std::string* error);

} // namespace qv
