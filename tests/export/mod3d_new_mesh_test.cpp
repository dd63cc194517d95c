// A ".mod3d" written by hand (4 x 3 x 5 nodes with topography, resistivity only) as the new mesh:
// the constructor's controls, the inner nodes against the node rule worked by hand, the padded
// mesh's size, and the models.
#include "export/mod3d_new_mesh.h"
#include "export/model_files.h"
#include "meshui/mesh_constructor.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

std::string handMod3d(const char* unit) {
    std::string t = "software: hand.\nunits: ";
    t += unit;
    t += "\ntopoc: 0.5\nxyt_grid: 4 3 5\n";
    // Surface z (down-positive): column (i, j) at -i - 0.5 j; x = 10 i, y = 20 j.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) t += std::to_string(10 * i) + " " + std::to_string(20 * j) + " " +
                                         std::to_string(-i - 0.5 * j) + " ";
        t += "\n";
    }
    t += "z_grid: \n0 2 5 9 14\nparamnumb: 1\nparamname 1 : rho\nislog 1 : yes\nparamvalues 1 : \n";
    for (int c = 0; c < 3 * 2; ++c) t += std::to_string(100 + c) + " 200 300 400\n";
    return t;
}

struct NewMesh : ::testing::Test {
    MeshState mesh;
    SurveyState survey;
    ModelState model;
    View3DState view;
    std::unique_ptr<MeshConstructor> constructor;
    void SetUp() override { constructor = std::make_unique<MeshConstructor>(mesh, survey); }
    ModelFile read(const std::string& text) {
        ModelFile f;
        std::string message;
        EXPECT_TRUE(ReadModelFile(text, ModelFileKind::Mod3d, "hand.mod3d", f, message)) << message;
        return f;
    }
};

TEST_F(NewMesh, TheFileBecomesMeshModelAndConstructorSettings) {
    survey.EngineNeedsFullInput = 0;
    std::string message;
    ASSERT_TRUE(BuildMeshFromMod3d(read(handMod3d("m")), *constructor, model, view, message)) << message;
    // The constructor shows the file's rows, first thickness and topo coefficient, and keeps them.
    EXPECT_EQ(constructor->controls.ZRowCount, 4);
    EXPECT_EQ(constructor->controls.ZStartHeight, "2");
    EXPECT_EQ(constructor->controls.TopoCoefficient, "0.50");
    EXPECT_EQ(constructor->SettingsVector, constructor->GetSettingsVector());

    ASSERT_EQ(model.ModelNodes.size(), 4u);
    ASSERT_EQ(model.ModelNodes[0].size(), 3u);
    ASSERT_EQ(model.ModelNodes[0][0].size(), 5u);
    // Node rule: tmax = 0 (column (0, 0)); column (3, 2) has top -4: level 9 at
    // min(-4 + (1 + 0.5 * 4 / 14) 9, 0 + 9) = -4 + 9 + 18 / 14.
    EXPECT_NEAR(model.ModelNodes[3][2][0].z, -4.0, 1e-12);
    EXPECT_NEAR(model.ModelNodes[3][2][3].z, -4.0 + 9.0 + 18.0 / 14.0, 1e-12);
    EXPECT_NEAR(model.ModelNodes[0][0][4].z, 14.0, 1e-12);
    EXPECT_EQ(model.ModelNodes[2][1][3].x, 20.0);
    EXPECT_EQ(model.ModelNodes[2][1][3].y, 20.0);
    EXPECT_EQ(mesh.XYGrid[3][2], (complex{30, 40}));
    EXPECT_EQ(mesh.TopoPoints.size(), 12u);
    EXPECT_EQ(mesh.ZLevels, (arofdoubleM{0, 2, 5, 9, 14}));
    EXPECT_NEAR(mesh.NodeDepths[3][2][3], model.ModelNodes[3][2][3].z, 1e-12);

    // The extended mesh: XYPaddingCount more columns on every side, ZPaddingCount more levels.
    const std::size_t p = static_cast<std::size_t>(mesh.XYPaddingCount);
    ASSERT_EQ(mesh.ExtendedMeshNodes.size(), 4 + 2 * p);
    ASSERT_EQ(mesh.ExtendedMeshNodes[0].size(), 3 + 2 * p);
    ASSERT_EQ(mesh.ExtendedMeshNodes[0][0].size(), 5u + static_cast<std::size_t>(mesh.ZPaddingCount));
    EXPECT_GT(mesh.ZPaddingCount, 0);
    const float3d& inner = mesh.ExtendedMeshNodes[p + 3][p + 2][3];
    EXPECT_NEAR(inner.x, 30.0, 1e-9);
    EXPECT_NEAR(inner.z, model.ModelNodes[3][2][3].z, 1e-12);
    // Levels below the file grow downward past twice the padding base.
    const auto& column = mesh.ExtendedMeshNodes[p][p];
    for (std::size_t k = 1; k < column.size(); ++k) EXPECT_GT(column[k].z, column[k - 1].z);
    EXPECT_GT(column.back().z, 2 * mesh.PaddingBase);

    // Resistivity from the file; IP 10 everywhere; limits (0, 0).
    EXPECT_EQ(model.ParamModel[0][1][0], (arofdoubleM{102, 200, 300, 400}));
    for (const auto& row : model.ParamModel[1])
        for (const auto& col : row)
            for (double v : col) EXPECT_EQ(v, 10.0);
    EXPECT_EQ(model.ParamCellLimits[0][2][1][3], (complex{0, 0}));
    EXPECT_EQ(survey.EngineNeedsFullInput, 1);
    EXPECT_EQ(view.LayerGrouping.size(), 4u);
    EXPECT_EQ(view.LayerGrouping[3], (point3{1, 1, 3}));
}

TEST_F(NewMesh, KilometresBuildTheSameMeshAsMetres) {
    std::string message;
    ASSERT_TRUE(BuildMeshFromMod3d(read(handMod3d("km")), *constructor, model, view, message)) << message;
    EXPECT_NEAR(model.ModelNodes[3][2][3].z, 1000.0 * (-4.0 + 9.0 + 18.0 / 14.0), 1e-9);
    EXPECT_EQ(mesh.XYGrid[3][2], (complex{30000, 40000}));
}

TEST_F(NewMesh, AFileWithoutMeshOrValuesChangesNothing) {
    mesh.XYGrid = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}};
    const MeshState before = mesh;
    std::string message;
    ModelFile noValues = read("units: m\nxyt_grid: 2 2 2\n0 0 0 0 1 0\n1 0 0 1 1 0\nz_grid: \n0 1\n");
    EXPECT_FALSE(BuildMeshFromMod3d(noValues, *constructor, model, view, message));
    EXPECT_NE(message.find("no model values"), std::string::npos) << message;
    EXPECT_FALSE(BuildMeshFromMod3d(ModelFile{}, *constructor, model, view, message));
    EXPECT_EQ(mesh.XYGrid, before.XYGrid);
    EXPECT_TRUE(model.ModelNodes.empty());
}

} // namespace
} // namespace qv
