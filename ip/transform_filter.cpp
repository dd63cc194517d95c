/*
 * Builds a matrix that maps samples at the nodes to transform values at the targets.
 * BuildTransformFilter lays out the nodes and passes them to TransformFilterAt, which fills the
 * collocation matrix with GaussBasis, inverts it through PseudoInverseExt and multiplies by the
 * closed-form values of GaussBasisTransform. The nodes serve both as sample points and as Gaussian
 * parameters, by which the transform divides, so they must be non-zero.
 */
#include "ip/transform_filter.h"

#include "core/svd_golub_reinsch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace qv {

namespace {

constexpr long double sqrtPi = 1.772453850905516027298167483341145183L;

} // namespace

aroffloatM CopyFloats(const aroffloatM& a) { return a; }

araroffloatM CopyFloats2D(const araroffloatM& a) { return a; }

long double GaussBasis(bool odd, long double s, long double a) {
    const long double e = std::exp(-a * a * s * s);
    return odd ? s * e : e;
}

long double GaussBasisTransform(bool odd, long double t, long double a) {
    const long double e = std::exp(-t * t / (4.0L * a * a));
    return odd ? sqrtPi * t / (4.0L * a * a * a) * e : sqrtPi / (2.0L * a) * e;
}

bool SvdDecomposeExt(araroffloatM& a, aroffloatM& w, araroffloatM& v) {
    return svd_detail::GolubReinsch(a, w, v) == SolveStatus::ok;
}

araroffloatM PseudoInverseExt(const araroffloatM& a) {
    const std::size_t n = a.size();
    araroffloatM out(n, aroffloatM(n, 0.0L));
    araroffloatM u = CopyFloats2D(a);
    aroffloatM w;
    araroffloatM v;
    // A decomposition that did not fully converge is still used; a bad shape, or a row count that
    // differs from the number of singular values, gives zeros.
    if (svd_detail::GolubReinsch(u, w, v) == SolveStatus::badShape || u.size() != w.size()) return out;
    long double wmax = 0.0L;
    for (long double wk : w) wmax = std::max(wmax, wk);
    // A zero matrix has no inverse part at all; its pseudo-inverse is zero.
    if (!(wmax > 0.0L)) return out;
    // Inverting a tiny singular value would blow up rounding noise. With wmax = 2, values below
    // 2e-8 become 0.
    for (long double& wk : w) wk = wk < 1e-8L * wmax ? 0.0L : 1.0L / wk;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            long double s = 0.0L;
            for (std::size_t k = 0; k < n; ++k) s += v[i][k] * w[k] * u[j][k];
            out[i][j] = s;
        }
    return out;
}

ararofdoubleM TransformFilterAt(const arofdoubleM& nodes, const arofdoubleM& targets, int used, bool odd) {
    const std::size_t n = nodes.size();
    const std::size_t cols = std::min(n, static_cast<std::size_t>(std::max(used, 0)));
    araroffloatM g(n, aroffloatM(cols, 0.0L));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < cols; ++j) g[i][j] = GaussBasis(odd, nodes[i], nodes[j]);
    // PseudoInverseExt needs a square matrix. The added zero columns bring zero singular values,
    // which it drops, so the first cols rows of ginv are the pseudo-inverse of the unpadded
    // matrix.
    if (cols < n)
        for (auto& row : g) row.resize(n, 0.0L);
    const araroffloatM ginv = PseudoInverseExt(g);
    const long double c = (odd ? 2.0L : -2.0L) / std::numbers::pi_v<long double>;
    ararofdoubleM filter(targets.size(), arofdoubleM(n, 0.0));
    aroffloatM t(cols);
    for (std::size_t r = 0; r < targets.size(); ++r) {
        for (std::size_t k = 0; k < cols; ++k) t[k] = GaussBasisTransform(odd, targets[r], nodes[k]);
        for (std::size_t j = 0; j < n; ++j) {
            long double s = 0.0L;
            for (std::size_t k = 0; k < cols; ++k) s += t[k] * ginv[k][j];
            filter[r][j] = static_cast<double>(c * s);
        }
    }
    return filter;
}

ararofdoubleM BuildTransformFilter(int count, int used, const arofdoubleM& targets, bool odd, arofdoubleM& nodes,
                                   double min, double max) {
    nodes.assign(static_cast<std::size_t>(std::max(count, 0)), min);
    const double lmin = std::log(min), span = std::log(max / min);
    for (int i = 0; i < count; ++i)
        nodes[static_cast<std::size_t>(i)] = count > 1 ? std::exp(lmin + span * i / (count - 1)) : min;
    // Rounding in log and exp could miss max slightly, so the end is set exactly. min = 1, max =
    // 100, count = 3 gives 1, 10, 100.
    if (count > 1) nodes.back() = max;
    return TransformFilterAt(nodes, targets, used, odd);
}

} // namespace qv
