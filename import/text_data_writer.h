#pragma once

// The writer of observed or calculated data in the column-header text data format.

#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/survey_state.h"

#include <string>

namespace qv {

/// The name the writer uses: `fileName` with its extension replaced by ".w3d".
std::string textDataFileName(const std::string& fileName);

/// The survey in the text data format: a channel line (observed data with two or more channels),
/// the header line, one line per datum in the same order for both (observed: a datum without a
/// value written with "*"; calculated: weights 1 and calculated values), the external points, the
/// water or topography line and the topography points (z written as an elevation, minus the stored z).
/// Lines end with CR LF. Reads `survey`, `mesh.TopoPoints` and `model.ParamPresent[1]`; changes
/// nothing.
std::string formatTextData(const SurveyState& survey, const MeshState& mesh, const ModelState& model,
                           bool observed);

/// `TripMainForm.WriteTextData`: writes formatTextData into `textDataFileName(fileName)` through a
/// temporary file, so a failed write leaves an older file as it was. Returns false and fills
/// `error` when the file cannot be written.
bool WriteTextData(const std::string& fileName, bool observed, const SurveyState& survey, const MeshState& mesh,
                   const ModelState& model, std::string* error = nullptr);

} // namespace qv
