// Runs real forward jobs through the quarvelin64 process and checks the computed responses against
// analytic potentials (half-space with and without buried electrodes, two-layer earth by its image
// series), uniform chargeability and reciprocity: guards the source terms, the primary potential,
// the window correction, the electrode potentials and the forward pass as one chain.
#include "tests/support/engine_runner.h"
#include "tests/support/forward_jobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>

namespace qv::test {
namespace {

// One engine process serves every job of the suite (it is resident, as in the program).
class ForwardAccuracy : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_ = std::make_unique<EngineRunner>(QV_ENGINE_PATH); }
    static void TearDownTestSuite() { engine_.reset(); }
    static std::vector<double> run(const JobFile& job) { return engine_->run(job).values; }
    static std::unique_ptr<EngineRunner> engine_;
};
std::unique_ptr<EngineRunner> ForwardAccuracy::engine_;

struct Survey {
    std::vector<Point> at;
};

struct Errors {
    double rms = 0.0, max = 0.0;
};

// Relative errors of the responses (and so of the apparent resistivities) against `potential`.
template <class Potential>
Errors errorsOf(const std::vector<double>& got, const JobFile& job, const Survey& s, const Potential& potential) {
    Errors e;
    std::size_t n = 0;
    for (const JobSource& src : job.sources)
        for (const JobDatum& d : src.data) {
            const double want = fourPoint(potential, s.at, src.a, src.b, d.m, d.n);
            const double r = got.at(n++) / want - 1.0;
            e.rms += r * r;
            e.max = std::max(e.max, std::fabs(r));
        }
    e.rms = std::sqrt(e.rms / static_cast<double>(n));
    return e;
}

CellModel uniform(double rho) {
    return [rho](double, double, double) { return rho; };
}

// The test line: 10 electrodes 2 m apart along x, here at (x0 + 2e, y, depth).
constexpr int kLineElectrodes = 10;
constexpr double kSpacing = 2.0;

GridAxes lineGrid(double h, int pad = 6) {
    return {paddedAxis(-2, 20, h, pad, 1.6), paddedAxis(-2, 2, h, pad, 1.6), depthAxis(6, h, pad, 1.6)};
}

// Wenner, dipole-dipole and pole-dipole arrays of the line, as one source per datum.
Survey addLine(const GridAxes& g, JobFile& job, double x0 = 0.0, double y = 0.0) {
    Survey s;
    for (int e = 0; e < kLineElectrodes; ++e) {
        s.at.push_back({x0 + kSpacing * e, y, 0.0});
        job.electrodes.push_back(electrodeAt(g, x0 + kSpacing * e, y, 0.0));
    }
    auto add = [&](int a, int b, int m, int n) {
        for (int v : {a, b, m, n})
            if (v >= kLineElectrodes) return;
        JobSource src;
        src.a = a;
        src.b = b;
        src.data = {datum(m, n)};
        job.sources.push_back(src);
    };
    for (int i = 0; i < kLineElectrodes; ++i) {
        for (int n = 1; n <= 3; ++n) add(i, i + 3 * n, i + n, i + 2 * n);
        for (int n = 1; n <= 4; ++n) add(i, i + 1, i + 1 + n, i + 2 + n);
        for (int n = 1; n <= 4; ++n) add(i, -1, i + n, i + n + 1);
    }
    return s;
}

auto halfSpace(double rho) {
    return [rho](const Point& a, const Point& b) { return halfSpacePotential(rho, a, b); };
}

struct HalfSpaceCase {
    const char* name;
    bool iterative;
    bool offNodes;
};

class SecondaryHalfSpace : public ForwardAccuracy, public ::testing::WithParamInterface<HalfSpaceCase> {};

// The secondary scheme solves a zero right-hand side here: what is left is the primary potential
// through the approximate reciprocal square root and, off nodes, the receivers' interpolation.
TEST_P(SecondaryHalfSpace, MatchesTheAnalyticPotential) {
    const HalfSpaceCase& c = GetParam();
    const GridAxes g = lineGrid(1.0);
    JobFile job = gridJob(g, uniform(100.0), true, c.iterative);
    const Survey s = c.offNodes ? addLine(g, job, 0.3, 0.5) : addLine(g, job);
    const Errors e = errorsOf(run(job), job, s, halfSpace(100.0));
    std::printf("%s: rms %.4f%% max %.4f%%\n", c.name, 100 * e.rms, 100 * e.max);
    EXPECT_LE(e.rms, 0.001);
    EXPECT_LE(e.max, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Solvers, SecondaryHalfSpace,
                         ::testing::Values(HalfSpaceCase{"DirectOnNodes", false, false},
                                           HalfSpaceCase{"DirectOffNodes", false, true},
                                           HalfSpaceCase{"IterativeOnNodes", true, false},
                                           HalfSpaceCase{"IterativeOffNodes", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Refinement study of the total scheme (the point source on the grid, with and without the
// singularity-removal windows); the bounds sit a little above what the study gave:
//   cells per spacing | windows | rms %  | max %
//   2                 | none    | 3.80   | 7.06
//   2                 | level 2 | 3.12   | 4.11
//   4                 | none    | 1.82   | 2.97
//   4                 | level 2 | 1.82   | 2.97  (no receiver lies within a window's free nodes)
TEST_F(ForwardAccuracy, TotalSchemeErrorFallsWithRefinementAndWindows) {
    struct Run {
        double h;
        std::int32_t window;
        bool iterative;
        double rms, max;
    };
    const Run runs[] = {{1.0, 0, true, 0.040, 0.075}, {1.0, 2, true, 0.033, 0.045}, {1.0, 2, false, 0.033, 0.045},
                        {0.5, 0, true, 0.020, 0.032}, {0.5, 2, true, 0.020, 0.032}};
    std::vector<Errors> got;
    for (const Run& r : runs) {
        const GridAxes g = lineGrid(r.h, r.h < 1.0 ? 8 : 6);
        JobFile job = gridJob(g, uniform(100.0), false, r.iterative, r.window);
        const Survey s = addLine(g, job);
        const Errors e = errorsOf(run(job), job, s, halfSpace(100.0));
        std::printf("h %.2f window %d %s: rms %.3f%% max %.3f%%\n", r.h, r.window, r.iterative ? "iterative" : "direct",
                    100 * e.rms, 100 * e.max);
        EXPECT_LE(e.rms, r.rms);
        EXPECT_LE(e.max, r.max);
        got.push_back(e);
    }
    EXPECT_LT(got[1].rms, got[0].rms);
    EXPECT_LT(got[1].max, got[0].max);
    EXPECT_NEAR(got[2].rms, got[1].rms, 1e-4); // direct and iterative solve the same system
    EXPECT_LT(got[3].rms, 0.6 * got[0].rms);
    EXPECT_LE(got[4].rms, got[3].rms + 1e-6);
}

// Current and potential electrodes in a borehole and on the ground: V = rho/(4 pi)(1/r + 1/r').
TEST_F(ForwardAccuracy, BuriedElectrodesSeeTheirImage) {
    for (const bool secondary : {true, false}) {
        const GridAxes g = lineGrid(0.5, 8);
        JobFile job = gridJob(g, uniform(50.0), secondary, true, secondary ? 0 : 2);
        Survey s;
        for (int e = 0; e < 5; ++e) {
            s.at.push_back({8.0, 0.0, 1.0 + e}); // borehole at x = 8, depths 1 .. 5
            job.electrodes.push_back(electrodeAt(g, 8.0, 0.0, 1.0 + e));
        }
        for (int e = 0; e < 4; ++e) {
            s.at.push_back({2.0 + 4.0 * e, 0.0, 0.0}); // ground at x = 2, 6, 10, 14
            job.electrodes.push_back(electrodeAt(g, 2.0 + 4.0 * e, 0.0, 0.0));
        }
        for (int a = 0; a < 5; ++a)
            for (int m = 0; m < 9; ++m) {
                if (m == a) continue;
                JobSource src;
                src.a = a;
                src.data = {datum(m, -1)};
                job.sources.push_back(src);
            }
        const Errors e = errorsOf(run(job), job, s, halfSpace(50.0));
        std::printf("buried %s: rms %.3f%% max %.3f%%\n", secondary ? "secondary" : "total", 100 * e.rms, 100 * e.max);
        // Total scheme: the fine grid of the refinement study with windows (0.97 % and 1.55 % there).
        EXPECT_LE(e.rms, secondary ? 0.001 : 0.012);
        EXPECT_LE(e.max, secondary ? 0.01 : 0.02);
    }
}

struct TwoLayerCase {
    const char* name;
    double rho1, rho2;
    double thickness; // in electrode spacings
    bool iterative;
};

class TwoLayerWenner : public ForwardAccuracy, public ::testing::WithParamInterface<TwoLayerCase> {};

// The Wenner series a, 2a, .., 6a over a layer on a half-space, against the image series.
TEST_P(TwoLayerWenner, FollowsTheImageSeries) {
    const TwoLayerCase& c = GetParam();
    const double a = 1.0, h = c.thickness * a;
    const GridAxes g{paddedAxis(-1, 19, 0.5, 8, 1.6), paddedAxis(-1, 1, 0.5, 8, 1.6), depthAxis(8, 0.5, 8, 1.6)};
    JobFile job = gridJob(g, [&](double, double, double z) { return z < h ? c.rho1 : c.rho2; }, true, c.iterative);
    Survey s;
    for (int e = 0; e <= 18; ++e) {
        s.at.push_back({a * e, 0.0, 0.0});
        job.electrodes.push_back(electrodeAt(g, a * e, 0.0, 0.0));
    }
    for (int n = 1; n <= 6; ++n) {
        const int first = 9 - (3 * n + 1) / 2;
        JobSource src;
        src.a = first;
        src.b = first + 3 * n;
        src.data = {datum(first + n, first + 2 * n)};
        job.sources.push_back(src);
    }
    const Errors e = errorsOf(run(job), job, s, [&](const Point& p, const Point& q) {
        return twoLayerPotential(c.rho1, c.rho2, h, distance(p, q));
    });
    std::printf("%s: rms %.3f%% max %.3f%%\n", c.name, 100 * e.rms, 100 * e.max);
    EXPECT_LE(e.max, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Contrasts, TwoLayerWenner,
                         ::testing::Values(TwoLayerCase{"ConductiveOverResistiveAtA", 10.0, 100.0, 1.0, false},
                                           TwoLayerCase{"ConductiveOverResistiveAt2A", 10.0, 100.0, 2.0, true},
                                           TwoLayerCase{"ResistiveOverConductiveAtA", 100.0, 10.0, 1.0, true},
                                           TwoLayerCase{"ResistiveOverConductiveAt2A", 100.0, 10.0, 2.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every element conductivity (1 - m/100)/rho: the chargeability response is the resistivity
// response over (1 - m/100), so every datum shows the model's chargeability.
TEST_F(ForwardAccuracy, UniformChargeabilityIsSeenByEveryDatum) {
    const double m = 7.5;
    for (const bool secondary : {true, false}) {
        const GridAxes g = lineGrid(1.0);
        JobFile job = gridJob(g, [](double x, double, double z) { return x > 8 && z < 3 ? 20.0 : 100.0; }, secondary,
                              !secondary);
        addLine(g, job);
        const std::vector<double> dc = run(job);
        job.dataKind = 1;
        for (auto& plane : job.chargeabilityModel)
            for (auto& column : plane)
                for (double& cell : column) cell = m;
        std::size_t n = 0;
        for (JobSource& src : job.sources)
            for (JobDatum& d : src.data) d.response = dc.at(n++); // the uncharged response, as the program sends it
        const std::vector<double> ip = run(job);
        ASSERT_EQ(ip.size(), dc.size());
        // Two float32 solves of systems that differ by a factor: about 1e-5 of the response apart.
        for (std::size_t i = 0; i < ip.size(); ++i) EXPECT_NEAR(ip[i], m, 0.01) << "datum " << i;
    }
}

// The response of A B M N equals that of M N A B, to the solver's precision, in a model with a block
// (electrodes on nodes, where the potential is the node value itself).
TEST_F(ForwardAccuracy, ReciprocityHolds) {
    const GridAxes g = lineGrid(1.0);
    for (const bool iterative : {false, true}) {
        JobFile job = gridJob(g, [](double x, double, double z) { return x > 5 && x < 11 && z < 4 ? 5.0 : 80.0; },
                              false, iterative);
        addLine(g, job);
        std::vector<JobSource> forward = job.sources;
        for (const JobSource& src : forward) {
            if (src.b < 0) continue;
            JobSource swapped;
            swapped.a = src.data[0].m;
            swapped.b = src.data[0].n;
            swapped.data = {datum(src.a, src.b)};
            job.sources.push_back(swapped);
        }
        const std::vector<double> v = run(job);
        // Small responses (far dipoles) are differences of large potentials: the float32 fields
        // bound their agreement relative to the largest response, not to their own size.
        double largest = 0.0, worst = 0.0;
        std::size_t r = forward.size();
        for (std::size_t i = 0; i < forward.size(); ++i) {
            if (forward[i].b < 0) continue;
            worst = std::max(worst, std::fabs(v[r] - v[i]));
            largest = std::max(largest, std::fabs(v[i]));
            ++r;
        }
        EXPECT_LE(worst, 1e-5 * largest) << (iterative ? "iterative" : "direct");
    }
}

// Pole-pole data with the sides and bottom of the grid close to the electrodes: the mixed boundary
// term must stand in for the missing ground (counted once per face pair; counted twice, the error
// here is ten times larger).
TEST_F(ForwardAccuracy, MixedBoundaryReplacesTheGroundBeyondTheGrid) {
    const GridAxes g{paddedAxis(-2, 20, 0.5, 3, 1.6), paddedAxis(-2, 2, 0.5, 3, 1.6), depthAxis(6, 0.5, 3, 1.6)};
    JobFile job = gridJob(g, uniform(100.0), false, true);
    Survey s;
    for (int e = 0; e < kLineElectrodes; ++e) {
        s.at.push_back({kSpacing * e, 0.0, 0.0});
        job.electrodes.push_back(electrodeAt(g, kSpacing * e, 0.0, 0.0));
    }
    for (int m = 0; m < kLineElectrodes; ++m) {
        if (m == 4) continue;
        JobSource src;
        src.a = 4; // one current electrode: the boundary term is centred on it
        src.data = {datum(m, -1)};
        job.sources.push_back(src);
    }
    const Errors e = errorsOf(run(job), job, s, halfSpace(100.0));
    EXPECT_LE(e.rms, 0.035); // 2.5 % counted once, 17 % twice
}

// Ground sloping along x (surface depth = 0.3 x), secondary scheme: a buried current electrode's
// true image is its mirror across the sloping plane, while the primary potential takes the
// vertical mirror; the surface term over the sloping ground makes up most of the difference. The
// study (rms, grid spacing 0.5 and 0.25):
//   no surface term (flat-ground flag)        10.7 %
//   surface term, C_s as the engine has it      3.97 %, 3.92 % (not a discretisation error)
//   surface term with C_s x pi/2 (= 1/40)      0.06 % at spacing 0.25 (slopes 0.15 .. 0.5 alike)
//   total scheme, for comparison               0.66 %, 0.33 %
TEST_F(ForwardAccuracy, SurfaceTermCorrectsTheImageUnderSlopingGround) {
    const double t = 0.3;
    const GridAxes g = lineGrid(0.5, 8);
    std::array<Errors, 3> got; // flat-ground flag, surface term, total scheme
    for (int variant = 0; variant < 3; ++variant) {
        JobFile job = gridJob(g, uniform(100.0), variant < 2, true, 0);
        job.flatSurface = variant == 0;
        for (auto& plane : job.nodeGrid)
            for (auto& column : plane)
                for (float3d& p : column) p.z += t * p.x;
        Survey s;
        auto add = [&](double x, double below) {
            const double depth = t * x + below;
            s.at.push_back({x, 0.0, depth});
            JobElectrode e = electrodeAt(g, x, 0.0, below); // the sheared grid keeps the weights
            e.depth = depth;
            e.surface = t * x;
            e.z = -depth;
            job.electrodes.push_back(e);
        };
        add(8.0, 2.0); // current electrodes, buried
        add(10.0, 3.0);
        for (int m = 0; m < kLineElectrodes; ++m) add(kSpacing * m, 0.0);
        for (int a = 0; a < 2; ++a)
            for (int m = 2; m < 2 + kLineElectrodes; ++m) {
                JobSource src;
                src.a = a;
                src.data = {datum(m, -1)};
                job.sources.push_back(src);
            }
        auto mirrored = [&](const Point& a, const Point& p) {
            const double f = (a.depth - t * a.x) / (1.0 + t * t);
            const Point image{a.x + 2.0 * f * t, a.y, a.depth - 2.0 * f};
            return 100.0 / (4.0 * std::numbers::pi) * (1.0 / distance(a, p) + 1.0 / distance(image, p));
        };
        got[static_cast<std::size_t>(variant)] = errorsOf(run(job), job, s, mirrored);
    }
    EXPECT_GT(got[0].rms, 0.08);
    EXPECT_LE(got[1].rms, 0.045);
    EXPECT_LT(got[1].rms, 0.5 * got[0].rms);
    EXPECT_LE(got[2].rms, 0.01);
}

} // namespace
} // namespace qv::test
