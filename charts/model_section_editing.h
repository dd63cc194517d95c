#pragma once

// Editing a model section with mouse and keys: painting cell values, raising and lowering them by
// a percentage, selecting cells by rectangle, ellipse, free-form outline and magic wand, moving or
// copying the selection through a floating layer, clearing the model, and the value and limits of
// the "Cell setup" dialog. Every step works on ModelSectionData and says what the window has to do
// afterwards (cells to redraw, the cursor marker, the edit event), so the window only paints.
//
// Shapes are tested at cell centres (x = i + 0.5, y = j + 0.5): a rectangle takes every cell
// between its two corner cells, an ellipse the cells whose centres lie in the ellipse inscribed in
// that rectangle, a free-form outline the cells its edges pass through and those inside by the
// even-odd rule. The magic wand fills outward from the seed over cells that share a side.

#include "charts/model_section_data.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

/// Keys and buttons held during a mouse or key event. Handlers compare the whole state, so any
/// further key or button makes a state different.
enum ShiftFlags : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
};
using ShiftState = unsigned;

/// Mouse buttons as ButtonDown stores them.
enum SectionButton : std::uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

/// Key codes the section reacts to.
namespace SectionKey {
inline constexpr int Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46;
inline constexpr int S = 83, V = 86, X = 88, Z = 90;
} // namespace SectionKey

/// Values of `Tool`.
namespace SectionTool {
inline constexpr std::uint8_t Editing = 1, FreeForm = 2, MagicWand = 3, Ellipse = 4, Rectangle = 5, Moving = 6;
}

enum class SelectionShape { Rectangle, Ellipse, Polygon, MagicWand };

/// Edit kinds of EditCell and ApplyToSelection.
enum EditKind { ekSet = 0, ekRaise = 1, ekLower = 2 };

/// The mouse cursor over the section.
enum class SectionCursor { Arrow, Cross, Hand, SizeAll };

/// What the window does after an editing step.
struct EditOutcome {
    std::vector<IntPoint> cells;         ///< cells to redraw (with their neighbours' edges)
    bool redrawAll = false;              ///< the whole picture
    bool markerChanged = false;          ///< CursorValue changed: the bar's marker moves
    bool parameterChanged = false;       ///< the owner is told: OnAfterChangingParameter
    bool openCellPopup = false;          ///< the cell popup opens at the mouse
    IntPoint unhighlight{-1, -1};        ///< the cursor cell left behind
    IntPoint highlight{-1, -1};          ///< the new cursor cell
    std::optional<SectionCursor> cursor; ///< the mouse cursor to show
    bool any() const {
        return !cells.empty() || redrawAll || markerChanged || parameterChanged || highlight.x >= 0;
    }
};

// ---- cell values and selections ----

/// Kind ekSet: the cell := CursorValue (which is first kept inside AllowedMin .. AllowedMax and
/// clamped on the way); ekRaise / ekLower: the shown value +/- percent of itself. True when the
/// stored value changed (the cell must be redrawn).
bool EditCell(ModelSectionData& d, int i, int j, int kind, double percent);
/// EditCell on every selected cell whose shown value differs from skipValue (the value being
/// written for ekSet; 0 for scaling, which a zero cannot take).
void ApplyToSelection(ModelSectionData& d, int kind, double percent, double skipValue, EditOutcome& out);
/// The distance of two values in per cent of the colour scale, both clamped to the range first:
/// 100 |T(a) - T(b)| / max(1e-10, |T(ColorMax) - T(ColorMin)|) with T = v, ln v or the symmetric
/// logarithm as the (effective) scale is.
double WandDistance(const ModelSectionData& d, double a, double b);
/// Selects the cells of a shape: the rectangle or ellipse between AnchorCell and (i, j), the
/// free-form outline FreeFormPolygon, or the magic wand from seed (i, j): the cells connected to
/// it whose current-layer values equal the seed's or lie closer than `tolerance` per cent.
/// `adding` keeps selected cells outside the shape; otherwise they are deselected. Nothing unless
/// (i, j) is a cell. Empties MovedCells.
void SelectByShape(ModelSectionData& d, int i, int j, SelectionShape shape, double tolerance, bool adding,
                   EditOutcome& out);
/// Empties FreeFormPolygon and clears every selection flag (the cells are redrawn).
void RemoveSelection(ModelSectionData& d, EditOutcome& out);
/// The same without redrawing.
void ClearSelectionFlags(ModelSectionData& d);

// ---- moving the selection ----

/// Starts moving (cut) or copying the selection from the cursor cell: the selected cells and
/// their values are remembered, a cut leaves the row backgrounds behind, and a transparent layer
/// on top takes the floating cells.
void StartMove(ModelSectionData& d, bool cut, EditOutcome& out);
/// Puts the floating cells at offset current - anchor: targets outside the mesh are left out
/// for now (they come back when the offset does), the selection follows the cells.
void MoveSelection(ModelSectionData& d, IntPoint anchor, IntPoint current, EditOutcome& out);

/// "Clear model": every base cell takes its row background, no selection, no limits.
void ClearModel(ModelSectionData& d, EditOutcome& out);

// ---- mouse and keys ----
// The window sets CursorX, CursorZ and MouseZone from the mouse position and the status texts
// before these run.

/// A mouse move: the cursor cell, the shape that follows the mouse, the move of the selection,
/// painting with the editing tool (once per cell entered), the mouse cursor.
EditOutcome SectionMouseMove(ModelSectionData& d, ShiftState shift, bool zoomAllowed);
/// A press over the cells (after the window has opened the chart or bar popups): Ctrl moves a
/// selected cell, plain right opens the cell popup, the selection tools start, the editing tool
/// edits. The window then runs SectionMouseMove with the same state.
EditOutcome SectionMouseDown(ModelSectionData& d, std::uint8_t button, ShiftState shift);
/// The release: a move is finished at the cursor cell when the mouse is over the cells, else
/// where it was last, and merged; the owner hears of moves and paints once, here.
EditOutcome SectionMouseUp(ModelSectionData& d);
/// Ends a gesture cut short (focus lost, a command from a menu) as a release where the mouse
/// was last.
EditOutcome EndGesture(ModelSectionData& d);
/// The section's keys (codes of SectionKey); `visible`: the chart is shown.
EditOutcome SectionKeyDown(ModelSectionData& d, int key, bool visible);
/// "Cell to cursor value": the cursor cell's value as it is now (after a paint of that cell too)
/// becomes the cursor value.
EditOutcome CellToCursorValue(ModelSectionData& d);

// ---- "Cell setup" ----

/// The texts the dialog shows for a cell, in display units.
struct CellSetupTexts {
    std::string value, min, max;
    std::string takes;     ///< what each row takes: "a number from 0.1 to 100000"
    bool selected = false; ///< the check boxes are offered (and checked)
};
/// What the user asks for: the three texts and which rows go to the whole selection.
struct CellSetupEntry {
    std::string value, min, max;
    bool allValue = false, allMin = false, allMax = false;
};
/// The value and limits of cell (i, j) as texts: one decimal, times DisplayFactor; limits
/// (0, 0) show "*". `takes` words CellValueBounds in display units.
CellSetupTexts LoadCellSetup(const ModelSectionData& d, int i, int j);
/// Writes the entry into the cell or, when any "all" box is set, into every selected cell.
/// A value is written only where its text differs from the cell's shown text; the single cell's
/// limits only when a limit text changed, the selection's as their boxes say. A limit text "*"
/// (or an emptied box) writes no limit (0). Whatever is written must be a number within
/// CellValueBounds; a minimum may not lie above the maximum beside it (the one typed, or, when
/// only one limit is written, that of any selected cell); of two limits written together, a
/// "*" typed beside a limit left as shown removes both, while a limit typed beside a "*" is
/// refused; a value must lie within the limits each cell that takes it holds afterwards (those
/// written beside it, or its own). Otherwise nothing changes and the returned text names the
/// field, the typed text and the range it takes (empty on success).
std::string ApplyCellSetup(ModelSectionData& d, int i, int j, const CellSetupEntry& entry,
                           const CellSetupTexts& shown);

/// The histogram the palette dialog of "Model setup" shows: the base-layer values in 50 bins
/// from ColorMin to ColorMax (their logarithms on a logarithmic scale, where values that are not
/// positive are left out); empty when the range is empty.
arofintM ModelSectionHistogram(const ModelSectionData& d);

} // namespace qv
