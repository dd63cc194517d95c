#pragma once

// The mouse and key rules of the palette bar: adding, removing, selecting and dragging ticks.
// Positions are in per cent of the bar; the bar's pixel width decides what counts as "near".

#include "charts/grad_palette.h"

namespace qv {

class PaletteTickEditor {
public:
    int SelectedTick = 0; ///< the tick whose colour the colour grid changes
    int DraggedTick = -1; ///< the tick being dragged, -1 when none

    /// Starts a showing of the dialog: the first tick is selected, nothing is dragged.
    void reset() {
        SelectedTick = 0;
        DraggedTick = -1;
    }
    /// The tick nearest to position p (the first on ties) when it lies less than 5 pixels away
    /// on a bar of `barWidth` pixels; else -1.
    int nearTick(const TGradPalette& palette, double p, double barWidth) const;
    /// A press in the tick strip at p. Ctrl adds a tick (coloured as the palette is there) where
    /// none is near, or removes a near inner tick; the left button alone starts dragging a near
    /// inner tick. Returns the tick that became selected, or -1 when nothing happened.
    int press(TGradPalette& palette, double p, bool ctrl, bool leftButton, double barWidth);
    /// A move to p: a dragged tick follows while 0 < p < 100. True when the palette changed.
    bool move(TGradPalette& palette, double p);
    void release() { DraggedTick = -1; }
    /// Removes the selected tick unless it is the first or the last; the following tick is then
    /// selected. True when a tick was removed.
    bool deleteSelected(TGradPalette& palette);
};

} // namespace qv
