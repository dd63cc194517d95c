#include "engine/forward/source_terms.h"

#include "engine/forward/layered_primary.h"
#include "engine/forward/primary_integrals.h"
#include "engine/forward/system_assembly.h"
#include "engine/frame/hex_grid.h"
#include "engine/frame/kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::engine {

namespace {

// Corners (indices into the face's k0..k3) of the four triangles of a surface face: both
// diagonal splits, so every face is integrated twice.
constexpr int kTriangleCorners[4][3] = {{0, 1, 3}, {1, 2, 3}, {0, 1, 2}, {2, 3, 0}};

// One point source of the surface term with its factor.
struct SurfacePass {
    double q[3];
    double f;
};

double backgroundConductivity(const EngineState& s, const ElementConductivities& c, const elec& el) {
    double sum = 0.0;
    int count = 0;
    for (std::int32_t e : el.Elements) {
        if (s.GridElements[static_cast<std::size_t>(e)].Size == 0.0) continue;
        sum += c.sigma[static_cast<std::size_t>(e)];
        ++count;
    }
    if (count == 0) return 1.0;
    const double mean = sum / count;
    return mean == 0.0 ? 1.0 : mean;
}

// Entries 0 .. n-1 of v times a: the 8-wide kernel on the leading multiple of 8, then the rest.
void scaleVector(float* v, std::int64_t n, float a) {
    const std::int64_t blocks = n - n % 8;
    if (blocks > 0) ScaleVecAVX(blocks, v, a);
    for (std::int64_t i = blocks; i < n; ++i) v[i] = v[i] * a;
}

// The depth below the electrode of node level k of a flat grid.
double levelDepth(const EngineState& s, const elec& el, std::int32_t k) {
    const float3d& p = s.NodeGrid[0][0][static_cast<std::size_t>(k)];
    return static_cast<double>(s.NodePoints[static_cast<std::size_t>(p.node)].depth) - el.Depth;
}

// Whether the ground under an electrode on a flat surface is two layers as far as its field reaches
// at each depth: going down level by level, every element within three times the level's depth
// (and at least two of the source's cells) of the electrode has the conductivity of the source's
// own elements, down to a level whose elements share one other conductivity. A level that is
// neither (a contact, a block, a gradient) leaves the ground uniform: what is not a layer is better
// left to the secondary field whole. Sets the electrode's layer record (thickness 0: uniform).
void detectLayers(const EngineState& s, const ElementConductivities& c, elec& el, double sigma0) {
    el.LayerThickness = 0.0;
    el.LayerReflection = 0.0;
    el.LayerConductivity = 0.0;
    if (el.Buried || !s.FlatSurface || std::fabs(el.SolidAngle - 2.0 * 3.14159265358979323846) > 1e-6) return;
    if (s.NodeCountZ < 2 || s.NodeGrid.empty() || !(sigma0 > 0.0)) return;
    double cell = 0.0;
    for (std::int32_t e : el.Elements) {
        const element& ge = s.GridElements[static_cast<std::size_t>(e)];
        if (ge.Size == 0.0) continue;
        const double v = c.sigma[static_cast<std::size_t>(e)];
        if (std::fabs(v - sigma0) > 1e-6 * sigma0) return;
        const nopo& first = s.NodePoints[static_cast<std::size_t>(ge.Nodes[0])];
        float lo[2] = {first.x, first.y}, hi[2] = {first.x, first.y};
        for (std::int32_t node : ge.Nodes) {
            const nopo& p = s.NodePoints[static_cast<std::size_t>(node)];
            lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
            lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
        }
        cell = std::max({cell, static_cast<double>(hi[0] - lo[0]), static_cast<double>(hi[1] - lo[1])});
    }
    const std::int32_t levels = s.NodeCountZ - 1;
    thread_local std::vector<double> low, high, sum;
    thread_local std::vector<std::int32_t> count;
    low.assign(static_cast<std::size_t>(levels), std::numeric_limits<double>::max());
    high.assign(static_cast<std::size_t>(levels), -std::numeric_limits<double>::max());
    sum.assign(static_cast<std::size_t>(levels), 0.0);
    count.assign(static_cast<std::size_t>(levels), 0);
    for (std::size_t e = 0; e < s.GridElements.size(); ++e) {
        if (!c.live[e]) continue;
        const element& ge = s.GridElements[e];
        const std::int32_t k = ge.Position[2];
        if (k < 0 || k >= levels) return;
        double x = 0.0, y = 0.0;
        for (std::int32_t node : ge.Nodes) {
            const nopo& p = s.NodePoints[static_cast<std::size_t>(node)];
            x += p.x;
            y += p.y;
        }
        const double dx = x * 0.125 - el.X, dy = y * 0.125 - el.Y;
        const double reach = std::max(3.0 * levelDepth(s, el, k + 1), 2.0 * cell);
        if (dx * dx + dy * dy > reach * reach) continue;
        const double v = c.sigma[e];
        const auto K = static_cast<std::size_t>(k);
        low[K] = std::min(low[K], v);
        high[K] = std::max(high[K], v);
        sum[K] += v;
        ++count[K];
    }
    for (std::int32_t k = 0; k < levels; ++k) {
        const auto K = static_cast<std::size_t>(k);
        if (count[K] == 0) return;
        if (low[K] >= sigma0 * (1.0 - 1e-2) && high[K] <= sigma0 * (1.0 + 1e-2)) continue;
        const double top = levelDepth(s, el, k);
        if (k == 0 || !(top > 0.0) || !(low[K] > 0.0) || high[K] > low[K] * (1.0 + 2e-2)) return;
        const double sigma2 = sum[K] / count[K];
        const LayeredGround g = MakeLayeredGround(top, (sigma0 - sigma2) / (sigma0 + sigma2));
        if (!(g.Thickness > 0.0)) return;
        el.LayerThickness = g.Thickness;
        el.LayerReflection = g.Reflection;
        // The background below the top layer is the one the (clamped) reflection factor describes.
        el.LayerConductivity = sigma0 * (1.0 - g.Reflection) / (1.0 + g.Reflection);
        return;
    }
}

// phi += the image sums of the electrode's layered ground (before the factor 1/(sigma0 Omega)),
// with the direct term below the top layer taken 1 + k times.
void addImages(const EngineState& s, const elec& el, float* phi) {
    const LayeredGround g = MakeLayeredGround(el.LayerThickness, el.LayerReflection);
    const auto NX = s.NodeGrid.size(), NY = s.NodeGrid[0].size(), NZ = s.NodeGrid[0][0].size();
    thread_local std::vector<double> depth;
    thread_local ImageTable table;
    depth.resize(NZ);
    for (std::size_t k = 0; k < NZ; ++k) depth[k] = std::max(levelDepth(s, el, static_cast<std::int32_t>(k)), 0.0);
    double rMax = 0.0;
    for (std::size_t i : {std::size_t{0}, NX - 1})
        for (std::size_t j : {std::size_t{0}, NY - 1}) {
            const nopo& p = s.NodePoints[static_cast<std::size_t>(s.NodeGrid[i][j][0].node)];
            rMax = std::max(rMax, std::hypot(p.x - el.X, p.y - el.Y));
        }
    table.Build(g, depth.data(), NZ, rMax);
    const double tolerance = 1e-4 * g.Thickness, k1 = 1.0 + g.Reflection;
    for (std::size_t i = 0; i < NX; ++i)
        for (std::size_t j = 0; j < NY; ++j)
            for (std::size_t k = 0; k < NZ; ++k) {
                const auto node = static_cast<std::size_t>(s.NodeGrid[i][j][k].node);
                const nopo& p = s.NodePoints[node];
                const double r = std::hypot(p.x - el.X, p.y - el.Y), z = p.depth - el.Depth;
                // A node off its level's depth is summed where it is.
                const double images = std::fabs(z - depth[k]) > tolerance || r > rMax ? ImageSum(g, r, std::max(z, 0.0))
                                                                                     : table.At(k, r);
                const double direct = z > g.Thickness ? k1 * phi[node] : phi[node];
                phi[node] = static_cast<float>(direct + images);
            }
}

void primaryPotential(EngineState& s, const ElementConductivities& c, std::int32_t electrode, float* phi) {
    elec& el = s.EngineElectrodes[static_cast<std::size_t>(electrode)];
    alignas(16) float source[12] = {static_cast<float>(el.X), static_cast<float>(el.Y), static_cast<float>(el.Depth), 0.0f};

    std::int32_t g = -1;
    for (const complex& pair : el.NodeWeights)
        if (pair.im > 0.75) {
            g = static_cast<std::int32_t>(std::nearbyint(pair.re));
            break;
        }

    double imageDepth = 0.0;
    if (el.Buried) {
        const float below = static_cast<float>(el.Depth - el.SurfaceDepth);
        imageDepth = el.SurfaceDepth - (below > 0.0f ? static_cast<double>(below) : 0.0);
    }
    el.ImageDepth = imageDepth;

    const double sigma0 = backgroundConductivity(s, c, el);
    detectLayers(s, c, el, sigma0);

    const std::int64_t N = s.NodeCount;
    const float* points = &s.NodePoints[0].x;
    if (!el.Buried) {
        InvDistancesAVX(N, points, source, phi);
        if (el.LayerThickness > 0.0) addImages(s, el, phi);
    } else {
        // Source, image point and the factor 0.5 in all four lanes.
        source[4] = source[0];
        source[5] = source[1];
        source[6] = static_cast<float>(imageDepth);
        source[7] = 0.0f;
        for (int l = 8; l < 12; ++l) source[l] = 0.5f;
        InvDistancesImageAVX(N, points, source, phi);
    }

    // The inverse distance is infinite at the source node and huge right around it; those nodes
    // take a value just above the largest regular one of the source's elements.
    if (g >= 0) {
        double m = 0.0;
        for (std::int32_t e : el.Elements) {
            const element& ge = s.GridElements[static_cast<std::size_t>(e)];
            if (ge.Size < 1e-6) continue;
            for (std::int32_t node : ge.Nodes) {
                if (node == g) continue;
                const float v = phi[node];
                if (std::isinf(v) || std::fabs(v) > 100.0f) continue;
                m = std::max(m, static_cast<double>(v));
            }
        }
        const float repaired = static_cast<float>(1.2 * m);
        const std::int64_t lo = std::max<std::int64_t>(0, g - 20), hi = std::min<std::int64_t>(N - 1, g + 20);
        for (std::int64_t i = lo; i <= hi; ++i)
            if (i == g || std::isinf(phi[i]) || phi[i] > 100.0f) phi[i] = repaired;
    }

    el.Conductivity0 = sigma0;
    scaleVector(phi, N, static_cast<float>(1.0 / sigma0 / el.SolidAngle));
}

// What the volume term needs of one source: the points of its primary potential (the source and,
// for a buried electrode, its image) with their factors of 1/r, the node it sits on (-1 for none;
// the element corner there is then exact), sigma0, and its own elements with their directions
// from the source and their conductivities.
struct PrimarySource {
    static constexpr int kOwn = 8;
    std::array<double, 3> point[2];
    double factor[2];
    int points = 1;
    std::int32_t node = -1;
    double sigma0 = 1.0;
    int own = 0;
    std::int32_t ownElement[kOwn];
    double ownDirection[kOwn][3];
    double ownSigma[kOwn];
    // A two-layer ground (thickness > 0): its interface's depth, the conductivity below it, and the
    // image sum at the source node (the part of the sampled value there that is not the repaired 1/r).
    LayeredGround layers;
    double interfaceDepth = 0.0;
    double sigma2 = 0.0;
    double imagesAtNode = 0.0;

    // The half-space potential at x; `sampled` where x is the source point itself.
    double halfSpace(const std::array<double, 3>& x, float sampled) const {
        double v = 0.0;
        for (int k = 0; k < points; ++k) {
            const double d[3] = {x[0] - point[k][0], x[1] - point[k][1], x[2] - point[k][2]};
            const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (!(r > 0.0)) return sampled;
            v += factor[k] / r;
        }
        return v;
    }

    bool owns(std::int32_t e) const {
        for (int k = 0; k < own; ++k)
            if (ownElement[k] == e) return true;
        return false;
    }

    // The conductivity of the source's own element that lies most nearly in the direction of x.
    double sectorConductivity(const std::array<double, 3>& x) const {
        const double d[3] = {x[0] - point[0][0], x[1] - point[0][1], x[2] - point[0][2]};
        double best = -std::numeric_limits<double>::max(), sigma = sigma0;
        for (int k = 0; k < own; ++k) {
            const double c = d[0] * ownDirection[k][0] + d[1] * ownDirection[k][1] + d[2] * ownDirection[k][2];
            if (c > best) {
                best = c;
                sigma = ownSigma[k];
            }
        }
        return sigma;
    }
};

PrimarySource primarySource(const EngineState& s, const ElementConductivities& c, const elec& el) {
    PrimarySource p;
    const double k = 1.0 / el.Conductivity0 / el.SolidAngle;
    p.point[0] = {el.X, el.Y, el.Depth};
    if (el.Buried) {
        p.points = 2;
        p.factor[0] = p.factor[1] = 0.5 * k;
        p.point[1] = {el.X, el.Y, el.ImageDepth};
    } else {
        p.factor[0] = k;
    }
    if (el.NodeWeights.size() == 1) p.node = static_cast<std::int32_t>(std::nearbyint(el.NodeWeights[0].re));
    p.sigma0 = el.Conductivity0;
    if (el.LayerThickness > 0.0 && !el.Buried) {
        p.layers = MakeLayeredGround(el.LayerThickness, el.LayerReflection);
        p.interfaceDepth = el.Depth + el.LayerThickness;
        p.sigma2 = el.LayerConductivity;
        if (p.node >= 0) {
            const nopo& n = s.NodePoints[static_cast<std::size_t>(p.node)];
            p.imagesAtNode = k * ImageSum(p.layers, std::hypot(n.x - el.X, n.y - el.Y), std::max(n.depth - el.Depth, 0.0));
        }
    }
    for (std::int32_t e : el.Elements) {
        const element& ge = s.GridElements[static_cast<std::size_t>(e)];
        if (p.own == PrimarySource::kOwn || ge.Size == 0.0) continue;
        double d[3] = {0.0, 0.0, 0.0};
        for (std::int32_t node : ge.Nodes) {
            const nopo& n = s.NodePoints[static_cast<std::size_t>(node)];
            d[0] += n.x;
            d[1] += n.y;
            d[2] += n.depth;
        }
        for (int q = 0; q < 3; ++q) d[q] = d[q] * 0.125 - p.point[0][static_cast<std::size_t>(q)];
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(length > 0.0)) continue;
        p.ownElement[p.own] = e;
        for (int q = 0; q < 3; ++q) p.ownDirection[p.own][q] = d[q] / length;
        p.ownSigma[p.own] = c.sigma[static_cast<std::size_t>(e)];
        ++p.own;
    }
    return p;
}

// The volume term of one element for a source over a two-layer ground. The primary potential is
// the direct term d = c_L / R (c_L its factor in the element's layer) plus the image sum, which is
// smooth in every layer: its gradient integral is taken from the sampled values, that of the direct
// term as for a uniform ground. With sigma_b the layer's conductivity and w the weight as there,
//   b = (sigma_b - w) (g_d + B d - K_e d) + (sigma_b - sigma_e) K_e phi_p,
// B the mixed condition of the grid's outer faces (K_e holds it too), which is the uniform form
// when there are no images. An element of the layers' own conductivity adds nothing.
void layeredElement(const EngineState& s, const ElementConductivities& c, const element& ge, std::size_t e,
                    int framed, const ElementFrame& frame, const PrimarySource& src, const float* primary, float* b) {
    const double sigma = c.sigma[e];
    float shallowest = std::numeric_limits<float>::max();
    for (std::int32_t node : ge.Nodes) shallowest = std::min(shallowest, s.NodePoints[static_cast<std::size_t>(node)].depth);
    const bool below = shallowest >= src.interfaceDepth - 1e-4 * src.layers.Thickness;
    const double background = below ? src.sigma2 : src.sigma0;
    const bool own = src.owns(static_cast<std::int32_t>(e));
    double w = sigma;
    if (!own && framed > 0) {
        const double a = below ? src.sigma2 : src.sectorConductivity(frame.centre);
        if (a > 0.0 && sigma > 0.0) w = 2.0 * a * sigma / (a + sigma);
    }
    const double exact = background - w, sampled = background - sigma;
    if (!(std::fabs(exact) > 1e-8) && !(std::fabs(sampled) > 1e-8)) return;
    alignas(32) float v[8];
    alignas(32) float y[8];
    std::array<double, 8> total{};
    if (framed < 0 || std::fabs(sampled) > 1e-8) {
        for (int r = 0; r < 8; ++r) v[r] = primary[ge.Nodes[r]];
        MulElementMatrixAVX(y, ge.Matrix.data(), v);
        for (int r = 0; r < 8; ++r) total[r] = sampled * static_cast<double>(y[r]);
    }
    if (framed > 0 && std::fabs(exact) > 1e-8) {
        const double factor = src.factor[0] * (below ? 1.0 + src.layers.Reflection : 1.0);
        int corner = -1;
        double direct[8];
        for (int a = 0; a < 8; ++a) {
            const std::int32_t node = ge.Nodes[a];
            if (node == src.node) {
                corner = a;
                direct[a] = static_cast<double>(primary[node]) - src.imagesAtNode;
                continue;
            }
            const nopo& p = s.NodePoints[static_cast<std::size_t>(node)];
            const double d[3] = {p.x - src.point[0][0], p.y - src.point[0][1], p.depth - src.point[0][2]};
            const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            direct[a] = R > 0.0 ? factor / R : static_cast<double>(primary[node]) - src.imagesAtNode;
        }
        for (int r = 0; r < 8; ++r) v[r] = static_cast<float>(direct[r]);
        MulElementMatrixAVX(y, ge.Matrix.data(), v);
        std::array<double, 8> g{};
        AddPointSourceIntegrals(frame, src.point[0], corner, g);
        std::array<std::array<double, 8>, 8> boundary;
        const bool outer = OuterFaceMatrix(s, ge.Position[0], ge.Position[1], ge.Position[2], boundary);
        for (int r = 0; r < 8; ++r) {
            double t = factor * g[r] - static_cast<double>(y[r]);
            if (outer)
                for (int col = 0; col < 8; ++col) t += boundary[r][col] * direct[col];
            total[r] += exact * t;
        }
    }
    for (int r = 0; r < 8; ++r) {
        float& entry = b[ge.Nodes[r]];
        entry = static_cast<float>(entry + total[r]);
    }
}

// rhs := for `count` sources sharing the element traversal, the secondary right-hand side.
//
// With phi_h = u + (phi_p at the nodes), K u = b makes K phi_h = f + sum_e w_e (K_e phi_p - g_e):
// f the unit current, g_e the integral of grad N . grad phi_p over element e (unit conductivity),
// and w_e (K_e phi_p - g_e) the element's estimate of sigma_e (K_e phi - integral of
// grad N . grad phi), the error of the trilinear interpolant of the true potential phi. phi_h is
// then the interpolant of phi where the estimates hold. With
//   b = sum_e (sigma0 - w_e) g_e + (w_e - sigma_e) K_e phi_p,
// w_e is chosen by what phi is in the element:
// - in the source's own elements, phi_p itself (the half-space of their mean conductivity is exact
//   for a ground that changes with direction only): w_e = sigma_e, and b takes the exact integral
//   (sigma0 - sigma_e) g_e, in which no sampled value of 1/r enters;
// - elsewhere, the potential that a point source in the medium sigma_a of its own element in that
//   direction sets up beyond a plane boundary with sigma_e: 2 sigma_a / (sigma_a + sigma_e) times
//   phi_p, exact for a single plane contact at any distance, so w_e = 2 sigma_a sigma_e /
//   (sigma_a + sigma_e). Where the ground is uniform up to e (sigma_a = sigma_e), w_e = sigma_e.
// The two extremes miss often: the exact integral everywhere (w_e = sigma_e) asks the elements to
// carry a secondary field several times the total beyond a conductor under a resistive source;
// the sampled potential everywhere (w_e = sigma0) puts the node value at the source, which is
// infinite and replaced, into the right-hand side of every contrast around it.
// The grid's outer faces add their mixed-condition terms of (sigma0 - sigma_e) phi_p.
template <int count>
void volumeTerms(const EngineState& s, const ElementConductivities& c, const PrimarySource (&sources)[count],
                 const float* const (&primary)[count], float* const (&rhs)[count]) {
    const std::int64_t N = s.NodeCount;
    for (int q = 0; q < count; ++q) std::fill(rhs[q], rhs[q] + N, 0.0f);
    alignas(32) float v[8];
    alignas(32) float y[8];
    const std::size_t elements = s.GridElements.size();
    ElementFrame frame;
    std::array<std::array<double, 8>, 8> boundary;
    for (std::size_t e = 0; e < elements; ++e) {
        if (!c.live[e]) continue;
        const double sigma = c.sigma[e];
        const element& ge = s.GridElements[e];
        int framed = 0; // 0 not yet built, 1 built, -1 none
        int outer = 0;  // the same for the outer-face terms
        for (int q = 0; q < count; ++q) {
            const PrimarySource& src = sources[q];
            const double delta = src.sigma0 - sigma;
            if (framed == 0) framed = ElementFrameOf(s, ge, frame) ? 1 : -1;
            if (src.layers.Thickness > 0.0) {
                layeredElement(s, c, ge, e, framed, frame, src, primary[q], rhs[q]);
                continue;
            }
            const bool own = src.owns(static_cast<std::int32_t>(e));
            double w = sigma;
            if (!own && framed > 0) {
                // A chargeability of 100 % leaves an element no conductivity: no contact to weigh.
                const double a = src.sectorConductivity(frame.centre);
                if (a > 0.0 && sigma > 0.0) w = 2.0 * a * sigma / (a + sigma);
            }
            const double exact = src.sigma0 - w, sampled = w - sigma;
            if (!(std::fabs(exact) > 1e-8) && !(std::fabs(sampled) > 1e-8)) continue;
            float* b = rhs[q];
            std::array<double, 8> total{};
            if (framed < 0 || std::fabs(sampled) > 1e-8) {
                for (int r = 0; r < 8; ++r) v[r] = primary[q][ge.Nodes[r]];
                MulElementMatrixAVX(y, ge.Matrix.data(), v);
                // An element without a frame (no volume) has only the sampled form.
                const double weight = framed < 0 ? delta : sampled;
                for (int r = 0; r < 8; ++r) total[r] = weight * static_cast<double>(y[r]);
                if (framed < 0) {
                    for (int r = 0; r < 8; ++r) {
                        float& entry = b[ge.Nodes[r]];
                        entry = static_cast<float>(entry + total[r]);
                    }
                    continue;
                }
            }
            if (std::fabs(exact) > 1e-8) {
                int corner = -1;
                if (src.node >= 0)
                    for (int a = 0; a < 8; ++a)
                        if (ge.Nodes[a] == src.node) corner = a;
                for (int k = 0; k < src.points; ++k) {
                    std::array<double, 8> g{};
                    AddPointSourceIntegrals(frame, src.point[k], k == 0 ? corner : -1, g);
                    for (int r = 0; r < 8; ++r) total[r] += exact * src.factor[k] * g[r];
                }
            }
            // The exact form's share of the mixed condition on the grid's outer faces (the element
            // matrix of the sampled form holds it already). It lies far from every source: the
            // potential at the face's nodes serves.
            if (std::fabs(exact) > 1e-8) {
                if (outer == 0)
                    outer = OuterFaceMatrix(s, ge.Position[0], ge.Position[1], ge.Position[2], boundary) ? 1 : -1;
                if (outer > 0) {
                    double value[8];
                    for (int col = 0; col < 8; ++col) {
                        const nopo& p = s.NodePoints[static_cast<std::size_t>(ge.Nodes[col])];
                        value[col] = src.halfSpace({p.x, p.y, p.depth}, primary[q][ge.Nodes[col]]);
                    }
                    for (int r = 0; r < 8; ++r)
                        for (int col = 0; col < 8; ++col) total[r] += exact * boundary[r][col] * value[col];
                }
            }
            for (int r = 0; r < 8; ++r) {
                float& entry = b[ge.Nodes[r]];
                entry = static_cast<float>(entry + total[r]);
            }
        }
    }
}

// The flux of phi_p through the triangles of a ground surface that is not flat, from the point
// sources of `passes` (the source, and for a buried electrode also its image, each with half weight).
void surfaceTerm(const EngineState& s, const elec& el, double sigma0, const SurfacePass* passes, int passCount,
                 const float* phi, float* rhs) {
    const std::size_t faces = s.SurfaceColumns.size();
    for (int pass = 0; pass < passCount; ++pass) {
        const SurfacePass& P = passes[pass];
        std::size_t excluded = 0; // the excluded-face list is ascending
        for (std::size_t f = 0; f < faces; ++f) {
            const bcrec& face = s.SurfaceColumns[f];
            if (std::fabs(face.Areas[0]) < 1e-7) continue;
            while (excluded < el.SurfaceCells.size() && static_cast<std::size_t>(el.SurfaceCells[excluded]) < f) ++excluded;
            if (excluded < el.SurfaceCells.size() && static_cast<std::size_t>(el.SurfaceCells[excluded]) == f) continue;
            double d[4][3];
            double r2[4];
            for (int k = 0; k < 4; ++k) {
                const nopo& p = s.NodePoints[static_cast<std::size_t>(face.Corners[k])];
                d[k][0] = static_cast<double>(p.x) - P.q[0];
                d[k][1] = static_cast<double>(p.y) - P.q[1];
                d[k][2] = static_cast<double>(p.depth) - P.q[2];
                r2[k] = d[k][0] * d[k][0] + d[k][1] * d[k][1] + d[k][2] * d[k][2];
            }
            for (int t = 0; t < 4; ++t) {
                const double kappa = face.Areas[t] * sigma0 * P.f * kSurfaceTermConstant;
                const auto& nu = face.Normals[t];
                double alpha[3];
                double value[3];
                std::int32_t node[3];
                for (int q = 0; q < 3; ++q) {
                    const int k = kTriangleCorners[t][q];
                    // A corner on the source point has (p - q).nu = 0 as well: its term vanishes.
                    alpha[q] = r2[k] > 0.0 ? kappa * (d[k][0] * nu[0] + d[k][1] * nu[1] + d[k][2] * nu[2]) / r2[k] : 0.0;
                    node[q] = face.Corners[k];
                    value[q] = phi[node[q]];
                }
                const double aa = alpha[0], ab = alpha[1], ac = alpha[2];
                const double pa = value[0], pb = value[1], pc = value[2];
                // Increment at corner k: sum_i sum_j alpha_i phi_j mu(i, j, k), mu = 3 for three equal
                // corners, 1 for two, 1/2 for three different ones.
                const double ia = pa * (3 * aa + ab + ac) + pb * (aa + ab + 0.5 * ac) + pc * (aa + 0.5 * ab + ac);
                const double ib = pa * (aa + ab + 0.5 * ac) + pb * (aa + 3 * ab + ac) + pc * (0.5 * aa + ab + ac);
                const double ic = pa * (aa + 0.5 * ab + ac) + pb * (0.5 * aa + ab + ac) + pc * (aa + ab + 3 * ac);
                rhs[node[0]] = static_cast<float>(rhs[node[0]] + ia);
                rhs[node[1]] = static_cast<float>(rhs[node[1]] + ib);
                rhs[node[2]] = static_cast<float>(rhs[node[2]] + ic);
            }
        }
    }
}

// The point sources of the surface term; `x`, `y`, `depth` and `image` as the caller's precision rule
// gives them.
int surfacePasses(const elec& el, double x, double y, double depth, double image, SurfacePass (&passes)[2]) {
    if (!el.Buried) {
        passes[0] = {{x, y, depth}, 1.0};
        return 1;
    }
    passes[0] = {{x, y, depth}, 0.5};
    passes[1] = {{x, y, image}, 0.5};
    return 2;
}

} // namespace

void ComputeElementConductivities(const EngineState& s, ElementConductivities& c) {
    const std::size_t n = s.GridElements.size();
    c.sigma.resize(n);
    c.live.resize(n);
    for (std::size_t e = 0; e < n; ++e) {
        const element& ge = s.GridElements[e];
        c.sigma[e] = ElementConductivity(s, ge);
        c.live[e] = ge.Size >= 1e-6 ? 1 : 0;
    }
}

void ComputePrimaryPotential(EngineState& s, const ElementConductivities& c, std::int32_t electrode, float* primary) {
    primaryPotential(s, c, electrode, primary);
}

void ComputeSourceTerm(EngineState& s, const ElementConductivities& c, std::int32_t electrode, float* primary,
                       float* rhs) {
    primaryPotential(s, c, electrode, primary);
    const elec& el = s.EngineElectrodes[static_cast<std::size_t>(electrode)];
    const PrimarySource sources[1] = {primarySource(s, c, el)};
    const float* const phi[1] = {primary};
    float* const b[1] = {rhs};
    volumeTerms<1>(s, c, sources, phi, b);
    if (!s.FlatSurface) {
        SurfacePass passes[2];
        const int count = surfacePasses(el, static_cast<float>(el.X), static_cast<float>(el.Y),
                                        static_cast<float>(el.Depth), el.ImageDepth, passes);
        surfaceTerm(s, el, el.Conductivity0, passes, count, primary, rhs);
    }
    if (s.IterativeSolver) {
        const std::int64_t n = s.NodeCount;
        const std::int64_t blocks = n - n % 8;
        if (blocks > 0) MulVecAVX(blocks, rhs, s.DiagonalScale.data());
        for (std::int64_t i = blocks; i < n; ++i) rhs[i] = rhs[i] * s.DiagonalScale[i];
    }
}

void ComputeSourceTerms4(const EngineState& s, const ElementConductivities& c,
                         const std::array<std::int32_t, 4>& electrodes, const std::array<const float*, 4>& primary,
                         const std::array<float*, 4>& rhs) {
    PrimarySource sources[4];
    for (int q = 0; q < 4; ++q) sources[q] = primarySource(s, c, s.EngineElectrodes[static_cast<std::size_t>(electrodes[q])]);
    const float* const phi[4] = {primary[0], primary[1], primary[2], primary[3]};
    float* const b[4] = {rhs[0], rhs[1], rhs[2], rhs[3]};
    volumeTerms<4>(s, c, sources, phi, b);
    if (s.FlatSurface) return;
    for (int q = 0; q < 4; ++q) {
        const elec& el = s.EngineElectrodes[static_cast<std::size_t>(electrodes[q])];
        SurfacePass passes[2];
        const int count = surfacePasses(el, el.X, el.Y, el.Depth, el.ImageDepth, passes);
        surfaceTerm(s, el, el.Conductivity0, passes, count, primary[q], rhs[q]);
    }
}

} // namespace qv::engine
