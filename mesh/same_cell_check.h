#pragma once

// Electrodes of one measurement that fall into the same cell of the XY node grid: the forward
// calculation cannot separate them well, so the check marks them and offers to take the affected
// data out of the inversion.

#include "core/mesh_state.h"
#include "core/survey_state.h"

#include <cstdint>
#include <vector>

namespace qv {

class MeshUi;

struct SameCellFindings {
    std::int32_t count = 0;    ///< partner electrodes found in their partner's cell
    std::int32_t affected = 0; ///< data with at least two marked electrodes
    std::vector<bool> marked;  ///< per `MeshElectrodes` entry
};

/// The counts and marks of the same-cell check; changes nothing.
SameCellFindings FindElectrodesInSameCell(const MeshState& mesh, const SurveyState& survey);

/// `Tmshfrm.CheckElectrodesInSameCell`: with findings, asks "N spacings in same cell, M will be
/// removed from inversion" through `ui`; on Yes the affected data lose both use flags and every
/// per-channel use flag. Returns the findings.
SameCellFindings CheckElectrodesInSameCell(const MeshState& mesh, SurveyState& survey, MeshUi& ui);

} // namespace qv
