#pragma once

// The model handed to Surfer as horizontal slices: the point files of each slice (".dat1" the
// slice's elevation at every node column, ".dat2" the model value there), the level file
// "cont.lvl" of the shown parameter's colour scale, and the script "tmp.bas" that grids and draws
// the slices, as separate maps on one sheet or as a stacked fence. Every file ends its lines in
// CR LF. Surfer itself is an outside program: what it does with the files is its business.

#include "charts/grad_palette.h"
#include "common/types.h"
#include "core/arrays.h"
#include "core/model_state.h"
#include "export/model_files.h"

#include <string>
#include <vector>

namespace qv {

/// The shown parameter (`CurParam`) is present and its cells span the node grid (one fewer along
/// every axis, at least one layer): the slice and Voxler exports have something to write.
bool ShownModelOnNodes(const ModelState& model);

/// Writes `text` to `path` through a temporary file; false with `message` naming the file.
bool WriteExportFile(const std::string& path, const std::string& text, std::string& message);

/// `GetModelDepthRange`: with `absolute` the smallest and largest -z (elevation) over all nodes,
/// else the smallest and largest z - z_top of its column (depth below the column's top node).
/// (1e30, -1e30) for an empty node grid.
complex GetModelDepthRange(const arararoffloat3dM& nodes, bool absolute);

/// The two point files of one slice, as text.
struct SliceTexts {
    std::string dat1; ///< x, y, elevation of the slice
    std::string dat2; ///< x, y, value times the unit factor
    int points = 0;
};

/// The slice at depth `d` of the shown parameter: absolute, the slice lies at z = -d; else at
/// z = z_top + d in each column. Each column cut by the slice between levels k and k + 1 gives a
/// point whose value interpolates the node values of the two levels (the eight-cell means) linearly,
/// or linearly in their logarithms for a logarithmic parameter. The first point is nudged (its
/// elevation times 1.001, or -0.001 when its value is 0; its value + 1e-5) so that Surfer's
/// gridding never meets a constant column. No points without a model or a shown parameter.
SliceTexts SliceDataTexts(const ModelState& model, bool absolute, double d);

/// `WriteSliceData`: the slice into `base` with its extension replaced by ".dat1" and ".dat2"
/// (both files are written, empty when nothing is cut). `written` is true when at least one point
/// was written; on a file error `message` names the file.
ModelWriteResult WriteSliceData(bool absolute, const std::string& base, double d, const ModelState& model);

/// The levels of "cont.lvl" and the colours the scripts fill them with.
struct SurferLevels {
    arofdoubleM values; ///< -100000 and then the n levels (shown units)
    arofintM colors;    ///< n + 2 colours; level p takes colour p
    bool stepped = false;
};

/// n = Steps - 1 levels for a stepped palette, 100 otherwise, spread inside `range` (geometrically
/// for a logarithmic parameter) at t / (n + 1), t = 1 .. n, times `factor`, after -100000; the
/// colours are the palette's table for n + 1 levels.
SurferLevels MakeSurferLevels(const TGradPalette& palette, complex range, bool logarithmic, double factor);
/// The LVL2 lines of the levels: "LVL2", the apostrophe comment naming the columns, then per
/// level its value, the flag (1 for the first), the black line, the line style ("Solid" when
/// stepped, "Invisible" when continuous), width 0, the fill colour "Rr Gg Bb", "Black", "Solid"
/// and 1 1 1; texts in double quotes.
std::vector<std::string> SurferLevelLines(const SurferLevels& levels);
/// `WriteSurferLevels`: the lines into `path`.
ModelWriteResult WriteSurferLevels(const std::string& path, const SurferLevels& levels);

/// The depths in the order the scripts take them: the slice dialog lists them from the smallest
/// range value to the largest, and they are reversed when "3D" and "From surface" are both on or
/// both off, so that maps run from the top down and fences stack from the bottom up.
arofdoubleM SurferSliceOrder(const arofdoubleM& depths, bool threeD, bool fromSurface);

/// What a Surfer drawing is made of.
struct SurferJob {
    std::string folder;       ///< where the files are written
    std::string scriptFolder; ///< `{folder}`: put before every file name inside the script; ends in a separator
    int nx = 50;              ///< "X grid number"
    int ny = 50;              ///< "Y grid number"
    arofdoubleM depths;       ///< in the order they are drawn
    bool absolute = true;     ///< depths are elevations ("From surface" off)
    SurferLevels levels;
};

/// What a script route did.
struct SurferScriptResult {
    bool ok = false;
    std::string message;    ///< why nothing is to be started (a file that could not be written)
    std::string scriptPath; ///< "tmp.bas" in the folder
    int slicesDrawn = 0;
};

/// `ScriptSlices2D`: cont.lvl, data{k}.dat1/.dat2 for every depth that cuts the model (k counts
/// the slices drawn, from 0) and "tmp.bas", which draws each slice as a filled contour map and
/// lays up to eight of them out in two columns.
SurferScriptResult ScriptSlices2D(const SurferJob& job, const ModelState& model);
/// `ScriptFence3D`: as ScriptSlices2D, but each slice is a surface of its elevations with the
/// contour map of its values on top, all stacked; with two or more depths "box.dat" (the model's
/// bounding box) is gridded as a hidden surface that keeps the stack's scale.
SurferScriptResult ScriptFence3D(const SurferJob& job, const ModelState& model);

/// A folder is refused for the scripts when its text holds a line break or another control
/// character: those cannot be written into a string of the script. Empty when it is usable,
/// else the message.
std::string ScriptFolderProblem(const std::string& folder);

/// `folder` with a trailing separator (a backslash when it already holds one, else "/").
std::string WithTrailingSeparator(const std::string& folder);

} // namespace qv
