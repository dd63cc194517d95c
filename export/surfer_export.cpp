/*
 * Turns the shown model parameter into horizontal slices and writes the Basic script that has
 * Surfer grid and draw them. A script route first writes the point files of each depth, keeping
 * the list of depths that cut the model, then builds the script as a vector of lines from that
 * list, and last writes the level file and the script together. The job carries two folder texts:
 * one is used to write the files, the other is put into the script to name them. Failures travel
 * as a message: an empty one means that every write so far succeeded, and the first failing file
 * stops the route.
 */
#include "export/surfer_export.h"

#include "charts/pseudo_section_export.h"
#include "common/atomic_file.h"
#include "core/number_text.h"
#include "export/node_values.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv {

namespace {

constexpr const char* CrLf = "\r\n";

// Appends one row to `out`, its values parted by single spaces and closed by CR LF. The point
// files and the box file are built from such rows of x, y and a third number, the column order
// that gridLine tells Surfer to read.
void numbers(std::string& out, std::initializer_list<double> values) {
    bool first = true;
    for (double v : values) {
        if (!first) out += ' ';
        appendExponent23(out, v);
        first = false;
    }
    out += CrLf;
}

// The last line gets its CR LF as well, so a joined text ends in a line end.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + CrLf;
    return out;
}

// The path this program writes to, built on `folder`. Inside the script the same file is named
// through inFolder, on `scriptFolder`; a file name must be given identically to both or the script
// looks for a file that was not written.
std::string localPath(const std::string& folder, const char* name) {
    return (std::filesystem::path(folder) / name).string();
}

/// A string literal of the script's Basic: the folder's text with every double quote doubled.
std::string inFolder(const SurferJob& job, const std::string& name) { return SurferQuoted(job.scriptFolder + name); }

// Only adds the outer quotes. Text that may hold a double quote must have it doubled first, as
// inFolder does, or the literal would end early in the script.
std::string q(const std::string& s) { return "\"" + s + "\""; }

// One script line that grids columns 1, 2 and 3 of `source` into nx by ny nodes in `grid`. All
// grids of a job share nx and ny, so an elevation grid and the value grid laid over it have the
// same number of nodes.
std::string gridLine(const SurferJob& job, const std::string& source, const std::string& grid) {
    return "SurferApp.GridData(DataFile:=" + q(inFolder(job, source)) + ",OutGrid:=" + q(inFolder(job, grid)) +
           ",ShowReport:=false,xCol:=1,yCol:=2,zCol:=3,NumCols:=" + std::to_string(job.nx) +
           ",NumRows:=" + std::to_string(job.ny) + ",Algorithm:=9,OutFmt:=1,DupMethod:=15,xDupTol:=0.01,yDupTol:=0.01)";
}

// Opens the script's Sub and takes a running Surfer if GetObject finds one; the error jump to
// createnew starts a new one otherwise. "On Error GoTo 0" ends that jump, so that a later error is
// not mistaken for a missing Surfer. The lines that follow rely on SurferApp and Plot1 from here,
// and the caller has to add the closing "End Sub".
void head(std::vector<std::string>& s) {
    s.insert(s.end(), {"Sub Main", "Dim SurferApp As Object", "Dim Plot1 As Object", "On Error GoTo createnew",
                       "Set SurferApp = GetObject(, \"Surfer.Application\")", "On Error GoTo 0", "GoTo skipnew",
                       "createnew:", "Set SurferApp = CreateObject(\"Surfer.Application\")", "skipnew:",
                       "Set Plot1 = SurferApp.Documents.Add", "SurferApp.WindowState=srfWindowStateMaximized",
                       "SurferApp.Visible = True"});
}

// A level beyond the colour table is filled white instead of reading past its end.
TColor colourAt(const SurferLevels& l, std::size_t p) {
    return p < l.colors.size() ? static_cast<TColor>(l.colors[p]) : rgbColor(255, 255, 255);
}

// Expects the script variable ContourMap to be set to the slice's contour overlay already. The
// level file is loaded first because the Item lines address the levels it brings.
void levelLines(std::vector<std::string>& s, const SurferJob& job) {
    s.push_back("ContourMap.Levels.LoadFile(" + q(inFolder(job, "cont.lvl")) + ")");
    // Items count from 1 and colours from 0, so item t takes colour t - 1, the same pairing as in
    // SurferLevelLines. The table holds one colour more than there are levels: with 100 spread
    // levels there are 101 values and 102 colours, and t runs from 1 to 101.
    for (std::size_t t = 1; t < job.levels.colors.size(); ++t) {
        const std::string item = "ContourMap.Levels.Item(" + std::to_string(t) + ")";
        s.push_back(item + ".Fill.ForeColor=" + SurferRgbText(colourAt(job.levels, t - 1)));
        s.push_back(item + ".ShowLabel=false");
    }
    s.push_back("ContourMap.BlankFill.ForeColor=srfColorwhite");
    s.push_back("ContourMap.BlankFill.Pattern=\"None\"");
}

// All slices share one set of levels, so only the first slice drawn shows the colour scale.
void colourScaleLines(std::vector<std::string>& s, int k) {
    if (k == 0)
        s.insert(s.end(), {"ContourMap.ShowColorScale=true", "ContourMap.ColorScale.Top=11",
                           "ContourMap.ColorScale.left=-ContourMap.ColorScale.width*2",
                           "ContourMap.ColorScale.FirstLabel=2"});
    else
        s.push_back("ContourMap.ShowColorScale=false");
}

std::string sliceName(double d) { return "Slice " + FloatToTextDigits(d, 0, 1); }

/// The slice files of every depth that cuts the model, written as data{k}; `drawn` gets the depth
/// of each slice written. False with the message of a file that could not be written.
bool writeSlices(const SurferJob& job, const ModelState& model, arofdoubleM& drawn, std::string& message) {
    for (double d : job.depths) {
        // The file number is the count of slices drawn so far, not the index of the depth, so the
        // numbers have no gaps. For depths 5, 500 and 10 in a model 100 deep, 500 writes empty
        // data1 files, which 10 then overwrites; `drawn` ends as 5, 10. A missed depth at the end
        // leaves empty files that the script does not name.
        const std::string base = localPath(job.folder, ("data" + std::to_string(drawn.size())).c_str());
        const ModelWriteResult r = WriteSliceData(job.absolute, base, d, model);
        if (!r.message.empty()) {
            message = r.message;
            return false;
        }
        if (r.written) drawn.push_back(d);
    }
    return true;
}

// `ok` is set only once both files are written. `scriptPath` is filled in before the script is
// written, so a caller must test `ok` and not the path. No slice drawn is no failure here: the
// script is still written and `slicesDrawn` is 0.
SurferScriptResult finish(const SurferJob& job, const std::vector<std::string>& script, int drawn) {
    SurferScriptResult r;
    r.slicesDrawn = drawn;
    if (!WriteExportFile(localPath(job.folder, "cont.lvl"), joinLines(SurferLevelLines(job.levels)), r.message)) return r;
    r.scriptPath = localPath(job.folder, "tmp.bas");
    if (!WriteExportFile(r.scriptPath, joinLines(script), r.message)) return r;
    r.ok = true;
    return r;
}

} // namespace

// The range test on CurParam must come first, since it guards the indexing that follows. Sizes are
// measured on the first plane and the first column, which stand for the whole grid; at least two
// node levels are needed to enclose one layer of cells.
bool ShownModelOnNodes(const ModelState& m) {
    const int p = m.CurParam;
    if (p < 0 || p > 1 || m.ParamPresent[p] == 0) return false;
    const arararofdoubleM& cells = m.ParamModel[p];
    const arararoffloat3dM& n = m.ModelNodes;
    // The cells must span the node grid: one fewer along every axis.
    return !n.empty() && !n[0].empty() && n[0][0].size() >= 2 && cells.size() + 1 == n.size() &&
           !cells.empty() && cells[0].size() + 1 == n[0].size() && !cells[0].empty() &&
           cells[0][0].size() + 1 == n[0][0].size();
}

// `message` is left untouched on success; callers such as writeSlices take an empty message as the
// sign that the files were written.
bool WriteExportFile(const std::string& path, const std::string& text, std::string& message) {
    std::string error;
    if (writeTextAtomically(path, text, &error)) return true;
    message = "Cannot write " + path + ": " + error;
    return false;
}

complex GetModelDepthRange(const arararoffloat3dM& nodes, bool absolute) {
    // Starts inverted, so that the first node replaces both limits.
    complex range{1e30, -1e30};
    for (const auto& plane : nodes)
        for (const aroffloat3dM& column : plane) {
            if (column.empty()) continue;
            const double top = column[0].z;
            for (const float3d& n : column) {
                // z grows downward, hence the minus for elevation. A column with z = 2, 5, 12
                // gives 0 to 10 relative to its top, and -12 to -2 as elevations.
                const double v = absolute ? -n.z : n.z - top;
                range.re = std::min(range.re, v);
                range.im = std::max(range.im, v);
            }
        }
    return range;
}

SliceTexts SliceDataTexts(const ModelState& m, bool absolute, double d) {
    SliceTexts out;
    if (!ShownModelOnNodes(m)) return out;
    const int p = m.CurParam;
    const bool logarithmic = m.ParamLogValues[p] != 0;
    const double factor = m.ParamUnitFactor[p];
    // Averages the cell values onto the nodes, so the result is indexed by i, j, k like
    // ModelNodes. The size check above is what makes that shared indexing hold.
    const arararofdoubleM nodeValues = NodeMeans3D(m.ParamModel[p], logarithmic);
    const arararoffloat3dM& nodes = m.ModelNodes;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (std::size_t j = 0; j < nodes[i].size(); ++j) {
            const aroffloat3dM& column = nodes[i][j];
            // In absolute mode the slice is one level plane for all columns; otherwise it follows
            // the surface, as each column adds d to its own top.
            const double zs = absolute ? -d : column[0].z + d;
            for (std::size_t k = 0; k + 1 < column.size(); ++k) {
                const double z0 = column[k].z, z1 = column[k + 1].z;
                // Both ends count as inside, so a slice exactly on a node level fits two
                // intervals. With levels 0, 10, 30 and zs = 10 the first one is taken, with
                // weights 0 and 1, which gives the value of the node at 10. A column that the
                // slice misses adds no point.
                if (!(z0 <= zs && zs <= z1)) continue;
                const double delta = std::fabs(z1 - z0);
                // Coinciding levels: the upper node's value.
                const double w0 = delta > 0.0 ? std::fabs(z1 - zs) / delta : 1.0, w1 = 1.0 - w0;
                const double v0 = nodeValues[i][j][k], v1 = nodeValues[i][j][k + 1];
                // Between z = 10 and 30 a slice at 15 gives w0 = 15 / 20 = 0.75 and w1 = 0.25.
                // Node values 100 and 200 then give 125 linearly, and about 118.9 through the
                // logarithms.
                const double v = logarithmic ? std::exp(w0 * std::log(v0) + w1 * std::log(v1)) : w0 * v0 + w1 * v1;
                const bool first = out.points == 0;
                // Written as elevation, so the sign of zs is turned. With zs = 20 and a value
                // other than 0 the first point gets -20.02 and the later ones -20.
                const double elevation = !first ? -zs : (v != 0.0 ? -1.001 * zs : -0.001);
                numbers(out.dat1, {column[k].x, column[k].y, elevation});
                // The nudge is added after the unit factor, so it is 1e-5 in the units shown. It
                // touches the written text only; x and y are those of the upper node of the
                // interval.
                numbers(out.dat2, {column[k].x, column[k].y, v * factor + (first ? 1e-5 : 0.0)});
                ++out.points;
                // Stops at the first interval found, so a column gives at most one point.
                break;
            }
        }
    return out;
}

ModelWriteResult WriteSliceData(bool absolute, const std::string& base, double d, const ModelState& model) {
    const SliceTexts t = SliceDataTexts(model, absolute, d);
    ModelWriteResult r;
    // replace_extension cuts at the last dot of the file name: "data0" becomes "data0.dat1", but
    // "depth2.5" becomes "depth2.dat1". A base name must therefore not carry a decimal point that
    // matters.
    r.path = std::filesystem::path(base).replace_extension(".dat1").string();
    const std::string second = std::filesystem::path(base).replace_extension(".dat2").string();
    // The second file is not tried when the first fails. `path` names the ".dat1" file in either
    // case; the message names the one that failed.
    if (!WriteExportFile(r.path, t.dat1, r.message) || !WriteExportFile(second, t.dat2, r.message)) return r;
    r.written = t.points > 0;
    return r;
}

SurferLevels MakeSurferLevels(const TGradPalette& palette, complex range, bool logarithmic, double factor) {
    SurferLevels l;
    // Both settings are needed: a palette marked as stepped is still treated as continuous when
    // steps are not allowed.
    l.stepped = palette.Stepped && palette.AllowSteps != 0;
    const int n = l.stepped ? std::max(palette.Steps - 1, 1) : 100;
    // This first level lies far below the others and is not multiplied by `factor`; values under
    // the first spread level fall into its band and take colour 0.
    l.values.push_back(-100000.0);
    const double lo = range.re, hi = range.im;
    // A logarithmic spread needs positive limits; otherwise the levels are spread linearly.
    const bool geometric = logarithmic && lo > 0.0 && hi > 0.0;
    for (int t = 1; t <= n; ++t) {
        // Dividing by n + 1 keeps the levels strictly between the limits. Five steps over 0 to 10
        // give n = 4 and levels 2, 4, 6, 8; three steps over 1 to 1000, spread geometrically, give
        // 10 and 100.
        const double f = static_cast<double>(t) / (n + 1);
        const double v = geometric ? std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * f) : lo + f * (hi - lo);
        l.values.push_back(v * factor);
    }
    // The table is made from a copy because its Stepped flag must match the decision above, while
    // the caller's palette stays as it is.
    TGradPalette copy = palette;
    copy.Stepped = l.stepped;
    l.colors = copy.GetColorTable(n + 1);
    return l;
}

std::vector<std::string> SurferLevelLines(const SurferLevels& l) {
    std::vector<std::string> s = {"LVL2", "'Level Flags LColor LStyle LWidth FFGColor FBGColor FPattern FMode"};
    for (std::size_t p = 0; p < l.values.size(); ++p) {
        const TColor c = colourAt(l, p);
        s.push_back(FloatToTextDigits(l.values[p], 1, 1) + (p == 0 ? " 1" : " 0") + " \"R0 G0 B0\" " +
                    (l.stepped ? "\"Solid\"" : "\"Invisible\"") + " 0 \"R" + std::to_string(colorRed(c)) + " G" +
                    std::to_string(colorGreen(c)) + " B" + std::to_string(colorBlue(c)) +
                    "\" \"Black\" \"Solid\" 1 1 1");
    }
    return s;
}

ModelWriteResult WriteSurferLevels(const std::string& path, const SurferLevels& levels) {
    ModelWriteResult r;
    r.path = path;
    r.written = WriteExportFile(path, joinLines(SurferLevelLines(levels)), r.message);
    return r;
}

arofdoubleM SurferSliceOrder(const arofdoubleM& depths, bool threeD, bool fromSurface) {
    arofdoubleM out = depths;
    // For elevations the list -50, -20 is turned for separate maps, so -20, the upper one, comes
    // first; for depths 20, 50 it already runs downward. A fence needs the opposite order, so
    // there the two cases swap.
    if (threeD == fromSurface) std::reverse(out.begin(), out.end());
    return out;
}

SurferScriptResult ScriptSlices2D(const SurferJob& job, const ModelState& model) {
    arofdoubleM drawn;
    SurferScriptResult failed;
    // The slices are written before any script line is made, because the number of maps and their
    // names depend on which depths cut the model.
    if (!writeSlices(job, model, drawn, failed.message)) return failed;

    std::vector<std::string> s;
    head(s);
    // Sized by the depths asked for, which is never fewer than the slices drawn, so each index k
    // fits.
    s.insert(s.end(), {"Dim map As Object", "dim mm(" + std::to_string(job.depths.size()) + ") As Object",
                       "Dim ContourMap As Object"});
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const std::string ks = std::to_string(k);
        // Every slice reuses tmp2.grd, so its map must be added right after the gridding, before
        // the next slice overwrites the grid.
        s.push_back(gridLine(job, "data" + ks + ".dat2", "tmp2.grd"));
        s.push_back("Set map = Plot1.Shapes.AddContourMap(GridFileName:=" + q(inFolder(job, "tmp2.grd")) + ")");
        s.push_back("map.Name=" + q(sliceName(drawn[k])));
        s.push_back("Map.Axes.Item(1).Title=\"X\"");
        s.push_back("Map.Axes.Item(3).Title=\"Y\"");
        s.push_back("Set ContourMap=map.OverLays.Item(1)");
        levelLines(s, job);
        s.push_back("map.BackgroundFill.ForeColor=" + SurferRgbText(colourAt(job.levels, 0)));
        s.push_back("map.BackgroundFill.Pattern=\"None\"");
        s.push_back("ContourMap.FillContours=true");
        colourScaleLines(s, static_cast<int>(k));
        s.push_back("Set mm(" + ks + ")=map");
    }
    // A single map needs no layout. The order matters: first all maps get common limits, then the
    // scale and size of map 0, and only then positions, which are computed from those sizes. Even
    // maps go left and odd ones right, 10 percent of a map apart: with a width of 4 the right
    // column starts at 4.4. Each row hangs on the top of an earlier map, so i must rise. From map
    // 8 on no Case applies.
    if (drawn.size() >= 2) {
        const std::string last = std::to_string(drawn.size() - 1);
        s.insert(s.end(), {"Dim xmin As Double", "Dim ymin As Double", "Dim xmax As Double", "Dim ymax As Double",
                           "xmin = 1000000000", "ymin = 1000000000", "xmax = -1000000000", "ymax = -1000000000",
                           "Dim i as Integer", "For i = 0 To " + last, "If xmin>mm(i).xMin Then xmin=mm(i).xMin",
                           "If ymin>mm(i).yMin Then ymin=mm(i).yMin", "If xmax<mm(i).xMax Then xmax=mm(i).xMax",
                           "If ymax<mm(i).yMax Then ymax=mm(i).yMax", "Next", "For i = 0 To " + last,
                           "mm(i).SetLimits(xmin,xmax,ymin,ymax)", "Next", "mm(0).xMapPerPU=mm(0).xMapPerPU*2",
                           "mm(0).yMapPerPU=mm(0).yMapPerPU*2", "For i = 1 To " + last, "mm(i).xMapPerPU=mm(0).xMapPerPU",
                           "mm(i).yMapPerPU=mm(0).yMapPerPU", "mm(i).width=mm(0).width", "mm(i).height=mm(0).height",
                           "Next", "mm(0).Left=0", "mm(0).top=11", "For i = 0 To " + last, "Select Case i",
                           "Case 1", "mm(i).Left=mm(0).Left+mm(0).width+mm(0).width/10", "mm(i).top=mm(0).top",
                           "Case 2", "mm(i).top=mm(0).top-mm(0).height-mm(0).height/10", "mm(i).left=mm(0).left",
                           "Case 3", "mm(i).Left=mm(0).Left+mm(0).width+mm(0).width/10", "mm(i).top=mm(2).top",
                           "Case 4", "mm(i).top=mm(2).top-mm(2).height-mm(2).height/10", "mm(i).left=mm(0).left",
                           "Case 5", "mm(i).Left=mm(0).Left+mm(0).width+mm(0).width/10", "mm(i).top=mm(4).top",
                           "Case 6", "mm(i).top=mm(4).top-mm(2).height-mm(4).height/10 ", "mm(i).left=mm(0).left",
                           "Case 7", "mm(i).Left=mm(0).Left+mm(0).width+mm(0).width/10", "mm(i).top=mm(6).top",
                           "End Select", "Next"});
    }
    s.push_back("End Sub");
    return finish(job, s, static_cast<int>(drawn.size()));
}

SurferScriptResult ScriptFence3D(const SurferJob& job, const ModelState& model) {
    std::vector<std::string> s;
    head(s);
    s.insert(s.end(), {"Dim map1 As Object", "dim map  As Object", "dim surf  As Object", "dim box  As Object",
                       "dim surf1  As Object", "dim cmap1  As Object"});
    // Decided by the depths asked for, since the box is written before it is known how many of
    // them cut the model.
    const bool two = job.depths.size() >= 2;
    SurferScriptResult failed;
    if (two) {
        double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
        for (const auto& plane : model.ModelNodes)
            for (const aroffloat3dM& column : plane)
                for (const float3d& n : column) {
                    x0 = std::min(x0, n.x);
                    x1 = std::max(x1, n.x);
                    y0 = std::min(y0, n.y);
                    y1 = std::max(y1, n.y);
                }
        // Elevations are used whatever `job.absolute` says, because the ".dat1" files hold
        // elevations in both modes and the box must share their axis.
        const complex z = GetModelDepthRange(model.ModelNodes, true);
        std::string box;
        // Five points of a tilted plane that reaches every limit at once. For x 0 to 100, y 0 to
        // 50 and elevations -40 to 0, the corners at x = 0 lie at -40, those at x = 100 at 0, and
        // the centre (50, 25) at -20.
        numbers(box, {x0, y0, z.re});
        numbers(box, {x0, y1, z.re});
        numbers(box, {x1, y0, z.im});
        numbers(box, {x1, y1, z.im});
        numbers(box, {(x0 + x1) / 2.0, (y0 + y1) / 2.0, (z.re + z.im) / 2.0});
        if (!WriteExportFile(localPath(job.folder, "box.dat"), box, failed.message)) return failed;
        // Gridded once, ahead of the slices, as each of them loads the same box.grd.
        s.push_back(gridLine(job, "box.dat", "box.grd"));
    }
    s.push_back("Dim mm(" + std::to_string(job.depths.size()) + ") As Object");

    arofdoubleM drawn;
    if (!writeSlices(job, model, drawn, failed.message)) return failed;
    // Each pass adds the box, the elevation surface and the contour map, selects them and merges
    // the selection into one map, cmap1. That map is deselected at the end; left selected, it
    // would be merged into the next slice's overlay.
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const std::string ks = std::to_string(k);
        s.push_back(gridLine(job, "data" + ks + ".dat1", "tmp1.grd"));
        s.push_back(gridLine(job, "data" + ks + ".dat2", "tmp2.grd"));
        if (two)
            s.insert(s.end(), {"Set box=Plot1.Shapes.AddSurface(" + q(inFolder(job, "box.grd")) + ")",
                               "box.ColorModulation=2", "set surf1=box.OverLays.Item(1)", "surf1.visible=false"});
        s.insert(s.end(), {"set map=Plot1.Shapes.AddSurface(" + q(inFolder(job, "tmp1.grd")) + ")",
                           "map.ColorModulation=2", "set surf=map.OverLays.Item(1)", "surf.lowerColor=srfColorwhite",
                           "surf.ShowColorScale=false", "Map.Axes.Item(1).Title=\"X\"", "Map.Axes.Item(3).Title=\"Y\"",
                           "Map.Axes.Item(5).Title=\"Z\"",
                           "set  map1=Plot1.Shapes.AddContourMap(" + q(inFolder(job, "tmp2.grd")) + ")",
                           "set ContourMap=map1.OverLays.Item(1)"});
        levelLines(s, job);
        s.push_back("map1.BackgroundFill.ForeColor=" + SurferRgbText(colourAt(job.levels, 0)));
        s.push_back("map1.BackgroundFill.Pattern=\"None\"");
        s.push_back("ContourMap.FillContours=true");
        colourScaleLines(s, static_cast<int>(k));
        s.insert(s.end(), {"map.Selected= True", "map1.Selected= True"});
        if (two) s.push_back("box.Selected=true");
        s.insert(s.end(), {"set cmap1=Plot1.Selection.OverlayMaps", "cmap1.Name=" + q(sliceName(drawn[k])),
                           "cmap1.selected=false", "set mm(" + ks + ")=cmap1"});
    }
    // Every map takes its lengths, position and size from map 0, so that the slices lie over each
    // other at one scale. Dividing zMapPerPU by 4 then draws heights four times as tall, and
    // stackmaps works on the selection, so all maps are selected just before it.
    if (drawn.size() >= 2) {
        const std::string last = std::to_string(drawn.size() - 1);
        s.insert(s.end(), {"Dim i As Integer", "For i = 1 To " + last, "mm(i).xLength=mm(0).xLength",
                           "mm(i).yLength=mm(0).yLength", "mm(i).zLength=mm(0).zLength", "mm(i).Left=mm(0).Left",
                           "mm(i).top=mm(0).top", "mm(i).width=mm(0).width", "mm(i).height=mm(0).height", "Next",
                           "For i = 0 To " + last, "mm(i).zMapPerPU=mm(i).zMapPerPU/4", "mm(i).ViewProjection=2",
                           "mm(i).Selected = True", "Next", "Plot1.Selection.stackmaps"});
    }
    s.push_back("End Sub");
    return finish(job, s, static_cast<int>(drawn.size()));
}

std::string ScriptFolderProblem(const std::string& folder) {
    // The bytes must be read as unsigned: as signed char, the bytes of a non-ASCII name would be
    // negative, fall below 0x20 and get the folder refused. A double quote passes, as inFolder
    // doubles it.
    for (unsigned char c : folder)
        if (c < 0x20 || c == 0x7F)
            return "The folder name holds a line break or a control character; the scripts cannot name it. "
                   "Please choose another folder.";
    return {};
}

std::string WithTrailingSeparator(const std::string& folder) {
    // An empty folder stays empty, so names put after it remain relative; a lone "/" would move
    // them to the root.
    if (folder.empty()) return folder;
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder;
    return folder + (folder.find('\\') != std::string::npos ? '\\' : '/');
}

} // namespace qv
