#pragma once

// The picture of a borehole column: layers filled with their pattern and colour, a black line
// where the pattern changes, an outline. Patterns 0..7 are the brush styles solid, clear,
// horizontal, vertical, forward diagonal, backward diagonal, cross and diagonal cross (clear is
// painted solid so that a layer is never invisible); patterns from 8 on are tiles of our own.

#include "layout/boreholes.h"

#include <QBrush>
#include <QColor>
#include <QImage>

#include <functional>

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

/// How a parameter column finds its colours on a section: the section's colour table (entry 0
/// the high end) and, for the parameter the section shows, the section's own colour of a value.
struct SectionColumnColours {
    arofintM table;
    std::function<int(double)> modelColour; ///< null: every column scales into the table
    bool ownScale = false;                  ///< the column shows the section's parameter
};

/// The picture of a column on a model section (display layout): `height` rows spanning the depths
/// of its curve, each row painted by what lies at its depth (a layer's pattern and colour, with a
/// black line where the pattern changes; or the colour of a parameter's value scaled between
/// `limits`); a black frame and the caption in its top-left corner. Rows outside the curve stay
/// white, which the section leaves transparent.
QImage PaintSectionColumn(const carotagedata& c, int width, int height, complex limits,
                          const SectionColumnColours& colours);

} // namespace qv
