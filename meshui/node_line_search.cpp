/*
 * Finds node positions along one axis that lie close to a set of coordinates, by simulated
 * annealing. SearchGrids anneals one layout per node count, keeps the cheapest, refines their end
 * nodes, then merges crowded nodes and drops unused ones; SearchLineNodes assigns each coordinate
 * to a node of the first result. The cost function walks both lists in step, so coordinates and
 * layouts must reach it in ascending order. All randomness comes from the draw function passed in,
 * so a seeded one makes a run repeatable.
 */
#include "meshui/node_line_search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace qv {

namespace {

// A draw that cannot land inside its interval (coinciding neighbours, a range of zero width) is
// given up after this many tries and the node stays where it was.
constexpr int kMaxRedraws = 1000;

// Expects draws from 0 to 999'999'999, which gives values from 0 up to but not including 1;
// 500'000'000 gives 0.5.
double uniform(const NodeSearchDraw& draw) { return draw() / 1e9; }

// The temperature after outer step k; kept above the smallest normal double so that 1/T stays finite.
double cooled(double t, int k, int n) {
    // The factor applies to the previous temperature, so the cooling accumulates. For n = 2 it is
    // exp(-1) after step 1 and exp(-1.41) after step 2, taking 1 to 0.368 and then to 0.089. More
    // nodes cool more slowly.
    return std::max(t * std::exp(-std::pow(static_cast<double>(k), 1.0 / n)), std::numeric_limits<double>::min());
}

} // namespace

// One annealing step's verdict on candidate q: kept when it is the best met, and taken as the
// current layout s (cost es) when accepted.
static void weigh(const arofdoubleM& coords, arofdoubleM& q, double t, NodeLayout& best, arofdoubleM& s, double& es) {
    const double eq = NodeFitCost(coords, q);
    if (eq < best.cost) {
        // Copied before the swap below, which leaves the former layout in q. Callers therefore
        // refill q before each step.
        best.nodes = q;
        best.cost = eq;
    }
    if (AcceptCandidate(eq - es, t)) {
        s.swap(q);
        es = eq;
    }
}

NodeSearchDraw SeededNodeSearchDraw(std::uint64_t seed) {
    // The engine is shared, so copies of the returned function continue one sequence instead of
    // each repeating it.
    auto engine = std::make_shared<std::mt19937_64>(seed);
    return [engine] {
        std::uniform_int_distribution<std::int32_t> d(0, 999'999'999);
        return d(*engine);
    };
}

NodeSearchDraw ClockSeededNodeSearchDraw() {
    // Two clocks are mixed into the seed, so separate runs normally draw different sequences.
    return SeededNodeSearchDraw(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

// Sums each coordinate's distance to its nearest node and multiplies by n - 1, so extra nodes must
// pay for themselves. Coordinates 0, 1, 5, 10 with nodes 0, 5, 10 give a sum of 1 and a cost of 2.
// A layout with one node or none costs 0.
double NodeFitCost(const arofdoubleM& coords, const arofdoubleM& layout) {
    const std::size_t n = layout.size();
    if (n == 0) return 0.0;
    const double* node = layout.data();
    // j is not reset between coordinates: with both lists ascending, the nearest node never moves
    // back, and one pass over each list is enough.
    std::size_t j = 0;
    double sum = 0.0;
    for (const double t : coords) {
        double best = std::fabs(t - node[j]);
        while (j + 1 < n) {
            const double d = std::fabs(t - node[j + 1]);
            if (!(d < best)) break;
            best = d;
            ++j;
        }
        sum += best;
    }
    return static_cast<double>(n - 1) * sum;
}

// Maps u in 0..1 to a signed step within -1..1, with 0.5 giving no move. Low temperatures favour
// short steps: u = 0.75 gives 0.414 at temperature 1 but about 0.09 at 0.01, while u = 0 still
// gives -1.
double AnnealStep(double u, double temperature) {
    const double s = u > 0.5 ? 1.0 : (u < 0.5 ? -1.0 : 0.0);
    if (s == 0.0) return 0.0;
    return s * temperature * (std::pow(1.0 + 1.0 / temperature, std::fabs(2.0 * u - 1.0)) - 1.0);
}

bool AcceptCandidate(double delta, double temperature) {
    if (delta <= 0.0) return true;
    // exp(-min(50, delta/T)) > 0.1 compared in the exponent, where the boundary is exact.
    static const double ln10 = std::log(10.0);
    return delta / temperature < ln10;
}

NodeLayout AnnealNodes(const arofdoubleM& coords, int outer, int inner, int n, double lo, double hi,
                       const NodeSearchDraw& draw) {
    // At least two nodes, since the even start layout divides by n - 1. For 0 to 10 and n = 5 it
    // is 0, 2.5, 5, 7.5, 10.
    n = std::max(n, 2);
    arofdoubleM s(static_cast<std::size_t>(n)), q(s.size());
    for (int k = 0; k < n; ++k) s[static_cast<std::size_t>(k)] = lo + (hi - lo) * k / (n - 1);
    double es = NodeFitCost(coords, s);
    NodeLayout best{s, es};
    double t = 1.0;
    const double range = hi - lo;
    for (int k = 1; k <= outer; ++k) {
        for (int step = 0; step < inner; ++step) {
            // The end nodes are carried over unmoved; only the inner ones are drawn here.
            q.front() = s.front();
            q.back() = s.back();
            for (int m = 1; m + 1 < n; ++m) {
                const double sm = s[static_cast<std::size_t>(m)];
                double qm = sm;
                for (int tries = 0; tries < kMaxRedraws; ++tries) {
                    const double c = sm + range * AnnealStep(uniform(draw), t);
                    if (c >= lo && c <= hi) {
                        qm = c;
                        break;
                    }
                }
                q[static_cast<std::size_t>(m)] = qm;
            }
            // Inner nodes may jump past each other, and NodeFitCost needs them in order again.
            std::sort(q.begin(), q.end());
            weigh(coords, q, t, best, s, es);
        }
        t = cooled(t, k, n);
    }
    return best;
}

NodeLayout AnnealEndNodes(const arofdoubleM& coords, int outer, int inner, double lo, double hi,
                          const arofdoubleM& start, const NodeSearchDraw& draw) {
    arofdoubleM s = start, q = start;
    const std::size_t n = s.size();
    double es = NodeFitCost(coords, s);
    NodeLayout best{s, es};
    // The limits below read s[1] and s[n - 2], so a shorter layout is returned as it came.
    if (n < 2) return best;
    double t = 1.0;
    const double range = hi - lo;
    // One end node moved by fresh draws until it lies in its interval (or kept).
    auto move = [&](double from, auto inside) {
        for (int tries = 0; tries < kMaxRedraws; ++tries) {
            const double c = from + range * AnnealStep(uniform(draw), t);
            if (inside(c)) return c;
        }
        return from;
    };
    for (int k = 1; k <= outer; ++k) {
        for (int step = 0; step < inner; ++step) {
            q = s;
            // Each end may move only between the outer limit and its inner neighbour. With three
            // or more nodes this keeps the layout ascending without a sort.
            q.front() = move(s.front(), [&](double c) { return c >= lo && c < s[1]; });
            q.back() = move(s.back(), [&](double c) { return c > s[n - 2] && c <= hi; });
            weigh(coords, q, t, best, s, es);
        }
        t = cooled(t, k, static_cast<int>(n));
    }
    return best;
}

void MergeCrowdingNodes(arofdoubleM& s) {
    // One pair is merged per pass, then the scan restarts, because the gaps around the merged node
    // have changed.
    for (;;) {
        const std::size_t n = s.size();
        if (n < 2) return;
        bool merged = false;
        for (std::size_t j = 0; j + 1 < n && !merged; ++j) {
            const double g = std::fabs(s[j] - s[j + 1]);
            double at = 0.0;
            // Two remaining nodes become one at s[0], whatever their distance.
            if (n == 2) {
                at = s[0];
                merged = true;
            } else if (j == 0) {
                // An end pair merges when its gap is under a fifth of the span to the next node,
                // and the end position survives: 0, 1, 10, 20 becomes 0, 10, 20.
                merged = g / std::fabs(s[0] - s[2]) < 0.2;
                at = s[0];
            } else if (j == n - 2) {
                merged = g / std::fabs(s[j - 1] - s[j + 1]) < 0.2;
                at = s[n - 1];
            } else {
                // An inner pair must be close compared with the spans on both sides and meets in
                // the middle: 0, 10, 11, 20 becomes 0, 10.5, 20.
                merged = g / std::fabs(s[j] - s[j + 2]) < 0.2 && g / std::fabs(s[j - 1] - s[j + 1]) < 0.2;
                at = (s[j] + s[j + 1]) / 2.0;
            }
            if (merged) {
                s[j] = at;
                s.erase(s.begin() + static_cast<std::ptrdiff_t>(j) + 1);
            }
        }
        if (!merged) return;
    }
}

std::int32_t NearestNode(const arofdoubleM& layout, double t) {
    std::int32_t best = -1;
    double bestD = 0.0;
    for (std::size_t k = 0; k < layout.size(); ++k) {
        const double d = std::fabs(t - layout[k]);
        // The strict comparison gives a tie to the lower index: 5 between nodes 0 and 10 yields
        // node 0. An empty layout yields -1.
        if (best < 0 || d < bestD) {
            best = static_cast<std::int32_t>(k);
            bestD = d;
        }
    }
    return best;
}

// Removes only nodes that are nearest to no coordinate, so each coordinate keeps the node it had.
// NearestNode also makes the final assignment, so both agree on ties.
void DropUnusedNodes(const arofdoubleM& coords, arofdoubleM& layout) {
    std::vector<char> used(layout.size(), 0);
    for (const double t : coords) {
        const std::int32_t k = NearestNode(layout, t);
        if (k >= 0) used[static_cast<std::size_t>(k)] = 1;
    }
    arofdoubleM kept;
    for (std::size_t k = 0; k < layout.size(); ++k)
        if (used[k]) kept.push_back(layout[k]);
    layout.swap(kept);
}

std::vector<arofdoubleM> SearchGrids(arofdoubleM coords, int minN, int maxN, int keep, const NodeSearchDraw& draw,
                                     const NodeSearchProgress& progress) {
    if (coords.empty()) return {};
    // coords is a copy, so sorting it leaves the caller's order alone.
    std::sort(coords.begin(), coords.end());
    const double lo = coords.front(), hi = coords.back();
    minN = std::max(minN, 2);
    maxN = std::max(maxN, minN);
    std::vector<NodeLayout> layouts;
    const int total = maxN - minN + 1;
    for (int n = minN; n <= maxN; ++n) {
        // Every node count runs 100 temperatures with at most 30 candidates each; n = 12 tries
        // 1200 layouts. Progress covers this stage only, not the refinement below.
        layouts.push_back(AnnealNodes(coords, 100, std::min(30, n), n, lo, hi, draw));
        if (progress) progress(n - minN + 1, total);
    }
    // Being stable, the sort puts the layout with fewer nodes first when costs are equal.
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](const NodeLayout& a, const NodeLayout& b) { return a.cost < b.cost; });
    layouts.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max(keep, 0)), layouts.size()));
    std::vector<arofdoubleM> result;
    for (const NodeLayout& layout : layouts) {
        // Results stay in the order of the first stage's cost, even if refinement changes the
        // ranking. Merging and dropping can leave fewer than minN nodes.
        arofdoubleM nodes = AnnealEndNodes(coords, 50, 20, lo, hi, layout.nodes, draw).nodes;
        std::sort(nodes.begin(), nodes.end());
        MergeCrowdingNodes(nodes);
        DropUnusedNodes(coords, nodes);
        result.push_back(std::move(nodes));
    }
    return result;
}

arofintM SearchLineNodes(const arofdoubleM& coords, int minN, int maxN, int keep, const NodeSearchDraw& draw,
                         const NodeSearchProgress& progress) {
    const std::vector<arofdoubleM> layouts = SearchGrids(coords, minN, maxN, keep, draw, progress);
    // Entries follow the caller's order of coords, and stay at -1 when no layout comes back, as
    // with keep at 0.
    arofintM lines(coords.size(), -1);
    if (layouts.empty()) return lines;
    for (std::size_t k = 0; k < coords.size(); ++k) lines[k] = NearestNode(layouts.front(), coords[k]);
    return lines;
}

} // namespace qv
