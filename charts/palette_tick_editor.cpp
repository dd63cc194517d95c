/*
 * Turns presses, moves and the delete key on the palette bar into edits of a palette's parallel
 * Colors and Positions lists. A press looks up the nearest tick and then adds, removes, starts
 * dragging or merely selects; later moves act on DraggedTick until release clears it. Each edit
 * ends in SortPaletteTicks, which is handed the selected and dragged indices so that they can
 * follow their ticks.
 */
#include "charts/palette_tick_editor.h"

#include <cmath>

namespace qv {

namespace {
int tickCount(const TGradPalette& palette) {
    return static_cast<int>(std::min(palette.Colors.size(), palette.Positions.size()));
}
void removeTick(TGradPalette& palette, int k) {
    palette.Colors.erase(palette.Colors.begin() + k);
    palette.Positions.erase(palette.Positions.begin() + k);
}
} // namespace

int PaletteTickEditor::nearTick(const TGradPalette& palette, double p, double barWidth) const {
    int best = -1;
    double bestDistance = 0.0;
    for (int k = 0; k < tickCount(palette); ++k) {
        const double d = std::fabs(palette.Positions[k] - p);
        if (best < 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    // On a bar 200 pixels wide a tick 2 per cent away is 4 pixels off and counts as near; at 2.5
    // per cent it is 5 pixels off and does not.
    return best >= 0 && bestDistance / 100.0 * barWidth < 5.0 ? best : -1;
}

int PaletteTickEditor::press(TGradPalette& palette, double p, bool ctrl, bool leftButton, double barWidth) {
    palette.CheckPositions();
    const int count = tickCount(palette);
    int chosen = nearTick(palette, p, barWidth);
    const bool inner = chosen > 0 && chosen < count - 1;
    const bool onBar = p >= 0.0 && p <= 100.0;
    if (ctrl && onBar && chosen < 0) {
        palette.Colors.push_back(palette.ColorAt(p));
        palette.Positions.push_back(p);
        // The new tick stands last, at index count, until the sort moves it, so chosen is read
        // back afterwards.
        SelectedTick = count;
        SortPaletteTicks(palette, SelectedTick, DraggedTick);
        chosen = SelectedTick;
    } else if (ctrl && onBar && inner) {
        removeTick(palette, chosen);
        SelectedTick = chosen;
        SortPaletteTicks(palette, SelectedTick, DraggedTick);
    } else if (!ctrl && leftButton && onBar && inner) {
        DraggedTick = chosen;
    }
    if (chosen < 0) return -1;
    SelectedTick = chosen;
    return chosen;
}

bool PaletteTickEditor::move(TGradPalette& palette, double p) {
    if (DraggedTick < 0 || DraggedTick >= tickCount(palette) || !(p > 0.0 && p < 100.0)) return false;
    palette.Positions[DraggedTick] = p;
    SortPaletteTicks(palette, SelectedTick, DraggedTick);
    return true;
}

bool PaletteTickEditor::deleteSelected(TGradPalette& palette) {
    const int count = tickCount(palette);
    if (SelectedTick <= 0 || SelectedTick >= count - 1) return false;
    removeTick(palette, SelectedTick);
    int none = -1;
    SortPaletteTicks(palette, SelectedTick, none);
    return true;
}

} // namespace qv
