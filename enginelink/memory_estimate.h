#pragma once

// The memory a calculation needs, as the program setup shows it beside the cell grouping, so that
// the user groups cells before a job that would not fit.

#include "core/mesh_state.h"
#include "core/survey_state.h"

#include <cstdint>
#include <string>

namespace qv {

/// `TripMainForm.EstimateMemory`: with N nodes of the padded mesh (nx, ny, nz) and L the longest
/// source-receiver list (built when there are none), the forward memory is
/// (B + L N + 74 N) 4 / 1e9 GB with B = 19 N for the iterative solver, else N times the smallest
/// face of the node box (+1 per side); the inversion memory (k P D + 20 P + 20 D) 4 / 1e9 GB with
/// k = 4 for the joint inversion, else 1. Text: " F Gb for FP, I Gb for IP, available A Gb",
/// with ". Use cell grouping!" when F + I exceeds A. Empty without a mesh.
std::string EstimateMemory(SurveyState& survey, const MeshState& mesh, bool iterativeSolver, bool jointInversion,
                           std::int64_t dataCount, std::int64_t paramCount, double availableGb);

/// The memory the kernel reports available for new work (MemAvailable), in GB of 1e9 bytes; 0
/// when it cannot be read.
double AvailableMemoryGb();

} // namespace qv
