/*
 * Holds a section made of mesh cells with values and works out what is needed to draw and edit it:
 * cell colours and polygons, the colour bar, labels, status texts and the settings line. SetMesh
 * comes first, since it sizes the cell arrays that the other methods index without checks. A
 * cell's value runs through GetCellValue, which looks through the current layer to the base layer,
 * then through ValueToColor into the colour table. ColorMin, ColorMax, ScaleMode and SymLogConst
 * are shared by picture, bar and cursor, so a change to one of them moves all three.
 */
#include "charts/model_section_data.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "core/numerics.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qv {

namespace {

constexpr double MinCellValue = 0.001;
constexpr double MaxCellValue = 1e9;
// Items of the settings line after the palette up to the symmetric-log constant; the stepped flag
// and the step count after them may be missing in older lines.
constexpr std::size_t RequiredSettingsItems = 17;
// A step count beyond the colour table's length cannot come from a real palette.
constexpr int MaxPaletteSteps = ModelSectionData::TableSize;
constexpr int MaxMargin = 10000; // pixels

const char* const DefaultColorBarTitle = "<font name=symbol>r<font name=arial size=-3>m";

int roundToInt(double v) {
    // The negated tests send NaN to the lower limit. Converting a NaN or an out-of-range double to
    // int is undefined in C++, so the value must be bounded first.
    if (!(v > -2e9)) return -2000000000;
    if (!(v < 2e9)) return 2000000000;
    return static_cast<int>(roundHalfEven(v));
}

// 384 is about half of the largest channel sum, 765: a sum of 383 gets white, medium grey (128,
// 128, 128) with 384 gets black.
TColor contrastColor(TColor c) {
    return colorRed(c) + colorGreen(c) + colorBlue(c) < 384 ? rgbColor(255, 255, 255) : rgbColor(0, 0, 0);
}

} // namespace

void CopyLayers(const alayers& source, alayers& dest) {
    // Every member is a value type: the copy owns all of its arrays.
    dest = source;
}

ModelSectionData::ModelSectionData() {
    SetDefaults();
}

// The order matters for the palette: colours first, then positions, then the table, because
// ValueToColor reads the table and not the colours.
void ModelSectionData::SetDefaults() {
    Palette.Colors = {0x800000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x008000, 0x00FFFF, 0x0000FF, 0x800080};
    Palette.Positions.clear();
    Palette.CheckPositions();
    RebuildColorTable();
    Margins = ChartMargins{50, 70, 1, 20};
    ColorBarOffset = 10;
    ColorBarWidth = 15;
    ColorBarTitle = DefaultColorBarTitle;
    Tool = 1;
    XMin = ZMin = 0.0;
    XMax = ZMax = 10.0;
    MeshColor = 0x808080;
    BorderColor = 0;
    SelectionColor = 0xFFFFFF;
    SelectionInverted = true;
    BackgroundTop = 1.0;
    BackgroundBottom = 10.0;
    ScaleMode = 0;
    CursorValue = 1.0;
    WandTolerance = 10;
    StepPercent = 10;
    ShowMesh = true;
    ShowBorders = false;
    ShowColorBar = true;
    ReservedSetting = 10;
}

// ---- mesh and values ----

bool ModelSectionData::SetMesh(const ararofcomplexM& nodes, double resetCursor) {
    // All checks come before the first change, so a refused mesh leaves the section as it was. Two
    // by two nodes make the smallest mesh, one cell, and the columns must be equally long.
    if (nodes.size() < 2 || nodes[0].size() < 2) return false;
    for (const arofcomplexM& column : nodes)
        if (column.size() != nodes[0].size()) return false;
    const int cols = static_cast<int>(nodes.size()), rows = static_cast<int>(nodes[0].size());

    TopX.resize(nodes.size());
    TopZ.resize(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The first node of each column forms the top line of the section; re is x and im is z.
        TopX[i] = nodes[i][0].re;
        TopZ[i] = nodes[i][0].im;
    }
    // MaxCol and MaxRow are the last cell indices, not counts: 5 node columns enclose 4 cell
    // columns, so MaxCol is 3.
    MaxCol = cols - 2;
    MaxRow = rows - 2;
    Tool = 1;
    CursorCol = CursorRow = -1;

    // No layers means that this is the first mesh. The colour range then spans a decade beyond the
    // background values: 1 at the top and 10 at the bottom give 0.1 to 100. Later meshes keep the
    // range in use.
    if (Layers.empty()) {
        const double lo = std::clamp(BackgroundTop / 10.0, MinCellValue, MaxCellValue);
        const double hi = std::clamp(BackgroundBottom * 10.0, MinCellValue, MaxCellValue);
        if (lo < hi && !(ScaleMode == 1 && !(lo > 0.0))) {
            ColorMin = lo;
            ColorMax = hi;
        }
    } else if (ClearSelectionOnNewMesh && Selected.size() == static_cast<std::size_t>(MaxCol) + 1) {
        for (arofboolM& column : Selected)
            std::fill(column.begin(), column.end(), false);
        FreeFormPolygon.clear();
    }
    if (resetCursor != 0.0) CursorValue = BackgroundTop;
    Dragging = false;
    MovedCells.clear();
    RestoreTool = false;

    // Old layers have the cell counts of the old mesh and cannot be kept. This has to follow the
    // test for empty layers above.
    Layers.clear();
    LayerOrder.clear();
    CurLayer = 0;

    // The limits start reversed, so the first node sets all four of them.
    XMin = ZMin = 1e30;
    XMax = ZMax = -1e30;
    for (const arofcomplexM& column : nodes)
        for (const complex& n : column) {
            XMin = std::min(XMin, n.re);
            XMax = std::max(XMax, n.re);
            ZMin = std::min(ZMin, n.im);
            ZMax = std::max(ZMax, n.im);
        }
    Nodes = nodes;

    const auto nc = static_cast<std::size_t>(MaxCol) + 1, nr = static_cast<std::size_t>(MaxRow) + 1;
    // resize keeps the flags of cells present before and gives new ones false. The limits below
    // are handled the same way.
    Selected.resize(nc);
    for (arofboolM& column : Selected)
        column.resize(nr, false);
    CellLimits.resize(nc);
    for (arofcomplexM& column : CellLimits)
        column.resize(nr, complex{});

    // The base layer starts with zeros; the real values have to be stored afterwards.
    AddEmptyLayer();
    CurLayer = 0;
    return true;
}

double ModelSectionData::ColumnParam(int j) const {
    // A single row has no ramp: it takes the top value (the ramp would divide 0 by 0).
    if (MaxRow <= 0) return BackgroundTop;
    // A linear ramp over the rows: from 1 at the top to 10 at the bottom with MaxRow 3, the rows
    // get 1, 4, 7 and 10.
    return BackgroundTop + (BackgroundBottom - BackgroundTop) * j / MaxRow;
}

double ModelSectionData::GetCellValue(int i, int j) const {
    assert(i >= 0 && i <= MaxCol && j >= 0 && j <= MaxRow && !Layers.empty());
    const double v = Layers[static_cast<std::size_t>(CurLayer)][i][j];
    // A cell that still holds the ramp value counts as untouched and shows the base layer. The
    // exact comparison works because AddLayer stores the result of the same function; changing the
    // background values afterwards would make untouched cells look edited. An edit that hits the
    // ramp value exactly also shows the base.
    return v == ColumnParam(j) ? Layers[0][i][j] : v;
}

// v is also an output: it comes back clamped, even when the cell lies outside the mesh. The result
// says whether the stored value changed, so false does not have to mean refusal.
bool ModelSectionData::SetCellValue(int i, int j, double& v) {
    if (std::isnan(v)) return false;
    v = std::clamp(v, MinCellValue, MaxCellValue);
    if (i < 0 || i > MaxCol || j < 0 || j > MaxRow || Layers.empty()) return false;
    complex& limits = CellLimits[i][j];
    // A zero at either end means that no limits are set. Set limits are widened to take in the new
    // value rather than restricting it.
    if (limits.re != 0.0 && limits.im != 0.0) {
        if (limits.re > v) limits.re = v;
        if (limits.im < v) limits.im = v;
    }
    double& stored = Layers[static_cast<std::size_t>(CurLayer)][i][j];
    const bool changed = stored != v;
    stored = v;
    return changed;
}

complex ModelSectionData::CellValueBounds() const {
    // Negated so that a NaN bound, like a reversed pair, leaves the full range.
    if (!(AllowedMin <= AllowedMax)) return {MinCellValue, MaxCellValue};
    return {std::clamp(AllowedMin, MinCellValue, MaxCellValue), std::clamp(AllowedMax, MinCellValue, MaxCellValue)};
}

void ModelSectionData::AddLayer() {
    ararofdoubleM cells(static_cast<std::size_t>(MaxCol + 1),
                        arofdoubleM(static_cast<std::size_t>(MaxRow + 1)));
    // Filling with the ramp makes the new layer see-through for GetCellValue; zeros, as in
    // AddEmptyLayer, would hide the base wherever the ramp is not 0.
    for (arofdoubleM& column : cells)
        for (int j = 0; j <= MaxRow; ++j)
            column[j] = ColumnParam(j);
    Layers.push_back(std::move(cells));
    CurLayer = static_cast<int>(Layers.size()) - 1;
    // The newest layer goes to the front of the order.
    LayerOrder.insert(LayerOrder.begin(), CurLayer);
}

void ModelSectionData::AddEmptyLayer() {
    Layers.emplace_back(static_cast<std::size_t>(MaxCol + 1),
                        arofdoubleM(static_cast<std::size_t>(MaxRow + 1), 0.0));
    CurLayer = static_cast<int>(Layers.size()) - 1;
    LayerOrder.insert(LayerOrder.begin(), CurLayer);
}

void ModelSectionData::MergeLayers() {
    if (Layers.empty()) return;
    // Folds the current layer into the base; other layers are dropped without contributing.
    // GetCellValue depends on CurLayer, so that is reset after the loop.
    for (int i = 0; i <= MaxCol; ++i)
        for (int j = 0; j <= MaxRow; ++j)
            Layers[0][i][j] = GetCellValue(i, j);
    Layers.resize(1);
    CurLayer = 0;
    LayerOrder = {0};
}

// Takes a cell as the upright box spanned by its first node and the next nodes along the column
// and row directions. Edges belong to both neighbours, so a point on a shared edge goes to the
// lower column, then the lower row. On failure col and row stay unchanged.
bool ModelSectionData::FindCellAt(double x, double z, int& col, int& row) const {
    auto between = [](double v, double a, double b) { return std::min(a, b) <= v && v <= std::max(a, b); };
    for (int i = 0; i <= MaxCol; ++i)
        for (int j = 0; j <= MaxRow; ++j) {
            const complex& a = Nodes[i][j];
            if (between(x, a.re, Nodes[i + 1][j].re) && between(z, a.im, Nodes[i][j + 1].im)) {
                col = i;
                row = j;
                return true;
            }
        }
    return false;
}

bool ModelSectionData::CellHidden(int i, int j) const {
    if (!PlaneMaskActive || PlaneMask.empty()) return false;
    // Cells beyond the mask count as hidden, whereas an empty mask hides nothing.
    if (static_cast<std::size_t>(i) >= PlaneMask.size() || static_cast<std::size_t>(j) >= PlaneMask[i].size())
        return true;
    return PlaneMask[i][j];
}

// ---- colours ----

void ModelSectionData::RebuildColorTable() {
    // A short table is filled up with its last colour to the fixed length. The reversal puts the
    // colour of ColorMax at index 0, the direction in which ValueToColor and the bar rows count.
    arofintM table = Palette.GetColorTable(TableLast);
    table.resize(TableSize, table.empty() ? 0 : table.back());
    std::reverse(table.begin(), table.end());
    Palette.Table = std::move(table);
}

int ModelSectionData::EffectiveScaleMode() const {
    // A logarithm needs a positive lower end; otherwise the symmetric one steps in. ScaleMode
    // itself is kept, so raising ColorMin above 0 brings the plain logarithm back.
    if (ScaleMode == 1) return ColorMin > 0.0 ? 1 : 2;
    return ScaleMode == 2 ? 2 : 0;
}

double ModelSectionData::ScaleValue(double v) const {
    switch (EffectiveScaleMode()) {
    case 1:
        return std::log10(v);
    case 2:
        return SymLog(v, SymLogConst);
    default:
        return v;
    }
}

// Must stay the exact counterpart of ScaleValue: bar ticks and mouse positions are turned back
// into values here.
double ModelSectionData::ScaleInverse(double t) const {
    switch (EffectiveScaleMode()) {
    case 1:
        return std::pow(10.0, t);
    case 2:
        return SymLogInverse(t, SymLogConst);
    default:
        return t;
    }
}

TColor ModelSectionData::ValueToColor(double v) const {
    if (Palette.Table.size() < static_cast<std::size_t>(TableSize)) return 0;
    if (std::isnan(v)) return Palette.Table[TableLast];
    // Values outside the range take the end colours. The clamp also keeps the logarithm below away
    // from zero, since mode 1 implies a positive ColorMin.
    const double c = v < ColorMin ? ColorMin : v > ColorMax ? ColorMax : v;
    double k = 0.0;
    switch (EffectiveScaleMode()) {
    case 0:
        k = TableLast * (ColorMax - c) / (ColorMax - ColorMin);
        break;
    case 1:
        // The ratio of logarithms does not depend on their base. With a range of 1 to 100 the
        // value 10 gives one half and lands in the middle of the table.
        k = TableLast * std::log(ColorMax / c) / std::log(ColorMax / ColorMin);
        break;
    default: {
        const double top = SymLog(ColorMax, SymLogConst);
        k = (top - SymLog(c, SymLogConst)) * TableLast / (top - SymLog(ColorMin, SymLogConst));
    }
    }
    // An empty range gives NaN: the colour of ColorMin, as for a NaN value.
    k = roundHalfEven(k);
    int index = TableLast;
    if (k < 0.0)
        index = 0;
    else if (k < TableLast)
        index = static_cast<int>(k);
    return Palette.Table[index];
}

double ModelSectionData::ValueToTexCoord(double v) const {
    double t = 0.0;
    switch (EffectiveScaleMode()) {
    case 0:
        t = (ColorMax - v) / (ColorMax - ColorMin);
        break;
    case 1:
        t = std::log(ColorMax / v) / std::log(ColorMax / ColorMin);
        break;
    default: {
        const double top = SymLog(ColorMax, SymLogConst);
        t = (top - SymLog(v, SymLogConst)) / (top - SymLog(ColorMin, SymLogConst));
    }
    }
    // clamp would let NaN through, so it is caught first and gets the coordinate of the lower end.
    // This covers an empty range and a negative value on the logarithmic scale; a value of 0 there
    // gives infinity and is clamped to the same 0.99.
    if (std::isnan(t)) return 0.99;
    return std::clamp(t, 0.01, 0.99);
}

// ---- cell picture ----

int ModelSectionData::XToPixel(const SectionPixelMap& map, double x) const {
    return roundToInt(map.px(x));
}
int ModelSectionData::YToPixel(const SectionPixelMap& map, double z) const {
    return roundToInt(map.py(z));
}

void ModelSectionData::CellColors(std::vector<TColor>& out) const {
    // Stored column by column; PaintOfCell reads the array as a * (MaxRow + 1) + b and relies on
    // this order.
    out.resize(static_cast<std::size_t>(MaxCol + 1) * static_cast<std::size_t>(MaxRow + 1));
    std::size_t k = 0;
    for (int i = 0; i <= MaxCol; ++i)
        for (int j = 0; j <= MaxRow; ++j)
            out[k++] = ValueToColor(GetCellValue(i, j));
}

// Describes one cell as filled polygons followed by edge lines. `colors` may be null; then the
// colours are worked out cell by cell. The paths below add at most two polygons and four edges,
// and the arrays of CellPaint are filled without a bounds check, so a new path must respect their
// size.
bool ModelSectionData::PaintOfCell(int i, int j, bool redrawNeighbourEdges, const SectionPixelMap& map,
                                   CellPaint& out, const TColor* colors) const {
    out.polygonCount = out.edgeCount = 0;
    if (SmoothMode || CellHidden(i, j)) return false;
    auto colorOf = [&](int a, int b) {
        return colors ? colors[static_cast<std::size_t>(a) * static_cast<std::size_t>(MaxRow + 1) + b]
                      : ValueToColor(GetCellValue(a, b));
    };
    auto pixel = [&](int a, int b) {
        return IntPoint{XToPixel(map, Nodes[a][b].re), YToPixel(map, Nodes[a][b].im)};
    };
    // A, B, C and D go round the cell: its first node, the next column, the diagonal one, the next
    // row.
    const IntPoint A = pixel(i, j), B = pixel(i + 1, j), C = pixel(i + 1, j + 1), D = pixel(i, j + 1);
    const TColor c = colorOf(i, j);
    out.color = c;
    out.hatched = Selected[i][j];
    // White as selection colour stands for automatic: the hatching is then black or white,
    // whichever contrasts with the cell.
    out.hatchColor = SelectionColor == 0xFFFFFF ? contrastColor(c) : SelectionColor;

    auto addPolygon = [&](IntPoint a, IntPoint b, IntPoint cc, IntPoint d, TColor pen) {
        out.polygons[out.polygonCount++] = {{a, b, cc, d}, pen};
    };
    // The fill that leaves the right and lower neighbours' first pixels to them.
    auto addInnerFill = [&](int ei, int ej) {
        // With A.x = 10 and B.x = 20 the fill ends at 19, because pixel 20 belongs to the right
        // neighbour. In the last column ei is 1 and the fill reaches 20, as no neighbour would
        // cover it. Rows work alike with ej.
        addPolygon(A, {B.x - 1 + ei, B.y}, {C.x - 1 + ei, C.y - 1 + ej}, {D.x, D.y - 1 + ej}, c);
    };
    const bool lastCol = i == MaxCol, lastRow = j == MaxRow;

    if (lastRow) addPolygon(A, B, C, D, c);
    if (ShowMesh)
        addPolygon(A, B, C, D, MeshColor);
    else if (!ShowBorders)
        addInnerFill(lastCol ? 1 : 0, lastRow ? 1 : 0);
    if (!ShowBorders) return true;

    // In a cell less than 2 pixels wide or high, edge lines would cover the colour, so it gets a
    // plain fill at most.
    if (std::abs(C.y - A.y) < 2 || std::abs(B.x - A.x) < 2) {
        if (!ShowMesh) addPolygon(A, B, C, D, c);
        return true;
    }
    // A border is drawn where the colour changes and along the outside of the mesh. Equal colours
    // merge into one area, even if the values differ.
    const bool left = i == 0 || colorOf(i - 1, j) != c;
    const bool upper = j == 0 || colorOf(i, j - 1) != c;
    // The right and lower borders are normally the left and upper ones of the next cells. They are
    // drawn here when a cell is repainted alone, or at the outer edge of the mesh.
    const bool right = (redrawNeighbourEdges || lastCol) && (lastCol || colorOf(i + 1, j) != c);
    const bool lower = (redrawNeighbourEdges || lastRow) && (lastRow || colorOf(i, j + 1) != c);
    // Where no right or lower edge follows, the fill takes in the last pixel column or row, so no
    // gap stays open.
    if (!ShowMesh && A.y != C.y && A.x != B.x)
        addInnerFill(lastCol || !right ? 1 : 0, lastRow || !lower ? 1 : 0);
    if (left) out.edges[out.edgeCount++] = {A, D};
    if (right) out.edges[out.edgeCount++] = {B, C};
    if (upper) out.edges[out.edgeCount++] = {A, B};
    if (lower) out.edges[out.edgeCount++] = {C, D};
    return true;
}

bool ModelSectionData::HighlightOutline(int i, int j, const SectionPixelMap& map,
                                        std::array<IntPoint, 4>& out) const {
    auto pixel = [&](int a, int b) {
        return IntPoint{XToPixel(map, Nodes[a][b].re), YToPixel(map, Nodes[a][b].im)};
    };
    IntPoint A = pixel(i, j), B = pixel(i + 1, j), C = pixel(i + 1, j + 1), D = pixel(i, j + 1);
    if (B.x == A.x || B.y == C.y) return false;
    // Without mesh lines the outline shrinks by the same pixel as the inner fill, so the highlight
    // does not run over the right and lower neighbours.
    if (!ShowMesh) {
        const int ei = i == MaxCol ? 0 : 1, ej = j == MaxRow ? 0 : 1;
        B.x -= ei;
        C.x -= ei;
        C.y -= ej;
        D.y -= ej;
    }
    out = {A, B, C, D};
    return true;
}

// ---- smooth picture and layered models ----

void ModelSectionData::SmoothNodeValues(ararofdoubleM& out) const {
    // There is one more node than cells in each direction, hence the + 2 on a last index. The
    // values come from the base layer, not from the current one.
    out.assign(static_cast<std::size_t>(MaxCol + 2), arofdoubleM(static_cast<std::size_t>(MaxRow + 2), 0.0));
    if (Layers.empty()) return;
    const ararofdoubleM& base = Layers[0];
    // Linear and symmetric scales take the arithmetic mean, the logarithmic one the geometric
    // mean (as the mean of logarithms, which cannot overflow).
    const bool geometric = EffectiveScaleMode() == 1;
    for (int p = 0; p <= MaxCol + 1; ++p) {
        // A node takes the cells on both sides of it. At the rim the indices are clamped, so a
        // side cell counts twice and a corner node gets the value of its single cell.
        const int c1 = std::min(p, MaxCol), c0 = std::max(p - 1, 0);
        for (int q = 0; q <= MaxRow + 1; ++q) {
            const int r1 = std::min(q, MaxRow), r0 = std::max(q - 1, 0);
            const double a = base[c1][r1], b = base[c0][r1], c = base[c0][r0], d = base[c1][r0];
            out[p][q] = geometric ? std::exp((std::log(a) + std::log(b) + std::log(c) + std::log(d)) / 4.0)
                                  : (a + b + c + d) / 4.0;
        }
    }
}

arofdoubleM ModelSectionData::LayerColumns() const {
    arofdoubleM xs;
    auto add = [&xs](double x) {
        // Positions closer than 0.00001 count as one; otherwise the quads between neighbouring
        // positions would be slivers of no width.
        for (double v : xs)
            if (std::fabs(v - x) < 0.00001) return;
        xs.push_back(x);
    };
    for (double x : TopX)
        add(x);
    // Boundary points are added from layer 1 alone; boundaries of deeper layers are sampled at
    // these positions.
    if (LayerModel.size() > 1)
        for (const complex& p : LayerModel[1].Boundary)
            add(p.re);
    std::sort(xs.begin(), xs.end());
    return xs;
}

namespace {

/// Depths and values of a layered model along x.
class LayerProfile {
public:
    // Keeps a reference to the section, so a profile must not outlive it.
    LayerProfile(const ModelSectionData& s) : s_(s) {}

    double top(double x) const { return InterpXY(s_.TopX, s_.TopZ, x); }
    /// Upper boundary of layer k; layer 0 and layers without a boundary follow the one above.
    double boundary(std::size_t k, double x) const {
        while (k > 0 && s_.LayerModel[k].Boundary.empty())
            --k;
        return k == 0 ? top(x) : InterpTable(s_.LayerModel[k].Boundary, x);
    }
    /// The first value list of layer k at x: linear between even samples over the node columns,
    /// between logarithms on a non-linear scale; a single sample is constant.
    double value(std::size_t k, double x) const {
        // The list must not be empty: with no samples the division below would use size() - 1 of
        // an unsigned 0. BuildLayeredGeometry checks this before calling.
        const arofdoubleM& s = s_.LayerModel[k].Values[0];
        if (s.size() == 1) return s[0];
        // One value of zero or less switches the whole layer to linear, since its logarithm does
        // not exist.
        const bool logs =
            s_.ScaleMode != 0 && std::all_of(s.begin(), s.end(), [](double v) { return v > 0.0; });
        const double x0 = s_.TopX.front(), x1 = s_.TopX.back();
        positions_.resize(s.size());
        samples_.resize(s.size());
        for (std::size_t m = 0; m < s.size(); ++m) {
            // Samples are spread evenly over the node columns: three samples over 0 to 100 sit at
            // 0, 50 and 100.
            positions_[m] = x0 + (x1 - x0) * static_cast<double>(m) / static_cast<double>(s.size() - 1);
            samples_[m] = logs ? std::log(s[m]) : s[m];
        }
        const double v = InterpXY(positions_, samples_, x);
        return logs ? std::exp(v) : v;
    }

private:
    const ModelSectionData& s_;
    // Buffers reused between calls to avoid allocations. They change inside const methods, so one
    // profile must not be used from two threads at once.
    mutable arofdoubleM positions_, samples_;
};

} // namespace

// Cuts each layer into quads between neighbouring x positions and records its upper edge. A layer
// without values gives an edge but no quads. An empty model or fewer than two node columns gives
// empty geometry.
LayeredGeometry ModelSectionData::BuildLayeredGeometry() const {
    LayeredGeometry g;
    if (LayerModel.empty() || TopX.size() < 2) return g;
    const LayerProfile profile(*this);
    const arofdoubleM xs = LayerColumns();
    const std::size_t n = LayerModel.size();
    std::vector<LayerVertex> upper(xs.size()), lower(xs.size());
    for (std::size_t k = 0; k < n; ++k) {
        const bool hasValues = !LayerModel[k].Values[0].empty();
        for (std::size_t m = 0; m < xs.size(); ++m) {
            const double x = xs[m];
            const double v = hasValues ? profile.value(k, x) : 0.0;
            // A layer ends at the upper boundary of the next one. The last of several layers has
            // no lower boundary: it reaches ZMax or 100 below its own top, whichever is deeper.
            // With ZMax 50 and a top at 20 it ends at 120.
            double bottom = ZMax;
            if (k + 1 < n)
                bottom = profile.boundary(k + 1, x);
            else if (k > 0)
                bottom = std::max(ZMax, profile.boundary(k, x) + 100.0);
            upper[m] = {x, profile.boundary(k, x), v};
            lower[m] = {x, bottom, v};
        }
        // The corners go round the quad: upper left, upper right, lower right, lower left.
        if (hasValues)
            for (std::size_t m = 0; m + 1 < xs.size(); ++m)
                g.quads.push_back({upper[m], upper[m + 1], lower[m + 1], lower[m]});
        g.edges.push_back(upper);
    }
    return g;
}

std::vector<LayerLabel> ModelSectionData::LayerLabels(double axisMaximum) const {
    std::vector<LayerLabel> out;
    if (TopX.size() < 2) return out;
    const LayerProfile profile(*this);
    const double a = axisMaximum;
    const std::size_t n = LayerModel.size();
    for (std::size_t k = 0; k < n; ++k) {
        const arofdoubleM& values = LayerModel[k].Values[0];
        const arofboolM& fixed = LayerModel[k].Fixed[0];
        const std::size_t c = values.size();
        for (std::size_t m = 0; m < c; ++m) {
            // A single value is labelled in the middle; several are spread from edge to edge, the
            // first at XMin and the last at XMax.
            const double x = c == 1
                                 ? (XMin + XMax) / 2.0
                                 : XMin + (XMax - XMin) * static_cast<double>(m) / static_cast<double>(c - 1);
            // Boundaries are cut at the axis maximum so that the label stays within the axis. For
            // a last layer starting at 20 with an axis to 50 it sits at 35.
            const double upperEdge = k == 0 ? profile.top(x) : std::min(profile.boundary(k, x), a);
            const double lowerEdge = k + 1 < n ? std::min(profile.boundary(k + 1, x), a) : a;
            LayerLabel label;
            label.x = x;
            label.z = (upperEdge + lowerEdge) / 2.0;
            label.text = FloatToTextDigits(values[m], 1, 1);
            label.fixed = m < fixed.size() && fixed[m];
            label.align = m == 0 ? -1 : m + 1 == c ? 1 : 0;
            out.push_back(std::move(label));
        }
    }
    return out;
}

// ---- colour bar ----

void ModelSectionData::UpdateSymLogConst() {
    // Puts the constant three decades below the larger end, rounded up to a power of ten: a range
    // of 1 to 1000 gives 10^(3 - 3) = 1. An end of 0 has no logarithm and gets -100, so the other
    // end decides.
    auto order = [](double v) { return v == 0.0 ? -100.0 : std::ceil(std::log10(std::fabs(v))); };
    SymLogConst = std::pow(10.0, std::max(order(ColorMax), order(ColorMin)) - 3.0);
}

// One table index per pixel row, both ends included, so h + 1 entries. The step is added up in
// floating point, and the clamp catches a sum that ends slightly off TableLast.
arofintM ModelSectionData::BarRowIndices(int h) const {
    if (h <= 0) return {0};
    arofintM out(static_cast<std::size_t>(h) + 1);
    double s = 0.0;
    const double step = static_cast<double>(TableLast) / h;
    for (int k = 0; k <= h; ++k) {
        out[k] = std::clamp(roundToInt(s), 0, TableLast);
        s += step;
    }
    return out;
}

std::vector<BarTick> ModelSectionData::BarScale(int top, int h, double textHeight) const {
    std::vector<BarTick> out;
    if (h <= 0) return out;
    const int mode = EffectiveScaleMode();
    // Ticks are chosen in displayed units, so that the numbers shown, and not the stored ones,
    // come out round.
    const double lo = ColorMin * DisplayFactor, hi = ColorMax * DisplayFactor;
    const int steps = Palette.Stepped && Palette.AllowSteps != 0 ? Palette.Steps : 0;
    arofdoubleM ticks, scaled;
    // A stepped palette gets its ticks from the step count. The symmetric scale does not use that
    // path and gets even ticks like a smooth palette.
    if (steps > 0 && mode != 2) {
        ColorBarLevelValues(h, steps, textHeight, lo, hi, mode == 1, ticks);
        for (double v : ticks)
            scaled.push_back(ScaleValue(v));
    } else {
        // Ticks are evenly spaced in scaled units and turned back into values, which keeps their
        // distances on the bar equal.
        scaled = NiceTicks(h, ScaleValue(lo), ScaleValue(hi), textHeight);
        for (double t : scaled)
            ticks.push_back(mode == 0 ? t : ScaleInverse(t));
    }
    arofdoubleM rounded = ticks;
    RoundTicks(rounded, mode == 1, mode == 0 ? 0.05 : 0.1);
    // Both lists are turned round together so that index i means the same tick. Ticks from
    // NiceTicks ascend, and the overlap test below runs from the top of the bar, where the large
    // values are.
    if (ticks.size() > 1) {
        std::reverse(scaled.begin(), scaled.end());
        std::reverse(rounded.begin(), rounded.end());
    }
    // On the linear scale the rounded value is placed; on the others the tick as computed.
    const double tlo = ScaleValue(lo), thi = ScaleValue(hi);
    const double e = roundHalfEven(textHeight / 2.0);
    double labelBottom = top;
    for (std::size_t i = 0; i < rounded.size(); ++i) {
        BarTick tick;
        tick.y = LinInterp(tlo, top + h, thi, top, mode == 0 ? rounded[i] : scaled[i]);
        tick.labelTop = roundToInt(tick.y - e);
        tick.text = FormatLevelLabel(rounded, static_cast<int>(i), 1.0);
        const bool end = i == 0 || i + 1 == rounded.size();
        // The first and last ticks get a label without a test. Others must start below the
        // previous label and end above the foot of the bar: with half a text height of 5 and a
        // label at 100, a tick at 108 starts at 103, above 105, and stays bare. It is still
        // returned as a tick.
        if (end || (tick.labelTop > labelBottom && tick.y + e < top + h)) {
            tick.labelled = true;
            labelBottom = tick.y + e;
        }
        out.push_back(std::move(tick));
    }
    return out;
}

BarMarker ModelSectionData::CursorMarker(int top, int bottom) {
    // Not const for this reason: on the logarithmic scale a cursor value of zero or less is
    // replaced for good by ColorMin.
    if (EffectiveScaleMode() == 1 && !(CursorValue > 0.0)) CursorValue = ColorMin;
    const double h = bottom - top;
    const double tlo = ScaleValue(ColorMin);
    const double f = (ScaleValue(CursorValue) - tlo) / (ScaleValue(ColorMax) - tlo);
    // y counts downwards, so the fraction is taken off the bottom: a quarter of a bar from 0 to
    // 200 gives 150. An empty colour range gives NaN, which must not reach the conversion, and
    // puts the marker at the bottom.
    const int y = std::isnan(f) ? bottom : std::clamp(bottom - roundToInt(h * f), top, bottom);
    BarMarker marker;
    int m = y - 1;
    // Red tells that the cursor value lies at or beyond an end of the bar, where the position was
    // clamped.
    marker.red = m < top || bottom < y + 1;
    if (m < top) m = top;
    marker.tipY = m;
    const double u = CursorValue * DisplayFactor;
    // From 10 upwards the value is shown as a whole number.
    marker.text = u >= 10.0 ? FloatToTextDigits(roundHalfEven(u), 0, 1) : FloatToTextDigits(u, 0, 1);
    return marker;
}

// The reverse of CursorMarker. Halfway up a logarithmic bar from 1 to 100 the value is 10. The
// fraction is not clamped, so a y beyond the bar gives a value beyond the range; a bar without
// height gives ColorMin.
void ModelSectionData::ValueAtBar(int y, int top, int bottom) {
    const double f = bottom != top ? static_cast<double>(bottom - y) / (bottom - top) : 0.0;
    if (EffectiveScaleMode() == 1)
        CursorValue = std::exp(std::log(ColorMin) + std::log(ColorMax / ColorMin) * f);
    else
        CursorValue = ScaleInverse(ScaleValue(ColorMin) + (ScaleValue(ColorMax) - ScaleValue(ColorMin)) * f);
}

// ---- commands ----

std::string ModelSectionData::SetColorRange(double lower, double upper) {
    // An empty result means success. Equal limits are refused too, since the scale formulas divide
    // by their difference.
    if (!std::isfinite(lower) || !std::isfinite(upper) || !(lower < upper))
        return "The colour range was not changed: its minimum must be below its maximum.";
    ColorMin = lower;
    ColorMax = upper;
    return {};
}

std::string ModelSectionData::SetAutomaticRange(double lower, double upper, bool chargeability) {
    // A single value is widened by a decade each way: 5 becomes 0.5 to 50. Zero survives this
    // unchanged, so the second test opens it to -1 to 1.
    if (lower == upper) {
        lower /= 10.0;
        upper *= 10.0;
    }
    if (lower == upper) {
        lower -= 1.0;
        upper += 1.0;
    }
    if (chargeability) lower = std::max(lower, 0.0);
    std::string message = SetColorRange(lower, upper);
    // The constant is derived from the range, so it follows once the new range has been accepted.
    if (message.empty()) UpdateSymLogConst();
    return message;
}

void ModelSectionData::LayeredValueRange(double& lower, double& upper) const {
    // The limits start reversed. If no layer holds a value, these two start marks are what the
    // caller gets back.
    lower = NoValue;
    upper = -NoValue;
    for (const layer& l : LayerModel)
        for (double v : l.Values[0]) {
            lower = std::min(lower, v);
            upper = std::max(upper, v);
        }
}

void ModelSectionData::ToggleLogScale() {
    // Both logarithmic modes switch back to linear. Switching on asks for the plain logarithm, but
    // the constant is refreshed as well, because EffectiveScaleMode may have to use the symmetric
    // one.
    if (ScaleMode != 0) {
        ScaleMode = 0;
        return;
    }
    ScaleMode = 1;
    UpdateSymLogConst();
}

std::string ModelSectionData::CursorValuePrompt() const {
    return "Enter value " + FloatToTextDigits(ColorMin * DisplayFactor, 0, 1) + ".." +
           FloatToTextDigits(ColorMax * DisplayFactor, 0, 1);
}

std::string ModelSectionData::CursorValueOffer() const {
    return FloatToTextDigits(CursorValue * DisplayFactor, 0, 1);
}

CursorAnswer ModelSectionData::AnswerCursorValue(std::string_view answer, std::string_view offered) {
    // Compares the texts before parsing. The offered text is rounded, so reading it back would
    // shift the cursor value although the user changed nothing.
    if (answer == offered) return CursorAnswer::Unchanged;
    double v = TextToFloatChecked(answer, false, 0.0, 0.0);
    if (isNoValue(v)) return CursorAnswer::Refused;
    v /= DisplayFactor;
    // Checked in stored units, after division by DisplayFactor. The lower limit is accepted and
    // the upper one refused, as is NaN.
    if (!(ColorMin <= v && v < ColorMax)) return CursorAnswer::Refused;
    CursorValue = v;
    return CursorAnswer::Accepted;
}

// ---- mouse and status ----

std::uint8_t ModelSectionData::MouseZoneAt(int x, int y, const IntRect& plot, const IntRect& image,
                                           bool press) const {
    // Zone 1 is the part of the plot that the picture covers, 2 the strip to the left, 3 the strip
    // below and 4 the colour bar; 0 is none of them. Later tests override earlier ones, so their
    // order matters.
    const IntRect p{std::max(plot.left, image.left), std::max(plot.top, image.top),
                    std::min(plot.right, image.right), std::min(plot.bottom, image.bottom)};
    const bool rowsInPlot = plot.top <= y && y <= plot.bottom;
    std::uint8_t zone = 0;
    if (p.left < x && x <= p.right && p.top <= y && y <= p.bottom)
        zone = 1;
    else if (x < plot.left && rowsInPlot)
        zone = 2;
    else if (plot.left <= x && x <= plot.right && y > plot.bottom)
        zone = 3;
    // While the mouse merely moves, anything left of, above or below the plot counts as zone 2, so
    // zone 3 is reported for presses.
    if (!press && (x < plot.left || y < plot.top || y > plot.bottom)) zone = 2;
    if (ShowColorBar) {
        // A press reaches further right, over the bar's labels.
        const int bar = plot.right + ColorBarOffset, reach = press ? 25 : 5;
        // With the plot ending at 500, offset 10 and width 15, the bar zone runs from 505 to 530
        // on a move and to 550 on a press.
        if (bar - 5 <= x && x <= bar + ColorBarWidth + reach && rowsInPlot) zone = 4;
    }
    return zone;
}

void ModelSectionData::UpdateStatusTexts() {
    auto num = [](double v) { return FloatToTextDigits(v, 0, 1); };
    PositionText = "X:" + num(CursorX) + " Y:" + num(CursorZ);
    ValueText.clear();
    // The cell under the mouse is looked up here, at the position just taken: the editing cursor
    // cell follows only after this (and not at all while zooming or read-only), so reading it would
    // show the cell the mouse was over before.
    int col = -1, row = -1;
    const bool overCell = MouseZone == 1 && !Layers.empty() && FindCellAt(CursorX, CursorZ, col, row);
    if (overCell) {
        PositionText += " cellX:" + std::to_string(col + 1) + " cellY:" + std::to_string(row + 1);
        ValueText = "Value:" + num(GetCellValue(col, row) * DisplayFactor);
        const complex& limits = CellLimits[col][row];
        // Limits are shown when they span a range; a cell without limits holds equal ends and
        // shows its value alone.
        if (limits.re < limits.im)
            ValueText +=
                "(Min:" + num(limits.re * DisplayFactor) + ", Max:" + num(limits.im * DisplayFactor) + ")";
    }
    ToolText.clear();
    // Tool counts from 1 while the names count from 0.
    if (!ReadOnly && !EditingSuspended && Tool >= 1 && Tool <= ModelSectionToolNames.size())
        ToolText = ModelSectionToolNames[Tool - 1];
}

// ---- settings line ----

std::string ModelSectionData::GetSettingsText() {
    // SetSettingsText expects as many positions as colours, so the positions are checked before
    // they are written.
    Palette.CheckPositions();
    // The leading -999 marks the form with a palette of any length. A line that starts with
    // another number is read as the form with four colours.
    std::string s = "-999 ";
    auto add = [&s](const std::string& item) {
        s += ' ';
        s += item;
    };
    auto addInt = [&](long long v) { add(std::to_string(v)); };
    addInt(static_cast<long long>(Palette.Colors.size()));
    for (TColor c : Palette.Colors)
        addInt(c);
    for (double p : Palette.Positions)
        add(FloatToTextDigits(p, 0, 1));
    // From here on the order is fixed: four margins, four colours, three numbers, four flags, the
    // scale mode and the constant make the 17 items that SetSettingsText reads by offset. New
    // items belong at the end of the line.
    for (int m : {Margins.left, Margins.right, Margins.top, Margins.bottom})
        addInt(m);
    for (TColor c : {MeshColor, BorderColor, SelectionColor, FixedColor})
        addInt(c);
    for (int v : {ReservedSetting, WandTolerance, StepPercent})
        addInt(v);
    for (bool f : {SelectionInverted, ShowBorders, ShowMesh, ShowColorBar})
        addInt(f ? 1 : 0);
    addInt(ScaleMode);
    add(FloatToTextDigits(SymLogConst, 0, 1));
    add(FloatToTextDigits(Palette.Stepped ? 1.0 : 0.0, 0, 1));
    add(FloatToTextDigits(Palette.Steps, 0, 1));
    return s;
}

// Reads into local variables and checks everything that can refuse the line before the first
// member changes, so false leaves the settings as they were.
bool ModelSectionData::SetSettingsText(std::string_view line) {
    int words = 0;
    const arofdoubleM num = SettingsLineNumbers(line, words);
    if (words <= 20 || num.empty()) return false;

    arofintM colors;
    arofdoubleM positions = Palette.Positions;
    std::size_t p = 0;
    if (num[0] == -999.0) {
        if (num.size() < 2) return false;
        const double count = num[1];
        // A palette needs two colours; its colours and positions must lie inside the line.
        if (!(count >= 2.0) || count != std::floor(count) || count > static_cast<double>(num.size()))
            return false;
        const auto n = static_cast<std::size_t>(count);
        // The marker, the count, n colours and n positions must fit. With 8 colours the palette
        // takes 18 numbers, and the 17 required items bring the shortest line to 35.
        if (2 + 2 * n > num.size()) return false;
        colors.resize(n);
        positions.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            colors[i] = SettingsColorItem(num[2 + i]);
        for (std::size_t i = 0; i < n; ++i)
            positions[i] = num[2 + n + i];
        p = 2 + 2 * n;
    } else {
        if (num.size() < 4) return false;
        // In the four-colour form the last colour stands in second place. Positions are not part
        // of it, so the present ones stay.
        colors = {SettingsColorItem(num[0]), SettingsColorItem(num[2]), SettingsColorItem(num[3]),
                  SettingsColorItem(num[1])};
        p = 4;
    }
    if (p + RequiredSettingsItems > num.size()) return false;
    const int scaleMode = roundToInt(num[p + 15]);
    if (scaleMode < 0 || scaleMode > 2) return false;

    // Everything checked: from here on the line is taken.
    Palette.Colors = colors;
    Palette.Positions = positions;
    // A margin wider than any screen comes from a damaged line; the plot must keep some room.
    auto margin = [&](std::size_t k) { return std::clamp(roundToInt(num[p + k]), 0, MaxMargin); };
    Margins = ChartMargins{margin(0), margin(1), margin(2), margin(3)};
    MeshColor = SettingsColorItem(num[p + 4]);
    BorderColor = SettingsColorItem(num[p + 5]);
    SelectionColor = SettingsColorItem(num[p + 6]);
    FixedColor = SettingsColorItem(num[p + 7]);
    ReservedSetting = roundToInt(num[p + 8]);
    WandTolerance = roundToInt(num[p + 9]);
    StepPercent = roundToInt(num[p + 10]);
    SelectionInverted = roundToInt(num[p + 11]) != 0;
    ShowBorders = roundToInt(num[p + 12]) != 0;
    ShowMesh = roundToInt(num[p + 13]) != 0;
    ShowColorBar = roundToInt(num[p + 14]) != 0;
    ScaleMode = static_cast<std::uint8_t>(scaleMode);
    // The symmetric scale divides by its constant: a damaged one keeps the current constant.
    if (const double a = num[p + 16]; std::isfinite(a) && a > 0.0) SymLogConst = a;
    p += RequiredSettingsItems;
    // A line that ends here switches stepping off, while a missing or impossible step count keeps
    // the present one.
    Palette.Stepped = p < num.size() && roundToInt(num[p]) != 0;
    ++p;
    if (p < num.size()) {
        const int steps = roundToInt(num[p]);
        if (steps >= 0 && steps <= MaxPaletteSteps) Palette.Steps = steps;
    }
    // Comes last, because the table depends on the colours, positions and steps taken above.
    RebuildColorTable();
    return true;
}

// ---- ticks ----

arofdoubleM NiceTicks(double length, double lo, double hi, double textHeight) {
    arofdoubleM out;
    if (hi == lo || !std::isfinite(lo) || !std::isfinite(hi) || !(length > 0.0)) return out;
    const double th = textHeight;
    // Starts at the power of ten below the span, so 0 to 100 starts with a step of 100.
    double step = std::pow(10.0, std::floor(std::log10(std::fabs(hi - lo))));
    double best = 1e30, bestStep = step, s0 = step, q = 0.0;
    auto count = [&](double st, double& top, double& bottom) {
        // The tiny allowance keeps a tick that falls exactly on an end from being lost to
        // rounding.
        top = std::floor((hi + st / 1e10) / st);
        bottom = std::ceil((lo - st / 1e10) / st);
        return top - bottom + 1.0;
    };
    // Looks for a step whose labels fill about 0.7 of the length. Odd rounds halve or double the
    // step; even ones go to a tenth or ten times the step before that. For 0 to 100 on length 180
    // with text height 10, the steps 100 and 50 fill 0.17 and 0.22; step 10 gives 11 ticks and
    // 0.67, close enough to stop.
    for (int r = 0;; ++r) {
        if (r > 0 && r % 2 == 1) {
            s0 = step;
            step = q > 0.7 ? step * 2.0 : step / 2.0;
        } else if (r > 0) {
            step = q > 0.7 ? s0 * 10.0 : s0 / 10.0;
        }
        double top = 0.0, bottom = 0.0;
        const double n = count(step, top, bottom);
        q = th * (n + 1.0) / length;
        if (std::fabs(0.7 - q) < best || r == 0) {
            best = std::fabs(0.7 - q);
            bestStep = step;
        }
        if ((best < 0.1 && n > 1.0) || r >= 6 || length <= 3.0 * th) break;
    }
    // Room for three text heights or less gets a single tick in the middle of the range.
    if (!(length > 3.0 * th)) return {(hi + lo) / 2.0};
    double top = 0.0, bottom = 0.0;
    const double n = count(bestStep, top, bottom);
    // Guards against a step that the numbers above made meaningless.
    if (!(n >= 1.0) || n > 10000.0) return out;
    double t = bottom * bestStep;
    for (int i = 0; i < static_cast<int>(n); ++i, t += bestStep)
        out.push_back(t);
    return out;
}

void RoundTicks(arofdoubleM& ticks, bool logarithmic, double tol) {
    const std::size_t n = ticks.size();
    if (n < 2) return;
    // Distances are measured on this copy, because ticks is overwritten as the loop goes on.
    const arofdoubleM t = ticks;
    auto distance = [logarithmic](double a, double b) {
        return logarithmic ? std::fabs(std::log(a) - std::log(b)) : std::fabs(a - b);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double d = i + 1 < n ? distance(t[i + 1], t[i]) : distance(t[i], t[i - 1]);
        // The coarsest unit that fits wins. For 19.97 followed by 40.03 at tolerance 0.05 the
        // limit is about 1: hundreds give 0 and fail, tens give 20, which is off by 0.03. Equal
        // ticks have a limit of 0 and stay unrounded.
        for (int k = 10; k >= -10; --k) {
            // Dividing by an exact power of ten keeps 0.3 from becoming 3 * 0.1.
            const double unit = std::pow(10.0, std::abs(k));
            const double c = k >= 0 ? roundHalfEven(t[i] / unit) * unit : roundHalfEven(t[i] * unit) / unit;
            if (distance(c, t[i]) < tol * d) {
                ticks[i] = c;
                break;
            }
        }
    }
}

} // namespace qv
