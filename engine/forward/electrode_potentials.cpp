/*
 * Turns an electrode's node and weight pairs into a solver right-hand side, and a solved nodal
 * field back into potentials at electrodes and then into data values. Around an electrode, the
 * field on the window's fixed nodes drives a small local system, whose solution is written back
 * over the free nodes. Receiver potentials are then read from that field, either through a
 * distance-compensated average or, for a smooth secondary field, as closed-form primary plus plain
 * interpolation. The response step comes last and works from contributions already stored on the
 * data.
 */
#include "engine/forward/electrode_potentials.h"

#include "engine/forward/layered_primary.h"

#include "common/no_value.h"
#include "engine/forward/source_terms.h"

#include <algorithm>
#include <cmath>

namespace qv::engine {

namespace {

// A pair keeps the node number in `re` and the weight in `im`; rounding before the cast stops a
// value just below an integer from being truncated to the previous node.
std::int32_t nodeOf(const complex& pair) { return static_cast<std::int32_t>(std::nearbyint(pair.re)); }

// Index of `offset` in the ascending window offsets (short list).
std::int64_t offsetRow(const elecdrec& w, std::int32_t offset) {
    const auto it = std::lower_bound(w.Offsets.begin(), w.Offsets.end(), offset);
    return it != w.Offsets.end() && *it == offset ? it - w.Offsets.begin() : -1;
}

} // namespace

// With nodes 5, 6 and 12 the direct solver gets 4. An empty node list leaves the vector at zero
// and gives NodeCount - 1. Weights are assigned, not added, so a node listed twice keeps its last
// weight.
std::int32_t BuildSourceVector(const EngineState& s, std::int32_t electrode, float* field) {
    std::fill(field, field + s.NodeCount, 0.0f);
    const elec& el = s.EngineElectrodes[static_cast<std::size_t>(electrode)];
    std::int32_t smallest = s.NodeCount;
    for (const complex& pair : el.NodeWeights) {
        const std::int32_t node = nodeOf(pair);
        field[node] = s.IterativeSolver ? static_cast<float>(pair.im * s.DiagonalScale[static_cast<std::size_t>(node)])
                                        : static_cast<float>(pair.im);
        smallest = std::min(smallest, node);
    }
    return s.IterativeSolver ? 10000000 : smallest - 1;
}

void BuildWindowSystem(const EngineState& s, const ElementConductivities& c, const elecdrec& window, const float* field,
                       float* rows, float* rhs) {
    const std::int64_t n = window.LocalSize;
    std::fill(rhs, rhs + n, 0.0f);
    std::fill(rows, rows + n * static_cast<std::int64_t>(window.Offsets.size()), 0.0f);
    for (const dpelem& de : window.WindowElements) {
        // Own-matrix elements carry their global element as -1 - index.
        const std::int32_t global = de.GlobalElement >= 0 ? de.GlobalElement : -1 - de.GlobalElement;
        const double sigma = c.sigma[static_cast<std::size_t>(global)];
        // The matrices are stored without conductivity, so one grid matrix serves whatever sigma
        // the pass gives its element.
        const float* K = de.GlobalElement >= 0 ? s.GridElements[static_cast<std::size_t>(global)].Matrix.data()
                                               : de.OwnMatrix.data();
        for (int r = 0; r < 8; ++r) {
            const dpnode& nr = window.WindowNodes[static_cast<std::size_t>(de.Corners[r])];
            const std::int32_t lr = nr.LocalIndex;
            // A node with a fixed value has no equation of its own; it only contributes as a
            // column below.
            if (lr == -1) continue;
            for (int col = 0; col < 8; ++col) {
                const dpnode& nc = window.WindowNodes[static_cast<std::size_t>(de.Corners[col])];
                const double a = static_cast<double>(K[r * 8 + col]) * sigma;
                if (nc.LocalIndex == -1) {
                    // The known product moves across the equals sign: a = -0.5 with a field value
                    // of 2 adds 1 to the right-hand side. Such a node needs a valid global number,
                    // because the field is indexed with it.
                    rhs[lr] = static_cast<float>(rhs[lr] - static_cast<double>(field[nc.Node]) * a);
                } else {
                    // With n = 100, row 7 and column 10 have offset 3; if that is at position 2 of
                    // `Offsets`, the entry is 2 * 100 + 7 = 207. Both orders of a pair are
                    // visited, so `Offsets` must hold negative differences as well as positive
                    // ones.
                    float& entry = rows[offsetRow(window, nc.LocalIndex - lr) * n + lr];
                    entry = static_cast<float>(a + entry);
                }
            }
        }
    }
    const std::int32_t centre = window.WindowNodes[static_cast<std::size_t>(window.CentrePosition)].LocalIndex;
    if (centre >= 0) rhs[centre] = rhs[centre] + 1.0f;
}

// Fixed nodes stay untouched, so the copied values remain consistent with the boundary values the
// window system was built from.
void CopyWindowSolution(const elecdrec& window, float* field, const float* solution) {
    for (const dpnode& node : window.WindowNodes)
        if (node.Node >= 0 && node.LocalIndex != -1) field[node.Node] = solution[node.LocalIndex];
}

double ElectrodeDistance(const EngineState& s, std::int32_t e, std::int32_t m) {
    const elec& a = s.EngineElectrodes[static_cast<std::size_t>(e)];
    const elec& b = s.EngineElectrodes[static_cast<std::size_t>(m)];
    const double dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Depth - b.Depth;
    // The floor keeps the later divisions finite when both electrodes coincide.
    return std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.01);
}

double ElectrodeNodeDistance(const EngineState& s, std::int32_t e, std::int32_t node) {
    const elec& a = s.EngineElectrodes[static_cast<std::size_t>(e)];
    const nopo& p = s.NodePoints[static_cast<std::size_t>(node)];
    const double dx = a.X - p.x, dy = a.Y - p.y, dz = a.Depth - p.depth;
    return std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.01);
}

float ElectrodeNodeValue(const EngineState& s, std::int32_t m, std::size_t k, const float* field) {
    return field[nodeOf(s.EngineElectrodes[static_cast<std::size_t>(m)].NodeWeights[k])];
}

double ElectrodePotential(const EngineState& s, std::int32_t e, std::int32_t m, const float* field) {
    const arofcomplexM& nodes = s.EngineElectrodes[static_cast<std::size_t>(m)].NodeWeights;
    const std::size_t K = nodes.size();
    if (K == 0) return 0.0; // an electrode outside the grid receives nothing
    if (K == 1) return ElectrodeNodeValue(s, m, 0, field);
    // A first value of 0 gets sign +1 here, but the loop then clears `sameSign`, so the logarithm
    // below never sees a zero.
    const double s0 = ElectrodeNodeValue(s, m, 0, field) >= 0.0f ? 1.0 : -1.0;
    bool sameSign = true;
    double M = 1e-4;
    for (std::size_t k = 0; k < K; ++k) {
        const double v = ElectrodeNodeValue(s, m, k, field);
        if (v == 0.0 || (v > 0.0 ? 1.0 : -1.0) != s0) sameSign = false;
        M = std::max(M, std::fabs(v));
    }
    const double distance = ElectrodeDistance(s, e, m);
    if (sameSign) {
        // A field ~ c/r has r v = c at every node: the weighted geometric mean keeps c exactly.
        double S = 0.0;
        // Multiplying by `s0` makes the argument positive. Values 2 and 0.5 at distances 1 and 4
        // with weights 0.5 both give a product of 2, so S = ln 2 and a receiver at distance 2 gets
        // 1. The weights must sum to 1 for this to hold.
        for (std::size_t k = 0; k < K; ++k)
            S += nodes[k].im * std::log(ElectrodeNodeDistance(s, e, nodeOf(nodes[k])) * ElectrodeNodeValue(s, m, k, field) * s0);
        return s0 * std::exp(S) / distance;
    }
    // `M` starts at 1e-4, so c stays positive even when the node values are all 0.
    const double c = M / 2.0;
    double S = 0.0;
    for (std::size_t k = 0; k < K; ++k) {
        const double x = ElectrodeNodeDistance(s, e, nodeOf(nodes[k])) * ElectrodeNodeValue(s, m, k, field);
        // The signed logarithm accepts zeros and mixed signs while damping large products.
        // Products of 9c and 0 with weights 0.5 give y = 1 and 0, so S = 0.5, and the inverse
        // below returns about 2.16c before the division by distance.
        const double y = c == NoValue ? x / 10.0 : (x < 0.0 ? -1.0 : 1.0) * std::log10(1.0 + std::fabs(x) / c);
        S += nodes[k].im * y;
    }
    if (c == NoValue) return S * 10.0 / distance;
    return (S < 0.0 ? -1.0 : 1.0) * (std::pow(10.0, std::fabs(S)) - 1.0) * c / distance;
}

// Reads `Conductivity0`, and `ImageDepth` for a buried electrode, so the source term of e must
// have been computed first.
double PrimaryPotentialAt(const EngineState& s, std::int32_t e, std::int32_t m) {
    const elec& a = s.EngineElectrodes[static_cast<std::size_t>(e)];
    const elec& b = s.EngineElectrodes[static_cast<std::size_t>(m)];
    const double c = 1.0 / (a.Conductivity0 * a.SolidAngle);
    const double r = ElectrodeDistance(s, e, m);
    if (!a.Buried && a.LayerThickness > 0.0) {
        const LayeredGround g = MakeLayeredGround(a.LayerThickness, a.LayerReflection);
        // A receiver above the source electrode is treated as level with it.
        const double z = std::max(b.Depth - a.Depth, 0.0);
        return c * (DirectFactor(g, z) / r + ImageSum(g, std::hypot(a.X - b.X, a.Y - b.Y), z));
    }
    if (!a.Buried) return c / r;
    const double dx = a.X - b.X, dy = a.Y - b.Y, dz = a.ImageDepth - b.Depth;
    const double image = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.01);
    // With c = 10, r = 1 and an image distance of 5 this gives 5 * 1.2 = 6. When the image
    // coincides with the source, it reduces to c / r.
    return 0.5 * c * (1.0 / r + 1.0 / image);
}

double InterpolatedPotential(const EngineState& s, std::int32_t m, const float* field) {
    double v = 0.0;
    for (const complex& pair : s.EngineElectrodes[static_cast<std::size_t>(m)].NodeWeights)
        v += pair.im * static_cast<double>(field[nodeOf(pair)]);
    return v;
}

// The pass with `DataKind` 0 must come first, because the other branch compares against the
// `Response` it stored.
void ComputeDataResponses(EngineState& s) {
    for (Source& src : s.EngineSources)
        for (datrec& d : src.Data) {
            double response = 0.0;
            // An index of -1 means the source lacks that electrode; its contribution may hold an
            // old value and is left out.
            if (src.A != -1) response += d.ContributionA;
            if (src.B != -1) response += d.ContributionB;
            if (s.DataKind == 0) {
                if (s.JobMode == 1 && !s.SignedData && response == 0.0) response = 1e-6;
                d.Response = response;
                // A geometric factor of -50 and a response of 0.2 give 10; a factor of 0 counts as
                // 0.01. The result is never negative.
                d.Apparent = std::fabs(std::max(std::fabs(d.GeometricFactor), 0.01) * response);
            } else {
                d.IpResponse = response;
                // Percentage of the response missing from the earlier one: 1.25 against a stored
                // 1.0 gives 20. A zero response yields 0 instead of a division by zero.
                d.Chargeability = response == 0.0 ? 0.0 : (response - d.Response) / response * 100.0;
            }
        }
}

} // namespace qv::engine
