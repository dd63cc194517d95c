// The trapezoidal branch of the XY mesh generator: node points placed by the user with their
// logical row and column (rows of `LineGeometry`) are completed to a full grid in stages of
// decreasing reliability, directly in survey coordinates.

#include "common/no_value.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_settings.h"
#include "mesh/xy_mesh_build.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv {

namespace {

using Grid = ararofcomplexM;

/// Node lines of the grid each way at most: what the node count boxes hold.
constexpr int MaxTrapezoidNodes = 500;

// An index outside the grid counts as unset, so callers may probe neighbours such as i - 1 or k +
// 1 without their own bounds checks. Only the re part is tested for the no-value marker, and g
// must hold at least one row.
bool isSet(const Grid& g, int i, int j) {
    return i >= 0 && j >= 0 && i < static_cast<int>(g.size()) && j < static_cast<int>(g[0].size()) &&
           !isNoValue(g[i][j].re);
}
complex add(const complex& a, const complex& b) { return {a.re + b.re, a.im + b.im}; }
complex sub(const complex& a, const complex& b) { return {a.re - b.re, a.im - b.im}; }
complex scale(const complex& a, double s) { return {a.re * s, a.im * s}; }
double length(const complex& a) { return std::hypot(a.re, a.im); }
// Zero when the two vectors are parallel or one of them is zero, which LineIntersection uses as
// its test for lines without a crossing.
double cross(const complex& a, const complex& b) { return a.re * b.im - a.im * b.re; }

/// Repeats sweeps over all nodes, row by row, until one sets no node; `rule` tries one unset node.
template <class Rule> void repeatSweeps(Grid& g, Rule rule) {
    // Nodes set by a rule are visible to the nodes visited later in the same sweep, so values can
    // spread across the grid in one pass. A rule that returns true must really have set its node:
    // otherwise the node stays unset, counts as progress again in the next sweep, and the loop
    // does not end.
    for (bool setOne = true; setOne;) {
        setOne = false;
        for (int i = 0; i < static_cast<int>(g.size()); ++i)
            for (int j = 0; j < static_cast<int>(g[i].size()); ++j)
                if (!isSet(g, i, j) && rule(i, j))
                    setOne = true;
    }
}

// Lets parallelogramEstimate read the grid through two callbacks, one for whether a node is set
// and one for its position. The returned number is what TrapezoidalNodes compares with its falling
// threshold q.
int ParallelogramEstimateGrid(const Grid& g, int i, int j, complex& estimate) {
    return parallelogramEstimate(
        i, j, [&](int a, int c) { return isSet(g, a, c); }, [&](int a, int c) { return g[a][c]; }, estimate);
}

/// Mid-line estimate along one index: from the neighbouring lines' ratios of where their middle
/// node lies between its two neighbours.
std::optional<complex> midline(const Grid& g, int i, int j, bool alongI) {
    // With alongI the lines are columns of constant j and k runs over i; otherwise the lines are
    // rows and k runs over j. The rest of the function is then the same for both directions.
    auto at = [&](int line, int k) { return alongI ? complex(g[k][line]) : complex(g[line][k]); };
    auto setAt = [&](int line, int k) { return alongI ? isSet(g, k, line) : isSet(g, line, k); };
    const int line = alongI ? j : i, k = alongI ? i : j;
    double sum = 0.0;
    int count = 0;
    for (int other : {line - 1, line + 1})
        if (setAt(other, k - 1) && setAt(other, k) && setAt(other, k + 1)) {
            // The ratio is the distance from the previous node to the middle one, divided by the
            // distance between the outer two. For a neighbouring line with nodes at 0, 4 and 10 it
            // is 4 / 10 = 0.4. A line whose outer nodes coincide has no ratio and is skipped.
            const double span = length(sub(at(other, k + 1), at(other, k - 1)));
            if (span == 0.0)
                continue;
            sum += length(sub(at(other, k - 1), at(other, k))) / span;
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    // Both neighbours on the node's own line must be set here, which MidlineEstimate checks before
    // calling. With ends at 0 and 20 and a mean ratio of 0.4 the node lands at 8.
    const complex from = at(line, k - 1);
    const complex d = sub(at(line, k + 1), from);
    // unit(d) * |d| * ratio
    return add(from, scale(d, sum / count));
}

bool MidlineEstimate(const Grid& g, int i, int j, bool xAlongRows, complex& out) {
    if (!(isSet(g, i - 1, j) && isSet(g, i + 1, j) && isSet(g, i, j - 1) && isSet(g, i, j + 1)))
        return false;
    const auto A = midline(g, i, j, true);
    const auto B = midline(g, i, j, false);
    if (!A || !B)
        return false;
    // Each coordinate comes from the estimate along the index that mainly changes it: with
    // xAlongRows, x is taken from the interpolation along i and y from the one along j.
    out = xAlongRows ? complex{A->re, B->im} : complex{B->re, A->im};
    return true;
}

/// Extrapolation toward (i, j) from the known neighbour K = (i, j) - d.
std::optional<complex> ExtrapolateNode(const Grid& g, int i, int j, int di, int dj) {
    // The node two steps back must lie inside the grid but need not be set; when it is set, it
    // only contributes to the direction further down.
    const int ki = i - di, kj = j - dj, k2i = i - 2 * di, k2j = j - 2 * dj;
    if (!isSet(g, ki, kj) || k2i < 0 || k2j < 0 || k2i >= static_cast<int>(g.size()) ||
        k2j >= static_cast<int>(g[0].size()))
        return std::nullopt;
    const complex K = g[ki][kj];
    double sSum = 0.0;
    int sCount = 0;
    complex wSum{0.0, 0.0};
    for (int side : {-1, 1}) {
        // The offset is perpendicular to the step: a step along i looks at columns j - 1 and j +
        // 1, a step along j at rows i - 1 and i + 1.
        const int oi = dj != 0 ? side : 0, oj = di != 0 ? side : 0; // offset across d
        if (!isSet(g, ki + oi, kj + oj) || !isSet(g, i + oi, j + oj))
            continue;
        const complex L1 = g[ki + oi][kj + oj];
        const complex L0 = g[i + oi][j + oj];
        double s = length(sub(L0, L1));
        if (s == 0.0)
            continue;
        // Adds the unit vector of the parallel step on the neighbouring line. This has to happen
        // while s is still the raw length of that step, because s may be replaced just below.
        wSum = add(wSum, scale(sub(L0, L1), 1.0 / s));
        // If the node beyond the target is known too, the step is scaled to the gap on this line.
        // With 20 from K to that node, and 4 of 10 covered on the neighbouring line, s becomes 20
        // * 4 / 10 = 8 instead of 4.
        if (isSet(g, i + di, j + dj) && isSet(g, i + di + oi, j + dj + oj)) {
            const complex L2 = g[i + di + oi][j + dj + oj];
            const double l21 = length(sub(L2, L1));
            if (l21 != 0.0)
                s = length(sub(g[i + di][j + dj], K)) * length(sub(L1, L0)) / l21;
        }
        sSum += s;
        ++sCount;
    }
    if (sCount == 0)
        return std::nullopt;
    complex direction = wSum;
    // The line's own last step joins the sum as one more unit vector, so it influences the heading
    // but not the step length, which is the mean of s over the usable sides.
    if (isSet(g, k2i, k2j)) {
        const complex back = sub(K, g[k2i][k2j]);
        const double l = length(back);
        if (l != 0.0)
            direction = add(direction, scale(back, 1.0 / l));
    }
    // Unit vectors that cancel exactly leave no heading, so there is no estimate.
    const double l = length(direction);
    if (l == 0.0)
        return std::nullopt;
    return add(K, scale(direction, sSum / sCount / l));
}

// Positions a and b with their indices ia and ib along the searched axis. The indices always
// differ, but ia can be greater than ib when both nodes lie on the same side of the target.
struct LineEnds {
    complex a, b;
    int ia = 0, ib = 0;
};

/// Two set nodes on the column (axis 0, along i) or row (axis 1, along j) through (i, j).
std::optional<LineEnds> FindLineEnds(const Grid& g, int i, int j, int axis, bool strict) {
    const int n = axis == 0 ? static_cast<int>(g.size()) : static_cast<int>(g[0].size());
    const int k = axis == 0 ? i : j;
    auto setAt = [&](int t) { return axis == 0 ? isSet(g, t, j) : isSet(g, i, t); };
    auto at = [&](int t) { return axis == 0 ? g[t][j] : g[i][t]; };
    auto nextSet = [&](int from, int step) {
        for (int t = from; t >= 0 && t < n; t += step)
            if (setAt(t))
                return t;
        return -1;
    };
    int before = nextSet(k - 1, -1), after = nextSet(k + 1, 1);
    // Strict mode accepts only a node enclosed by set nodes on both sides, so the line is never
    // extended past its known points.
    if (strict && (before < 0 || after < 0))
        return std::nullopt;
    // With nothing set on one side, the second nearest node on the other side stands in. For
    // target 0 with nodes 2 and 5 set, before becomes 5 and after stays 2.
    if (before < 0 && after >= 0)
        before = nextSet(after + 1, 1); // both on the far side
    else if (after < 0 && before >= 0)
        after = nextSet(before - 1, -1);
    if (before < 0 || after < 0)
        return std::nullopt;
    return LineEnds{at(before), at(after), before, after};
}

// Treats both pairs as unbounded lines, so the crossing may lie outside either segment. For
// (0,1)-(2,1) and (3,0)-(3,2), d is 4 and the unscaled vector is (12,4), giving (3,1).
std::optional<complex> LineIntersection(const complex& p1, const complex& p2, const complex& p3, const complex& p4) {
    const double d = cross(sub(p1, p2), sub(p3, p4));
    if (d == 0.0)
        return std::nullopt; // parallel lines
    const complex r = scale(sub(scale(sub(p3, p4), cross(p1, p2)), scale(sub(p1, p2), cross(p3, p4))), 1.0 / d);
    // Nearly parallel lines can overflow to a non-finite point. A result equal to the no-value
    // marker would still read as unset although the rule reports success, so it is rejected as
    // well.
    if (!std::isfinite(r.re) || !std::isfinite(r.im) || isNoValue(r.re))
        return std::nullopt;
    return r;
}

// Places a border node one step outside its inner neighbour, repeating the spacing of the two
// nodes next to it but following the mean direction instead of the local one. The directions point
// toward rising indices, hence sub at index 0 and add at the last index. At a corner the step
// along i is tried first.
std::optional<complex> ExtendBorder(const Grid& g, int i, int j, const complex& dirI, const complex& dirJ) {
    const int I = static_cast<int>(g.size()) - 1, J = static_cast<int>(g[0].size()) - 1;
    if (i == 0 && isSet(g, 1, j) && isSet(g, 2, j))
        return sub(g[1][j], scale(dirI, length(sub(g[1][j], g[2][j]))));
    if (i == I && isSet(g, I - 1, j) && isSet(g, I - 2, j))
        return add(g[I - 1][j], scale(dirI, length(sub(g[I - 1][j], g[I - 2][j]))));
    if (j == 0 && isSet(g, i, 1) && isSet(g, i, 2))
        return sub(g[i][1], scale(dirJ, length(sub(g[i][1], g[i][2]))));
    if (j == J && isSet(g, i, J - 1) && isSet(g, i, J - 2))
        return add(g[i][J - 1], scale(dirJ, length(sub(g[i][J - 1], g[i][J - 2]))));
    return std::nullopt;
}

// A zero vector is returned unchanged, so coinciding nodes add nothing to the direction sums and
// cause no division by zero.
complex normalised(const complex& a) {
    const double l = length(a);
    return l == 0.0 ? a : scale(a, 1.0 / l);
}

} // namespace

// Every completion stage works on the same grid g and fills unset nodes only, so the user's points
// keep their positions throughout and a later stage can build on the nodes of the earlier ones.
// Rows of LineGeometry with fewer than five entries are ignored; in the others, entries 0 and 1
// are the position and 3 and 4 the logical indices.
void TrapezoidalNodes(XYBuild& b, SurveyState& survey) {
    ararofdoubleM& rows = survey.LineGeometry;
    // Checked before anything is rounded or converted, since casting a NaN or infinite index to
    // int is undefined.
    for (const arofdoubleM& r : rows)
        if (r.size() >= 5 && !(std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[3]) && std::isfinite(r[4])))
            throw MeshError("The trapezoidal mesh holds a node point that is not a number.");
    double minI = 100000, minJ = 100000;
    for (const arofdoubleM& r : rows)
        if (r.size() >= 5) {
            minI = std::min(minI, std::nearbyint(r[3]));
            minJ = std::min(minJ, std::nearbyint(r[4]));
        }
    double maxI = -100000, maxJ = -100000;
    for (arofdoubleM& r : rows)
        if (r.size() >= 5) {
            // Indices become relative to the smallest one, so 3, 5, 7 turn into 0, 2, 4. The
            // result is written back into LineGeometry, not kept in a local copy.
            r[3] = std::nearbyint(r[3]) - minI;
            r[4] = std::nearbyint(r[4]) - minJ;
            maxI = std::max(maxI, r[3]);
            maxJ = std::max(maxJ, r[4]);
        }
    // The negative starting value survives only if no row had five entries.
    if (maxI < 0)
        throw MeshError("The trapezoidal mesh holds no usable node points.");
    // Completion interpolates along rows and columns: points in one row or one column never
    // span a grid.
    if (maxI == 0 || maxJ == 0)
        throw MeshError("The trapezoidal mesh points lie in a single row or column; "
                        "place points in at least two rows and two columns.");
    // The grid takes every index between the smallest and the largest, plus a border row on each
    // side; it must fit the node counts the mesh holds, checked before it is allocated.
    if (maxI + 3 > MaxTrapezoidNodes || maxJ + 3 > MaxTrapezoidNodes)
        throw MeshError("The trapezoidal mesh indices span " + std::to_string(static_cast<long long>(std::min(maxI, 1e15)) + 1) +
                        " rows and " + std::to_string(static_cast<long long>(std::min(maxJ, 1e15)) + 1) +
                        " columns; with its border the mesh holds at most " + std::to_string(MaxTrapezoidNodes) +
                        " node lines each way.");
    const int I = static_cast<int>(maxI), J = static_cast<int>(maxJ);
    b.settings.DivisionsX = std::clamp(I + 3, 2, 500);
    b.settings.DivisionsY = std::clamp(J + 3, 2, 500);
    // I + 1 index lines plus one border line on each side: for I = 4 the grid has 7 lines, 0 to 6,
    // with the user's points on 1 to 5.
    Grid g(I + 3, arofcomplexM(J + 3, complex{NoValue, NoValue}));
    // The + 1 skips the border line. If two rows name the same node, the later one wins.
    for (const arofdoubleM& r : rows)
        if (r.size() >= 5)
            g[static_cast<int>(r[3]) + 1][static_cast<int>(r[4]) + 1] = {r[0], r[1]};

    // Decides from the user's points alone, before any are filled in, which index mainly changes
    // x. A single corner of three adjacent points where x changes less along i than along j
    // switches it to false; without such a corner it stays true.
    bool xAlongRows = true;
    for (int i = 0; i + 1 < static_cast<int>(g.size()) && xAlongRows; ++i)
        for (int j = 0; j + 1 < static_cast<int>(g[0].size()); ++j)
            if (isSet(g, i, j) && isSet(g, i + 1, j) && isSet(g, i, j + 1) &&
                std::fabs(g[i][j].re - g[i + 1][j].re) < std::fabs(g[i][j].re - g[i][j + 1].re)) {
                xAlongRows = false;
                break;
            }

    // Each threshold is run until it sets nothing more before the next lower one is allowed, so
    // weakly supported nodes do not become input while better supported ones can still be set.
    for (int q = 4; q >= 1; --q)
        repeatSweeps(g, [&](int i, int j) {
            complex e;
            if (ParallelogramEstimateGrid(g, i, j, e) < q)
                return false;
            g[i][j] = e;
            return true;
        });
    repeatSweeps(g, [&](int i, int j) {
        complex e;
        if (!MidlineEstimate(g, i, j, xAlongRows, e))
            return false;
        g[i][j] = e;
        return true;
    });
    // Starts with nodes that can be extrapolated from all four directions and ends with those that
    // have only one.
    for (int minimum = 4; minimum >= 1; --minimum)
        repeatSweeps(g, [&](int i, int j) {
            // Bounds from the neighbours before (lower) and after (upper) the node.
            auto bound = [&](int a, int c, bool x, double open) {
                return isSet(g, a, c) ? (x ? g[a][c].re : g[a][c].im) : open;
            };
            const double xLo = xAlongRows ? bound(i - 1, j, true, -NoValue) : bound(i, j - 1, true, -NoValue);
            const double xHi = xAlongRows ? bound(i + 1, j, true, NoValue) : bound(i, j + 1, true, NoValue);
            const double yLo = xAlongRows ? bound(i, j - 1, false, -NoValue) : bound(i - 1, j, false, -NoValue);
            const double yHi = xAlongRows ? bound(i, j + 1, false, NoValue) : bound(i + 1, j, false, NoValue);
            static constexpr int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            double sx = 0, sy = 0, wxSum = 0, wySum = 0;
            int estimates = 0;
            for (int k = 0; k < 4; ++k) {
                const auto E = ExtrapolateNode(g, i, j, dirs[k][0], dirs[k][1]);
                if (!E)
                    continue;
                ++estimates;
                const bool fromI = k < 2;
                // The direction that mainly drives a coordinate counts three times, and an
                // estimate outside the bounds set by the neighbours is cut to a tenth rather than
                // dropped. For x estimates 10 (weight 3) and 14 (weight 1) the result is 44 / 4 =
                // 11; with the 10 out of bounds it is 17 / 1.3, about 13.1.
                const double mx = fromI == xAlongRows ? 3.0 : 1.0;
                const double my = fromI == xAlongRows ? 1.0 : 3.0;
                const double wx = (E->re >= xLo && E->re <= xHi ? 1.0 : 0.1) * mx;
                const double wy = (E->im >= yLo && E->im <= yHi ? 1.0 : 0.1) * my;
                sx += wx * E->re;
                sy += wy * E->im;
                wxSum += wx;
                wySum += wy;
            }
            // At least one estimate is needed for the division below; each weight is positive, so
            // the sums cannot then be zero.
            if (estimates == 0 || estimates < minimum)
                return false;
            g[i][j] = {sx / wxSum, sy / wySum};
            return true;
        });
    // The node goes where the line through two set nodes of its column crosses the line through
    // two of its row. Enclosed nodes are finished first; only then may lines be extended beyond
    // their known points.
    for (bool strict : {true, false})
        repeatSweeps(g, [&](int i, int j) {
            const auto c = FindLineEnds(g, i, j, 0, strict);
            const auto r = FindLineEnds(g, i, j, 1, strict);
            if (!c || !r)
                return false;
            const auto p = LineIntersection(c->a, c->b, r->a, r->b);
            if (!p)
                return false;
            g[i][j] = *p;
            return true;
        });

    // Mean directions of the rows (dirJ) and columns (dirI).
    complex dirI{0, 0}, dirJ{0, 0};
    const int rowsN = static_cast<int>(g.size()), colsN = static_cast<int>(g[0].size());
    // Every pair of set nodes in a row adds one unit vector from the lower to the higher index, so
    // distant and close pairs weigh the same and the sum points toward rising j. The loop over
    // columns does the same for i.
    for (int i = 0; i < rowsN; ++i)
        for (int j = 0; j < colsN; ++j)
            for (int k = j + 1; k < colsN; ++k)
                if (isSet(g, i, j) && isSet(g, i, k))
                    dirJ = add(dirJ, normalised(sub(g[i][k], g[i][j])));
    for (int j = 0; j < colsN; ++j)
        for (int i = 0; i < rowsN; ++i)
            for (int k = i + 1; k < rowsN; ++k)
                if (isSet(g, i, j) && isSet(g, k, j))
                    dirI = add(dirI, normalised(sub(g[k][j], g[i][j])));
    dirI = normalised(dirI);
    dirJ = normalised(dirJ);
    {
        // Results go into a copy so that this pass reads only nodes known before it, and no border
        // node is derived from another one just extended.
        Grid copy = g;
        for (int i = 0; i < rowsN; ++i)
            for (int j = 0; j < colsN; ++j)
                if (!isSet(g, i, j))
                    if (const auto p = ExtendBorder(g, i, j, dirI, dirJ))
                        copy[i][j] = *p;
        g.swap(copy);
        // Corners left unset get a second try now that the border nodes beside them may have been
        // filled by the pass above.
        for (auto [i, j] : {std::pair{0, 0}, std::pair{0, colsN - 1}, std::pair{rowsN - 1, 0},
                            std::pair{rowsN - 1, colsN - 1}})
            if (!isSet(g, i, j))
                if (const auto p = ExtendBorder(g, i, j, dirI, dirJ))
                    g[i][j] = *p;
    }

    // Index interpolation until every node is set.
    for (;;) {
        bool unset = false, progress = false;
        Grid copy = g;
        // The rule runs for unset nodes only, so unset staying false means the grid was already
        // complete.
        repeatSweeps(copy, [&](int i, int j) {
            unset = true;
            for (int axis : {0, 1}) {
                if (const auto e = FindLineEnds(copy, i, j, axis, false)) {
                    // Linear in the index, along the column first and the row otherwise. Between
                    // ia = 1 and ib = 4, node 2 gets f = 1/3; with ia = 5 and ib = 2, node 0 gets
                    // f = 5/3, which extends the line past b.
                    const double f = static_cast<double>((axis == 0 ? i : j) - e->ia) / (e->ib - e->ia);
                    copy[i][j] = add(e->a, scale(sub(e->b, e->a), f));
                    progress = true;
                    return true;
                }
            }
            return false;
        });
        g.swap(copy);
        if (!unset)
            break;
        bool remaining = false;
        for (int i = 0; i < rowsN && !remaining; ++i)
            for (int j = 0; j < colsN; ++j)
                remaining = remaining || !isSet(g, i, j);
        if (!remaining)
            break;
        // Reached when a whole round sets nothing while nodes are still missing: no unset node has
        // two set nodes in its row or column, so another round would change nothing.
        if (!progress)
            throw MeshError("The trapezoidal mesh cannot be completed from the given points.");
    }

    finishElectrodes(b);
    // The grid enters the mesh only once it is complete, so a MeshError thrown above leaves the
    // previous XYGrid in place. The extra divisions are then applied to the finished grid.
    b.mesh.XYGrid.swap(g);
    subdivideCells(b.mesh.XYGrid, b.settings.ExtraDivisionsX, b.settings.ExtraDivisionsY);
}

} // namespace qv
