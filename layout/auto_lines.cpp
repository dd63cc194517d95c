/*
 * Groups scattered survey points into straight lines and hands the result to a survey window.
 * CreateLinesAuto thins out near-coincident points, runs FindLinesByNeighbours in two modes and
 * FindLinesAlternative once, and keeps the run that ChooseAutoLineRun picks by score. Each run
 * grows chains of point indexes from nearest neighbours, merges chains that share a line, and ends
 * in runScore and finishRun. Chains and the fits or lines derived from them sit in parallel
 * vectors, so an erase or swap in one must be repeated in the other. ApplyAutoLines writes the
 * chosen lines into the window and must get the point order the result was computed from.
 */
#include "layout/auto_lines.h"

#include "core/numerics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

constexpr double Stretch = 5.0;  // the factor on the coordinate across the expected lines
constexpr double Far = 1e30;     // start value of every search for a minimum
constexpr int NeighbourCount = 3;

using Neighbours = std::vector<std::array<std::int32_t, NeighbourCount>>;

/// The three nearest other points of every point under d² = (sx·Δx)² + (sy·Δy)², the first of
/// equals kept. A slot without candidate (fewer than four points) stays -1.
Neighbours nearestNeighbours(const std::vector<complex>& p, double sx, double sy)
{
    const std::size_t n = p.size();
    Neighbours nb(n);
    for (std::size_t i = 0; i < n; ++i) {
        nb[i].fill(-1);
        // Slot t searches past the points already held in slots 0 to t - 1, so the slots are
        // ordered nearest first. FindLinesAlternative relies on slot 0 being the nearest.
        for (int t = 0; t < NeighbourCount; ++t) {
            double best = Far;
            std::int32_t found = -1;
            for (std::size_t j = 0; j < n; ++j) {
                if (j == i || std::find(nb[i].begin(), nb[i].begin() + t, static_cast<std::int32_t>(j)) != nb[i].begin() + t)
                    continue;
                const double dx = sx * (p[j].re - p[i].re), dy = sy * (p[j].im - p[i].im);
                const double d = dx * dx + dy * dy;
                if (d < best) {
                    best = d;
                    found = static_cast<std::int32_t>(j);
                }
            }
            nb[i][t] = found;
        }
    }
    return nb;
}

// Both arguments must be valid indexes for `of`; callers test for the empty slot value -1 before
// asking, since it would index nb out of range.
bool isNeighbour(const Neighbours& nb, std::int32_t of, std::int32_t who)
{
    return std::find(nb[of].begin(), nb[of].end(), who) != nb[of].end();
}

/// Least squares v = intercept + slope·u over the given points in stretched coordinates.
ChainFit fitPoints(const std::vector<complex>& p, const arofintM& list, std::int32_t orientation, int mode)
{
    ChainFit f;
    f.orientation = orientation;
    const double sx = mode == 1 ? Stretch : 1.0, sy = mode == 0 ? Stretch : 1.0;
    double su = 0.0, suu = 0.0, sv = 0.0, suv = 0.0;
    for (std::int32_t k : list) {
        const double x = sx * p[k].re, y = sy * p[k].im;
        const double u = orientation == 0 ? x : y, v = orientation == 0 ? y : x;
        su += u;
        suu += u * u;
        sv += v;
        suv += u * v;
    }
    const double n = static_cast<double>(list.size());
    // Normal equations of the straight line: the first unknown is the intercept, the second the
    // slope.
    ararofdoubleM a{{n, su}, {su, suu}};
    arofdoubleM b{sv, suv}, c(2, 0.0);
    GaussJordan(a, b, c);
    f.intercept = c[0];
    // A slope that is only rounding noise is set to zero. Otherwise relativeChange would compare
    // two noise values and report a change near 1 for two level chains, and fitsWith would refuse
    // to join them.
    f.slope = std::fabs(c[1]) < 1e-10 ? 0.0 : c[1];
    f.mean = n > 0.0 ? sv / n : 0.0;
    return f;
}

/// `FitChainLine`: the orientation from the box of the stretched points, then the fit.
ChainFit FitChainLine(const std::vector<complex>& p, const arofintM& chain, int mode)
{
    if (chain.size() < 3) return ChainFit{};
    const double sx = mode == 1 ? Stretch : 1.0, sy = mode == 0 ? Stretch : 1.0;
    double x0 = Far, x1 = -Far, y0 = Far, y1 = -Far;
    for (std::int32_t k : chain) {
        x0 = std::min(x0, sx * p[k].re);
        x1 = std::max(x1, sx * p[k].re);
        y0 = std::min(y0, sy * p[k].im);
        y1 = std::max(y1, sy * p[k].im);
    }
    const double g = x1 - x0, h = y1 - y0;
    // The two modes lean toward opposite orientations. For a raw box 15 wide and 10 high, mode 0
    // has g = 15, h = 50, and 150 <= 50 fails, so y is fitted from x; mode 1 has g = 75, h = 10,
    // and 75 < 100 holds, so x is fitted from y.
    const bool xFromY = mode == 0 ? 10.0 * g <= h : g < 10.0 * h;
    return fitPoints(p, chain, xFromY ? 1 : 0, mode);
}

// Change relative to the larger magnitude: 2 to 2.01 gives about 0.005, and zero to any sizeable
// value gives about 1. The small addend turns 0 to 0 into 0 instead of a division by zero.
double relativeChange(double before, double after)
{
    return std::fabs(before - after) / (std::max(std::fabs(after), std::fabs(before)) + 1e-14);
}

/// Whether the points `list` fit the line of `base` well enough, weighted by w; the cost of it.
bool fitsWith(const std::vector<complex>& p, const ChainFit& base, const arofintM& list, double w, int mode,
              double& cost)
{
    // Orientation -1 marks a fit without a usable line. `cost` is left untouched here, so callers
    // must look at the return value before they read it.
    if (base.orientation == -1) return false;
    const ChainFit joined = fitPoints(p, list, base.orientation, mode);
    const double slopeChange = relativeChange(base.slope, joined.slope);
    const double interceptChange = relativeChange(base.intercept, joined.intercept);
    cost = slopeChange + interceptChange;
    // The intercept is held ten times tighter than the slope, and w loosens or tightens both
    // limits together.
    return slopeChange < 0.01 * w && interceptChange < 0.001 * w;
}

/// `TryMergeChains`: chain k's points followed by chain j's, fitted with chain j's orientation.
bool TryMergeChains(const std::vector<complex>& p, const ararofintM& chains, const std::vector<ChainFit>& fits,
                    std::size_t j, std::size_t k, int mode, double& cost)
{
    arofintM joined = chains[k];
    joined.insert(joined.end(), chains[j].begin(), chains[j].end());
    // A larger chain k is given more room to move the line of chain j. With 8 points in k and 3 in
    // j, w = sqrt(9 / 4) = 1.5, so the slope may change by 1.5 percent and the intercept by 0.15
    // percent.
    const double w = std::sqrt((chains[k].size() + 1.0) / (chains[j].size() + 1.0));
    return fitsWith(p, fits[j], joined, w, mode, cost);
}

/// `TryAddPoint`: chain k and point j, fitted with chain k's orientation.
bool TryAddPoint(const std::vector<complex>& p, const ararofintM& chains, const std::vector<ChainFit>& fits,
                 std::size_t k, std::int32_t j, int mode, double& cost)
{
    arofintM joined = chains[k];
    joined.push_back(j);
    // The longer the chain, the less one point may move its line: 3 points give w = 0.5, 8 points
    // give w = 1/3.
    const double w = std::sqrt(1.0 / (chains[k].size() + 1.0));
    return fitsWith(p, fits[k], joined, w, mode, cost);
}

// Lower is better. The summed misfit per chained point is scaled by the total point count: 20
// points with two chains of 8 and a misfit of 0.2 each score 20 * 0.4 / 16 = 0.5. A run without a
// chain of three points gets Far, so it loses to a run with an ordinary score.
double runScore(const std::vector<complex>& p, const ararofintM& chains)
{
    double misfits = 0.0, members = 0.0;
    for (const arofintM& c : chains) {
        if (c.size() < 3) continue;
        misfits += ChainMisfit(p, c).misfit;
        members += static_cast<double>(c.size());
    }
    return members > 0.0 ? static_cast<double>(p.size()) * misfits / members : Far;
}

/// The kept chains (at least 3 points) and their lines between their farthest points, the vertex
/// nearer the origin first; `p` are the points as given to the run.
void finishRun(const std::vector<complex>& p, const ararofintM& chains, AutoLineRun& run)
{
    for (const arofintM& c : chains) {
        if (c.size() < 3) continue;
        run.AutoLineChains.push_back(c);
        // Starting below zero lets even coincident members, at distance 0, set both end points.
        double best = -1.0;
        complex a, b;
        for (std::int32_t i : c)
            for (std::int32_t j : c) {
                const double d = std::hypot(p[j].re - p[i].re, p[j].im - p[i].im);
                if (d > best) {
                    best = d;
                    a = p[i];
                    b = p[j];
                }
            }
        if (b.re * b.re + b.im * b.im < a.re * a.re + a.im * a.im) std::swap(a, b);
        run.lines.push_back({a, b});
    }
}

/// The smallest x and the smallest y of the points.
complex lowerLeft(const std::vector<complex>& points)
{
    complex low{Far, Far};
    for (const complex& q : points) {
        low.re = std::min(low.re, q.re);
        low.im = std::min(low.im, q.im);
    }
    return low;
}

std::vector<complex> shifted(const std::vector<complex>& p, double dx, double dy)
{
    std::vector<complex> out(p);
    for (complex& q : out) {
        q.re += dx;
        q.im += dy;
    }
    return out;
}

} // namespace

void AddUniqueIndex(arofintM& list, std::int32_t index)
{
    if (!ContainsIndex(list, index)) list.push_back(index);
}

bool ContainsIndex(const arofintM& list, std::int32_t index)
{
    return std::find(list.begin(), list.end(), index) != list.end();
}

// The angle is taken at the second argument and folded to at most 90 degrees, so going straight on
// (180) and turning back (0) both count as no turn; 170 becomes 10. Coincident points give 0 and
// so pass the turn limits of the callers.
double AcuteAngle(complex q, complex p, complex r)
{
    const double ax = q.re - p.re, ay = q.im - p.im, bx = r.re - p.re, by = r.im - p.im;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (la == 0.0 || lb == 0.0) return 0.0;
    // Rounding can push the cosine of parallel vectors just past 1, where acos has no value.
    const double c = std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0);
    const double angle = std::acos(c) * 180.0 / std::numbers::pi;
    return std::min(angle, 180.0 - angle);
}

// Perpendicular distance, in the coordinates the line was fitted in. For c0 = 0, c1 = 0.75 and the
// point (4, 0) it is 3 / 1.25 = 2.4.
double PointLineDistance(const ChainLine& line, complex p)
{
    const double u = line.xFromY ? p.im : p.re, v = line.xFromY ? p.re : p.im;
    return std::fabs(line.c0 + line.c1 * u - v) / std::sqrt(line.c1 * line.c1 + 1.0);
}

ChainMisfitResult ChainMisfit(const std::vector<complex>& points, const arofintM& chain)
{
    ChainMisfitResult r;
    if (chain.empty()) return r;
    const double x0 = points[chain[0]].re;
    // Only a chain whose points share exactly one x is fitted as x from y, because y from x has no
    // finite slope there. Steep chains are still fitted as y from x, unlike in FitChainLine.
    r.line.xFromY = std::all_of(chain.begin(), chain.end(), [&](std::int32_t k) { return points[k].re == x0; });
    double su = 0.0, suu = 0.0, sv = 0.0, suv = 0.0;
    for (std::int32_t k : chain) {
        const double u = r.line.xFromY ? points[k].im : points[k].re;
        const double v = r.line.xFromY ? points[k].re : points[k].im;
        su += u;
        suu += u * u;
        sv += v;
        suv += u * v;
    }
    const double n = static_cast<double>(chain.size());
    arofdoubleM c(2, 0.0);
    SvdSolve({{n, su}, {su, suu}}, {sv, suv}, c, 1e-30);
    r.line.c0 = c[0];
    r.line.c1 = c[1];
    double sum = 0.0;
    for (std::int32_t k : chain) sum += PointLineDistance(r.line, points[k]);
    // The floor keeps the limits in FindLinesAlternative, which are multiples of the misfit, above
    // zero. A perfectly straight chain still takes in points closer than 0.3.
    r.misfit = std::max(sum / n, 0.1);
    return r;
}

AutoLineRun FindLinesByNeighbours(const std::vector<complex>& points, int mode)
{
    AutoLineRun run;
    const std::size_t n = points.size();
    if (n == 0) return run;
    // fitsWith judges the intercept by its relative change, which depends on where the origin
    // lies. Moving the smallest x and y to zero keeps a large coordinate offset from hiding real
    // differences.
    const complex low = lowerLeft(points);
    const std::vector<complex> p = shifted(points, -low.re, -low.im);
    const Neighbours nb = nearestNeighbours(p, mode == 1 ? Stretch : 1.0, mode == 0 ? Stretch : 1.0);

    // Chains of mutual neighbours that keep within 20 degrees of the direction they started in.
    constexpr double MaxTurn = 20.0;
    constexpr std::int32_t NoReference = -1000;
    std::vector<char> visited(n, 0);
    std::vector<std::int32_t> pred(n, -1);
    ararofintM chains;
    for (std::size_t start = 0; start < n; ++start) {
        if (visited[start]) continue;
        const auto s0 = static_cast<std::int32_t>(start);
        arofintM chain{s0};
        visited[start] = 1;
        pred[start] = -1;
        std::int32_t reference = NoReference;
        // The chain grows while it is walked, so newly accepted points get their own neighbours
        // examined in turn.
        for (std::size_t pos = 0; pos < chain.size(); ++pos) {
            const std::int32_t c = chain[pos];
            for (std::int32_t s : nb[c]) {
                if (s < 0 || !isNeighbour(nb, s, c) || visited[s]) continue;
                pred[s] = c;
                bool accept;
                // The first neighbour accepted at the start point sets the direction. Its other
                // neighbours are compared with that one, and since AcuteAngle folds the angle, the
                // chain can grow to both sides of the start.
                if (c == s0) {
                    if (reference == NoReference) {
                        reference = s;
                        accept = true;
                    } else {
                        accept = AcuteAngle(p[s], p[c], p[reference]) <= MaxTurn;
                    }
                } else {
                    // Away from the start, the turn at c is measured against the step that led to
                    // c. pred[s] is written before the test, so an accepted s already has its
                    // predecessor when its own turn comes.
                    accept = AcuteAngle(p[s], p[c], p[pred[c]]) <= MaxTurn;
                }
                if (!accept) continue;
                AddUniqueIndex(chain, s);
                visited[s] = 1;
            }
        }
        chains.push_back(std::move(chain));
    }

    std::vector<ChainFit> fits;
    for (const arofintM& c : chains) fits.push_back(FitChainLine(p, c, mode));

    // Merging, pass after pass until a whole pass merges nothing.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t j = 0; j < chains.size() && !merged; ++j) {
            // Among the later chains that pass the fit test, the one that disturbs the line of
            // chain j least becomes the partner. A cost of exactly zero cannot be beaten and ends
            // the search.
            double best = Far, cost = 0.0;
            std::size_t partner = 0;
            bool found = false;
            for (std::size_t k = j + 1; k < chains.size(); ++k) {
                if (!TryMergeChains(p, chains, fits, j, k, mode, cost) || !(cost < best)) continue;
                best = cost;
                partner = k;
                found = true;
                if (cost == 0.0) break;
            }
            if (!found) continue;
            // The fit is recomputed from the enlarged chain. One merge ends the pass, because the
            // erase has shifted the later chains and the new line may accept chains that were
            // refused before.
            chains[j].insert(chains[j].end(), chains[partner].begin(), chains[partner].end());
            chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(partner));
            fits.erase(fits.begin() + static_cast<std::ptrdiff_t>(partner));
            fits[j] = FitChainLine(p, chains[j], mode);
            merged = true;
        }
    }

    // Points left outside the long chains join the chain they fit best.
    std::fill(visited.begin(), visited.end(), 0);
    // Members of chains below three points count as unplaced here. Their old chains are not
    // trimmed, but runScore and finishRun pass over chains that short.
    for (const arofintM& c : chains)
        if (c.size() >= 3)
            for (std::int32_t k : c) visited[k] = 1;
    for (std::size_t j = 0; j < n; ++j) {
        if (visited[j]) continue;
        double best = Far, cost = 0.0;
        std::size_t target = 0;
        bool found = false;
        for (std::size_t k = 0; k < chains.size(); ++k) {
            if (!TryAddPoint(p, chains, fits, k, static_cast<std::int32_t>(j), mode, cost) || !(cost < best)) continue;
            best = cost;
            target = k;
            found = true;
        }
        if (!found) continue;
        chains[target].push_back(static_cast<std::int32_t>(j));
        // Refitted at once, so the next point is tested against the line that includes this one;
        // the result therefore depends on point order.
        fits[target] = FitChainLine(p, chains[target], mode);
    }

    // By orientation, then by the mean of the fitted coordinate.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < chains.size(); ++i) {
            const ChainFit &a = fits[i], &b = fits[i + 1];
            // Strict comparisons leave equal neighbours in place, which keeps their order and lets
            // the loop end.
            if (a.orientation > b.orientation || (a.orientation == b.orientation && a.mean > b.mean)) {
                std::swap(chains[i], chains[i + 1]);
                std::swap(fits[i], fits[i + 1]);
                swapped = true;
            }
        }
    }

    run.AutoLineScore = runScore(p, chains);
    // The lines are built from the points as given, not from the shifted copy, so their ends are
    // in the caller's coordinates.
    finishRun(points, chains, run);
    return run;
}

AutoLineRun FindLinesAlternative(const std::vector<complex>& points)
{
    AutoLineRun run;
    const std::size_t n = points.size();
    if (n == 0) return run;

    // The stretched coordinate is the one along which nearest neighbours differ most.
    const Neighbours probe = nearestNeighbours(points, 1.0, 1.0);
    double sumX = 0.0, sumY = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        // A single point has no neighbour and adds nothing to either sum; on a tie y is stretched.
        const std::int32_t m = probe[j][0];
        if (m < 0) continue;
        sumX += std::fabs(points[j].re - points[m].re);
        sumY += std::fabs(points[j].im - points[m].im);
    }
    const bool stretchX = sumX > sumY;

    const complex low = lowerLeft(points);
    std::vector<complex> p = shifted(points, -(low.re - 0.1), -(low.im - 0.1));
    for (complex& q : p) (stretchX ? q.re : q.im) *= Stretch;
    // The factors are 1 because p itself has been stretched. The fits and distances below also
    // work in these stretched coordinates.
    const Neighbours nb = nearestNeighbours(p, 1.0, 1.0);

    constexpr double MaxTurn = 10.0;
    std::vector<char> visited(n, 0);
    ararofintM chains;
    for (std::size_t k0 = 0; k0 < n; ++k0) {
        if (visited[k0]) continue;
        const auto start = static_cast<std::int32_t>(k0);
        arofintM chain{start};
        visited[k0] = 1;
        for (std::size_t pos = 0; pos < chain.size(); ++pos) {
            const std::int32_t m = chain[pos];
            for (int t = 0; t < NeighbourCount; ++t) {
                const std::int32_t s = nb[m][t];
                if (s < 0) continue;
                // The nearest neighbour joins without a test. The second and third must lie within
                // MaxTurn of the direction from the first to the second chain point, measured at
                // the first point. Points already in another chain may join too, so chains can
                // overlap.
                if (t == 0 || (chain.size() > 1 && AcuteAngle(p[chain[1]], p[chain[0]], p[s]) < MaxTurn))
                    AddUniqueIndex(chain, s);
            }
        }
        const ChainMisfitResult fit = ChainMisfit(p, chain);
        // Walking backwards keeps the positions still to be tested valid after an erase. The
        // starting point can be dropped as well, but it stays marked as visited and does not start
        // another chain.
        for (std::size_t i = chain.size(); i-- > 0;) {
            if (PointLineDistance(fit.line, p[chain[i]]) < 5.0 * fit.misfit)
                visited[chain[i]] = 1;
            else
                chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // A tighter limit, 3 instead of 5 misfits, applies to points that the neighbour search did
        // not reach. The line is not refitted as they join, so their order does not affect who is
        // taken.
        for (std::size_t j = k0 + 1; j < n; ++j)
            if (PointLineDistance(fit.line, p[j]) < 3.0 * fit.misfit) {
                AddUniqueIndex(chain, static_cast<std::int32_t>(j));
                visited[j] = 1;
            }
        chains.push_back(std::move(chain));
    }

    // Largest first.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < chains.size(); ++i)
            if (chains[i].size() < chains[i + 1].size()) {
                std::swap(chains[i], chains[i + 1]);
                swapped = true;
            }
    }

    // A chain that lies along a larger one joins it.
    for (std::size_t j = 0; j < chains.size(); ++j) {
        for (bool joined = true; joined;) {
            joined = false;
            // The line is fitted anew after each join and the search restarts from the smallest
            // chain, since a chain refused earlier may now lie close enough. AddUniqueIndex drops
            // members that both chains share.
            const ChainMisfitResult fit = ChainMisfit(p, chains[j]);
            for (std::size_t k = chains.size(); k-- > j + 1;) {
                double sum = 0.0;
                for (std::int32_t q : chains[k]) sum += PointLineDistance(fit.line, p[q]);
                if (sum / static_cast<double>(chains[k].size()) > 5.0 * fit.misfit) continue;
                for (std::int32_t q : chains[k]) AddUniqueIndex(chains[j], q);
                chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(k));
                joined = true;
                break;
            }
        }
    }

    // The stretch is undone before scoring, so that the misfits are in the same units as those of
    // FindLinesByNeighbours. The remaining shift does not change distances.
    for (complex& q : p) (stretchX ? q.re : q.im) /= Stretch;
    run.AutoLineScore = runScore(p, chains);
    finishRun(points, chains, run);
    return run;
}

// Ties go to run 1, then to run 2; run 0 wins only when its score is strictly the lowest. Three
// equal scores, such as three runs without a kept chain, give 1.
int ChooseAutoLineRun(double a, double b, double d)
{
    if (b <= a && b <= d) return 1;
    if (d <= a && d <= b) return 2;
    return 0;
}

AutoLines CreateLinesAuto(const std::vector<fdata>& points)
{
    AutoLines out;
    const std::size_t n = points.size();

    // Points closer than √0.1 are one working point, represented by the earliest of them.
    std::vector<std::int32_t> representative(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        // A point that is itself represented cannot represent others, so an entry in this table
        // refers to a point that is kept in `work`. Offsets of (0.2, 0.2) give 0.08 and are
        // joined; (0.3, 0.2) gives 0.13 and is not.
        if (representative[i] >= 0) continue;
        for (std::size_t j = i + 1; j < n; ++j) {
            const double dx = points[j].x - points[i].x, dy = points[j].y - points[i].y;
            if (dx * dx + dy * dy < 0.1) representative[j] = static_cast<std::int32_t>(i);
        }
    }
    std::vector<complex> work;
    std::vector<std::int32_t> fullIndex;
    for (std::size_t i = 0; i < n; ++i)
        if (representative[i] < 0) {
            work.push_back({points[i].x, points[i].y});
            fullIndex.push_back(static_cast<std::int32_t>(i));
        }

    out.runs[0] = FindLinesByNeighbours(work, 0);
    out.runs[1] = FindLinesByNeighbours(work, 1);
    out.runs[2] = FindLinesAlternative(work);
    out.chosen = ChooseAutoLineRun(out.runs[0].AutoLineScore, out.runs[1].AutoLineScore, out.runs[2].AutoLineScore);
    const AutoLineRun& run = out.runs[static_cast<std::size_t>(out.chosen)];
    out.lines = run.lines;
    for (const arofintM& c : run.AutoLineChains) {
        arofintM full;
        // The runs number the thinned points; fullIndex turns those numbers back into positions in
        // `points`.
        for (std::int32_t k : c) full.push_back(fullIndex[k]);
        out.chains.push_back(std::move(full));
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (representative[j] < 0) continue;
        for (arofintM& c : out.chains) {
            // The search runs from the end, and base() of the hit is the position just after it,
            // so the duplicate lands directly behind its representative. With 5 standing for 4,
            // the chain 4, 9 becomes 4, 5, 9.
            const auto at = std::find(c.rbegin(), c.rend(), representative[j]);
            if (at != c.rend()) c.insert(at.base(), static_cast<std::int32_t>(j));
        }
    }

    auto xMajor = [](const arofcomplexM& l) { return std::fabs(l[0].re - l[1].re) > std::fabs(l[0].im - l[1].im); };
    // Lines running mainly along x come first, ordered by the y of their second vertex; the others
    // follow, ordered by the x of theirs. The final turning of the lines exchanges vertices, so it
    // has to wait until this sort is done.
    auto before = [&](const arofcomplexM& l, const arofcomplexM& m) {
        if (xMajor(l) != xMajor(m)) return xMajor(l);
        return xMajor(l) ? l[1].im < m[1].im : l[1].re < m[1].re;
    };
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < out.lines.size(); ++i)
            if (before(out.lines[i + 1], out.lines[i])) {
                std::swap(out.lines[i], out.lines[i + 1]);
                std::swap(out.chains[i], out.chains[i + 1]);
                swapped = true;
            }
    }
    // Each line runs toward the larger value of the coordinate it mainly runs along, as a line
    // proposed from the data does: its distances grow as the coordinate the section under it shows.
    for (arofcomplexM& l : out.lines) {
        const bool alongY = std::fabs(l[0].im - l[1].im) > std::fabs(l[0].re - l[1].re);
        if (alongY ? l[1].im < l[0].im : l[1].re < l[0].re) std::swap(l[0], l[1]);
    }
    return out;
}

// Replaces the window's lines with the result. For each line the active number (counted from 1),
// the selection and the name are set before AssignPointsToLine is called, and clearing the
// selection first keeps the points of the previous line out. Without lines the active number stays
// 0.
void ApplyAutoLines(SurveyLineWindow& window, const AutoLines& result)
{
    window.LineNodes.assign(result.lines.begin(), result.lines.end());
    window.Lines.assign(result.lines.size(), tlines3d{});
    window.ActiveLineSpin = 0;
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        window.ActiveLineSpin = static_cast<std::int32_t>(i) + 1;
        for (fdata& p : window.SurveyPoints) p.selected = 0;
        // Chain entries are positions in the point list given to CreateLinesAuto; those outside
        // the window's list are passed over.
        for (std::int32_t k : result.chains[i])
            if (k >= 0 && static_cast<std::size_t>(k) < window.SurveyPoints.size()) window.SurveyPoints[k].selected = 1;
        window.Lines[i].name = std::to_string(i + 1);
        window.AssignPointsToLine(false);
    }
}

} // namespace qv
