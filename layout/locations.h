#pragma once

// The data side of the "Locations" table: the coordinates of the survey points typed, pasted or
// imported by name. Rows are addressed through the table's own order (a sorted table shows the
// points in another order than they were made), given as the point index of every shown row.

#include "core/survey_line_window.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// Columns of the table: the point's running number, x, y, z and its check box.
enum LocationColumn { LocName = 0, LocX = 1, LocY = 2, LocZ = 3, LocCheck = 4, LocColumnCount = 5 };

/// The name by which point `i` is looked up in an import file: its own name, or, when it has
/// none, the running number that the table shows for it ("1" for the first point).
std::string LocationName(const std::vector<fdata>& points, std::size_t i);

/// Per point: true when another point has exactly its x and y (the table shows both in red).
std::vector<bool> TwinFlags(const std::vector<fdata>& points);

/// Sets x, y or z (`column` LocX..LocZ) of `point` from a typed cell. A text that is not a
/// number changes nothing and gives false.
bool SetLocationCell(fdata& point, int column, std::string_view text);

/// A paste of tab-separated rows (LF or CR LF) at shown row `firstRow`, column `firstColumn`.
/// Only existing rows are written (a paste never adds rows) and only the coordinate columns:
/// the name column keeps its numbers and the check boxes their states. Every pasted coordinate
/// must be a number: otherwise nothing changes and `message` says which cell failed.
struct PasteOutcome {
    bool ok = true;
    std::size_t rowsChanged = 0;
    std::string message;
};
PasteOutcome PasteLocations(std::vector<fdata>& points, const std::vector<std::int32_t>& shownRows,
                            std::size_t firstRow, int firstColumn, std::string_view text);

/// Import by name from the lines of a text. A line belongs to the point whose name occurs in it
/// as whole words (blank or tab separated, A-Z compared in lower case) and whose line holds at
/// least two numbers besides the name's words: they give x and y, a third one z. When several
/// names occur, the one that stands first in the line is tried first, then the others in line
/// order; names starting at the same word are tried in point order. Lines that name no point, or
/// have too few numbers, are skipped; a later line for the same point wins. Returns how many lines
/// were used.
std::size_t ImportLocationsByName(std::vector<fdata>& points, std::string_view text);

/// The same on a file. False with a message when the file cannot be read.
bool ImportLocationsFile(std::vector<fdata>& points, const std::string& path, std::size_t& used,
                         std::string& error);

} // namespace qv
