#pragma once

// The 2D array designer: one straight cable of equally spaced electrodes, optionally rolled along
// in several cable positions. The level table (rows: distinct electrode separations, columns:
// dipole lengths) of the chosen array, its default and threshold selections, and the quadrupole
// list of one cable position that the worksheet and the sequence-file writers use. Positions are
// electrode indices along the cable (0 = first electrode) held as doubles; metres are index
// differences times the spacing. No Qt.

#include "core/arrays.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv {

/// The arrays, by their index in the designer's array list.
enum class ArrayKind : std::int32_t {
    PolePole = 0,     ///< "Pole-pole(A-M)"
    PoleDipole = 1,   ///< "Pole-Dipole(A-MN)"
    DipoleDipole = 2, ///< "Dipole-dipole(AB-MN)"
    Wenner = 3,       ///< "Wenner(A-M-N-B)"
    Schlumberger = 4, ///< "Schlumberger(A-MN-B)"
    Gradient = 5,     ///< "Gradient(A-MN-B)"
};
inline constexpr int ArrayKindCount = 6;

/// Sub-array indices that change the geometry. Pole-pole, pole-dipole and dipole-dipole: forward,
/// reverse, both; Wenner: alpha, beta, gamma; gradient: "A-MN-B", "MN-A-MN-B-MN".
namespace subarray {
inline constexpr int Forward = 0, Reverse = 1, Both = 2;
inline constexpr int Alpha = 0, Beta = 1, Gamma = 2;
inline constexpr int GradientInside = 0, GradientOutside = 1;
} // namespace subarray

/// The captions of the array list, by ArrayKind.
extern const std::array<const char*, ArrayKindCount> ArrayNames;
/// The sub-array captions of an array (one to three).
std::vector<std::string> SubArrayNames(ArrayKind array);
/// The caption of the level column of the grid: "AM/2", "A0", "00" or "AB/2".
const char* LevelColumnHeader(ArrayKind array);

/// One cell of the level table.
struct levelcell {
    std::int32_t step = 1;  ///< electrodes by which consecutive quadrupoles of the cell move; at least 1
    std::int32_t count = 0; ///< quadrupoles generated from the cell in the last build
    bool selected = false;  ///< only selected cells generate quadrupoles
    bool exists = false;    ///< the array geometry allows this level/column combination
    double key = 0.0;       ///< the column's dipole length in electrode steps (0 pole-pole, 1 Wenner)
    double K = 1.0;         ///< geometric factor in metres, positive
};

/// One row of the level table: a cell per column, and the row's characteristic separation in
/// electrode steps.
struct alevel {
    std::vector<levelcell> cells;
    double value = 0.0;
};

/// Stripes of one grid column: the first row that has a cell and the colour ramp of its row
/// stripes (0xRRGGBB), white to silver.
struct spstr {
    std::int32_t firstRow = 0;
    arofintM ramp;
};

/// [A, B, M, N, level index, cell index]; -1 for an electrode at infinity. A is always present.
using Quadrupole = std::array<double, 6>;
namespace quad {
inline constexpr int A = 0, B = 1, M = 2, N = 3, Level = 4, Cell = 5;
}

/// The designer's state beyond its controls, with the start values of a new window.
struct DesignerState {
    /// Allowed dipole lengths (electrode steps) of pole-dipole, dipole-dipole, Schlumberger and
    /// gradient; ascending.
    arofdoubleM dipoles{1, 3, 5, 7, 9, 15, 21};
    std::int32_t electrodeCount = 48; ///< electrodes on one cable, n
    double spacing = 5.0;             ///< metres between neighbouring electrodes, a
    std::int32_t shiftCount = 0;      ///< further cable positions of a roll-along survey
    std::int32_t cableShift = 24;     ///< electrodes by which the cable moves between positions
    std::vector<alevel> levels;
    std::vector<Quadrupole> quadrupoles; ///< one cable position
    std::int32_t selectedLevel = 0;      ///< the level cell highlighted on the worksheet
    std::int32_t selectedColumn = 0;
    std::vector<spstr> stripes;          ///< one per column
    std::int32_t countPerPosition = 0;   ///< quadrupoles of one cable position on the worksheet
    std::int32_t totalCount = 0;         ///< points on the worksheet
};

/// Appends `x` to `list` unless a value within 1e-7 is already there.
void AddUniqueValue(arofdoubleM& list, double x);
/// Index of the first value within 1e-7 of `x`, or -1.
int IndexOfValue(const arofdoubleM& list, double x);
/// Sorts ascending.
void SortValues(arofdoubleM& list);

/// K = |2 pi / (1/AM - 1/AN - 1/BM + 1/BN)| in metres, distances |i - j| a, the terms of absent
/// (negative) electrodes left out. Precondition: the present electrodes are distinct.
double DesignGeometricFactor(double A, double B, double M, double N, double spacing);

/// `Tsurvfrm1.BuildLevels`: rebuilds the level table and the stripe table of `array` with
/// sub-array `subArray` for the state's electrode count, dipole list and spacing.
void BuildLevels(DesignerState& state, ArrayKind array, int subArray);

/// `Tsurvfrm1.SelectDefaultCells`: every cell of pole-pole, Wenner and gradient; for pole-dipole,
/// dipole-dipole and Schlumberger a staircase: each longer dipole takes over where the previous
/// one reached n = 10, selected levels of a column at least one dipole length apart, and columns
/// left with a single cell cleared.
void SelectDefaultCells(DesignerState& state, ArrayKind array);

/// `Tsurvfrm1.FillByMaxK`: in every row only the first existing cell with K below `threshold`,
/// its step 1 (`full`) or 2 column + 1.
void FillByMaxK(DesignerState& state, bool full, double threshold);

/// `Tsurvfrm1.BuildQuadrupoles`: the quadrupoles of one cable position from the selected cells,
/// rows in order and cells in column order; sets every selected cell's count.
void BuildQuadrupoles(DesignerState& state, ArrayKind array, int subArray);

/// A new spacing. The geometric factors are proportional to the spacing, so they follow it and
/// the table and its selection stay.
void ChangeSpacing(DesignerState& state, double spacing);

/// True when the sub-array changes the level table (its cells or their factors): Wenner and
/// gradient. Other arrays keep their table when only the sub-array changes.
bool SubArrayChangesLevels(ArrayKind array);

/// The pseudo-section point of a quadrupole in electrode steps: (position along the cable, depth).
/// Pole-pole halfway between A and M; pole-dipole at the MN centre, or with `pointPositionMode` 1
/// halfway between A and the nearer potential electrode; dipole-dipole at the middle of the four;
/// Wenner and Schlumberger at the middle of the outer pair; gradient at the MN centre. The depth
/// is half the outer spread (pole-pole, Wenner, Schlumberger), the distance between the dipole
/// centres (pole-dipole, dipole-dipole) or from the MN centre to the nearer current electrode
/// (gradient).
std::pair<double, double> QuadrupolePoint(const Quadrupole& q, ArrayKind array, int pointPositionMode);

/// Roll-along: the measurements of the previous cable position as the current one sees them. A
/// quadrupole repeats one of them when some quadrupole of the list, its present electrodes moved
/// down by the cable shift, equals it in all four electrodes (exactly; an absent electrode only
/// matches an absent one).
class PreviousPosition {
public:
    PreviousPosition(const std::vector<Quadrupole>& list, double shift);
    bool repeats(const Quadrupole& q) const;

private:
    std::set<std::array<double, 4>> moved_;
};

/// The quadrupoles of `list`, in list order, that repeat no measurement of the previous position:
/// the new measurements of every position after the first.
std::vector<Quadrupole> CompanionQuadrupoles(const std::vector<Quadrupole>& list, double shift);

} // namespace qv
