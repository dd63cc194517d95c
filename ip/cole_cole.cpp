#include "ip/cole_cole.h"

#include "common/no_value.h"
#include "core/arrays.h"
#include "core/numerics.h"
#include "ip/transform_filter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <thread>

namespace qv {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr int filterNodes = 100;
constexpr double chargeabilityScale = 0.01; // SymLog constant of the chargeability parameter
// The fit's damping: divided after a step that lowers the misfit, multiplied after one that does
// not. The fit ends when a kept step lowers the misfit by less than this fraction, or after this
// many trial steps in all.
constexpr double lambdaDown = 3.0, lambdaUp = 2.0;
constexpr double relativeMisfitChange = 1e-8;
constexpr int maxFitTrials = 200;

using cplx = std::complex<double>;

/// (i omega tau)^c by the principal logarithm ln(omega tau) + i pi/2, and that logarithm. The
/// angle term (cos, sin of c pi/2) is the same at every omega and is passed in.
struct PowerTerm {
    cplx x;
    cplx ln;
};

struct AngleTerm {
    double cos, sin;
};

AngleTerm angleTerm(double c) { return {std::cos(c * std::numbers::pi / 2.0), std::sin(c * std::numbers::pi / 2.0)}; }

PowerTerm powerTerm(double lnOmegaTau, double c, AngleTerm angle) {
    const double r = std::exp(c * lnOmegaTau);
    return {cplx(r * angle.cos, r * angle.sin), cplx(lnOmegaTau, std::numbers::pi / 2.0)};
}

/// 1/z without the library's guarded complex division (z is never 0 here: Re(1 + X) > 0).
cplx reciprocal(cplx z) { return std::conj(z) * (1.0 / std::norm(z)); }

bool isDatum(double d) { return d != 0.0 && !isNoValue(d) && std::isfinite(d); }

/// rho and d rho / d(m, tau, c) at one omega.
struct Spectrum {
    cplx rho;
    std::array<cplx, 3> dr;
};

Spectrum spectrumOf(const PowerTerm& p, double rho0, double m, double tau, double c) {
    const cplx inv = reciprocal(1.0 + p.x);
    const cplx inv2 = inv * inv;
    return {rho0 * (1.0 - m * (1.0 - inv)),
            {rho0 * (inv - 1.0), rho0 * m * (-c / tau) * p.x * inv2, -rho0 * m * p.x * p.ln * inv2}};
}

Spectrum spectrumAt(double omega, double rho0, double m, double tau, double c) {
    return spectrumOf(powerTerm(std::log(omega * tau), c, angleTerm(c)), rho0, m, tau, c);
}

/// The fitted quantity at one omega and its three derivatives by (m, tau, c): Im rho in the time
/// domain, Q = -Im rho / Re rho in the frequency domain.
ColeColePoint fitted(const Spectrum& sp, bool timeDomain) {
    ColeColePoint out{};
    if (timeDomain) {
        out.value = sp.rho.imag();
        for (int q = 0; q < 3; ++q) out.deriv[q] = sp.dr[q].imag();
        return out;
    }
    out.value = -sp.rho.imag() / sp.rho.real();
    const double inv2 = 1.0 / (sp.rho.real() * sp.rho.real());
    for (int q = 0; q < 3; ++q)
        out.deriv[q] = -(sp.dr[q].imag() * sp.rho.real() - sp.dr[q].real() * sp.rho.imag()) * inv2;
    return out;
}

/// Forward values at the taken channels and, when asked, the Jacobian rows (3 x channels).
void forwardAndJacobian(const ColeColeAxes& axes, double m, double tau, double c, arofdoubleM& f,
                        std::array<arofdoubleM, 3>& jac, std::vector<ColeColePoint>& spectrum, bool withJacobian) {
    const std::size_t n = axes.ChannelAxis.size();
    const std::size_t nw = axes.SpectralOmegas.size();
    spectrum.resize(nw);
    const AngleTerm angle = angleTerm(c);
    const double lnTau = std::log(tau);
    for (std::size_t i = 0; i < nw; ++i)
        spectrum[i] = fitted(spectrumOf(powerTerm(axes.lnOmegas[i] + lnTau, c, angle), 1.0, m, tau, c), axes.timeDomain);
    f.assign(n, 0.0);
    if (withJacobian)
        for (auto& row : jac) row.assign(n, 0.0);
    for (std::size_t r = 0; r < n; ++r) {
        if (axes.timeDomain) {
            const arofdoubleM& filter = axes.DecayFilter[r];
            double v = 0.0, j0 = 0.0, j1 = 0.0, j2 = 0.0;
            if (withJacobian)
                for (std::size_t i = 0; i < nw; ++i) {
                    v += filter[i] * spectrum[i].value;
                    j0 += filter[i] * spectrum[i].deriv[0];
                    j1 += filter[i] * spectrum[i].deriv[1];
                    j2 += filter[i] * spectrum[i].deriv[2];
                }
            else
                for (std::size_t i = 0; i < nw; ++i) v += filter[i] * spectrum[i].value;
            f[r] = v;
            if (withJacobian) {
                jac[0][r] = j0;
                jac[1][r] = j1;
                jac[2][r] = j2;
            }
        } else {
            const ColeColePoint& p = spectrum[static_cast<std::size_t>(axes.omegaOfChannel[r])];
            f[r] = p.value;
            if (withJacobian)
                for (int q = 0; q < 3; ++q) jac[q][r] = p.deriv[q];
        }
    }
}

} // namespace

std::complex<double> ColeColeResponse(double omega, double rho0, double m, double tau, double c) {
    return spectrumAt(omega, rho0, m, tau, c).rho;
}

std::array<std::complex<double>, 3> ColeColeDerivativesComplex(double omega, double rho0, double m, double tau,
                                                                double c) {
    return spectrumAt(omega, rho0, m, tau, c).dr;
}

std::array<double, 3> ColeColeDerivatives(double omega, double rho0, double m, double tau, double c,
                                          bool timeDomain) {
    return fitted(spectrumAt(omega, rho0, m, tau, c), timeDomain).deriv;
}

double SymLogSlope(double x, double a) { return 1.0 / ((std::fabs(x) / a + 1.0) * a * 2.3026); }

arararofdoubleM SmoothModel3D(const arararofdoubleM& a) {
    arararofdoubleM out = a;
    const int ni = static_cast<int>(a.size());
    for (int i = 0; i < ni; ++i) {
        const int nj = static_cast<int>(a[i].size());
        for (int j = 0; j < nj; ++j) {
            const int nk = static_cast<int>(a[i][j].size());
            for (int k = 0; k < nk; ++k) {
                auto at = [&](int ii, int jj, int kk) {
                    ii = std::clamp(ii, 0, ni - 1);
                    const auto& plane = a[static_cast<std::size_t>(ii)];
                    jj = std::clamp(jj, 0, static_cast<int>(plane.size()) - 1);
                    const auto& column = plane[static_cast<std::size_t>(jj)];
                    kk = std::clamp(kk, 0, static_cast<int>(column.size()) - 1);
                    return column[static_cast<std::size_t>(kk)];
                };
                out[i][j][k] = (at(i, j, k) + at(i - 1, j, k) + at(i + 1, j, k) + at(i, j - 1, k) + at(i, j + 1, k) +
                                at(i, j, k - 1) + at(i, j, k + 1)) /
                               7.0;
            }
        }
    }
    return out;
}

std::string CheckChannelAxis(const std::vector<const timelapsrec*>& taken, ColeColeAxes& axes) {
    axes.ChannelAxis.clear();
    axes.excluded.clear();
    axes.timeDomain = taken.empty() || taken.front()->kind < 4;
    bool bad = false;
    for (const timelapsrec* ch : taken) {
        axes.ChannelAxis.push_back(ch->value);
        axes.excluded.push_back(ch->excluded);
        if (!(ch->value > 0.0)) bad = true;
    }
    if (!bad) return {};
    return axes.timeDomain ? "Times are not assigned!" : "Frequencies are not assigned!";
}

void PrepareSpectralAxis(ColeColeAxes& axes) {
    axes.omegaOfChannel.clear();
    axes.DecayFilter.clear();
    if (axes.timeDomain) {
        axes.DecayFilter = BuildTransformFilter(filterNodes, filterNodes, axes.ChannelAxis, false,
                                                axes.SpectralOmegas, 1e-6, 1e6);
        for (arofdoubleM& row : axes.DecayFilter)
            for (std::size_t j = 0; j < row.size(); ++j) row[j] /= axes.SpectralOmegas[j];
    } else {
        axes.SpectralOmegas.clear();
        for (double f : axes.ChannelAxis) {
            const double omega = twoPi * f;
            AddDistinctValue(axes.SpectralOmegas, 1e-5, omega);
            std::size_t idx = 0;
            while (idx + 1 < axes.SpectralOmegas.size() && std::fabs(axes.SpectralOmegas[idx] - omega) > 1e-5) ++idx;
            axes.omegaOfChannel.push_back(static_cast<int>(idx));
        }
    }
    axes.lnOmegas.clear();
    for (double omega : axes.SpectralOmegas) axes.lnOmegas.push_back(std::log(omega));
}

arofdoubleM ColeColeForward(const ColeColeAxes& axes, double m, double tau, double c) {
    arofdoubleM f;
    std::array<arofdoubleM, 3> jac;
    std::vector<ColeColePoint> spectrum;
    forwardAndJacobian(axes, m, tau, c, f, jac, spectrum, false);
    return f;
}

bool FitColeCole(const ColeColeAxes& axes, const ColeColeLimits& limits, const arofdoubleM& d, double rho0,
                 double& m, double& c, double& tau) {
    ColeColeWork work;
    return FitColeCole(axes, limits, d, rho0, m, c, tau, work);
}

bool FitColeCole(const ColeColeAxes& axes, const ColeColeLimits& limits, const arofdoubleM& d, double /*rho0*/,
                 double& m, double& c, double& tau, ColeColeWork& work) {
    const std::size_t n = std::min(d.size(), axes.ChannelAxis.size());
    double largest = 0.0;
    arofdoubleM& w = work.w;
    w.assign(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        if (!isDatum(d[k])) continue;
        largest = std::max(largest, std::fabs(d[k]));
        w[k] = k < axes.excluded.size() && axes.excluded[k] ? 0.0 : 1.0;
    }
    if (std::all_of(w.begin(), w.end(), [](double v) { return v == 0.0; })) return false;
    const double s = largest / 30.0;
    const double mMax = limits.maxChargeability / 100.0, mMin = limits.minChargeability / 100.0;

    // Starting values come from averaged fields, which can stray past a bound by a rounding;
    // the fit may keep them, so they are held to the bounds first.
    m = std::max(std::min(m, mMax), mMin);
    tau = std::clamp(tau, 0.001, 10.0);
    c = std::clamp(c, 0.01, 0.99);
    arofdoubleM &ld = work.ld, &f = work.f, &trial = work.trial, &r = work.r, &a = work.a, &g = work.g;
    std::array<arofdoubleM, 3>& jac = work.jac;
    ararofdoubleM& H = work.H;
    ld.resize(n);
    r.resize(n);
    a.resize(n);
    g.resize(3);
    H.resize(3);
    for (auto& row : H) row.resize(3);
    for (std::size_t k = 0; k < n; ++k) ld[k] = w[k] > 0.0 ? SymLog(d[k], s) : 0.0;
    auto misfit = [&](const arofdoubleM& values) {
        double phi = 0.0;
        for (std::size_t k = 0; k < n; ++k)
            if (w[k] > 0.0) {
                const double rk = (ld[k] - SymLog(values[k], s)) * w[k];
                phi += rk * rk;
            }
        return phi;
    };

    forwardAndJacobian(axes, m, tau, c, f, jac, work.spectrum, true);
    double lambda = -1.0;
    int trials = 0;
    for (int it = 0; trials < maxFitTrials; ++it) {
        const double mSlope = SymLogSlope(m, chargeabilityScale);
        for (std::size_t k = 0; k < n; ++k) {
            const double fs = SymLogSlope(f[k], s);
            jac[0][k] = jac[0][k] / mSlope * fs;
            jac[1][k] = fs * jac[1][k] * tau;
            jac[2][k] = fs * jac[2][k] * c;
        }
        if (it > 7) {
            // The robust reweighting of the polynomial smoother, on unweighted residuals.
            double s1 = 0.0, s2 = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                a[k] = w[k] > 0.0 ? std::fabs(SymLog(f[k], s) - ld[k]) : 0.0;
                s1 += std::sqrt(w[k]) * a[k];
                s2 += std::sqrt(std::sqrt(w[k])) * std::sqrt(a[k]);
            }
            if (s2 > 0.0)
                for (std::size_t k = 0; k < n; ++k) {
                    if (a[k] == 0.0) continue;
                    const double cand = std::sqrt(w[k]) / a[k] * (s1 / s2);
                    if (cand < w[k]) w[k] = cand;
                }
        }
        double phi = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            r[k] = w[k] > 0.0 ? (ld[k] - SymLog(f[k], s)) * w[k] : 0.0;
            phi += r[k] * r[k];
        }
        if (!(phi > 0.0)) break;
        for (int i = 0; i < 3; ++i) {
            g[i] = 0.0;
            for (int j = 0; j < 3; ++j) H[i][j] = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                const double w2 = w[k] * w[k];
                g[i] += jac[i][k] * r[k] * w[k];
                for (int j = 0; j < 3; ++j) H[i][j] += w2 * jac[i][k] * jac[j][k];
            }
        }
        if (lambda < 0.0) lambda = std::max({H[0][0], H[1][1], H[2][2]}) / 2.0;
        // A parameter held at a bound that the misfit would push further out stays there: the step
        // is made in the other parameters alone, or every clamped step would miss its aim.
        const bool atLow[3] = {m <= mMin, tau <= 0.001, c <= 0.01};
        const bool atHigh[3] = {m >= mMax, tau >= 10.0, c >= 0.99};
        for (int i = 0; i < 3; ++i)
            if ((atLow[i] && g[i] < 0.0) || (atHigh[i] && g[i] > 0.0)) {
                for (int j = 0; j < 3; ++j) H[i][j] = H[j][i] = 0.0;
                H[i][i] = 1.0;
                g[i] = 0.0;
            }
        // Damped steps from here until one lowers the misfit: a refused step raises the damping,
        // which shortens the next one toward the steepest descent.
        bool kept = false, stuck = false;
        double phiTrial = phi, mT = m, tauT = tau, cT = c;
        while (trials < maxFitTrials) {
            ++trials;
            lambda = std::max(lambda, 1e-8);
            for (int i = 0; i < 3; ++i) H[i][i] += lambda;
            SvdSolve(H, g, work.delta, 1e-8, work.svd);
            for (int i = 0; i < 3; ++i) H[i][i] -= lambda;
            const arofdoubleM& delta = work.delta;
            if (!std::all_of(delta.begin(), delta.end(), [](double v) { return std::isfinite(v); })) {
                stuck = true;
                break;
            }
            mT = SymLogInverse(SymLog(m, chargeabilityScale) + delta[0], chargeabilityScale);
            mT = std::max(std::min(mT, mMax), mMin);
            tauT = std::clamp(std::exp(std::log(tau) + delta[1]), 0.001, 10.0);
            cT = std::clamp(std::exp(std::log(c) + delta[2]), 0.01, 0.99);
            forwardAndJacobian(axes, mT, tauT, cT, trial, jac, work.spectrum, false);
            phiTrial = misfit(trial);
            if (phiTrial < phi) {
                kept = true;
                lambda /= lambdaDown;
                break;
            }
            lambda *= lambdaUp;
            // A step too short to change any parameter that still finds no lower misfit: this is
            // the bottom within rounding.
            if (std::max({std::fabs(delta[0]), std::fabs(delta[1]), std::fabs(delta[2])}) < 1e-12) {
                stuck = true;
                break;
            }
        }
        if (!kept || stuck) break;
        m = mT;
        tau = tauT;
        c = cT;
        if (phi - phiTrial <= relativeMisfitChange * phi) break;
        forwardAndJacobian(axes, m, tau, c, f, jac, work.spectrum, true);
    }
    return true;
}

DeconvolutionJob PrepareDeconvolution(const SurveyState& survey, const ModelState& model) {
    DeconvolutionJob job;
    const arararofdoubleM& ip = model.ParamModel[ParamIp];
    std::vector<const timelapsrec*> taken;
    for (const timelapsrec& ch : survey.Channels) {
        if (ch.kind <= 1 || isNoValue(ch.value)) continue;
        const arararofdoubleM& cm = ch.model;
        if (cm.size() != ip.size() || cm.empty() || cm[0].size() != ip[0].size()) return job;
        taken.push_back(&ch);
    }
    if (taken.size() < 2) return job;
    // Every cell is read in every channel, so all channel models must have one rectangular shape.
    const arararofdoubleM& first = taken.front()->model;
    for (const timelapsrec* ch : taken)
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (ch->model[i].size() != first[0].size()) return job;
            for (std::size_t j = 0; j < first[0].size(); ++j)
                if (ch->model[i][j].size() != first[0][0].size()) return job;
        }
    job.message = CheckChannelAxis(taken, job.axes);
    if (!job.message.empty()) {
        job.status = DeconvolutionJob::Status::axisNotAssigned;
        return job;
    }
    for (const timelapsrec* ch : taken) job.models.push_back(ch->model);
    PrepareSpectralAxis(job.axes);
    job.status = DeconvolutionJob::Status::ready;
    return job;
}

std::optional<std::array<arararofdoubleM, 3>> DeconvolveChannelModels(const DeconvolutionJob& job,
                                                                      const ColeColeLimits& limits, int threads,
                                                                      DeconvolutionProgress* progress) {
    if (job.status != DeconvolutionJob::Status::ready || job.models.empty()) return std::nullopt;
    const arararofdoubleM& shape = job.models.front();
    const std::size_t ni = shape.size();
    const std::size_t nj = ni ? shape[0].size() : 0;
    const std::size_t nk = nj ? shape[0][0].size() : 0;
    const std::size_t cells = ni * nj * nk;
    const std::size_t nch = job.models.size();
    auto fill = [&](double v) {
        return arararofdoubleM(ni, ararofdoubleM(nj, arofdoubleM(nk, v)));
    };
    std::array<arararofdoubleM, 3> p{fill(0.0), fill(0.1), fill(0.5)}; // m, tau, c
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = threads <= 0 ? hw : static_cast<unsigned>(threads);
    std::atomic<std::size_t> done{0};
    std::atomic<int> lastPercent{-1};
    std::atomic<bool> stop{false};

    for (int pass = 0; pass < 3; ++pass) {
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            arofdoubleM d(nch);
            ColeColeWork fitting; // per worker: the fit takes no memory after the first cell
            for (;;) {
                if (stop.load(std::memory_order_relaxed)) return;
                const std::size_t cell = next.fetch_add(1, std::memory_order_relaxed);
                if (cell >= cells) return;
                const std::size_t i = cell / (nj * nk), j = cell / nk % nj, k = cell % nk;
                // The curve goes to the fit as it is: smoothing it first bends an exact decay (by
                // up to 4 % in tau over the windows of a field instrument) and, the fit being a
                // robust least-squares fit over all channels already, takes no noise out that the
                // fit would not.
                for (std::size_t ch = 0; ch < nch; ++ch) d[ch] = job.models[ch][i][j][k] / 100.0;
                FitColeCole(job.axes, limits, d, 1.0, p[0][i][j][k], p[2][i][j][k], p[1][i][j][k], fitting);
                const std::size_t count = done.fetch_add(1, std::memory_order_relaxed) + 1;
                if (progress) {
                    if (progress->cancelled()) {
                        stop = true;
                        return;
                    }
                    const int percent = static_cast<int>(std::min<std::size_t>(100, count * 100 / (cells * 3)));
                    int seen = lastPercent.load();
                    while (percent > seen)
                        if (lastPercent.compare_exchange_weak(seen, percent)) {
                            progress->progress(percent);
                            break;
                        }
                }
            }
        };
        const unsigned n = static_cast<unsigned>(std::min<std::size_t>(workers, std::max<std::size_t>(cells, 1)));
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
        if (stop) return std::nullopt;
        if (pass < 2)
            for (auto& field : p) field = SmoothModel3D(field);
    }
    for (auto& plane : p[0])
        for (auto& column : plane)
            for (double& v : column) v *= 100.0;
    return p;
}

DeconvolutionJob::Status RunDeconvolution(SurveyState& survey, const ModelState& model, const ColeColeLimits& limits,
                                          int threads, DeconvolutionProgress* progress, std::string* message) {
    const DeconvolutionJob job = PrepareDeconvolution(survey, model);
    if (message) *message = job.message;
    if (job.status != DeconvolutionJob::Status::ready) return job.status;
    auto result = DeconvolveChannelModels(job, limits, threads, progress);
    if (!result) return DeconvolutionJob::Status::cancelled;
    survey.ExtraModels = std::move(*result);
    return DeconvolutionJob::Status::ready;
}

} // namespace qv
