#pragma once

// Source terms of the secondary scheme. For a unit current at an electrode the total potential is
// split into the primary potential phi_p of a uniform half-space (conductivity sigma0, the mean of
// the elements around the electrode), known in closed form, and a secondary potential u that solves
// K u = b with
//   b = sum_e (sigma0 - w_e) g_e + (w_e - sigma_e) Ke phi_p    (volume term)
//     + the flux phi_p carries through a ground surface that is not flat (surface term),
// g_e the integral of grad N . grad phi_p over element e from the analytic gradient and w_e the
// conductivity that weighs the error of sampling phi_p at the nodes (source_terms.cpp says how it
// is chosen). The data take phi_p in closed form at each receiver and u at its nodes; an inversion
// pass adds the sampled phi_p to u for the sensitivities.
//
// Precision: node coordinates, the sampled phi_p, b, the element matrices and the inverse
// distances are float32; conductivities, sigma0, the weights, the element integrals and every
// product of an accumulation are double, each accumulated entry rounded to float32 when it is
// stored.

#include "engine/frame/engine_state.h"

#include <array>
#include <cstdint>

namespace qv::engine {

/// The surface constant C_s as the engine has always used it: the double of 1/(2 * 3.141594)/10,
/// which is not 1/(20 pi).
inline constexpr double kSurfaceTermConstant = 0.015915487488198665;

/// The element conductivities of one forward pass, computed once before the sources are solved
/// (the model does not change during a pass). `live[e]` is set for elements whose size is at least
/// 1e-6 (the others take no part in the source terms); `sigma[e]` is 1/rho, or (1 - m/100)/rho for
/// the chargeability kind, for every element.
struct ElementConductivities {
    arofdoubleM sigma;
    arofflagM live;
};

/// Fills `c` for the current model and `DataKind`. Throws for a resistivity that is not a positive
/// number.
void ComputeElementConductivities(const EngineState& s, ElementConductivities& c);

/// phi_p of a unit current at `electrode` into `primary` (`NodeCount` entries):
/// 1/(sigma0 Omega r) for an electrode on the ground, (1/r + 1/r')/(2 sigma0 Omega) for a buried one
/// (r' the distance to the image point above the surface), from the approximate reciprocal square
/// root; the nodes at and right around the source node are repaired to 1.2 times the largest
/// regular value among the nodes of the electrode's elements. Stores sigma0 and the image depth in
/// the electrode record (`Conductivity0`, `ImageDepth`). Writes only `primary` and that record.
void ComputePrimaryPotential(EngineState& s, const ElementConductivities& c, std::int32_t electrode, float* primary);

/// phi_p as `ComputePrimaryPotential` and the secondary right-hand side b into `rhs` (both of
/// `NodeCount` entries, every entry overwritten): the volume term with the outer faces' mixed
/// terms, the surface term when the ground is not flat, and, for the iterative solver, the
/// symmetric diagonal scaling b_i := b_i `DiagonalScale`_i. The value sampled at the source node
/// (infinite, repaired) enters b nowhere.
void ComputeSourceTerm(EngineState& s, const ElementConductivities& c, std::int32_t electrode, float* primary,
                       float* rhs);

/// b of four sources from their primary vectors (already filled by `ComputePrimaryPotential` on the
/// same thread, which stored the sigma0 and image depth read here), sharing one traversal of the
/// elements. No diagonal scaling: the four-source path serves the direct solver only.
void ComputeSourceTerms4(const EngineState& s, const ElementConductivities& c,
                         const std::array<std::int32_t, 4>& electrodes, const std::array<const float*, 4>& primary,
                         const std::array<float*, 4>& rhs);

} // namespace qv::engine
