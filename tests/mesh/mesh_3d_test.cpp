// Guards the 3-D node array: its sizes (padded grid times inner and padding levels), node depths
// on a flat site, the records' extra fields surviving a rebuild, and the edge smoothing rules.

#include "mesh/mesh_3d.h"
#include "mesh/mesh_settings.h"
#include "mesh/mesh_ui.h"
#include "mesh/z_levels.h"
#include "mesh_test_support.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class Mesh3D : public ::testing::Test {
protected:
    MeshState mesh;
    MeshSettings settings;
    qv::testing::FakeMeshUi ui;
    void SetUp() override {
        mesh.MeshAxisAngle1 = 900;
        mesh.MeshAxisAngle2 = 0;
        mesh.XYGrid.assign(5, arofcomplexM(4));
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                mesh.XYGrid[i][j] = {2.0 * i, 2.0 * j};
    }
};

TEST_F(Mesh3D, TwelveRowsAndEightPaddingLevelsGiveTwentyOneLevels) {
    arararoffloat3dM nodes;
    BuildMesh3D(mesh, settings, ui, 8, mesh.ZPaddingCount, nodes);
    ASSERT_EQ(mesh.ZPaddingCount, 8);
    ASSERT_EQ(nodes.size(), 5u + 16);
    ASSERT_EQ(nodes[0].size(), 4u + 16);
    for (const auto& row : nodes)
        for (const auto& column : row)
            ASSERT_EQ(column.size(), 21u);
    EXPECT_EQ(mesh.ZLevels, surfaceZLevels(12, 1.0, 1.1));
    // Flat site: every node of a level lies at the level value; x, y from the padded grid.
    for (const auto& row : nodes)
        for (const auto& column : row)
            for (std::size_t k = 0; k < 13; ++k)
                EXPECT_DOUBLE_EQ(column[k].z, mesh.ZLevels[k]);
    EXPECT_EQ(nodes[8][8].front().x, 0.0);
    EXPECT_EQ(nodes[8][8].front().y, 0.0);
    EXPECT_EQ(nodes[12][11].back().x, 8.0);
    // The padding levels reach below three times the padding base, as deep as the sides reach.
    EXPECT_GT(nodes[0][0].back().z, 3 * mesh.PaddingBase);
}

TEST_F(Mesh3D, RebuildKeepsTheExtraFieldsOfExistingRecords) {
    arararoffloat3dM nodes;
    BuildMesh3D(mesh, settings, ui, 2, mesh.ZPaddingCount, nodes);
    nodes[1][1][1].w = 7.5;
    nodes[1][1][1].node = 42;
    ui.surface = -3.0; // the ground rises by 3
    BuildMesh3D(mesh, settings, ui, 2, mesh.ZPaddingCount, nodes);
    EXPECT_EQ(nodes[1][1][1].w, 7.5);
    EXPECT_EQ(nodes[1][1][1].node, 42);
    EXPECT_DOUBLE_EQ(nodes[1][1][0].z, -3.0);
}

TEST(SmoothNodeEdges3D, InteriorStaysAndABottomCornerMovesHalfwayToItsBoxMean) {
    arararoffloat3dM nodes(4, araroffloat3dM(4, aroffloat3dM(3)));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 3; ++k)
                nodes[i][j][k] = {i * 1.0 + k * 0.1, j * 1.0, k * k * 1.0, 0.0, 0};
    const arararoffloat3dM before = nodes;
    SmoothNodeEdges3D(nodes);
    EXPECT_EQ(nodes[1][2][1], before[1][2][1]); // interior
    EXPECT_EQ(nodes[2][1][0], before[2][1][0]); // top interior
    EXPECT_EQ(nodes[1][2][2], before[1][2][2]); // bottom interior
    // Bottom corner (0, 0, 2): box i 0..1, j 0..1, k 1..2.
    double mx = 0, my = 0, mz = 0;
    for (int i = 0; i <= 1; ++i)
        for (int j = 0; j <= 1; ++j)
            for (int k = 1; k <= 2; ++k) {
                mx += before[i][j][k].x / 8;
                my += before[i][j][k].y / 8;
                mz += before[i][j][k].z / 8;
            }
    EXPECT_NEAR(nodes[0][0][2].x, (before[0][0][2].x + mx) / 2, 1e-12);
    EXPECT_NEAR(nodes[0][0][2].y, (before[0][0][2].y + my) / 2, 1e-12);
    EXPECT_NEAR(nodes[0][0][2].z, (before[0][0][2].z + mz) / 2, 1e-12);
    // A vertical edge node above the bottom: box 2 x 2 in i, j at its own level.
    const float3d& e = nodes[3][3][1];
    const double ex = (before[2][2][1].x + before[3][2][1].x + before[2][3][1].x + before[3][3][1].x) / 4;
    EXPECT_NEAR(e.x, (before[3][3][1].x + ex) / 2, 1e-12);
}

} // namespace
} // namespace qv
