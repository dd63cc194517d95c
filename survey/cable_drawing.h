#pragma once

// Drawing a cable on the plan of the 3D sequencer: clicks snapped to a grid of half the cable's
// spacing build a path, and the cable's electrodes are placed along it at the spacing, walking
// the path's segments; a path shorter than the cable extends its last segment. The window feeds
// the mouse events in plan coordinates; the finished path becomes a cable. No Qt.

#include "common/types.h"
#include "core/arrays.h"
#include "survey/sequencer_design.h"

#include <optional>

namespace qv {

/// (x, y) moved to the nearest node of a grid of spacing/2: round(x / (s/2)) x s/2, likewise y.
/// Precondition: spacing > 0.
complex SnapToGrid(complex point, double spacing);

/// `count` electrodes along `path` (at least one node): the first at the first node, electrode k
/// at arc length k x spacing: on the first segment whose end reaches that length, or on the last
/// segment (extended beyond its end) when the path is shorter. A segment of length 0 puts the
/// electrode at its start.
arofcomplexM PlaceElectrodesAlongPath(const arofcomplexM& path, int count, double spacing);

/// A cable of electrodes at `points` (z 0, numbers 1, 2, ..., rmt and skp clear), `spacing`
/// apart, without sequences.
cable CableFromPoints(const arofcomplexM& points, double spacing);

/// Idle, waiting for the first node after "Add cable", or drawing.
enum class DrawingMode { Idle, Waiting, Drawing };

/// The state of the plan while a cable is drawn: the path (fixed nodes and the moving end) and the
/// electrodes placed along it.
class CableDrawing {
public:
    /// "Add cable" accepted with `count` electrodes at `spacing` (> 0): waiting for the first
    /// click. Returns the far corner of the square the plan shows so that the cable fits:
    /// (0.7 (n - 1) s, 0.7 (n - 1) s); the near corner is (0, 0).
    complex Start(int count, double spacing);
    /// A left click (without Shift): while waiting, the path becomes two nodes at the snapped
    /// click; while drawing, the moving end is fixed there and a new moving end added.
    void LeftClick(complex at);
    /// The mouse moved: while drawing the moving end follows the snapped position.
    void MouseMove(complex at);
    /// A right click while drawing: the moving end is fixed at the snapped click and the drawing
    /// ends with the new cable (electrodes at the placed positions, z 0, numbers 1, 2, ...,
    /// no sequences); path and placed points are cleared. Nothing otherwise.
    std::optional<cable> RightClick(complex at);

    DrawingMode mode() const { return mode_; }
    const arofcomplexM& path() const { return path_; }
    const arofcomplexM& placed() const { return placed_; }
    int count() const { return count_; }
    double spacing() const { return spacing_; }

private:
    void place();

    DrawingMode mode_ = DrawingMode::Idle;
    int count_ = 0;
    double spacing_ = 0.0;
    arofcomplexM path_;
    arofcomplexM placed_;
};

} // namespace qv
