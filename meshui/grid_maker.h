#pragma once

// The simple grid maker without its window: two families of straight parallel lines drawn over the
// electrode plan, each at its own direction; the grid nodes are the intersections of every line of
// the first family with every line of the second, so the cells are parallelograms.

#include "core/arrays.h"
#include "meshui/trap_editor.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {

/// One grid line: vertical (x = U) in the view it was made in, and its ends in survey coordinates.
struct GridLine {
    double U = 0.0;    ///< x of the line in the view at its creation
    double VMin = 0.0; ///< lower end (view y)
    double U2 = 0.0;   ///< U again
    double VMax = 0.0; ///< upper end (view y)
    double X1 = 0.0, Y1 = 0.0; ///< first end, survey coordinates
    double X2 = 0.0, Y2 = 0.0; ///< second end, survey coordinates
};
using aroflines = std::vector<GridLine>;

/// `LineIntersection`: the crossing of the line through p1, p2 with the line through p3, p4;
/// nothing when they are parallel (or either is a single point).
std::optional<complex> LineIntersection(complex p1, complex p2, complex p3, complex p4);

class GridMaker {
public:
    TrapPointsM GridPoints;
    aroflines FirstLines;
    aroflines SecondLines;
    ararofcomplexM GridNodes; ///< [i][j]: first-direction line i with second-direction line j

    // Window state for the program run.
    double viewAngle = 0.0;
    double firstAngle = 0.0;
    double secondAngle = 123456789.0; ///< the no-value marker: not set yet
    bool secondMode = false;
    int searchMin = 20;
    int searchMax = 40;
    /// Starts in "Add remove node" mode, as its button shows.
    bool fenceMode = false;
    int fenceCount = 1;
    double LineSpanMin = 0.0;
    double LineSpanMax = 0.0;
    arofdoubleM searchCoords;

    /// The caller's points, one per electrode.
    void SetElectrodes(const std::vector<std::pair<double, double>>& xy);
    /// Start of a use: first-direction mode, angles back to their start, both families empty.
    void ResetForShow();
    /// `Tgrdmaker.ApplyRotation`: X, Y from the survey positions by the view angle, the search
    /// coordinates emptied, the span recomputed.
    void ApplyRotation();
    /// The status text of the present direction.
    std::string DirectionText() const;
    /// `SpeedButton1`: first- and second-direction mode swap.
    void SwitchMode();
    /// View angle by `step` degrees (wrapping to 360 below 0 and to 0 above 360); the active
    /// direction takes it and loses its lines.
    void Rotate(double step);

    aroflines& Active() { return secondMode ? SecondLines : FirstLines; }
    const aroflines& Active() const { return secondMode ? SecondLines : FirstLines; }
    /// A new line at view x `u` with the present span and view angle.
    GridLine MakeLine(double u) const;
    /// Add/remove mode, left click at view x `u`: refused within a tenth of the gap to a neighbour
    /// of the nearest line. True when added.
    bool AddLine(double u);
    /// The line of the active family nearest to `u` (first on ties); -1 when none.
    int NearestLine(double u) const;
    void DeleteLine(int index);
    /// A fence: one line at each of `us`, without the proximity test.
    void AddFence(const arofdoubleM& us);
    /// Right-button fence: every active line strictly between `u0` and `u1` is deleted.
    void DeleteBetween(double u0, double u1);
    /// The automatic search's best layout becomes the active family.
    void ApplySearchLayout(const arofdoubleM& nodes);
    /// The search coordinates (the view X of every point), refilled when their count differs.
    const arofdoubleM& SearchCoordinates();
    /// "Set search range": the stored range, swapped when the maximum is below the minimum.
    void SetSearchRange(int lo, int hi);

    /// The end points of `line` in the present view.
    std::pair<complex, complex> InView(const GridLine& line) const;
    /// Use the grid: false without two lines in each family; "The two directions are parallel" in
    /// `error` when they cross nowhere. Fills `GridNodes` on success.
    bool MakeGrid(std::string& error);
    /// Rows (x, y, 0, i, j, 0) of `GridNodes`, i outer.
    ararofdoubleM LineGeometryRows() const;

private:
    void sortActive();
};

} // namespace qv
