#include "ip/cole_cole.h"

#include "common/no_value.h"
#include "core/numerics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <tuple>

namespace qv {
namespace {

TEST(ColeCole, ResponseAtTheCornerOfADebyeModel) {
    // m = 0.5, omega tau = 1, c = 1: 1 - 0.5 (1 - 1/(1 + i)) = 0.75 - 0.25 i.
    const auto rho = ColeColeResponse(2.0, 1.0, 0.5, 0.5, 1.0);
    EXPECT_NEAR(rho.real(), 0.75, 1e-15);
    EXPECT_NEAR(rho.imag(), -0.25, 1e-15);
    const auto scaled = ColeColeResponse(2.0, 100.0, 0.5, 0.5, 1.0);
    EXPECT_NEAR(scaled.imag(), -25.0, 1e-12);
}

TEST(ColeCole, DerivativesMatchFiniteDifferences) {
    const double m = 0.3, tau = 0.2, c = 0.6, h = 1e-6;
    for (const bool time : {true, false})
        for (const double omega : {0.5, 5.0, 80.0}) {
            auto q = [&](double mm, double tt, double cc) {
                const auto r = ColeColeResponse(omega, 1.0, mm, tt, cc);
                return time ? r.imag() : -r.imag() / r.real();
            };
            const auto d = ColeColeDerivatives(omega, 1.0, m, tau, c, time);
            EXPECT_NEAR(d[0], (q(m + h, tau, c) - q(m - h, tau, c)) / (2 * h), 1e-7);
            EXPECT_NEAR(d[1], (q(m, tau + h, c) - q(m, tau - h, c)) / (2 * h), 1e-6);
            EXPECT_NEAR(d[2], (q(m, tau, c + h) - q(m, tau, c - h)) / (2 * h), 1e-7);
        }
}

TEST(ColeCole, SymLogSlopeIsTheSlopeOfSymLog) {
    for (const double x : {-3.0, -0.02, 0.0, 0.5, 40.0}) {
        const double h = 1e-7 * std::max(1.0, std::fabs(x));
        const double numeric = (SymLog(x + h, 0.1) - SymLog(x - h, 0.1)) / (2 * h);
        // 2.3026 stands for ln 10, a relative difference of 4e-6.
        EXPECT_NEAR(SymLogSlope(x, 0.1) / numeric, 1.0, 1e-5) << x;
    }
}

TEST(ColeCole, DistinctValuesAndSmoothing) {
    arofdoubleM list;
    for (const double v : {1.0, 1.000001, 2.0, NoValue, 2.00002}) AddDistinctValue(list, 1e-5, v);
    EXPECT_EQ(list, (arofdoubleM{1.0, 2.0, 2.00002}));

    arararofdoubleM a(2, ararofdoubleM(2, arofdoubleM(2, 0.0)));
    a[0][0][0] = 7.0;
    const arararofdoubleM s = SmoothModel3D(a);
    EXPECT_DOUBLE_EQ(s[0][0][0], 4.0); // itself four times: three missing neighbours
    EXPECT_DOUBLE_EQ(s[1][0][0], 1.0);
    EXPECT_DOUBLE_EQ(s[1][1][1], 0.0);
}

arofdoubleM logSpaced(int n, double lo, double hi) {
    arofdoubleM x;
    for (int i = 0; i < n; ++i) x.push_back(lo * std::pow(hi / lo, i / double(n - 1)));
    return x;
}

/// The analytic decay of a Cole-Cole model where it has a closed form: m e^(-t/tau) for c = 1,
/// m e^(t/tau) erfc(sqrt(t/tau)) for c = 1/2 (the Mittag-Leffler function of order 1/2).
double analyticDecay(double t, double m, double tau, double c) {
    const double x = t / tau;
    return c == 1.0 ? m * std::exp(-x) : m * std::exp(x) * std::erfc(std::sqrt(x));
}

std::vector<timelapsrec> timeChannels(const arofdoubleM& times, int kind = 2) {
    std::vector<timelapsrec> ch;
    for (double t : times) {
        timelapsrec r;
        r.value = t;
        r.kind = kind;
        ch.push_back(r);
    }
    return ch;
}

ColeColeAxes axesOf(const std::vector<timelapsrec>& channels) {
    std::vector<const timelapsrec*> taken;
    for (const auto& ch : channels) taken.push_back(&ch);
    ColeColeAxes axes;
    EXPECT_EQ(CheckChannelAxis(taken, axes), "");
    PrepareSpectralAxis(axes);
    return axes;
}

struct Truth {
    double m, tau, c;
    double tolM = 0.0, tolTau = 0.0, tolC = 0.0; ///< relative for m and tau, absolute for c
};

/// m E_c(-(t/tau)^c), the decay of a Cole-Cole model after the current is switched off, computed
/// without the program's spectrum or filter: e^(-t/tau) for c = 1, else from the distribution of
/// relaxation times,
///   E_c(-(t/tau)^c) = sin(c pi)/pi Int_0^inf r^(c-1) e^(-r t/tau) / (r^(2c) + 2 r^c cos(c pi) + 1) dr,
/// by the trapezoidal rule in u = ln r. The integrand is positive (no cancellation) and analytic
/// in the strip |Im u| < min(pi/2, (1 - c) pi/c), so a step of a seventh of that width leaves an
/// error near e^(-2 pi 7) ~ 1e-19; the ends are cut where the integrand is below 1e-19 of its peak.
long double relaxationDecay(long double t, long double m, long double tau, long double c) {
    const long double x = t / tau;
    if (c == 1.0L) return m * std::exp(-x);
    const long double pi = std::numbers::pi_v<long double>;
    const long double h = std::min(0.1L, std::min(pi / 2, (1 - c) * pi / c) / 7);
    const long double lo = -45.0L / c, hi = std::log(60.0L / x);
    const long double cosc = std::cos(c * pi);
    long double sum = 0;
    for (long i = 0; lo + h * i <= hi; ++i) {
        const long double u = lo + h * i, rc = std::exp(c * u);
        sum += rc / (rc * rc + 2 * rc * cosc + 1) * std::exp(-std::exp(u) * x);
    }
    return m * std::sin(c * pi) / pi * h * sum;
}

TEST(ColeCole, IndependentDecayAgreesWithItsClosedFormAndSeries) {
    for (const long double x : {0.001L, 0.1L, 1.0L, 14.0L, 90.0L}) {
        // c = 1/2: e^x erfc(sqrt x).
        const long double erfcForm = std::exp(x) * std::erfc(std::sqrt(x));
        EXPECT_NEAR(static_cast<double>(relaxationDecay(x, 1, 1, 0.5L) / erfcForm), 1.0, 1e-15) << double(x);
        // The Mittag-Leffler series sum (-x^c)^n / Gamma(1 + n c), where it does not cancel.
        if (x > 1) continue;
        for (const long double c : {0.2L, 0.8L}) {
            long double series = 0;
            for (int n = 0; n < 120; ++n) series += std::pow(-std::pow(x, c), n) / std::tgamma(1 + n * c);
            EXPECT_NEAR(static_cast<double>(relaxationDecay(x, 1, 1, c)), static_cast<double>(series), 1e-15)
                << double(x) << " " << double(c);
        }
    }
}

/// The 20 windows of the Syscal export in the real-data set (ip-2d_syscal.csv: delay 120 ms, 20
/// windows of 40 ms) as the importer places them, at their centres 0.14 ... 0.90 s. The fit models
/// a window by the decay at its centre time, so the true decays are taken there too.
arofdoubleM syscalWindowCentres() {
    arofdoubleM t;
    for (int k = 0; k < 20; ++k) t.push_back(0.120 + 0.040 * k + 0.020);
    return t;
}

/// The 24 windows of an ERTLab layout (delay 10 ms, 24 windows of 20 ms), at their centres
/// 0.02 ... 0.48 s.
arofdoubleM ertlabWindowCentres() {
    arofdoubleM t;
    for (int k = 0; k < 24; ++k) t.push_back(0.010 + 0.020 * k + 0.010);
    return t;
}

// Guards against a decay taken through a filter on a fixed spectrum, which missed the weight that a
// broad decay (small c) or a long tau has below its lowest frequency: 3 % off at c = 0.25, 7-11 % at
// c = 0.2, up to 90 % with tau far past the windows.
TEST(ColeCole, DecayAtTheWindowsOfFieldInstrumentsAgreesWithTheRelaxationIntegral) {
    for (const arofdoubleM& times : {syscalWindowCentres(), ertlabWindowCentres()}) {
        const ColeColeAxes axes = axesOf(timeChannels(times));
        ASSERT_TRUE(axes.timeDomain);
        const double m = 0.08;
        double worst = 0.0;
        std::string where;
        for (int ic = 0; ic <= 18; ++ic)
            for (int it = 0; it <= 10; ++it) {
                const double c = 0.1 + 0.05 * ic, tau = 0.001 * std::pow(10.0, it / 2.0); // 1 ms ... 100 s
                const arofdoubleM f = ColeColeForward(axes, m, tau, c);
                for (std::size_t k = 0; k < times.size(); ++k) {
                    const double truth = static_cast<double>(relaxationDecay(times[k], m, tau, c));
                    if (std::fabs(f[k] - truth) / m > worst) {
                        worst = std::fabs(f[k] - truth) / m;
                        where = "c " + std::to_string(c) + ", tau " + std::to_string(tau) + " s, t " +
                                std::to_string(times[k]) + " s";
                    }
                }
                // The closed forms where there are some (e^x erfc(sqrt x) overflows from x = 700 on).
                if (ic == 8 || ic == 18) {
                    for (std::size_t k = 0; k < times.size() && times[k] / tau < 500.0; ++k)
                        EXPECT_NEAR(f[k] / m, analyticDecay(times[k], 1.0, tau, c), 1e-6) << c << " " << tau;
                }
            }
        // Study: worst 1.7e-8 of m (c = 1, where the grid in c ends). Field use asks for 0.5 %.
        EXPECT_LT(worst, 1e-6) << where;
    }
}

/// A survey of IP channels at `values` whose channel models are all `cells` cells of one model,
/// and the IP model of that shape.
struct Fixture {
    SurveyState survey;
    ModelState model;
};

Fixture uniformFixture(const arofdoubleM& values, int kind, const std::function<double(double)>& percent,
                       std::size_t ni = 2, std::size_t nj = 2, std::size_t nk = 2) {
    Fixture f;
    f.model.ParamModel[ParamIp] = arararofdoubleM(ni, ararofdoubleM(nj, arofdoubleM(nk, 1.0)));
    f.survey.Channels = timeChannels(values, kind);
    for (timelapsrec& ch : f.survey.Channels)
        ch.model = arararofdoubleM(ni, ararofdoubleM(nj, arofdoubleM(nk, percent(ch.value))));
    return f;
}

void expectRecovered(const std::array<arararofdoubleM, 3>& models, const Truth& t) {
    for (std::size_t i = 0; i < models[0].size(); ++i)
        for (std::size_t j = 0; j < models[0][i].size(); ++j)
            for (std::size_t k = 0; k < models[0][i][j].size(); ++k) {
                EXPECT_NEAR(models[0][i][j][k] / (100.0 * t.m), 1.0, t.tolM) << t.m << " " << t.tau << " " << t.c;
                EXPECT_NEAR(models[1][i][j][k] / t.tau, 1.0, t.tolTau) << t.m << " " << t.tau << " " << t.c;
                EXPECT_NEAR(models[2][i][j][k], t.c, t.tolC) << t.m << " " << t.tau << " " << t.c;
            }
}

// The tolerances come from a study of these cases (three passes of at most 30 damped steps each,
// the damping falling only by 1.05 a step): time domain m within 9, 1.3 and 20 %, tau within 37,
// 6 and 59 %, c within 0.001, 0.004 and 0.06; frequency domain m within 1.4, 3.3 and 9 %, tau
// within 9, 26 and 27 %, c within 0.04, 0.022 and 0.08. Each bound is about 1.5 times its finding.
TEST(Deconvolution, RecoversKnownTimeDomainModels) {
    const arofdoubleM times = logSpaced(20, 0.01, 5.0);
    for (const Truth t : {Truth{0.1, 0.3, 0.99, 0.15, 0.55, 0.01}, Truth{0.1, 0.1, 0.5, 0.03, 0.1, 0.01},
                          Truth{0.15, 0.05, 0.8, 0.3, 0.9, 0.1}}) {
        Fixture f = uniformFixture(times, 2, [&](double time) {
            return t.c == 0.5 ? 100.0 * analyticDecay(time, t.m, t.tau, 0.5) : 100.0 * analyticDecay(time, t.m, t.tau, 1.0);
        });
        if (t.c != 0.5 && t.c != 0.99) {
            const ColeColeAxes axes = axesOf(f.survey.Channels);
            const arofdoubleM d = ColeColeForward(axes, t.m, t.tau, t.c);
            for (std::size_t ch = 0; ch < d.size(); ++ch)
                for (auto& plane : f.survey.Channels[ch].model)
                    for (auto& col : plane)
                        for (double& v : col) v = 100.0 * d[ch];
        }
        ASSERT_EQ(RunDeconvolution(f.survey, f.model, ColeColeLimits{0.0, 50.0}, 2, nullptr, nullptr),
                  DeconvolutionJob::Status::ready);
        expectRecovered(f.survey.ExtraModels, t);
    }
}

/// How closely a case must come back: m and tau relative, c absolute; `any` where the windows do
/// not resolve it (the result must then only keep to the bounds), with the reason.
struct Tolerance {
    double m, tau, c;
    const char* why;
};
constexpr double any = std::numeric_limits<double>::infinity();

Tolerance toleranceOf(double m, double tau, double c, bool noisy) {
    if (tau <= 0.01 && c == 1.0)
        return {any, any, any, "the decay is below 1e-6 of m from the first window (14 tau) on: nothing is left to fit"};
    if (c == 0.2 && noisy) return {any, any, any, "with 1 % noise a decay this broad leaves m, tau and c free to trade off"};
    if (c == 0.2)
        return {1.5, any, 0.13, "a decay this broad lies in a valley so flat that the fit stops with tau up to 97 % off "
                                "at a misfit 1e-8 of the data's"};
    if (c == 1.0 && tau <= 0.1)
        return {0.3, 0.2, 0.05, "c = 1 lies past the bound 0.99, whose decay keeps a power-law tail over 1.4-9 tau"};
    if (!noisy) return {0.05, 0.05, 0.05, "resolved"};
    if (tau >= 10.0 && c >= 0.8 && m <= 0.1)
        return {any, any, any, "windows end at 0.09 tau: with 1 % noise a flat small-c decay fits better than the truth"};
    if (tau <= 0.01) return {any, any, any, "with 1 % noise the tail at 14-90 tau does not separate m from tau"};
    if (c == 0.5)
        return {0.3, 1.0, 0.35, "with 1 % noise m, tau and c of a decay this broad trade off over 0.14-0.9 s"};
    return {0.1, 0.15, 0.05, "resolved with 1 % noise"};
}

/// Seeded normal deviates from the standard's fully specified mt19937 (Box-Muller).
double normalDeviate(std::mt19937& rng) {
    const double u1 = (rng() + 1.0) / 4294967297.0, u2 = (rng() + 1.0) / 4294967297.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// Guards against a fit that stops far from a decay it can match (the damping, large and falling
// only slowly, swamped the tau updates; the curve was bent by smoothing before the fit).
TEST(Deconvolution, RecoversColeColeModelsAtTheWindowsOfAFieldInstrument) {
    const arofdoubleM times = syscalWindowCentres();
    Fixture f = uniformFixture(times, 2, [](double) { return 1.0; }, 1, 1, 1);
    DeconvolutionJob job = PrepareDeconvolution(f.survey, f.model);
    ASSERT_EQ(job.status, DeconvolutionJob::Status::ready);
    const ColeColeLimits limits{0.0, 60.0};
    std::uint32_t seed = 0;
    for (const double m : {0.01, 0.1, 0.5})
        for (const double tau : {0.01, 0.1, 0.5, 1.0, 10.0})
            for (const double c : {0.2, 0.5, 0.8, 1.0})
                for (const bool noisy : {false, true}) {
                    std::mt19937 rng(++seed);
                    for (std::size_t ch = 0; ch < times.size(); ++ch) {
                        const double d = static_cast<double>(relaxationDecay(times[ch], m, tau, c));
                        job.models[ch][0][0][0] = 100.0 * d * (noisy ? 1.0 + 0.01 * normalDeviate(rng) : 1.0);
                    }
                    const auto result = DeconvolveChannelModels(job, limits, 1, nullptr);
                    ASSERT_TRUE(result);
                    const double fm = (*result)[0][0][0][0] / 100.0, ftau = (*result)[1][0][0][0],
                                 fc = (*result)[2][0][0][0];
                    const Tolerance tol = toleranceOf(m, tau, c, noisy);
                    const std::string what = "truth (" + std::to_string(m) + ", " + std::to_string(tau) + " s, " +
                                             std::to_string(c) + (noisy ? ") with 1 % noise" : ")") + " came back (" +
                                             std::to_string(fm) + ", " + std::to_string(ftau) + " s, " +
                                             std::to_string(fc) + "); " + tol.why;
                    EXPECT_LE(std::fabs(fm / m - 1.0), tol.m) << what;
                    EXPECT_LE(std::fabs(ftau / tau - 1.0), tol.tau) << what;
                    EXPECT_LE(std::fabs(fc - c), tol.c) << what;
                    EXPECT_TRUE(fm >= 0.0 && fm <= 0.6 && ftau >= 0.001 && ftau <= 10.0 && fc >= 0.01 && fc <= 0.99)
                        << what;
                }
}

// Guards against a fit that ends in a local minimum or at a bound: every cell started at
// (0, 0.1 s, 0.5) alone, and a parameter that overshot a bound was held there, so that e.g.
// (30 %, 1 s, 0.8) came back as (50 %, 0.22 s, 0.48) and (m, 0.01 s, 0.8) with m 73 % low and tau
// three times too long. The data are exact (the independent decay), and the program's decay agrees
// with it to 1e-6 of m, so a fit in the right basin comes back to within rounding: the study finds
// every parameter within 5e-5 (relative for m and tau, absolute for c). The bound 1e-3 leaves room
// for other processors' rounding and is still a hundred times below the errors guarded against.
TEST(Deconvolution, ExactDecaysAtTheSyscalWindowsComeBackFromTheFirstStart) {
    const arofdoubleM times = syscalWindowCentres();
    Fixture f = uniformFixture(times, 2, [](double) { return 1.0; }, 1, 1, 1);
    DeconvolutionJob job = PrepareDeconvolution(f.survey, f.model);
    ASSERT_EQ(job.status, DeconvolutionJob::Status::ready);
    struct Case {
        double m, tau, c, maxPercent;
    };
    std::vector<Case> cases;
    for (const double m : {0.01, 0.1, 0.3})
        for (const double tau : {0.01, 0.1, 1.0, 10.0})
            for (const double c : {0.3, 0.5, 0.8}) cases.push_back({m, tau, c, 50.0});
    cases.push_back({0.1, 10.0, 0.8, 20.0}); // came back (20 %, 10 s, 0.14) with the setup's default limits
    constexpr double tol = 1e-3;
    for (const Case& k : cases) {
        for (std::size_t ch = 0; ch < times.size(); ++ch)
            job.models[ch][0][0][0] = 100.0 * static_cast<double>(relaxationDecay(times[ch], k.m, k.tau, k.c));
        const auto result = DeconvolveChannelModels(job, ColeColeLimits{0.0, k.maxPercent}, 1, nullptr);
        ASSERT_TRUE(result);
        const double fm = (*result)[0][0][0][0] / 100.0, ftau = (*result)[1][0][0][0], fc = (*result)[2][0][0][0];
        const std::string what = "truth (" + std::to_string(k.m) + ", " + std::to_string(k.tau) + " s, " +
                                 std::to_string(k.c) + ") came back (" + std::to_string(fm) + ", " +
                                 std::to_string(ftau) + " s, " + std::to_string(fc) + ") with limits 0-" +
                                 std::to_string(k.maxPercent) + " %";
        EXPECT_LE(std::fabs(fm / k.m - 1.0), tol) << what;
        EXPECT_LE(std::fabs(ftau / k.tau - 1.0), tol) << what;
        EXPECT_LE(std::fabs(fc - k.c), tol) << what;
    }
}

// Guards against cells that came back wrong without a word: a marker in some channels was scaled
// into a huge datum (m at its limit, tau 10 s, c 0.99), cells with no decay to fit kept the start
// values (0 %, 0.1 s, 0.5) as if fitted, and fits on a bound were not counted. The cells lie side by
// side, so the smoothing between passes also meets the cells without value.
TEST(Deconvolution, CellsWithMissingDataNoDecayOrABoundComeBackAsTheyShould) {
    const arofdoubleM times = syscalWindowCentres();
    const ColeColeLimits limits{0.0, 50.0};
    const double m = 0.08, tau = 0.3, c = 0.6;
    auto decay = [&](std::size_t ch, double decayTau) {
        return 100.0 * static_cast<double>(relaxationDecay(times[ch], m, decayTau, c));
    };
    enum class Expect { truth, noValue, tauBound };
    struct Cell {
        const char* what;
        std::function<double(std::size_t)> percent; ///< the cell's value in channel ch
        Expect expect;
    };
    const Cell cells[] = {
        {"clean decay", [&](std::size_t ch) { return decay(ch, tau); }, Expect::truth},
        {"all zero", [](std::size_t) { return 0.0; }, Expect::noValue},
        {"marker in 3 of 20 channels",
         [&](std::size_t ch) { return ch == 2 || ch == 9 || ch == 15 ? NoValue : decay(ch, tau); }, Expect::truth},
        {"all negative", [&](std::size_t ch) { return -decay(ch, tau); }, Expect::noValue},
        {"alternating from +", [&](std::size_t ch) { return ch % 2 ? -decay(ch, tau) : decay(ch, tau); },
         Expect::noValue},
        {"all missing", [](std::size_t) { return NoValue; }, Expect::noValue},
        {"alternating from -", [&](std::size_t ch) { return ch % 2 ? decay(ch, tau) : -decay(ch, tau); },
         Expect::noValue},
        {"tau 30 s", [&](std::size_t ch) { return decay(ch, 30.0); }, Expect::tauBound},
    };
    const std::size_t n = std::size(cells);
    Fixture f = uniformFixture(times, 2, [](double) { return 0.0; }, 1, 1, n);
    for (std::size_t ch = 0; ch < times.size(); ++ch)
        for (std::size_t k = 0; k < n; ++k) f.survey.Channels[ch].model[0][0][k] = cells[k].percent(ch);
    const DeconvolutionJob job = PrepareDeconvolution(f.survey, f.model);
    ASSERT_EQ(job.status, DeconvolutionJob::Status::ready);
    DeconvolutionTally tally;
    const auto result = DeconvolveChannelModels(job, limits, 2, nullptr, &tally);
    ASSERT_TRUE(result);
    for (std::size_t k = 0; k < n; ++k) {
        const double fm = (*result)[0][0][0][k], ftau = (*result)[1][0][0][k], fc = (*result)[2][0][0][k];
        const std::string what = std::string(cells[k].what) + " came back (" + std::to_string(fm) + " %, " +
                                 std::to_string(ftau) + " s, " + std::to_string(fc) + ")";
        switch (cells[k].expect) {
        case Expect::truth: // the exact decay, fitted to rounding as in the test of the first start
            EXPECT_LE(std::fabs(fm / (100.0 * m) - 1.0), 1e-3) << what;
            EXPECT_LE(std::fabs(ftau / tau - 1.0), 1e-3) << what;
            EXPECT_LE(std::fabs(fc - c), 1e-3) << what;
            break;
        case Expect::noValue:
            EXPECT_EQ(std::tuple(fm, ftau, fc), std::tuple(NoValue, NoValue, NoValue)) << what;
            break;
        case Expect::tauBound:
            EXPECT_EQ(ftau, 10.0) << what;
            EXPECT_TRUE(fm > 0.0 && fm < 50.0 && fc > 0.01 && fc < 0.99) << what;
            break;
        }
    }
    DeconvolutionTally expected;
    expected.cells = n;
    expected.noValue = 5;
    expected.onBound = 1;
    expected.tauHigh = 1;
    EXPECT_EQ(tally, expected);
    EXPECT_EQ(DeconvolutionSummary(tally, limits),
              "Deconvolution complete: 5 of 8 cells could not be fitted (no value); 1 fit ends on a bound "
              "(tau 10 s: 1)");
    EXPECT_EQ(DeconvolutionSummary(DeconvolutionTally{8, 0, 0}, limits), "Deconvolution complete");
}

// Guards against the smoothing between passes averaging the no-value marker into the cells beside
// a cell that could not be fitted.
TEST(Deconvolution, SmoothingLeavesCellsWithoutValueOut) {
    arararofdoubleM a(2, ararofdoubleM(2, arofdoubleM(2, 1.0)));
    a[0][0][0] = 8.0;
    a[1][0][0] = NoValue;
    const arararofdoubleM s = SmoothModel3D(a);
    EXPECT_EQ(s[1][0][0], NoValue);
    // Itself for the three borders and the marked neighbour, 1 for the other two.
    EXPECT_DOUBLE_EQ(s[0][0][0], (5 * 8.0 + 2 * 1.0) / 7.0);
    EXPECT_DOUBLE_EQ(s[1][1][0], 1.0);
}

/// A field layout: the first window starts at `delay`, `count` windows of `width` follow back to back.
struct WindowLayout {
    const char* name;
    double delay, width;
    int count;
};
constexpr WindowLayout syscalLayout{"Syscal", 0.120, 0.040, 20}, ertlabLayout{"ERTLab", 0.010, 0.020, 24};
/// An AGI record's windows start with the end of the current.
constexpr WindowLayout agiLayout{"AGI", 0.0, 0.1, 4};

/// The layout's channels at their centres, carrying their widths when `withWidths`.
std::vector<timelapsrec> layoutChannels(const WindowLayout& l, bool withWidths) {
    arofdoubleM centres;
    for (int k = 0; k < l.count; ++k) centres.push_back(l.delay + l.width * (k + 0.5));
    std::vector<timelapsrec> ch = timeChannels(centres);
    for (timelapsrec& r : ch) r.width = withWidths ? l.width : 0.0;
    return ch;
}

/// What an instrument reports for a window: the mean of the independent decay over [a, a + w], by
/// 5-point Gauss-Legendre on 4 panels in t (the decay is smooth away from t = 0; the study finds
/// this within 1e-12 of m of 40 panels). A window from t = 0, where the decay falls as a power of
/// t, takes panels halving toward 0 instead, the last 2^-40 of it at the decay's start value m.
double reportedWindowMean(double a, double w, double m, double tau, double c) {
    static constexpr long double x5[5] = {-0.906179845938663993L, -0.538469310105683091L, 0.0L,
                                          0.538469310105683091L, 0.906179845938663993L};
    static constexpr long double w5[5] = {0.236926885056189088L, 0.478628670499366468L, 0.568888888888888889L,
                                          0.478628670499366468L, 0.236926885056189088L};
    auto panel = [&](long double lo, long double hi) {
        long double sum = 0;
        for (int q = 0; q < 5; ++q) sum += w5[q] / 2 * relaxationDecay((lo + hi) / 2 + (hi - lo) / 2 * x5[q], m, tau, c);
        return sum * (hi - lo);
    };
    long double integral = 0;
    if (a == 0.0) {
        const int halvings = 40;
        for (int j = 0; j < halvings; ++j) integral += panel(std::ldexp(static_cast<long double>(w), -j - 1), std::ldexp(static_cast<long double>(w), -j));
        integral += std::ldexp(static_cast<long double>(w), -halvings) * m;
    } else {
        constexpr int panels = 4;
        for (int p = 0; p < panels; ++p) integral += panel(a + static_cast<long double>(w) * p / panels, a + static_cast<long double>(w) * (p + 1) / panels);
    }
    return static_cast<double>(integral / w);
}

/// Window means of the layout for (m, tau, c), in per cent as channel models hold them.
arofdoubleM reportedPercent(const WindowLayout& l, double m, double tau, double c) {
    arofdoubleM d;
    for (int k = 0; k < l.count; ++k) d.push_back(100.0 * reportedWindowMean(l.delay + l.width * k, l.width, m, tau, c));
    return d;
}

// Guards against a model that takes a window's decay at its centre while the instrument reports
// its mean: on the ERTLab layout that differs by up to 13 % of the value at c = 0.8, tau = 10 ms.
TEST(ColeCole, WindowMeansAgreeWithTheRelaxationIntegralAveragedOverTheWindow) {
    for (const WindowLayout& l : {syscalLayout, ertlabLayout, agiLayout}) {
        const ColeColeAxes axes = axesOf(layoutChannels(l, true));
        double worst = 0.0;
        std::string where;
        for (const double c : {0.2, 0.5, 0.8, 1.0})
            for (const double tau : {0.001, 0.01, 0.1, 1.0}) {
                const arofdoubleM f = ColeColeForward(axes, 1.0, tau, c);
                const arofdoubleM truth = reportedPercent(l, 1.0, tau, c);
                for (int k = 0; k < l.count; ++k)
                    if (std::fabs(f[k] - truth[k] / 100.0) > worst) {
                        worst = std::fabs(f[k] - truth[k] / 100.0);
                        where = std::string(l.name) + " c " + std::to_string(c) + ", tau " + std::to_string(tau) +
                                ", window " + std::to_string(k + 1);
                    }
            }
        // Study: worst 2.4e-7 of m (c = 1, tau 0.1-1 s: two nodes over the narrow windows), 1.8e-7
        // over the AGI windows from time 0.
        EXPECT_LT(worst, 1e-6) << where;
    }
}

// Guards against the bias of fitting window means with centre values: on the ERTLab layout
// (0.1, 0.01 s, 0.8) came back with m 20.7 % high and tau 10.5 % short, (0.1, 0.01 s, 0.5) with m
// 15.5 % high and tau 29 % short. With the widths carried, exact window means come back within
// rounding; the bound is the one field use asks for.
TEST(Deconvolution, WindowMeansOfBothLayoutsComeBackWithoutBias) {
    struct Case {
        double m, tau, c;
    };
    const Case cases[] = {{0.1, 0.01, 0.8}, {0.1, 0.01, 0.5}, {0.05, 0.1, 0.5}, {0.2, 0.05, 0.3}, {0.1, 0.3, 0.8}};
    for (const WindowLayout& l : {syscalLayout, ertlabLayout})
        for (const Case& k : cases) {
            Fixture f;
            f.model.ParamModel[ParamIp] = arararofdoubleM(1, ararofdoubleM(1, arofdoubleM(1, 1.0)));
            f.survey.Channels = layoutChannels(l, true);
            const arofdoubleM d = reportedPercent(l, k.m, k.tau, k.c);
            for (std::size_t ch = 0; ch < d.size(); ++ch)
                f.survey.Channels[ch].model = arararofdoubleM(1, ararofdoubleM(1, arofdoubleM(1, d[ch])));
            ASSERT_EQ(RunDeconvolution(f.survey, f.model, ColeColeLimits{0.0, 50.0}, 1, nullptr, nullptr),
                      DeconvolutionJob::Status::ready);
            const double fm = f.survey.ExtraModels[0][0][0][0] / 100.0, ftau = f.survey.ExtraModels[1][0][0][0],
                         fc = f.survey.ExtraModels[2][0][0][0];
            const std::string what = std::string(l.name) + ": truth (" + std::to_string(k.m) + ", " +
                                     std::to_string(k.tau) + " s, " + std::to_string(k.c) + ") came back (" +
                                     std::to_string(fm) + ", " + std::to_string(ftau) + " s, " + std::to_string(fc) + ")";
            EXPECT_LE(std::fabs(fm / k.m - 1.0), 0.005) << what;
            EXPECT_LE(std::fabs(ftau / k.tau - 1.0), 0.005) << what;
            EXPECT_LE(std::fabs(fc / k.c - 1.0), 0.005) << what;
        }
}

// A survey whose file gives only window centres is fitted as before: the channels' model values
// are the decay at the centres, bit for bit whatever widths other surveys carry.
TEST(Deconvolution, ChannelsWithoutWidthsAreTakenAtTheirCentres) {
    const ColeColeAxes centres = axesOf(layoutChannels(ertlabLayout, false));
    ASSERT_EQ(centres.nodeWeights.size(), centres.ChannelAxis.size());
    const arofdoubleM f = ColeColeForward(centres, 0.1, 0.01, 0.5);
    for (std::size_t k = 0; k < f.size(); ++k)
        EXPECT_NEAR(f[k], static_cast<double>(relaxationDecay(centres.ChannelAxis[k], 0.1, 0.01, 0.5)), 1e-7) << k;
    const arofdoubleM means = ColeColeForward(axesOf(layoutChannels(ertlabLayout, true)), 0.1, 0.01, 0.5);
    EXPECT_GT(std::fabs(means[0] / f[0] - 1.0), 0.01); // the first window's mean is not its centre value
}

TEST(Deconvolution, RecoversKnownFrequencyDomainModels) {
    const arofdoubleM freqs = logSpaced(12, 0.05, 500.0);
    for (const Truth t : {Truth{0.1, 0.3, 0.6, 0.03, 0.15, 0.07}, Truth{0.3, 0.01, 0.4, 0.05, 0.4, 0.04},
                          Truth{0.05, 2.0, 0.8, 0.15, 0.4, 0.12}}) {
        Fixture f = uniformFixture(freqs, 5, [&](double freq) {
            const auto rho = ColeColeResponse(2.0 * std::numbers::pi * freq, 1.0, t.m, t.tau, t.c);
            return -100.0 * rho.imag() / rho.real();
        });
        ASSERT_EQ(RunDeconvolution(f.survey, f.model, ColeColeLimits{0.0, 50.0}, 2, nullptr, nullptr),
                  DeconvolutionJob::Status::ready);
        expectRecovered(f.survey.ExtraModels, t);
    }
}

TEST(Deconvolution, LimitsHold) {
    // A chargeability of 40 % against a setup maximum of 20 %, a slow decay.
    const arofdoubleM times = logSpaced(15, 0.01, 2.0);
    for (const Truth t : {Truth{0.4, 0.3, 0.99}, Truth{0.1, 200.0, 0.99}}) {
        Fixture f = uniformFixture(times, 2, [&](double time) { return 100.0 * analyticDecay(time, t.m, t.tau, 1.0); });
        ASSERT_EQ(RunDeconvolution(f.survey, f.model, ColeColeLimits{0.0, 20.0}, 1, nullptr, nullptr),
                  DeconvolutionJob::Status::ready);
        for (const auto& plane : f.survey.ExtraModels[0])
            for (const auto& col : plane)
                for (double v : col) EXPECT_LE(v, 20.0 + 1e-12);
        for (std::size_t q : {1u, 2u}) {
            const double lo = q == 1 ? 0.001 : 0.01, hi = q == 1 ? 10.0 : 0.99;
            for (const auto& plane : f.survey.ExtraModels[q])
                for (const auto& col : plane)
                    for (double v : col) {
                        EXPECT_GE(v, lo);
                        EXPECT_LE(v, hi);
                    }
        }
    }
    Fixture f = uniformFixture(times, 2, [&](double time) { return 100.0 * analyticDecay(time, 0.4, 0.3, 1.0); });
    RunDeconvolution(f.survey, f.model, ColeColeLimits{0.0, 20.0}, 1, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(f.survey.ExtraModels[0][0][0][0], 20.0);
    // A sharp decay (tau 0.1 ms) is down to e^-100 of m at the first window: no tau from the bound
    // 0.001 s on comes near it, and the fit does no better than no decay. Its cells hold no value
    // where they once kept the start values (0 %, 0.1 s, 0.5) as if they had been fitted.
    Fixture sharp =
        uniformFixture(times, 2, [&](double time) { return 100.0 * analyticDecay(time, 0.1, 0.0001, 1.0); });
    ASSERT_EQ(RunDeconvolution(sharp.survey, sharp.model, ColeColeLimits{0.0, 20.0}, 1, nullptr, nullptr),
              DeconvolutionJob::Status::ready);
    for (const arararofdoubleM& em : sharp.survey.ExtraModels)
        for (const auto& plane : em)
            for (const auto& col : plane)
                for (double v : col) EXPECT_EQ(v, NoValue);
}

TEST(Deconvolution, RunsThatCannotBeMadeChangeNothing) {
    const arofdoubleM times = logSpaced(6, 0.05, 1.0);
    auto decay = [](double time) { return 100.0 * analyticDecay(time, 0.1, 0.3, 1.0); };
    const std::array<arararofdoubleM, 3> before{arararofdoubleM{{{1.0}}}, arararofdoubleM{{{2.0}}},
                                                arararofdoubleM{{{3.0}}}};
    struct Case {
        const char* what;
        std::function<void(Fixture&)> spoil;
        DeconvolutionJob::Status status;
        const char* message;
    };
    // Guards against runs that did nothing and said nothing: the channels are named by their number
    // and name in the "Channels" window.
    const Case cases[] = {
        {"one IP channel",
         [](Fixture& f) {
             for (std::size_t i = 1; i < f.survey.Channels.size(); ++i) f.survey.Channels[i].kind = 0;
         },
         DeconvolutionJob::Status::nothingToDo,
         "No Cole-Cole inversion: it needs at least two IP channels with a time, and the survey has one"},
        {"one IP channel with a time",
         [](Fixture& f) {
             for (std::size_t i = 2; i < f.survey.Channels.size(); ++i) f.survey.Channels[i].kind = 0;
             f.survey.Channels[1].value = NoValue;
         },
         DeconvolutionJob::Status::nothingToDo,
         "No Cole-Cole inversion: it needs at least two IP channels with a time, and the survey has one (no time "
         "for channel 2 (W2))"},
        {"models missing after a stopped time-lapse run",
         [](Fixture& f) {
             // A resistivity channel before the IP windows moves their numbers as the table does.
             timelapsrec resistivity;
             resistivity.name = "rho";
             f.survey.Channels.insert(f.survey.Channels.begin(), resistivity);
             f.survey.Channels[5].model.clear();
             f.survey.Channels[6].model.clear();
         },
         DeconvolutionJob::Status::nothingToDo,
         "No Cole-Cole inversion: channels 6 (W5) and 7 (W6) have no model yet. Invert every IP channel first "
         "(\"Time lapse inversion\")."},
        {"shape mismatch", [](Fixture& f) { f.survey.Channels[3].model.pop_back(); },
         DeconvolutionJob::Status::nothingToDo,
         "No Cole-Cole inversion: the model of channel 4 (W4) does not fit the current mesh. Invert it again "
         "(\"Time lapse inversion\")."},
        {"ragged third dimension",
         [](Fixture& f) {
             f.survey.Channels[2].model[1][1].pop_back();
             f.survey.Channels[5].name.clear();
             f.survey.Channels[5].model[0].pop_back();
         },
         DeconvolutionJob::Status::nothingToDo,
         "No Cole-Cole inversion: the models of channels 3 (W3) and 6 do not fit the current mesh. Invert them "
         "again (\"Time lapse inversion\")."},
        {"zero time", [](Fixture& f) { f.survey.Channels[0].value = 0.0; }, DeconvolutionJob::Status::axisNotAssigned,
         "Times are not assigned!"},
        {"negative frequency",
         [](Fixture& f) {
             for (auto& ch : f.survey.Channels) ch.kind = 5;
             f.survey.Channels[2].value = -1.0;
         },
         DeconvolutionJob::Status::axisNotAssigned, "Frequencies are not assigned!"},
    };
    for (const Case& c : cases) {
        Fixture f = uniformFixture(times, 2, decay);
        for (std::size_t i = 0; i < f.survey.Channels.size(); ++i)
            f.survey.Channels[i].name = "W" + std::to_string(i + 1);
        f.survey.ExtraModels = before;
        c.spoil(f);
        std::string message;
        EXPECT_EQ(RunDeconvolution(f.survey, f.model, ColeColeLimits{}, 2, nullptr, &message), c.status) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_EQ(f.survey.ExtraModels, before) << c.what;
    }
}

// Guards against limits that give no range (typed in the setup as minimum 40 %, maximum 30 %): the
// fit clamped m to the minimum and reported (40 %, 0.013 s) for a truth of (10 %, 1 s, 0.8).
TEST(Deconvolution, InvertedLimitsAreRefusedWithTheirReason) {
    const arofdoubleM times = syscalWindowCentres();
    auto decay = [](double time) { return 100.0 * static_cast<double>(relaxationDecay(time, 0.1, 1.0, 0.8)); };
    const std::array<arararofdoubleM, 3> before{arararofdoubleM{{{1.0}}}, arararofdoubleM{{{2.0}}},
                                                arararofdoubleM{{{3.0}}}};
    for (const auto& [limits, message] :
         {std::pair{ColeColeLimits{40.0, 30.0}, "Min chargeability (40 %) must be less than Max chargeability (30 %)"},
          std::pair{ColeColeLimits{20.0, 20.0}, "Min chargeability (20 %) must be less than Max chargeability (20 %)"}}) {
        Fixture f = uniformFixture(times, 2, decay);
        f.survey.ExtraModels = before;
        std::string said;
        EXPECT_EQ(RunDeconvolution(f.survey, f.model, limits, 1, nullptr, &said),
                  DeconvolutionJob::Status::invertedLimits);
        EXPECT_EQ(said, message);
        EXPECT_EQ(f.survey.ExtraModels, before);
        const DeconvolutionJob job = PrepareDeconvolution(f.survey, f.model);
        EXPECT_FALSE(DeconvolveChannelModels(job, limits, 1, nullptr));
        arofdoubleM d;
        for (double t : times) d.push_back(decay(t) / 100.0);
        double m = 0.05, c = 0.5, tau = 0.1;
        EXPECT_FALSE(FitColeCole(job.axes, limits, d, 1.0, m, c, tau));
        EXPECT_EQ(std::tuple(m, c, tau), std::tuple(0.05, 0.5, 0.1));
    }
}

TEST(Deconvolution, AxisTakesOnlyIpChannelsWithKnownValues) {
    const arofdoubleM freqs{0.1, 1.0, 1.0 + 1e-7, NoValue, 10.0};
    Fixture f = uniformFixture(freqs, 5, [](double) { return 1.0; });
    timelapsrec resistivity;
    resistivity.kind = 0;
    resistivity.value = 0.0; // not an IP channel: neither on the axis nor checked
    resistivity.model = f.survey.Channels[0].model;
    f.survey.Channels.insert(f.survey.Channels.begin(), resistivity);
    f.survey.Channels[1].kind = 4;
    const DeconvolutionJob job = PrepareDeconvolution(f.survey, f.model);
    ASSERT_EQ(job.status, DeconvolutionJob::Status::ready);
    EXPECT_FALSE(job.axes.timeDomain);
    EXPECT_EQ(job.axes.ChannelAxis, (arofdoubleM{0.1, 1.0, 1.0 + 1e-7, 10.0}));
    EXPECT_EQ(job.models.size(), 4u);
    ASSERT_EQ(job.axes.SpectralOmegas.size(), 3u); // the two equal frequencies share one omega
    EXPECT_EQ(job.axes.omegaOfChannel, (arofintM{0, 1, 1, 2}));
}

/// Records the progress reports and cancels once the given percentage is reached.
class Progress : public DeconvolutionProgress {
public:
    explicit Progress(int cancelAt) : cancelAt_(cancelAt) {}
    void progress(int percent) override {
        int seen = last.load();
        while (percent > seen && !last.compare_exchange_weak(seen, percent)) {
        }
    }
    bool cancelled() const override { return last.load() >= cancelAt_; }
    std::atomic<int> last{-1};

private:
    int cancelAt_;
};

TEST(Deconvolution, ThreadCountDoesNotChangeABitAndCancelKeepsTheOldModels) {
    const arofdoubleM times = logSpaced(8, 0.02, 2.0);
    Fixture f = uniformFixture(times, 2, [](double) { return 0.0; }, 5, 4, 3);
    // Cells with different decays so that the smoothing between passes mixes them.
    for (std::size_t ch = 0; ch < f.survey.Channels.size(); ++ch)
        for (std::size_t i = 0; i < 5; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                for (std::size_t k = 0; k < 3; ++k)
                    f.survey.Channels[ch].model[i][j][k] =
                        100.0 * analyticDecay(times[ch], 0.02 + 0.01 * double(i), 0.1 + 0.1 * double(j + k), 1.0);
    Fixture one = f, all = f;
    Progress p1(1000), pAll(1000);
    ASSERT_EQ(RunDeconvolution(one.survey, one.model, ColeColeLimits{}, 1, &p1, nullptr),
              DeconvolutionJob::Status::ready);
    ASSERT_EQ(RunDeconvolution(all.survey, all.model, ColeColeLimits{}, 0, &pAll, nullptr),
              DeconvolutionJob::Status::ready);
    EXPECT_EQ(p1.last.load(), 100);
    EXPECT_EQ(pAll.last.load(), 100);
    for (std::size_t q = 0; q < 3; ++q)
        for (std::size_t i = 0; i < 5; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                for (std::size_t k = 0; k < 3; ++k) {
                    const double a = one.survey.ExtraModels[q][i][j][k], b = all.survey.ExtraModels[q][i][j][k];
                    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << q << i << j << k;
                }

    Fixture cancelled = f;
    cancelled.survey.ExtraModels = one.survey.ExtraModels;
    for (auto& v : cancelled.survey.ExtraModels[0][0][0]) v = -1.0;
    const auto kept = cancelled.survey.ExtraModels;
    Progress stop(40);
    EXPECT_EQ(RunDeconvolution(cancelled.survey, cancelled.model, ColeColeLimits{}, 0, &stop, nullptr),
              DeconvolutionJob::Status::cancelled);
    EXPECT_EQ(cancelled.survey.ExtraModels, kept);
}

} // namespace
} // namespace qv

