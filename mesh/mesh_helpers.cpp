/*
 * Forms the pseudo-inverse of a square matrix from its singular value decomposition, leaving out
 * directions whose singular value is negligible.
 */
#include "mesh/mesh_helpers.h"

#include "common/no_value.h"
#include "core/numerics.h"

#include <algorithm>
#include <cmath>

namespace qv {

ararofdoubleM PseudoInverse(const ararofdoubleM& a) {
    const auto n = a.size();
    ararofdoubleM u = a;
    arofdoubleM w;
    ararofdoubleM v;
    if (n == 0) return {};
    SvdDecompose(u, w, v);
    double wmax = 0.0;
    for (double s : w) wmax = std::max(wmax, std::abs(s));
    // Relative to the largest value: with wmax = 2, a singular value of 1e-13 is below 2e-12 and
    // contributes nothing, instead of a factor of 1e13.
    const double cut = 1e-12 * wmax;
    arofdoubleM winv(w.size(), 0.0);
    // For an all-zero matrix the cut is 0 too, so the separate zero test prevents the division and
    // the result is all zeros.
    for (std::size_t k = 0; k < w.size(); ++k)
        if (std::abs(w[k]) >= cut && w[k] != 0.0) winv[k] = 1.0 / w[k];
    // A+ = V diag(winv) U^T
    ararofdoubleM result(n, arofdoubleM(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < w.size(); ++k) sum += v[i][k] * winv[k] * u[j][k];
            result[i][j] = sum;
        }
    return result;
}

} // namespace qv
