#pragma once

// The model files ".mod2d" (one vertical plane of the model with its topography and layer depths)
// and ".mod3d" (the whole model over its node surface): the two writers and the one reader every
// import of these files goes through. Lines end in CR LF; lengths are metres.

#include "common/types.h"
#include "core/arrays.h"
#include "core/mesh_state.h"
#include "core/model_state.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class ModelFileKind { Mod2d, Mod3d };

/// What a writer did: `written` false with a message naming the file when it could not write
/// (the old file is kept), or with an empty message when there was nothing to write.
struct ModelWriteResult {
    bool written = false;
    std::string path;
    std::string message;
};

/// The ".mod2d" text of the shown plane (PlaneDir 0 XZ or 1 YZ, PlaneRow) with each present
/// parameter's colour range `colourRanges`; empty for an XY plane or without a model.
std::string Mod2dText(const ModelState& model, const MeshState& mesh, const std::array<complex, 2>& colourRanges);
/// The ".mod3d" text of the whole model; empty without a model.
std::string Mod3dText(const ModelState& model, const MeshState& mesh);

/// `Tfrm3dset.WriteMod2d`: the shown plane into `fileName` with its extension replaced by
/// ".mod2d" (an existing file is replaced whole). Nothing is written for an XY plane.
ModelWriteResult WriteMod2d(const std::string& fileName, const ModelState& model, const MeshState& mesh,
                            const std::array<complex, 2>& colourRanges);
/// `Tfrm3dset.WriteMod3d`: the whole model into `fileName` with the extension ".mod3d".
ModelWriteResult WriteMod3d(const std::string& fileName, const ModelState& model, const MeshState& mesh);

/// One parameter block of a model file. Rows: ".mod2d" one per cell column along the plane,
/// ".mod3d" one per cell column (i outer, j inner); each row the cells from the top down.
struct ModelFileParam {
    std::string name;      ///< from its "paramname" line; empty without one
    bool isLog = false;    ///< "islog k : yes"
    bool hasRange = false; ///< a "minmaxCS" line was read
    complex range;         ///< (minimum, maximum) of its colour scale
    ararofdoubleM values;  ///< empty when the file has no "paramvalues" block for it
    ararofdoubleM lower;
    ararofdoubleM upper;
};

/// A model file as read; every length is in metres (multiplied by the unit's factor).
struct ModelFile {
    double lengthFactor = 1.0;
    double topoc = 0.0;
    bool hasTopoc = false;
    arofcomplexM geocoord;  ///< plan polyline of a ".mod2d"; empty without "geocoord"
    arofcomplexM cutting;   ///< ".mod2d": (x, elevation) points of the "cutting" outline; empty without one
    arofdoubleM xGrid;      ///< ".mod2d": node positions along the plane
    arofdoubleM zGrid;      ///< depths of the node levels below the surface
    arofdoubleM topoGrid;   ///< ".mod2d": top of each node column above the shallowest, as written (down-positive)
    double topoShift = 0.0; ///< ".mod2d": the shallowest column top
    std::int32_t nx = 0, ny = 0, nz = 0; ///< ".mod3d": node counts
    std::vector<aroffloat3dM> surface;   ///< ".mod3d": [i][j] surface node (x, y, z)
    std::vector<ModelFileParam> params;  ///< one per "paramnumb"; k = index + 1
    /// Cells per row: z_grid entries - 1 (".mod2d" without z_grid: the first row's length).
    std::int32_t rowCells = 0;
};

/// Reads a model file of `kind` from its text. Keys are found anywhere in a line, in lower case;
/// numbers are read as `ParseDoubles` reads them. Every count, running number, key line and row
/// is checked against the file before anything is taken: a file that breaks them is refused with
/// "`name` is damaged (line N)", a unit other than m or km with its own message; `out` is
/// replaced only on success. Rows longer than the cell count are cut; short ".mod3d" rows leave
/// their last cells 0.
bool ReadModelFile(std::string_view text, ModelFileKind kind, const std::string& name, ModelFile& out,
                   std::string& message);

/// Index of the block whose name equals `shortName` in lower case; -1 when there is none.
int FindModelFileParam(const ModelFile& file, std::string_view shortName);

/// Vertical coordinate (down-positive) of node level j of an imported column whose top is `top`:
/// min(top + (1 + topoc (topMax - top) / zLast) zj, topMax + zj), with topMax the largest top of
/// all columns and zLast the deepest level. topoc 0 makes every level follow the surface, 1 makes
/// the deepest one flat. zLast must not be 0.
double ImportedNodeZ(double top, double topMax, double zj, double zLast, double topoc);

} // namespace qv
