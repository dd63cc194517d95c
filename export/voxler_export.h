#pragma once

// The model handed to Voxler: the node values of the shown parameter ("voxout.dat"), the mask
// points that mark blanked space and a thin skin above the surface ("bla.dat"), the electrodes
// ("survey.dat") and the script ("voxout.bas") that builds Voxler's network of import, gridding,
// masking and rendering. Numbers are tab-separated in the 23-character exponent form; lines end
// in CR LF. What Voxler does with the script is its business.

#include "common/types.h"
#include "core/model_state.h"
#include "core/view3d_state.h"
#include "export/model_files.h"

#include <array>
#include <string>
#include <vector>

namespace qv {

/// The model points: header "#X Y Z name" (name "log_rho" for a logarithmic parameter), then every
/// node (i outer, then j, then k) with x, y, -z (upward) and the eight-cell mean times the unit
/// factor, as its decimal logarithm for a logarithmic parameter. Empty without a model or a shown
/// parameter.
std::string VoxlerDataText(const ModelState& model);

/// The mask points: header "#X Y Z B"; B = 1 marks blanked space. For each node: the node and, for
/// a node that starts a cell, the cell's centre, with the B of the cell at the node's indices; on
/// the surface the centre of the cell's top face and two points extrapolated 0.2 and 1.0 of the
/// cell's top-to-middle distance above it (B = 1); in blanking mode 1, beside an unblanked node,
/// two points extrapolated 0.2 and 1.0 of a node spacing across each model border or blanked cell
/// that the node faces along x, y or z (B = 1). A cell is blanked when "Blank cells" is on in
/// blanking mode 1 and its cell-mask entry (indices clamped into the mask) is set.
std::string VoxlerMaskText(const ModelState& model, const View3DState& view);

/// `ExportVoxlerData`: the model points into `fileName` and the mask points into "bla.dat" in the
/// same folder. `path` of the result is the model points file.
ModelWriteResult ExportVoxlerData(const std::string& fileName, const ModelState& model, const View3DState& view);

/// `ExportElectrodesDat`: one line per electrode marker of the 3D view, x, y, z; no header.
ModelWriteResult ExportElectrodesDat(const std::string& fileName, const View3DState& view);

/// `VoxlerSearchLengths`: (x, y, z) search lengths of the mask gridder: three times the larger
/// mean |dx| (|dy|) between neighbouring surface nodes along either plan index, and the largest
/// step between consecutive node depths of the first node column. Zeros without a model.
std::array<double, 3> VoxlerSearchLengths(const ModelState& model);

/// What the Voxler script is made from.
struct VoxlerScriptInput {
    std::string scriptFolder;    ///< `{folder}` before the file names; ends in a separator
    std::string dataName = "voxout.dat";
    std::int32_t viewMode = 0;   ///< 0 Pie-cut, 1 Inside, 2 Multi-slide, 3 Isosurface, 4 Cross-planes
    bool volumeFog = false;      ///< "VolRender" with isosurfaces
    std::array<bool, 3> isoOn{false, false, false};
    std::array<double, 3> isoValues{0.0, 0.0, 0.0}; ///< in the units of the model points file before any logarithm
    bool logarithmic = true;     ///< isovalues as decimal logarithms (of at least 0.01)
    bool resistivity = true;     ///< legend "log(rho)", else "pol"
    std::array<double, 3> searchLengths{0.0, 0.0, 0.0};
    bool electrodes = false;     ///< "survey.dat" imported and drawn
};

/// The script's lines, "Function VoxlerApplication()" .. "End Sub"; every path written as a
/// string of the script's Basic (double quotes doubled).
std::vector<std::string> VoxlerScriptLines(const VoxlerScriptInput& in);

/// What "Draw to voxler" wrote.
struct VoxlerExportResult {
    bool ok = false;
    std::string message;    ///< names the file that could not be written
    std::string scriptPath; ///< the ".bas" beside the model points
};

/// `ExportToVoxler`: the model points (`fileName`), "bla.dat", "survey.dat" when the 3D view shows
/// the electrodes, and the script under `fileName` with the extension ".bas". `scriptFolder` is the
/// folder text the script names the files by.
VoxlerExportResult ExportToVoxler(const std::string& fileName, const std::string& scriptFolder,
                                  const ModelState& model, const View3DState& view);

} // namespace qv
