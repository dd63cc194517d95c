#pragma once

// The automatic search for parallel node lines along one plan axis: for every node count in a
// range, simulated annealing places the nodes between the smallest and largest electrode
// coordinate so that every electrode is near a node while few nodes are used; the best layouts get
// their end nodes refined, crowding nodes merged and nodes no electrode is nearest to dropped.
// Random: the program seeds its draw from the clock, tests pass a fixed seed or fixed values.

#include "core/arrays.h"

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace qv {

/// One uniform draw R in 0 .. 999 999 999; the search uses u = R / 1e9.
using NodeSearchDraw = std::function<std::int32_t()>;

/// A draw from a Mersenne twister seeded with `seed` (owned by the returned function).
NodeSearchDraw SeededNodeSearchDraw(std::uint64_t seed);
/// A draw seeded from the clock, for the program.
NodeSearchDraw ClockSeededNodeSearchDraw();

/// A layout: ascending node coordinates and its cost.
struct NodeLayout {
    arofdoubleM nodes;
    double cost = 0.0;
};

/// `NodeFitCost`: (N - 1) times the sum over the sorted search coordinates `coords` of the
/// distance to the nearest node, found by a scan that only moves forward through the ascending
/// `layout`. Linear in coordinates plus nodes.
double NodeFitCost(const arofdoubleM& coords, const arofdoubleM& layout);

/// The move of one node for a draw u at temperature T, as a fraction of the search range:
/// sign(u - 0.5) T ((1 + 1/T)^|2u - 1| - 1). A draw of exactly 0.5 does not move the node.
double AnnealStep(double u, double temperature);

/// The acceptance rule of a candidate whose cost is `delta` above the current one: always when
/// delta <= 0, else when exp(-min(50, delta/T)) > 0.1, that is delta/T < ln 10.
bool AcceptCandidate(double delta, double temperature);

/// `AnnealNodes`: `outer` x `inner` steps from N evenly spaced nodes on [lo, hi] (ends fixed),
/// cooling T by exp(-k^(1/N)) after outer step k. Returns the best layout met.
NodeLayout AnnealNodes(const arofdoubleM& coords, int outer, int inner, int n, double lo, double hi,
                       const NodeSearchDraw& draw);

/// `AnnealEndNodes`: the same schedule moving only the two end nodes of `start` (the first within
/// [lo, next node), the last within (previous node, hi]). Returns the best layout met.
NodeLayout AnnealEndNodes(const arofdoubleM& coords, int outer, int inner, double lo, double hi,
                          const arofdoubleM& start, const NodeSearchDraw& draw);

/// Merges crowding nodes of an ascending layout (a gap under a fifth of its neighbouring gaps),
/// rescanning after every merge, until no gap qualifies or one node is left.
void MergeCrowdingNodes(arofdoubleM& layout);

/// Keeps only the nodes that are the nearest node (first on ties) of at least one coordinate.
void DropUnusedNodes(const arofdoubleM& coords, arofdoubleM& layout);

/// Index of the node of `layout` nearest to `t` (the first on ties); -1 for an empty layout.
std::int32_t NearestNode(const arofdoubleM& layout, double t);

/// Progress after each node count: finished counts and the total. May be called from a worker.
using NodeSearchProgress = std::function<void(int done, int total)>;

/// `SearchGrids`: the common steps on the electrode coordinates `coords` (any order) for node
/// counts minN .. maxN (minN at least 2): anneal each, keep the `keep` cheapest (stable order),
/// refine their ends, merge and prune. The kept layouts, best first; empty without coordinates.
std::vector<arofdoubleM> SearchGrids(arofdoubleM coords, int minN, int maxN, int keep, const NodeSearchDraw& draw,
                                     const NodeSearchProgress& progress = {});

/// `SearchLineNodes` without its editor: the line index (nearest node of the best layout) of each
/// of `coords`, in their order. Every index 0 .. n-1 of the result is used.
arofintM SearchLineNodes(const arofdoubleM& coords, int minN, int maxN, int keep, const NodeSearchDraw& draw,
                         const NodeSearchProgress& progress = {});

} // namespace qv
