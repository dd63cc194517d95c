// Guards the survey geometry analysis: the two mesh directions of parallel, turned and
// single-line layouts (including the cosine pull toward x and the angle wraps), the count search
// on exact lattices, the refusal of angle texts that cannot index the direction table, the
// start-height proposal of borehole surveys, and the directions and spacings of two real surveys.

#include "mesh/mesh_error.h"
#include "mesh/mesh_settings.h"
#include "mesh/survey_analysis.h"
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

using qv::testing::setLattice;

struct Result {
    std::int32_t a1 = 0, a2 = 0, nU = 0, nV = 0;
    bool oneLine = false;
};

class Analysis : public ::testing::Test {
protected:
    MeshState mesh;
    MeshSettings settings;
    Result run(bool fresh = false) {
        Result r;
        AnalyseSurveyDirections(mesh, settings, fresh, r.a1, r.a2, r.nU, r.nV, r.oneLine);
        return r;
    }
};

TEST(DirectionTable, SinesAndCosinesByTenthDegreeWithExactEntries) {
    MeshState mesh;
    BuildDirectionTable(mesh);
    ASSERT_EQ(mesh.DirectionTable.size(), 1810u);
    EXPECT_EQ(mesh.DirectionTable[900], (complex{1.0, 0.0}));
    EXPECT_EQ(mesh.DirectionTable[1800], (complex{0.0, -1.0}));
    EXPECT_NEAR(mesh.DirectionTable[300].re, 0.5, 1e-15);
    EXPECT_NEAR(mesh.DirectionTable[600].im, 0.5, 1e-15);
}

TEST_F(Analysis, ParallelLinesAlongXAndTurnedBy90) {
    settings.Orthogonal = false;
    setLattice(mesh, 11, 5, 1.0, 5.0); // electrodes 1 apart on lines 5 apart along x
    Result r = run();
    EXPECT_EQ(r.a1, 900);
    EXPECT_EQ(r.a2, 0);
    EXPECT_EQ(r.nU, 10);
    EXPECT_EQ(r.nV, 4);
    EXPECT_FALSE(r.oneLine);

    setLattice(mesh, 5, 11, 5.0, 1.0); // the same layout turned by 90 degrees
    r = run();
    EXPECT_EQ(r.a1, 900);
    EXPECT_EQ(r.a2, 0);
}

TEST_F(Analysis, LinesAt30Degrees) {
    // Long lines (31 electrodes 1 apart), 3 lines 5 apart, turned by 30 degrees: the projection
    // across the lines (120 degrees) is the most concentrated, so A1 = 1200 - 900.
    setLattice(mesh, 31, 3, 1.0, 5.0, 30.0);
    settings.Orthogonal = false;
    Result r = run();
    EXPECT_EQ(r.a1, 300);
    // The cosine factor pulls the second direction toward the x axis: near 1418, not 1200.
    EXPECT_NEAR(r.a2, 1418, 10);

    // "Orthogonal": both projections share the bins, the two families stay 90 degrees apart.
    settings.Orthogonal = true;
    r = run();
    EXPECT_EQ(std::min(r.a1, r.a2), 300);
    EXPECT_EQ(((r.a2 - r.a1) % 1800 + 1800) % 1800, 900);
    // An exact lattice: the matching counts fill one node per electrode.
    EXPECT_EQ(r.nU * r.nV, 30 * 2);
}

TEST_F(Analysis, OwnAnglesSkipTheDirectionStageAndWrap) {
    setLattice(mesh, 6, 6, 2.0, 2.0);
    settings.OwnAxisAngles = true;
    settings.AxisAngleX = "25";
    settings.AxisAngleY = "115";
    Result r = run();
    EXPECT_EQ(r.a1, 250);
    EXPECT_EQ(r.a2, 1150);

    settings.AxisAngleX = "140"; // +90 gives 2300 tenths, one wrap 500: u changes sign, A1 = 1400
    r = run();
    EXPECT_EQ(r.a1, 1400);
}

TEST_F(Analysis, AngleTextsThatCannotIndexTheTableAreRefused) {
    setLattice(mesh, 6, 6, 2.0, 2.0);
    settings.OwnAxisAngles = true;
    for (const char* bad : {"abc", "", "400", "-300"}) {
        settings.AxisAngleX = bad;
        EXPECT_THROW(run(), MeshError) << bad;
    }
    settings.AxisAngleX = "0";
    settings.AxisAngleY = "x";
    EXPECT_THROW(run(), MeshError);
}

TEST_F(Analysis, ManualDivideTakesTheSpinEditsAsTheyStand) {
    setLattice(mesh, 6, 6, 2.0, 2.0);
    settings.DivideType = dividetype::Manual;
    settings.MeshType = meshtype::General;
    settings.DivisionsX = 7;
    settings.DivisionsY = 9;
    const Result r = run();
    EXPECT_EQ(r.nU, 7);
    EXPECT_EQ(r.nV, 9);
    EXPECT_EQ(settings.MeshType, meshtype::General);
    EXPECT_FALSE(r.oneLine);

    mesh.ElectrodeTriCount = 1; // too few triangles: a single line, type untouched
    EXPECT_TRUE(run().oneLine);
    EXPECT_EQ(settings.MeshType, meshtype::General);
}

TEST_F(Analysis, StraightLineIsOneLine) {
    setLattice(mesh, 21, 1, 2.0, 1.0, 20.0);
    const Result r = run();
    EXPECT_TRUE(r.oneLine);
    EXPECT_EQ(settings.MeshType, meshtype::OneLine);
    EXPECT_EQ(r.nU, 20);
    EXPECT_GE(r.nV, 1);
}

TEST_F(Analysis, EmptySurveyIsRefused) { EXPECT_THROW(run(), MeshError); }

TEST_F(Analysis, FreshBoreholeSurveyProposesTheStartHeight) {
    mesh.BoreholeSurvey = 1;
    setLattice(mesh, 6, 4, 2.0, 3.0);
    run(true);
    EXPECT_EQ(settings.ZStartHeight, "2");
    setLattice(mesh, 6, 4, 2.5, 3.0);
    run(true);
    EXPECT_EQ(settings.ZStartHeight, "2.5");
    setLattice(mesh, 6, 4, 0.02, 0.03);
    settings.ZStartHeight = "0.05";
    run(true);
    EXPECT_EQ(settings.ZStartHeight, "0.5");
}

TEST(CountScore, ExactLatticeScoresInfinityAndGeneralPenaltyZero) {
    arofcomplexM uv;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 2; ++j)
            uv.push_back({i * 3.0, j * 3.0});
    ararofdoubleM grid;
    double spU = 0, spV = 0;
    EXPECT_TRUE(std::isinf(CountScore(uv, 0, 12, 0, 6, 4, 2, false, grid, spU, spV)));
    EXPECT_DOUBLE_EQ(spU, 3.0);
    EXPECT_DOUBLE_EQ(CountScore(uv, 0, 12, 0, 6, 4, 2, true, grid, spU, spV), 0.0);
    EXPECT_FALSE(std::isinf(CountScore(uv, 0, 12, 0, 6, 8, 2, false, grid, spU, spV)));
}

// Real surveys: the directions and spacings the files really have.
class RealSurvey : public Analysis {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(QV_REALDATA_DIR))
            GTEST_SKIP() << "real data folder absent";
    }
};

TEST_F(RealSurvey, WennerLineHasOneNodeLinePerElectrode) {
    const auto points = qv::testing::res2dinvElectrodes(std::string(QV_REALDATA_DIR) +
                                                        "/res2dinv_2d/data_res2dinv_wenner.dat");
    ASSERT_EQ(points.size(), 72u); // 0 .. 213 m every 3 m
    qv::testing::setElectrodes(mesh, points);
    const Result r = run(true);
    EXPECT_TRUE(r.oneLine);
    EXPECT_EQ(settings.MeshType, meshtype::OneLine);
    EXPECT_EQ(r.a1, 900);
    EXPECT_EQ(r.a2, 0);
    EXPECT_EQ(r.nU, 71);
    EXPECT_EQ(r.nV, 1);
}

TEST_F(RealSurvey, SuperStingGridHasItsRowsAndColumns) {
    const auto points =
        qv::testing::stingElectrodes(std::string(QV_REALDATA_DIR) + "/supersting_stg/sting_3D_noIP.stg");
    ASSERT_EQ(points.size(), 112u); // 28 x 4 electrodes 0.5 m apart
    qv::testing::setElectrodes(mesh, points);
    ASSERT_GT(mesh.ElectrodeTriCount, 0);
    const Result r = run(true);
    EXPECT_FALSE(r.oneLine);
    EXPECT_EQ(r.a1, 900);
    EXPECT_EQ(r.a2, 0);
    EXPECT_EQ(r.nU, 27);
    EXPECT_EQ(r.nV, 3);
}

} // namespace
} // namespace qv
