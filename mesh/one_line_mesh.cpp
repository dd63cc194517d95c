// The "One line" branch of the XY mesh generator: every electrode is assigned a node of a logical
// grid (crowded cells spread to free neighbours, node lines snapped onto the electrodes), then the
// logical node table is completed by parallelograms and interpolation and mapped back to (x, y).

#include "common/no_value.h"
#include "mesh/mesh_settings.h"
#include "mesh/xy_mesh_build.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Linear search for the first entry within 1e-5 of `value`; a no-value or a missing value gives
// -1. The tolerance is the one AppendUniqueNode uses, so a value that was offered to that list is
// found again after the list has been sorted.
std::int32_t FindNodeIndex(const arofdoubleM& list, double value) {
    if (isNoValue(value))
        return -1;
    for (std::size_t k = 0; k < list.size(); ++k)
        if (std::fabs(list[k] - value) < 1e-5)
            return static_cast<std::int32_t>(k);
    return -1;
}

// Builds a list without near duplicates: a value within 1e-5 of an entry is dropped and the
// earlier entry stays. No-values are skipped, which matches the -1 FindNodeIndex returns for them.
// The order is that of arrival, so callers that need ascending lines sort afterwards.
void AppendUniqueNode(arofdoubleM& list, double value) {
    if (isNoValue(value))
        return;
    for (std::size_t k = list.size(); k-- > 0;)
        if (std::fabs(list[k] - value) < 1e-5)
            return;
    list.push_back(value);
}

double fieldOf(const datump& e, bool alongU) { return alongU ? e.u : e.v; }
std::int32_t& nodeOf(datump& e, bool alongU) { return alongU ? e.nodeU : e.nodeV; }
double& posOf(datump& e, bool alongU) { return alongU ? e.posU : e.posV; }

/// Re-indexing of one axis by group means ("Krigging topo" on).
void reindexByGroupMeans(adatump& electrodes, bool alongU) {
    std::int32_t m = 0;
    for (datump& e : electrodes)
        m = std::max(m, nodeOf(e, alongU));
    if (m < 1)
        return;
    // Groups the coordinates by their present node index; electrodes with a negative index join no
    // group but still get one below.
    ararofdoubleM members(m + 1);
    for (datump& e : electrodes)
        if (nodeOf(e, alongU) >= 0)
            members[nodeOf(e, alongU)].push_back(fieldOf(e, alongU));
    // 1e20 marks an index without electrodes. It lies above the 1e19 test, so the spacing skips
    // that group, and in the nearest-mean search it loses to any filled group.
    arofdoubleM mean(m + 1, 1e20);
    for (std::int32_t k = 0; k <= m; ++k)
        if (!members[k].empty())
            mean[k] = MeanOfValid(members[k]);
    double sum = 0.0;
    int pairs = 0;
    for (std::int32_t k = 0; k < m; ++k)
        if (mean[k] < 1e19 && mean[k + 1] < 1e19) {
            sum += std::fabs(mean[k] - mean[k + 1]);
            ++pairs;
        }
    if (pairs == 0)
        return; // no neighbouring groups: no spacing to measure positions with
    // Average distance between the means of neighbouring filled groups, the unit in which
    // positions are measured. Means of 0, 10 and 20 give 10; an electrode at 13 then goes to index
    // 1 and gets position 1.3, one at 8 also goes to index 1 and gets 0.8.
    const double a = sum / pairs;
    for (datump& e : electrodes) {
        const double c = fieldOf(e, alongU);
        std::int32_t best = 0;
        double distance = 1e30;
        for (std::int32_t k = 0; k <= m; ++k)
            if (std::fabs(mean[k] - c) < distance) {
                distance = std::fabs(mean[k] - c);
                best = k;
            }
        // The strict comparison above gives an electrode midway between two means to the lower
        // index. The means are fixed before this loop, so reassigning indices here does not shift
        // the groups the remaining electrodes are compared with.
        nodeOf(e, alongU) = best;
        posOf(e, alongU) = mean[best] >= c ? best - distance / std::fabs(a) : best + distance / std::fabs(a);
    }
}

} // namespace

// Moves electrodes out of cells that hold two or more, one electrode per cell and pass, into an
// adjacent free cell they nearly reach. It changes only `nodeU` and `nodeV`; `posU` and `posV`
// keep telling where the electrode really lies. At most ten passes run, and crowding that cannot
// be resolved is left for completeNodeTable, which picks one electrode per node.
void SpreadCrowdedCells(adatump& electrodes) {
    int previous = 0;
    for (int pass = 0; pass < 10; ++pass) {
        std::int32_t M = 0, N = 0;
        for (const datump& e : electrodes) {
            M = std::max(M, e.nodeU);
            N = std::max(N, e.nodeV);
        }
        // Rebuilt in each pass from the electrodes, because the moves below keep only cell
        // occupancy up to date and the largest indices may have changed.
        std::vector<std::vector<arofintM>> table(M + 1, std::vector<arofintM>(N + 1));
        for (std::size_t k = 0; k < electrodes.size(); ++k) {
            const datump& e = electrodes[k];
            if (e.nodeU >= 0 && e.nodeV >= 0)
                table[e.nodeU][e.nodeV].push_back(static_cast<int>(k));
        }
        int crowded = 0;
        for (const auto& row : table)
            for (const auto& cell : row)
                if (cell.size() >= 2)
                    ++crowded;
        // An unchanged number of crowded cells ends the work as well, since electrodes could
        // otherwise be passed back and forth between the same cells.
        if (crowded == 0 || crowded == previous)
            return;
        previous = crowded;
        // Cells beyond the table do not count as free, so a move cannot enlarge the grid.
        auto emptyCell = [&](int i, int j) { return i >= 0 && j >= 0 && i <= M && j <= N && table[i][j].empty(); };
        for (int i = 0; i <= M; ++i)
            for (int j = 0; j <= N; ++j) {
                if (table[i][j].size() < 2)
                    continue;
                // The four results add up to the number of free neighbours. Cells with two or more
                // are left alone; only those with at most one, which lie in dense surroundings or
                // at the table's edge, are spread.
                const int e = emptyCell(i - 1, j) + emptyCell(i + 1, j) + emptyCell(i, j - 1) + emptyCell(i, j + 1);
                if (e > 1)
                    continue;
                double best = 1e10;
                int mover = -1, ti = 0, tj = 0;
                for (int k : table[i][j]) {
                    const datump& el = electrodes[k];
                    // Keeps the closest admissible pair of electrode and free cell over the whole
                    // crowd. The distance runs from the target node to the electrode's fractional
                    // position: at 2.45 in cell 2, node 3 is 0.55 away and qualifies, while at 2.3
                    // it is 0.7 away and the electrode stays.
                    auto consider = [&](int ci, int cj, double d, bool lowerBound) {
                        if (emptyCell(ci, cj) && (!lowerBound || d > 0.1) && d < 0.6 && d < best) {
                            best = d;
                            mover = k;
                            ti = ci;
                            tj = cj;
                        }
                    };
                    consider(i - 1, j, std::fabs((el.nodeU - 1) - el.posU), false);
                    consider(i + 1, j, std::fabs((el.nodeU + 1) - el.posU), true);
                    consider(i, j - 1, std::fabs((el.nodeV - 1) - el.posV), true);
                    consider(i, j + 1, std::fabs((el.nodeV + 1) - el.posV), true);
                }
                if (mover < 0)
                    continue;
                electrodes[mover].nodeU = ti;
                electrodes[mover].nodeV = tj;
                table[ti][tj] = {mover};
                // The entry left may be the electrode just moved. From here on this pass reads
                // only whether the cell is empty and how many entries it has, and the next pass
                // rebuilds the table. Of three electrodes in one cell, the third therefore waits
                // for that next pass.
                table[i][j].resize(1);
            }
    }
}

namespace {

/// Snaps the node lines of one axis onto the electrodes when they need no more lines than given.
void snapAxis(XYBuild& b, bool alongU) {
    std::int32_t& n = alongU ? b.NU : b.NV;
    const double lo = alongU ? b.uMin : b.vMin;
    // A quarter of the node step is the snapping raster. A zero range makes it zero or not a
    // number, and the negated test rejects both.
    const double d = ((alongU ? b.uMax : b.vMax) - lo) / n / 4.0;
    if (!(d > 0.0))
        return;
    adatump& electrodes = b.mesh.MeshElectrodes;
    arofdoubleM snapped(electrodes.size()), list;
    for (std::size_t k = 0; k < electrodes.size(); ++k) {
        // Rounds the coordinate to the raster counted from the range start. With a range of 0 to
        // 40 and 10 divisions the raster is 1, so 0, 4.2, 3.9 and 40 become 0, 4, 4 and 40: three
        // lines, indices 0 to 2.
        snapped[k] = lo + d * std::nearbyint((fieldOf(electrodes[k], alongU) - lo) / d);
        AppendUniqueNode(list, snapped[k]);
    }
    // More distinct positions than the axis has lines means that snapping would refine the mesh,
    // so the indices and the count stay as they are.
    if (static_cast<std::int32_t>(list.size()) > n + 1)
        return;
    std::sort(list.begin(), list.end());
    // `n` refers to NU or NV of the build, so the new count takes effect there unclamped; only the
    // value shown in the settings is held between 2 and 500.
    n = static_cast<std::int32_t>(list.size()) - 1;
    const bool isX = alongU == b.uIsX;
    (isX ? b.settings.DivisionsX : b.settings.DivisionsY) = std::clamp(n, 2, 500);
    for (std::size_t k = 0; k < electrodes.size(); ++k) {
        nodeOf(electrodes[k], alongU) = FindNodeIndex(list, snapped[k]);
        // A whole position puts the electrode exactly on its line, so along this axis it passes
        // the closeness test in completeNodeTable. This also replaces whatever index
        // SpreadCrowdedCells had assigned.
        posOf(electrodes[k], alongU) = nodeOf(electrodes[k], alongU);
    }
}

/// The logical node table of the One-line branch: node positions (u, v) and, per cell, the node
/// number or -1.
struct NodeTable {
    // Positions in the order they were added; `cell` holds indices into this list, so its order
    // has no geometric meaning.
    arofcomplexM nodes;
    ararofintM cell;
    int rows() const { return static_cast<int>(cell.size()); }
    int columns() const { return static_cast<int>(cell[0].size()); }
    // Accepts indices outside the table and reports them as unset, which lets neighbour probes run
    // over the border without a check of their own. `at` has no such check and needs a set cell.
    bool set(int i, int j) const { return i >= 0 && j >= 0 && i < rows() && j < columns() && cell[i][j] >= 0; }
    const complex& at(int i, int j) const { return nodes[cell[i][j]]; }
    // Meant for unset cells: adding to a set one would leave its former node in the list with no
    // cell naming it. Treat a reference obtained from `at` as ended by the next add.
    void add(int i, int j, const complex& p) {
        cell[i][j] = static_cast<int>(nodes.size());
        nodes.push_back(p);
    }
};

// Hands the table to parallelogramEstimate through two lookups. The result is the support the
// caller compares with its thresholds from 4 down to 1, and `estimate` is used only when that
// threshold is met.
int ParallelogramEstimate(const NodeTable& t, int i, int j, complex& estimate) {
    return parallelogramEstimate(
        i, j, [&](int a, int c) { return t.set(a, c); }, [&](int a, int c) { return t.at(a, c); }, estimate);
}

/// Walking from (i, j) one cell at a time by (di, dj): the first set cell's index along the walk
/// direction, or -1 at the border.
int FindKnownNode(const NodeTable& t, int i, int j, int di, int dj) {
    // The start cell itself is not examined. Exactly one of `di` and `dj` is nonzero, which
    // decides the index returned; 0 is a valid result, so callers test for negative values.
    for (i += di, j += dj; i >= 0 && j >= 0 && i < t.rows() && j < t.columns(); i += di, j += dj)
        if (t.cell[i][j] >= 0)
            return di != 0 ? i : j;
    return -1;
}

/// Fraction of `a` between a0 and a1, the index fraction when the positions coincide.
double fraction(double a, double a0, double a1, int k, int k0, int k1) {
    // The index fraction avoids a division by zero: at index 2 between 1 and 5 it gives 0.25. The
    // two known nodes lie on opposite sides of the cell, so `k1` and `k0` differ.
    return a1 != a0 ? (a - a0) / (a1 - a0) : static_cast<double>(k - k0) / (k1 - k0);
}

/// Linear interpolation over the index between the nearest valid entries (below 1e29) before and
/// after every invalid one.
void completeByIndex(arofdoubleM& values) {
    const int n = static_cast<int>(values.size());
    for (int k = 0; k < n; ++k) {
        if (values[k] < 1e29)
            continue;
        int a = k - 1, c = k + 1;
        while (a >= 0 && values[a] >= 1e29)
            --a;
        while (c < n && values[c] >= 1e29)
            ++c;
        // Filled entries serve as neighbours for the next ones without bending the line: 10, gap,
        // gap, 40 gives 20 at the first gap, then halfway between 20 and 40, 30, at the second.
        // Outside the valid entries the nearest one is repeated.
        if (a >= 0 && c < n)
            values[k] = values[a] + (values[c] - values[a]) * (k - a) / (c - a);
        else if (a >= 0)
            values[k] = values[a];
        else if (c < n)
            values[k] = values[c];
    }
}

// Fills the cells the parallelograms left, in rounds with rules of falling strictness. Row `i` is
// a line of nearly constant u and column `j` one of nearly constant v, so a new node takes u from
// nodes in its row and v from nodes in its column where these exist. `U` and `V` hold the typical
// position of each row and column and weight the interpolation, so unevenly spaced lines keep
// their spacing.
void interpolationPasses(NodeTable& t, const arofdoubleM& U, const arofdoubleM& V) {
    auto anyUnset = [&] {
        for (const auto& row : t.cell)
            for (int c : row)
                if (c < 0)
                    return true;
        return false;
    };
    // Repeats one rule over the table until a full sweep sets nothing. Nodes set early in a sweep
    // already support later cells, so the result depends on the row by row order. It ends because
    // each repeat needs at least one newly filled cell.
    auto sweep = [&](auto rule) {
        for (bool setOne = true; setOne;) {
            setOne = false;
            for (int i = 0; i < t.rows(); ++i)
                for (int j = 0; j < t.columns(); ++j)
                    if (t.cell[i][j] < 0 && rule(i, j))
                        setOne = true;
        }
    };
    for (int e = 1; e <= 11 && anyUnset(); ++e) {
        // Interpolations across rows (over U) and across columns (over V).
        auto upDown = [&](int i, int iu, int id, int j, bool uPart) {
            const complex& a = t.at(iu, j);
            const complex& c = t.at(id, j);
            const double f = fraction(U[i], U[iu], U[id], i, iu, id);
            return uPart ? a.re + (c.re - a.re) * f : a.im + (c.im - a.im) * f;
        };
        auto leftRight = [&](int i, int j, int jl, int jr, bool uPart) {
            const complex& a = t.at(i, jl);
            const complex& c = t.at(i, jr);
            const double f = fraction(V[j], V[jl], V[jr], j, jl, jr);
            return uPart ? a.re + (c.re - a.re) * f : a.im + (c.im - a.im) * f;
        };
        // The strictest rule, with known nodes on all four sides, runs to exhaustion before the
        // weaker ones.
        sweep([&](int i, int j) {
            const int iu = FindKnownNode(t, i, j, -1, 0), id = FindKnownNode(t, i, j, 1, 0);
            const int jl = FindKnownNode(t, i, j, 0, -1), jr = FindKnownNode(t, i, j, 0, 1);
            if (iu < 0 || id < 0 || jl < 0 || jr < 0)
                return false;
            t.add(i, j, {leftRight(i, j, jl, jr, true), upDown(i, iu, id, j, false)});
            return true;
        });
        // Needs known nodes on both sides within the column, so v is interpolated; u comes from
        // the row as far as it has nodes. From the third round a row without any is accepted too,
        // and u is then interpolated down the column.
        sweep([&](int i, int j) {
            const int iu = FindKnownNode(t, i, j, -1, 0), id = FindKnownNode(t, i, j, 1, 0);
            const int jl = FindKnownNode(t, i, j, 0, -1), jr = FindKnownNode(t, i, j, 0, 1);
            if (iu < 0 || id < 0 || !(jl >= 0 || jr >= 0 || e >= 3))
                return false;
            const double v = upDown(i, iu, id, j, false);
            double u = 0.0;
            if (jl >= 0 && jr >= 0)
                u = leftRight(i, j, jl, jr, true);
            else if (jr >= 0)
                u = t.at(i, jr).re;
            else if (jl >= 0)
                u = (t.at(i, jl).re + upDown(i, iu, id, j, true)) / 2;
            else
                u = upDown(i, iu, id, j, true);
            t.add(i, j, {u, v});
            return true;
        });
        // The same with the axes exchanged: u is interpolated along the row, and v is taken from
        // the column or, from the third round, from the row alone.
        sweep([&](int i, int j) {
            const int iu = FindKnownNode(t, i, j, -1, 0), id = FindKnownNode(t, i, j, 1, 0);
            const int jl = FindKnownNode(t, i, j, 0, -1), jr = FindKnownNode(t, i, j, 0, 1);
            if (jl < 0 || jr < 0 || !(iu >= 0 || id >= 0 || e >= 3))
                return false;
            const double u = leftRight(i, j, jl, jr, true);
            double v = 0.0;
            if (iu >= 0 && id >= 0)
                v = upDown(i, iu, id, j, false);
            else if (id >= 0)
                v = t.at(id, j).im;
            else if (iu >= 0)
                v = (t.at(iu, j).im + leftRight(i, j, jl, jr, false)) / 2;
            else
                v = leftRight(i, j, jl, jr, false);
            t.add(i, j, {u, v});
            return true;
        });
        // From the third round one known node in the row and one in the column suffice: u is
        // copied from the first and v from the second. The pairs are tried in the order up-left,
        // up-right, down-left, down-right.
        if (e >= 3)
            sweep([&](int i, int j) {
                const int iu = FindKnownNode(t, i, j, -1, 0), id = FindKnownNode(t, i, j, 1, 0);
                const int jl = FindKnownNode(t, i, j, 0, -1), jr = FindKnownNode(t, i, j, 0, 1);
                const int rows[4] = {iu, iu, id, id};
                const int cols[4] = {jl, jr, jl, jr};
                for (int k = 0; k < 4; ++k)
                    if (rows[k] >= 0 && cols[k] >= 0) {
                        t.add(i, j, {t.at(i, cols[k]).re, t.at(rows[k], j).im});
                        return true;
                    }
                return false;
            });
    }
    // Cells the passes could not reach are never left as node numbers of nothing: they are
    // filled by interpolation over the index between set cells of their row or column.
    while (anyUnset()) {
        bool progress = false;
        for (int i = 0; i < t.rows(); ++i)
            for (int j = 0; j < t.columns(); ++j) {
                if (t.cell[i][j] >= 0)
                    continue;
                const int iu = FindKnownNode(t, i, j, -1, 0), id = FindKnownNode(t, i, j, 1, 0);
                const int jl = FindKnownNode(t, i, j, 0, -1), jr = FindKnownNode(t, i, j, 0, 1);
                if (iu >= 0 && id >= 0) {
                    const complex& a = t.at(iu, j);
                    const complex& c = t.at(id, j);
                    const double f = static_cast<double>(i - iu) / (id - iu);
                    t.add(i, j, {a.re + (c.re - a.re) * f, a.im + (c.im - a.im) * f});
                } else if (jl >= 0 && jr >= 0) {
                    const complex& a = t.at(i, jl);
                    const complex& c = t.at(i, jr);
                    const double f = static_cast<double>(j - jl) / (jr - jl);
                    t.add(i, j, {a.re + (c.re - a.re) * f, a.im + (c.im - a.im) * f});
                } else if (iu >= 0 || id >= 0 || jl >= 0 || jr >= 0) {
                    const complex p = iu >= 0 ? t.at(iu, j) : id >= 0 ? t.at(id, j) : jl >= 0 ? t.at(i, jl) : t.at(i, jr);
                    t.add(i, j, p);
                } else {
                    // Neither the row nor the column has a node yet; a later round can fill the
                    // cell once one of its neighbours has been set.
                    continue;
                }
                progress = true;
            }
        if (!progress)
            break; // an empty table: nothing to fill from
    }
}

/// Three-point smoothing of a sequence in place from first to last.
void smoothSequence(arofdoubleM& a) {
    const std::size_t n = a.size();
    if (n < 2)
        return;
    const arofdoubleM o = a;
    a[0] = (2 * o[0] + o[1]) / 3;
    // Uses the already smoothed predecessor but the unsmoothed successor, so the result depends on
    // direction. 0, 3, 0 becomes 1, then (3 + 1 + 0) / 3 = 1.33, then (1.33 + 0) / 3 = 0.44. A
    // constant sequence is unchanged.
    for (std::size_t k = 1; k + 1 < n; ++k)
        a[k] = (o[k] + a[k - 1] + o[k + 1]) / 3;
    a[n - 1] = (a[n - 2] + 2 * o[n - 1]) / 3;
}

void smoothNodeLines(NodeTable& t) {
    // Results go to the copy while both loops read `t.nodes`, so the columns are smoothed from the
    // same positions as the rows and not from their results.
    arofcomplexM copy = t.nodes;
    auto smoothLine = [&](const std::vector<int>& ids) {
        if (ids.size() < 2)
            return;
        const complex& first = t.nodes[ids.front()];
        const complex& last = t.nodes[ids.back()];
        // Smooths the coordinate across the line: v for a line that runs mainly along u, otherwise
        // u. Rows usually change u and columns v, so the two loops complement each other. Nodes
        // taken from electrodes are moved like the filled ones.
        const bool smoothV = std::fabs(first.re - last.re) >= std::fabs(first.im - last.im);
        arofdoubleM seq;
        for (int id : ids)
            seq.push_back(smoothV ? t.nodes[id].im : t.nodes[id].re);
        smoothSequence(seq);
        for (std::size_t k = 0; k < ids.size(); ++k)
            (smoothV ? copy[ids[k]].im : copy[ids[k]].re) = seq[k];
    };
    for (int i = 0; i < t.rows(); ++i) {
        std::vector<int> ids;
        for (int j = 0; j < t.columns(); ++j)
            if (t.cell[i][j] >= 0)
                ids.push_back(t.cell[i][j]);
        smoothLine(ids);
    }
    for (int j = 0; j < t.columns(); ++j) {
        std::vector<int> ids;
        for (int i = 0; i < t.rows(); ++i)
            if (t.cell[i][j] >= 0)
                ids.push_back(t.cell[i][j]);
        smoothLine(ids);
    }
    t.nodes.swap(copy);
}

/// Completes the logical node table from the assigned electrodes and writes `XYGrid`.
void completeNodeTable(XYBuild& b) {
    adatump& electrodes = b.mesh.MeshElectrodes;
    std::int32_t M = 0, N = 0;
    for (const datump& e : electrodes) {
        M = std::max(M, e.nodeU);
        N = std::max(N, e.nodeV);
    }
    // Orientation: node indices grow away from the coordinate origin.
    {
        ararofintM scratch(M + 1, arofintM(N + 1, -1));
        for (std::size_t k = 0; k < electrodes.size(); ++k)
            if (electrodes[k].nodeU >= 0 && electrodes[k].nodeV >= 0)
                scratch[electrodes[k].nodeU][electrodes[k].nodeV] = static_cast<int>(k);
        // Distance from the origin in x, y. The differences between adjacent occupied cells are
        // summed along each axis, and a negative sum reverses that axis: distances 10, 8, 5 along
        // a row give -5, so with N = 2 the indices 0, 1, 2 become 2, 1, 0.
        auto r = [&](int k) { return std::hypot(electrodes[k].x, electrodes[k].y); };
        double sRow = 0.0, sCol = 0.0;
        for (int i = 0; i <= M; ++i)
            for (int j = 0; j + 1 <= N; ++j)
                if (scratch[i][j] >= 0 && scratch[i][j + 1] >= 0)
                    sRow += r(scratch[i][j + 1]) - r(scratch[i][j]);
        for (int j = 0; j <= N; ++j)
            for (int i = 0; i + 1 <= M; ++i)
                if (scratch[i][j] >= 0 && scratch[i + 1][j] >= 0)
                    sCol += r(scratch[i + 1][j]) - r(scratch[i][j]);
        for (datump& e : electrodes) {
            if (sRow < 0)
                e.nodeV = N - e.nodeV;
            if (sCol < 0)
                e.nodeU = M - e.nodeU;
        }
    }
    // Reversing can lower the maximum: indices 1 to 4 become 3 to 0. The arrays below are sized by
    // the new values.
    M = N = 0;
    for (const datump& e : electrodes) {
        M = std::max(M, e.nodeU);
        N = std::max(N, e.nodeV);
    }
    // Typical u of each row and v of each column; 1e30 marks an index without electrodes, which
    // completeByIndex later fills from its neighbours.
    arofdoubleM RU(M + 1, 1e30), RV(N + 1, 1e30);
    {
        ararofdoubleM us(M + 1), vs(N + 1);
        for (const datump& e : electrodes) {
            if (e.nodeU >= 0)
                us[e.nodeU].push_back(e.u);
            if (e.nodeV >= 0)
                vs[e.nodeV].push_back(e.v);
        }
        for (int i = 0; i <= M; ++i)
            if (!us[i].empty())
                RU[i] = RobustMean(us[i]);
        for (int j = 0; j <= N; ++j)
            if (!vs[j].empty())
                RV[j] = RobustMean(vs[j]);
    }

    // Electrodes close to their node become nodes; a free border row and column at index 0.
    NodeTable t;
    // Two lines more than the M + 1 electrode lines of each axis: with M = 4 there are 7 rows,
    // electrodes on rows 1 to 5 and border rows 0 and 6.
    t.cell.assign(M + 3, arofintM(N + 3, -1));
    ararofdoubleM distance(M + 3, arofdoubleM(N + 3, NoValue));
    ararofintM selected(M + 3, arofintM(N + 3, -1));
    for (std::size_t k = 0; k < electrodes.size(); ++k) {
        datump& e = electrodes[k];
        // The shift past the border line stays on the electrodes, so their indices address the
        // bordered table.
        ++e.nodeU;
        ++e.nodeV;
        e.posU += 1;
        e.posV += 1;
        // Only the distance to the nearest whole position counts, so it does not matter that
        // reversing an axis above left `posU` and `posV` unreversed. An electrode at 2.45 fails
        // the 0.1 test and does not fix a node.
        const double ru = std::nearbyint(e.posU), rv = std::nearbyint(e.posV);
        if (!(std::fabs(e.posU - ru) < 0.1 && std::fabs(e.posV - rv) < 0.1))
            continue;
        if (e.nodeU < 0 || e.nodeV < 0 || e.nodeU > M + 2 || e.nodeV > N + 2)
            continue;
        const double d = std::hypot(ru - e.posU, rv - e.posV);
        // One electrode per node, the closest; of equally close ones the first in the list stays.
        if (d < distance[e.nodeU][e.nodeV]) {
            distance[e.nodeU][e.nodeV] = d;
            selected[e.nodeU][e.nodeV] = static_cast<int>(k);
        }
    }
    for (int i = 0; i < M + 3; ++i)
        for (int j = 0; j < N + 3; ++j)
            if (selected[i][j] >= 0)
                t.add(i, j, {electrodes[selected[i][j]].u, electrodes[selected[i][j]].v});

    // Corners and the typical row and column positions.
    const double du = RU.size() > 1 ? (RU.back() - RU.front()) / (RU.size() - 1) : 0.0;
    // Mean line spacing, used as the width of the border; an axis with a single line gets 0.
    const double dv = RV.size() > 1 ? (RV.back() - RV.front()) / (RV.size() - 1) : 0.0;
    double wu = 1.0, wv = 1.0;
    // For a single line of electrodes the border is twice as wide along the axis with fewer lines;
    // with equal counts it is widened along u.
    if (b.singleLine) {
        if (RV.size() < RU.size())
            wv = 2.0;
        else
            wu = 2.0;
    }
    const complex low{RU.front() - du * wu, RV.front() - dv * wv};
    const complex high{RU.back() + du * wu, RV.back() + dv * wv};
    // The two opposite corners anchor the border: without them the outer rows and columns would
    // have no nodes to interpolate from.
    if (t.cell[0][0] < 0)
        t.add(0, 0, low);
    if (t.cell[M + 2][N + 2] < 0)
        t.add(M + 2, N + 2, high);
    arofdoubleM U = RU, V = RV;
    // With the border positions added, entry `i` of `U` belongs to table row `i` and entry `j` of
    // `V` to column `j`, as interpolationPasses expects.
    U.insert(U.begin(), low.re);
    U.push_back(high.re);
    V.insert(V.begin(), low.im);
    V.push_back(high.im);
    completeByIndex(U);
    completeByIndex(V);

    // Cells with the strongest support are filled first, and each threshold is exhausted before it
    // is lowered, so a weakly supported estimate is used only where nothing better could be
    // formed.
    for (int q = 4; q >= 1; --q)
        for (bool setOne = true; setOne;) {
            setOne = false;
            for (int i = 0; i < t.rows(); ++i)
                for (int j = 0; j < t.columns(); ++j) {
                    complex estimate;
                    if (t.cell[i][j] < 0 && ParallelogramEstimate(t, i, j, estimate) >= q) {
                        t.add(i, j, estimate);
                        setOne = true;
                    }
                }
        }
    interpolationPasses(t, U, V);
    if (b.settings.SmoothMesh)
        smoothNodeLines(t);

    // Sets the electrodes back from frame positions to x, y, so the code that reads their `u` and
    // `v` has to come before this call.
    finishElectrodes(b);
    const ararofdoubleM inverse = backTransform(b);
    ararofcomplexM& grid = b.mesh.XYGrid;
    grid.assign(t.rows(), arofcomplexM(t.columns()));
    for (int i = 0; i < t.rows(); ++i)
        for (int j = 0; j < t.columns(); ++j)
            if (t.cell[i][j] >= 0) {
                const complex& p = t.nodes[t.cell[i][j]];
                grid[i][j] = mapBack(inverse, p.re, p.im);
            }
    const MeshSettings& s = b.settings;
    // Table rows follow u and columns v, while the settings count along the window's X and Y, so
    // the two counts are exchanged when u is not X.
    if (s.ExtraDivisionsX >= 1 || s.ExtraDivisionsY >= 1)
        subdivideCells(grid, b.uIsX ? s.ExtraDivisionsX : s.ExtraDivisionsY,
                       b.uIsX ? s.ExtraDivisionsY : s.ExtraDivisionsX);
}

} // namespace

// Gives each electrode a node index and a fractional position, then either lays out a uniform grid
// (manual division) or refines the assignment and builds the grid around the electrodes. The
// refinements run in a fixed order: regrouping and spreading need the fractional positions, and
// snapping replaces them with whole ones.
void OneLineNodes(XYBuild& b) {
    adatump& electrodes = b.mesh.MeshElectrodes;
    const double du = b.uMax - b.uMin, dv = b.vMax - b.vMin;
    // Divisions per unit length; the lower limit of 0.01 avoids a division by zero. With 10
    // divisions over 40, an electrode 13 from the start gets index 3 and position 3.25, whose
    // fraction the later steps use.
    const double sU = b.NU / std::max(du, 0.01), sV = b.NV / std::max(dv, 0.01);
    for (datump& e : electrodes) {
        e.nodeU = std::max(0, static_cast<std::int32_t>(std::nearbyint((e.u - b.uMin) * sU)));
        e.nodeV = std::max(0, static_cast<std::int32_t>(std::nearbyint((e.v - b.vMin) * sV)));
        // A zero range has all electrodes at its single node.
        e.posU = du != 0.0 ? (e.u - b.uMin) * b.NU / du : 0.0;
        e.posV = dv != 0.0 ? (e.v - b.vMin) * b.NV / dv : 0.0;
    }
    if (b.settings.DivideType == dividetype::Manual) {
        finishElectrodes(b);
        const ararofdoubleM inverse = backTransform(b);
        // Position in steps from the range start, with the border lines one and a half steps
        // outside: for 4 divisions -1.5, 0, 1, 2, 3, 4, 5.5.
        auto position = [](int i, std::int32_t n) { return i == 0 ? -1.5 : i <= n + 1 ? i - 1.0 : n + 1.5; };
        ararofcomplexM& grid = b.mesh.XYGrid;
        grid.assign(b.NU + 3, arofcomplexM(b.NV + 3));
        for (int i = 0; i < b.NU + 3; ++i)
            for (int j = 0; j < b.NV + 3; ++j)
                grid[i][j] = mapBack(inverse, b.uMin + du * position(i, b.NU) / b.NU,
                                     b.vMin + dv * position(j, b.NV) / b.NV);
        return;
    }
    if (b.settings.KrigingTopo)
        for (int pass = 0; pass < 3; ++pass) {
            reindexByGroupMeans(electrodes, true);
            reindexByGroupMeans(electrodes, false);
        }
    SpreadCrowdedCells(electrodes);
    // An axis whose count the user set by hand keeps it: it is not snapped (X/Y mapping).
    const bool gateU = b.uIsX ? b.settings.OwnDivisionsX : b.settings.OwnDivisionsY;
    const bool gateV = b.uIsX ? b.settings.OwnDivisionsY : b.settings.OwnDivisionsX;
    if (!gateU)
        snapAxis(b, true);
    if (!gateV)
        snapAxis(b, false);
    // Takes the table size from the electrodes' largest indices and not from NU and NV, so the
    // indices have to be final by now.
    completeNodeTable(b);
}

} // namespace qv
