#pragma once

// Everything the model-section chart knows apart from its window: the node mesh of one plane, the
// value layers of its cells, the colour scale and its table, the display switches and the settings
// line, and the plain geometry the window paints (cell outlines and borders, the colour bar's
// ticks and marker, smooth node values, the quads and labels of a layered model). Pixel positions
// are those of the cell picture, which covers the mesh extent.

#include "charts/grad_palette.h"
#include "charts/settings_line.h"
#include "core/arrays.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// One layer of a layered model: per parameter slot the values sampled at even steps along x
/// between the first and the last node column, their fixed flags, and the layer's upper boundary.
struct layer {
    std::int32_t SlotCount = 0;        ///< value lists in use
    std::array<arofdoubleM, 6> Values; ///< per slot
    std::array<arofboolM, 6> Fixed;    ///< per slot and sample
    std::array<double, 12> Reserved{}; ///< only copied
    arofcomplexM Boundary;             ///< upper boundary as (x, depth), x ascending
    arofboolM BoundaryFlags;           ///< one per boundary point; not read
    std::array<std::int32_t, 2> ReservedInts{};
    std::array<double, 2> ReservedDoubles{};
};
using alayers = std::vector<layer>;

/// Deep copy of a layered model (every array of every layer).
void CopyLayers(const alayers& source, alayers& dest);

/// Picture pixel of a world point: px = x0 + sx x, py = z0 + sz z (unrounded). The window
/// derives it from its axes; tests set it directly.
struct SectionPixelMap {
    double x0 = 0.0, sx = 1.0, z0 = 0.0, sz = 1.0;
    double px(double x) const { return x0 + sx * x; }
    double py(double z) const { return z0 + sz * z; }
};

struct IntPoint {
    int x = 0, y = 0;
    friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

/// Integer points (cells of a free-form outline).
using pointarray = std::vector<IntPoint>;

/// A cell being moved, with its value.
struct MovedCell {
    int i = 0, j = 0;
    double value = 0.0;
};

/// A rectangle in chart pixels, all four edges inclusive.
struct IntRect {
    int left = 0, top = 0, right = -1, bottom = -1;
};

/// How one cell is painted on the picture: polygons filled with the cell's brush and outlined
/// with their pen, in order, then border lines whose end pixels are set too.
struct CellPaint {
    struct Polygon {
        std::array<IntPoint, 4> points;
        TColor pen = 0;
    };
    TColor color = 0;     ///< the brush
    bool hatched = false; ///< selected: a fine hatch of hatchColor over color
    TColor hatchColor = 0;
    std::array<Polygon, 3> polygons;
    int polygonCount = 0;
    std::array<std::array<IntPoint, 2>, 4> edges; ///< in BorderColor
    int edgeCount = 0;
};

/// One tick of the colour bar's scale.
struct BarTick {
    double y = 0.0;        ///< pixel row (unrounded)
    bool labelled = false; ///< the label fits
    int labelTop = 0;      ///< top of the label text
    std::string text;
};

/// The cursor-value marker beside the bar.
struct BarMarker {
    int tipY = 0;     ///< row the triangle points at
    bool red = false; ///< the value lies at or beyond an end of the bar
    std::string text; ///< the value printed below the bar
};

/// A vertex of the layered picture in world units with its value.
struct LayerVertex {
    double x = 0.0, z = 0.0, value = 0.0;
};

/// Quads (upper m, upper m + 1, lower m + 1, lower m) and the upper edge of every layer.
struct LayeredGeometry {
    std::vector<std::array<LayerVertex, 4>> quads;
    std::vector<std::vector<LayerVertex>> edges;
};

/// A value label of a layered model, in world units.
struct LayerLabel {
    double x = 0.0, z = 0.0;
    std::string text;
    bool fixed = false;
    int align = 0; ///< -1: left end at x, 0: centred, 1: right end at x
};

/// What became of an answer to the cursor-value question.
enum class CursorAnswer { Accepted, Refused, Unchanged };

/// Names of the tools 1 to 9 in the status text.
inline constexpr std::array<const char*, 9> ModelSectionToolNames = {
    "Editing",          "Free-form selection", "MagicWand",      "Elleptic selection", "Rect selection",
    "Moving selection", "Add col/row",         "Remove col/row", "Resize col/row"};

/// The data of one model section. Cells are (i, j), i along x (0 .. MaxCol), j down along z
/// (0 .. MaxRow); cell (i, j) has the corners Nodes[i][j], [i+1][j], [i+1][j+1], [i][j+1].
/// Plain data; UI thread only.
class ModelSectionData {
public:
    /// Size of the colour table (the highest index is TableLast).
    static constexpr int TableSize = 1024;
    static constexpr int TableLast = TableSize - 1;

    ModelSectionData();

    // Mesh and cells.
    ararofcomplexM Nodes;         ///< node (x, z); a copy of the mesh given to SetMesh
    int MaxCol = -1, MaxRow = -1; ///< highest cell index along x and z; -1 before the first mesh
    arofdoubleM TopX, TopZ;       ///< node [i][0] of every node column
    double XMin = 0.0, XMax = 10.0, ZMin = 0.0, ZMax = 10.0;
    arararofdoubleM Layers; ///< [layer][i][j]; layer 0 is the base
    int CurLayer = 0;       ///< the layer edits write to
    arofintM LayerOrder;    ///< layer indices, newest first
    ararofboolM Selected;
    ararofcomplexM CellLimits;    ///< (min, max) per cell; (0, 0) none
    ararofboolM PlaneMask;        ///< true = blanked cell; empty: none
    bool PlaneMaskActive = false; ///< the owner blanks cells by PlaneMask
    double BackgroundTop = 1.0, BackgroundBottom = 10.0;
    double DisplayFactor = 1.0; ///< values are shown and asked for multiplied by it
    /// A new mesh of the same column count clears the selection (the owner switches this off
    /// around plane changes).
    bool ClearSelectionOnNewMesh = true;

    // Colour scale.
    double ColorMin = 0.1, ColorMax = 100.0;
    std::uint8_t ScaleMode = 0; ///< 0 linear, 1 logarithmic, 2 symmetric logarithmic
    double SymLogConst = 1.0;
    TGradPalette Palette; ///< its Table holds TableSize colours, Table[0] = the 100 % end

    // Display settings.
    bool ShowMesh = true, ShowBorders = false, ShowColorBar = true, SmoothMode = false;
    TColor MeshColor = 0x808080, BorderColor = 0, SelectionColor = 0xFFFFFF, FixedColor = 0;
    bool SelectionInverted = true;
    int Transparency = 0; ///< per cent, of the picture over the chart
    int WandTolerance = 10, StepPercent = 10, ReservedSetting = 10;
    int ColorBarOffset = 10, ColorBarWidth = 15; ///< pixels
    std::string ColorBarTitle;                   ///< in the font-tag markup
    ChartMargins Margins;

    // Cursor and tools.
    double CursorX = 0.0, CursorZ = 0.0;
    int CursorCol = -1, CursorRow = -1;
    double CursorValue = 1.0; ///< the value that editing writes
    double ValueUnderCursor = 0.0;
    std::uint8_t MouseZone = 0; ///< 0 elsewhere, 1 cells, 2 left of the plot, 3 below it, 4 colour bar
    std::uint8_t Tool = 1;
    std::string PositionText, ValueText, ToolText;

    // Editing gesture: from a press over the cells to its release.
    bool Dragging = false;             ///< a gesture of the current tool is in progress
    std::uint8_t ButtonDown = 0;       ///< button of the last press: 0 left, 1 right, 2 middle
    IntPoint AnchorCell{-1, -1};       ///< where a shape or a move started (i, j)
    IntPoint CurrentCell{-1, -1};      ///< where it is now
    pointarray FreeFormPolygon;        ///< cells of the free-form outline
    std::vector<MovedCell> MovedCells; ///< the cells a move carries, in scan order
    std::uint8_t SavedTool = 1;        ///< the tool before Ctrl switched to moving
    bool RestoreTool = false;          ///< SavedTool returns at the release
    double WandCurrentTolerance = -1;  ///< per cent; -1 unset
    IntPoint EditedCell{-1, -1};       ///< the cell the editing tool last acted on in this gesture

    bool ReadOnly = false, EditingSuspended = false, LayeredMode = false;
    /// The values the range dialog accepts, in stored units (the shown parameter's bounds).
    double AllowedMin = 0.001, AllowedMax = 1e9;
    alayers LayerModel; ///< shown in LayeredMode

    /// The palette, margins and switches of a new section.
    void SetDefaults();

    // Mesh and values.
    /// Installs a mesh of at least 2 x 2 nodes whose columns all have one length; false, with
    /// nothing changed, otherwise. Leaves one base layer of zeros; the first mesh also sets the
    /// colour range from the background. A non-zero resetCursor puts the cursor value on the top of
    /// the background, for the first mesh as for a later one (the model of another survey or
    /// parameter); 0 keeps it (another plane of the same model). A gesture in progress ends
    /// without merging: the layers it worked on are gone.
    bool SetMesh(const ararofcomplexM& nodes, double resetCursor);
    bool hasMesh() const { return MaxCol >= 0 && !Layers.empty(); }
    /// (i, j) is a cell of the mesh.
    bool IsCell(int i, int j) const { return i >= 0 && i <= MaxCol && j >= 0 && j <= MaxRow && !Layers.empty(); }
    /// A mesh of at least two cells each way (the chart draws and edits only then).
    bool drawable() const { return MaxCol > 0 && MaxRow > 0 && !Layers.empty(); }
    /// The background value of row j: a ramp from BackgroundTop (row 0) to BackgroundBottom.
    double ColumnParam(int j) const;
    /// The shown value: the current layer's, or the base layer's where the current one holds its
    /// row's background. Precondition: (i, j) is a cell.
    double GetCellValue(int i, int j) const;
    /// Clamps v in place to [0.001, 1e9], widens set limits to include it and stores it in the
    /// current layer. True when the stored value changed; false outside the cells or for NaN.
    bool SetCellValue(int i, int j, double& v);
    /// The values a cell takes as they are, in stored units (re lower, im upper): the shown
    /// parameter's bounds AllowedMin .. AllowedMax inside what SetCellValue keeps, or the latter
    /// alone when the bounds are no range.
    complex CellValueBounds() const;
    /// Appends a layer of row backgrounds (transparent) and makes it current.
    void AddLayer();
    /// Appends a layer of zeros and makes it current.
    void AddEmptyLayer();
    /// Folds the shown values into the base layer and keeps only it.
    void MergeLayers();
    /// The cell under a world point (first cell in column order whose upper edge spans x and
    /// left edge spans z, bounds included); false when none.
    bool FindCellAt(double x, double z, int& col, int& row) const;
    /// True when the cell is blanked by PlaneMask.
    bool CellHidden(int i, int j) const;

    // Colours.
    /// Rebuilds Palette.Table: the palette's colours for TableLast intervals, reversed.
    void RebuildColorTable();
    /// ScaleMode, except that a logarithmic scale with ColorMin <= 0 counts as symmetric.
    int EffectiveScaleMode() const;
    /// T(v) of the effective scale: v, log10 v, or SymLog(v, SymLogConst).
    double ScaleValue(double v) const;
    double ScaleInverse(double t) const;
    /// The table colour of a value, clamped to the range; NaN takes the colour of ColorMin.
    TColor ValueToColor(double v) const;
    /// The smooth picture's texture coordinate of a value (same colour as ValueToColor), clamped
    /// to [0.01, 0.99]; NaN as ColorMin.
    double ValueToTexCoord(double v) const;

    // Cell picture.
    int XToPixel(const SectionPixelMap& map, double x) const;
    int YToPixel(const SectionPixelMap& map, double z) const;
    /// How cell (i, j) is painted; false when nothing is (smooth mode, blanked cell).
    /// `colors`, when given, holds ValueToColor(GetCellValue) of every cell at i * (MaxRow + 1) + j.
    bool PaintOfCell(int i, int j, bool redrawNeighbourEdges, const SectionPixelMap& map, CellPaint& out,
                     const TColor* colors = nullptr) const;
    /// The colours of all cells in the order PaintOfCell reads them.
    void CellColors(std::vector<TColor>& out) const;
    /// The outline of the cursor highlight; false when the cell is too flat to show one.
    bool HighlightOutline(int i, int j, const SectionPixelMap& map, std::array<IntPoint, 4>& out) const;

    // Smooth picture and layered models.
    /// Node values from the base layer: the mean of the (up to) four cells around each node,
    /// geometric on a logarithmic scale, arithmetic otherwise. [p][q] for p = 0 .. MaxCol + 1.
    void SmoothNodeValues(ararofdoubleM& out) const;
    /// Column positions of the layered picture: TopX and the second layer's boundary points,
    /// ascending, none closer than 1e-5 to another.
    arofdoubleM LayerColumns() const;
    /// Quads and upper edges of LayerModel. A single layer reaches to ZMax; a layer with one value
    /// is constant; a layer without values is left out.
    LayeredGeometry BuildLayeredGeometry() const;
    /// Labels of the first value list of every layer, placed in the middle of their layer with
    /// depths limited to `axisMaximum` (the lowest depth shown).
    std::vector<LayerLabel> LayerLabels(double axisMaximum) const;

    // Colour bar.
    /// Recomputes SymLogConst from the orders of magnitude of the range.
    void UpdateSymLogConst();
    /// Table index of every row 0 .. h of a bar h pixels long (top row 0 = ColorMax).
    arofintM BarRowIndices(int h) const;
    /// Ticks of the bar's scale from `top` over `h` pixels, largest value first; `textHeight` is
    /// the height of a label.
    std::vector<BarTick> BarScale(int top, int h, double textHeight) const;
    /// The marker of CursorValue on a bar from row `top` to row `bottom`. On a logarithmic scale a
    /// non-positive cursor value is first replaced by ColorMin.
    BarMarker CursorMarker(int top, int bottom);
    /// CursorValue from a pixel row of the bar (top = ColorMax, bottom = ColorMin).
    void ValueAtBar(int y, int top, int bottom);

    // Range, scale and cursor-value commands. A refused range leaves everything as it was and
    // returns the reason; success returns an empty text.
    /// ColorMin and ColorMax in internal units.
    std::string SetColorRange(double lower, double upper);
    /// The "Automatic" rule on a (lower, upper) pair: equal limits are widened by 10 times, then
    /// by 1; the chargeability range starts at 0 or above. Updates SymLogConst.
    std::string SetAutomaticRange(double lower, double upper, bool chargeability);
    /// Least and greatest of the first value lists of all layers (123456789 and -123456789 when
    /// there are none).
    void LayeredValueRange(double& lower, double& upper) const;
    /// Logarithmic or symmetric to linear; linear to logarithmic.
    void ToggleLogScale();
    /// The question of the cursor-value box and the offered answer.
    std::string CursorValuePrompt() const;
    std::string CursorValueOffer() const;
    /// Takes a typed answer: refused unless it is a number in [ColorMin, ColorMax); the offered
    /// text itself changes nothing.
    CursorAnswer AnswerCursorValue(std::string_view answer, std::string_view offered);

    // Mouse and status.
    /// The zone of a chart pixel: `plot` is the chart's plot rectangle, `image` the picture's. A
    /// press (`press`) finds the bar 25 pixels beyond its right edge instead of 5, and a move
    /// counts every point above, below or left of the plot as left of it.
    std::uint8_t MouseZoneAt(int x, int y, const IntRect& plot, const IntRect& image, bool press) const;
    /// PositionText, ValueText and ToolText from the cursor position and cell.
    void UpdateStatusTexts();

    // Settings line.
    std::string GetSettingsText();
    /// Takes a line in the current ("-999 ...") or the older four-colour form; false, with nothing
    /// changed, for 20 words or fewer, too few colours, or items that do not fit the line.
    bool SetSettingsText(std::string_view line);
};

/// Round tick values: about `lo` .. `hi` (already transformed) on a bar `length` pixels long with
/// labels `textHeight` high, steps of 1, 2 or 5 times a power of ten spaced near 0.7 label heights
/// per tick; a single middle tick on a bar shorter than three labels; none when hi = lo.
arofdoubleM NiceTicks(double length, double lo, double hi, double textHeight);
/// Replaces each tick by the coarsest power-of-ten rounding that moves it less than `tol` of its
/// spacing (in logarithms when `logarithmic`). Only with two or more ticks.
void RoundTicks(arofdoubleM& ticks, bool logarithmic, double tol);

} // namespace qv
