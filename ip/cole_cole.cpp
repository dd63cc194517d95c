#include "ip/cole_cole.h"

#include "common/no_value.h"
#include "core/arrays.h"
#include "core/number_text.h"
#include "core/numerics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <thread>
#include <utility>

namespace qv {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double chargeabilityScale = 0.01; // SymLog constant of the chargeability parameter
// The fit's damping: divided after a step that lowers the misfit, multiplied after one that does
// not. The fit ends when a kept step lowers the misfit by less than this fraction, or after this
// many trial steps in all.
constexpr double lambdaDown = 3.0, lambdaUp = 2.0;
constexpr double relativeMisfitChange = 1e-8;
constexpr int maxFitTrials = 200;
// Misfit per datum (in squared decades) below which a curve is matched to rounding: 1e-7 relative.
constexpr double exactMisfit = 1e-15;
// The fit first takes this many trial steps from each start, then goes on from the best few.
constexpr int probeTrials = 5;
constexpr int keptStarts = 2;
constexpr double minTau = 0.001, maxTau = 10.0, minC = 0.01, maxC = 0.99;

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

/// The decay after a long charging current, m E_c(-(t/tau)^c) (the Mittag-Leffler function), as a
/// function g(u, c) of u = ln(t/tau), with its slopes by u and c. The decay is the inverse Laplace
/// transform of tau (s tau)^(c-1) / ((s tau)^c + 1), taken on Talbot's contour (fixed nodes,
/// Abate and Valko): in the node variable z = s t the nodes do not depend on t, so each node is one
/// constant weight a_k and the factor v_k = y_k/(1 + y_k), y_k = (z_k/x)^c = e^(c (ln z_k - u)).
/// Sixteen nodes agree with the relaxation-time integral to 2e-11 over 3e-5 <= x <= 2000 for
/// 0.1 <= c <= 1; unlike a filter on a fixed spectrum the contour follows every t/tau, so a broad
/// decay (small c) loses nothing below a lowest frequency.
struct DecaySlopes {
    double g, gu, gc, guc;
};

class TalbotDecay {
public:
    TalbotDecay() {
        const double pi = std::numbers::pi;
        for (int k = 0; k < nodes; ++k) {
            const double theta = k * pi / nodes;
            if (k == 0) {
                const double z0 = 2.0 * nodes / 5.0;
                weight_[k] = std::exp(z0) / z0 / 5.0; // the half weight of the real node
                lnZ_[k] = std::log(z0);
                continue;
            }
            const double cotTheta = std::cos(theta) / std::sin(theta);
            const cplx z(2.0 * nodes / 5.0 * theta * cotTheta, 2.0 * nodes / 5.0 * theta);
            const double sigma = theta + (theta * cotTheta - 1.0) * cotTheta;
            weight_[k] = 0.4 * std::exp(z) * cplx(1.0, sigma) / z;
            lnZ_[k] = std::log(z);
        }
    }

    DecaySlopes operator()(double u, double c) const {
        DecaySlopes out{0.0, 0.0, 0.0, 0.0};
        for (int k = 0; k < nodes; ++k) {
            const cplx lnRatio = lnZ_[k] - u;
            const cplx e = c * lnRatio;
            // y/(1 + y) by whichever of y and 1/y cannot overflow.
            const cplx v = e.real() > 0.0 ? reciprocal(1.0 + std::exp(-e)) : std::exp(e) * reciprocal(1.0 + std::exp(e));
            const cplx h = v * (1.0 - v); // y/(1 + y)^2, the slope of v by ln y
            const cplx ah = weight_[k] * h;
            out.g += (weight_[k] * v).real();
            out.gu -= c * ah.real();
            out.gc += (ah * lnRatio).real();
            out.guc -= ah.real() + c * (ah * lnRatio * (1.0 - 2.0 * v)).real();
        }
        return out;
    }

private:
    static constexpr int nodes = 16;
    std::array<cplx, nodes> weight_{};
    std::array<cplx, nodes> lnZ_{};
};

/// g(u, c) by bicubic Hermite interpolation between contour values and slopes on a grid, 20 times
/// cheaper than the contour sum; outside the grid the contour sum itself. At the windows of field
/// instruments the interpolated decay stays within 2e-8 of m (the worst at c = 1, the grid's edge).
class DecayTable {
public:
    DecayTable() : nodes_(std::size_t(nu) * nc) {
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nc; ++j) nodes_[std::size_t(i) * nc + j] = talbot_(uLo + i * hu, cLo + j * hc);
    }

    DecaySlopes operator()(double u, double c) const {
        const double pu = (u - uLo) / hu, pc = (c - cLo) / hc;
        if (!(pu >= 0.0 && pu <= nu - 1 && pc >= 0.0 && pc <= nc - 1)) return talbot_(u, c);
        const int i = std::min(static_cast<int>(pu), nu - 2), j = std::min(static_cast<int>(pc), nc - 2);
        const Basis bu(pu - i, hu), bc(pc - j, hc);
        DecaySlopes out{0.0, 0.0, 0.0, 0.0};
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                const DecaySlopes& n = nodes_[std::size_t(i + a) * nc + std::size_t(j + b)];
                out.g += n.g * bu.v[a] * bc.v[b] + n.gu * bu.s[a] * bc.v[b] + n.gc * bu.v[a] * bc.s[b] +
                         n.guc * bu.s[a] * bc.s[b];
                out.gu += n.g * bu.dv[a] * bc.v[b] + n.gu * bu.ds[a] * bc.v[b] + n.gc * bu.dv[a] * bc.s[b] +
                          n.guc * bu.ds[a] * bc.s[b];
                out.gc += n.g * bu.v[a] * bc.dv[b] + n.gu * bu.s[a] * bc.dv[b] + n.gc * bu.v[a] * bc.ds[b] +
                          n.guc * bu.s[a] * bc.ds[b];
            }
        return out;
    }

private:
    /// The cubic Hermite basis at p in [0, 1] of a cell of width h: v for the end values, s for the
    /// end slopes (scaled by h), dv and ds their slopes by the coordinate itself.
    struct Basis {
        Basis(double p, double h)
            : v{(1.0 + 2.0 * p) * (1.0 - p) * (1.0 - p), p * p * (3.0 - 2.0 * p)},
              s{h * p * (1.0 - p) * (1.0 - p), h * p * p * (p - 1.0)},
              dv{6.0 * p * (p - 1.0) / h, 6.0 * p * (1.0 - p) / h},
              ds{(3.0 * p - 1.0) * (p - 1.0), p * (3.0 * p - 2.0)} {}
        double v[2], s[2], dv[2], ds[2];
    };

    static constexpr double uLo = -16.0, hu = 0.05, cLo = 0.01, hc = 0.01;
    static constexpr int nu = 481, nc = 100; // u up to 8 (t/tau from 1e-7 to 3000), c up to 1
    TalbotDecay talbot_;
    std::vector<DecaySlopes> nodes_;
};

const DecayTable& decayTable() {
    static const DecayTable table;
    return table;
}

/// The decay and its slopes as channel r reports it: the weighted sum over the channel's nodes
/// (a window's mean, or the decay at its centre through one node of weight 1).
DecaySlopes windowDecay(const DecayTable& table, const ColeColeAxes& axes, std::size_t r, double lnTau, double c) {
    const auto from = static_cast<std::size_t>(axes.firstNode[r]), to = static_cast<std::size_t>(axes.firstNode[r + 1]);
    if (to == from + 1 && axes.nodeWeights[from] == 1.0) return table(axes.nodeLnTimes[from] - lnTau, c);
    DecaySlopes sum{0.0, 0.0, 0.0, 0.0};
    for (std::size_t k = from; k < to; ++k) {
        const DecaySlopes d = table(axes.nodeLnTimes[k] - lnTau, c);
        const double w = axes.nodeWeights[k];
        sum.g += w * d.g;
        sum.gu += w * d.gu;
        sum.gc += w * d.gc;
    }
    return sum;
}

/// The nodes (ln t) and weights of the mean over [start, end] of a function of ln t: Gauss-Legendre
/// in ln t, where the decay is smooth, the integrand being f e^(ln t) / (end - start). A
/// window up to 0.2 wide in ln t takes 2 nodes; a wider one panels up to 0.5 wide of 3 nodes each.
/// The study against the relaxation integral finds the mean within 3e-7 of m on the windows of
/// field instruments. A window from time 0 is cut 12 below ln(end), the part before it taken by one
/// node at the cut (at most 6e-6 of the window, where the decay is nearly flat anyway).
void addWindowNodes(double start, double end, arofdoubleM& lnTimes, arofdoubleM& weights) {
    constexpr double maxLogSpan = 12.0, twoNodeSpan = 0.2, panelSpan = 0.5;
    const double width = end - start, lnEnd = std::log(end);
    double lnStart = start > 0.0 ? std::log(start) : -std::numeric_limits<double>::infinity();
    if (lnEnd - lnStart > maxLogSpan) {
        lnStart = lnEnd - maxLogSpan;
        const double cut = std::exp(lnStart);
        lnTimes.push_back(lnStart);
        weights.push_back((cut - start) / width);
    }
    const double span = lnEnd - lnStart;
    static constexpr double two[2] = {-0.57735026918962576, 0.57735026918962576}, twoW[2] = {1.0, 1.0};
    static constexpr double three[3] = {-0.77459666924148338, 0.0, 0.77459666924148338},
                            threeW[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
    const bool narrow = span <= twoNodeSpan;
    const int panels = narrow ? 1 : static_cast<int>(std::ceil(span / panelSpan));
    const double half = span / panels / 2.0;
    for (int p = 0; p < panels; ++p) {
        const double mid = lnStart + (2 * p + 1) * half;
        for (int q = 0; q < (narrow ? 2 : 3); ++q) {
            const double x = mid + half * (narrow ? two[q] : three[q]);
            lnTimes.push_back(x);
            weights.push_back(half * (narrow ? twoW[q] : threeW[q]) * std::exp(x) / width);
        }
    }
}

/// Forward values at the taken channels and, when asked, the Jacobian rows (3 x channels).
void forwardAndJacobian(const ColeColeAxes& axes, double m, double tau, double c, arofdoubleM& f,
                        std::array<arofdoubleM, 3>& jac, std::vector<ColeColePoint>& spectrum, bool withJacobian) {
    const std::size_t n = axes.ChannelAxis.size();
    f.assign(n, 0.0);
    if (withJacobian)
        for (auto& row : jac) row.assign(n, 0.0);
    if (axes.timeDomain) {
        const DecayTable& table = decayTable();
        const double lnTau = std::log(tau);
        // A window with a width has two nodes or more: as many nodes as channels means centres only.
        const bool centres = axes.nodeLnTimes.size() == n;
        for (std::size_t r = 0; r < n; ++r) {
            const DecaySlopes d = centres ? table(axes.lnTimes[r] - lnTau, c) : windowDecay(table, axes, r, lnTau, c);
            f[r] = m * d.g;
            if (withJacobian) {
                jac[0][r] = d.g;
                jac[1][r] = -m * d.gu / tau;
                jac[2][r] = m * d.gc;
            }
        }
        return;
    }
    const std::size_t nw = axes.SpectralOmegas.size();
    spectrum.resize(nw);
    const AngleTerm angle = angleTerm(c);
    const double lnTau = std::log(tau);
    for (std::size_t i = 0; i < nw; ++i)
        spectrum[i] = fitted(spectrumOf(powerTerm(axes.lnOmegas[i] + lnTau, c, angle), 1.0, m, tau, c), false);
    for (std::size_t r = 0; r < n; ++r) {
        const ColeColePoint& p = spectrum[static_cast<std::size_t>(axes.omegaOfChannel[r])];
        f[r] = p.value;
        if (withJacobian)
            for (int q = 0; q < 3; ++q) jac[q][r] = p.deriv[q];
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

std::string CheckColeColeLimits(const ColeColeLimits& limits) {
    if (limits.minChargeability < limits.maxChargeability) return {};
    return "Min chargeability (" + FloatToTextDigits(limits.minChargeability, 0, 1) +
           " %) must be less than Max chargeability (" + FloatToTextDigits(limits.maxChargeability, 0, 1) + " %)";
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
                // A cell without value stays so; as a neighbour it is missing as one past the
                // border is, or its marker would swamp every mean it entered.
                const double self = a[i][j][k];
                if (isNoValue(self)) continue;
                auto at = [&](int ii, int jj, int kk) {
                    ii = std::clamp(ii, 0, ni - 1);
                    const auto& plane = a[static_cast<std::size_t>(ii)];
                    jj = std::clamp(jj, 0, static_cast<int>(plane.size()) - 1);
                    const auto& column = plane[static_cast<std::size_t>(jj)];
                    kk = std::clamp(kk, 0, static_cast<int>(column.size()) - 1);
                    const double v = column[static_cast<std::size_t>(kk)];
                    return isNoValue(v) ? self : v;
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
    axes.widths.clear();
    axes.excluded.clear();
    axes.timeDomain = taken.empty() || taken.front()->kind < 4;
    bool bad = false;
    for (const timelapsrec* ch : taken) {
        axes.ChannelAxis.push_back(ch->value);
        axes.widths.push_back(ch->width);
        axes.excluded.push_back(ch->excluded);
        if (!(ch->value > 0.0)) bad = true;
    }
    if (!bad) return {};
    return axes.timeDomain ? "Times are not assigned!" : "Frequencies are not assigned!";
}

void PrepareSpectralAxis(ColeColeAxes& axes) {
    axes.omegaOfChannel.clear();
    axes.SpectralOmegas.clear();
    axes.lnTimes.clear();
    axes.nodeLnTimes.clear();
    axes.nodeWeights.clear();
    axes.firstNode.clear();
    if (axes.timeDomain) {
        for (std::size_t r = 0; r < axes.ChannelAxis.size(); ++r) {
            const double t = axes.ChannelAxis[r], width = r < axes.widths.size() ? axes.widths[r] : 0.0;
            axes.lnTimes.push_back(std::log(t));
            axes.firstNode.push_back(static_cast<int>(axes.nodeLnTimes.size()));
            if (width > 0.0 && std::isfinite(width)) {
                addWindowNodes(std::max(t - width / 2.0, 0.0), t + width / 2.0, axes.nodeLnTimes, axes.nodeWeights);
            } else {
                axes.nodeLnTimes.push_back(axes.lnTimes.back());
                axes.nodeWeights.push_back(1.0);
            }
        }
        axes.firstNode.push_back(static_cast<int>(axes.nodeLnTimes.size()));
    } else {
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

namespace {

/// One curve's fit: the data, its symmetric-logarithm scale and the bounds of the parameters.
struct FitProblem {
    const ColeColeAxes& axes;
    std::size_t n;
    double s;
    double mMin, mMax;
};

/// Unweighted misfit of forward values (work.ld holds the data's SymLog, work.w0 the data's weights).
double plainMisfit(const FitProblem& pb, const arofdoubleM& values, const ColeColeWork& work) {
    double phi = 0.0;
    for (std::size_t k = 0; k < pb.n; ++k)
        if (work.w0[k] > 0.0) {
            const double rk = work.ld[k] - SymLog(values[k], pb.s);
            phi += rk * rk;
        }
    return phi;
}

/// Damped Gauss-Newton from (m, tau, c) toward the bottom of its basin, in at most `maxTrials` trial
/// steps; the point is left in m, tau, c.
void localFit(const FitProblem& pb, double& m, double& tau, double& c, ColeColeWork& work, int maxTrials) {
    const std::size_t n = pb.n;
    const double s = pb.s, mMin = pb.mMin, mMax = pb.mMax;
    arofdoubleM &w = work.w, &ld = work.ld, &f = work.f, &trial = work.trial, &r = work.r, &a = work.a, &g = work.g;
    std::array<arofdoubleM, 3>& jac = work.jac;
    ararofdoubleM& H = work.H;
    w = work.w0;
    auto misfit = [&](const arofdoubleM& values) {
        double phi = 0.0;
        for (std::size_t k = 0; k < n; ++k)
            if (w[k] > 0.0) {
                const double rk = (ld[k] - SymLog(values[k], s)) * w[k];
                phi += rk * rk;
            }
        return phi;
    };

    forwardAndJacobian(pb.axes, m, tau, c, f, jac, work.spectrum, true);
    double lambda = -1.0;
    int trials = 0;
    for (int it = 0; trials < maxTrials; ++it) {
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
        if (!(phi > exactMisfit * double(n))) break;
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
        const bool atLow[3] = {m <= mMin, tau <= minTau, c <= minC};
        const bool atHigh[3] = {m >= mMax, tau >= maxTau, c >= maxC};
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
        while (trials < maxTrials) {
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
            tauT = std::clamp(std::exp(std::log(tau) + delta[1]), minTau, maxTau);
            cT = std::clamp(std::exp(std::log(c) + delta[2]), minC, maxC);
            forwardAndJacobian(pb.axes, mT, tauT, cT, trial, jac, work.spectrum, false);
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
        forwardAndJacobian(pb.axes, m, tau, c, f, jac, work.spectrum, true);
    }
}

} // namespace

bool FitColeCole(const ColeColeAxes& axes, const ColeColeLimits& limits, const arofdoubleM& d, double /*rho0*/,
                 double& m, double& c, double& tau, ColeColeWork& work) {
    const std::size_t n = std::min(d.size(), axes.ChannelAxis.size());
    double largest = 0.0;
    arofdoubleM& w0 = work.w0;
    w0.assign(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        if (!isDatum(d[k])) continue;
        largest = std::max(largest, std::fabs(d[k]));
        w0[k] = k < axes.excluded.size() && axes.excluded[k] ? 0.0 : 1.0;
    }
    if (std::all_of(w0.begin(), w0.end(), [](double v) { return v == 0.0; }) || !CheckColeColeLimits(limits).empty())
        return false;
    const FitProblem pb{axes, n, largest / 30.0, limits.minChargeability / 100.0, limits.maxChargeability / 100.0};
    work.ld.resize(n);
    work.r.resize(n);
    work.a.resize(n);
    work.g.resize(3);
    work.H.resize(3);
    for (auto& row : work.H) row.resize(3);
    for (std::size_t k = 0; k < n; ++k) work.ld[k] = w0[k] > 0.0 ? SymLog(d[k], pb.s) : 0.0;

    // The misfit has further basins (a chargeability at its bound with a short tau, a small c with a
    // long one), so besides the given point the fit starts from a spread of decays: tau over and
    // beyond the windows, three exponents, m matched to the first datum. Every start takes a few
    // steps; the best few go on to the bottom, and the lowest misfit wins.
    auto& starts = work.starts;
    std::size_t count = 0;
    // Starting values come from averaged fields, which can stray past a bound by a rounding;
    // the fit may keep them, so they are held to the bounds first.
    starts[count++] = {std::max(std::min(m, pb.mMax), pb.mMin), std::clamp(tau, minTau, maxTau),
                       std::clamp(c, minC, maxC), 0.0};
    if (axes.timeDomain) {
        std::size_t first = 0, last = n - 1;
        while (w0[first] == 0.0) ++first;
        while (last > first && w0[last] == 0.0) --last;
        const double t0 = axes.ChannelAxis[first], t1 = axes.ChannelAxis[last];
        const DecayTable& table = decayTable();
        for (const double tauStart : {t0 / 10.0, t0, std::sqrt(t0 * t1), t1, 10.0 * t1})
            for (const double cStart : {0.3, 0.5, 0.8}) {
                const double ts = std::clamp(tauStart, minTau, maxTau);
                const double decay = windowDecay(table, axes, first, std::log(ts), cStart).g;
                const double ms = decay > 0.0 ? d[first] / decay : pb.mMax;
                starts[count++] = {std::max(std::min(ms, pb.mMax), pb.mMin), ts, cStart, 0.0};
            }
    }
    auto settle = [&](FitStart& st, int trials) {
        localFit(pb, st.m, st.tau, st.c, work, trials);
        forwardAndJacobian(axes, st.m, st.tau, st.c, work.trial, work.jac, work.spectrum, false);
        st.phi = plainMisfit(pb, work.trial, work);
    };
    for (std::size_t i = 0; i < count; ++i) settle(starts[i], probeTrials);
    std::sort(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(count),
              [](const FitStart& x, const FitStart& y) { return x.phi < y.phi; });
    const std::size_t goOn = std::min<std::size_t>(keptStarts, count);
    for (std::size_t i = 0; i < goOn; ++i) settle(starts[i], maxFitTrials);
    const FitStart& best = *std::min_element(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(goOn),
                                             [](const FitStart& x, const FitStart& y) { return x.phi < y.phi; });
    // No decay at all (m = 0) leaves the misfit sum ld^2. A curve that the best decay fits no
    // better shows no positive decay (all negative, or signs alternating about zero), and at m = 0
    // the curve would not determine tau and c anyway.
    double noDecay = 0.0;
    for (std::size_t k = 0; k < n; ++k)
        if (w0[k] > 0.0) noDecay += work.ld[k] * work.ld[k];
    if (!(best.phi < noDecay)) return false;
    m = best.m;
    tau = best.tau;
    c = best.c;
    return true;
}

namespace {

/// A channel as the "Channels" window lists it: its row number from 1 and its name.
std::string channelLabel(std::size_t index, const timelapsrec& ch) {
    std::string label = std::to_string(index + 1);
    if (!ch.name.empty()) label += " (" + ch.name + ")";
    return label;
}

/// "channel 4 (CH4)" or "channels 4 (CH4), 5 (CH5) and 6 (CH6)".
std::string channelList(const std::vector<std::string>& labels) {
    std::string out = labels.size() == 1 ? "channel " : "channels ";
    for (std::size_t i = 0; i < labels.size(); ++i)
        out += (i == 0 ? "" : i + 1 == labels.size() ? " and " : ", ") + labels[i];
    return out;
}

bool hasShape(const arararofdoubleM& a, std::size_t ni, std::size_t nj, std::size_t nk) {
    if (a.size() != ni) return false;
    for (const ararofdoubleM& plane : a) {
        if (plane.size() != nj) return false;
        for (const arofdoubleM& column : plane)
            if (column.size() != nk) return false;
    }
    return true;
}

} // namespace

DeconvolutionJob PrepareDeconvolution(const SurveyState& survey, const ModelState& model) {
    DeconvolutionJob job;
    const arararofdoubleM& ip = model.ParamModel[ParamIp];
    std::vector<const timelapsrec*> taken;
    std::vector<std::size_t> takenIndex;
    std::vector<std::string> unknownValue;
    bool timeDomain = true, sawIp = false;
    for (std::size_t i = 0; i < survey.Channels.size(); ++i) {
        const timelapsrec& ch = survey.Channels[i];
        if (ch.kind <= 1) continue;
        if (!sawIp) timeDomain = ch.kind < 4;
        sawIp = true;
        if (isNoValue(ch.value)) {
            unknownValue.push_back(channelLabel(i, ch));
            continue;
        }
        taken.push_back(&ch);
        takenIndex.push_back(i);
    }
    const char* value = timeDomain ? "time" : "frequency";
    if (taken.size() < 2) {
        job.message = "No Cole-Cole inversion: it needs at least two IP channels with a " + std::string(value) +
                      ", and the survey has " + (taken.empty() ? std::string("none") : std::string("one"));
        if (!unknownValue.empty())
            job.message += " (no " + std::string(value) + " for " + channelList(unknownValue) + ")";
        return job;
    }
    // A time-lapse inversion stopped part-way leaves the channels after it without a model; a
    // mesh changed since leaves models of another shape. Every cell is read in every channel, so
    // all models must have one rectangular shape, the first two dimensions those of the IP model.
    std::vector<std::string> missing, mismatched;
    std::size_t nk = 0;
    for (const timelapsrec* ch : taken)
        if (!ch->model.empty() && !ch->model[0].empty()) {
            nk = ch->model[0][0].size();
            break;
        }
    const std::size_t ni = ip.size(), nj = ip.empty() ? 0 : ip[0].size();
    for (std::size_t t = 0; t < taken.size(); ++t) {
        const arararofdoubleM& cm = taken[t]->model;
        if (cm.empty())
            missing.push_back(channelLabel(takenIndex[t], *taken[t]));
        else if (ni == 0 || nj == 0 || nk == 0 || !hasShape(cm, ni, nj, nk))
            mismatched.push_back(channelLabel(takenIndex[t], *taken[t]));
    }
    if (!missing.empty()) {
        job.message = "No Cole-Cole inversion: " + channelList(missing) + " " +
                      (missing.size() == 1 ? "has" : "have") +
                      " no model yet. Invert every IP channel first (\"Time lapse inversion\").";
        return job;
    }
    if (!mismatched.empty()) {
        job.message = "No Cole-Cole inversion: the model" + std::string(mismatched.size() == 1 ? " of " : "s of ") +
                      channelList(mismatched) + " " +
                      (mismatched.size() == 1 ? "does" : "do") +
                      " not fit the current mesh. Invert " + (mismatched.size() == 1 ? "it" : "them") +
                      " again (\"Time lapse inversion\").";
        return job;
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

namespace {

/// Counts the final fields (m as a fraction) against the bounds the fit holds them to.
DeconvolutionTally tallyFields(const std::array<arararofdoubleM, 3>& p, const ColeColeLimits& limits) {
    DeconvolutionTally t;
    const double mMin = limits.minChargeability / 100.0, mMax = limits.maxChargeability / 100.0;
    for (std::size_t i = 0; i < p[0].size(); ++i)
        for (std::size_t j = 0; j < p[0][i].size(); ++j)
            for (std::size_t k = 0; k < p[0][i][j].size(); ++k) {
                ++t.cells;
                const double m = p[0][i][j][k], tau = p[1][i][j][k], c = p[2][i][j][k];
                if (isNoValue(m)) {
                    ++t.noValue;
                    continue;
                }
                // The fit clamps to the bounds themselves, so a parameter on one equals it exactly.
                const bool hits[6] = {m <= mMin, m >= mMax, tau <= minTau, tau >= maxTau, c <= minC, c >= maxC};
                std::size_t* counts[6] = {&t.mLow, &t.mHigh, &t.tauLow, &t.tauHigh, &t.cLow, &t.cHigh};
                bool any = false;
                for (int b = 0; b < 6; ++b)
                    if (hits[b]) {
                        ++*counts[b];
                        any = true;
                    }
                if (any) ++t.onBound;
            }
    return t;
}

} // namespace

std::string DeconvolutionSummary(const DeconvolutionTally& t, const ColeColeLimits& limits) {
    std::string out = "Deconvolution complete";
    if (t.noValue == 0 && t.onBound == 0) return out;
    out += ": ";
    if (t.noValue > 0)
        out += std::to_string(t.noValue) + " of " + std::to_string(t.cells) + " cells could not be fitted (no value)";
    if (t.onBound > 0) {
        if (t.noValue > 0) out += "; ";
        out += std::to_string(t.onBound) + (t.onBound == 1 ? " fit ends" : " fits end") + " on a bound (";
        const std::pair<std::string, std::size_t> bounds[6] = {
            {"m " + FloatToTextShortest(limits.minChargeability) + " %", t.mLow},
            {"m " + FloatToTextShortest(limits.maxChargeability) + " %", t.mHigh},
            {"tau " + FloatToTextShortest(minTau) + " s", t.tauLow},
            {"tau " + FloatToTextShortest(maxTau) + " s", t.tauHigh},
            {"c " + FloatToTextShortest(minC), t.cLow},
            {"c " + FloatToTextShortest(maxC), t.cHigh}};
        bool first = true;
        for (const auto& [name, count] : bounds)
            if (count > 0) {
                out += (first ? "" : ", ") + name + ": " + std::to_string(count);
                first = false;
            }
        out += ")";
    }
    return out;
}

std::optional<std::array<arararofdoubleM, 3>> DeconvolveChannelModels(const DeconvolutionJob& job,
                                                                      const ColeColeLimits& limits, int threads,
                                                                      DeconvolutionProgress* progress,
                                                                      DeconvolutionTally* tally) {
    if (job.status != DeconvolutionJob::Status::ready || job.models.empty() || !CheckColeColeLimits(limits).empty())
        return std::nullopt;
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
                // A cell that could not be fitted in an earlier pass has the same data now: it
                // stays without value.
                if (!isNoValue(p[0][i][j][k])) {
                    // The curve goes to the fit as it is: smoothing it first bends an exact decay
                    // (by up to 4 % in tau over the windows of a field instrument) and, the fit
                    // being a robust least-squares fit over all channels already, takes no noise
                    // out that the fit would not. A marker is a missing datum, so it is passed on
                    // as the marker, not scaled into a huge value.
                    for (std::size_t ch = 0; ch < nch; ++ch) {
                        const double v = job.models[ch][i][j][k];
                        d[ch] = isNoValue(v) ? NoValue : v / 100.0;
                    }
                    // Without a fit the start values would pass for one; the marker says there is none.
                    if (!FitColeCole(job.axes, limits, d, 1.0, p[0][i][j][k], p[2][i][j][k], p[1][i][j][k], fitting))
                        for (auto& field : p) field[i][j][k] = NoValue;
                }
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
    if (tally) *tally = tallyFields(p, limits);
    for (auto& plane : p[0])
        for (auto& column : plane)
            for (double& v : column)
                if (!isNoValue(v)) v *= 100.0;
    return p;
}

DeconvolutionJob::Status RunDeconvolution(SurveyState& survey, const ModelState& model, const ColeColeLimits& limits,
                                          int threads, DeconvolutionProgress* progress, std::string* message,
                                          DeconvolutionTally* tally) {
    if (std::string why = CheckColeColeLimits(limits); !why.empty()) {
        if (message) *message = std::move(why);
        return DeconvolutionJob::Status::invertedLimits;
    }
    const DeconvolutionJob job = PrepareDeconvolution(survey, model);
    if (message) *message = job.message;
    if (job.status != DeconvolutionJob::Status::ready) return job.status;
    auto result = DeconvolveChannelModels(job, limits, threads, progress, tally);
    if (!result) return DeconvolutionJob::Status::cancelled;
    survey.ExtraModels = std::move(*result);
    return DeconvolutionJob::Status::ready;
}

} // namespace qv
