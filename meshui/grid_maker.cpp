/*
 * Keeps electrode positions and two families of lines, and turns the crossings of the lines into
 * grid nodes. ApplyRotation turns the survey positions into the present view and sets the span
 * that MakeLine uses, so it has to run before lines are made. Editing methods work through
 * Active() on the family that secondMode selects and keep it ascending in U. Each line also stores
 * its ends in survey coordinates, which lets MakeGrid cross families made at different angles.
 */
#include "meshui/grid_maker.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "meshui/xy_mesh_editing.h"

#include <algorithm>
#include <cmath>

namespace qv {

std::optional<complex> LineIntersection(complex p1, complex p2, complex p3, complex p4) {
    // Cross product of the two directions, equal to the product of their lengths times the sine of
    // the angle between them. The test against scale is therefore about a sine of 1e-12, whatever
    // the coordinate units.
    const double d = (p1.re - p2.re) * (p3.im - p4.im) - (p1.im - p2.im) * (p3.re - p4.re);
    // Relative to the lengths, so that directions equal up to rounding count as parallel.
    const double scale = std::hypot(p1.re - p2.re, p1.im - p2.im) * std::hypot(p3.re - p4.re, p3.im - p4.im);
    // Written as a negated comparison so that NaN also counts as no crossing; a zero-length line
    // gives 0 > 0 and ends here too.
    if (!(std::fabs(d) > 1e-12 * scale)) return std::nullopt;
    // For (0,0)-(2,2) and (0,2)-(2,0), d is -8, a is 0 and b is -4, which gives the crossing (1,
    // 1).
    const double a = p1.re * p2.im - p1.im * p2.re, b = p3.re * p4.im - p3.im * p4.re;
    return complex{(a * (p3.re - p4.re) - (p1.re - p2.re) * b) / d, (a * (p3.im - p4.im) - (p1.im - p2.im) * b) / d};
}

void GridMaker::SetElectrodes(const std::vector<std::pair<double, double>>& xy) {
    GridPoints.assign(xy.size(), TrapPoint{});
    for (std::size_t k = 0; k < xy.size(); ++k) {
        GridPoints[k].X = GridPoints[k].X0 = xy[k].first;
        GridPoints[k].Y = GridPoints[k].Y0 = xy[k].second;
    }
}

void GridMaker::ResetForShow() {
    secondMode = false;
    viewAngle = firstAngle = 0.0;
    secondAngle = NoValue;
    FirstLines.clear();
    SecondLines.clear();
    for (TrapPoint& p : GridPoints) p.Line = p.Cross = -1;
    ApplyRotation();
}

void GridMaker::ApplyRotation() {
    for (TrapPoint& p : GridPoints) {
        // Starts from X0, Y0 rather than the last X, Y, so repeated turns do not pile up rounding.
        const complex r = RotatedPoint({p.X0, p.Y0}, viewAngle);
        p.X = r.re;
        p.Y = r.im;
    }
    // SearchCoordinates notices only a changed count, so emptying the list here is what makes it
    // take the new X values.
    searchCoords.clear();
    if (GridPoints.empty()) {
        LineSpanMin = LineSpanMax = 0.0;
        return;
    }
    double lo = GridPoints[0].Y, hi = lo;
    for (const TrapPoint& p : GridPoints) {
        lo = std::min(lo, p.Y);
        hi = std::max(hi, p.Y);
    }
    // The span reaches one full height beyond the points on both sides: Y from 0 to 10 gives -10
    // to 20.
    LineSpanMin = lo - (hi - lo);
    LineSpanMax = hi + (hi - lo);
}

std::string GridMaker::DirectionText() const {
    std::string t = secondMode ? "Second direction mode, angle " + FloatToTextDigits(secondAngle, 0, 1)
                               : "First direction mode, angle " + FloatToTextDigits(firstAngle, 0, 1);
    if (secondAngle != NoValue) t += ", delta " + FloatToTextDigits(std::fabs(secondAngle - firstAngle), 0, 1);
    return t;
}

void GridMaker::SwitchMode() {
    secondMode = !secondMode;
    if (!secondMode) {
        viewAngle = firstAngle;
    } else {
        if (secondAngle == NoValue) {
            // The first switch starts the second direction at a right angle: 300 becomes 390, then
            // 30. Later switches return to the stored angle.
            secondAngle = firstAngle + 90.0;
            if (secondAngle > 360.0) secondAngle -= 360.0;
        }
        viewAngle = secondAngle;
    }
    ApplyRotation();
}

void GridMaker::Rotate(double step) {
    viewAngle += step;
    if (viewAngle < 0.0) viewAngle = 360.0;
    if (viewAngle > 360.0) viewAngle = 0.0;
    (secondMode ? secondAngle : firstAngle) = viewAngle;
    ApplyRotation();
    // The U values were measured in the view before the turn and do not fit the new angle.
    Active().clear();
}

GridLine GridMaker::MakeLine(double u) const {
    GridLine l;
    l.U = l.U2 = u;
    l.VMin = LineSpanMin;
    l.VMax = LineSpanMax;
    // The opposite rotation takes the view ends back to survey coordinates.
    const complex a = RotatedPoint({u, LineSpanMin}, -viewAngle), b = RotatedPoint({u, LineSpanMax}, -viewAngle);
    l.X1 = a.re;
    l.Y1 = a.im;
    l.X2 = b.re;
    l.Y2 = b.im;
    return l;
}

void GridMaker::sortActive() {
    std::stable_sort(Active().begin(), Active().end(), [](const GridLine& a, const GridLine& b) { return a.U < b.U; });
}

int GridMaker::NearestLine(double u) const {
    int best = -1;
    for (std::size_t k = 0; k < Active().size(); ++k)
        if (best < 0 || std::fabs(Active()[k].U - u) < std::fabs(Active()[static_cast<std::size_t>(best)].U - u))
            best = static_cast<int>(k);
    return best;
}

bool GridMaker::AddLine(double u) {
    const aroflines& lines = Active();
    // Indexes n - 1 and n + 1 are the true neighbours only because the family is sorted.
    const int n = NearestLine(u);
    if (n >= 0) {
        const double d = std::fabs(lines[static_cast<std::size_t>(n)].U - u);
        const double here = lines[static_cast<std::size_t>(n)].U;
        // Both gaps are tested, whichever side u falls on. With lines at 0, 10 and 30, u = 8.5 is
        // refused because 1.5 / 20 is 0.075.
        if (n + 1 < static_cast<int>(lines.size()) && d / std::fabs(here - lines[static_cast<std::size_t>(n) + 1].U) < 0.1)
            return false;
        if (n > 0 && d / std::fabs(here - lines[static_cast<std::size_t>(n) - 1].U) < 0.1) return false;
    }
    Active().push_back(MakeLine(u));
    sortActive();
    return true;
}

void GridMaker::DeleteLine(int index) {
    if (index < 0 || index >= static_cast<int>(Active().size())) return;
    Active().erase(Active().begin() + index);
}

void GridMaker::AddFence(const arofdoubleM& us) {
    for (const double u : us) Active().push_back(MakeLine(u));
    sortActive();
}

void GridMaker::DeleteBetween(double u0, double u1) {
    const double lo = std::min(u0, u1), hi = std::max(u0, u1);
    // Removal keeps the remaining order, so no new sort is needed.
    std::erase_if(Active(), [lo, hi](const GridLine& l) { return l.U > lo && l.U < hi; });
}

void GridMaker::ApplySearchLayout(const arofdoubleM& nodes) {
    Active().clear();
    for (const double u : nodes) Active().push_back(MakeLine(u));
    sortActive();
}

const arofdoubleM& GridMaker::SearchCoordinates() {
    if (searchCoords.size() != GridPoints.size()) {
        searchCoords.clear();
        for (const TrapPoint& p : GridPoints) searchCoords.push_back(p.X);
    }
    return searchCoords;
}

void GridMaker::SetSearchRange(int lo, int hi) {
    if (hi < lo) std::swap(lo, hi);
    searchMin = lo;
    searchMax = hi;
}

std::pair<complex, complex> GridMaker::InView(const GridLine& line) const {
    return {RotatedPoint({line.X1, line.Y1}, viewAngle), RotatedPoint({line.X2, line.Y2}, viewAngle)};
}

bool GridMaker::MakeGrid(std::string& error) {
    error.clear();
    // Too few lines leaves error empty, which tells this case from parallel directions.
    if (FirstLines.size() < 2 || SecondLines.size() < 2) return false;
    ararofcomplexM nodes(FirstLines.size(), arofcomplexM(SecondLines.size()));
    for (std::size_t i = 0; i < FirstLines.size(); ++i)
        for (std::size_t j = 0; j < SecondLines.size(); ++j) {
            const GridLine &a = FirstLines[i], &b = SecondLines[j];
            const auto p = LineIntersection({a.X1, a.Y1}, {a.X2, a.Y2}, {b.X1, b.Y1}, {b.X2, b.Y2});
            if (!p) {
                error = "The two directions are parallel";
                return false;
            }
            nodes[i][j] = *p;
        }
    // Stored only once every crossing exists, so a failed call keeps the previous nodes.
    GridNodes = std::move(nodes);
    return true;
}

ararofdoubleM GridMaker::LineGeometryRows() const {
    ararofdoubleM rows;
    for (std::size_t i = 0; i < GridNodes.size(); ++i)
        for (std::size_t j = 0; j < GridNodes[i].size(); ++j)
            rows.push_back({GridNodes[i][j].re, GridNodes[i][j].im, 0.0, static_cast<double>(i), static_cast<double>(j), 0.0});
    return rows;
}

} // namespace qv
