// Runs real forward jobs through the quarvelin64 process and checks the computed responses against
// analytic potentials (half-space with and without buried electrodes, two-layer earth by its image
// series), uniform chargeability and reciprocity: guards the source terms, the primary potential,
// the window correction, the electrode potentials and the forward pass as one chain.
#include "tests/engine/forward/accuracy_jobs.h"
#include "tests/support/engine_runner.h"
#include "tests/support/forward_jobs.h"
#include "tests/support/rsqrt_bound.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace qv::test {
namespace {

// One engine process per kernel path serves every job of the suite (it is resident, as in the
// program); the scalar one is started when a test first asks for it.
class ForwardAccuracy : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        for (auto& e : engines_)
            e.reset();
    }
    static std::vector<double> run(const JobFile& job, KernelPath path = KernelPath::Vector) {
        std::unique_ptr<EngineRunner>& e = engines_[path == KernelPath::Scalar ? 1 : 0];
        if (!e) e = std::make_unique<EngineRunner>(QV_ENGINE_PATH, false, path);
        return e->run(job).values;
    }
    // Runs `job` on `path`, and on the scalar path for the discretisation part, and holds every
    // datum to its bound (tests/support/rsqrt_bound.h); prints the figures under `label`.
    template <class Potential>
    static void expectWithinTheBound(const JobFile& job, const Survey& s, const Potential& potential,
                                     KernelPath path, const std::string& label) {
        const std::vector<AnalyticDatum> want = analyticData(job, s.at, potential);
        const std::vector<double> exact = run(job, KernelPath::Scalar);
        const std::vector<double> got = path == KernelPath::Scalar ? exact : run(job, path);
        const double exactShare = exactPathShare(exact, want);
        const BoundCheck b = checkBound(got, exact, want);
        std::printf(
            "%s %s: rms %.4f%% max %.4f%%, at most %.2f of the tolerance (%.4f%% .. %.4f%%); scalar path "
            "within %.2f of its limit\n",
            label.c_str(), kernelPathName(path), 100 * b.rms, 100 * b.max, b.used, 100 * b.tolMin,
            100 * b.tolMax, exactShare);
        // The path without the approximation: float32 rounding and the geometric mean alone (a
        // fault shared by both paths, a wrong sign or a 1e-5 scale error, shows here on every
        // machine, and so would a scalar path that was not taken).
        EXPECT_LE(exactShare, 1.0);
        EXPECT_EQ(b.outside, 0u) << b.firstOutside;
    }
    static std::array<std::unique_ptr<EngineRunner>, 2> engines_;
};
std::array<std::unique_ptr<EngineRunner>, 2> ForwardAccuracy::engines_;


struct HalfSpaceCase {
    const char* name;
    bool iterative;
    bool offNodes;
};

class SecondaryHalfSpace : public ForwardAccuracy,
                           public ::testing::WithParamInterface<std::tuple<HalfSpaceCase, KernelPath>> {};

// The secondary scheme solves a zero right-hand side here: what is left is the primary potential
// through the inverse-distance kernel, and off nodes the receivers' geometric mean (exact for
// 1/r). Each datum is held to the bound of tests/support/rsqrt_bound.h: 1.5·2^-12 times the sum
// of its terms, plus what the scalar path leaves, which must itself stay within kExactPathError.
TEST_P(SecondaryHalfSpace, MatchesTheAnalyticPotential) {
    const auto& [c, path] = GetParam();
    const GridAxes g = lineGrid(1.0);
    JobFile job = gridJob(g, uniform(100.0), true, c.iterative);
    const Survey s = c.offNodes ? addLine(g, job, 0.3, 0.5, true) : addLine(g, job, 0.0, 0.0, true);
    expectWithinTheBound(job, s, halfSpace(100.0), path, c.name);
}

INSTANTIATE_TEST_SUITE_P(Solvers, SecondaryHalfSpace,
                         ::testing::Combine(::testing::Values(HalfSpaceCase{"DirectOnNodes", false, false},
                                                              HalfSpaceCase{"DirectOffNodes", false, true},
                                                              HalfSpaceCase{"IterativeOnNodes", true, false},
                                                              HalfSpaceCase{"IterativeOffNodes", true, true}),
                                            ::testing::Values(KernelPath::Vector, KernelPath::Scalar)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    kernelPathName(std::get<1>(info.param));
                         });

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

class BuriedElectrodes : public ForwardAccuracy, public ::testing::WithParamInterface<KernelPath> {};

// Secondary scheme: the primary potential takes source and image terms through the inverse-distance
// kernel, each within the bound, so every datum is held to it as in the half-space above.
TEST_P(BuriedElectrodes, SeeTheirImageUnderTheSecondaryScheme) {
    const KernelPath path = GetParam();
    const GridAxes g = lineGrid(0.5, 8);
    Survey s;
    const JobFile job = buriedJob(g, true, s);
    expectWithinTheBound(job, s, halfSpace(50.0), path, "buried");
}

INSTANTIATE_TEST_SUITE_P(Paths, BuriedElectrodes, ::testing::Values(KernelPath::Vector, KernelPath::Scalar),
                         [](const auto& info) { return std::string(kernelPathName(info.param)); });

// Total scheme: the fine grid of the refinement study with windows (0.97 % and 1.55 % there); no
// approximate inverse distance is involved.
TEST_F(ForwardAccuracy, BuriedElectrodesSeeTheirImageUnderTheTotalScheme) {
    const GridAxes g = lineGrid(0.5, 8);
    Survey s;
    const JobFile job = buriedJob(g, false, s);
    const Errors e = errorsOf(run(job), job, s, halfSpace(50.0));
    std::printf("buried total: rms %.3f%% max %.3f%%\n", 100 * e.rms, 100 * e.max);
    EXPECT_LE(e.rms, 0.012);
    EXPECT_LE(e.max, 0.02);
}


// Potential at p of a unit current at s (depth > 0: buried) across a vertical contact at x = xc,
// with the ground surface: each of the source and its image above the ground has its image in the
// contact (the contact case above, doubled by the surface).
double buriedContactPotential(double rho1, double rho2, double xc, const Point& s, const Point& p) {
    const bool left = s.x < xc;
    const double own = left ? rho1 : rho2, other = left ? rho2 : rho1;
    const double k = (other - own) / (other + own);
    auto pair = [&](const Point& a) {
        return 1.0 / distance(a, p) + 1.0 / distance(Point{a.x, a.y, -a.depth}, p);
    };
    const bool sameSide = left ? p.x <= xc : p.x >= xc;
    if (!sameSide) return own * (1.0 + k) / (4.0 * std::numbers::pi) * pair(s);
    return own / (4.0 * std::numbers::pi) * (pair(s) + k * pair(Point{2.0 * xc - s.x, s.y, s.depth}));
}

// Across a vertical contact the error falls as the mesh is refined, wherever the contact lies: on
// an electrode (x = 10) or midway between two (x = 9), 10 : 1 and 1 : 10, pole-dipole and
// dipole-dipole both ways along a line of ten electrodes 2 m apart. Before, the electrode on the
// contact stayed 124 % off at four cells per spacing and the midway contact 15 %. What is left on
// the contact through an electrode is a bias of a few tenths of a per cent that does not depend on
// the cells (long dipoles from the resistive side read across the contact, up to 1.6 %): there
// only the rms falls. Each array on its own, dipole-dipole, pole-dipole and pole-pole; at eight
// cells per spacing (one contrast each, for time) every rms falls on.
TEST_F(ForwardAccuracy, ContactErrorFallsWithRefinement) {
    enum Kind { DipoleDipole, PoleDipole, PolePole };
    static const char* const kKindNames[3] = {"dipole-dipole", "pole-dipole", "pole-pole"};
    for (const double xc : {9.0, 10.0})
        for (const double rho1 : {10.0, 100.0}) {
            const double rho2 = 1000.0 / rho1;
            Errors e[3][3]; // [cells per spacing 2, 4, 8][kind]
            // The finest grid for one contrast of each contact only: it takes most of the time.
            for (const int perSpacing : {2, 4, 8}) {
                if (perSpacing == 8 && rho1 != 10.0) continue;
                const int level = perSpacing == 2 ? 0 : perSpacing == 4 ? 1 : 2;
                const GridAxes g = programGrid(0, 18, 0, 0, kSpacing, 14, perSpacing, perSpacing == 2 ? 10 : 14);
                JobFile job = gridJob(g, [&](double x, double, double) { return x < xc ? rho1 : rho2; }, true, true);
                Survey s;
                for (int i = 0; i < kLineElectrodes; ++i) {
                    s.at.push_back({kSpacing * i, 0.0, 0.0});
                    job.electrodes.push_back(electrodeAt(g, kSpacing * i, 0.0, 0.0));
                }
                for (int i = 0; i < kLineElectrodes; ++i) {
                    JobSource pole, dipole, poleBack, dipoleBack;
                    pole.a = dipole.a = poleBack.a = i;
                    dipole.b = i + 1;
                    dipoleBack.a = i + 1;
                    dipoleBack.b = i;
                    for (int n = 1; n <= 6; ++n) {
                        if (i + n + 1 < kLineElectrodes) pole.data.push_back(datum(i + n, i + n + 1));
                        if (i + n < kLineElectrodes) pole.data.push_back(datum(i + n, -1));
                        if (i + n + 2 < kLineElectrodes) dipole.data.push_back(datum(i + n + 1, i + n + 2));
                        if (i - n - 1 >= 0) poleBack.data.push_back(datum(i - n, i - n - 1));
                        if (i - n >= 0) poleBack.data.push_back(datum(i - n, -1));
                        if (i - n - 1 >= 0 && i + 1 < kLineElectrodes) dipoleBack.data.push_back(datum(i - n, i - n - 1));
                    }
                    for (JobSource* src : {&pole, &dipole, &poleBack, &dipoleBack})
                        if (!src->data.empty()) job.sources.push_back(*src);
                }
                const std::vector<double> got = run(job);
                auto v = [&](const Point& a, const Point& b) { return contactPotential(rho1, rho2, xc, a, b); };
                std::size_t index = 0, count[3] = {0, 0, 0};
                for (const JobSource& src : job.sources)
                    for (const JobDatum& d : src.data) {
                        const Kind kind = src.b >= 0 ? DipoleDipole : d.n >= 0 ? PoleDipole : PolePole;
                        const double r = got.at(index++) / fourPoint(v, s.at, src.a, src.b, d.m, d.n) - 1.0;
                        Errors& k = e[level][kind];
                        k.rms += r * r;
                        k.max = std::max(k.max, std::fabs(r));
                        ++count[kind];
                    }
                for (int kind = 0; kind < 3; ++kind) {
                    Errors& k = e[level][kind];
                    k.rms = std::sqrt(k.rms / static_cast<double>(count[kind]));
                    std::printf("contact at x = %g, %g : %g, %d cells per spacing, %s: rms %.3f%% max %.3f%%\n", xc, rho1,
                                rho2, perSpacing, kKindNames[kind], 100 * k.rms, 100 * k.max);
                }
            }
            for (int kind = 0; kind < 3; ++kind) {
                const std::string what = std::string(kKindNames[kind]) + ", contact at " + std::to_string(xc) + ", " +
                                         std::to_string(rho1);
                // This grid has one line of cells beside the electrodes across the line; the
                // program's own mesh over a survey holds the same contact within 2 %. Its
                // dipole-dipole figures at the midway contact (4.04 % and 1.04 % on an Intel Xeon,
                // with either solver and kernel path, just under 4 % and 1 % on an AMD EPYC) move by
                // about a per cent of themselves from one processor to another.
                EXPECT_LE(e[0][kind].max, kind == DipoleDipole ? 0.042 : 0.03) << what;
                EXPECT_LE(e[0][kind].rms, kind == DipoleDipole ? 0.0105 : 0.01) << what;
                EXPECT_LT(e[1][kind].rms, 0.9 * e[0][kind].rms) << what;
                if (rho1 == 10.0) EXPECT_LT(e[2][kind].rms, e[1][kind].rms) << what;
            }
            if (xc == 9.0) {
                EXPECT_LT(e[1][DipoleDipole].max, 0.61 * e[0][DipoleDipole].max) << rho1;
                EXPECT_LT(e[1][PoleDipole].max, 0.6 * e[0][PoleDipole].max) << rho1;
            }
        }
}

// The direct solver's float32 factor loses digits as the mesh is refined (cells of a quarter of
// the electrode spacing: pole-pole data across a 10 : 1 contact 3 % off, against 0.3 % from the
// conjugate gradients on the same job); refined against the system in double, the two agree.
TEST_F(ForwardAccuracy, DirectSolverAgreesWithTheIterativeOneOnAFineMesh) {
    const double xc = 9.0;
    const GridAxes g = programGrid(0, 18, 0, 0, kSpacing, 14, 4, 10);
    std::vector<double> got[2];
    for (const bool iterative : {false, true}) {
        JobFile job = gridJob(g, [&](double x, double, double) { return x < xc ? 10.0 : 100.0; }, true, iterative);
        for (int i = 0; i < kLineElectrodes; ++i) job.electrodes.push_back(electrodeAt(g, kSpacing * i, 0.0, 0.0));
        for (int a = 0; a < kLineElectrodes; ++a) {
            JobSource pole, dipole;
            pole.a = dipole.a = a;
            dipole.b = a + 1;
            for (int m = 0; m < kLineElectrodes; ++m) {
                if (m != a) pole.data.push_back(datum(m, -1));
                if (m > a + 1 && m + 1 < kLineElectrodes) dipole.data.push_back(datum(m, m + 1));
            }
            job.sources.push_back(pole);
            if (!dipole.data.empty()) job.sources.push_back(dipole);
        }
        got[iterative ? 1 : 0] = run(job);
    }
    ASSERT_EQ(got[0].size(), got[1].size());
    double worst = 0.0;
    for (std::size_t i = 0; i < got[0].size(); ++i) worst = std::max(worst, std::fabs(got[0][i] / got[1][i] - 1.0));
    std::printf("direct against iterative on %zu nodes: largest difference %.4f%%\n", g.nodeCount(), 100 * worst);
    EXPECT_LE(worst, 1e-3);
}

// ---- The calculation a new project starts with ----
//
// The secondary scheme with the direct solver (the program's start values) on grids like the mesh
// constructor proposes (two cells per electrode spacing), against analytic potentials. Each case
// was far off before: the total scheme up to 62 % at n = 1 on every one of them, the earlier
// secondary scheme 46 to 70 % at the contacts, 13 % on the high-gain dipoles (its 1/r sampled in
// float32 with the approximate inverse square root), 21 % in the borehole by the contact.

// The potential of a unit current on a ground surface tilted along x (depth = t x): a half-space.
auto tiltedHalfSpace(double rho) {
    return [rho](const Point& a, const Point& b) { return rho / (2.0 * std::numbers::pi * distance(a, b)); };
}

struct StartCase {
    const char* name;
    std::function<JobFile(Survey&, std::function<double(const Point&, const Point&)>&)> make;
    double max, rms;
};

// 8 x 8 electrodes 2 m apart, dipole-dipole n = 1 .. 5 along rows and columns, both ways.
JobFile gridSurveyJob(const CellModel& rho, Survey& s) {
    const GridAxes g = programGrid(0, 14, 0, 14, 2.0, 10);
    JobFile job = gridJob(g, rho, true, false);
    s = addGridDipoles(g, job, 8, 8, 2.0, 5);
    return job;
}

const StartCase kStartCases[] = {
    {"HalfSpace",
     [](Survey& s, auto& potential) {
         potential = halfSpace(100.0);
         return gridSurveyJob(uniform(100.0), s);
     },
     0.005, 0.005},
    // 32 x 2 electrodes 1 m apart: dipoles along each line and across the pair of lines against every
    // later dipole of their kind, up to 29 spacings (geometric factors up to 1e5).
    {"HighGainDipoles",
     [](Survey& s, auto& potential) {
         potential = halfSpace(100.0);
         const GridAxes g = programGrid(0, 31, 0, 1, 1.0, 8);
         JobFile job = gridJob(g, uniform(100.0), true, false);
         for (int i = 0; i < 32; ++i)
             for (int j = 0; j < 2; ++j) {
                 s.at.push_back({double(i), double(j), 0.0});
                 job.electrodes.push_back(electrodeAt(g, i, j, 0.0));
             }
         for (int i = 0; i + 1 < 32; ++i) {
             JobSource across;
             across.a = 2 * i;
             across.b = 2 * i + 1;
             for (int m = i + 1; m < 32; ++m) across.data.push_back(datum(2 * m, 2 * m + 1));
             job.sources.push_back(across);
             for (int j = 0; j < 2; ++j) {
                 JobSource along;
                 along.a = 2 * i + j;
                 along.b = 2 * (i + 1) + j;
                 for (int m = i + 2; m + 1 < 32 && m - i - 1 <= 29; ++m) along.data.push_back(datum(2 * m + j, 2 * (m + 1) + j));
                 if (!along.data.empty()) job.sources.push_back(along);
             }
         }
         return job;
     },
     0.005, 0.005},
    {"TwoLayer100Over20At2m",
     [](Survey& s, auto& potential) {
         const GridAxes g = programGrid(0, 14, 0, 14, 2.0, 10);
         const double h = nearestLevel(g, 2.0);
         potential = [h](const Point& a, const Point& b) { return twoLayerPotential(100.0, 20.0, h, distance(a, b)); };
         JobFile job = gridJob(g, [h](double, double, double z) { return z < h ? 100.0 : 20.0; }, true, false);
         s = addGridDipoles(g, job, 8, 8, 2.0, 5);
         return job;
     },
     0.01, 0.01},
    {"ContactThroughAnElectrodeColumn",
     [](Survey& s, auto& potential) {
         potential = [](const Point& a, const Point& b) { return contactPotential(10.0, 100.0, 8.0, a, b); };
         return gridSurveyJob([](double x, double, double) { return x < 8.0 ? 10.0 : 100.0; }, s);
     },
     0.03, 0.01},
    {"ContactBetweenElectrodeColumns",
     [](Survey& s, auto& potential) {
         potential = [](const Point& a, const Point& b) { return contactPotential(100.0, 10.0, 7.0, a, b); };
         return gridSurveyJob([](double x, double, double) { return x < 7.0 ? 100.0 : 10.0; }, s);
     },
     0.03, 0.01},
    // The example's layout (10 x 8, n = 1 .. 4 both ways) over a 10 : 1 contact midway between two
    // columns. Its worst data, up to 3.9 %, are the dipoles that straddle the contact, read 6 to
    // 8 m away on its conductive side, where the two current electrodes' potentials nearly cancel.
    {"ContactOnTheExampleLayout",
     [](Survey& s, auto& potential) {
         potential = [](const Point& a, const Point& b) { return contactPotential(10.0, 100.0, 9.0, a, b); };
         const GridAxes g = programGrid(0, 18, 0, 14, 2.0, 10);
         JobFile job = gridJob(g, [](double x, double, double) { return x < 9.0 ? 10.0 : 100.0; }, true, false);
         s = addGridDipoles(g, job, 10, 8, 2.0, 4);
         return job;
     },
     0.045, 0.01},
    // The whole grid and the electrodes on a plane sloping 15 degrees down along x.
    {"GroundTilted15Degrees",
     [](Survey& s, auto& potential) {
         potential = tiltedHalfSpace(100.0);
         const double t = std::tan(15.0 * std::numbers::pi / 180.0);
         const GridAxes g = programGrid(0, 14, 0, 14, 2.0, 10);
         JobFile job = gridJob(g, uniform(100.0), true, false);
         job.flatSurface = false;
         for (auto& plane : job.nodeGrid)
             for (auto& column : plane)
                 for (float3d& p : column) p.z += t * p.x;
         s = addGridDipoles(g, job, 8, 8, 2.0, 5);
         for (std::size_t e = 0; e < s.at.size(); ++e) {
             s.at[e].depth = t * s.at[e].x;
             job.electrodes[e].depth = job.electrodes[e].surface = s.at[e].depth;
             job.electrodes[e].z = -s.at[e].depth;
         }
         return job;
     },
     0.02, 0.02},
    // Current electrodes in a borehole 1 m from a 1 : 10 contact on its resistive side, receivers
    // in the borehole and on the ground across the contact.
    {"BoreholeByAContact",
     [](Survey& s, auto& potential) {
         potential = [](const Point& a, const Point& b) { return buriedContactPotential(100.0, 10.0, 7.0, a, b); };
         const GridAxes g = programGrid(0, 14, 0, 0, 2.0, 10);
         JobFile job = gridJob(g, [](double x, double, double) { return x < 7.0 ? 100.0 : 10.0; }, true, false);
         for (int k = 1; k <= 5; ++k) {
             const double depth = nearestLevel(g, k);
             s.at.push_back({6.0, 0.0, depth});
             job.electrodes.push_back(electrodeAt(g, 6.0, 0.0, depth));
         }
         for (int i = 0; i < 8; ++i) {
             s.at.push_back({2.0 * i, 0.0, 0.0});
             job.electrodes.push_back(electrodeAt(g, 2.0 * i, 0.0, 0.0));
         }
         for (int a = 0; a < 5; ++a) {
             JobSource src;
             src.a = a;
             for (int m = 0; m < 13; ++m)
                 if (m != a) src.data.push_back(datum(m, -1));
             job.sources.push_back(src);
         }
         return job;
     },
     0.02, 0.01},
};

class StartCalculation : public ForwardAccuracy,
                         public ::testing::WithParamInterface<std::tuple<StartCase, KernelPath>> {};

// On both kernel paths: the sampled primary potential (through the approximate inverse square
// root on the vector path) still enters the right-hand side where the ground has contrasts.
TEST_P(StartCalculation, MatchesTheAnalyticPotential) {
    const auto& [c, path] = GetParam();
    Survey s;
    std::function<double(const Point&, const Point&)> potential;
    const JobFile job = c.make(s, potential);
    ASSERT_TRUE(job.secondaryScheme);
    ASSERT_FALSE(job.iterativeSolver);
    const std::vector<double> got = run(job, path);
    for (double v : got) ASSERT_TRUE(std::isfinite(v));
    const Errors e = errorsOf(got, job, s, potential);
    std::printf("%s %s: %zu data, rms %.3f%% max %.3f%%\n", c.name, kernelPathName(path), got.size(), 100 * e.rms,
                100 * e.max);
    EXPECT_LE(e.max, c.max);
    EXPECT_LE(e.rms, c.rms);
}

// Every case on the processor's own path; the scalar path (its band factorisation runs without the
// vector kernels, several times slower) on the case where the contrast weighs most.
INSTANTIATE_TEST_SUITE_P(Cases, StartCalculation,
                         ::testing::Combine(::testing::ValuesIn(kStartCases), ::testing::Values(KernelPath::Vector)),
                         [](const auto& info) { return std::string(std::get<0>(info.param).name); });
INSTANTIATE_TEST_SUITE_P(ScalarPath, StartCalculation,
                         ::testing::Combine(::testing::Values(kStartCases[4]), ::testing::Values(KernelPath::Scalar)),
                         [](const auto& info) { return std::string(std::get<0>(info.param).name); });

struct TwoLayerCase {
    const char* name;
    double rho1, rho2;
    double thickness; // in electrode spacings
    bool iterative;
};

class TwoLayerWenner : public ForwardAccuracy,
                       public ::testing::WithParamInterface<std::tuple<TwoLayerCase, KernelPath>> {};

// The Wenner series a, 2a, .., 6a over a layer on a half-space, against the image series. The grid
// leaves up to 1.2 % (the scalar path alike); the approximate inverse distances add at most
// 3 x 1.5·2^-12 of a Wenner datum to its primary part, so 3 % holds on either path and any processor.
TEST_P(TwoLayerWenner, FollowsTheImageSeries) {
    const auto& [c, path] = GetParam();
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
    const Errors e = errorsOf(run(job, path), job, s, [&](const Point& p, const Point& q) {
        return twoLayerPotential(c.rho1, c.rho2, h, distance(p, q));
    });
    std::printf("%s %s: rms %.3f%% max %.3f%%\n", c.name, kernelPathName(path), 100 * e.rms, 100 * e.max);
    EXPECT_LE(e.max, 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    Contrasts, TwoLayerWenner,
    ::testing::Combine(::testing::Values(TwoLayerCase{"ConductiveOverResistiveAtA", 10.0, 100.0, 1.0, false},
                                         TwoLayerCase{"ConductiveOverResistiveAt2A", 10.0, 100.0, 2.0, true},
                                         TwoLayerCase{"ResistiveOverConductiveAtA", 100.0, 10.0, 1.0, true},
                                         TwoLayerCase{"ResistiveOverConductiveAt2A", 100.0, 10.0, 2.0,
                                                      false}),
                       ::testing::Values(KernelPath::Vector, KernelPath::Scalar)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + kernelPathName(std::get<1>(info.param));
    });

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
        job.chargeabilityModel = filledLike(job.resistivityModel, m);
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
