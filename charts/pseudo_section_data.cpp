/*
 * Holds the state of a contour chart of scattered or gridded values and derives its picture,
 * colours and cursor texts from it. Points come in through AddPoint or the grid, Rebuild makes the
 * triangles and the value range, and ComputeLevels turns range and palettes into levels and
 * colours. UpdateDrawingCoordinates and then UpdateDrawScale prepare the mapping to image pixels
 * that DrawContours uses. The cursor and colour queries read the same triangles, levels and range,
 * so they are only as current as the last run of those steps. The settings line saves and restores
 * the look, not the points.
 */
#include "charts/pseudo_section_data.h"

#include "charts/isoline_labels.h"
#include "charts/settings_line.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// A level count beyond this cannot come from a real chart; such a line is damaged.
constexpr int MaxStoredLevels = 10000;

// The negated comparison also catches NaN, which ends at the lower limit. Both limits lie inside
// the 32-bit range, so the cast cannot overflow.
std::int32_t clampToImage(double v) {
    if (!(v > -2e9)) return -2000000000;
    if (!(v < 2e9)) return 2000000000;
    return static_cast<std::int32_t>(roundHalfEven(v));
}

} // namespace

// The order of the tests settles the edges: x equal to right counts as inside, while x equal to
// left matches no test on a rectangle of some width and keeps the previous area, as the corners
// do.
std::uint8_t CursorAreaOf(int x, int y, int left, int top, int right, int bottom, std::uint8_t previous) {
    const bool rowsInside = top <= y && y <= bottom;
    const bool colsInside = left <= x && x <= right;
    if (left < x && x <= right && rowsInside) return 0;
    if (x < left && rowsInside) return 1;
    if (colsInside && y < top) return 3;
    if (colsInside && y > bottom) return 4;
    if (x >= right && rowsInside) return 2;
    return previous;
}

PseudoSectionData::PseudoSectionData() {
    FillPalette.AllowSteps = 0;
    FillPalette.Stepped = false;
    LinePalette.AllowSteps = 0;
    LinePalette.Stepped = false;
    SetDefaults();
}

// Colours carry red in the low byte, so the fill palette runs from dark blue (0x800000) through
// green and yellow-like steps to red and purple. Levels and their colours stay as they were until
// ComputeLevels runs.
void PseudoSectionData::SetDefaults() {
    ShowColorBar = true;
    LogScale = false;
    FillPalette.Colors = {0x800000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x008000, 0x00FFFF, 0x0000FF, 0x800080};
    FillPalette.Positions.clear();
    FillPalette.CheckPositions();
    FillPalette.BuildTable();
    LinePalette.Colors = {0xFF0000, 0x0000FF};
    LinePalette.Positions.clear();
    LinePalette.CheckPositions();
    LinePalette.BuildTable();
    Margins = ChartMargins{};
    LevelCount = 16;
}

// The new point goes to index PointCount, since element 0 is unused. Elements outlive a reset of
// PointCount, so refilling the list with the same coordinates leaves PointsMoved alone; nothing
// here sets it back to false.
void PseudoSectionData::AddPoint(double x, double y, double value, bool flag, std::string_view text) {
    const std::size_t index = static_cast<std::size_t>(PointCount);
    // The first point finds 4 elements where 6 are needed, so the list grows to 1004. The
    // reference below is taken only afterwards because resizing may move the elements.
    if (PointList.size() < index + 1 + 4) PointList.resize(PointList.size() + 1000);
    dVertex3d& p = PointList[index];
    // Compared on the given coordinates: X and Y may meanwhile hold logarithms of them.
    if (!PointsMoved && (p.OrigX != x || p.OrigY != y)) PointsMoved = true;
    p.X = p.OrigX = x;
    p.Y = p.OrigY = y;
    p.Value = value;
    p.Flag = flag;
    p.Text = text.empty() ? FloatToTextDigits(value, 0, 1) : std::string(text);
    ++PointCount;
}

// Works out the data range first and the effective range from it. Without points both stay as they
// were.
void PseudoSectionData::ComputeValueRange() {
    const int n = pointTotal();
    if (n <= 0) return;
    if (GridMode) {
        DataMin = MinOfDoubles2D(GridValues);
        DataMax = MaxOfDoubles2D(GridValues);
    } else {
        arofdoubleM sorted(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) sorted[i] = PointList[static_cast<std::size_t>(i) + 1].Value;
        std::sort(sorted.begin(), sorted.end());
        // With 100 values a is 2 and the range runs from sorted[2] to sorted[97]; with 25 values
        // 0.5 rounds to the even 0 and nothing is dropped.
        const int a = static_cast<int>(roundHalfEven(0.02 * n));
        DataMin = sorted[a];
        DataMax = sorted[n - 1 - a];
        // When nearly all values are equal, dropping the ends can leave no range at all, so the
        // full one is taken instead.
        if (DataMin == DataMax) {
            DataMin = sorted.front();
            DataMax = sorted.back();
        }
    }
    // User limits count only when they are ascending, set and, on a logarithmic scale, positive.
    // Otherwise the data range replaces them, and UserMin and UserMax are overwritten with it.
    if (FixedLimits && UserMin < UserMax && !isNoValue(UserMin) && (UserMin > 0.0 || !LogScale)) {
        RangeMax = UserMax;
        RangeMin = UserMin;
    } else {
        RangeMax = DataMax;
        RangeMin = DataMin;
        UserMax = DataMax;
        UserMin = DataMin;
    }
    // A constant value of 50 gives 0.5 to 5000 for points and 5 to 500 for a grid. A constant 0
    // stays a range of zero width, which ValueToTexCoord catches.
    if (RangeMin == RangeMax) {
        const double widen = GridMode ? 10.0 : 100.0;
        RangeMin /= widen;
        RangeMax *= widen;
        // Negative values widen the other way round; keep the range ascending.
        if (RangeMax < RangeMin) std::swap(RangeMin, RangeMax);
    }
}

// Refreshes the value range even when the triangles are kept, so changed values need no new
// triangulation. Levels are not touched: ComputeLevels has to follow when the range may have
// changed.
bool PseudoSectionData::Rebuild(bool retriangulate, HullTrimSettings trim) {
    TriangleMesh& mesh = *this;
    if (GridMode) {
        // Must come before ComputeValueRange, which looks at PointCount and does nothing while
        // there are no points.
        BuildGridTriangles(GridNodes, GridValues, retriangulate, PointList, PointCount, mesh);
        ComputeValueRange();
        if (RangeX > 0.0) ScaleX = ContourPicture::ImageWidth / RangeX;
        if (RangeY > 0.0) ScaleY = ContourPicture::ImageHeight / RangeY;
        return PointCount > 1;
    }
    const int n = pointTotal();
    if (n < 3) {
        // One element remains because triangles are numbered from 1. Setting PointCount to 1 also
        // drops the one or two points that were there.
        Triangles.assign(1, Triangle{});
        TriangleCount = 0;
        PointCount = 1;
        return false;
    }
    ComputeValueRange();
    if (!retriangulate) return true;
    const int count = Triangulate(PointList, n, mesh);
    // A scale of 0 for an extent of zero width maps every coordinate to pixel 0 instead of
    // dividing by zero.
    ScaleX = RangeX > 0.0 ? ContourPicture::ImageWidth / RangeX : 0.0;
    ScaleY = RangeY > 0.0 ? ContourPicture::ImageHeight / RangeY : 0.0;
    trim.mode = HullTrimMode;
    BuildAdjacency(mesh, count, PointList, trim);
    return true;
}

void PseudoSectionData::ComputeLevels() {
    // The object is passed twice, once as the levels to fill and once as the range to read. The
    // qualifier is needed because this method hides the free function of the same name.
    qv::ComputeLevels(*this, *this, FillPalette, LinePalette, PointList, pointTotal());
}

// Writes the items in exactly the order in which SetSettingsText reads them, so a change here
// needs the same change there. The palettes are checked first because the reader expects one
// position for each colour.
std::string PseudoSectionData::GetSettingsText() {
    FillPalette.CheckPositions();
    LinePalette.CheckPositions();
    std::string s = "-999";
    auto add = [&s](const std::string& item) {
        s += ' ';
        s += item;
    };
    auto addInt = [&](long long v) { add(std::to_string(v)); };
    auto addFlag = [&](bool v) { add(v ? "1" : "0"); };
    auto addPalette = [&](const TGradPalette& p) {
        addInt(static_cast<long long>(p.Colors.size()));
        for (TColor c : p.Colors) addInt(c);
        for (double pos : p.Positions) add(FloatToTextDigits(pos, 0, 1));
    };
    addPalette(FillPalette);
    addPalette(LinePalette);
    addInt(LevelCount);
    addInt(Margins.left);
    addInt(Margins.right);
    addInt(Margins.top);
    addInt(Margins.bottom);
    addFlag(FixedLimits);
    addFlag(ShowIsolines);
    addFlag(LogScale);
    addFlag(ShowColorBar);
    addFlag(PointSeriesActive);
    add(FloatToTextDigits(UserMax, 5, 1));
    add(FloatToTextDigits(UserMin, 5, 1));
    addFlag(ShowLabels);
    addFlag(CustomLevels);
    addFlag(SmoothMode);
    // Each group holds level, show flag, line colour and fill colour. There is one more band than
    // levels, so the last group has zeros in place of its first three items; 16 levels give 17
    // groups or 68 numbers.
    if (!FillColors.empty()) {
        for (int k = 0; k <= LevelCount; ++k) {
            const auto uk = static_cast<std::size_t>(k);
            if (k < LevelCount) {
                add(uk < Levels.size() ? FloatToTextDigits(Levels[uk], 5, 1) : "0");
                add(uk < ShowLine.size() ? (ShowLine[uk] ? "1" : "0") : "1");
                addInt(uk < LineColors.size() ? LineColors[uk] : 0);
            } else {
                add("0 0 0");
            }
            addInt(uk < FillColors.size() ? FillColors[uk] : 0);
        }
    }
    return s;
}

// Parses palettes, level count, margins and the first flags into locals, so a rejected line leaves
// the chart alone. What follows those items is optional and cannot make the call fail.
bool PseudoSectionData::SetSettingsText(std::string_view line) {
    int words = 0;
    const arofdoubleM num = SettingsLineNumbers(line, words);
    if (words < 18 || num.empty()) return false;

    std::size_t p = 0;
    auto has = [&](std::size_t k) { return p + k <= num.size(); };
    arofintM fillColors = FillPalette.Colors, lineColors = LinePalette.Colors;
    arofdoubleM fillPositions = FillPalette.Positions, linePositions = LinePalette.Positions;
    auto readPalette = [&](arofintM& colors, arofdoubleM& positions) {
        if (!has(1)) return false;
        const double count = num[p++];
        // The comparison is written so that NaN fails too; a fractional count is refused, and each
        // tick needs two more numbers, its colour and its position.
        if (!(count >= 0.0) || count != std::floor(count) || !has(2 * static_cast<std::size_t>(count))) return false;
        const auto n = static_cast<std::size_t>(count);
        colors.resize(n);
        positions.resize(n);
        for (std::size_t i = 0; i < n; ++i) colors[i] = SettingsColorItem(num[p++]);
        for (std::size_t i = 0; i < n; ++i) positions[i] = num[p++];
        return true;
    };
    // The current layout starts with the marker -999; in the older one the first number is already
    // a colour.
    if (num[0] == -999.0) {
        p = 1;
        if (!readPalette(fillColors, fillPositions) || !readPalette(lineColors, linePositions)) return false;
    } else {
        // The older layout: four fill and two line colours, in the order fill 1, fill 4, line 1,
        // line 2, fill 2, fill 3; the tick positions stay.
        if (!has(6)) return false;
        fillColors = {SettingsColorItem(num[0]), SettingsColorItem(num[4]), SettingsColorItem(num[5]),
                      SettingsColorItem(num[1])};
        lineColors = {SettingsColorItem(num[2]), SettingsColorItem(num[3])};
        p = 6;
    }
    // Ten items are read without further checks: the level count, four margins and five flags.
    if (!has(10)) return false;
    const double levelCount = num[p];
    if (!(levelCount >= 0.0 && levelCount <= MaxStoredLevels)) return false;
    const int n = static_cast<int>(levelCount);
    ++p;
    ChartMargins margins;
    margins.left = static_cast<int>(roundHalfEven(num[p++]));
    margins.right = static_cast<int>(roundHalfEven(num[p++]));
    margins.top = static_cast<int>(roundHalfEven(num[p++]));
    margins.bottom = static_cast<int>(roundHalfEven(num[p++]));
    const bool fixedLimits = num[p++] != 0.0;
    const bool showIsolines = num[p++] != 0.0;
    const bool logScale = num[p++] != 0.0;
    const bool showColorBar = num[p++] != 0.0;
    const bool pointsActive = num[p++] != 0.0;

    // Everything checked: from here on the line is taken.
    FillPalette.Colors = fillColors;
    FillPalette.Positions = fillPositions;
    LinePalette.Colors = lineColors;
    LinePalette.Positions = linePositions;
    LevelCount = n;
    Margins = margins;
    FixedLimits = fixedLimits;
    ShowIsolines = showIsolines;
    LogScale = logScale;
    ShowColorBar = showColorBar;
    PointSeriesActive = pointsActive;
    if (has(1)) UserMax = num[p++];
    if (has(1)) UserMin = num[p++];
    // When the larger limit is the no-value mark, both are marked unset, and ComputeValueRange
    // then falls back to the data range.
    auto unsetLimits = [this] {
        if (isNoValue(std::max(UserMin, UserMax))) UserMin = UserMax = NoValue;
    };
    ShowLabels = has(1) ? num[p++] != 0.0 : false;
    unsetLimits();
    CustomLevels = has(1) ? num[p++] != 0.0 : false;
    unsetLimits();

    // With 16 levels this is 4 * 17 = 68 numbers, and the smooth flag in front makes 69. With
    // fewer left over, none of them is read.
    const std::size_t groups = 4 * (static_cast<std::size_t>(n) + 1);
    if (has(1 + groups)) {
        SmoothMode = num[p++] != 0.0;
        // Stored groups are taken over only for custom levels. Levels and ShowLine get n entries,
        // FillColors n + 1.
        if (CustomLevels) {
            const auto un = static_cast<std::size_t>(n);
            Levels.assign(un, 0.0);
            ShowLine.assign(un, true);
            LineColors.assign(un, 0);
            FillColors.assign(un + 1, 0);
            for (std::size_t k = 0; k <= un; ++k, p += 4) {
                if (k < un) {
                    Levels[k] = num[p];
                    ShowLine[k] = num[p + 1] != 0.0;
                    LineColors[k] = SettingsColorItem(num[p + 2]);
                }
                FillColors[k] = SettingsColorItem(num[p + 3]);
            }
        }
    } else {
        // Custom levels cannot be kept without their stored values.
        CustomLevels = false;
    }
    ComputeLevels();
    return true;
}

// Starts from OrigX and OrigY each time, so repeated calls do not pile up transforms.
// UpdateDrawScale must follow, or XToImage and YToImage still use the old extent.
void PseudoSectionData::UpdateDrawingCoordinates(const AxisTransform& xAxis, const AxisTransform& yAxis) {
    for (int i = 1; i < PointCount; ++i) {
        dVertex3d& p = PointList[static_cast<std::size_t>(i)];
        p.X = xAxis.apply(p.OrigX);
        p.Y = yAxis.apply(p.OrigY);
    }
}

namespace {

// Minimum and maximum of two coordinates of points 1 .. count - 1.
bool extentOf(const ar3d& points, int count, double dVertex3d::*xField, double dVertex3d::*yField, double& minX,
              double& minY, double& maxX, double& maxY) {
    // Without points the four outputs are left untouched, so callers have to look at the result. A
    // NaN coordinate loses each comparison below and does not enter the extent.
    if (count < 2) return false;
    minX = minY = std::numeric_limits<double>::infinity();
    maxX = maxY = -std::numeric_limits<double>::infinity();
    for (int i = 1; i < count; ++i) {
        const dVertex3d& p = points[static_cast<std::size_t>(i)];
        minX = std::min(minX, p.*xField);
        maxX = std::max(maxX, p.*xField);
        minY = std::min(minY, p.*yField);
        maxY = std::max(maxY, p.*yField);
    }
    return true;
}

} // namespace

bool PseudoSectionData::GetDataExtent(double& minX, double& minY, double& maxX, double& maxY) const {
    return extentOf(PointList, PointCount, &dVertex3d::OrigX, &dVertex3d::OrigY, minX, minY, maxX, maxY);
}

bool PseudoSectionData::GetPlotExtent(double& minX, double& minY, double& maxX, double& maxY) const {
    return extentOf(PointList, PointCount, &dVertex3d::X, &dVertex3d::Y, minX, minY, maxX, maxY);
}

void PseudoSectionData::UpdateDrawScale() {
    // PointCount is one more than the number of points, so this asks for at least two.
    if (PointCount < 3) return;
    GetPlotExtent(MinX, MinY, MaxX, MaxY);
    RangeX = MaxX - MinX;
    RangeY = MaxY - MinY;
    ScaleX = RangeX > 0.0 ? ContourPicture::ImageWidth / RangeX : 0.0;
    ScaleY = RangeY > 0.0 ? ContourPicture::ImageHeight / RangeY : 0.0;
}

// With MinX 10 and ScaleX 2, x = 15 lands on pixel 10; positions halfway between two pixels go to
// the even one.
int PseudoSectionData::XToImage(double x) const { return clampToImage((x - MinX) * ScaleX); }
int PseudoSectionData::YToImage(double y) const { return clampToImage((y - MinY) * ScaleY); }

// Fills go in before lines. Colours missing for a band or level are drawn as 0, which is black.
void PseudoSectionData::DrawContours(ContourPicture& picture) {
    picture.clear();
    if (Levels.empty() || LevelCount <= 0 || TriangleCount < 3) return;
    const TriangleMesh& mesh = *this;
    if (FillContours && !SmoothMode) {
        // Triangle by triangle (as FillAllTriangles), consuming each triangle's polygons at once
        // so that the scratch list stays small and warm.
        std::vector<BandPolygon> polygons;
        picture.fills.points.reserve(static_cast<std::size_t>(TriangleCount) * 16);
        for (int k = 1; k <= TriangleCount; ++k) {
            if (tri(k).Removed) continue;
            polygons.clear();
            FillTriangle(mesh, PointList, k, Levels, polygons);
            for (const BandPolygon& poly : polygons) {
                const auto band = static_cast<std::size_t>(poly.band);
                picture.fills.begin(band < FillColors.size() ? FillColors[band] : 0, poly.band);
                for (const DPoint& q : poly.points) picture.fills.points.push_back({XToImage(q.x), YToImage(q.y)});
                picture.fills.close();
            }
        }
    }
    if (ShowIsolines) {
        // Comes before the tracing because the loop below reads LineColors and ShowLine.
        if (ShowLabels) SeparateLineColors(FillColors, LineColors, ShowLine);
        for (const IsolinePath& path : TraceIsolines(*this, PointList, Levels, ShowLine)) {
            const auto level = static_cast<std::size_t>(path.level);
            picture.lines.begin(level < LineColors.size() ? LineColors[level] : 0, path.level);
            // Smoothing works on the drawing coordinates; rounding to whole pixels comes last, so
            // it does not disturb the curve.
            for (const DPoint& q : SmoothIsoline(path.points, path.closed))
                picture.lines.points.push_back({XToImage(q.x), YToImage(q.y)});
            picture.lines.close();
        }
    }
}

// Tries the triangles in order and takes the first that holds the point, so a point on a shared
// edge belongs to the lower-numbered one. The bounding box test spares most of the arithmetic.
std::optional<LocatedValue> PseudoSectionData::LocateValue(double x, double y) const {
    for (int k = 1; k <= TriangleCount; ++k) {
        const Triangle& t = tri(k);
        if (t.Removed) continue;
        const dVertex3d& a = PointList[static_cast<std::size_t>(t.P[0])];
        const dVertex3d& b = PointList[static_cast<std::size_t>(t.P[1])];
        const dVertex3d& c = PointList[static_cast<std::size_t>(t.P[2])];
        if (x < std::min({a.X, b.X, c.X}) || x > std::max({a.X, b.X, c.X}) || y < std::min({a.Y, b.Y, c.Y}) ||
            y > std::max({a.Y, b.Y, c.Y}))
            continue;
        // Barycentric weights: x = a + s (b - a) + u (c - a).
        const double bx = b.X - a.X, by = b.Y - a.Y, cx = c.X - a.X, cy = c.Y - a.Y;
        // Twice the signed area; zero means a degenerate triangle with no plane through it.
        const double det = bx * cy - by * cx;
        if (det == 0.0) continue;
        const double px = x - a.X, py = y - a.Y;
        // For a (0,0), b (4,0), c (0,2) and the point (1,1), det is 8, s is 0.25 and u is 0.5.
        // With values 10, 20 and 30 the result is 22.5, and the gradient is 2.5 in x and 10 in y.
        const double s = (px * cy - py * cx) / det;
        const double u = (bx * py - by * px) / det;
        const double eps = 1e-12;
        // The small tolerance keeps a point on a slanted shared edge from falling outside both
        // neighbours through rounding.
        if (s < -eps || u < -eps || s + u > 1.0 + eps) continue;
        const double dv1 = b.Value - a.Value, dv2 = c.Value - a.Value;
        LocatedValue out;
        out.triangle = k;
        out.value = a.Value + s * dv1 + u * dv2;
        // The plane's gradient: v = a + s dv1 + u dv2 with s, u linear in (x, y).
        out.gradX = (dv1 * cy - dv2 * by) / det;
        out.gradY = (dv2 * bx - dv1 * cx) / det;
        return out;
    }
    return std::nullopt;
}

// Comparisons use the stored values; ValueScale enters only in the text.
std::string PseudoSectionData::CursorValueTextAt(double x, double y, double unitsPerPixelX,
                                                 double unitsPerPixelY) const {
    const int n = static_cast<int>(Levels.size());
    if (n == 0) return {};
    const std::optional<LocatedValue> loc = LocateValue(x, y);
    if (!loc) return {};
    const double v = loc->value;
    auto text = [this](double level) { return FloatToTextDigits(level * ValueScale, 1, 1); };
    if (ShowIsolines) {
        // Change of the value per screen pixel; an isoline is drawn one pixel wide.
        const double gx = loc->gradX * unitsPerPixelX, gy = loc->gradY * unitsPerPixelY;
        const double perPixel = std::hypot(gx, gy);
        // When the flags do not match the levels in number, each level counts as shown.
        const bool everyLine = ShowLine.size() != Levels.size();
        // With a change of 1 per pixel, a level of 10 is reported for values from 9 to 11, and the
        // first level in reach wins. On flat ground no line is reported.
        for (int k = 0; k < n; ++k) {
            if (!everyLine && !ShowLine[static_cast<std::size_t>(k)]) continue;
            if (perPixel > 0.0 && std::fabs(v - Levels[k]) <= perPixel) return text(Levels[k]);
        }
    }
    if (v < Levels[0]) return "<" + text(Levels[0]);
    if (v > Levels[n - 1]) return ">" + text(Levels[n - 1]);
    // Relies on ascending levels. A value equal to a level belongs to the band below: with levels
    // 10, 20 and 30, a value of 20 gives "10 - 20", but 10 itself has no lower band and gives the
    // same text.
    for (int k = 1; k < n; ++k)
        if (v <= Levels[k]) return text(Levels[k - 1]) + " - " + text(Levels[k]);
    return ">" + text(Levels[n - 1]);
}

// On a linear range of 0 to 200 a value of 50 gives 0.25; on a logarithmic range of 1 to 1000 a
// value of 10 gives one third.
double PseudoSectionData::ValueToTexCoord(double v) const {
    double t = LogScale ? std::log(v / RangeMin) / std::log(RangeMax / RangeMin)
                        : (v - RangeMin) / (RangeMax - RangeMin);
    // Reached for a range of zero width or the logarithm of a value that is not positive; the
    // value then goes to one end.
    if (!std::isfinite(t)) t = v > RangeMin ? 0.99 : 0.01;
    return std::clamp(t, 0.01, 0.99);
}

TColor PseudoSectionData::SmoothColorOfValue(double v) const {
    const double t = ValueToTexCoord(v);
    if (FillPalette.Table.empty()) return FillPalette.ColorAt(t * 100.0);
    const auto last = static_cast<double>(FillPalette.Table.size() - 1);
    // A table of 101 entries gives entry 25 for t = 0.25. Since t stays within 0.01 and 0.99, the
    // index cannot leave the table.
    return FillPalette.Table[static_cast<std::size_t>(roundHalfEven(t * last))];
}

TColor PseudoSectionData::PointColor(int i) const {
    const double v = PointList[static_cast<std::size_t>(i)].Value;
    return SmoothMode ? SmoothColorOfValue(v) : BandColorOfValue(v, Levels, FillColors);
}

} // namespace qv
