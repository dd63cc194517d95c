/*
 * Turns pointer, key and dialog input on a grid of model cells into changes of cell values,
 * selection flags and cursor state, all held in ModelSectionData. The handlers draw nothing; they
 * report through EditOutcome which cells changed and whether the marker, the parameter or the
 * whole picture is affected. A gesture runs from SectionMouseDown, which picks the action and sets
 * Dragging, through SectionMouseMove, which acts as the pointer enters cells, to EndGesture, which
 * merges a moved selection and restores the tool. Shape selection goes through a mask that is
 * compared with the flags. The setup dialog loads texts first and later compares the edited ones
 * with them.
 */
#include "charts/model_section_editing.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "core/numerics.h"
#include "core/range_words.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>

namespace qv {

namespace {

constexpr int HistogramBins = 50;

bool cursorOnCell(const ModelSectionData& d) {
    return d.IsCell(d.CursorCol, d.CursorRow);
}

// The cell may lie off the grid, so callers test cursorOnCell before they index with it.
IntPoint cursorCell(const ModelSectionData& d) {
    return {d.CursorCol, d.CursorRow};
}

/// A flag per cell, [i * (MaxRow + 1) + j].
class CellMask {
public:
    // Sized from MaxCol and MaxRow at construction; set and get do not check their arguments, so
    // callers clamp or ask IsCell first. With MaxRow 3 a column takes four flags, and cell (2, 1)
    // is flag 2 * 4 + 1 = 9.
    explicit CellMask(const ModelSectionData& d)
        : rows_(d.MaxRow + 1), flags_(static_cast<std::size_t>(d.MaxCol + 1) * (d.MaxRow + 1), 0) {}
    void set(int i, int j) { flags_[index(i, j)] = 1; }
    bool get(int i, int j) const { return flags_[index(i, j)] != 0; }

private:
    std::size_t index(int i, int j) const { return static_cast<std::size_t>(i) * rows_ + j; }
    int rows_;
    std::vector<char> flags_;
};

/// The cells a segment between two cells passes through (Bresenham), as the pen of the outline.
void markSegment(const ModelSectionData& d, IntPoint a, IntPoint b, CellMask& mask) {
    // dy is kept negative, so one error term serves both axes. From (0, 0) to (3, 1) dx is 3, dy
    // is -1 and err starts at 2; the cells marked are (0, 0), (1, 0), (2, 1) and (3, 1).
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy, x = a.x, y = a.y;
    for (;;) {
        // Marking comes before the end test, so a segment from a cell to itself still marks that
        // cell. Parts outside the grid are walked but not marked.
        if (d.IsCell(x, y)) mask.set(x, y);
        if (x == b.x && y == b.y) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

/// Even-odd rule for the point (x, y) against the closed outline through the points.
bool insideOutline(const pointarray& p, double x, double y) {
    bool inside = false;
    // l trails k and starts at the last point, which closes the outline. An empty outline never
    // enters the loop, so the wrapped size() - 1 is not used as an index.
    for (std::size_t k = 0, l = p.size() - 1; k < p.size(); l = k++) {
        const double ax = p[k].x, ay = p[k].y, bx = p[l].x, by = p[l].y;
        // Comparing both ends with the same strict test counts a vertex at height y for just one
        // of two edges that pass through it. It also rules out horizontal edges, so by - ay is not
        // zero in the division.
        if ((ay > y) != (by > y) && x < ax + (y - ay) * (bx - ax) / (by - ay)) inside = !inside;
    }
    return inside;
}

// Adds the cells of a shape to the mask. For the rectangle and the ellipse (i, j) is the corner
// opposite AnchorCell, for the wand it is the seed and must be on the grid, and the polygon
// ignores it in favour of FreeFormPolygon. The tolerance matters to the wand alone.
void shapeMask(const ModelSectionData& d, int i, int j, SelectionShape shape, double tolerance, CellMask& mask) {
    const int i0 = std::min(d.AnchorCell.x, i), i1 = std::max(d.AnchorCell.x, i);
    const int j0 = std::min(d.AnchorCell.y, j), j1 = std::max(d.AnchorCell.y, j);
    switch (shape) {
    case SelectionShape::Rectangle:
        // The loop limits are cut to the grid because CellMask does not check its indices.
        for (int a = std::max(i0, 0); a <= std::min(i1, d.MaxCol); ++a)
            for (int b = std::max(j0, 0); b <= std::min(j1, d.MaxRow); ++b)
                mask.set(a, b);
        return;
    case SelectionShape::Ellipse: {
        // The ellipse inscribed in the rectangle that the corner cells span, at cell centres.
        const double cx = (i0 + i1 + 1) / 2.0, cy = (j0 + j1 + 1) / 2.0;
        // Counting whole cells keeps the radii at 0.5 or more, so a single cell is no division by
        // zero. For columns and rows 0 to 3 the centre is 2 and the radius 2; the corner cell
        // gives u = v = -0.75 and a sum of 1.125, so it stays out. In a 3 by 3 box the corner sum
        // is 0.889 and the whole box is taken.
        const double rx = (i1 - i0 + 1) / 2.0, ry = (j1 - j0 + 1) / 2.0;
        for (int a = std::max(i0, 0); a <= std::min(i1, d.MaxCol); ++a)
            for (int b = std::max(j0, 0); b <= std::min(j1, d.MaxRow); ++b) {
                const double u = (a + 0.5 - cx) / rx, v = (b + 0.5 - cy) / ry;
                if (u * u + v * v <= 1.0) mask.set(a, b);
            }
        return;
    }
    case SelectionShape::Polygon: {
        const pointarray& p = d.FreeFormPolygon;
        if (p.empty()) return;
        // The modulo joins the last point to the first. The outline is marked on its own because
        // the even-odd test can leave out cells that lie right on an edge.
        for (std::size_t k = 0; k < p.size(); ++k)
            markSegment(d, p[k], p[(k + 1) % p.size()], mask);
        // One or two points enclose nothing, so the marked segment is the whole shape.
        if (p.size() < 3) return;
        int x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (const IntPoint& q : p) {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
        for (int a = std::max(x0, 0); a <= std::min(x1, d.MaxCol); ++a)
            for (int b = std::max(y0, 0); b <= std::min(y1, d.MaxRow); ++b)
                if (insideOutline(p, a, b)) mask.set(a, b);
        return;
    }
    case SelectionShape::MagicWand: {
        const ararofdoubleM& layer = d.Layers[static_cast<std::size_t>(d.CurLayer)];
        const double seed = layer[i][j];
        // Neighbours are compared with the seed, not with the cell they were reached from, so a
        // slow gradient cannot carry the selection far from the seed value. The equality test lets
        // equal cells join at tolerance 0, where the strict comparison would refuse them.
        auto joins = [&](int a, int b) {
            const double v = layer[a][b];
            return v == seed || WandDistance(d, v, seed) < tolerance;
        };
        std::deque<IntPoint> queue{{i, j}};
        mask.set(i, j);
        while (!queue.empty()) {
            const IntPoint c = queue.front();
            queue.pop_front();
            const IntPoint next[4] = {{c.x - 1, c.y}, {c.x + 1, c.y}, {c.x, c.y - 1}, {c.x, c.y + 1}};
            for (const IntPoint& n : next)
                if (d.IsCell(n.x, n.y) && !mask.get(n.x, n.y) && joins(n.x, n.y)) {
                    // Marked when queued, not when taken out, so a cell reachable from several
                    // sides enters the queue once.
                    mask.set(n.x, n.y);
                    queue.push_back(n);
                }
        }
        return;
    }
    }
}

/// ValueUnderCursor as the cursor cell holds it now: it is taken when the pointer enters a cell,
/// and a paint, a key or a dialog may have changed that cell since.
void refreshValueUnderCursor(ModelSectionData& d) {
    if (cursorOnCell(d)) d.ValueUnderCursor = d.GetCellValue(d.CursorCol, d.CursorRow);
}

void setCursorCell(ModelSectionData& d, int i, int j, EditOutcome& out) {
    // The old cell must be recorded before CursorCol and CursorRow are overwritten. The new cell
    // has to be on the grid, since its value is read without a test here.
    out.unhighlight = cursorCell(d);
    d.CursorCol = i;
    d.CursorRow = j;
    d.ValueUnderCursor = d.GetCellValue(i, j);
    out.highlight = {i, j};
}

/// A cursor value outside the shown parameter's bounds (raised over the colour bar, picked from a
/// cell of an older model) moves to the nearer bound before it is written; true when it moved.
bool boundCursorValue(ModelSectionData& d) {
    // std::clamp needs ordered bounds; the negated comparison also turns away bounds that are NaN.
    // In these cases the cursor value stays as it is.
    if (!(d.AllowedMin <= d.AllowedMax) || std::isnan(d.CursorValue)) return false;
    const double v = std::clamp(d.CursorValue, d.AllowedMin, d.AllowedMax);
    if (v == d.CursorValue) return false;
    d.CursorValue = v;
    return true;
}

/// EditCell on a cell, or on the whole selection when the cell is selected.
void editCellOrSelection(ModelSectionData& d, int i, int j, int kind, double percent, EditOutcome& out) {
    // The bounding is done here, ahead of EditCell's own, so that the marker change is reported
    // and ApplyToSelection compares cells with the value that will really be written.
    if (kind == ekSet && boundCursorValue(d)) out.markerChanged = true;
    if (d.Selected[i][j])
        ApplyToSelection(d, kind, percent, kind == ekSet ? d.CursorValue : 0.0, out);
    else if (EditCell(d, i, j, kind, percent))
        out.cells.push_back({i, j});
}

std::string cellText(double v, double factor) {
    return FloatToTextDigits(isNoValue(v) ? v : v * factor, 1, 1);
}

// The dialog's rows as its refusals name them.
constexpr const char* ValueCaption = "\"Value\"";
constexpr const char* MinCaption = "\"Min value\"";
constexpr const char* MaxCaption = "\"Max value\"";

/// A text read in display units into `v`, in stored units within `bounds`; false when it is no
/// number or lies outside. A number that is a bound but for the rounding of the display factor
/// takes the bound.
bool readWithin(const std::string& text, double factor, const complex& bounds, double& v) {
    // v is left untouched on refusal. The tolerance is relative: with an upper bound of 100, a
    // stored 100.00000000005 passes and is then clamped to 100, while 100.001 is refused. The
    // negated range test refuses a NaN as well.
    const double typed = TextToFloatChecked(text, false, 0.0, 0.0);
    if (isNoValue(typed)) return false;
    const double stored = typed / factor;
    constexpr double rounding = 1e-12;
    if (!(stored >= bounds.re * (1.0 - rounding) && stored <= bounds.im * (1.0 + rounding))) return false;
    v = std::clamp(stored, bounds.re, bounds.im);
    return true;
}

/// A limit as typed: none ("*", or an emptied box) or a value in stored units.
struct CellLimit {
    bool none = false;
    double value = 0.0;
};

bool readLimit(const std::string& text, double factor, const complex& bounds, CellLimit& limit) {
    // Blanks around the text do not count: "  * " has its first and last other character at 2,
    // which leaves "*". For a text of blanks alone the npos test decides before substr is reached.
    // Without a limit the value stays 0, which is also how a missing limit is stored.
    const std::size_t first = text.find_first_not_of(" \t");
    limit.none = first == std::string::npos || text.substr(first, text.find_last_not_of(" \t") + 1 - first) == "*";
    return limit.none || readWithin(text, factor, bounds, limit.value);
}

} // namespace

// ---- cell values and selections ----

bool EditCell(ModelSectionData& d, int i, int j, int kind, double percent) {
    if (!d.IsCell(i, j)) return false;
    if (kind == ekSet) {
        boundCursorValue(d);
        return d.SetCellValue(i, j, d.CursorValue);
    }
    // The step is a share of the present value, so raising and lowering do not cancel: 200 raised
    // by 10 percent is 220, and lowered again it is 198. A kind other than ekSet and ekRaise
    // lowers.
    double v = d.GetCellValue(i, j);
    v = kind == ekRaise ? v + percent * v / 100.0 : v - percent * v / 100.0;
    return d.SetCellValue(i, j, v);
}

// Cells that already hold skipValue are passed over. For ekSet that is the cursor value, so equal
// cells are not rewritten; for raising and lowering it is 0, of which a percentage is 0 anyway. A
// cell is listed only if EditCell reports success.
void ApplyToSelection(ModelSectionData& d, int kind, double percent, double skipValue, EditOutcome& out) {
    for (int i = 0; i <= d.MaxCol; ++i)
        for (int j = 0; j <= d.MaxRow; ++j)
            if (d.Selected[i][j] && d.GetCellValue(i, j) != skipValue && EditCell(d, i, j, kind, percent))
                out.cells.push_back({i, j});
}

// The distance is a percentage of the colour range, measured on the scale in effect. On a linear
// scale from 0 to 200 the values 50 and 60 are 5 apart; on a logarithmic one from 1 to 1000 the
// values 10 and 100 are about 33.3 apart.
double WandDistance(const ModelSectionData& d, double a, double b) {
    const double lo = d.ColorMin, hi = d.ColorMax;
    auto clamp = [&](double v) { return v < lo ? lo : v > hi ? hi : v; };
    auto distance = [&](double u, double w) {
        switch (d.EffectiveScaleMode()) {
        case 1:
            return std::fabs(std::log(u / w));
        case 2:
            return std::fabs(SymLog(u, d.SymLogConst) - SymLog(w, d.SymLogConst));
        default:
            return std::fabs(u - w);
        }
    };
    // Values are clamped first, so two values beyond the same end of the range count as equal. The
    // floor of 1e-10 keeps an empty range from dividing by zero.
    return 100.0 * distance(clamp(a), clamp(b)) / std::max(1e-10, distance(hi, lo));
}

void SelectByShape(ModelSectionData& d, int i, int j, SelectionShape shape, double tolerance, bool adding,
                   EditOutcome& out) {
    if (!d.IsCell(i, j)) return;
    // The moved cells belong to the selection as it was lifted, which is about to change.
    d.MovedCells.clear();
    CellMask mask(d);
    shapeMask(d, i, j, shape, tolerance, mask);
    for (int a = 0; a <= d.MaxCol; ++a)
        for (int b = 0; b <= d.MaxRow; ++b) {
            const bool in = mask.get(a, b);
            // Cells whose flag would not change are skipped, so the outcome lists real changes.
            // When adding, a cell outside the shape keeps its flag; otherwise it is deselected.
            if (in == d.Selected[a][b] || (!in && adding)) continue;
            d.Selected[a][b] = in;
            out.cells.push_back({a, b});
        }
}

void RemoveSelection(ModelSectionData& d, EditOutcome& out) {
    d.FreeFormPolygon.clear();
    // The walk follows the size of Selected itself, not MaxCol and MaxRow, so it stays inside the
    // array even if that is empty or does not match the grid.
    for (int i = 0; i < static_cast<int>(d.Selected.size()); ++i)
        for (int j = 0; j < static_cast<int>(d.Selected[i].size()); ++j)
            if (d.Selected[i][j]) {
                d.Selected[i][j] = false;
                out.cells.push_back({i, j});
            }
}

void ClearSelectionFlags(ModelSectionData& d) {
    EditOutcome ignored;
    RemoveSelection(d, ignored);
}

// ---- moving the selection ----

void StartMove(ModelSectionData& d, bool cut, EditOutcome& out) {
    // The cursor cell becomes the origin against which MoveSelection measures the shift.
    d.AnchorCell = d.CurrentCell = cursorCell(d);
    d.MovedCells.clear();
    ararofdoubleM& layer = d.Layers[static_cast<std::size_t>(d.CurLayer)];
    for (int i = 0; i <= d.MaxCol; ++i)
        for (int j = 0; j <= d.MaxRow; ++j)
            if (d.Selected[i][j]) {
                // The value is copied before a cut overwrites it. Positions are those at the press
                // and are not updated during the drag. All of this reads and writes the current
                // layer as it stands before AddLayer is called.
                d.MovedCells.push_back({i, j, layer[i][j]});
                if (cut) layer[i][j] = d.ColumnParam(j);
            }
    d.AddLayer();
    out.redrawAll = true;
}

void MoveSelection(ModelSectionData& d, IntPoint anchor, IntPoint current, EditOutcome& out) {
    // The shift is the whole way from the anchor, not the step since the last call. With anchor
    // (3, 3) and current (5, 2) a cell lifted from (1, 4) lands on (3, 3). Values that fall off
    // the grid stay in MovedCells and reappear when the pointer comes back.
    const int di = current.x - anchor.x, dj = current.y - anchor.y;
    CellMask target(d);
    for (const MovedCell& m : d.MovedCells)
        if (d.IsCell(m.i + di, m.j + dj)) target.set(m.i + di, m.j + dj);
    ararofdoubleM& layer = d.Layers[static_cast<std::size_t>(d.CurLayer)];
    for (int i = 0; i <= d.MaxCol; ++i)
        for (int j = 0; j <= d.MaxRow; ++j)
            if (d.Selected[i][j] && !target.get(i, j)) {
                layer[i][j] = d.ColumnParam(j);
                d.Selected[i][j] = false;
                out.cells.push_back({i, j});
            }
    for (const MovedCell& m : d.MovedCells) {
        const int i = m.i + di, j = m.j + dj;
        if (!d.IsCell(i, j)) continue;
        d.Selected[i][j] = true;
        layer[i][j] = m.value;
        out.cells.push_back({i, j});
    }
}

void ClearModel(ModelSectionData& d, EditOutcome& out) {
    if (!d.hasMesh()) return;
    for (int i = 0; i <= d.MaxCol; ++i)
        for (int j = 0; j <= d.MaxRow; ++j) {
            d.Layers[0][i][j] = d.ColumnParam(j);
            d.Selected[i][j] = false;
            d.CellLimits[i][j] = complex{};
        }
    out.redrawAll = true;
    out.parameterChanged = true;
}

// ---- mouse and keys ----

EditOutcome SectionMouseMove(ModelSectionData& d, ShiftState shift, bool zoomAllowed) {
    EditOutcome out;
    if (!d.drawable() || zoomAllowed || d.ReadOnly) return out;
    if (!d.EditingSuspended) {
        SectionCursor c = SectionCursor::Arrow;
        if (d.MouseZone == 1) {
            if (d.Tool == SectionTool::Editing)
                c = SectionCursor::Cross;
            else if (d.Tool >= SectionTool::FreeForm && d.Tool <= SectionTool::Rectangle)
                c = SectionCursor::Hand;
            else if (d.Tool == SectionTool::Moving)
                c = SectionCursor::SizeAll;
        }
        out.cursor = c;
    }
    if (d.MouseZone != 1) return out;
    int col = -1, row = -1;
    // A failed lookup leaves the cursor on its last cell, and a move inside the same cell is no
    // move, so highlight changes are reported just on a crossing.
    const bool moved = d.FindCellAt(d.CursorX, d.CursorZ, col, row) && (col != d.CursorCol || row != d.CursorRow);
    IntPoint old{-1, -1};
    if (moved) {
        old = cursorCell(d);
        d.CursorCol = col;
        d.CursorRow = row;
        d.ValueUnderCursor = d.GetCellValue(col, row);
    }
    if (d.SmoothMode) return out;

    const IntPoint cell = cursorCell(d);
    const bool onCell = cursorOnCell(d);
    // The selection is placed again only when the pointer has reached another cell than the last
    // one placed for.
    if (d.Tool == SectionTool::Moving && d.Dragging && onCell && !(cell == d.CurrentCell)) {
        d.CurrentCell = cell;
        MoveSelection(d, d.AnchorCell, d.CurrentCell, out);
    }
    if ((d.Tool == SectionTool::FreeForm || d.Tool == SectionTool::Rectangle || d.Tool == SectionTool::Ellipse) &&
        d.Dragging && onCell) {
        d.CurrentCell = cell;
        SelectionShape shape = SelectionShape::Polygon;
        if (d.Tool == SectionTool::FreeForm) {
            // Repeated positions in one cell would add points without changing the outline.
            if (d.FreeFormPolygon.empty() || !(d.FreeFormPolygon.back() == cell)) d.FreeFormPolygon.push_back(cell);
        } else {
            shape = d.Tool == SectionTool::Rectangle ? SelectionShape::Rectangle : SelectionShape::Ellipse;
        }
        // The shape is rebuilt from the anchor or the whole outline at each move. Without Shift,
        // cells the shape has left are deselected again; with Shift they stay, so dragging back
        // does not shrink the selection.
        SelectByShape(d, cell.x, cell.y, shape, 0.0, (shift & ssShift) != 0, out);
    }
    // The editing tool acts once on every cell the mouse enters; the press has acted on its own
    // cell already.
    if (d.Tool == SectionTool::Editing && onCell && !(cell == d.EditedCell)) {
        const bool left = d.ButtonDown == mbLeft, right = d.ButtonDown == mbRight;
        const bool selected = d.Selected[cell.x][cell.y];
        bool acted = true;
        // The flags are compared for equality, so a further modifier held down makes this branch
        // fail.
        if (left && shift == ssLeft && d.Dragging) {
            if (boundCursorValue(d)) out.markerChanged = true;
            if (EditCell(d, cell.x, cell.y, ekSet, 0.0)) out.cells.push_back(cell);
        } else if (left && shift == (ssShift | ssLeft) && !selected && d.Dragging) {
            // Selected cells are left out because the step is relative: a press on a selected cell
            // has already changed the whole selection, and passing over its cells would apply the
            // step again.
            if (EditCell(d, cell.x, cell.y, ekRaise, d.StepPercent)) out.cells.push_back(cell);
        } else if (right && shift == (ssShift | ssRight) && !selected && d.Dragging) {
            if (EditCell(d, cell.x, cell.y, ekLower, d.StepPercent)) out.cells.push_back(cell);
        } else if (right && shift == ssRight) {
            const double v = d.GetCellValue(cell.x, cell.y);
            if (d.CursorValue != v) {
                d.CursorValue = v;
                out.markerChanged = true;
            }
        } else {
            acted = false;
        }
        // One cell is remembered, so going back to an earlier cell acts on it again. If nothing
        // was done the cell is not recorded, and it can still act when the button or modifier
        // changes.
        if (acted) d.EditedCell = cell;
    }
    if (moved) {
        out.unhighlight = old;
        out.highlight = cell;
    }
    return out;
}

EditOutcome SectionMouseDown(ModelSectionData& d, std::uint8_t button, ShiftState shift) {
    EditOutcome out;
    if (d.EditingSuspended) d.Tool = 0;
    d.ButtonDown = button;
    if (d.ReadOnly || !d.drawable() || d.SmoothMode || d.MouseZone != 1) return out;
    const bool onCell = cursorOnCell(d);
    const IntPoint cell = cursorCell(d);

    if (shift & ssCtrl) {
        // A release that never came must not make the moving tool the one to return to.
        if (!d.RestoreTool) d.SavedTool = d.Tool;
        d.Tool = SectionTool::Moving;
        d.RestoreTool = true;
    }
    if (d.Tool == SectionTool::Moving) {
        // A drag can start only on a selected cell. This exit leaves RestoreTool set, and
        // EndGesture then brings the former tool back.
        if (!onCell || !d.Selected[cell.x][cell.y]) return out;
        d.Dragging = true;
        // Ctrl with the right button copies, leaving the original values in place; with the left
        // button it cuts them out. Other combinations start no drag.
        if (shift == (ssCtrl | ssRight))
            StartMove(d, false, out);
        else if (shift == (ssCtrl | ssLeft))
            StartMove(d, true, out);
        else
            d.Dragging = false;
        return out;
    }
    if (shift == ssRight && !d.EditingSuspended) {
        out.openCellPopup = true;
        return out;
    }
    // -1 stands for no wand selection in progress, so the next wand press starts from
    // WandTolerance.
    if (d.Tool != SectionTool::MagicWand) d.WandCurrentTolerance = -1;
    if (!onCell) return out;
    switch (d.Tool) {
    case SectionTool::FreeForm:
    case SectionTool::Rectangle:
    case SectionTool::Ellipse:
        if (!(shift & ssLeft)) break;
        d.Dragging = true;
        d.FreeFormPolygon.clear();
        // The press just fixes the starting corner; the cells are selected by SectionMouseMove
        // while Dragging is set.
        d.AnchorCell = d.CurrentCell = cell;
        if (d.Tool == SectionTool::FreeForm) d.FreeFormPolygon.push_back(cell);
        break;
    case SectionTool::MagicWand:
        if (shift != ssLeft) break;
        d.Dragging = true;
        // A press inside the existing selection keeps the tolerance reached so far, and one on an
        // unselected cell starts over with WandTolerance.
        if (d.WandCurrentTolerance == -1 || !d.Selected[cell.x][cell.y]) d.WandCurrentTolerance = d.WandTolerance;
        d.FreeFormPolygon.clear();
        SelectByShape(d, cell.x, cell.y, SelectionShape::MagicWand, d.WandCurrentTolerance, false, out);
        break;
    case SectionTool::Editing:
        d.Dragging = true;
        d.EditedCell = cell;
        if (shift == ssLeft)
            editCellOrSelection(d, cell.x, cell.y, ekSet, d.StepPercent, out);
        else if (shift == (ssShift | ssLeft))
            editCellOrSelection(d, cell.x, cell.y, ekRaise, d.StepPercent, out);
        else if (shift == (ssShift | ssRight))
            editCellOrSelection(d, cell.x, cell.y, ekLower, d.StepPercent, out);
        break;
    default:
        break;
    }
    return out;
}

// The checks on Tool and Dragging must come before both are reset: after a Ctrl drag, restoring
// SavedTool first would hide that a move was under way and the layers would not be merged.
EditOutcome EndGesture(ModelSectionData& d) {
    EditOutcome out;
    if (d.Dragging && d.Tool == SectionTool::Moving) {
        // The floating layer is merged where it is, so that no cut leaves holes the owner never
        // hears of.
        d.MergeLayers();
        d.MovedCells.clear();
        out.redrawAll = true;
        out.parameterChanged = true;
    } else if (d.Dragging && d.Tool == SectionTool::Editing) {
        out.parameterChanged = true;
    }
    if (d.RestoreTool) {
        d.Tool = d.SavedTool;
        d.RestoreTool = false;
    }
    d.Dragging = false;
    d.EditedCell = {-1, -1};
    return out;
}

EditOutcome SectionMouseUp(ModelSectionData& d) {
    if (d.ReadOnly) return {};
    // The selection is put at the release cell before EndGesture merges the layers. If the release
    // is off the cells, the merge takes the place the last move gave it.
    if (d.Dragging && d.Tool == SectionTool::Moving && d.MouseZone == 1 && cursorOnCell(d)) {
        d.CurrentCell = cursorCell(d);
        // The merge below redraws every cell, these among them.
        EditOutcome redrawnByMerge;
        MoveSelection(d, d.AnchorCell, d.CurrentCell, redrawnByMerge);
    }
    return EndGesture(d);
}

EditOutcome SectionKeyDown(ModelSectionData& d, int key, bool visible) {
    EditOutcome out;
    if (d.ReadOnly || d.EditingSuspended || !visible || !d.drawable()) return out;
    const bool onCell = cursorOnCell(d);
    const int i = d.CursorCol, j = d.CursorRow;
    auto scaleCursorValue = [&](double f) {
        // The factor is applied without regard to the allowed range; boundCursorValue corrects the
        // value when it is written. Up and Down use 1.1 and its inverse, so they cancel but for
        // rounding.
        d.CursorValue *= f;
        out.markerChanged = true;
    };
    switch (key) {
    case SectionKey::Left:
        if (onCell && i > 0) setCursorCell(d, i - 1, j, out);
        break;
    case SectionKey::Right:
        if (onCell && i < d.MaxCol) setCursorCell(d, i + 1, j, out);
        break;
    case SectionKey::Up:
        if (d.MouseZone == 4)
            scaleCursorValue(1.1);
        else if (onCell && j > 0)
            setCursorCell(d, i, j - 1, out);
        break;
    case SectionKey::Down:
        if (d.MouseZone == 4)
            scaleCursorValue(1.0 / 1.1);
        else if (onCell && j < d.MaxRow)
            setCursorCell(d, i, j + 1, out);
        break;
    case SectionKey::Insert:
        if (!onCell) break;
        editCellOrSelection(d, i, j, ekSet, d.StepPercent, out);
        out.parameterChanged = true;
        break;
    case SectionKey::Delete: {
        if (!onCell) break;
        // The shared editing path writes CursorValue, so the background value is lent to it for
        // the call. Restoring it afterwards also discards any bounding done on the lent value.
        const double saved = d.CursorValue;
        d.CursorValue = d.BackgroundTop;
        editCellOrSelection(d, i, j, ekSet, d.StepPercent, out);
        d.CursorValue = saved;
        out.parameterChanged = true;
        break;
    }
    case SectionKey::S:
        if (!onCell) break;
        d.Selected[i][j] = !d.Selected[i][j];
        out.cells.push_back({i, j});
        break;
    case SectionKey::V:
        RemoveSelection(d, out);
        break;
    case SectionKey::X:
        // Unlike a press with the wand tool, the key adds to the selection and uses the set
        // tolerance.
        if (onCell) SelectByShape(d, i, j, SelectionShape::MagicWand, d.WandTolerance, true, out);
        break;
    case SectionKey::Z:
        // Without a cursor cell the value under it is stale.
        if (onCell) {
            refreshValueUnderCursor(d);
            d.CursorValue = d.ValueUnderCursor;
            out.markerChanged = true;
        }
        break;
    default:
        break;
    }
    return out;
}

EditOutcome CellToCursorValue(ModelSectionData& d) {
    EditOutcome out;
    refreshValueUnderCursor(d);
    if (d.CursorValue != d.ValueUnderCursor) {
        d.CursorValue = d.ValueUnderCursor;
        out.markerChanged = true;
    }
    return out;
}

// ---- "Cell setup" ----

CellSetupTexts LoadCellSetup(const ModelSectionData& d, int i, int j) {
    CellSetupTexts t;
    if (!d.IsCell(i, j)) return t;
    const double f = d.DisplayFactor;
    t.value = cellText(d.GetCellValue(i, j), f);
    const complex& limits = d.CellLimits[i][j];
    // Two zeros mean that the cell has no limits of its own.
    if (limits.re == 0.0 && limits.im == 0.0) {
        t.min = t.max = "*";
    } else {
        t.min = cellText(limits.re, f);
        t.max = cellText(limits.im, f);
    }
    const complex bounds = d.CellValueBounds();
    t.takes = NumbersFromText(bounds.re * f, bounds.im * f, false);
    t.selected = d.Selected[i][j];
    return t;
}

std::string ApplyCellSetup(ModelSectionData& d, int i, int j, const CellSetupEntry& entry,
                           const CellSetupTexts& shown) {
    if (!d.IsCell(i, j)) return {};
    const double f = d.DisplayFactor;
    const complex bounds = d.CellValueBounds();
    const std::string takes = NumbersFromText(bounds.re * f, bounds.im * f, false);
    // With any of the three flags set, the entry applies to the selected cells, and cell (i, j) is
    // among them only if it is selected itself. Rows whose flag is not set are then not written.
    const bool all = entry.allValue || entry.allMin || entry.allMax;

    // Which cells take the value and the limits, and which limits; nothing is written before
    // every text that would be written has been read.
    std::vector<IntPoint> valueCells, limitCells;
    bool writeMin = false, writeMax = false;
    if (!all) {
        // Texts are compared, not numbers: an untouched text must not replace the exact value by
        // its rounded form.
        if (entry.value != shown.value) valueCells.push_back({i, j});
        // Untouched limit texts keep the limits exactly (the texts are rounded).
        writeMin = writeMax = entry.min != shown.min || entry.max != shown.max;
        if (writeMin) limitCells.push_back({i, j});
    } else {
        writeMin = entry.allMin;
        writeMax = entry.allMax;
        for (int a = 0; a <= d.MaxCol; ++a)
            for (int b = 0; b <= d.MaxRow; ++b) {
                if (!d.Selected[a][b]) continue;
                // A cell that already shows the entered text keeps its exact value.
                if (entry.allValue && cellText(d.GetCellValue(a, b), f) != entry.value) valueCells.push_back({a, b});
                if (writeMin || writeMax) limitCells.push_back({a, b});
            }
    }

    double v = 0.0;
    // A text is read only if it will be written, so a bad text in a row that is not applied causes
    // no refusal.
    if (!valueCells.empty() && !readWithin(entry.value, f, bounds, v))
        return FieldRefusalText(ValueCaption, takes, entry.value);
    CellLimit mn, mx;
    if (writeMin && !readLimit(entry.min, f, bounds, mn)) return FieldRefusalText(MinCaption, takes, entry.min);
    if (writeMax && !readLimit(entry.max, f, bounds, mx)) return FieldRefusalText(MaxCaption, takes, entry.max);
    // If 10 and 20 were shown and the minimum becomes "*", both limits go. If "*" was shown twice
    // and only the minimum becomes 10, the entry is refused.
    if (writeMin && writeMax && mn.none != mx.none) {
        // A "*" typed beside a limit left as shown removes both, as it always has; a limit typed
        // beside a "*" would be lost with it.
        const bool limitTyped = mn.none ? entry.max != shown.max : entry.min != shown.min;
        if (limitTyped)
            return std::string(MinCaption) + " and " + MaxCaption + " take " + takes +
                   " each, or \"*\" both for no limits; \"" + (mn.none ? entry.max : entry.min) + "\" beside \"" +
                   (mn.none ? entry.min : entry.max) + "\" is neither";
        mn.none = mx.none = true;
    }
    // A limit on the wrong side of the other one, named with the range left to it.
    const auto outOfOrder = [f](const char* caption, double lower, double upper, const std::string& beside,
                                const std::string& text) {
        return FieldRefusalText(caption, NumbersFromText(lower * f, upper * f, false) + beside, text);
    };
    if (writeMin && writeMax) {
        // Both limits are either present or absent by now, so testing one of them is enough.
        if (!mn.none && mn.value > mx.value)
            return outOfOrder(MinCaption, bounds.re, mx.value, std::string(", not above the ") + MaxCaption, entry.min);
    } else if (writeMin && !mn.none) {
        // The maximum each selected cell keeps bounds the minimum written beside it.
        double top = bounds.im;
        // The smallest maximum kept wins and 0 is passed over as no limit: with an upper bound of
        // 100 and kept maxima of 80, 0 and 50, top is 50.
        for (const IntPoint& c : limitCells)
            if (d.CellLimits[c.x][c.y].im != 0.0) top = std::min(top, d.CellLimits[c.x][c.y].im);
        if (mn.value > top)
            return outOfOrder(MinCaption, bounds.re, top,
                              std::string(", not above the ") + MaxCaption + " of a selected cell", entry.min);
    } else if (writeMax && !mx.none) {
        double bottom = bounds.re;
        for (const IntPoint& c : limitCells)
            if (d.CellLimits[c.x][c.y].re != 0.0) bottom = std::max(bottom, d.CellLimits[c.x][c.y].re);
        if (mx.value < bottom)
            return outOfOrder(MaxCaption, bottom, bounds.im,
                              std::string(", not below the ") + MinCaption + " of a selected cell", entry.max);
    }

    // The value must lie within the limits each cell holds once the dialog is applied: widening
    // them to it would undo limits typed beside it, or move limits the user left alone, unsaid.
    // Every cell that takes the value also takes the limits written (the cell alone, or the
    // whole selection).
    if (!valueCells.empty()) {
        // The range is narrowed to what all the cells have in common. With bounds 1 to 100 and
        // cells limited to 10 to 50 and to 20 without a maximum, it ends as 20 to 50. Limits of 10
        // to 20 and 30 to 40 leave 30 to 20, which no number satisfies.
        double lower = bounds.re, upper = bounds.im;
        bool limited = false;
        for (const IntPoint& c : valueCells) {
            const complex own = d.CellLimits[c.x][c.y];
            const double lo = writeMin ? (mn.none ? 0.0 : mn.value) : own.re;
            const double hi = writeMax ? (mx.none ? 0.0 : mx.value) : own.im;
            // A limit of 0 is no limit on its side.
            if (lo != 0.0) {
                lower = std::max(lower, lo);
                limited = true;
            }
            if (hi != 0.0) {
                upper = std::min(upper, hi);
                limited = true;
            }
        }
        // The limits are shown rounded: a value typed as a limit is shown takes that limit.
        const auto sameText = [f](double a, double b) { return cellText(a, f) == cellText(b, f); };
        if (limited && lower <= upper) {
            if (v < lower && sameText(v, lower)) v = lower;
            if (v > upper && sameText(v, upper)) v = upper;
        }
        // Without cell limits there is nothing more to test, since readWithin has already held the
        // value to the general bounds.
        if (limited && !(v >= lower && v <= upper)) {
            const std::string within = std::string("within the ") + MinCaption + " and " + MaxCaption +
                                       (all ? " of every selected cell" : "");
            if (!(lower <= upper))
                return FieldRefusalText(ValueCaption, "a number " + within + ", and no number lies within them all",
                                        entry.value);
            return FieldRefusalText(ValueCaption, NumbersFromText(lower * f, upper * f, false) + ", " + within,
                                    entry.value);
        }
    }

    // Nothing is refused from here on, so an entry is not left half applied by a refusal. A
    // missing limit is stored as 0.
    for (const IntPoint& c : limitCells) {
        complex& limits = d.CellLimits[c.x][c.y];
        if (writeMin) limits.re = mn.none ? 0.0 : mn.value;
        if (writeMax) limits.im = mx.none ? 0.0 : mx.value;
    }
    for (const IntPoint& c : valueCells) {
        // A fresh copy per cell, so that nothing done to the argument can carry over to the next
        // cell.
        double w = v;
        d.SetCellValue(c.x, c.y, w);
    }
    return {};
}

// Counts the values of the bottom layer, Layers[0], over the colour range. An empty result means
// that there is no layer or no usable range.
arofintM ModelSectionHistogram(const ModelSectionData& d) {
    arofintM bins;
    if (d.Layers.empty()) return bins;
    const bool logarithmic = d.ScaleMode == 1;
    const double lo = logarithmic ? std::log(d.ColorMin) : d.ColorMin;
    const double hi = logarithmic ? std::log(d.ColorMax) : d.ColorMax;
    // On a logarithmic scale a colour bound of 0 or less gives an infinite or NaN logarithm and
    // ends here.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return bins;
    bins.assign(HistogramBins, 0);
    for (const arofdoubleM& column : d.Layers[0])
        for (double value : column) {
            if (logarithmic && !(value > 0.0)) continue;
            const double v = logarithmic ? std::log(value) : value;
            if (!std::isfinite(v)) continue;
            // Positions are rounded to the nearest bin: with a range of 0 to 100 the value 30
            // gives 15 and 31 gives 15.5, which goes to the even 16. The value 100 gives 50 and is
            // clamped to the last bin, 49; values outside the range are counted in the end bins
            // too.
            const double k = roundHalfEven((v - lo) * HistogramBins / (hi - lo));
            ++bins[static_cast<std::size_t>(std::clamp(k, 0.0, HistogramBins - 1.0))];
        }
    return bins;
}

} // namespace qv
