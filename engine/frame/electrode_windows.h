#pragma once

// Singularity-removal windows of the total scheme: around every electrode that lies on a node, a
// sub-grid of +-L nodes with its own numbering of free nodes and, for the eight elements touching
// the electrode node, element matrices whose trial functions carry the 1/r behaviour of the
// potential (N_u r_u / R). `PrepareElectrodeWindows` is declared with the other set-up steps; it
// builds the windows as worker task 8.

#include "engine/frame/hex_grid.h"

#include <vector>

namespace qv::engine {

/// One integration rule on [0, 1]: points and weights.
struct GradedRule {
    std::vector<double> points;
    std::vector<double> weights;
};

/// Composite 4-point Gauss rule for an element edge of length h: 4 points below 1 m (and for a
/// zero edge), 12 above 10^1.5 m, else 8; graded towards t = 0 when the electrode corner lies at
/// the axis's -1 end (`electrodeAtStart`), else towards t = 1.
GradedRule SelectGradedRule(double h, bool electrodeAtStart);

/// The 8x8 matrix (row = test corner, column = trial corner; not symmetric) of an element whose
/// corner c lies on the electrode at P0, with trial functions N_u r_u / R, r_u and R the distances
/// to P0 regularised by epsilon (added to the squared distance).
std::array<std::array<double, 8>, 8> WindowElementMatrix(const std::array<Point3, 8>& X, int c, const Point3& P0,
                                                         double epsilon);

/// Builds one window whose `CentreNode` is set, with half-size L. Writes only `window`.
void SolveElectrodeWindow(const EngineState& s, elecdrec& window, std::int32_t L);

} // namespace qv::engine
