#pragma once

// Where the electrodes of a 2-D line land in the plan, from the fields of the "2D to 3D
// converter": kept as they are, along the line's own track, or on the straight line from the
// start to the end point (the end optionally from a direction angle, the start optionally snapped
// to a step along the line). The converter's preview and the text data reader both place through
// here, so the preview shows what the import does.

#include "common/types.h"
#include "core/arrays.h"
#include "import/text_data_reader.h"

#include <string>

namespace qv {

/// The placement the fields describe.
struct LinePlacement {
    enum class Mode { KeepAsIs, Track, Straight };
    Mode mode = Mode::Straight;
    double line1 = 0.0, line2 = 0.0; ///< the 2-D distances of start and end as edited
    complex start, end;              ///< plan points after the angle and the rounding
    arofcomplexM track;              ///< Track: the line's track
    double trackBegin = 0.0, trackEnd = 0.0; ///< Track: the distances handed in for its ends

    /// The plan position of a point at 2-D distance `d` (with `y` its own second coordinate, kept by
    /// KeepAsIs). Along a track, fractions beyond the track's ends are held at the end reached.
    complex place(double d, double y) const;
};

/// Reads the converter's fields. False, with the reason, when "Keep as is" is not checked and a field
/// does not read as a number (the no-value marker would become a coordinate) or Line1 equals Line2
/// (no scale along the line), or the angle box is checked and "A=" holds no direction from -360 to
/// 360 degrees. With the angle box checked the end follows from the start, Line2 - Line1 and the
/// angle; with a "RoundUP" step (0.5 .. 1000) on a later line (`hasAnchor`) the start is first
/// snapped relative to the foot of `anchor`.
bool ReadLinePlacement(const LinePlacementDialog& dialog, LinePlacement& out, std::string& reason);

/// The track placement applies: at least five track values and X1, Y1, X2, Y2 reading, character for
/// character, as the track's first and last point with FloatToTextDigits (1 digit, mode 1).
bool FieldsFollowTrack(const LinePlacementDialog& dialog);

} // namespace qv
