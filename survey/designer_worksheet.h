#pragma once

// What the designer window shows, as plain data: the worksheet points (a pseudo-section of the
// quadrupoles of every cable position), their colours by geometric factor, pointer styles and
// tips, and the texts of the level grid. No Qt.

#include "survey/array_designer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// One point of the worksheet.
struct WorksheetPoint {
    double x = 0.0;     ///< metres along the line
    double depth = 0.0; ///< metres, positive down
    int index = 0;      ///< the quadrupole's index in the list of one position ("ind")
    int color = 0;      ///< entry of the K colour table
};

/// The 101 colours (0xRRGGBB) of the geometric-factor ramp: green, yellow, red.
const std::array<std::int32_t, 101>& KColorTable();
/// The K colour entry: round(min(100, max(0, 99 (log10 K - 2) / 2))); 100 m and below is green,
/// 10000 m and above red.
int KColorIndex(double K);

/// `Tsurvfrm1.DrawWorksheet` without the chart: a point per quadrupole and cable position p,
/// moved by p x cable shift x spacing, with the quadrupole index and its cell's colour. Sets the
/// count per position and the total count. `pointPositionMode` places pole-dipole points:
/// 1 halfway between A and the nearer potential electrode, any other value at the MN centre.
std::vector<WorksheetPoint> BuildWorksheet(DesignerState& state, ArrayKind array, int pointPositionMode);

/// The status text of the worksheet: "Number set datum " count ", All data number " total.
std::string WorksheetCountText(const DesignerState& state);

/// How a point is drawn: a red frame for the selected level cell (else blue), and the pointer
/// size, or -1 to keep the series' own.
struct WorksheetPointerStyle {
    bool highlighted = false;
    int size = 2;
};
/// `Tsurvfrm1.GetPointerStyle` for the quadrupole `index`: pole-dipole, dipole-dipole and
/// Schlumberger points grow with the place of |M - N| in the dipole list.
WorksheetPointerStyle PointerStyleOf(const DesignerState& state, ArrayKind array, int index);

/// The tip of a point: "C" A+1, "C" B+1, "P" M+1, "P" N+1 (each with a blank after it, absent
/// electrodes left out), then "K:" and the cell's K.
std::string WorksheetTip(const DesignerState& state, int index);

/// Texts of the level grid. The header of column 2j + 2: "M" (pole-pole), "1 x a" (Wenner) or the
/// rounded dipole length and " x a"; column 2j + 3 is headed "step [K]".
std::string LevelGridColumnHeader(const DesignerState& state, ArrayKind array, int column);
/// The level value of a row in metres: whole numbers as such, others with a decimal, more below 1.
std::string LevelValueText(double metres);
/// A cell as the grid fills it: the step, " [", K with two significant digits, "]".
std::string LevelCellText(const levelcell& cell);
/// A step cell after an edit: the step, " [", K rounded to whole metres, "]".
std::string StepCellText(const levelcell& cell);
/// The step of an edited step cell, or 0 when `text` is not an integer above 0. The cell may keep
/// its " [K]" part.
int StepFromCellText(const std::string& text);

/// The mouse position over the worksheet: "X= " x ", sp= " y.
std::string WorksheetPositionText(double x, double y);

} // namespace qv
