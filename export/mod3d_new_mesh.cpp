#include "export/mod3d_new_mesh.h"

#include "core/number_text.h"
#include "export/model_import.h"
#include "mesh/mesh_3d.h"
#include "mesh/mesh_error.h"
#include "mesh/xy_padding.h"
#include "mesh/z_levels.h"
#include "meshui/mesh_constructor.h"
#include "meshui/model_setup.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

arararofdoubleM filled(std::size_t a, std::size_t b, std::size_t c, double v) {
    return arararofdoubleM(a, ararofdoubleM(b, arofdoubleM(c, v)));
}

bool contains(const std::string& name, const char* key) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.find(key) != std::string::npos;
}

} // namespace

bool BuildMeshFromMod3d(const ModelFile& file, MeshConstructor& constructor, ModelState& model, View3DState& view,
                        std::string& message) {
    const auto nx = static_cast<std::size_t>(file.nx), ny = static_cast<std::size_t>(file.ny);
    const std::size_t nz = file.zGrid.size();
    if (nx < 2 || ny < 2 || file.surface.size() != nx) {
        message = "The file holds no node surface (\"xyt_grid\").";
        return false;
    }
    if (nz < 2 || file.zGrid.back() == 0.0) {
        message = "The file holds fewer than two z levels.";
        return false;
    }
    const bool anyBlock =
        std::any_of(file.params.begin(), file.params.end(), [](const ModelFileParam& p) { return !p.values.empty(); });
    if (!anyBlock) {
        message = "The file holds no model values (\"paramvalues\").";
        return false;
    }

    MeshState& mesh = constructor.mesh();
    SurveyState& survey = constructor.survey();
    // Everything is built on copies first: a refusal leaves the old mesh.
    MeshState next = mesh;
    MeshSettings savedControls = constructor.controls;
    const arofdoubleM savedVector = constructor.SettingsVector;
    double topMax = -1e30;
    for (const aroffloat3dM& row : file.surface)
        for (const float3d& n : row) topMax = std::max(topMax, n.z);
    const double zLast = file.zGrid.back();

    arararoffloat3dM nodes(nx, std::vector<aroffloat3dM>(ny));
    next.XYGrid.assign(nx, arofcomplexM(ny));
    next.NodeDepths = filled(nx, ny, nz, 0.0);
    next.TopoPoints.clear();
    for (std::size_t i = 0; i < nx; ++i)
        for (std::size_t j = 0; j < ny; ++j) {
            const float3d& top = file.surface[i][j];
            next.TopoPoints.push_back(float3d{top.x, top.y, top.z, 0.0, 0});
            next.XYGrid[i][j] = {top.x, top.y};
            nodes[i][j].resize(nz);
            for (std::size_t k = 0; k < nz; ++k) {
                const double z = k == 0 ? top.z : ImportedNodeZ(top.z, topMax, file.zGrid[k], zLast, file.topoc);
                nodes[i][j][k] = float3d{top.x, top.y, z, 0.0, 0};
                if (k > 0) next.NodeDepths[i][j][k] = z;
            }
        }
    next.ZLevels = file.zGrid;
    next.TopoCoeff = file.topoc;

    try {
        MeshState& live = mesh;
        std::swap(live, next); // the constructor works on the shared state
        try {
            constructor.ApplySettingsVector(constructor.SettingsVector);
            // The file's columns run along x and y.
            mesh.MeshAxisAngle1 = 0;
            mesh.MeshAxisAngle2 = 900;
            const double spacing = MaxElectrodeSpacing(survey);
            if (spacing > 0.0) mesh.PaddingBase = spacing;
            constructor.SetPaddingConstants();
            const ararofcomplexM padded = PadXYGrid(mesh, mesh.XYPaddingCount, mesh.XYGrid);

            MeshSettings& c = constructor.controls;
            c.ZRowCount = static_cast<std::int32_t>(nz - 1);
            c.ZStartHeight = FloatToTextDigits(std::fabs(file.zGrid[0] - file.zGrid[1]), 1, 1);
            c.TopoCoefficient = FloatToTextDigits(file.topoc, 1, 1);
            constructor.SettingsVector = constructor.GetSettingsVector();

            double cell = std::fabs(zLast - file.zGrid[nz - 2]);
            double growth = mesh.PaddingFactors[1];
            std::int32_t count = mesh.ZPaddingCount;
            const double target = (mesh.ExtendedMeshSize == 1 ? 3.0 : 2.0) * mesh.PaddingBase;
            SearchPaddingParams(cell, count, growth, zLast, target);
            mesh.ZPaddingCount = count;
            mesh.PaddingFactors[1] = growth;
            arofdoubleM levels = file.zGrid;
            for (std::int32_t k = 1; k <= count; ++k) levels.push_back(zLast + PaddingExtent(k, growth, cell));

            const std::size_t px = padded.size(), py = padded.empty() ? 0 : padded[0].size();
            const auto p = static_cast<std::ptrdiff_t>(mesh.XYPaddingCount);
            arararoffloat3dM extended(px, std::vector<aroffloat3dM>(py));
            for (std::size_t i = 0; i < px; ++i)
                for (std::size_t j = 0; j < py; ++j) {
                    const auto a = static_cast<std::size_t>(
                        std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(i) - p, 0, static_cast<std::ptrdiff_t>(nx) - 1));
                    const auto b = static_cast<std::size_t>(
                        std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(j) - p, 0, static_cast<std::ptrdiff_t>(ny) - 1));
                    const double top = file.surface[a][b].z;
                    extended[i][j].resize(levels.size());
                    for (std::size_t k = 0; k < levels.size(); ++k) {
                        const double z = k == 0 ? top : ImportedNodeZ(top, topMax, levels[k], zLast, file.topoc);
                        extended[i][j][k] = float3d{padded[i][j].re, padded[i][j].im, z, 0.0, 0};
                    }
                }
            mesh.ExtendedMeshNodes = CopyNodes3D(extended);
        } catch (...) {
            std::swap(live, next);
            throw;
        }
    } catch (const MeshError& e) {
        constructor.controls = savedControls;
        constructor.SettingsVector = savedVector;
        message = e.what();
        return false;
    }

    const std::size_t cx = nx - 1, cy = ny - 1, cz = nz - 1;
    model.ModelNodes = std::move(nodes);
    for (int p = 0; p < 2; ++p) {
        model.ParamModel[p] = filled(cx, cy, cz, 10.0);
        model.ParamOrigin[p] = ModelOrigin::Start;
        model.ParamCellLimits[p].assign(cx, ararofcomplexM(cy, arofcomplexM(cz, complex{0.0, 0.0})));
    }
    const std::size_t n = file.params.size();
    if (n >= 1 && contains(file.params[0].name, "rho")) {
        arararofdoubleM cells = Mod3dCells(file, 0);
        if (!cells.empty()) {
            model.ParamModel[0] = std::move(cells);
            model.ParamOrigin[0] = ModelOrigin::Imported;
        }
    }
    if (n == 2 && model.ParamPresent[1] && contains(file.params[1].name, "eta")) {
        arararofdoubleM cells = Mod3dCells(file, 1);
        if (!cells.empty()) {
            model.ParamModel[1] = std::move(cells);
            model.ParamOrigin[1] = ModelOrigin::Imported;
        }
    }
    survey.EngineNeedsFullInput = 1;
    view.CutIndex = {0, 0, 0};
    model.PlaneRow = 0;
    view.LayerGrouping.clear();
    for (std::size_t k = 0; k < cz; ++k) view.LayerGrouping.push_back(point3{1, 1, static_cast<std::int32_t>(k)});
    return true;
}

} // namespace qv
