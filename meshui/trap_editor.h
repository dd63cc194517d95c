#pragma once

// The trapezoidal mesh editor without its window: electrodes grouped into lines (first grid index)
// and tied across lines by cross lines, from which every point on a line gets a column (second
// grid index). The result is a node table (x, y, line, column) that the XY generator follows.

#include "core/arrays.h"
#include "meshui/node_line_search.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

/// One editor point (also the point record of the simple grid maker).
struct TrapPoint {
    double X = 0.0;           ///< shown x: the survey position turned by the view angle
    double Y = 0.0;           ///< shown y
    double Z = 0.0;           ///< spare third coordinate, never used
    double X0 = 0.0;          ///< survey coordinates
    double Y0 = 0.0;
    std::int32_t Line = -1;   ///< line index ("i1"), -1 = on no line
    std::int32_t Cross = -1;  ///< cross-line index, -1 = on no cross line
    std::int32_t Column = -1; ///< column index ("i2") from the build, -1 = none
    std::int32_t Pos = -1;    ///< place along its line from the ordering, -1 = none
};
using TrapPointsM = std::vector<TrapPoint>;

/// `SegmentFractions`: for the nodes strictly between places `a` < `b` of `row`, the cumulative
/// polyline length (shown X, Y) from node a divided by the length from a to b (0 for a zero length).
arofdoubleM SegmentFractions(const TrapPointsM& points, const arofintM& row, std::size_t a, std::size_t b);

/// `MatchFractions`: for each of this line's fractions `f` the index of a template fraction of `t`,
/// by greedy nearest matching forward and backward; when they differ, the first start of a mixed
/// greedy pass that gives a non-decreasing assignment; else 0, 1, ..., M-1.
arofintM MatchFractions(const arofdoubleM& t, const arofdoubleM& f);

/// Labels of the mark modes ("no label", "i1", "i2", "i1&i2").
enum class TrapLabelMode : int { None = 0, Line = 1, Pos = 2, LineColumn = 3 };

/// The three counts of the status bar: points on the current index, points on any, all points.
struct TrapCounts {
    int current = 0;
    int assigned = 0;
    int all = 0;
};

class TrapEditor {
public:
    TrapPointsM TrapPoints;
    std::vector<arofintM> TrapLineOrder;

    // Settings that last for the program run.
    TrapLabelMode labelMode = TrapLabelMode::None;
    double viewAngle = 0.0;      ///< degrees
    int bandOrientation = 1;     ///< +1 horizontal band, -1 vertical
    int radius = 10;             ///< brush and band half-width, pixels (5..150)
    bool searchVertical = true;  ///< search direction "Vertical" (X) or "Horizontal" (Y)

    // State of one use of the window.
    std::int32_t currentLine = -1;
    std::int32_t currentCross = -1;
    bool crossMode = false;

    /// The caller's points: one per electrode, shown and survey coordinates equal, no indices.
    void SetElectrodes(const std::vector<std::pair<double, double>>& xy);
    /// Start of a use: modes and indices cleared, the kept view angle applied to the points.
    void ResetForShow();

    /// `Trmptrap.ApplyRotation`: X, Y from X0, Y0 turned by the view angle.
    void ApplyRotation();
    /// Turn the view by `step` degrees: below 0 becomes 360, above 360 becomes 0.
    void RotateView(double step);
    /// "Undo rotattion": view angle 0.
    void ResetView();

    /// Index of point k in the present mode (Cross in cross-lines mode, else Line).
    std::int32_t IndexOf(std::size_t k) const;
    std::int32_t CurrentIndex() const { return crossMode ? currentCross : currentLine; }
    /// Highest index in use in the present mode, -1 when none.
    std::int32_t HighestIndex() const;
    /// Palette slot (0..4) of point k's colour, -1 for silver.
    int ColorSlot(std::size_t k) const;
    /// Point k belongs to the current line (cross line): outlined red.
    bool OnCurrent(std::size_t k) const;
    /// Mark text of point k in the label mode; empty when it lacks the indices.
    std::string MarkText(std::size_t k) const;
    TrapCounts Counts() const;

    /// Brush, band or click assignment of point k (left: to the current index, right: off it).
    /// Only points on no index or on the current one change; in cross-lines mode only points on a
    /// line, and a line keeps at most one point per cross line. True when the point changed.
    bool AssignPoint(std::size_t k, bool left);
    /// Right click in click mode: point k loses its index. True when it changed.
    bool ClearPoint(std::size_t k);
    /// Ctrl+left click in click mode: point k's index becomes the current one. Returns the box value
    /// (1-based) or -1 when the point has no usable index.
    int PickCurrent(std::size_t k);
    /// "Add new line": the next free index becomes the current one. Returns the box value.
    int NewLine();
    /// The line-index box typed to `value`: returns the corrected value and sets the current index.
    int SetBoxValue(int value);
    /// The box written by the window itself: the current index follows without correction.
    void FollowBox(int value);
    /// "Remove current line". Returns the new box value (0 when no line is left); nothing without a
    /// current index (returns -1).
    int RemoveCurrentLine();
    /// "Remove all lines" (of the present mode).
    void RemoveAllLines();
    /// "Cross lines mode": flips the mode when some point is on a line. Returns false when ignored.
    bool ToggleCrossMode();
    /// Add/remove mode: a point at shown (x, y), its survey position by the inverse turn.
    void AddPoint(double x, double y);
    /// Add/remove mode: deletes point k; cross lines, columns and places are dropped, lines kept.
    void DeletePoint(std::size_t k);

    /// Search coordinates of the automatic line search (X for "Vertical", else Y) in point order.
    arofdoubleM SearchCoordinates() const;
    /// The search's line of every point, then "Add new line".
    void ApplySearchLines(const arofintM& lines);

    /// Line and cross-line indices renumbered to 0 .. n-1 in their order, so emptied indices leave
    /// no gaps (the current indices follow).
    void CloseUpIndices();
    /// `Trmptrap.OrderLinePoints`.
    void OrderLinePoints();
    /// `Trmptrap.RenumberLines`.
    void RenumberLines();
    /// `Trmptrap.AssignColumns` (indices closed up first).
    void AssignColumns();
    /// `Trmptrap.CheckMesh`.
    bool CheckMesh() const;
    /// Some point carries a cross line.
    bool HasCrossLines() const;
    /// "Build and preview mesh": false when there is no cross line (nothing done), else the build
    /// and `result` the check.
    bool Build(bool& result);
    /// Segments joining points of neighbouring lines with equal columns (the cross connections).
    std::vector<std::pair<std::size_t, std::size_t>> CrossConnections() const;
    /// Rows (X0, Y0, 0, Line, Column, 0) of every point with a line and a column, in point order.
    ararofdoubleM LineGeometryRows() const;

    /// `FindTemplateSegment` and `FindTemplateLine`: the row and the two places of a stretch of
    /// another line from column ca to cb with exactly one node per column; row -1 when none.
    struct Template {
        std::int32_t row = -1;
        std::size_t a = 0;
        std::size_t b = 0;
    };
    Template FindTemplateSegment(std::size_t row, std::int32_t ca, std::int32_t cb) const;
    Template FindTemplateLine(std::size_t row, std::int32_t ca, std::int32_t cb) const;

private:
    std::int32_t& indexRef(std::size_t k) { return crossMode ? TrapPoints[k].Cross : TrapPoints[k].Line; }
    void dropOtherCrossOnLine(std::size_t k);
    std::vector<std::vector<std::int32_t>> crossTable() const;
    template <class Search> Template scanOtherLines(std::size_t row, Search search) const;
};

} // namespace qv
