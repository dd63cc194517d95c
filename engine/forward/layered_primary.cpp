/*
 * Evaluates the image part of a two-layer ground's potential, either directly or through a table.
 * Setting up the ground fixes the clamped reflection factor and the number of images that the sums
 * then run over. The table belongs to one ground and set of levels, so it is built before it is
 * read and again when either changes.
 */
#include "engine/forward/layered_primary.h"

#include <algorithm>
#include <cmath>

namespace qv::engine {

LayeredGround MakeLayeredGround(double thickness, double reflection) {
    LayeredGround g;
    const double k = std::clamp(reflection, -kLargestReflection, kLargestReflection);
    // The negated tests also catch NaN. The default ground has Thickness 0, which gives an image
    // sum of 0 and a direct factor of 1.
    if (!(thickness > 0.0) || !(std::fabs(k) > 1e-12)) return g;
    g.Thickness = thickness;
    g.Reflection = k;
    // |k| = 0.5 gives 16.12 / 0.693 = 23.25, so 24 images; the clamp at 0.95 bounds the count at
    // 315.
    g.Terms = static_cast<int>(std::ceil(std::log(1e-7) / std::log(std::fabs(k))));
    return g;
}

double DirectFactor(const LayeredGround& g, double z) {
    return g.Thickness > 0.0 && z > g.Thickness ? 1.0 + g.Reflection : 1.0;
}

double ImageSum(const LayeredGround& g, double r, double z) {
    if (!(g.Thickness > 0.0)) return 0.0;
    const double h = g.Thickness, k = g.Reflection, r2 = r * r;
    double sum = 0.0, kn = 1.0;
    if (z <= h) {
        for (int n = 1; n <= g.Terms; ++n) {
            kn *= k;
            const double up = 2.0 * n * h - z, down = 2.0 * n * h + z;
            sum += kn * (1.0 / std::sqrt(r2 + up * up) + 1.0 / std::sqrt(r2 + down * down));
        }
        return sum;
    }
    for (int n = 1; n <= g.Terms; ++n) {
        kn *= k;
        const double d = 2.0 * n * h + z;
        sum += kn / std::sqrt(r2 + d * d);
    }
    return (1.0 + k) * sum;
}

void ImageTable::Build(const LayeredGround& g, const double* levels, std::size_t count, double rMax) {
    // scale_ divides r here and in At, so the ground needs a positive Thickness.
    scale_ = 0.25 * g.Thickness;
    // Two extra columns on each side keep the cubic inside the table at both ends.
    columns_ = static_cast<std::size_t>(std::ceil(std::log1p(std::max(rMax, 0.0) / scale_) / step_)) + 4;
    values_.resize(count * columns_);
    for (std::size_t l = 0; l < count; ++l)
        for (std::size_t c = 0; c < columns_; ++c) {
            const double t = (static_cast<double>(c) - 1.0) * step_;
            // The sum is even in r: the column left of r = 0 mirrors the first one to its right.
            const double r = std::expm1(std::fabs(t)) * scale_;
            values_[l * columns_ + c] = ImageSum(g, r, levels[l]);
        }
}

double ImageTable::At(std::size_t level, double r) const {
    const double t = std::log1p(r / scale_) / step_ + 1.0;
    // r = 0 lands on column 1, so v[0] exists, and the cap keeps v[3] within the row. With t =
    // 2.5, c = 2 and u = 0.5.
    const std::size_t c = std::min(static_cast<std::size_t>(t), columns_ - 3);
    const double u = t - static_cast<double>(c);
    const double* v = &values_[level * columns_ + c - 1];
    // Catmull-Rom through v[0..3], between v[1] and v[2].
    const double a = v[1], b = 0.5 * (v[2] - v[0]), d = 0.5 * (v[3] - v[1]);
    const double c2 = 3.0 * (v[2] - v[1]) - 2.0 * b - d, c3 = 2.0 * (v[1] - v[2]) + b + d;
    return a + u * (b + u * (c2 + u * c3));
}

} // namespace qv::engine
