#include "export/voxler_export.h"

#include "charts/pseudo_section_export.h"
#include "common/atomic_file.h"
#include "core/number_text.h"
#include "export/node_values.h"
#include "export/surfer_export.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv {

namespace {

constexpr const char* CrLf = "\r\n";
// A logarithm is never taken of less (a shown value made non-positive by its display factor).
constexpr double SmallestLogArgument = 1e-30;

void point(std::string& out, double x, double y, double z, int b) {
    appendExponent23(out, x);
    out += '\t';
    appendExponent23(out, y);
    out += '\t';
    appendExponent23(out, z);
    out += '\t';
    out += b ? '1' : '0';
    out += CrLf;
}

struct P3 {
    double x, y, z;
};
P3 of(const float3d& n) { return {n.x, n.y, n.z}; }
/// `ExtendBeyond`: p + t (p - q).
P3 beyond(P3 p, P3 q, double t) { return {p.x + t * (p.x - q.x), p.y + t * (p.y - q.y), p.z + t * (p.z - q.z)}; }

/// The mask of the cells, with the node grid's sizes.
class CellBlanking {
public:
    CellBlanking(const arararoffloat3dM& nodes, const View3DState& v)
        : ni_(static_cast<long>(nodes.size())), nj_(static_cast<long>(nodes[0].size())),
          nk_(static_cast<long>(nodes[0][0].size())), mask_(v.CellMask) {
        on_ = v.HideBlankedCells != 0 && v.BlankingMode == 1 && !mask_.empty() && !mask_[0].empty() &&
              !mask_[0][0].empty();
    }
    /// The cell at (i, j, k), indices clamped into the mask.
    bool blanked(long i, long j, long k) const {
        if (!on_) return false;
        const auto clamp = [](long v, std::size_t n) { return static_cast<std::size_t>(std::clamp(v, 0L, static_cast<long>(n) - 1)); };
        const auto& a = mask_[clamp(i, mask_.size())];
        const auto& b = a[clamp(j, a.size())];
        return b[clamp(k, b.size())];
    }
    /// The cell next to a node along `axis`, `index` its index along that axis and (u, v) the node's
    /// other two indices: a cell outside the model counts as blanked.
    bool blankedOrOutside(int axis, long index, long i, long j, long k) const {
        const long n[3] = {ni_ - 1, nj_ - 1, nk_ - 1};
        if (index < 0 || index >= n[axis]) return true;
        long c[3] = {std::min(i, n[0] - 1), std::min(j, n[1] - 1), std::min(k, n[2] - 1)};
        c[axis] = index;
        return blanked(c[0], c[1], c[2]);
    }

private:
    long ni_, nj_, nk_;
    const arararofboolM& mask_;
    bool on_ = false;
};

std::string siblingPath(const std::string& fileName, const char* name) {
    return (std::filesystem::path(fileName).parent_path() / name).string();
}

std::string q(const std::string& s) {
    std::string out(1, '"');
    out += SurferQuoted(s);
    out += '"';
    return out;
}

std::string option(const std::string& name, const std::string& value) {
    return "CommandApi.Option (" + q(name) + ", " + q(value) + ")";
}

const char* const Do = "CommandApi.Do()";

void importLines(std::vector<std::string>& s, const std::string& path, bool optionsFirst) {
    const std::string options =
        option("Options", "Defaults=1;EatWhitespace=1;Delimiter=Space,tab,comma,semicolon;TextQualifier=doublequote,quote");
    s.push_back("CommandApi.Construct(\"Import\")");
    s.push_back(option("Path", path));
    if (optionsFirst) {
        s.push_back(options);
        s.push_back(option("Filter", "dat"));
    } else {
        s.push_back(option("Filter", "dat"));
        s.push_back(options);
    }
    s.push_back(option("GuiEnabled", "False"));
    s.push_back(Do);
}

void createGridder(std::vector<std::string>& s, const std::string& source) {
    s.insert(s.end(), {"CommandApi.Construct(\"CreateModule\")", option("AutoConnect", "True"),
                       option("SourceModule", source), option("Type", "Gridder"), Do});
}

void modify(std::vector<std::string>& s, const std::string& module, std::initializer_list<std::string> options) {
    s.push_back("CommandApi.Construct (\"ModifyModule\")");
    s.push_back(option("Module", module));
    s.insert(s.end(), options);
    s.push_back(Do);
}

void createModule(std::vector<std::string>& s, const char* type) {
    s.insert(s.end(), {"CommandApi.Construct (\"CreateModule\")", option("Type", type), option("AutoConnect", "True"),
                       option("SourceModule", "Gridder"), Do});
}

} // namespace

std::string VoxlerDataText(const ModelState& m) {
    if (!ShownModelOnNodes(m)) return {};
    const int p = m.CurParam;
    const bool logarithmic = m.ParamLogValues[p] != 0;
    const double factor = m.ParamUnitFactor[p];
    const arararofdoubleM values = NodeMeans3D(m.ParamModel[p], logarithmic);
    std::string out = "#X\tY\tZ\t" + (logarithmic ? "log_" + m.ParamShortName[p] : m.ParamShortName[p]) + '\t' + CrLf;
    const arararoffloat3dM& nodes = m.ModelNodes;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (std::size_t j = 0; j < nodes[i].size(); ++j)
            for (std::size_t k = 0; k < nodes[i][j].size(); ++k) {
                const float3d& n = nodes[i][j][k];
                const double shown = values[i][j][k] * factor;
                for (double v : {n.x, n.y, -n.z}) {
                    appendExponent23(out, v);
                    out += '\t';
                }
                appendExponent23(out, logarithmic ? std::log10(std::max(shown, SmallestLogArgument)) : shown);
                out += CrLf;
            }
    return out;
}

std::string VoxlerMaskText(const ModelState& m, const View3DState& view) {
    if (!ShownModelOnNodes(m)) return {};
    const arararoffloat3dM& nodes = m.ModelNodes;
    const long ni = static_cast<long>(nodes.size()), nj = static_cast<long>(nodes[0].size()),
               nk = static_cast<long>(nodes[0][0].size());
    const CellBlanking cells(nodes, view);
    const bool borders = view.BlankingMode == 1;
    std::string out = std::string("#X\tY\tZ\tB") + CrLf;
    auto emit = [&out](P3 p, int b) { point(out, p.x, p.y, -p.z, b); };
    auto node = [&nodes](long i, long j, long k) { return of(nodes[i][j][k]); };
    for (long i = 0; i < ni; ++i)
        for (long j = 0; j < nj; ++j)
            for (long k = 0; k < nk; ++k) {
                const P3 n = node(i, j, k);
                const bool blanked = cells.blanked(i, j, k);
                const int b = blanked ? 1 : 0;
                emit(n, b);
                const bool startsCell = i < ni - 1 && j < nj - 1 && k < nk - 1;
                if (startsCell) {
                    P3 c{0, 0, 0};
                    for (long a = 0; a < 2; ++a)
                        for (long bb = 0; bb < 2; ++bb)
                            for (long cc = 0; cc < 2; ++cc) {
                                const P3 corner = node(i + a, j + bb, k + cc);
                                c = {c.x + corner.x / 8, c.y + corner.y / 8, c.z + corner.z / 8};
                            }
                    emit(c, b);
                }
                if (startsCell && k == 0) {
                    // The top face's centre and the face one level down.
                    auto faceCentre = [&](long level) {
                        P3 f{0, 0, 0};
                        for (long a = 0; a < 2; ++a)
                            for (long bb = 0; bb < 2; ++bb) {
                                const P3 corner = node(i + a, j + bb, level);
                                f = {f.x + corner.x / 4, f.y + corner.y / 4, f.z + corner.z / 4};
                            }
                        return f;
                    };
                    const P3 top = faceCentre(0), below = faceCentre(1);
                    emit(top, b);
                    emit(beyond(top, below, 0.2), 1);
                    emit(beyond(top, below, 1.0), 1);
                }
                if (blanked || !borders) continue;
                const long idx[3] = {i, j, k}, count[3] = {ni, nj, nk};
                for (int axis = 0; axis < 3; ++axis) {
                    auto neighbour = [&](long step) {
                        long c[3] = {i, j, k};
                        c[axis] += step;
                        return node(c[0], c[1], c[2]);
                    };
                    if (idx[axis] + 1 < count[axis] && cells.blankedOrOutside(axis, idx[axis] - 1, i, j, k)) {
                        const P3 next = neighbour(1);
                        emit(beyond(n, next, 0.2), 1);
                        emit(beyond(n, next, 1.0), 1);
                    }
                    if (idx[axis] > 0 && cells.blankedOrOutside(axis, idx[axis], i, j, k)) {
                        const P3 previous = neighbour(-1);
                        emit(beyond(n, previous, 0.2), 1);
                        emit(beyond(n, previous, 1.0), 1);
                    }
                }
            }
    return out;
}

ModelWriteResult ExportVoxlerData(const std::string& fileName, const ModelState& model, const View3DState& view) {
    ModelWriteResult r;
    const std::string data = VoxlerDataText(model);
    if (data.empty()) return r;
    r.path = fileName;
    if (!WriteExportFile(fileName, data, r.message)) return r;
    if (!WriteExportFile(siblingPath(fileName, "bla.dat"), VoxlerMaskText(model, view), r.message)) return r;
    r.written = true;
    return r;
}

ModelWriteResult ExportElectrodesDat(const std::string& fileName, const View3DState& view) {
    std::string text;
    for (const ElectrodeMarker3D& e : view.ElectrodeMarkers3D) {
        appendExponent23(text, e.x);
        text += '\t';
        appendExponent23(text, e.y);
        text += '\t';
        appendExponent23(text, e.z);
        text += CrLf;
    }
    ModelWriteResult r;
    r.path = fileName;
    r.written = WriteExportFile(fileName, text, r.message);
    return r;
}

std::array<double, 3> VoxlerSearchLengths(const ModelState& m) {
    const arararoffloat3dM& n = m.ModelNodes;
    if (n.empty() || n[0].empty() || n[0][0].empty()) return {0.0, 0.0, 0.0};
    // Mean |d| of coordinate `c` between neighbouring surface nodes along the first and along the
    // second plan index; the larger of the two.
    auto meanStep = [&n](double float3d::*c) {
        double along[2] = {0.0, 0.0};
        long counts[2] = {0, 0};
        for (std::size_t i = 0; i < n.size(); ++i)
            for (std::size_t j = 0; j < n[i].size(); ++j) {
                if (i + 1 < n.size()) {
                    along[0] += std::fabs(n[i + 1][j][0].*c - n[i][j][0].*c);
                    ++counts[0];
                }
                if (j + 1 < n[i].size()) {
                    along[1] += std::fabs(n[i][j + 1][0].*c - n[i][j][0].*c);
                    ++counts[1];
                }
            }
        return std::max(counts[0] ? along[0] / counts[0] : 0.0, counts[1] ? along[1] / counts[1] : 0.0);
    };
    double z = 0.0;
    const aroffloat3dM& column = n[0][0];
    for (std::size_t k = 0; k + 1 < column.size(); ++k) z = std::max(z, std::fabs(column[k + 1].z - column[k].z));
    return {3.0 * meanStep(&float3d::x), 3.0 * meanStep(&float3d::y), z};
}

std::vector<std::string> VoxlerScriptLines(const VoxlerScriptInput& in) {
    std::vector<std::string> s = {"Function VoxlerApplication()",
                                  "On Error Resume Next",
                                  "Set VoxlerApplication = GetObject(, \"Voxler.Application\")",
                                  "If Err.Number <> 0 Then",
                                  "Set VoxlerApplication = CreateObject(\"Voxler.Application\")",
                                  "End If",
                                  "On Error GoTo 0",
                                  "End Function",
                                  "Sub Main",
                                  "Dim VoxlerApp As Object",
                                  "Set VoxlerApp = VoxlerApplication()",
                                  "VoxlerApp.Visible = True",
                                  "Set CommandApi = VoxlerApp.CommandApi",
                                  "CommandApi.Construct (\"New\")",
                                  "CommandApi.DoOnce()"};
    importLines(s, in.scriptFolder + in.dataName, false);
    createGridder(s, in.dataName);
    s.insert(s.end(), {"CommandApi.Construct(\"ModifyModule\")", "CommandApi.Option(\"Module\",\"Gridder\")",
                       "CommandApi.Option(\"Gridder3Auto\", \"true\")", "CommandApi.Option(\"Gridder3DoIt\", \"true\")", Do});

    createModule(s, "Axes");
    modify(s, "Axes", {option("AxesThickness", "0.5")});
    modify(s, "Axes", {option("AxesXAxisColor", "black")});
    modify(s, "Axes", {option("AxesYAxisColor", "black")});
    modify(s, "Axes", {option("AxesZAxisColor", "black")});
    createModule(s, "BoundingBox");
    modify(s, "BoundingBox", {option("BoundingBoxColor", "Black")});

    importLines(s, in.scriptFolder + "bla.dat", false);
    createGridder(s, "bla.dat");
    modify(s, "Gridder 2", {option("Gridder3Method", "2")});
    s.insert(s.end(), {"CommandApi.Construct (\"ModifyModule\")", "CommandApi.Option(\"Module\",\"Gridder 2\")",
                       option("Gridder3Method", "2"), Do});
    modify(s, "Gridder 2", {option("Gridder3Search", "2")});
    modify(s, "Gridder 2", {option("Gridder3SearchXLength", FloatToTextDigits(in.searchLengths[0], 0, 1))});
    modify(s, "Gridder 2", {option("Gridder3SearchYLength", FloatToTextDigits(in.searchLengths[1], 0, 1))});
    modify(s, "Gridder 2", {option("Gridder3SearchZLength", FloatToTextDigits(in.searchLengths[2], 0, 1))});
    modify(s, "Gridder 2", {option("Gridder3SearchMin", "4")});
    modify(s, "Gridder 2", {option("Gridder3SearchMax", "30")});
    s.insert(s.end(), {"CommandApi.Construct(\"ModifyModule\")", "CommandApi.Option(\"Module\",\"Gridder 2\")",
                       option("Gridder3Method", "2"), "CommandApi.Option(\"Gridder3Auto\", \"true\")",
                       "CommandApi.Option(\"Gridder3DoIt\", \"true\")", Do});

    createModule(s, "Math");
    s.insert(s.end(), {"CommandApi.Construct (\"ConnectModules\")", option("SourceModule", "Gridder 2"),
                       option("TargetModule", "Math"), option("TargetPort", "1"), Do});
    modify(s, "Math", {"  " + option("LatticeMathExprComp1", "B > 0.99? 0 : A")});

    const std::string title = in.resistivity ? "log(rho)" : "pol";
    const int mode = in.viewMode;
    if (mode == 1 || mode == 2 || mode == 4 || (mode == 3 && in.volumeFog)) {
        s.insert(s.end(), {"CommandApi.Construct(\"CreateModule\")", option("AutoConnect", "True"),
                           option("SourceModule", "Math"), option("Type", "VolRender"), Do,
                           "CommandApi.Construct(\"ModifyModule\")", option("Module", "VolRender"),
                           option("VolRenderComponent", "2"), Do, option("VolRenderDrawStyle", "1"), Do,
                           option("VolRenderColormap", "Rainbow"), Do,
                           option("VolRenderOpacity", mode == 3 ? "0.02" : "1"), Do,
                           option("VolRenderUsePalette", "False"), Do, option("VolRenderLegendEnable", "False"), Do});
        if (mode != 3) {
            s.insert(s.end(), {option("VolRenderLegendEnable", "True"), Do, option("VolRenderLegendEnable", "True"), Do,
                               option("VolRenderLegendTitle", title), Do});
            modify(s, "VolRender", {option("VolRenderLabelFormatNumDigits", "2")});
        }
    }
    if (mode == 0) {
        s.insert(s.end(), {"CommandApi.Construct(\"CreateModule\")", option("AutoConnect", "True"),
                           option("SourceModule", "Math"), option("Type", "FaceRender"), Do,
                           "CommandApi.Construct(\"ModifyModule\")", option("Module", "FaceRender"),
                           option("FaceRenderColormap", "Rainbow"), Do, option("FaceRenderLegendEnable", "True"), Do,
                           option("FaceRenderLegendTitle", title), Do});
        modify(s, "FaceRender", {option("FaceRenderLabelFormatNumDigits", "2")});
    }
    if (mode == 3) {
        int written = 0;
        for (int t = 0; t < 3; ++t) {
            if (!in.isoOn[static_cast<std::size_t>(t)]) continue;
            ++written;
            const std::string module = written == 1 ? "Isosurface" : "Isosurface " + std::to_string(written);
            const double v = in.isoValues[static_cast<std::size_t>(t)];
            const double iso = in.logarithmic ? std::log10(std::max(v, 0.01)) : v;
            s.insert(s.end(), {"CommandApi.Construct(\"CreateModule\")", option("AutoConnect", "True"),
                               option("SourceModule", "Gridder"), option("Type", "Isosurface"), Do,
                               "CommandApi.Construct (\"ModifyModule\")", option("Module", module),
                               option("IsoSurfaceComponent", "1"), Do, option("IsosurfaceColormap", "rainbow"), Do,
                               option("IsoSurfaceDrawstyle", "0"), Do, option("IsoSurfaceFacestyle", "0"), Do,
                               option("IsoSurfaceIsovalue", FloatToTextDigits(iso, 1, 1)), Do,
                               option("IsoSurfaceDrawstyle", "0"), Do, option("IsoSurfaceColorMethod", "1"), Do,
                               option("IsoSurfaceOpacity", "1"), Do});
            if (written == 1) {
                s.insert(s.end(), {option("IsosurfaceLegendEnable", "True"), Do, option("IsosurfaceLegendTitle", title), Do});
                modify(s, module, {option("IsosurfaceLabelFormatNumDigits", "2")});
            }
            s.push_back("Wait (2)");
        }
    }
    if (in.electrodes) {
        importLines(s, in.scriptFolder + "survey.dat", true);
        s.insert(s.end(), {"CommandApi.Construct(\"CreateModule\")", option("AutoConnect", "False"),
                           option("SourceModule", "survey.dat"), option("Type", "ScatterPlot"), Do,
                           "CommandApi.Construct (\"ConnectModules\")", option("SourceModule", "survey.dat"),
                           option("TargetModule", "ScatterPlot"), "  CommandApi.Do()"});
        modify(s, "ScatterPlot", {option("ScatterPlotSizeNormalized", "0.05"), option("ScatterPlotMarker", "3")});
        modify(s, "ScatterPlot", {option("ScatterPlotSizeNormalized", "0.05")});
        modify(s, "ScatterPlot", {option("ScatterPlotColorMethod", "0")});
        modify(s, "ScatterPlot", {option("ScatterPlotColorFixed", "blue")});
    }
    s.push_back("End Sub");
    return s;
}

VoxlerExportResult ExportToVoxler(const std::string& fileName, const std::string& scriptFolder,
                                  const ModelState& model, const View3DState& view) {
    VoxlerExportResult r;
    const ModelWriteResult data = ExportVoxlerData(fileName, model, view);
    if (!data.written) {
        r.message = data.message.empty() ? "There is no model to export." : data.message;
        return r;
    }
    const bool electrodes = view.ShowElectrodes != 0;
    if (electrodes) {
        const ModelWriteResult e = ExportElectrodesDat(siblingPath(fileName, "survey.dat"), view);
        if (!e.written) {
            r.message = e.message;
            return r;
        }
    }
    VoxlerScriptInput in;
    in.scriptFolder = scriptFolder;
    in.dataName = std::filesystem::path(fileName).filename().string();
    in.viewMode = view.ViewMode;
    in.volumeFog = view.VolumeFog != 0;
    const int p = model.CurParam;
    for (std::size_t t = 0; t < 3; ++t) {
        in.isoOn[t] = view.IsoShown[t] != 0;
        // The isovalues are stored in model units; the points file holds shown values.
        in.isoValues[t] = view.IsoValues[t] * model.ParamUnitFactor[static_cast<std::size_t>(p)];
    }
    in.logarithmic = model.ParamLogValues[static_cast<std::size_t>(p)] != 0;
    in.resistivity = p == ParamResistivity;
    in.searchLengths = VoxlerSearchLengths(model);
    in.electrodes = electrodes;
    std::string script;
    for (const std::string& line : VoxlerScriptLines(in)) script += line + CrLf;
    r.scriptPath = std::filesystem::path(fileName).replace_extension(".bas").string();
    if (!WriteExportFile(r.scriptPath, script, r.message)) return r;
    r.ok = true;
    return r;
}

} // namespace qv
