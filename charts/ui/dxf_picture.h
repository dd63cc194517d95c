#pragma once

// A DXF drawing as a picture: its lines, polylines, circles, arcs and points read with dxflib,
// replayed into a QPicture in drawing units (y up), with the drawing's extent.

#include <QImage>
#include <QPicture>
#include <QString>

#include <cstdint>

namespace qv {

struct DxfPicture {
    QPicture picture;   ///< recorded with y downwards: drawing point (x, y) at (x, -y)
    double left = 0.0;  ///< extent of the drawing in its own units
    double top = 0.0;   ///< the largest y
    double right = 0.0;
    double bottom = 0.0; ///< the smallest y
};

/// The largest DXF file read: a background drawing, not a whole CAD archive.
inline constexpr std::uintmax_t MaxDxfFileBytes = std::uintmax_t(256) << 20;

/// Reads a DXF file. False with a message naming the file when it cannot be read (no regular file
/// or larger than MaxDxfFileBytes, refused by its status before any open), is not DXF or holds
/// nothing that can be drawn (or coordinates that are not finite); `out` is then unchanged.
bool ReadDxfPicture(const QString& path, DxfPicture& out, QString* error);

/// The drawing rendered on a transparent picture whose longer side has `longSide` pixels; its
/// top row is the drawing's top edge.
QImage RenderDxfPicture(const DxfPicture& drawing, int longSide = 2000);

} // namespace qv
