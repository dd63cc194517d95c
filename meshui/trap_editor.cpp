/*
 * Turns a loose set of electrode points into lines and columns of a mesh. Points first get a line
 * by clicks or from a line search, then, in cross mode, some of them get a cross line that ties
 * the lines together. Build closes the gaps in the numbering, sorts lines and cross lines by
 * position, derives a column for the points of tied lines and checks the outcome, which
 * LineGeometryRows hands on. The methods share TrapPoints and TrapLineOrder, whose rows are
 * indices into TrapPoints and go stale when points are erased. Indices are 0-based with -1 for
 * none, box numbers and marks are 1-based.
 */
#include "meshui/trap_editor.h"

#include "meshui/xy_mesh_editing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <functional>

namespace qv {

namespace {

double dist(const TrapPoint& a, const TrapPoint& b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

// Length of the path through the points in the given order; 0 for fewer than two entries.
double polylineLength(const TrapPointsM& p, const arofintM& order) {
    double s = 0.0;
    for (std::size_t k = 1; k < order.size(); ++k)
        s += dist(p[static_cast<std::size_t>(order[k - 1])], p[static_cast<std::size_t>(order[k])]);
    return s;
}

// Bubble sort with adjacent swaps while `d(a, b) < 0`. The differences of the cross-line sort need
// not be consistent for every layout a user can draw, so the passes are bounded (a consistent
// order needs at most n of them).
template <class Diff> void bubble(std::vector<std::int32_t>& list, Diff d) {
    const std::size_t n = list.size();
    for (std::size_t pass = 0; pass <= n * n; ++pass) {
        bool swapped = false;
        // Only a strictly negative difference swaps, so entries that compare equal keep their
        // order and cannot keep the loop busy.
        for (std::size_t k = 0; k + 1 < n; ++k)
            if (d(list[k], list[k + 1]) < 0.0) {
                std::swap(list[k], list[k + 1]);
                swapped = true;
            }
        if (!swapped) return;
    }
}

// The difference rule of the line and cross-line sorts: over the shared entries of rows a and b of
// `table` (point indices, -1 none), the sum of coordinate(b) - coordinate(a); without a shared
// entry, the difference of their mean coordinates (0 for a row without entries).
double orderDiff(const std::vector<std::vector<std::int32_t>>& table, std::int32_t a, std::int32_t b,
                 const std::function<double(std::int32_t)>& coord) {
    const auto& ra = table[static_cast<std::size_t>(a)];
    const auto& rb = table[static_cast<std::size_t>(b)];
    // A positive sum means b lies further along the coordinate than a. With a at 0 and 10 and b at
    // 5 and 15 on the same two entries the sum is 10, so a stays in front. Both rows must have the
    // same length.
    double sum = 0.0;
    bool shared = false;
    for (std::size_t c = 0; c < ra.size(); ++c)
        if (ra[c] >= 0 && rb[c] >= 0) {
            shared = true;
            sum += coord(rb[c]) - coord(ra[c]);
        }
    // Shared entries decide even when their sum is 0; the means are compared only when the rows
    // have no entry in common.
    if (shared) return sum;
    auto mean = [&](const std::vector<std::int32_t>& r) {
        double s = 0.0;
        int n = 0;
        for (std::int32_t p : r)
            if (p >= 0) {
                s += coord(p);
                ++n;
            }
        return n ? s / n : 0.0;
    };
    return mean(rb) - mean(ra);
}

} // namespace

// Fractions of the path length from row[a] to row[b] at which the points strictly between them
// lie. Points at 0, 2, 5 and 10 along a straight line give 0.2 and 0.5. Empty when nothing lies
// between or b is past the row; all 0 when the points coincide.
arofdoubleM SegmentFractions(const TrapPointsM& points, const arofintM& row, std::size_t a, std::size_t b) {
    arofdoubleM f;
    if (b <= a + 1 || b >= row.size()) return f;
    auto at = [&](std::size_t k) -> const TrapPoint& { return points[static_cast<std::size_t>(row[k])]; };
    double total = 0.0;
    for (std::size_t k = a; k < b; ++k) total += dist(at(k), at(k + 1));
    double run = 0.0;
    for (std::size_t k = a + 1; k < b; ++k) {
        run += dist(at(k - 1), at(k));
        f.push_back(total > 0.0 ? run / total : 0.0);
    }
    return f;
}

arofintM MatchFractions(const arofdoubleM& t, const arofdoubleM& f) {
    const std::size_t M = f.size(), T = t.size();
    arofintM result(M, 0);
    if (M == 0) return result;
    std::vector<char> used(T, 0);
    // Nearest unused template fraction of f[k]; when all are used, `previous` again.
    auto pick = [&](std::size_t k, std::int32_t previous) {
        // The strict comparison lets the lower template index win a tie.
        std::int32_t best = -1;
        for (std::size_t m = 0; m < T; ++m)
            if (!used[m] && (best < 0 || std::fabs(f[k] - t[m]) < std::fabs(f[k] - t[static_cast<std::size_t>(best)])))
                best = static_cast<std::int32_t>(m);
        if (best < 0) return std::max(previous, 0);
        used[static_cast<std::size_t>(best)] = 1;
        return best;
    };
    // One greedy assignment: from `start` up to the end, then from just below `start` down to 0.
    // Start 0 is the plain upward sweep and start M the plain downward one. The order matters
    // because an early pick takes a template fraction away from later ones.
    auto pass = [&](std::size_t start) {
        std::fill(used.begin(), used.end(), 0);
        arofintM r(M, 0);
        std::int32_t previous = -1;
        for (std::size_t k = start; k < M; ++k) previous = r[k] = pick(k, previous);
        // The downward sweep continues from the pick made at `start`, so that is the index
        // repeated if the template fractions run out.
        previous = start < M ? r[start] : -1;
        for (std::size_t k = start; k-- > 0;) previous = r[k] = pick(k, previous);
        return r;
    };
    // Sweeps that agree show that the order did not matter. With t = 0.5, 0.9 and f = 0.55, 0.6
    // they differ: upward gives 0, 1 and downward 1, 0. The loop below then takes the first start
    // whose indices do not fall, here 0, 1, because columns have to rise along a line.
    const arofintM forward = pass(0), backward = pass(M);
    if (forward == backward) return forward;
    for (std::size_t s = 0; s < M; ++s) {
        const arofintM r = pass(s);
        if (std::is_sorted(r.begin(), r.end())) return r;
    }
    // No start gave a rising result, so the points take the template places one after the other.
    std::iota(result.begin(), result.end(), 0);
    return result;
}

// Replaces the points with unassigned ones. X0, Y0 keep the survey position, while X, Y are the
// position in the turned view; they stay equal until ApplyRotation runs.
void TrapEditor::SetElectrodes(const std::vector<std::pair<double, double>>& xy) {
    TrapPoints.assign(xy.size(), TrapPoint{});
    for (std::size_t k = 0; k < xy.size(); ++k) {
        TrapPoint& p = TrapPoints[k];
        p.X = p.X0 = xy[k].first;
        p.Y = p.Y0 = xy[k].second;
    }
}

// Drops the assignments and returns to line mode, but keeps the points and the view angle, which
// is applied again at the end.
void TrapEditor::ResetForShow() {
    crossMode = false;
    currentLine = currentCross = -1;
    for (TrapPoint& p : TrapPoints) p.Line = p.Cross = p.Column = p.Pos = -1;
    TrapLineOrder.clear();
    ApplyRotation();
}

// Turns from X0, Y0 each time, so repeated steps do not pile up rounding. Pos and TrapLineOrder
// come from X, Y as they stood when OrderLinePoints ran and are not refreshed here.
void TrapEditor::ApplyRotation() {
    for (TrapPoint& p : TrapPoints) {
        const complex r = RotatedPoint({p.X0, p.Y0}, viewAngle);
        p.X = r.re;
        p.Y = r.im;
    }
}

void TrapEditor::RotateView(double step) {
    viewAngle += step;
    // Stepping down from 0 lands on 360, the same view, and the next step continues below it.
    if (viewAngle < 0.0) viewAngle = 360.0;
    if (viewAngle > 360.0) viewAngle = 0.0;
    ApplyRotation();
}

void TrapEditor::ResetView() {
    viewAngle = 0.0;
    ApplyRotation();
}

// The index the current mode edits. Counting, picking and the choice of the next free number go
// through it, so they follow the mode.
std::int32_t TrapEditor::IndexOf(std::size_t k) const {
    return crossMode ? TrapPoints[k].Cross : TrapPoints[k].Line;
}

// Gives -1 when nothing is assigned in this mode, so that adding 1 yields the next free index in
// that case too.
std::int32_t TrapEditor::HighestIndex() const {
    std::int32_t m = -1;
    for (std::size_t k = 0; k < TrapPoints.size(); ++k) m = std::max(m, IndexOf(k));
    return m;
}

// Five colours repeat: index 7 takes slot 2. In cross mode a point needs both a line and a cross
// line to be coloured.
int TrapEditor::ColorSlot(std::size_t k) const {
    const TrapPoint& p = TrapPoints[k];
    if (crossMode) return p.Line != -1 && p.Cross != -1 ? p.Cross % 5 : -1;
    return p.Line != -1 ? p.Line % 5 : -1;
}

bool TrapEditor::OnCurrent(std::size_t k) const {
    const std::int32_t cur = CurrentIndex();
    // Without the test for cur >= 0, unassigned points would count as current whenever nothing is,
    // since both are -1.
    return cur >= 0 && IndexOf(k) == cur;
}

std::string TrapEditor::MarkText(std::size_t k) const {
    const TrapPoint& p = TrapPoints[k];
    switch (labelMode) {
    case TrapLabelMode::None: return {};
    case TrapLabelMode::Line: return p.Line != -1 ? std::to_string(p.Line + 1) : std::string{};
    case TrapLabelMode::Pos: return p.Line != -1 && p.Pos != -1 ? std::to_string(p.Pos + 1) : std::string{};
    case TrapLabelMode::LineColumn:
        return p.Line != -1 && p.Column != -1 ? std::to_string(p.Line + 1) + "/" + std::to_string(p.Column + 1)
                                              : std::string{};
    }
    return {};
}

TrapCounts TrapEditor::Counts() const {
    TrapCounts c;
    c.all = static_cast<int>(TrapPoints.size());
    const std::int32_t cur = CurrentIndex();
    for (std::size_t k = 0; k < TrapPoints.size(); ++k) {
        const std::int32_t i = IndexOf(k);
        if (i != -1) ++c.assigned;
        if (cur >= 0 && i == cur) ++c.current;
    }
    return c;
}

// Keeps at most one point for a pair of line and cross line, which crossTable relies on: it has a
// single cell for each pair. Runs after point k has received its new cross index.
void TrapEditor::dropOtherCrossOnLine(std::size_t k) {
    const TrapPoint& p = TrapPoints[k];
    for (std::size_t o = 0; o < TrapPoints.size(); ++o)
        if (o != k && TrapPoints[o].Line == p.Line && TrapPoints[o].Cross == p.Cross) TrapPoints[o].Cross = -1;
}

// Assigns the point to the current line or cross line (`left`) or releases it from there; true
// only when something changed. A cross line can be given only to a point that already has a line.
bool TrapEditor::AssignPoint(std::size_t k, bool left) {
    const std::int32_t cur = CurrentIndex();
    if (cur < 0 || k >= TrapPoints.size()) return false;
    if (crossMode && TrapPoints[k].Line == -1) return false;
    std::int32_t& index = indexRef(k);
    // A point held by another index is not taken over; it has to be released first, which
    // ClearPoint does whatever index holds it.
    if (index != -1 && index != cur) return false;
    if (left) {
        if (index == cur) return false;
        index = cur;
        if (crossMode) dropOtherCrossOnLine(k);
        return true;
    }
    if (index == -1) return false;
    index = -1;
    return true;
}

bool TrapEditor::ClearPoint(std::size_t k) {
    if (CurrentIndex() < 0 || k >= TrapPoints.size()) return false;
    if (crossMode && TrapPoints[k].Line == -1) return false;
    std::int32_t& index = indexRef(k);
    if (index == -1) return false;
    index = -1;
    return true;
}

// Makes the point's line or cross line current and returns its box number. With -1 there was
// nothing to pick and the current index is unchanged.
int TrapEditor::PickCurrent(std::size_t k) {
    if (k >= TrapPoints.size()) return -1;
    const TrapPoint& p = TrapPoints[k];
    if (crossMode) {
        if (p.Line == -1 || p.Cross == -1) return -1;
        currentCross = p.Cross;
    } else {
        if (p.Line == -1) return -1;
        currentLine = p.Line;
    }
    return CurrentIndex() + 1;
}

// Moves to the index after the highest one in use without assigning a point: with 0 and 2 in use,
// 3 becomes current and the box number is 4. Gaps are not refilled here.
int TrapEditor::NewLine() {
    (crossMode ? currentCross : currentLine) = HighestIndex() + 1;
    return CurrentIndex() + 1;
}

int TrapEditor::SetBoxValue(int value) {
    const std::int32_t m = HighestIndex();
    // Limits the number to the lines in use: with three lines, 7 becomes 3. With none, m is -1 and
    // 7 becomes 0, which the next test lifts to 1, so that test must come second.
    if (value > std::max(m + 1, 1)) value = m + 1;
    if (value <= 0) value = 1;
    FollowBox(value);
    return value;
}

void TrapEditor::FollowBox(int value) { (crossMode ? currentCross : currentLine) = value - 1; }

// Frees the points of the current index and moves the higher indices down by one, so no gap opens.
// Removing index 1 of 0, 1, 2 turns 2 into 1, makes 0 current and returns box number 1. Returns -1
// when nothing was current and 0 when nothing is left.
int TrapEditor::RemoveCurrentLine() {
    const std::int32_t cur = CurrentIndex();
    if (cur < 0) return -1;
    for (TrapPoint& p : TrapPoints) {
        if (crossMode) {
            if (p.Cross == cur) p.Cross = p.Pos = -1;
            else if (p.Cross > cur) --p.Cross;
        } else {
            if (p.Line == cur) p.Line = p.Cross = p.Column = p.Pos = -1;
            else if (p.Line > cur) --p.Line;
        }
    }
    if (HighestIndex() < 0) {
        if (!crossMode) {
            for (TrapPoint& p : TrapPoints) p.Line = p.Cross = -1;
            currentLine = -1;
        } else {
            for (TrapPoint& p : TrapPoints) p.Cross = -1;
        }
        currentCross = -1;
        return 0;
    }
    (crossMode ? currentCross : currentLine) = std::max(cur - 1, 0);
    // The box shows the line now current, so that the next edit goes where the user looks.
    return CurrentIndex() + 1;
}

// In line mode the cross lines go as well, since they hold only on points with a line; in cross
// mode the lines stay.
void TrapEditor::RemoveAllLines() {
    for (TrapPoint& p : TrapPoints) {
        if (crossMode) {
            p.Cross = p.Pos = -1;
        } else {
            p.Line = p.Cross = p.Column = p.Pos = -1;
        }
    }
    (crossMode ? currentCross : currentLine) = -1;
}

// Refuses, leaving the state as it is, while no point has a line.
bool TrapEditor::ToggleCrossMode() {
    if (std::none_of(TrapPoints.begin(), TrapPoints.end(), [](const TrapPoint& p) { return p.Line != -1; }))
        return false;
    crossMode = !crossMode;
    if (crossMode) {
        // The numbering is closed up before the ordering, so that row r of TrapLineOrder is line
        // r.
        CloseUpIndices();
        OrderLinePoints();
    } else {
        TrapLineOrder.clear();
    }
    return true;
}

void TrapEditor::AddPoint(double x, double y) {
    // The inverse of the view turn: (X0, Y0) = R(-a) (X, Y).
    const complex s = RotatedPoint({x, y}, -viewAngle);
    TrapPoint p;
    p.X = x;
    p.Y = y;
    p.X0 = s.re;
    p.Y0 = s.im;
    // Appending leaves the indices already stored in TrapLineOrder valid.
    TrapPoints.push_back(p);
}

// Erasing shifts the indices of the later points, so the stored order is dropped, along with the
// cross lines, places and columns built on it. Line numbers survive and the editor falls back to
// line mode.
void TrapEditor::DeletePoint(std::size_t k) {
    if (k >= TrapPoints.size()) return;
    TrapPoints.erase(TrapPoints.begin() + static_cast<std::ptrdiff_t>(k));
    TrapLineOrder.clear();
    for (TrapPoint& p : TrapPoints) p.Cross = p.Pos = p.Column = -1;
    currentCross = -1;
    crossMode = false;
}

// One coordinate per point in TrapPoints order, the order in which ApplySearchLines expects its
// answer. Taken from the turned view, so turning it changes what the search sees.
arofdoubleM TrapEditor::SearchCoordinates() const {
    arofdoubleM c;
    c.reserve(TrapPoints.size());
    for (const TrapPoint& p : TrapPoints) c.push_back(searchVertical ? p.X : p.Y);
    return c;
}

// A list shorter than the points leaves the remaining ones as they were. The closing NewLine moves
// on to a free index, so the next click does not add to a line that was found.
void TrapEditor::ApplySearchLines(const arofintM& lines) {
    for (std::size_t k = 0; k < TrapPoints.size() && k < lines.size(); ++k) TrapPoints[k].Line = lines[k];
    NewLine();
}

void TrapEditor::CloseUpIndices() {
    auto close = [this](std::int32_t TrapPoint::*field, std::int32_t& current) {
        std::map<std::int32_t, std::int32_t> renumber;
        for (const TrapPoint& p : TrapPoints)
            if (p.*field >= 0) renumber[p.*field] = 0;
        std::int32_t next = 0;
        for (auto& [old, now] : renumber) now = next++;
        for (TrapPoint& p : TrapPoints)
            if (p.*field >= 0) p.*field = renumber[p.*field];
        // A current index beyond the last one in use becomes `next`, the first free index; -1
        // stays -1.
        if (current >= 0) {
            // The current index moves with its line, or to the first one above where it stood.
            const auto it = renumber.lower_bound(current);
            current = it != renumber.end() ? it->second : next;
        }
    };
    close(&TrapPoint::Line, currentLine);
    close(&TrapPoint::Cross, currentCross);
}

// Gives each point its place along its line (Pos) and stores one row of point indices for each
// line, by rising line number. The direction of a line is not known, so its points are sorted by X
// and by Y and the shorter path is kept. For (0,0), (10,1), (20,0) the X order is about 20.1 long
// and the Y order about 30.0, so X wins.
void TrapEditor::OrderLinePoints() {
    TrapLineOrder.clear();
    for (TrapPoint& p : TrapPoints) p.Pos = -1;
    std::map<std::int32_t, arofintM> lines;
    for (std::size_t k = 0; k < TrapPoints.size(); ++k)
        if (TrapPoints[k].Line != -1) lines[TrapPoints[k].Line].push_back(static_cast<std::int32_t>(k));
    for (auto& [line, pts] : lines) {
        arofintM xo = pts, yo = pts;
        auto at = [this](std::int32_t k) -> const TrapPoint& { return TrapPoints[static_cast<std::size_t>(k)]; };
        std::stable_sort(xo.begin(), xo.end(), [&](std::int32_t a, std::int32_t b) { return at(a).X < at(b).X; });
        std::stable_sort(yo.begin(), yo.end(), [&](std::int32_t a, std::int32_t b) { return at(a).Y < at(b).Y; });
        const double lx = polylineLength(TrapPoints, xo), ly = polylineLength(TrapPoints, yo);
        // Equal lengths are normal on a straight slanted line, where both sorts follow the same
        // path, possibly in opposite directions. The coordinate with the larger extent then sets
        // the direction.
        bool useX;
        if (lx < ly - 1e-7)
            useX = true;
        else if (ly < lx - 1e-7)
            useX = false;
        else
            useX = std::fabs(at(xo.back()).X - at(xo.front()).X) > std::fabs(at(yo.front()).Y - at(yo.back()).Y);
        const arofintM& row = useX ? xo : yo;
        for (std::size_t k = 0; k < row.size(); ++k) TrapPoints[static_cast<std::size_t>(row[k])].Pos = static_cast<std::int32_t>(k);
        TrapLineOrder.push_back(row);
    }
}

// One row per line and one column per cross line, each cell holding the index of the point where
// they meet or -1. Lines without a cross point still get a row, so row numbers equal line numbers.
std::vector<std::vector<std::int32_t>> TrapEditor::crossTable() const {
    std::int32_t nL = 0, nC = 0;
    for (const TrapPoint& p : TrapPoints) {
        nL = std::max(nL, p.Line + 1);
        nC = std::max(nC, p.Cross + 1);
    }
    std::vector<std::vector<std::int32_t>> table(static_cast<std::size_t>(nL),
                                                 std::vector<std::int32_t>(static_cast<std::size_t>(nC), -1));
    for (std::size_t k = 0; k < TrapPoints.size(); ++k) {
        const TrapPoint& p = TrapPoints[k];
        if (p.Line != -1 && p.Cross != -1)
            table[static_cast<std::size_t>(p.Line)][static_cast<std::size_t>(p.Cross)] = static_cast<std::int32_t>(k);
    }
    return table;
}

bool TrapEditor::HasCrossLines() const {
    return std::any_of(TrapPoints.begin(), TrapPoints.end(), [](const TrapPoint& p) { return p.Cross != -1; });
}

// Renumbers the lines by their position across their own direction, then the cross lines likewise,
// so neighbouring numbers mean neighbouring lines. Lines are compared where they share cross
// lines, which is why nothing happens without any.
void TrapEditor::RenumberLines() {
    if (!HasCrossLines()) return;
    // Points with a cross line, by cross line and within one by line.
    std::vector<std::int32_t> collected;
    for (std::size_t k = 0; k < TrapPoints.size(); ++k)
        if (TrapPoints[k].Cross != -1 && TrapPoints[k].Line != -1) collected.push_back(static_cast<std::int32_t>(k));
    auto at = [this](std::int32_t k) -> const TrapPoint& { return TrapPoints[static_cast<std::size_t>(k)]; };
    std::stable_sort(collected.begin(), collected.end(), [&](std::int32_t a, std::int32_t b) {
        return at(a).Cross != at(b).Cross ? at(a).Cross < at(b).Cross : at(a).Line < at(b).Line;
    });
    auto table = crossTable();
    const auto nL = static_cast<std::int32_t>(table.size());
    std::vector<std::int32_t> byX(static_cast<std::size_t>(nL)), byY;
    std::iota(byX.begin(), byX.end(), 0);
    byY = byX;
    auto xOf = [&](std::int32_t k) { return at(k).X; };
    auto yOf = [&](std::int32_t k) { return at(k).Y; };
    // Both orders are prepared, as the direction of the cross lines is settled only below.
    bubble(byX, [&](std::int32_t a, std::int32_t b) { return orderDiff(table, a, b, xOf); });
    bubble(byY, [&](std::int32_t a, std::int32_t b) { return orderDiff(table, a, b, yOf); });

    // Which way the cross lines run: along x when their x-ordered polylines are the shorter.
    auto sortedWithinGroups = [&](auto key) {
        // Sorting by cross line first keeps each group together, so consecutive entries with equal
        // Cross are the steps along one cross line.
        std::vector<std::int32_t> c = collected;
        std::stable_sort(c.begin(), c.end(), [&](std::int32_t a, std::int32_t b) {
            return at(a).Cross != at(b).Cross ? at(a).Cross < at(b).Cross : key(at(a)) < key(at(b));
        });
        return c;
    };
    const auto cx = sortedWithinGroups([](const TrapPoint& p) { return p.X; });
    const auto cy = sortedWithinGroups([](const TrapPoint& p) { return p.Y; });
    double lenX = 0.0, lenY = 0.0, sumDx = 0.0, sumDy = 0.0;
    for (std::size_t k = 1; k < collected.size(); ++k) {
        if (at(cx[k]).Cross == at(cx[k - 1]).Cross) {
            lenX += dist(at(cx[k - 1]), at(cx[k]));
            sumDx += std::fabs(at(cx[k]).X - at(cx[k - 1]).X);
            sumDy += std::fabs(at(cx[k]).Y - at(cx[k - 1]).Y);
        }
        if (at(cy[k]).Cross == at(cy[k - 1]).Cross) lenY += dist(at(cy[k - 1]), at(cy[k]));
    }
    // Lengths within 1e-7 of each other do not decide; the larger total step does. Cross lines
    // running along x meet the lines one after another in x, so the lines are then numbered by x.
    bool alongX;
    if (lenY - 1e-7 > lenX)
        alongX = true;
    else if (lenY < lenX - 1e-7)
        alongX = false;
    else
        alongX = sumDx > sumDy;
    const std::vector<std::int32_t>& order = alongX ? byX : byY;
    std::vector<std::int32_t> place(static_cast<std::size_t>(nL));
    for (std::size_t k = 0; k < order.size(); ++k) place[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
    for (TrapPoint& p : TrapPoints)
        if (p.Line >= 0 && p.Line < nL) p.Line = place[static_cast<std::size_t>(p.Line)];
    // The rows of TrapLineOrder follow the line numbers, so they have to be rebuilt after the
    // change.
    OrderLinePoints();

    // Cross lines in the order of the other coordinate, compared over the renumbered lines.
    table = crossTable();
    const std::size_t nC = table.empty() ? 0 : table[0].size();
    // The table turned on its side, so that orderDiff can compare two cross lines at the lines
    // both of them meet.
    std::vector<std::vector<std::int32_t>> byCross(nC, std::vector<std::int32_t>(table.size(), -1));
    for (std::size_t l = 0; l < table.size(); ++l)
        for (std::size_t c = 0; c < nC; ++c) byCross[c][l] = table[l][c];
    std::vector<std::int32_t> crossOrder(nC);
    std::iota(crossOrder.begin(), crossOrder.end(), 0);
    if (alongX)
        bubble(crossOrder, [&](std::int32_t a, std::int32_t b) { return orderDiff(byCross, a, b, yOf); });
    else
        bubble(crossOrder, [&](std::int32_t a, std::int32_t b) { return orderDiff(byCross, a, b, xOf); });
    std::vector<std::int32_t> crossPlace(nC);
    for (std::size_t k = 0; k < nC; ++k) crossPlace[static_cast<std::size_t>(crossOrder[k])] = static_cast<std::int32_t>(k);
    for (TrapPoint& p : TrapPoints)
        if (p.Cross >= 0 && static_cast<std::size_t>(p.Cross) < nC) p.Cross = crossPlace[static_cast<std::size_t>(p.Cross)];
}

// The other lines in template order: the first match after `row` (increasing), replaced by the
// first match before it (decreasing).
template <class Search> TrapEditor::Template TrapEditor::scanOtherLines(std::size_t row, Search search) const {
    Template found;
    for (std::size_t r = row + 1; r < TrapLineOrder.size() && found.row < 0; ++r) found = search(r);
    // Going backwards from `row`, the nearest earlier match wins. AssignColumns has already been
    // through those rows, while later rows hold columns only at their cross points.
    for (std::size_t r = row; r-- > 0;) {
        const Template t = search(r);
        if (t.row >= 0) return t;
    }
    return found;
}

// Looks for two consecutive cross points at columns ca and cb with every column between them
// occupied. For columns 2 and 5 they must stand three places apart, with two points between.
TrapEditor::Template TrapEditor::FindTemplateSegment(std::size_t row, std::int32_t ca, std::int32_t cb) const {
    const auto want = static_cast<std::size_t>(std::abs(cb - ca));
    auto search = [&](std::size_t r) -> Template {
        const arofintM& line = TrapLineOrder[r];
        std::optional<std::size_t> last;
        for (std::size_t k = 0; k < line.size(); ++k) {
            const TrapPoint& p = TrapPoints[static_cast<std::size_t>(line[k])];
            if (p.Cross == -1) continue;
            if (last) {
                const TrapPoint& q = TrapPoints[static_cast<std::size_t>(line[*last])];
                if (q.Column == ca && p.Column == cb && k - *last == want)
                    return {static_cast<std::int32_t>(r), *last, k};
            }
            last = k;
        }
        return {};
    };
    return scanOtherLines(row, search);
}

// The looser search, used when FindTemplateSegment finds nothing: the two ends need not be cross
// points, and others may lie between them, but the places must again be as far apart as the
// columns.
TrapEditor::Template TrapEditor::FindTemplateLine(std::size_t row, std::int32_t ca, std::int32_t cb) const {
    const auto want = static_cast<std::size_t>(std::abs(cb - ca));
    auto search = [&](std::size_t r) -> Template {
        const arofintM& line = TrapLineOrder[r];
        for (std::size_t a = 0; a < line.size(); ++a) {
            if (TrapPoints[static_cast<std::size_t>(line[a])].Column != ca) continue;
            for (std::size_t b = a; b < line.size(); ++b)
                if (TrapPoints[static_cast<std::size_t>(line[b])].Column == cb && b - a == want)
                    return {static_cast<std::int32_t>(r), a, b};
        }
        return {};
    };
    return scanOtherLines(row, search);
}

// Works in three stages: a column for each cross line, then the points before, between and after
// the cross points of each line, then a shift that removes negative columns. The first two calls
// must come before the table is built, because they change line and cross numbers and set Pos.
void TrapEditor::AssignColumns() {
    CloseUpIndices();
    RenumberLines();
    for (TrapPoint& p : TrapPoints) p.Column = -1;
    const auto table = crossTable();
    const std::size_t nC = table.empty() ? 0 : table[0].size();
    auto pt = [this](std::int32_t k) -> TrapPoint& { return TrapPoints[static_cast<std::size_t>(k)]; };

    std::vector<std::int32_t> base(std::max<std::size_t>(nC, 1), 0);
    for (std::size_t c = 0; c < nC; ++c) {
        std::int32_t column = 0;
        // The first cross line stands as far right as the line with the most points before it
        // needs. With places 2 and 4 it gets column 4, and the line with place 2 starts at column
        // 2.
        if (c == 0) {
            std::int32_t gap = 0;
            for (const auto& line : table)
                if (line[0] >= 0) gap = std::max(gap, pt(line[0]).Pos);
            base[0] += gap;
            column = base[0];
        } else {
            bool placed = false;
            // Measures from the nearest earlier cross line that shares a line with this one and
            // takes the widest gap, so the fullest line fits. From column 4, gaps of 3 and 5 give
            // column 9. A gap of -1 means no line meets both.
            for (std::size_t p = c; p-- > 0 && !placed;) {
                std::int32_t gap = -1;
                for (const auto& line : table)
                    if (line[c] >= 0 && line[p] >= 0) gap = std::max(gap, std::abs(pt(line[c]).Pos - pt(line[p]).Pos));
                if (gap >= 0) {
                    column = base[p] + gap;
                    placed = true;
                }
            }
            if (!placed) {
                std::int32_t gap = 0;
                for (const auto& line : table)
                    if (line[c] >= 0) gap = std::max(gap, pt(line[c]).Pos - base[c - 1]);
                column = base[0] + gap;
            }
            base[c] = column;
        }
        for (const auto& line : table)
            if (line[c] >= 0) pt(line[c]).Column = column;
    }

    // Columns before the first cross point may go negative (and pass through -1), so which points
    // got one is kept apart from the values until the shift below.
    std::vector<char> assigned(TrapPoints.size(), 0);
    for (std::size_t r = 0; r < TrapLineOrder.size(); ++r) {
        const arofintM& line = TrapLineOrder[r];
        auto col = [&](std::size_t k) -> std::int32_t& { return pt(line[k]).Column; };
        std::vector<std::size_t> anchors;
        for (std::size_t k = 0; k < line.size(); ++k)
            if (pt(line[k]).Cross != -1) anchors.push_back(k);
        // Nothing ties a line without cross points to the others, so its points keep column -1.
        // CheckMesh rejects such a line if it has two or more points.
        if (anchors.empty()) continue;
        for (const std::int32_t k : line) assigned[static_cast<std::size_t>(k)] = 1;
        for (std::size_t k = anchors.front(); k-- > 0;) col(k) = col(k + 1) - 1;
        for (std::size_t n = 0; n + 1 < anchors.size(); ++n) {
            const std::size_t a = anchors[n], b = anchors[n + 1];
            const std::int32_t ca = col(a), cb = col(b);
            auto sequential = [&] {
                for (std::size_t k = a + 1; k < b; ++k) col(k) = ca + static_cast<std::int32_t>(k - a);
            };
            // As many steps as columns means no column is skipped: from 4 to 7 in three steps the
            // points between get 5 and 6.
            if (b - a == static_cast<std::size_t>(std::abs(cb - ca))) {
                sequential();
                continue;
            }
            Template t = FindTemplateSegment(r, ca, cb);
            if (t.row < 0) t = FindTemplateLine(r, ca, cb);
            // Without a template the points follow the left cross point directly. With columns 4
            // and 9 and two points between, they get 5 and 6, and 7 and 8 stay empty.
            if (t.row < 0) {
                sequential();
                continue;
            }
            const arofdoubleM tf = SegmentFractions(TrapPoints, TrapLineOrder[static_cast<std::size_t>(t.row)], t.a, t.b);
            const arofdoubleM ff = SegmentFractions(TrapPoints, line, a, b);
            const arofintM m = MatchFractions(tf, ff);
            // Inner point m of the template stands at column ca + m + 1, as the template skips no
            // column. With ca = 4, matches 0 and 2 give columns 5 and 7.
            for (std::size_t k = a + 1; k < b; ++k) col(k) = ca + m[k - a - 1] + 1;
        }
        for (std::size_t k = anchors.back() + 1; k < line.size(); ++k) col(k) = col(k - 1) + 1;
    }

    // Starting at 0 means that columns are only ever moved up: a lowest column of -2 moves all
    // assigned ones by 2. One common shift keeps the points of a cross line in the same column.
    std::int32_t lowest = 0;
    for (std::size_t k = 0; k < TrapPoints.size(); ++k)
        if (assigned[k]) lowest = std::min(lowest, TrapPoints[k].Column);
    for (std::size_t k = 0; k < TrapPoints.size(); ++k)
        if (assigned[k]) TrapPoints[k].Column -= lowest;
}

// Accepts the columns when at least one point lies on a cross line, the points of each cross line
// share one column, and columns rise by 1 or more from point to point along each ordered line.
bool TrapEditor::CheckMesh() const {
    bool any = false;
    std::map<std::int32_t, std::int32_t> crossColumn;
    for (const TrapPoint& p : TrapPoints) {
        if (p.Line == -1 || p.Cross == -1) continue;
        any = true;
        const auto [it, fresh] = crossColumn.emplace(p.Cross, p.Column);
        if (!fresh && it->second != p.Column) return false;
    }
    if (!any) return false;
    for (const arofintM& line : TrapLineOrder)
        for (std::size_t k = 1; k < line.size(); ++k)
            if (TrapPoints[static_cast<std::size_t>(line[k])].Column -
                    TrapPoints[static_cast<std::size_t>(line[k - 1])].Column <
                1)
                return false;
    return true;
}

// The return value tells whether columns were assigned at all, `result` whether they passed the
// check. Without cross lines `result` is left untouched.
bool TrapEditor::Build(bool& result) {
    if (!HasCrossLines()) return false;
    AssignColumns();
    result = CheckMesh();
    return true;
}

// Pairs points with the same column on neighbouring rows of TrapLineOrder. A column missing from a
// row breaks the chain there, as rows further apart are not joined.
std::vector<std::pair<std::size_t, std::size_t>> TrapEditor::CrossConnections() const {
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    for (std::size_t r = 0; r + 1 < TrapLineOrder.size(); ++r)
        for (const std::int32_t a : TrapLineOrder[r])
            for (const std::int32_t b : TrapLineOrder[r + 1]) {
                const std::int32_t ca = TrapPoints[static_cast<std::size_t>(a)].Column;
                if (ca != -1 && ca == TrapPoints[static_cast<std::size_t>(b)].Column)
                    segments.emplace_back(static_cast<std::size_t>(a), static_cast<std::size_t>(b));
            }
    return segments;
}

// Uses the survey coordinates, so the view angle does not affect the position written. Points
// without a line or a column are left out.
ararofdoubleM TrapEditor::LineGeometryRows() const {
    ararofdoubleM rows;
    for (const TrapPoint& p : TrapPoints)
        if (p.Line != -1 && p.Column != -1)
            rows.push_back({p.X0, p.Y0, 0.0, static_cast<double>(p.Line), static_cast<double>(p.Column), 0.0});
    return rows;
}

} // namespace qv
