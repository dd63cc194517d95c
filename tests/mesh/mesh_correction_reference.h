/*
 * Two independent stages fit a mesh to electrodes. PlaceAxisNodes turns the electrode coordinates
 * along one axis into a binned density, smooths it until few enough spline peaks remain, then
 * evens out the peak spacing and pulls the nodes onto nearby electrodes. CorrectMesh moves grid
 * nodes onto very close electrodes and straightens the grid lines between the moved nodes. Both
 * share the electrode records: the first reads u or v and leaves its claims in pass, while the
 * second overwrites u and v from x and y in mode 1, so a placement run afterwards sees the new
 * coordinates.
 */
#pragma once

// The axis node placement and mesh correction as they were before their searches were sped up:
// the peak spans tested for every bin, the spline evaluated at every neighbour, every electrode
// measured from every node. The faster code must answer exactly as this does.

#include "core/mesh_state.h"
#include "mesh/survey_analysis.h"

#include <interpolation.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::reference {
namespace {

struct Mark {
    double x = 0.0;     // position in bins
    double value = 0.0; // spline value there
};

/// Akima spline through (k, density[k]).
class DensitySpline {
public:
    // The knots sit at the whole bin numbers, so the spline's argument is a position in bins and
    // can be compared directly with Mark::x.
    explicit DensitySpline(const arofdoubleM& density) {
        alglib::real_1d_array xs, ys;
        xs.setlength(static_cast<alglib::ae_int_t>(density.size()));
        ys.setcontent(static_cast<alglib::ae_int_t>(density.size()), density.data());
        for (std::size_t k = 0; k < density.size(); ++k)
            xs[k] = static_cast<double>(k);
        alglib::spline1dbuildakima(xs, ys, spline_);
    }
    double operator()(double x) const { return alglib::spline1dcalc(spline_, x); }

private:
    alglib::spline1dinterpolant spline_;
};

/// Peaks and valleys of the spline scanned from 2 to B - 3 in steps of 0.1.
void findPeaks(const DensitySpline& s, int bins, std::vector<Mark>& peaks, std::vector<Mark>& marks) {
    peaks.clear();
    std::vector<Mark> valleys;
    Mark low{0.0, 1e100};
    // Counting in whole tenths keeps rounding errors from adding up along the scan. With 42 bins
    // it runs from step 20 to 390, that is x = 2.0 to 39.0, so no peak can coincide with the end
    // bins that PlaceAxisNodes adds later.
    for (int step = 20; step <= 10 * (bins - 3); ++step) {
        const double x = step / 10.0;
        const double value = s(x);
        if (value < low.value)
            low = {x, value};
        // Both comparisons are strict, so a flat top gives no peak, and a bump of height 1.0 or
        // less is ignored.
        if (!(s(x - 0.1) < value && s(x + 0.1) < value && value > 1.0))
            continue;
        // Peaks less than 3 bins apart count as one and the higher survives; on equal height the
        // earlier one stays. The running valley is not restarted here, because no new peak was
        // added.
        if (!peaks.empty() && std::fabs(x - peaks.back().x) < 3.0) {
            if (value > peaks.back().value)
                peaks.back() = {x, value};
            continue;
        }
        peaks.push_back({x, value});
        valleys.push_back(low);
        low = {0.0, 1e30};
    }
    // The valley after the last peak closes the list. There is thus one valley more than there are
    // peaks, and marks is never empty, which smoothDensity relies on when it reads its front and
    // back.
    valleys.push_back(low);
    marks = valleys;
    marks.insert(marks.end(), peaks.begin(), peaks.end());
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.x < b.x; });
}

/// One weighted smoothing of the density, weaker where peaks are far apart and prominent.
void smoothDensity(arofdoubleM& density, const std::vector<Mark>& peaks, const std::vector<Mark>& marks,
                   std::int32_t nodes) {
    // peaks must not be empty, since its first and last entries are read below; the caller checks
    // this.
    const int bins = static_cast<int>(density.size());
    const double largest = *std::max_element(density.begin(), density.end());
    arofdoubleM w(bins);
    for (int i = 0; i < bins; ++i) {
        // The gap is the shortest peak-to-peak span containing the bin, so a bin exactly on a
        // shared peak takes the smaller of its two spans. Bins outside all spans use the distance
        // from the outermost peak to the end of the axis.
        double gap = 1e9;
        for (std::size_t k = 0; k + 1 < peaks.size(); ++k)
            if (peaks[k].x <= i && i <= peaks[k + 1].x)
                gap = std::min(gap, peaks[k + 1].x - peaks[k].x);
        if (gap == 1e9)
            gap = i < peaks.front().x ? peaks.front().x : (bins - 1) - peaks.back().x;
        gap = std::max(gap, 1.0);
        double prom = 1e9;
        for (std::size_t k = 0; k + 1 < marks.size(); ++k)
            if (marks[k].x <= i && i <= marks[k + 1].x)
                prom = std::min(prom, std::fabs(marks[k + 1].value - marks[k].value));
        if (prom == 1e9)
            prom = i < marks.front().x ? std::fabs(marks.front().value - density[0])
                                       : std::fabs(marks.back().value - density[bins - 1]);
        // A high weight protects the bin from smoothing. A gap of 14 bins and a prominence of a
        // quarter of the largest density give 4 * 0.5 = 2.
        w[i] = (gap / 7.0) * (gap / 7.0) * std::sqrt(prom / largest);
    }
    const double wMax = *std::max_element(w.begin(), w.end());
    double wSum = 0.0;
    for (double& v : w) {
        v /= wMax;
        wSum += v;
    }
    // D scales the weights against the two neighbours. With 42 bins, 3 nodes and a weight sum of
    // 21 it starts at 42 * 10 * 3 / 21 = 60.
    double D = std::min(bins * 10.0 * nodes / wSum, 5000.0);
    const arofdoubleM o = density;
    double oo = 0.0;
    for (double v : o)
        oo += v * v;
    // Each pass starts again from the untouched copy o, so the passes tune D and do not pile up
    // smoothing. The search stops once the overall change lies between 0.1 and 1 percent; a larger
    // D means less change.
    for (int pass = 1; pass <= 10; ++pass) {
        double dd = 0.0;
        for (int i = 0; i < bins; ++i) {
            const double left = o[std::max(i - 1, 0)];
            const double right = o[std::min(i + 1, bins - 1)];
            // With D * w = 2 the bin becomes (left + 2 * own + right) / 4; with a weight of 0 its
            // own value drops out entirely. End bins stand in for their missing neighbour.
            density[i] = (left + D * w[i] * o[i] + right) / (D * w[i] + 2.0);
            dd += (density[i] - o[i]) * (density[i] - o[i]);
        }
        if (pass == 10)
            break;
        const double rel = 100.0 * std::sqrt(dd / oo);
        if (rel > 1.0)
            D *= 1.1;
        else if (rel < 0.1)
            D /= 1.1;
        else
            break;
    }
}

/// Safety net: the smoothing converges in practice long before this many cycles; the result
/// never holds more than the asked count of nodes either way.
constexpr int MaxPlacementCycles = 2000;

double frameU(const datump& e, bool alongU) { return alongU ? e.u : e.v; }


// A negative count acts as its absolute value, and zero is not allowed because there would be no
// bins. For an absolute count of 2 or more, the result holds at most that many nodes, including
// one for each end of the electrode range.
arofdoubleM PlaceAxisNodes(adatump& electrodes, bool alongU, std::int32_t count) {
    const std::int32_t N = std::abs(count);
    const int bins = 14 * N;
    double lo = 1e30, hi = -1e30;
    for (const datump& e : electrodes) {
        lo = std::min(lo, frameU(e, alongU));
        hi = std::max(hi, frameU(e, alongU));
    }
    // The lower limit avoids a division by zero when all electrodes share one coordinate; they
    // then all fall in bin 0.
    const double h = std::max((hi - lo) / (bins - 1), 0.001);
    auto binOf = [&](double c, double& t) {
        t = (c - lo) / h;
        return static_cast<int>(std::clamp(std::nearbyint(t), 0.0, static_cast<double>(bins - 1)));
    };

    arofdoubleM density(bins, 0.0);
    static constexpr double kernel[7] = {1, 2, 3, 5, 3, 2, 1};
    auto addKernel = [&](int centre, double weight) {
        // Parts of the kernel beyond an end are added to the end bin, so no weight is lost: a
        // centre at bin 0 puts 1 + 2 + 3 + 5 = 11 there and the total stays 17.
        for (int k = -3; k <= 3; ++k)
            density[std::clamp(centre + k, 0, bins - 1)] += kernel[k + 3] * weight;
    };
    for (const datump& e : electrodes) {
        double t = 0.0;
        const int r = binOf(frameU(e, alongU), t);
        int r2 = 0;
        double w = 0.0;
        // Each electrode is shared between the two bins around it in proportion to closeness.
        // Coordinates 0 to 100 in 154 bins put 10 at t = 15.3, so bin 15 gets 0.7 and bin 16 gets
        // 0.3.
        if (r > t) {
            r2 = std::max(r - 1, 0);
            w = 1.0 - (r - t);
        } else {
            r2 = std::min(r + 1, bins - 1);
            w = 1.0 - (t - r);
        }
        addKernel(r, w);
        addKernel(r2, 1.0 - w);
    }

    std::vector<Mark> peaks, previous, marks;
    DensitySpline spline(density);
    for (int cycle = 1; cycle <= MaxPlacementCycles; ++cycle) {
        previous = peaks;
        // The spline must be rebuilt after every smoothing. When the loop leaves through the
        // break, it still matches the density, and the spacing repair below reads it.
        spline = DensitySpline(density);
        findPeaks(spline, bins, peaks, marks);
        const bool tooMany = static_cast<std::int32_t>(peaks.size()) + 2 > N;
        if (tooMany && !peaks.empty())
            smoothDensity(density, peaks, marks, N);
        if (!tooMany && cycle > 2)
            break;
    }
    // Smoothing can remove too many peaks at once. The set from the cycle before is then taken
    // back and cut to size below: for N = 12, 9 peaks are replaced by an earlier 13, of which 10
    // remain beside the two ends.
    if (static_cast<std::int32_t>(peaks.size()) + 2 < N && !previous.empty())
        peaks = previous;

    const double middle = bins / 2.0;
    // The highest peaks survive the cut, and equal heights are decided by closeness to the middle
    // of the axis.
    std::stable_sort(peaks.begin(), peaks.end(), [&](const Mark& a, const Mark& b) {
        if (a.value != b.value)
            return a.value > b.value;
        return std::fabs(a.x - middle) < std::fabs(b.x - middle);
    });
    peaks.resize(std::min<std::size_t>(peaks.size(), static_cast<std::size_t>(std::max(N - 2, 0))));
    peaks.push_back({0.0, density[0]});
    peaks.push_back({static_cast<double>(bins - 1), density[bins - 1]});
    std::stable_sort(peaks.begin(), peaks.end(), [](const Mark& a, const Mark& b) { return a.x < b.x; });

    // Spacing repair: a node crowding one neighbour walks toward the midpoint while the density
    // there stays close to its peak value.
    const int m = static_cast<int>(peaks.size());
    for (int pass = 0; pass < 11; ++pass)
        for (int k = 1; k + 1 < m; ++k) {
            const double l = peaks[k - 1].x, r = peaks[k + 1].x, p = peaks[k].x, value = peaks[k].value;
            // A node at 4 between neighbours at 0 and 10 has the ratio 0.4 and is moved; at 4.5 or
            // more it would stay. The end nodes are never moved.
            if (!(std::min(std::fabs(p - l), std::fabs(r - p)) / std::fabs(l - r) < 0.45))
                continue;
            const double half = std::fabs(l - r) / 2.0;
            // All 21 positions up to the midpoint are tried and the last acceptable one wins, even
            // if one before it failed. The comparison uses the original peak value in every pass,
            // so repeated moves cannot drift to ever lower density.
            for (int s = 0; s <= 20; ++s) {
                const double x = std::fabs(l - p) >= std::fabs(r - p) ? p - (half - std::fabs(r - p)) * s / 20.0
                                                                      : p + (half - std::fabs(p - l)) * s / 20.0;
                const double sx = spline(x);
                const double diff = std::fabs(sx - value);
                // The absolute limit helps low peaks: 2.0 against 1.6 differs by 20 percent but
                // only by 0.4, and passes.
                if (diff / std::max(std::fabs(value), sx) < 0.15 || diff < 0.5)
                    peaks[k].x = x;
            }
        }

    arofdoubleM out(m);
    for (int k = 0; k < m; ++k)
        out[k] = peaks[k].x * h + lo;

    // Snap every node to the electrodes around it.
    for (datump& e : electrodes)
        e.pass = 0;
    // Nodes claim electrodes in ascending order, and pass keeps an electrode from being used by a
    // second node. It stays claimed even when the mean is too far away to move the node.
    for (int q = 0; q < m; ++q) {
        arofdoubleM near;
        for (datump& e : electrodes) {
            if (e.pass != 0)
                continue;
            double t = 0.0;
            if (std::fabs(binOf(frameU(e, alongU), t) - peaks[q].x) <= 2.0) {
                near.push_back(frameU(e, alongU));
                e.pass = 1;
            }
        }
        if (near.empty())
            continue;
        const double mean = RobustMean(near);
        if (std::fabs(mean - out[q]) < 2.0 * h)
            out[q] = mean;
    }
    return out;
}

double linInterp(double x, double x0, double x1, double y0, double y1) {
    // A segment without extent in x returns y0 instead of dividing by zero.
    return x1 == x0 ? y0 : y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

// In mode 1 the grid holds x, y and is measured in a rotated copy; otherwise it is already in u,
// v. All rows must be as long as the first, and a grid without at least one cell each way is left
// unchanged.
void CorrectMesh(MeshState& mesh, ararofcomplexM& grid, int mode) {
    const int I = static_cast<int>(grid.size()) - 1;
    if (I < 1 || grid[0].size() < 2)
        return;
    const int J = static_cast<int>(grid[0].size()) - 1;
    ararofcomplexM M = grid;
    if (mode == 1) {
        const auto indices = meshFrameIndices(mesh.MeshAxisAngle1, mesh.MeshAxisAngle2);
        // The indices are tenths of a degree, so 1800 becomes pi. Each axis has its own angle, so
        // the two need not be perpendicular.
        const double t1 = indices[0] / 10.0 * std::numbers::pi / 180.0;
        const double t2 = indices[1] / 10.0 * std::numbers::pi / 180.0;
        auto frame = [&](double x, double y) {
            return complex{x * std::cos(t1) + y * std::sin(t1), -x * std::sin(t2) + y * std::cos(t2)};
        };
        for (auto& row : M)
            for (complex& p : row)
                p = frame(p.re, p.im);
        for (datump& e : mesh.MeshElectrodes) {
            const complex f = frame(e.x, e.y);
            e.u = f.re;
            e.v = f.im;
        }
    }
    // True when the first j line runs mainly along the second coordinate, so that i steps along
    // the first. This decides which index gives the cell width and which the height.
    bool F = std::fabs(M[0][0].re - M[0][J].re) < std::fabs(M[0][0].im - M[0][J].im);

    ararofcomplexM G = grid;
    std::vector<std::vector<char>> marked(I + 1, std::vector<char>(J + 1, 0));
    // Smallest neighbouring cell size along an index: the cells before and after the node.
    auto cellSize = [](auto coordinate, int a, int last) {
        // At either end both differences refer to the single adjoining cell. For coordinates 0, 2,
        // 5 the middle node gets min(2, 3) = 2.
        const int b0 = std::max(a - 1, 0);
        const int a1 = std::min(a + 1, last);
        return std::min(std::fabs(coordinate(b0 + 1) - coordinate(b0)), std::fabs(coordinate(a1) - coordinate(a1 - 1)));
    };
    for (int i = 0; i <= I; ++i)
        for (int j = 0; j <= J; ++j) {
            auto xi = [&](int k) { return M[k][j].re; };
            auto xj = [&](int k) { return M[i][k].re; };
            auto yi = [&](int k) { return M[k][j].im; };
            auto yj = [&](int k) { return M[i][k].im; };
            const double hx = F ? cellSize(xi, i, I) : cellSize(xj, j, J);
            const double hy = F ? cellSize(yj, j, J) : cellSize(yi, i, I);
            if (hx == 0.0 || hy == 0.0)
                continue; // coinciding neighbours: no local scale to measure closeness with
            double best = 0.0;
            const datump* nearest = nullptr;
            for (const datump& e : mesh.MeshElectrodes) {
                const double d = std::hypot((e.u - M[i][j].re) / hx, (e.v - M[i][j].im) / hy);
                // On equal distance the electrode earlier in the list wins. If the first distance
                // is not a number, no later one compares as smaller and the node is not snapped,
                // so the list order is part of the result.
                if (nearest == nullptr || d < best) {
                    best = d;
                    nearest = &e;
                }
            }
            if (nearest != nullptr && best < 0.1) {
                G[i][j] = mode == 1 ? complex{nearest->x, nearest->y} : complex{nearest->u, nearest->v};
                marked[i][j] = 1;
            }
        }

    // The lines are straightened in x, y here, so their direction is judged again from the snapped
    // corners: F is true when the i line runs more along x than the j line.
    if (mode == 1) {
        auto dist = [](const complex& a, const complex& b) { return std::hypot(a.re - b.re, a.im - b.im); };
        const double r1 = std::fabs(G[0][J].re - G[0][0].re) / dist(G[0][0], G[0][J]);
        const double r2 = std::fabs(G[I][0].re - G[0][0].re) / dist(G[0][0], G[I][0]);
        F = r1 < r2;
    }

    // Straighten the lines between marked nodes (and from a marked node to the line ends),
    // reading the snapped grid and writing a copy.
    ararofcomplexM A = G;
    // Only the coordinate across the line changes, which keeps the nodes' positions along it. From
    // (4, 4.15) to (0, 4), a node at x = 2 gets y = 4.15 - 0.075 = 4.075.
    auto straighten = [&](const complex& from, const complex& to, complex& node, bool interpolateY) {
        if (interpolateY)
            node.im = linInterp(node.re, from.re, to.re, from.im, to.im);
        else
            node.re = linInterp(node.im, from.im, to.im, from.re, to.re);
    };
    for (int i = 0; i <= I; ++i)
        for (int j = 0; j <= J; ++j) {
            if (!marked[i][j])
                continue;
            // Only nodes strictly before the next marked one are written, so snapped nodes keep
            // their place. A stretch between two marked nodes is written again from its far end,
            // and that later result stays.
            if (i < I) {
                int a = I;
                for (int k = i + 1; k <= I; ++k)
                    if (marked[k][j]) {
                        a = k;
                        break;
                    }
                for (int k = i + 1; k < a; ++k)
                    straighten(G[i][j], G[a][j], A[k][j], F);
            }
            if (i > 0) {
                int a = 0;
                for (int k = i - 1; k >= 0; --k)
                    if (marked[k][j]) {
                        a = k;
                        break;
                    }
                for (int k = a + 1; k < i; ++k)
                    straighten(G[i][j], G[a][j], A[k][j], F);
            }
            // Along j the other coordinate is interpolated. A node crossed by lines both ways gets
            // one coordinate from each, and the later step reads the earlier one's result from A,
            // so the order of these blocks affects the outcome.
            if (j < J) {
                int a = J;
                for (int k = j + 1; k <= J; ++k)
                    if (marked[i][k]) {
                        a = k;
                        break;
                    }
                for (int k = j + 1; k < a; ++k)
                    straighten(G[i][j], G[i][a], A[i][k], !F);
            }
            if (j > 0) {
                int a = 0;
                for (int k = j - 1; k >= 0; --k)
                    if (marked[i][k]) {
                        a = k;
                        break;
                    }
                for (int k = a + 1; k < j; ++k)
                    straighten(G[i][j], G[i][a], A[i][k], !F);
            }
        }
    grid = A;
}

} // namespace
} // namespace qv::reference
