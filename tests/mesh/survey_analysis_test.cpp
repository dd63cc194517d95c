// Guards the survey geometry analysis: the two mesh directions of parallel, turned and
// single-line layouts (including the cosine pull toward x and the angle wraps), the count search
// on exact lattices, the refusal of angle texts that cannot index the direction table, the
// start-height proposal of borehole surveys, and the directions and spacings of two real surveys.

#include "mesh/mesh_error.h"
#include "mesh/mesh_settings.h"
#include "mesh/survey_analysis.h"
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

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

/// CountScore for the mesh types other than "General" written out plainly: the node grid counted
/// electrode by electrode, then every node visited in row-major order.
double plainCountScore(const arofcomplexM& uv, double uMin, double uMax, double vMin, double vMax, int nU, int nV) {
    const double spU = std::max(std::fabs(uMax - uMin) / nU, 1e-10);
    const double spV = std::max(std::fabs(vMax - vMin) / nV, 1e-10);
    std::vector<std::vector<double>> grid(nU + 1, std::vector<double>(nV + 1, 0.0));
    for (const complex& p : uv) {
        const double i = std::clamp(std::nearbyint((p.re - uMin) / spU), 0.0, double(nU));
        const double j = std::clamp(std::nearbyint((p.im - vMin) / spV), 0.0, double(nV));
        grid[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] += 1.0;
    }
    const double w = 1.0 / std::pow(static_cast<double>(nU) * nV, 0.25);
    double covered = 0.0, crowding = 0.0;
    for (const auto& row : grid)
        for (double c : row) {
            if (c >= 1.0) covered += 1.0;
            if (c > 1.0) crowding += c * c * c;
            else if (c < 1.0) crowding += w;
        }
    return crowding == 0.0 ? std::numeric_limits<double>::infinity() : covered / crowding;
}

TEST(CountScan, RepeatedAdditionIsTheSumStepByStep) {
    std::mt19937_64 rng(62);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // w of every kind: with few bits (ties to even), tiny beside s, larger than s.
    std::vector<double> ws{0.5, 0.75, 0.25, 1.0 / 3.0, 0.1, 1e-17, 3.0, 1e6};
    for (int k = 0; k < 40; ++k) ws.push_back(1.0 / std::pow(static_cast<double>(2 + k * 7) * (3 + k), 0.25));
    for (double w : ws)
        for (double s0 : {0.0, 0.1, 1.0, 7.0, 1e6 + 0.3, 4503599627370495.0})
            for (std::uint64_t count : {0ull, 1ull, 2ull, 17ull, 1000ull, 90601ull}) {
                double plain = s0;
                for (std::uint64_t i = 0; i < count; ++i) plain += w;
                ASSERT_EQ(CountScan::addRepeatedly(s0, w, count), plain) << w << " " << s0 << " " << count;
            }
    for (int k = 0; k < 200; ++k) {
        const double w = unit(rng) * 2.0, s0 = unit(rng) * 100.0;
        const auto count = static_cast<std::uint64_t>(unit(rng) * 50000);
        double plain = s0;
        for (std::uint64_t i = 0; i < count; ++i) plain += w;
        ASSERT_EQ(CountScan::addRepeatedly(s0, w, count), plain) << w << " " << s0 << " " << count;
    }
}

// The count search scores every candidate grid with the fast scan: its scores must be those of the
// plain grid bit for bit (then the chosen counts agree too), and its pruned scores exact wherever
// they could win, on random, lattice, clustered and real layouts.
TEST(CountScan, ScoresEqualThoseOfThePlainGrid) {
    std::vector<arofcomplexM> layouts;
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n : {1, 2, 7, 250, 1000}) {
        arofcomplexM scattered;
        for (int i = 0; i < n; ++i) scattered.push_back({unit(rng) * 80.0, unit(rng) * 35.0});
        layouts.push_back(scattered);
    }
    arofcomplexM lattice, clustered;
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 6; ++j) {
            lattice.push_back({2.5 * i, 5.0 * j});
            clustered.push_back({std::floor(unit(rng) * 6) * 3.0, std::floor(unit(rng) * 4) * 3.0}); // repeats
        }
    layouts.push_back(lattice);
    layouts.push_back(clustered);
    if (std::filesystem::exists(QV_REALDATA_DIR)) {
        arofcomplexM sting;
        for (const auto& [x, y] :
             qv::testing::stingElectrodes(std::string(QV_REALDATA_DIR) + "/supersting_stg/sting_3D_noIP.stg"))
            sting.push_back({x, y});
        layouts.push_back(sting);
    }
    for (std::size_t l = 0; l < layouts.size(); ++l) {
        const arofcomplexM& uv = layouts[l];
        double uMin = 1e30, uMax = -1e30, vMin = 1e30, vMax = -1e30;
        for (const complex& p : uv) {
            uMin = std::min(uMin, p.re), uMax = std::max(uMax, p.re);
            vMin = std::min(vMin, p.im), vMax = std::max(vMax, p.im);
        }
        CountScan scan(uv, uMin, uMax, vMin, vMax);
        for (int nU = 1; nU <= 120; nU += (nU < 30 ? 1 : 7))
            for (int nV = 1; nV <= 90; nV += (nV < 30 ? 1 : 11)) {
                const double expected = plainCountScore(uv, uMin, uMax, vMin, vMax, nU, nV);
                ASSERT_EQ(scan.score(nU, nV), expected) << "layout " << l << ", " << nU << " x " << nV;
                // The pruned score: exact wherever it could beat the best so far, never above it
                // otherwise, also for a best within rounding of the score.
                for (const double best : {-1e30, 0.5 * expected, expected * (1 - 1e-9), expected,
                                          expected * (1 + 1e-9), 2 * expected}) {
                    const double got = scan.scoreAbove(nU, nV, best);
                    if (expected > best)
                        ASSERT_EQ(got, expected) << "layout " << l << ", " << nU << " x " << nV << ", best " << best;
                    else
                        ASSERT_LE(got, best) << "layout " << l << ", " << nU << " x " << nV << ", best " << best;
                }
                ararofdoubleM grid;
                double spU = 0, spV = 0;
                ASSERT_EQ(CountScore(uv, uMin, uMax, vMin, vMax, nU, nV, false, grid, spU, spV), expected);
            }
    }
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
