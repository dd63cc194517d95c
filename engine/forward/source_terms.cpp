#include "engine/forward/source_terms.h"

#include "engine/forward/system_assembly.h"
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

    const std::int64_t N = s.NodeCount;
    const float* points = &s.NodePoints[0].x;
    if (!el.Buried) {
        InvDistancesAVX(N, points, source, phi);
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

// rhs := sum over the elements whose conductivity differs from sigma0 of (sigma0 - sigma_e) Ke phi_p,
// for `count` sources sharing the element traversal.
template <int count>
void volumeTerms(const EngineState& s, const ElementConductivities& c, const double (&sigma0)[count],
                 const float* const (&primary)[count], float* const (&rhs)[count]) {
    const std::int64_t N = s.NodeCount;
    for (int q = 0; q < count; ++q) std::fill(rhs[q], rhs[q] + N, 0.0f);
    alignas(32) float v[8];
    alignas(32) float y[8];
    const std::size_t elements = s.GridElements.size();
    for (std::size_t e = 0; e < elements; ++e) {
        if (!c.live[e]) continue;
        const double sigma = c.sigma[e];
        for (int q = 0; q < count; ++q) {
            const double delta = sigma0[q] - sigma;
            if (!(std::fabs(delta) > 1e-8)) continue;
            const element& ge = s.GridElements[e];
            for (int r = 0; r < 8; ++r) v[r] = primary[q][ge.Nodes[r]];
            MulElementMatrixAVX(y, ge.Matrix.data(), v);
            float* b = rhs[q];
            for (int r = 0; r < 8; ++r) {
                float& entry = b[ge.Nodes[r]];
                entry = static_cast<float>(entry + static_cast<double>(y[r]) * delta);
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
    const double sigma0[1] = {el.Conductivity0};
    const float* const phi[1] = {primary};
    float* const b[1] = {rhs};
    volumeTerms<1>(s, c, sigma0, phi, b);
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
    double sigma0[4];
    for (int q = 0; q < 4; ++q) sigma0[q] = s.EngineElectrodes[static_cast<std::size_t>(electrodes[q])].Conductivity0;
    const float* const phi[4] = {primary[0], primary[1], primary[2], primary[3]};
    float* const b[4] = {rhs[0], rhs[1], rhs[2], rhs[3]};
    volumeTerms<4>(s, c, sigma0, phi, b);
    if (s.FlatSurface) return;
    for (int q = 0; q < 4; ++q) {
        const elec& el = s.EngineElectrodes[static_cast<std::size_t>(electrodes[q])];
        SurfacePass passes[2];
        const int count = surfacePasses(el, el.X, el.Y, el.Depth, el.ImageDepth, passes);
        surfaceTerm(s, el, sigma0[q], passes, count, primary[q], rhs[q]);
    }
}

} // namespace qv::engine
