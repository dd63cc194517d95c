// Model import onto the current mesh: the inverse-distance kernel against a double-precision sum
// on both instruction paths, the placement of points onto nodes and cells against hand values,
// the ".mod2d" and ".mod3d" point lists against the nodes of the model they were written from,
// and the plain point list reader against damaged copies of real files.
#include "export/idw_kernel.h"
#include "export/model_files.h"
#include "export/model_import.h"
#include "tests/export/model_fixtures.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace qv {
namespace {

ModelFile readText(const std::string& text, ModelFileKind kind) {
    ModelFile f;
    std::string message;
    EXPECT_TRUE(ReadModelFile(text, kind, "test", f, message)) << message;
    return f;
}

float3d point(double x, double y, double z, double v) { return float3d{x, y, z, v, 0}; }

/// 3 x 3 x 3 nodes 10 m apart in plan and 10 m in depth: cell (0, 0, 0) is centred on (5, 5, 5).
void cubeModel(ModelState& m) {
    MeshState mesh;
    test::RegularModel(m, mesh, 3, 3, 3, [](int, int, int, int) { return 1.0; });
    for (auto& row : m.ModelNodes)
        for (auto& column : row)
            for (std::size_t k = 0; k < column.size(); ++k) column[k].z = 10.0 * static_cast<double>(k);
}

// ---- kernel ----

class KernelPaths : public ::testing::TestWithParam<KernelPath> {};

TEST_P(KernelPaths, MatchesADoublePrecisionSum) {
    // 61 points: fifteen steps of four and one left over. Each of the two sums of positive terms
    // carries at most n float roundings (n 2^-24 relative) and the refined reciprocal about 2^-22,
    // so the quotient stays within 2 (61 * 6e-8 + 2.4e-7) < 1e-5 of the values' scale.
    std::mt19937 rng(47);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f), val(1.0f, 1000.0f);
    std::vector<float> points, values;
    for (int n = 0; n < 61; ++n) {
        points.insert(points.end(), {pos(rng), pos(rng), pos(rng), 2.5f});
        values.push_back(val(rng));
    }
    for (int t = 0; t < 20; ++t) {
        const float target[4] = {pos(rng), pos(rng), pos(rng), 0.0f};
        long double sw = 0, swv = 0;
        for (int n = 0; n < 61; ++n) {
            long double d2 = 0;
            for (int c = 0; c < 4; ++c) {
                const long double d = static_cast<long double>(points[4 * n + c]) - target[c];
                d2 += d * d;
            }
            sw += 1 / d2;
            swv += values[n] / d2;
        }
        const double exact = static_cast<double>(swv / sw);
        const float got = InverseDistanceKernel(points.data(), target, values.data(), values.size(), GetParam());
        EXPECT_NEAR(got, exact, 1e-5 * 1000.0) << "target " << t;
        EXPECT_NEAR(got / exact, 1.0, 1e-5);
    }
}

TEST_P(KernelPaths, FewerPointsThanOneStepAndANodeOnAPoint) {
    // Three points: only the one-by-one tail runs. A node on a point still has the radius in d^2.
    const float points[] = {0, 0, 0, 1, 3, 0, 0, 1, 0, 4, 0, 1};
    const float values[] = {1, 2, 3};
    const float target[4] = {0, 0, 0, 0};
    const double w[] = {1.0, 1.0 / 10.0, 1.0 / 17.0};
    const double exact = (w[0] * 1 + w[1] * 2 + w[2] * 3) / (w[0] + w[1] + w[2]);
    EXPECT_NEAR(InverseDistanceKernel(points, target, values, 3, GetParam()), exact, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, KernelPaths, ::testing::Values(KernelPath::Vector, KernelPath::Scalar));

// ---- placement ----

TEST(ModelImport, AConstantModelStaysConstant) {
    ModelState m;
    cubeModel(m);
    ModelImportPoints points;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> pos(-5.0, 25.0);
    for (int n = 0; n < 40; ++n) points.push_back(point(pos(rng), pos(rng), pos(rng), 37.5));
    for (int p : {0, 1}) {
        const PlaceResult r = PlaceImportedModel(points, p, m, 2);
        ASSERT_TRUE(r.placed) << r.message;
        for (const auto& row : m.ParamModel[p])
            for (const auto& column : row)
                for (double v : column) EXPECT_NEAR(v / 37.5, 1.0, 1e-6);
    }
}

TEST(ModelImport, MirroredPointsGiveTheLogMeanForResistivityAndTheMeanForIp) {
    // Every corner of the cell has a mirrored corner that sees the two values with swapped weights,
    // so the cell's mean of corners is the midpoint: ln-mean 100 for 10 and 1000, 505 for IP.
    ModelState m;
    cubeModel(m);
    const ModelImportPoints points = {point(8, 6, 7, 10), point(2, 4, 3, 1000), point(8, 6, 7, 10),
                                      point(2, 4, 3, 1000)};
    ASSERT_TRUE(PlaceImportedModel(points, 0, m, 1).placed);
    ASSERT_TRUE(PlaceImportedModel(points, 1, m, 1).placed);
    EXPECT_NEAR(m.ParamModel[0][0][0][0], 100.0, 100.0 * 1e-5);
    EXPECT_NEAR(m.ParamModel[1][0][0][0], 505.0, 505.0 * 1e-5);
}

TEST(ModelImport, CellsDoNotDependOnTheThreadCount) {
    ModelState one, eight;
    MeshState mesh;
    test::RegularModel(one, mesh, 9, 7, 6, [](int, int, int, int) { return 1.0; });
    eight = one;
    ModelImportPoints points;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(0.0, 80.0), val(1.0, 500.0);
    for (int n = 0; n < 203; ++n) points.push_back(point(pos(rng), pos(rng), pos(rng) / 10, val(rng)));
    ASSERT_TRUE(PlaceImportedModel(points, 0, one, 1).placed);
    ASSERT_TRUE(PlaceImportedModel(points, 0, eight, 8).placed);
    EXPECT_EQ(one.ParamModel[0], eight.ParamModel[0]);
}

TEST(ModelImport, TooFewPointsLeaveTheModelAndCountWhatWasDropped) {
    ModelState m;
    cubeModel(m);
    const arararofdoubleM before = m.ParamModel[0];
    struct Case {
        ModelImportPoints points;
        int param;
        std::size_t dropped;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{point(0, 0, 0, 5), point(1, 0, 0, 5), point(2, 0, 0, 5)}, 1, 0},
        // Four points, but two values of a logarithmic parameter have no logarithm.
        {{point(0, 0, 0, 5), point(1, 0, 0, 0), point(2, 0, 0, -3), point(3, 0, 0, 5)}, 0, 2},
    };
    for (const Case& c : cases) {
        const PlaceResult r = PlaceImportedModel(c.points, c.param, m, 1);
        EXPECT_FALSE(r.placed);
        EXPECT_EQ(r.dropped, c.dropped);
        EXPECT_EQ(r.message.rfind("Too few points to interpolate", 0), 0u) << r.message;
        if (c.dropped) {
            EXPECT_NE(r.message.find("2 of 4"), std::string::npos) << r.message;
        }
        EXPECT_EQ(m.ParamModel[0], before);
    }
    // The same four points as IP (linear) are all used.
    const PlaceResult ip = PlaceImportedModel(cases[2].points, 1, m, 1);
    EXPECT_TRUE(ip.placed);
    EXPECT_EQ(ip.dropped, 0u);
}

TEST(ModelImport, PointAlongPolyline) {
    const arofcomplexM bent = {{0, 0}, {30, 0}, {30, 10}};
    struct Case {
        double t;
        complex expected;
    };
    const Case cases[] = {{0.0, {0, 0}}, {0.5, {20, 0}}, {0.75, {30, 0}}, {0.875, {30, 5}}, {1.0, {30, 10}}};
    for (const Case& c : cases) {
        complex p{-1, -1};
        PointAlongPolyline(bent, c.t, p);
        EXPECT_NEAR(p.re, c.expected.re, 1e-9) << c.t;
        EXPECT_NEAR(p.im, c.expected.im, 1e-9) << c.t;
    }
    complex beyond{-1, -1};
    PointAlongPolyline(bent, 1.5, beyond);
    EXPECT_EQ(beyond, (complex{-1, -1}));
}

// ---- .mod2d ----

const char* const Section =
    "software: other.\r\nunits: m\r\ntopoc: 0\r\nx_grid: \r\n0 10 20\r\nz_grid: \r\n0 5 10\r\n"
    "topo_grid: \r\n0 0 0\r\ntopo_shift: 0\r\nparamnumb: 1\r\nparamname 1 : rho\r\nislog 1 : yes\r\n"
    "paramvalues 1 : \r\n10 10\r\n1000 1000\r\n";

TEST(ModelImport, Mod2dWithoutGeocoordLiesAlongXAndTwoFilesFeedOneList) {
    const ModelFile f = readText(Section, ModelFileKind::Mod2d);
    const Mod2dPlacement proposed = ProposedMod2dPlacement(f);
    ASSERT_EQ(proposed.polyline, (arofcomplexM{{0, 0}, {20, 0}}));
    EXPECT_TRUE(proposed.insertTopography);
    EXPECT_FALSE(proposed.useAllPoints);

    Mod2dPlacement along = proposed;
    along.insertTopography = false;
    along.useAllPoints = true;
    ModelImportPoints points;
    EXPECT_EQ(AppendMod2dPoints(f, 0, along, true, {}, {}, points), 9u);
    // The second file lies along y at x = 5.
    Mod2dPlacement across = along;
    across.polyline = {{5, 0}, {5, 20}};
    EXPECT_EQ(AppendMod2dPoints(f, 0, across, true, {}, {}, points), 9u);
    ASSERT_EQ(points.size(), 18u);
    EXPECT_EQ(points[3].x, 10.0);
    EXPECT_EQ(points[3].y, 0.0);
    EXPECT_EQ(points[4].z, 5.0);
    EXPECT_EQ(points[12].x, 5.0);
    EXPECT_EQ(points[12].y, 10.0);
    // Node values: the geometric mean of the touching cells (column 1 touches 10 and 1000).
    EXPECT_NEAR(points[0].w, 10.0, 1e-9);
    EXPECT_NEAR(points[3].w, 100.0, 1e-9);
    EXPECT_NEAR(points[6].w, 1000.0, 1e-9);

    ModelState m;
    cubeModel(m);
    EXPECT_TRUE(PlaceImportedModel(points, 0, m, 1).placed);
}

TEST(ModelImport, Mod2dNodesOutsideTheModelAreDroppedUnlessAllAreUsed) {
    const ModelFile f = readText(Section, ModelFileKind::Mod2d);
    Mod2dPlacement placement = ProposedMod2dPlacement(f);
    placement.insertTopography = false;
    // The model spans x 0..10: column x = 10 lies exactly on its bound and stays; x = 20 goes.
    const std::array<double, 6> bounds{0, 10, 0, 0, 0, 20};
    ModelImportPoints points;
    EXPECT_EQ(AppendMod2dPoints(f, 0, placement, true, {}, bounds, points), 6u);
    EXPECT_EQ(points.back().x, 10.0);
    placement.useAllPoints = true;
    points.clear();
    EXPECT_EQ(AppendMod2dPoints(f, 0, placement, true, {}, bounds, points), 9u);
}

TEST(ModelImport, Mod2dHangsFromTheMeshSurfaceOrItsOwnTops) {
    // A model with topography written as ".mod2d" and read back: without "Insert topography" the
    // section's nodes land where the model's nodes are (topoc 0 keeps the levels parallel).
    ModelState m;
    MeshState mesh;
    test::HandModel(m, mesh);
    mesh.TopoCoeff = 0.0;
    const std::string text = Mod2dText(m, mesh, {complex{1, 1000}, complex{0, 20}});
    const ModelFile f = readText(text, ModelFileKind::Mod2d);
    Mod2dPlacement placement = ProposedMod2dPlacement(f);
    placement.insertTopography = false;
    placement.useAllPoints = true;
    ModelImportPoints points;
    ASSERT_EQ(AppendMod2dPoints(f, FindModelFileParam(f, "rho"), placement, true, {}, {}, points), 9u);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            const float3d& node = m.ModelNodes[i][1][k];
            const float3d& p = points[3 * i + k];
            EXPECT_NEAR(p.x, node.x, 1e-9);
            EXPECT_NEAR(p.y, node.y, 1e-9);
            EXPECT_NEAR(p.z, node.z, 1e-9) << i << " " << k;
        }

    // With "Insert topography" the tops come from the given surface (here a plane at z = 7).
    arararoffloat3dM surface(2, std::vector<aroffloat3dM>(2, aroffloat3dM(1)));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) surface[i][j][0] = float3d{-100.0 + 300.0 * i, -100.0 + 300.0 * j, 7.0, 0, 0};
    placement.insertTopography = true;
    points.clear();
    ASSERT_EQ(AppendMod2dPoints(f, 0, placement, true, surface, {}, points), 9u);
    EXPECT_NEAR(points[0].z, 7.0, 1e-9);
    EXPECT_NEAR(points[2].z, 7.0 + 10.0 / 3.0, 1e-9);
}

// ---- .mod3d ----

TEST(ModelImport, Mod3dThatFitsIsCopiedAndItsPointsAreTheModelNodes) {
    ModelState m;
    MeshState mesh;
    test::RegularModel(m, mesh, 4, 3, 5, [](int p, int i, int j, int k) { return 1.0 + p + i + 10 * j + 100 * k; });
    mesh.TopoCoeff = 0.3;
    const ModelFile f = readText(Mod3dText(m, mesh), ModelFileKind::Mod3d);
    EXPECT_TRUE(Mod3dFitsModel(f, m));
    EXPECT_EQ(Mod3dCells(f, 0), m.ParamModel[0]);
    EXPECT_EQ(Mod3dCells(f, 1), m.ParamModel[1]);

    ModelState other;
    MeshState otherMesh;
    test::RegularModel(other, otherMesh, 4, 3, 4, [](int, int, int, int) { return 1.0; });
    EXPECT_FALSE(Mod3dFitsModel(f, other));

    ModelImportPoints points = {point(9, 9, 9, 9)};
    Mod3dPoints(f, 0, true, points);
    ASSERT_EQ(points.size(), 4u * 3u * 5u);
    // A flat surface: every level lies at its z_grid depth whatever topoc.
    std::size_t n = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 5; ++k, ++n) {
                EXPECT_EQ(points[n].x, m.ModelNodes[i][j][k].x);
                EXPECT_EQ(points[n].y, m.ModelNodes[i][j][k].y);
                EXPECT_NEAR(points[n].z, m.ModelNodes[i][j][k].z, 1e-12);
            }
    // Node (1, 1, 1) touches eight cells: geometric mean of 1 + (0|1) + 10 (0|1) + 100 (0|1).
    double logs = 0;
    for (int c = 0; c < 8; ++c) logs += std::log(1.0 + (c & 1) + 10 * ((c >> 1) & 1) + 100 * (c >> 2));
    EXPECT_NEAR(points[(1 * 3 + 1) * 5 + 1].w, std::exp(logs / 8), 1e-9);
}

// ---- XYZV ----

TEST(ModelImport, XyzvListTakesLinesOfFourNumbers) {
    const std::string text = "x y z v\n1 2 3 4\n5,5 6 7 8 99\n1 2 3\n\n9 9 9 nan\n1e400 1 1 1\n0 0 0 -1\r\n";
    ModelImportPoints points = {point(0, 0, 0, 0)};
    EXPECT_EQ(ReadXyzvPoints(text, points), 3u);
    ASSERT_EQ(points.size(), 4u) << "appended, not replaced";
    EXPECT_EQ(points[2].x, 5.5);
    EXPECT_EQ(points[2].w, 8.0);
    EXPECT_EQ(points[3].w, -1.0);
}

TEST(ModelImport, XyzvLineGivesAPointOfItsFirstFourNumbers) {
    struct Case {
        const char* line;
        bool point;
        double x, y, z, v;
    };
    const Case cases[] = {
        {"10 20 -5", false, 0, 0, 0, 0},
        {"10 20 -5 100 7", true, 10, 20, -5, 100},
        {"10\t20\t-5\t100", true, 10, 20, -5, 100},
        {"well 10 20 -5 100", true, 10, 20, -5, 100},
        {"10 20 x -5", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ModelImportPoints points;
        EXPECT_EQ(ReadXyzvPoints(c.line, points), c.point ? 1u : 0u) << c.line;
        ASSERT_EQ(points.size(), c.point ? 1u : 0u) << c.line;
        if (!c.point) continue;
        EXPECT_EQ(points[0].x, c.x);
        EXPECT_EQ(points[0].y, c.y);
        EXPECT_EQ(points[0].z, c.z);
        EXPECT_EQ(points[0].w, c.v);
    }
}

TEST(ModelImport, XyzvListOfDamagedRealFilesHoldsOnlyFinitePoints) {
    const std::filesystem::path dir = std::filesystem::path(QV_REALDATA_DIR) / "res2dinv_2d";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no real data here";
    test::Mutator mutator(20261247);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (int c = 0; c < 40; ++c) {
            const std::vector<std::uint8_t> damaged = mutator.damage(bytes, false);
            ModelImportPoints points;
            ReadXyzvPoints(std::string_view(reinterpret_cast<const char*>(damaged.data()), damaged.size()), points);
            for (const float3d& p : points)
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w))
                    << entry.path() << " case " << c;
        }
    }
}

} // namespace
} // namespace qv
