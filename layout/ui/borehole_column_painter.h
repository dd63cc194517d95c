#pragma once

// The picture of a borehole column: layers filled with their pattern and colour, a black line
// where the pattern changes, an outline. Patterns 0..7 are the brush styles solid, clear,
// horizontal, vertical, forward diagonal, backward diagonal, cross and diagonal cross (clear is
// painted solid so that a layer is never invisible); patterns from 8 on are tiles of our own.

#include "layout/boreholes.h"

#include <QBrush>
#include <QColor>
#include <QImage>

namespace qv {

/// A Windows colour number (0x00BBGGRR) as a colour.
QColor BoreholeColor(int rgb);
/// The brush of a layer: its pattern in its colour. Unknown numbers give the last tile.
QBrush LayerBrush(int pattern, int rgb);
/// The number of patterns offered (brush styles and tiles).
int LayerPatternCount();

/// Paints the layers of `c` (editing layout, bottoms in `depths`) into a picture `width` pixels
/// wide spanning depths 0..`depthSpan` over `height` rows; `outline` is the frame colour.
QImage PaintLayerColumn(const carotagedata& c, int width, int height, double depthSpan, QColor outline);

} // namespace qv
