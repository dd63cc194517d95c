#include "export/model_export.h"

#include "common/atomic_file.h"
#include "core/number_text.h"
#include "export/node_values.h"
#include "view3d/model_planes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv {

namespace {

// A logarithm is never taken of less: the node means of a logarithmic quantity are positive, so
// this only guards a shown value turned non-positive by its display factor.
constexpr double SmallestLogArgument = 1e-30;

bool present(const ModelState& m, int p) { return m.ParamPresent[p] != 0 && !m.ParamModel[p].empty(); }

bool isLog(const ModelState& m, int p) { return m.ParamLogValues[p] != 0; }

void field(std::string& out, double v) {
    appendExponent23(out, v);
    out += '\t';
}

void header(std::string& out, const ModelState& m, const char* axes) {
    out += axes;
    for (int p = 0; p < 2; ++p) {
        if (!present(m, p)) continue;
        out += m.ParamShortName[p] + '\t';
        if (isLog(m, p)) out += "log_" + m.ParamShortName[p] + '\t';
    }
    out += '\n';
}

void valueFields(std::string& out, const ModelState& m, int p, double node) {
    const double shown = node * m.ParamUnitFactor[p];
    field(out, shown);
    if (isLog(m, p)) field(out, std::log10(std::max(shown, SmallestLogArgument)));
}

/// Node means of every present parameter; false when a model does not fit the node grid.
bool nodeValues(const ModelState& m, std::array<arararofdoubleM, 2>& values) {
    const arararoffloat3dM& n = m.ModelNodes;
    for (int p = 0; p < 2; ++p) {
        if (!present(m, p)) continue;
        values[p] = NodeMeans3D(m.ParamModel[p], isLog(m, p));
        if (values[p].size() != n.size() || values[p][0].size() != n[0].size() ||
            values[p][0][0].size() != n[0][0].size())
            return false;
    }
    return true;
}

std::size_t clampTo(std::size_t i, std::size_t n) { return std::min(i, n - 1); }

bool blanked(const View3DState& v, std::size_t i, std::size_t j, std::size_t k) {
    if (!v.HideBlankedCells) return false;
    if (v.BlankingMode == 1) {
        const arararofboolM& mask = v.CellMask;
        if (mask.empty() || mask[0].empty() || mask[0][0].empty()) return false;
        const std::size_t a = clampTo(i, mask.size()), b = clampTo(j, mask[a].size());
        return mask[a][b][clampTo(k, mask[a][b].size())];
    }
    const ararofboolM& mask = v.ColumnMask;
    if (mask.empty() || mask[0].empty()) return false;
    const std::size_t a = clampTo(i, mask.size());
    return mask[a][clampTo(j, mask[a].size())];
}

ModelWriteResult writeText(const std::string& path, const std::string& text) {
    ModelWriteResult r;
    if (text.empty()) return r;
    r.path = path;
    std::string error;
    r.written = writeTextAtomically(path, text, &error);
    if (!r.written) r.message = "Cannot write " + path + ": " + error;
    return r;
}

std::string withExtension(const std::string& fileName, const char* extension) {
    return std::filesystem::path(fileName).replace_extension(extension).string();
}

} // namespace

std::string ModelDatText(const ModelState& m, const View3DState& view) {
    const arararoffloat3dM& nodes = m.ModelNodes;
    if (nodes.empty() || (!present(m, 0) && !present(m, 1))) return {};
    std::array<arararofdoubleM, 2> values;
    if (!nodeValues(m, values)) return {};
    std::string out;
    header(out, m, "#X\tY\tZ\t");
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (std::size_t j = 0; j < nodes[i].size(); ++j)
            for (std::size_t k = 0; k < nodes[i][j].size(); ++k) {
                if (blanked(view, i, j, k)) continue;
                const float3d& n = nodes[i][j][k];
                field(out, n.x);
                field(out, n.y);
                field(out, n.z);
                for (int p = 0; p < 2; ++p)
                    if (present(m, p)) valueFields(out, m, p, values[p][i][j][k]);
                out += '\n';
            }
    return out;
}

std::string PlaneDatText(const ModelState& m, int dir, int index) {
    if (m.ModelNodes.empty() || dir < 0 || dir > 2 || index < 0 || (!present(m, 0) && !present(m, 1))) return {};
    ararofcomplexM plane;
    GetNodePlane(dir, index, m.ModelNodes, plane);
    std::array<ararofdoubleM, 2> values;
    for (int p = 0; p < 2; ++p) {
        if (!present(m, p)) continue;
        ararofdoubleM cells;
        GetPlaneDouble(dir, index, m.ParamModel[p], cells);
        values[p] = NodeMeans2D(cells, isLog(m, p));
        if (values[p].size() != plane.size() || values[p][0].size() != plane[0].size()) return {};
    }
    static const char* const axes[] = {"#X\tZ\t", "#Y\tZ\t", "#X\tY\t"};
    std::string out;
    header(out, m, axes[dir]);
    for (std::size_t a = 0; a < plane.size(); ++a)
        for (std::size_t b = 0; b < plane[a].size(); ++b) {
            field(out, plane[a][b].re);
            // Vertical coordinates are stored down-positive; the file has them upward.
            field(out, dir == 2 ? plane[a][b].im : -plane[a][b].im);
            for (int p = 0; p < 2; ++p)
                if (present(m, p)) valueFields(out, m, p, values[p][a][b]);
            out += '\n';
        }
    return out;
}

std::string ModelVtkTitle(ModelOrigin origin, int p) {
    const std::string kind = p != 0 ? "IP model " : "resistivity model ";
    switch (origin) {
    case ModelOrigin::Start: return "Start " + kind;
    case ModelOrigin::Inverted: return "Inverted " + kind;
    case ModelOrigin::Imported: return "Imported " + kind;
    case ModelOrigin::Unknown: break;
    }
    return p != 0 ? "IP model " : "Resistivity model ";
}

std::string ModelVtkText(const ModelState& m, const std::string& note) {
    const int p = m.CurParam;
    const arararoffloat3dM& nodes = m.ModelNodes;
    if (nodes.empty() || (p != 0 && p != 1) || !present(m, p)) return {};
    std::array<arararofdoubleM, 2> all;
    if (!nodeValues(m, all)) return {};
    const arararofdoubleM& values = all[p];
    const std::size_t nx = nodes.size(), ny = nodes[0].size(), nz = nodes[0][0].size();
    const std::string count = std::to_string(nx * ny * nz);
    std::string out;
    out += "# vtk DataFile Version 3.0\n";
    // The title is one line of at most 256 characters.
    std::string title = ModelVtkTitle(m.ParamOrigin[p], p) + note;
    std::replace_if(title.begin(), title.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    if (title.size() > 255) title.resize(255);
    out += title + '\n';
    out += "ASCII\nDATASET STRUCTURED_GRID\n";
    out += "DIMENSIONS " + std::to_string(nx) + ' ' + std::to_string(ny) + ' ' + std::to_string(nz) + '\n';
    // Doubles in their shortest exact text: survey coordinates of kilometres keep the millimetres
    // of a fine mesh, which single precision would merge. ParaView's z grows upward, so the nodes
    // go out at their elevations (0 - z keeps a surface node at +0).
    out += "POINTS " + count + " double\n";
    for (std::size_t k = 0; k < nz; ++k)
        for (std::size_t j = 0; j < ny; ++j)
            for (std::size_t i = 0; i < nx; ++i) {
                const float3d& n = nodes[i][j][k];
                out += FloatToTextShortest(n.x) + ' ' + FloatToTextShortest(n.y) + ' ' + FloatToTextShortest(0.0 - n.z) +
                       '\n';
            }
    out += "POINT_DATA " + count + '\n';
    out += p != 0 ? "SCALARS IP float 1\n" : "SCALARS lg10(rho) float 1\n";
    out += "LOOKUP_TABLE default\n";
    const bool logarithmic = isLog(m, p);
    for (std::size_t k = 0; k < nz; ++k)
        for (std::size_t j = 0; j < ny; ++j)
            for (std::size_t i = 0; i < nx; ++i) {
                const double v = values[i][j][k];
                out += FloatToTextDigits(logarithmic ? std::log10(v) : v * m.ParamUnitFactor[p], 3, 1) + '\n';
            }
    return out;
}

ModelWriteResult ExportModelDat(const std::string& fileName, const ModelState& model, const View3DState& view) {
    return writeText(withExtension(fileName, ".dat"), ModelDatText(model, view));
}

ModelWriteResult ExportPlaneDat(const std::string& fileName, const ModelState& model, int dir, int index) {
    return writeText(fileName, PlaneDatText(model, dir, index));
}

ModelWriteResult ExportModelVtk(const std::string& fileName, const ModelState& model, const std::string& note) {
    return writeText(withExtension(fileName, ".vtk"), ModelVtkText(model, note));
}

} // namespace qv
