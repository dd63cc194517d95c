#include "layout/borehole_placement.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Three columns along x (0, 100, 200) on two node lines; the second line bends in y.
arararoffloat3dM grid(double z) {
    arararoffloat3dM nodes(3);
    for (int i = 0; i < 3; ++i) {
        nodes[i].resize(2);
        for (int j = 0; j < 2; ++j) {
            float3d top;
            top.x = 100.0 * i;
            top.y = 10.0 * j + (j == 1 ? i : 0);
            top.z = z;
            nodes[i][j] = {top};
        }
    }
    return nodes;
}

carotagedata at(double x, double y) {
    carotagedata c;
    c.xplan = x;
    c.yplan = y;
    return c;
}

TEST(BoreholePlacement, NearestColumnAndPlaneMarks) {
    arcar list{at(50, 0), at(190, 11), at(120, 3)};
    ProjectBoreholes(list, grid(0));
    EXPECT_EQ(list[0].rowyz, 0) << "a tie goes to the smaller index";
    EXPECT_EQ(list[0].rowxz, 0);
    EXPECT_EQ(list[1].rowyz, 2);
    EXPECT_EQ(list[1].rowxz, 1);
    list[1].anglexz = 7;
    ResetBoreholeMarks(list, 0, 1);
    EXPECT_FALSE(list[0].onsection);
    EXPECT_TRUE(list[1].onsection);
    EXPECT_EQ(list[1].xsec, 190);
    EXPECT_EQ(list[1].angle, 7);
    ResetBoreholeMarks(list, 1, 0);
    EXPECT_TRUE(list[0].onsection);
    EXPECT_EQ(list[0].xsec, 0.0) << "on a YZ plane the section runs along y";
    ResetBoreholeMarks(list, 2, 0);
    for (const auto& c : list) EXPECT_FALSE(c.onsection) << "a horizontal plane marks none";
    arcar none{at(1, 1)};
    ProjectBoreholes(none, {});
    EXPECT_EQ(none[0].rowxz, -1);
}

TEST(BoreholePlacement, EditorHandBackTakesThePositionAlongTheSection) {
    carotagedata litho = at(100, 11);
    litho.kind = 2;
    litho.curve = {{0, 0}, {2, 0}, {2, 0}, {5, 0}};
    litho.colors = {1, 1, 2, 2};
    litho.patterns = {0, 0, 3, 3};
    litho.names = {"a", "a", "b", "b"};
    litho.depths = {2, 5};
    litho.thick = {2, 3};
    carotagedata param = at(200, 12);
    param.kind = 1;
    param.curve = {{0, 100}, {1, 80}, {4, 20}};
    arcar boreholes{litho, param};
    ProjectBoreholes(boreholes, grid(0));
    ResetBoreholeMarks(boreholes, 0, 1);

    arcar editor = EditorListFrom(boreholes);
    EXPECT_EQ(editor[0].colors, (arofintM{1, 2}));
    editor[0].xsec = 120;
    editor[0].angle = 4;
    const arcar back = BoreholesFromEditor(editor, 0, 1, grid(0), grid(-3));
    EXPECT_EQ(back[0].xplan, 120);
    EXPECT_DOUBLE_EQ(back[0].yplan, 11.2);
    EXPECT_EQ(back[0].anglexz, 4);
    EXPECT_DOUBLE_EQ(back[0].ztop, -3);
    EXPECT_EQ(back[0].curve, litho.curve) << "the lithology comes back as it went";
    EXPECT_EQ(back[0].colors, litho.colors);
    EXPECT_EQ(back[0].names, litho.names);
    EXPECT_EQ(back[1].curve, param.curve) << "a parameter column keeps its own samples";
    EXPECT_TRUE(back[1].onsection);
}

} // namespace
} // namespace qv
