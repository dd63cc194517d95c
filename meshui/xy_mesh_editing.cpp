/*
 * Edits a plan grid of nodes, where [i][j] holds (x, y), from clicks given in the same
 * coordinates, and prepares it for dragging, turning and 3D drawing. For line edits, clickOnGrid
 * copies the grid and the click into a MeshFrame, LineView reads that copy as along/across pairs
 * for either direction, and nearestLine finds the line and segment the click belongs to.
 * RemoveXYRow and AddXYRow decide from distances measured there, then change the caller's grid,
 * whose coordinates stay unturned. The remaining functions work straight on plan coordinates.
 * Nothing is kept between calls.
 */
#include "meshui/xy_mesh_editing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qv {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// The grid and the click in the frame of the two mesh directions, with u running along i and v
// along j (swapped when the directions came out the other way round).
struct MeshFrame {
    std::vector<std::vector<complex>> uv; // [i][j] = (u, v)
    complex click;

    // Reads the corner nodes, so the first line must exist and hold a node; clickOnGrid checks
    // this beforehand. With angle1 = 0 and angle2 = 900, a1 becomes 900 and a node (x, y) maps to
    // about u = y, v = -x.
    MeshFrame(const ararofcomplexM& grid, std::int32_t angle1, std::int32_t angle2, double x, double y) {
        std::int32_t a1 = angle1 + 900, a2 = angle2;
        // One step of 1800 is enough for values from -1800 to 3600; anything further out would
        // stay outside 0..1800.
        if (a1 < 0) a1 += 1800;
        if (a1 > 1800) a1 -= 1800;
        if (a2 < 0) a2 += 1800;
        if (a2 > 1800) a2 -= 1800;
        const double ca = std::cos(a1 / 10.0 * kDeg), sa = std::sin(a1 / 10.0 * kDeg);
        const double sb = std::sin(a2 / 10.0 * kDeg);
        auto frame = [&](complex p) { return complex{ca * p.re + sa * p.im, ca * p.im - sb * p.re}; };
        uv.resize(grid.size());
        for (std::size_t i = 0; i < grid.size(); ++i) {
            uv[i].resize(grid[i].size());
            for (std::size_t j = 0; j < grid[i].size(); ++j) uv[i][j] = frame(grid[i][j]);
        }
        click = frame({x, y});
        const std::size_t li = grid.size() - 1, lj = grid[0].size() - 1;
        const complex o = uv[0][0];
        // Compares the spans from corner (0, 0) along each index. If i moves by (0, 10) and j by
        // (5, 0), the products are 0 * 0 and 5 * 10, so u and v are swapped and i ends up running
        // along u. LineView depends on this when it chooses which coordinate is along and which
        // across.
        if (std::fabs(o.re - uv[li][0].re) * std::fabs(o.im - uv[0][lj].im) <
            std::fabs(o.re - uv[0][lj].re) * std::fabs(o.im - uv[li][0].im)) {
            for (auto& line : uv)
                for (complex& p : line) std::swap(p.re, p.im);
            // The click must follow the swap, or it would be compared with the wrong coordinate of
            // the nodes.
            std::swap(click.re, click.im);
        }
    }
};

// The lines of one direction seen as (along, across) pairs: direction 0 takes line i with
// nodes j (along v, across u), direction 1 row j with nodes i (along u, across v).
struct LineView {
    // Borrowed: a view must not outlive the frame it reads.
    const MeshFrame& f;
    RowDirection dir;
    std::size_t lines() const { return dir == RowDirection::Lines ? f.uv.size() : f.uv[0].size(); }
    std::size_t nodes() const { return dir == RowDirection::Lines ? f.uv[0].size() : f.uv.size(); }
    double along(std::size_t line, std::size_t k) const {
        return dir == RowDirection::Lines ? f.uv[line][k].im : f.uv[k][line].re;
    }
    double across(std::size_t line, std::size_t k) const {
        return dir == RowDirection::Lines ? f.uv[line][k].re : f.uv[k][line].im;
    }
    double clickAlong() const { return dir == RowDirection::Lines ? f.click.im : f.click.re; }
    double clickAcross() const { return dir == RowDirection::Lines ? f.click.re : f.click.im; }
    // Across-coordinate of `line` at the click's along-coordinate on segment k..k+1 (extended
    // beyond the segment's ends when the click lies outside it).
    double acrossAt(std::size_t line, std::size_t k) const {
        const double a0 = along(line, k), a1 = along(line, k + 1);
        const double c0 = across(line, k), c1 = across(line, k + 1);
        // Two nodes with the same along-coordinate would divide by zero, so the first node's value
        // is taken.
        if (a1 == a0) return c0;
        // With nodes at along 0 and 10 and across 4 and 6, a click at along 5 gives 5, and one at
        // 15 gives 7 by extension.
        return c0 + (c1 - c0) * (clickAlong() - a0) / (a1 - a0);
    }
};

// `segment` is the lower of the two node indices; the row functions reuse it to measure the
// neighbouring lines at the same place.
struct Nearest {
    std::size_t line = 0;
    std::size_t segment = 0;
    double distance = 1e100;
    bool found = false;
};

Nearest nearestLine(const LineView& view) {
    Nearest best;
    const double t = view.clickAlong();
    for (std::size_t line = 0; line < view.lines(); ++line)
        for (std::size_t k = 0; k + 1 < view.nodes(); ++k) {
            const double a0 = view.along(line, k), a1 = view.along(line, k + 1);
            // Segments that do not span the click are skipped, so a click past the ends of all
            // lines leaves `found` false. The ends count as inside, which lets a click level with
            // a node match.
            if (t < std::min(a0, a1) || t > std::max(a0, a1)) continue;
            const double d = std::fabs(view.clickAcross() - view.acrossAt(line, k));
            // The strict comparison keeps the first of equally near lines, and the lower segment
            // at a shared node.
            if (d < best.distance) best = {line, k, d, true};
        }
    return best;
}

// Looks at the first line alone; the others are taken to have as many nodes.
bool usable(const ararofcomplexM& grid) { return grid.size() >= 2 && grid[0].size() >= 2; }

// A click in the frame of the grid with the line of `direction` nearest to it.
struct ClickOnGrid {
    MeshFrame frame;
    RowDirection direction;
    Nearest nearest;
    // Built on demand rather than stored: a stored view would still refer to the old frame after
    // this object is moved or copied.
    LineView view() const { return {frame, direction}; }
};

std::optional<ClickOnGrid> clickOnGrid(const ararofcomplexM& grid, std::int32_t angle1, std::int32_t angle2,
                                       RowDirection direction, double x, double y) {
    if (!usable(grid)) return std::nullopt;
    ClickOnGrid c{MeshFrame(grid, angle1, angle2, x, y), direction, {}};
    c.nearest = nearestLine(c.view());
    if (!c.nearest.found) return std::nullopt;
    return c;
}

void eraseLine(ararofcomplexM& grid, RowDirection dir, std::size_t line) {
    if (dir == RowDirection::Lines) {
        grid.erase(grid.begin() + static_cast<std::ptrdiff_t>(line));
    } else {
        // A row of constant j loses one node from each line, which keeps the grid rectangular.
        for (auto& row : grid) row.erase(row.begin() + static_cast<std::ptrdiff_t>(line));
    }
}

} // namespace

bool RemoveXYRow(ararofcomplexM& grid, std::int32_t angle1, std::int32_t angle2, RowDirection direction, double x,
                 double y) {
    const auto click = clickOnGrid(grid, angle1, angle2, direction, x, y);
    if (!click) return false;
    const LineView view = click->view();
    const Nearest& n = click->nearest;
    const double here = view.acrossAt(n.line, n.segment);
    double spacing = 1e10;
    // Takes the smaller gap to the neighbours, measured at the click's along-coordinate. With
    // lines at 0, 10 and 30, a click at 11.5 is 1.5 from the middle line with spacing 10, a ratio
    // of 0.15, so the line goes; at 12.5 the ratio is 0.25 and it stays.
    for (int side : {-1, 1}) {
        const auto other = static_cast<std::ptrdiff_t>(n.line) + side;
        if (other < 0 || other >= static_cast<std::ptrdiff_t>(view.lines())) continue;
        const double d = std::fabs(here - view.acrossAt(static_cast<std::size_t>(other), n.segment));
        spacing = std::min(spacing, std::min(d, 1e10));
    }
    // Since an inner line has a neighbour on both sides, at least two lines remain after a
    // removal.
    if (n.line == 0 || n.line + 1 == view.lines()) return false;
    // Written as a negated test so that 0 / 0, a click exactly on coinciding lines, gives NaN and
    // is refused.
    if (!(n.distance / spacing <= 0.2)) return false;
    eraseLine(grid, direction, n.line);
    return true;
}

bool AddXYRow(ararofcomplexM& grid, std::int32_t angle1, std::int32_t angle2, RowDirection direction, double x,
              double y) {
    const auto click = clickOnGrid(grid, angle1, angle2, direction, x, y);
    if (!click) return false;
    const LineView view = click->view();
    const Nearest& n = click->nearest;
    const double c = view.clickAcross();
    const double I = view.acrossAt(n.line, n.segment);
    auto between = [c](double a, double b) { return c >= std::min(a, b) && c <= std::max(a, b); };
    std::size_t lower = 0; // the new line goes between `lower` and `lower + 1`
    double J = 0.0;
    bool fromUpper = false;
    // J is assigned inside the condition and keeps the neighbour's position for the fraction
    // below. The next line is tried first, then the previous one.
    if (n.line + 1 < view.lines() && between(I, J = view.acrossAt(n.line + 1, n.segment))) {
        lower = n.line;
    } else if (n.line > 0 && between(J = view.acrossAt(n.line - 1, n.segment), I)) {
        lower = n.line - 1;
        fromUpper = true;
    } else {
        return false;
    }
    // Coinciding lines leave no gap to divide by.
    if (J == I) return false;
    double f = n.distance / std::fabs(J - I);
    if (f < 0.1) return false;
    // `f` was measured from the nearest line, but `mix` runs from `lower` upwards. With lines at 0
    // and 10 and a click at 7, the nearest is the one at 10, f is 0.3 and becomes 0.7.
    if (fromUpper) f = 1.0 - f;
    auto mix = [f](complex a, complex b) { return complex{a.re + f * (b.re - a.re), a.im + f * (b.im - a.im)}; };
    if (direction == RowDirection::Lines) {
        // Mixes the original plan coordinates, not the frame's, with one fraction for all nodes.
        // The line is complete before the insertion shifts the indices.
        arofcomplexM line(grid[0].size());
        for (std::size_t k = 0; k < line.size(); ++k) line[k] = mix(grid[lower][k], grid[lower + 1][k]);
        grid.insert(grid.begin() + static_cast<std::ptrdiff_t>(lower + 1), std::move(line));
    } else {
        for (auto& row : grid) row.insert(row.begin() + static_cast<std::ptrdiff_t>(lower + 1), mix(row[lower], row[lower + 1]));
    }
    return true;
}

NodeDropBox NodeDropBoxOf(const ararofcomplexM& grid, std::size_t i, std::size_t j) {
    NodeDropBox box;
    // A node outside the grid gets the fully open box.
    if (i >= grid.size() || j >= grid[i].size()) return box;
    // The same product test as in MeshFrame, here on plain x and y. A grid too small for it counts
    // as i not running along x.
    const bool iAlongX = usable(grid) && std::fabs(grid[0][0].re - grid[1][0].re) * std::fabs(grid[0][0].im - grid[0][1].im) >
                                             std::fabs(grid[0][0].re - grid[0][1].re) * std::fabs(grid[0][0].im - grid[1][0].im);
    const complex p = grid[i][j];
    // Bounds of one coordinate from the midpoints with the two neighbours along one grid index;
    // put in ascending order so a grid that runs backwards still gets a box.
    auto bounds = [&](bool alongI, bool xCoord, double& from, double& to) {
        const double own = xCoord ? p.re : p.im;
        auto mid = [&](std::ptrdiff_t di) -> std::optional<double> {
            const std::ptrdiff_t ii = static_cast<std::ptrdiff_t>(alongI ? i : j) + di;
            const std::size_t n = alongI ? grid.size() : grid[i].size();
            // An edge node has no neighbour here, so that side stays open.
            if (ii < 0 || ii >= static_cast<std::ptrdiff_t>(n)) return std::nullopt;
            const complex q = alongI ? grid[static_cast<std::size_t>(ii)][j] : grid[i][static_cast<std::size_t>(ii)];
            return (own + (xCoord ? q.re : q.im)) / 2.0;
        };
        from = -1e30;
        to = 1e30;
        for (const auto m : {mid(-1), mid(1)}) {
            if (!m) continue;
            // Sorted by value, not by index: a node at 10 with neighbours at 4 and 20 gets 7..15
            // in either order. A neighbour at the same coordinate puts the lower bound on the node
            // itself.
            if (*m <= own)
                from = std::max(from, *m);
            else
                to = std::min(to, *m);
        }
    };
    bounds(iAlongX, true, box.xFrom, box.xTo);
    bounds(!iAlongX, false, box.yFrom, box.yTo);
    return box;
}

std::optional<std::pair<std::size_t, std::size_t>>
PickNode(const ararofcomplexM& grid, const std::function<std::pair<double, double>(double, double)>& toPixel,
         double mouseX, double mouseY) {
    std::optional<std::pair<std::size_t, std::size_t>> best;
    double bestD = 2.5 * 2.5;
    for (std::size_t i = 0; i < grid.size(); ++i)
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            const auto [px, py] = toPixel(grid[i][j].re, grid[i][j].im);
            const double d = (px - mouseX) * (px - mouseX) + (py - mouseY) * (py - mouseY);
            // Compares squared pixel distances. The first match may lie exactly on the limit, such
            // as an offset of (1.5, 2) with 6.25; later ones must be strictly nearer, so ties keep
            // the earlier node.
            if (d <= bestD && (!best || d < bestD)) {
                bestD = d;
                best = std::make_pair(i, j);
            }
        }
    return best;
}

// A positive angle turns clockwise with y pointing up: 90 degrees takes (1, 0) to (0, -1).
complex RotatedPoint(complex p, double degrees) {
    const double c = std::cos(degrees * kDeg), s = std::sin(degrees * kDeg);
    return {c * p.re + s * p.im, -s * p.re + c * p.im};
}

// Changes the stored coordinates in place, so repeated calls add up: 10 degrees twice is 20.
void RotatePlanPoints(MeshState& mesh, double degrees) {
    for (datump& e : mesh.MeshElectrodes) {
        const complex r = RotatedPoint({e.x, e.y}, degrees);
        e.x = r.re;
        e.y = r.im;
    }
    for (float3d& p : mesh.TopoPoints) {
        const complex r = RotatedPoint({p.x, p.y}, degrees);
        p.x = r.re;
        p.y = r.im;
    }
}

std::vector<std::array<double, 3>> MeshOutline3D(const ararofcomplexM& grid, const arararofdoubleM& depths) {
    std::vector<std::array<double, 3>> wire;
    const std::size_t ni = grid.size(), nj = ni ? grid[0].size() : 0;
    // At least two lines each way are needed for `ni - 1` and `nj - 1` to give opposite faces.
    if (ni < 2 || nj < 2 || depths.size() != ni) return wire;
    for (std::size_t i = 0; i < ni; ++i) {
        if (grid[i].size() != nj || depths[i].size() != nj) return wire;
        // Empty columns are refused because `nk - 1` below would wrap around.
        for (const arofdoubleM& column : depths[i])
            if (column.size() != depths[0][0].size() || column.empty()) return wire;
    }
    const std::size_t nk = depths[0][0].size();
    const double gap = std::numeric_limits<double>::quiet_NaN();
    auto node = [&](std::size_t i, std::size_t j, std::size_t k) {
        return std::array<double, 3>{grid[i][j].re, grid[i][j].im, depths[i][j][k]};
    };
    // Corners must come in order around the cell, or the outline would cross itself. Each cell
    // adds 6 vertices; 3 by 3 nodes with 2 layers make 8 + 8 cells, so 96.
    auto cell = [&](const std::array<std::array<double, 3>, 4>& c) {
        for (const auto& v : c) wire.push_back(v);
        wire.push_back(c[0]);
        wire.push_back({gap, gap, gap});
    };
    // With a single layer both passes draw the same one, and the side loop adds nothing.
    for (const std::size_t k : {std::size_t{0}, nk - 1})
        for (std::size_t i = 0; i + 1 < ni; ++i)
            for (std::size_t j = 0; j + 1 < nj; ++j)
                cell({node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k)});
    for (std::size_t k = 0; k + 1 < nk; ++k) {
        for (const std::size_t i : {std::size_t{0}, ni - 1})
            for (std::size_t j = 0; j + 1 < nj; ++j)
                cell({node(i, j, k), node(i, j + 1, k), node(i, j + 1, k + 1), node(i, j, k + 1)});
        for (const std::size_t j : {std::size_t{0}, nj - 1})
            for (std::size_t i = 0; i + 1 < ni; ++i)
                cell({node(i, j, k), node(i + 1, j, k), node(i + 1, j, k + 1), node(i, j, k + 1)});
    }
    return wire;
}

} // namespace qv
