#pragma once

// The model at the mesh nodes as plain text for contouring and visualisation programs: the whole
// model or one plane as tab-separated XYZ columns (".dat"), and the shown parameter as a VTK
// legacy ASCII structured grid for ParaView (".vtk"). Node values are the cell means of
// NodeMeans3D / NodeMeans2D; shown values are the stored ones times ParamUnitFactor.

#include "core/model_state.h"
#include "core/view3d_state.h"
#include "export/model_files.h"

#include <string>

namespace qv {

/// The ".dat" text of every node (i outer, then j, then k) with the values of every present
/// parameter, and the decimal logarithm after each logarithmic one; the columns are announced by
/// a "#X Y Z ..." header and every field is followed by a tab. Nodes of blanked cells are left
/// out while `HideBlankedCells` is on. Empty without a model.
std::string ModelDatText(const ModelState& model, const View3DState& view);
/// The ".dat" text of the nodes of plane `index` in direction `dir` (0 XZ, 1 YZ, 2 XY): the two
/// in-plane coordinates, the vertical one with its sign reversed (upward positive), then the
/// values as in ModelDatText, from the four cells around each node. No blanking.
std::string PlaneDatText(const ModelState& model, int dir, int index);
/// The title line of a VTK file of parameter p (0 resistivity, else IP) whose model came from
/// `origin`: "Inverted resistivity model ", "Imported IP model ", "Start resistivity model ", and
/// "Resistivity model " when the origin is unknown (each ends with a blank).
std::string ModelVtkTitle(ModelOrigin origin, int p);
/// The VTK text of parameter `CurParam`, titled by ModelVtkTitle: points k outer, then j, then i,
/// as doubles with z the elevation (minus the stored downward z), so the top layer lies on top;
/// logarithmic quantities as decimal logarithms ("lg10(rho)"), others as shown values ("IP").
/// Empty without a model or without a shown present parameter. A `note` follows the title on its
/// line (what the model is of, such as one channel of several), its line ends made blanks.
std::string ModelVtkText(const ModelState& model, const std::string& note = {});

/// `ExportModelDat`: ModelDatText into `fileName` with the extension ".dat".
ModelWriteResult ExportModelDat(const std::string& fileName, const ModelState& model, const View3DState& view);
/// `ExportPlaneDat`: PlaneDatText into `fileName` as it is named.
ModelWriteResult ExportPlaneDat(const std::string& fileName, const ModelState& model, int dir, int index);
/// `ExportModelVtk`: ModelVtkText into `fileName` with the extension ".vtk".
ModelWriteResult ExportModelVtk(const std::string& fileName, const ModelState& model, const std::string& note = {});

} // namespace qv
