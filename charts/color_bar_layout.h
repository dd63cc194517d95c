#pragma once

// Where the colour bar of a contoured section puts its bands, ticks and level labels. Computed
// apart from any painter so that the layout (which labels are skipped for lack of room) does not
// depend on the drawing code.

#include "charts/color.h"
#include "core/arrays.h"

#include <string>
#include <vector>

namespace qv {

struct ColorBarLayout {
    struct Band {
        double top = 0.0, bottom = 0.0; ///< pixel rows, top < bottom
        TColor color = 0;
        int band = 0; ///< index into the fill colours
    };
    struct Tick {
        int y = 0; ///< pixel row of the band boundary
        TColor color = 0;
        int level = 0;
    };
    struct Label {
        int x = 0, y = 0; ///< top-left of the text
        int level = 0;
        std::string text;
    };
    std::vector<Band> bands;   ///< highest band first
    std::vector<Tick> ticks;   ///< one per level, from the top
    std::vector<Label> labels; ///< the labels that fit without overlapping the one above
};

/// The bar of width 15 at (x, top) and height h: N + 1 bands stacked from the top (the highest
/// band first), a tick and, room permitting, a label (`FormatLevelLabel` with `valueScale`) at each
/// of the N boundaries. `textHeight` is the height of a label. Empty when there are no fill or no
/// line colours.
ColorBarLayout LayoutColorBar(int x, int top, int h, const arofdoubleM& levels, const arofintM& fillColors,
                              const arofintM& lineColors, double valueScale, double textHeight);

} // namespace qv
