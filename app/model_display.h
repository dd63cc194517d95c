#pragma once

// The rules behind the model display commands of the main window that need no
// window: the cut angles of the "Cutting" menu, the water layer drawn over a
// section of an underwater survey and the borders between inversion cell groups
// on one plane.

#include "charts/model_section_data.h"
#include "core/arrays.h"
#include "core/project_settings.h"
#include "core/view3d_state.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The largest cutting angle, in degrees, for both directions; the prompt names
/// the same range.
inline constexpr double MaxCutAngle = 60.0;

/// The prompt of both angle inputs: "0..60".
std::string CutAnglePrompt();
/// An answer to the angle prompt: a number from 0 to MaxCutAngle, both
/// included; nothing for any other text.
std::optional<double> ReadCutAngle(std::string_view text);
/// The angle as its prompt offers it and the menu shows it (no decimals for
/// whole degrees).
std::string CutAngleText(double angle);

enum class CutAxis { X, Y };

/// "Cut angle X 15" or "Cut angle Y 0".
std::string CutAngleCaption(CutAxis axis, double angle);
/// A new cutting angle. The X angle also switches the user polygon and the
/// survey contour off, so the angles take over the cut; the Y angle leaves both
/// as they are.
void SetCutAngle(CutAxis axis, double angle, View3DState& view, ProjectSettings& project);

/// The water over the section's upper mesh edge (`topX`, `topZ`, z growing
/// downward): the edge from the first node column to the last, then back along
/// the shallower of the water level
/// (`waterParams[0]`) and the edge. Empty for a horizontal plane (`planeDir`
/// 2), without the three water parameters of an underwater survey or without an
/// edge.
std::vector<complex> WaterPolygon(const arofdoubleM& topX, const arofdoubleM& topZ, const arofdoubleM& waterParams,
                                  int planeDir);
/// Where the water may be drawn: the section's picture cut to the inside of the
/// plot frame.
IntRect WaterClipRect(const IntRect& image, const IntRect& plot);

/// A border line between two nodes (i, j) of a plane's node grid.
struct NodeEdge {
    int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    bool operator==(const NodeEdge&) const = default;
};

/// The borders between cells of different groups in one plane of group numbers
/// [i][j] (cell (i, j) has the corner nodes (i, j), (i+1, j), (i+1, j+1), (i,
/// j+1)): each border once, the vertical ones between columns i and i+1 as
/// (i+1, j)-(i+1, j+1), the horizontal ones between rows j and j+1 as (i+1,
/// j+1)-(i, j+1). The outer edge of the plane is no border.
std::vector<NodeEdge> GroupBorderEdges(const ararofintM& groups);

} // namespace qv
