#pragma once

// The primary potential of a current electrode on the flat surface of a ground of two layers.
//
// Over a ground that is layered under the source, the half-space potential leaves the secondary
// field to carry the whole response of the layers, a field with the source's own 1/r shape in the
// lower layer that the grid resolves poorly when the top layer is thinner than a cell or two: a
// thin resistive top over a conductor was 4-5 % off on the program's own mesh. The two-layer
// potential is known as a series of images and is exact for such a ground, so the secondary field
// is left only with what departs from the layers.
//
// In units of 1/(sigma1 Omega), with k = (sigma1 - sigma2)/(sigma1 + sigma2), the top layer h thick,
// r the horizontal distance and z the depth below the surface:
//   z <= h: 1/R + sum_{n>=1} k^n (1/sqrt(r^2 + (2nh - z)^2) + 1/sqrt(r^2 + (2nh + z)^2))
//   z >= h: (1 + k) (1/R + sum_{n>=1} k^n / sqrt(r^2 + (2nh + z)^2))
// The direct term 1/R (times 1 + k below the top layer) is singular only at the source; the rest,
// the image sum, is smooth wherever the ground is, and is tabulated per node level for the grid.

#include <cstddef>
#include <vector>

namespace qv::engine {

/// The two layers under a source. `Thickness` 0 means a uniform ground (no images).
struct LayeredGround {
    double Thickness = 0.0;
    double Reflection = 0.0; ///< k = (sigma1 - sigma2)/(sigma1 + sigma2)
    int Terms = 0;           ///< images kept in each series
};

/// The reflection factors at which the series is cut: beyond them it needs thousands of images.
/// A stronger contrast is given the background of this factor (still exact for its own ground;
/// the secondary field takes the difference).
inline constexpr double kLargestReflection = 0.95;

/// The ground of a top layer `thickness` thick with the reflection factor `reflection` (clamped to
/// +-`kLargestReflection`), with as many images as bring |k|^n below 1e-7.
LayeredGround MakeLayeredGround(double thickness, double reflection);

/// The factor of the direct term 1/R at depth `z` below the surface: 1 in the top layer, 1 + k below.
double DirectFactor(const LayeredGround& g, double z);

/// The image sum at horizontal distance `r` and depth `z` below the surface.
double ImageSum(const LayeredGround& g, double r, double z);

/// The image sums of one source over the node levels of a grid, against horizontal distance, for
/// cubic interpolation in t = ln(1 + r / (h/4)). Holds its storage from one source to the next.
class ImageTable {
public:
    /// Tabulates the sums at the depths `levels[0 .. count-1]` below the surface out to `rMax`.
    void Build(const LayeredGround& g, const double* levels, std::size_t count, double rMax);
    /// The sum at level `level` and horizontal distance `r` (0 <= r <= rMax).
    double At(std::size_t level, double r) const;

private:
    std::vector<double> values_;
    std::size_t columns_ = 0;
    double scale_ = 1.0; ///< h/4
    double step_ = 0.04; ///< in t
};

} // namespace qv::engine
