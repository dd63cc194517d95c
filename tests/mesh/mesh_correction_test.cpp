// Guards the axis node placement (never more nodes than asked, nodes on clustered electrodes,
// degenerate single-coordinate input) and the mesh correction (snapping threshold in local cell
// sizes, straightening toward the line ends, frame versus survey coordinates).

#include "mesh/mesh_correction.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

adatump electrodesAt(const arofdoubleM& u) {
    adatump list;
    for (double c : u) {
        datump e;
        e.u = e.x = c;
        list.push_back(e);
    }
    return list;
}

TEST(PlaceAxisNodes, OneNodePerEvenlySpacedElectrode) {
    adatump electrodes = electrodesAt({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
    const arofdoubleM nodes = PlaceAxisNodes(electrodes, true, 11);
    ASSERT_EQ(nodes.size(), 11u);
    for (int k = 0; k <= 10; ++k)
        EXPECT_NEAR(nodes[k], 10.0 * k, 1e-9);
    for (const datump& e : electrodes)
        EXPECT_EQ(e.pass, 1);
}

TEST(PlaceAxisNodes, NeverMoreNodesThanAskedAndAscending) {
    arofdoubleM u;
    for (int k = 0; k < 60; ++k)
        u.push_back(k * 1.7 + (k % 3) * 0.4);
    for (std::int32_t count : {3, 6, 12, 25}) {
        adatump electrodes = electrodesAt(u);
        const arofdoubleM nodes = PlaceAxisNodes(electrodes, true, count);
        EXPECT_LE(static_cast<std::int32_t>(nodes.size()), count);
        EXPECT_GE(nodes.size(), 2u);
        for (std::size_t k = 1; k < nodes.size(); ++k)
            EXPECT_LT(nodes[k - 1], nodes[k]);
    }
}

TEST(PlaceAxisNodes, AllElectrodesAtOneCoordinate) {
    adatump electrodes = electrodesAt({5, 5, 5});
    for (datump& e : electrodes)
        e.v = 5;
    const arofdoubleM nodes = PlaceAxisNodes(electrodes, false, 4);
    EXPECT_LE(nodes.size(), 4u);
    ASSERT_FALSE(nodes.empty());
    EXPECT_NEAR(nodes.front(), 5.0, 1e-9);
}

class Correction : public ::testing::Test {
protected:
    MeshState mesh;
    ararofcomplexM grid;
    void SetUp() override {
        grid.assign(6, arofcomplexM(5));
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 5; ++j)
                grid[i][j] = {2.0 * i, 2.0 * j};
    }
    void addElectrode(double u, double v, double x, double y) {
        datump e;
        e.u = u;
        e.v = v;
        e.x = x;
        e.y = y;
        mesh.MeshElectrodes.push_back(e);
    }
};

TEST_F(Correction, SnapsWithinATenthOfALocalCellOnly) {
    addElectrode(4.1, 4.0, 0, 0);  // 0.05 cells from node (2, 2)
    addElectrode(6.4, 6.0, 0, 0);  // 0.2 cells from node (3, 3)
    CorrectMesh(mesh, grid, 0);
    EXPECT_EQ(grid[2][2], (complex{4.1, 4.0}));
    EXPECT_EQ(grid[3][3], (complex{6.0, 6.0}));
}

TEST_F(Correction, LineStraightensTowardBothEnds) {
    addElectrode(4.0, 4.15, 0, 0); // node (2, 2) moves up by 0.15
    CorrectMesh(mesh, grid, 0);
    EXPECT_DOUBLE_EQ(grid[2][2].im, 4.15);
    // Along i the j = 2 line runs from the end nodes through the moved node.
    EXPECT_NEAR(grid[1][2].im, 4.0 + 0.15 / 2, 1e-12);
    EXPECT_NEAR(grid[3][2].im, 4.0 + 0.15 * 2 / 3, 1e-12);
    EXPECT_NEAR(grid[4][2].im, 4.0 + 0.15 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(grid[0][2].im, 4.0);
    EXPECT_DOUBLE_EQ(grid[5][2].im, 4.0);
    // Other lines stay.
    EXPECT_DOUBLE_EQ(grid[1][1].im, 2.0);
}

TEST_F(Correction, SurveyModeWritesTheSurveyCoordinates) {
    // A1 = 900, A2 = 0: the frame index of the first axis is 1800 (one wrap keeps it), u = -x, v = y.
    mesh.MeshAxisAngle1 = 900;
    mesh.MeshAxisAngle2 = 0;
    addElectrode(99, 99, 6.05, 2.0); // u, v are recomputed from x, y
    CorrectMesh(mesh, grid, 1);
    EXPECT_EQ(grid[3][1], (complex{6.05, 2.0}));
    EXPECT_NEAR(mesh.MeshElectrodes[0].u, -6.05, 1e-12);
    EXPECT_NEAR(mesh.MeshElectrodes[0].v, 2.0, 1e-12);
}

} // namespace
} // namespace qv
