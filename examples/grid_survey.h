#pragma once

// A synthetic surface survey on a regular grid of electrodes, loaded the way the program loads a
// text data file (reader, conditioning, geometric factors), and a mesh with the mesh constructor's
// default settings whose XY nodes are the electrode positions; the answers an open asks for without
// a window; the block model of the bundled example. Used by the example generator (make_blocks3d)
// and by the headless end-to-end tests of the engine link.

#include "app/app_state.h"
#include "app/open_pipeline.h"
#include "core/conditioning.h"
#include "core/geometric_factors.h"
#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/number_text.h"
#include "core/plotting_positions.h"
#include "core/survey_line_window.h"
#include "core/survey_state.h"
#include "core/survey_ui.h"
#include "enginelink/job_writer.h"
#include "import/text_data_reader.h"
#include "mesh/mesh_3d.h"
#include "mesh/mesh_settings.h"
#include "mesh/mesh_ui.h"
#include "view3d/model_data.h"
#include "view3d/point_location.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace qv::examples {

/// Answers every question of the loading steps without a window: no filter, no line window,
/// messages collected.
class SilentLoadUi : public SurveyUi, public TextDataReaderUi {
public:
    std::vector<std::string> messages;
    void prepareForNewData() override {}
    bool runDataFilter(DataFilterDialog&) override { return false; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    bool askYesNo(const std::string&) override { return false; }
    bool showLineSettings(SurveyLineWindow&) override { return true; }
    MultiFileMode chooseMultiFileMode() override { return MultiFileMode{}; }
    void placeLine(LinePlacementDialog&) override {}
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& defaultText)
        override {
        return defaultText;
    }
};

/// The whole open of a file without a window: every question of the loading steps answered as
/// `SilentLoadUi` does, the line window accepted as it stands.
class SilentPipelineUi : public OpenPipelineUi, public SilentLoadUi {
public:
    TextDataReaderUi& readerUi() override { return *this; }
    SurveyUi& surveyUi() override { return *this; }
    SurveyLineWindow& lineWindow() override { return window; }
    bool askYesNo(const std::string&) override { return false; }
    void resetProjectViews() override {}
    void applyMeshSettings() override {}
    void rebuildAfterLoad(const ProjectLoadInfo&) override {}
    SurveyLineWindow window;
};

/// One block of the bundled example's model, in metres (z downward) and ohm m.
struct Block {
    double x0, x1, y0, y1, z0, z1, rho;
};

/// The example's ground: 100 ohm m holding a conductive and a resistive block.
inline constexpr double ExampleBackground = 100.0;
inline constexpr Block ExampleBlocks[] = {
    {4.0, 8.0, 4.0, 9.0, 1.0, 4.5, 10.0},
    {11.0, 16.0, 5.0, 11.0, 1.5, 5.5, 1000.0},
};

/// The example's model on the model cells of `model`: every cell the background, and a cell whose
/// centre lies inside a block that block's resistivity.
inline void PlaceExampleBlocks(ModelState& model) {
    const auto& nodes = model.ModelNodes;
    auto& rho = model.ParamModel[ParamResistivity];
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
        for (std::size_t j = 0; j + 1 < nodes[i].size(); ++j)
            for (std::size_t k = 0; k + 1 < nodes[i][j].size(); ++k) {
                const double x = 0.5 * (nodes[i][j][k].x + nodes[i + 1][j][k].x);
                const double y = 0.5 * (nodes[i][j][k].y + nodes[i][j + 1][k].y);
                const double z = 0.5 * (nodes[i][j][k].z + nodes[i][j][k + 1].z);
                rho[i][j][k] = ExampleBackground;
                for (const Block& b : ExampleBlocks)
                    if (x > b.x0 && x < b.x1 && y > b.y0 && y < b.y1 && z > b.z0 && z < b.z1) rho[i][j][k] = b.rho;
            }
}

/// A flat site at elevation 0.
class FlatGround : public MeshUi {
public:
    ararofdoubleM NodeElevations(const ararofcomplexM& grid) override {
        ararofdoubleM e(grid.size());
        for (std::size_t i = 0; i < grid.size(); ++i) e[i].assign(grid[i].size(), 0.0);
        return e;
    }
    bool ConfirmSameCell(const std::string&, const std::vector<bool>&) override { return false; }
};

/// Dipole-dipole data of an nx x ny grid of surface electrodes `spacing` apart, along every row
/// and every column, dipole length one spacing, n = 1..maxN, in the text data format with
/// apparent resistivity `rhoa`.
inline std::string DipoleDipoleGridText(int nx, int ny, double spacing, int maxN, double rhoa) {
    std::string text = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\r\n";
    auto put = [&](int ax, int ay, int bx, int by, int mx, int my, int nx2, int ny2) {
        const int pts[8] = {ax, ay, bx, by, mx, my, nx2, ny2};
        for (int p = 0; p < 4; ++p)
            text += FloatToTextDigits(pts[2 * p] * spacing, 2, 0) + " " + FloatToTextDigits(pts[2 * p + 1] * spacing, 2, 0) +
                    " 0 ";
        text += FloatToTextDigits(rhoa, 2, 0) + "\r\n";
    };
    for (int y = 0; y < ny; ++y)
        for (int a = 0; a + 3 < nx; ++a)
            for (int n = 1; n <= maxN && a + n + 2 < nx; ++n) put(a + 1, y, a, y, a + n + 1, y, a + n + 2, y);
    for (int x = 0; x < nx; ++x)
        for (int a = 0; a + 3 < ny; ++a)
            for (int n = 1; n <= maxN && a + n + 2 < ny; ++n) put(x, a + 1, x, a, x, a + n + 1, x, a + n + 2);
    return text;
}

/// The loading steps after a text data file was read: conditioning, plotting positions and
/// geometric factors.
inline void ConditionLoadedData(SurveyState& survey, SilentLoadUi& ui) {
    processfielddata_1(survey, false, true, ui);
    processfielddata_3(survey);
    ComputeGeometricFactors(survey, true, ui);
}

/// The mesh with default settings on the distinct electrode x and y positions, the model nodes
/// and the model of `startValue`, and every electrode placed on the mesh surface.
inline void BuildDefaultMesh(SurveyState& survey, MeshState& mesh, ModelState& model, double startValue) {
    std::vector<double> xs, ys;
    for (const elec& e : survey.Electrodes) {
        if (e.remote == RemoteInfinite) continue;
        xs.push_back(e.x);
        ys.push_back(e.y);
    }
    auto distinct = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end(), [](double a, double b) { return b - a < 1e-6; }), v.end());
    };
    distinct(xs);
    distinct(ys);
    mesh.MeshAxisAngle1 = 900;
    mesh.MeshAxisAngle2 = 0;
    mesh.XYGrid.assign(xs.size(), arofcomplexM(ys.size()));
    for (std::size_t i = 0; i < xs.size(); ++i)
        for (std::size_t j = 0; j < ys.size(); ++j) mesh.XYGrid[i][j] = {xs[i], ys[j]};
    const MeshSettings settings;
    FlatGround ground;
    BuildMesh3D(mesh, settings, ground, mesh.XYPaddingCount, mesh.ZPaddingCount, mesh.ExtendedMeshNodes);

    // Depths of the inner nodes: the padded array without its side and bottom padding.
    const std::size_t pad = static_cast<std::size_t>(mesh.XYPaddingCount);
    const std::size_t levels = mesh.ExtendedMeshNodes[0][0].size() - static_cast<std::size_t>(mesh.ZPaddingCount);
    mesh.NodeDepths.assign(xs.size(), ararofdoubleM(ys.size(), arofdoubleM(levels)));
    for (std::size_t i = 0; i < xs.size(); ++i)
        for (std::size_t j = 0; j < ys.size(); ++j)
            for (std::size_t k = 0; k < levels; ++k) mesh.NodeDepths[i][j][k] = mesh.ExtendedMeshNodes[i + pad][j + pad][k].z;

    BuildModelNodes(mesh, model);
    model.StartModelValues[ParamResistivity] = {startValue, startValue};
    ResetParamModel(model, ParamResistivity);
    model.ParamPresent = {1, 0};

    const SurfaceGrid surface(mesh.ExtendedMeshNodes);
    for (elec& e : survey.Electrodes) {
        e.surface = surface.zAt(e.x, e.y);
        e.z = e.surface - e.depth;
        e.positionFlag = e.depth < 0 ? -1 : 0;
    }
}

/// The mesh constructor's record of every electrode at its plan position, with elevation `z`.
inline adatump MeshElectrodesOf(const SurveyState& survey, double z) {
    adatump list;
    for (std::size_t e = 0; e < survey.Electrodes.size(); ++e) {
        const elec& el = survey.Electrodes[e];
        datump d;
        d.x = d.u = el.x;
        d.y = d.v = el.y;
        d.z = z;
        d.electrodeIndex = static_cast<std::int32_t>(e);
        list.push_back(d);
    }
    return list;
}

/// Writes the dipole-dipole grid survey to `path` as a text data file and loads it as the program
/// does (reader, conditioning, geometric factors). Returns the reader's result.
inline TextReadResult LoadGridSurvey(const std::string& path, int nx, int ny, double spacing, int maxN, double rhoa,
                                     AppState& state, SilentLoadUi& ui) {
    {
        std::ofstream out(path, std::ios::binary);
        out << DipoleDipoleGridText(nx, ny, spacing, maxN, rhoa);
    }
    const TextReadResult read = ReadTextData({path}, {}, ui, state.survey, state.mesh);
    if (read.ok) ConditionLoadedData(state.survey, ui);
    return read;
}

} // namespace qv::examples
