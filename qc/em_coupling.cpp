#include "qc/em_coupling.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace qv {

namespace {

using cplx = std::complex<double>;

constexpr double Mu0 = 4.0e-7 * std::numbers::pi;
constexpr double Pi = std::numbers::pi;
constexpr double MinImpedance = 1e-12;
constexpr double MinResistivity = 0.001;
constexpr double MaxResistivity = 1e6;
/// Receiver points closer than this (m) to the current wire's line count as on it: a layout turned
/// into the wire's frame leaves rounding residue where the plan had the points on the line.
constexpr double OnLineTolerance = 1e-6;
/// Layouts closer than this in every x are one layout.
constexpr double SameLayoutX = 0.001;

constexpr std::array<double, 6> GaussNodes{0.0337653, 0.1693953, 0.3806904, 0.6193096, 0.8306047, 0.9662347};
constexpr std::array<double, 6> GaussWeights{0.0856622, 0.1803808, 0.233957, 0.233957, 0.1803808, 0.0856622};

/// The four plan positions of a datum's layout, in the order A, B, M, N.
using Layout = std::array<complex, 4>;

bool validIndex(const SurveyState& s, std::int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < s.Electrodes.size();
}

/// A datum takes part when A, B, M and N are present, M and N are not above the datum level
/// (z >= 0) and it has a geometric factor.
bool takesPart(const SurveyState& s, const source& src, const datrec& d) {
    if (!validIndex(s, src.a) || !validIndex(s, src.b) || !validIndex(s, d.m) || !validIndex(s, d.n)) return false;
    if (s.Electrodes[d.m].z < 0.0 || s.Electrodes[d.n].z < 0.0) return false;
    return !isNoValue(d.g);
}

Layout layoutOf(const SurveyState& s, const source& src, const datrec& d) {
    auto at = [&s](std::int32_t i) { return complex{s.Electrodes[i].x, s.Electrodes[i].y}; };
    return {at(src.a), at(src.b), at(d.m), at(d.n)};
}

bool sameLayout(const unpol& row, const Layout& l) {
    const std::array<const complex*, 4> r{&row.a, &row.b, &row.m, &row.n};
    for (int e = 0; e < 4; ++e)
        if (!(std::fabs(r[e]->re - l[e].re) < SameLayoutX) || r[e]->im != l[e].im) return false;
    return true;
}

const unpol* findLayout(const EmCouplingTable& table, const Layout& l) {
    for (const unpol& row : table.CouplingLayouts)
        if (sameLayout(row, l)) return &row;
    return nullptr;
}

/// A y of NoValue (a survey without plan y) counts as 0.
complex planPoint(complex p) {
    if (isNoValue(p.im)) p.im = 0.0;
    return p;
}

complex impedanceOf(const unpol& row, double sigma, double frequency) {
    return CouplingImpedance(planPoint(row.a), planPoint(row.b), planPoint(row.m), planPoint(row.n), sigma, frequency);
}

double modulus(complex z) { return std::hypot(z.re, z.im); }

} // namespace

std::pair<complex, complex> GroundedWireField(double length, double x, double y, double z, double frequency,
                                              double sigma) {
    const double omega = 2.0 * Pi * frequency;
    const cplx k = std::sqrt(cplx(0.0, omega * Mu0 * sigma));
    const cplx p2 = 2.0 / k;
    const double xA = x + length / 2.0, xB = x - length / 2.0;
    const double yz2 = y * y + z * z;
    const double rA = std::sqrt(xA * xA + yz2), rB = std::sqrt(xB * xB + yz2);
    const cplx rImageA = std::sqrt((p2 + z) * (p2 + z) + xA * xA + y * y);
    const cplx rImageB = std::sqrt((p2 + z) * (p2 + z) + xB * xB + y * y);
    // R - x loses every digit where the point lies far out on the wire's line beyond an end;
    // (y^2 + z^2) / (R + x) is the same quantity without the cancellation.
    auto lessX = [yz2](double r, double xe) { return xe > 0.0 ? yz2 / (r + xe) : r - xe; };
    const cplx t = std::log((rImageA - xA) / lessX(rA, xA)) - std::log((rImageB - xB) / lessX(rB, xB));
    const double n = xA / (rA * rA * rA) - xB / (rB * rB * rB);
    const cplx e1 = k * k / (-4.0 * Pi * sigma) * (t + p2 * p2 / 2.0 * n);
    const double e2 = y / (2.0 * Pi * sigma) * (1.0 / (rA * rA * rA) - 1.0 / (rB * rB * rB));
    return {complex{e1.real(), e1.imag()}, complex{e2, 0.0}};
}

complex CouplingImpedance(complex a, complex b, complex m, complex n, double sigma, double frequency) {
    const double length = std::hypot(b.re - a.re, b.im - a.im);
    const double receiver = std::hypot(n.re - m.re, n.im - m.im);
    // Origin at the middle of AB, B on the positive x axis.
    const complex mid{(a.re + b.re) / 2.0, (a.im + b.im) / 2.0};
    const double cosT = 2.0 * (b.re - mid.re) / length, sinT = 2.0 * (b.im - mid.im) / length;
    auto frame = [&](complex p) {
        const double x = p.re - mid.re, y = p.im - mid.im;
        return complex{x * cosT + y * sinT, y * cosT - x * sinT};
    };
    complex mp = frame(m), np = frame(n);
    const double cosP = (np.re - mp.re) / receiver, sinP = (np.im - mp.im) / receiver;
    auto onLine = [](double y) { return std::fabs(y) < OnLineTolerance; };
    if (onLine(mp.im) && onLine(np.im)) mp.im = np.im = CouplingLineOffset;

    cplx sum = 0.0;
    for (std::size_t q = 0; q < GaussNodes.size(); ++q) {
        const double t = GaussNodes[q];
        const double px = mp.re + (np.re - mp.re) * t;
        double py = mp.im + (np.im - mp.im) * t;
        // A receiver wire crossing the current wire's line may put a node on it.
        if (onLine(py)) py = CouplingLineOffset;
        const auto [e1, e2] = GroundedWireField(length, px, py, 0.0, frequency, sigma);
        sum += GaussWeights[q] * (cplx(e1.re, e1.im) * cosP - cplx(e2.re, e2.im) * sinP);
    }
    sum *= receiver;
    return {sum.real(), sum.imag()};
}

std::optional<double> ParseWorkingFrequency(std::string_view text) {
    const double f = TextToFloatChecked(text, false, 0.0, 0.0);
    if (isNoValue(f) || !std::isfinite(f) || f <= 0.0) return std::nullopt;
    return f;
}

void BuildCouplingTable(const SurveyState& survey, double frequency, EmCouplingTable& table) {
    table.CouplingLayouts.clear();
    table.WorkingFrequency = frequency;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            if (!takesPart(survey, src, d)) continue;
            const Layout l = layoutOf(survey, src, d);
            if (findLayout(table, l)) continue;
            table.CouplingLayouts.push_back({l[0], l[1], l[2], l[3], {}});
        }

    table.CouplingResistivities.resize(CouplingCurvePoints);
    const double lo = std::log(MinResistivity), hi = std::log(MaxResistivity);
    for (int i = 0; i < CouplingCurvePoints; ++i)
        table.CouplingResistivities[static_cast<std::size_t>(i)] = std::exp(lo + (hi - lo) * i / (CouplingCurvePoints - 1));

    for (unpol& row : table.CouplingLayouts) {
        row.curve.resize(CouplingCurvePoints);
        for (int i = 0; i < CouplingCurvePoints; ++i) {
            const double rho = table.CouplingResistivities[static_cast<std::size_t>(i)];
            row.curve[static_cast<std::size_t>(i)] =
                std::log(std::max(modulus(impedanceOf(row, 1.0 / rho, frequency)), MinImpedance));
        }
    }
}

int RemoveEMCoupling(SurveyState& survey, const EmCouplingTable& table) {
    const arofdoubleM& rho = table.CouplingResistivities;
    if (rho.size() < 2) return 0;
    int corrected = 0;
    for (source& src : survey.Sources)
        for (datrec& d : src.data) {
            if (!takesPart(survey, src, d) || isNoValue(d.obsRes)) continue;
            const unpol* row = findLayout(table, layoutOf(survey, src, d));
            if (!row || row->curve.size() != rho.size()) continue;
            const arofdoubleM& c = row->curve;
            const double v = std::log(std::max(std::fabs(d.obsRes), MinImpedance));
            // From the high-resistivity end: where the curve crosses v twice, the upper crossing.
            std::ptrdiff_t seg = -1;
            for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(c.size()) - 2; i >= 0; --i)
                if (std::min(c[i], c[i + 1]) <= v && v <= std::max(c[i], c[i + 1])) {
                    seg = i;
                    break;
                }
            if (seg < 0) continue;
            const double l0 = std::log(rho[seg]), l1 = std::log(rho[seg + 1]);
            const double lnRho = c[seg + 1] == c[seg] ? l0 : l0 + (v - c[seg]) / (c[seg + 1] - c[seg]) * (l1 - l0);
            const complex z0 = impedanceOf(*row, 1.0 / std::exp(lnRho), CouplingDcFrequency);
            const double sign = (d.obsRes > 0.0) - (d.obsRes < 0.0);
            d.obsRes = sign * modulus(z0);
            d.obsRoa = std::fabs(d.obsRes * d.g);
            ++corrected;
        }
    return corrected;
}

} // namespace qv
