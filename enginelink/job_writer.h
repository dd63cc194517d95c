#pragma once

// The job writer: gathers the survey, the mesh, the model and every calculation and inversion
// setting into one engine job file (see common/job_file.h for the items), with the water layers
// and the whole-model widening applied, and numbers the mesh nodes and rebuilds the electrodes'
// node lists when the engine needs the full input.

#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/survey_state.h"
#include "core/view3d_state.h"
#include "enginelink/inversion_options.h"
#include "enginelink/water_layers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// Everything the job writer reads, and the few settings it changes (the joint-inversion switch
/// when no chargeability data exist, "Construct from" unless both parameters exist, the LinLog
/// factors, the electrodes' node lists, the cell groups). All borrowed but the 2D-mode flag.
struct JobInputs {
    SurveyState& survey;
    const MeshState& mesh;
    ModelState& model;
    View3DState& view;
    InversionOptions& options;
    CalculationSetup& setup;
    bool twoDMode = false; ///< "2D mode" of the main window: cell groups across the one survey line
};

/// What the last job sent, so that its results can be checked and put back in shape
/// (`WholeModelJob` and `WholeModelPadding` among them).
struct SentJob {
    bool valid = false;           ///< a job was written and its results have not been read yet
    std::int32_t mode = 0;        ///< 0 forward, 1 inversion
    std::int32_t dataKind = 0;    ///< 0 resistivity, 1 chargeability
    bool joint = false;           ///< M34
    bool fullInput = false;       ///< A11
    std::size_t sourceCount = 0;
    std::size_t dataCount = 0;    ///< data of all sources
    std::array<std::size_t, 3> modelShape{0, 0, 0}; ///< cells of A14 as sent (whole mesh, water on top)
    bool wholeModel = false;      ///< `WholeModelJob`
    WholeModelPadding padding;    ///< `WholeModelPadding`
    WaterSetup water;             ///< water layers the job put on top
};

/// Outcome of writing a job; `message` says why a job was not written.
struct JobWriteResult {
    bool ok = false;
    std::string message;
};

/// The sizes of a 3-level array along its three levels; false when it is empty, has an empty
/// column, or is not a full box (rows or columns of different lengths).
template <class T>
bool BoxShape(const std::vector<std::vector<std::vector<T>>>& a, std::array<std::size_t, 3>& shape) {
    if (a.empty() || a[0].empty() || a[0][0].empty()) return false;
    shape = {a.size(), a[0].size(), a[0][0].size()};
    for (const auto& plane : a) {
        if (plane.size() != shape[1]) return false;
        for (const auto& column : plane)
            if (column.size() != shape[2]) return false;
    }
    return true;
}

/// `NumberModelCells`: numbers the nodes of `grid` (loop order i, j, k with k innermost when the
/// first axis is the longest (ties with the second go to it, not with the vertical) and always
/// with the iterative solver; else j, i, k when the second is longest; else k, i, j with j
/// innermost), then rebuilds every electrode's (node number, weight) list from LocatePointInMesh:
/// a largest weight above 0.99 snaps the list to (that node, 1.0); an unsnapped list of several
/// pairs sets `meshIndex1` to the cell index i0 Hj Hk + j0 Hk + k0 of its first entry. Returns the
/// indices of the electrodes that are not remote (remote flag 1) and that no mesh cell or node
/// column holds; their lists are left empty.
std::vector<std::size_t> NumberModelCells(arararoffloat3dM& grid, aelc& electrodes, bool iterativeSolver,
                                          const arofdoubleM& waterParams, bool waterInvert);

/// `TripMainForm.WriteCalcJob`: writes the job of `mode` (0 forward, 1 inversion) to `path`
/// (replacing a file of that name; written through a temporary file, so a failed write leaves
/// nothing half-written). Refuses, with a message and without writing, a job without a mesh or
/// model, with water settings out of range, or with electrodes the mesh cannot hold. The model
/// arrays are back at their inner size on every return. `sent` describes the job written
/// (invalid after a refusal).
JobWriteResult WriteCalcJob(const std::string& path, int mode, JobInputs& in, SentJob& sent);

} // namespace qv
