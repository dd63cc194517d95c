/*
 * Estimates how many node lines a mesh needs along the two axes u and v of a set of electrode
 * positions. Three independent estimators look at each axis: edge lengths of a triangulation,
 * peaks in the spectrum of a position histogram, and a scan over regular divisions.
 * EstimateNodeCounts runs them, then CombineAxisEstimates turns the three counts of an axis into a
 * spacing and a search range, trusting the estimators that agree. The u axis is held in the real
 * part of each position and v in the imaginary part, and an axis is handled without regard to the
 * other until the final counts are compared with the number of positions.
 */
#include "mesh/node_count_estimators.h"

#include "common/no_value.h"
#include "mesh/mesh_error.h"

#include <fasttransforms.h>
#include <interpolation.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qv {

namespace {

std::int32_t roundCount(double value) { return roundToInt32(value, "An estimated node count"); }

/// Median of the samples as the element at floor((n - 1) / 2) of their ascending order.
double lowerMedian(const arofdoubleM& samples) {
    // Needs at least one sample, which edgeCount ensures. Four samples give index 1, the lower of
    // the middle two, so the result is a spacing that really occurs and not an average of two.
    const arofintM order = ArgSortAscending(samples);
    return samples[order[(samples.size() - 1) / 2]];
}

/// One axis of the triangle estimator: the extent over the median sample, the median first
/// floored at `firstFloor`; samples far from their mean (factor 10) are dropped when the median
/// and the mean disagree by more than a factor 10.
std::int32_t edgeCount(const arofdoubleM& samples, double extent, double firstFloor) {
    if (samples.empty())
        return NoCountEstimate;
    double m = std::max(lowerMedian(samples), firstFloor);
    const double a = MeanOfValid(samples);
    // A ratio below 0.1 means a few extreme samples pull the mean away. For 1, 1, 1, 1, 96 the
    // mean is 20 and the median 1, so only samples from 2 to 200 stay and the new median is 96.
    if (std::min(a, m) / std::max(a, m) < 0.1) {
        arofdoubleM kept;
        for (double s : samples)
            if (s >= a / 10.0 && s <= 10.0 * a)
                kept.push_back(s);
        // Filtering can remove everything: 99 samples of 0.01 and one of 100 have a mean near
        // 1.01, and none lies between about 0.1 and 10.1.
        if (kept.empty())
            return NoCountEstimate;
        m = std::max(lowerMedian(kept), 0.01);
    }
    // The floors on the median keep the divisor above zero.
    return roundCount(extent / m);
}

/// Index of the edge with the largest key: 0 (e12) when it is not below the others, else 1 (e13)
/// when it is not below the others, else 2 (e23).
int largestEdge(const double key[3]) {
    if (key[0] >= key[1] && key[0] >= key[2])
        return 0;
    if (key[1] >= key[0] && key[1] >= key[2])
        return 1;
    return 2;
}

/// Of the two edges left after dropping `dropped`, the one with the larger key; on a tie the
/// edge named by `tieWinner`[dropped].
int pickEdge(const double key[3], int dropped, const int tieWinner[3]) {
    // Row `dropped` lists the two remaining edges, so an entry of tieWinner has to name one of the
    // edges in its row.
    static constexpr int others[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    const int a = others[dropped][0];
    const int b = others[dropped][1];
    if (key[a] > key[b])
        return a;
    if (key[b] > key[a])
        return b;
    return tieWinner[dropped];
}

// Weight falling outside goes to the first or last bin instead of being lost, so each position
// adds the same total of 13 wherever it lies.
void addHistogram(arofdoubleM& h, int bin, double weight) {
    bin = std::clamp(bin, 0, static_cast<int>(h.size()) - 1);
    h[bin] += weight;
}

/// Position histogram of 1024 bins along one axis with a two-sided 1-3-5-3-1 kernel split
/// between the two bins around each position.
arofdoubleM positionHistogram(const arofcomplexM& uv, bool alongU, double minValue, double extent) {
    arofdoubleM h(1024, 0.0);
    // Dividing by 1023 puts the largest position into the last of the 1024 bins. The lower limit
    // prevents a division by zero when the extent is zero.
    const double w = std::max(extent / 1023.0, 0.001);
    for (const complex& p : uv) {
        const double t = ((alongU ? p.re : p.im) - minValue) / w;
        const double fe = std::floor(t);
        // Limited before the cast, since converting a double beyond the int range is undefined.
        // The fraction below uses the unlimited floor and therefore stays between 0 and 1.
        const int e = static_cast<int>(std::clamp(fe, -8.0, 2048.0));
        // With an extent of 102.3 the bins are 0.1 wide; a position 5.03 from the minimum gives
        // bin 50, a = 0.7 and b = 0.3. Bin 50 then gets 5 * 0.7 + 3 * 0.3 = 4.4 and bin 51 gets 3
        // * 0.7 + 5 * 0.3 = 3.6.
        const double a = 1.0 - (t - fe);
        const double b = 1.0 - a;
        addHistogram(h, e, 5 * a);
        addHistogram(h, e - 1, 3 * a);
        addHistogram(h, e + 1, 3 * a);
        addHistogram(h, e - 2, a);
        addHistogram(h, e + 2, a);
        addHistogram(h, e + 1, 5 * b);
        addHistogram(h, e, 3 * b);
        addHistogram(h, e + 2, 3 * b);
        addHistogram(h, e - 1, b);
        addHistogram(h, e + 3, b);
    }
    return h;
}

// Tries each division count from 250 down to 2, shares every position linearly between its two
// nearest lines and scores how well the positions sit on lines. Positions 0, 1, 2, 3 score 12 at n
// = 3, about 2.6 at n = 6 and about 2.1 at n = 2, so 3 wins.
std::int32_t binScanAxis(const arofcomplexM& uv, bool alongU, double minValue, double extent) {
    std::int32_t best = 250;
    double bestScore = -1e30;
    double acc = 0.0;
    double wsum = 0.0;
    arofdoubleM weight;
    std::vector<complex> high;
    std::vector<complex> occupied;
    for (int n = 250; n >= 2; --n) {
        const double w = std::max(extent / n, 0.01);
        // n divisions have n + 1 lines, hence the extra element.
        weight.assign(n + 1, 0.0);
        high.assign(n + 1, complex{});
        occupied.assign(n + 1, complex{});
        auto add = [&](int k, double share) {
            weight[k] += share;
            // A share above 0.75 means the position is within a quarter of a cell of the line; the
            // sum and the count are kept to average these shares per line later.
            if (share > 0.75) {
                high[k].re += share;
                high[k].im += 1.0;
            }
            if (share > 0.5) {
                occupied[k].re += 1.0;
                occupied[k].im += 1.0;
            }
        };
        for (const complex& p : uv) {
            const double t = ((alongU ? p.re : p.im) - minValue) / w;
            const int k = static_cast<int>(std::clamp(std::floor(t), 0.0, static_cast<double>(n)));
            const double a = 1.0 - (t - k);
            add(k, a);
            // A position on the last line has no line after it; its whole share is already on line
            // n.
            if (k + 1 <= n)
                add(k + 1, 1.0 - a);
        }
        double q = 0.0, m = 0.0, pCount = 0.0;
        for (int k = 0; k <= n; ++k) {
            q += weight[k] * weight[k];
            if (high[k].im != 0.0)
                m += high[k].re / high[k].im;
            // Both parts grow together in `add`, so each line with a share above 0.5 adds exactly
            // 1 and pCount is the number of such lines.
            if (occupied[k].im != 0.0)
                pCount += occupied[k].re / occupied[k].im;
        }
        // The fourth power punishes divisions that leave many lines without a close position,
        // which would otherwise win through the factor n.
        const double score = n * q * std::pow(m / (n + 1), 4);
        // The strict comparison keeps the larger n on equal scores, because the scan runs
        // downward.
        if (score > bestScore) {
            bestScore = score;
            best = n;
        }
        // When there are more divisions than occupied lines, the occupied lines less one are a
        // count estimate of their own, averaged with the score as weight.
        if (n > pCount) {
            acc += (pCount - 1.0) * score;
            wsum += score;
        }
    }
    // A second opinion more than 1 away from the best division moves the result halfway: 20
    // against a best of 10 gives 15.
    if (wsum != 0.0 && std::abs(roundCount(acc / wsum) - best) > 1)
        best = roundCount((acc / wsum + best) / 2.0);
    return best;
}

double rel(double x, double y) { return std::fabs(x - y) / std::max(x, y); }

/// Spacing from the first doubling relation that holds between the three estimates (x ~ 2y when
/// rel(2y, x) < 0.05); the third estimate decides which of the two to follow.
double doublingSpacing(double a, double c, double e, double d) {
    struct Relation {
        double big, small, third;
    };
    // The order of the table matters: the first relation that holds decides.
    const Relation relations[] = {{e, c, a}, {a, c, e}, {e, a, c}, {c, a, e}, {c, e, a}, {a, e, c}};
    for (const Relation& r : relations) {
        if (!(rel(2 * r.small, r.big) < 0.05))
            continue;
        // With c = 20, e = 41 and d = 100 the first relation holds, since 40 and 41 differ by 2.4
        // %. A third estimate of 24 is nearer to 20, giving 200 / (20 + 20.5) = 4.94; one of 38 is
        // nearer to 41, giving 200 / (40 + 41) = 2.47.
        if (std::fabs(r.small - r.third) < std::fabs(r.big - r.third))
            return 2 * d / (r.small + r.big / 2);
        return 2 * d / (2 * r.small + r.big);
    }
    const double ce = std::fabs(c - e), ca = std::fabs(c - a), ae = std::fabs(a - e);
    if (ce < ca && ce < ae)
        return 2 * d / (c + e);
    if (ae < ca && ae < ce)
        return 2 * d / (a + e);
    return 2 * d / (c + e);
}

} // namespace

// Returns zero-based positions and leaves the values in place: 3, 1, 2 gives 1, 2, 0. Equal values
// keep their input order. NaN must not occur, as the sort needs a consistent ordering.
arofintM ArgSortAscending(const arofdoubleM& values) {
    arofintM order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int l, int r) { return values[l] < values[r]; });
    return order;
}

// Takes from each triangle one spacing along v and one along u, and lets edgeCount turn the
// samples of an axis into a count. Triangles with an index that leads to no position are skipped.
void TriangleEdgeCounts(std::int32_t& A, std::int32_t& B, const arofcomplexM& uv, const TriangulationView& tri,
                        const FrameRange& range) {
    const double vertexCount = tri.vertexElectrodes ? static_cast<double>(tri.vertexElectrodes->size()) : 0.0;
    // Too few triangles for the vertices give no estimate: 101 vertices need at least 90. The null
    // tests also protect the dereferences below.
    if (tri.count < 0.9 * (vertexCount - 1) || tri.triangles == nullptr || tri.vertexElectrodes == nullptr) {
        A = B = NoCountEstimate;
        return;
    }
    static constexpr int vTie[3] = {2, 0, 1};
    static constexpr int uTie[3] = {1, 0, 1};
    static constexpr int ends[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    arofdoubleM uSamples, vSamples;
    const auto& triangles = *tri.triangles;
    const auto& vertices = *tri.vertexElectrodes;
    auto electrodeOf = [&](std::int32_t vertex) -> const complex* {
        // Triangle corners count from 1, while the electrode indices they lead to count from 0.
        if (vertex < 1 || vertex > static_cast<std::int32_t>(vertices.size()))
            return nullptr;
        const std::int32_t e = vertices[vertex - 1];
        return e >= 0 && e < static_cast<std::int32_t>(uv.size()) ? &uv[e] : nullptr;
    };
    // Element 0 of the triangle list is not used, so the last usable index is one below its size.
    const std::int32_t last = std::min<std::int32_t>(tri.count, static_cast<std::int32_t>(triangles.size()) - 1);
    for (std::int32_t t = 1; t <= last; ++t) {
        const complex* p[3];
        bool valid = true;
        // The assignment stands before `&& valid` so that p[k] is set for each corner even after
        // an earlier one failed.
        for (int k = 0; k < 3; ++k)
            valid = (p[k] = electrodeOf(triangles[t][k])) != nullptr && valid;
        if (!valid)
            continue;
        double du[3], dv[3], cu[3], cv[3];
        for (int k = 0; k < 3; ++k) {
            du[k] = std::fabs(p[ends[k][0]]->re - p[ends[k][1]]->re);
            dv[k] = std::fabs(p[ends[k][0]]->im - p[ends[k][1]]->im);
            const double length = std::hypot(du[k], dv[k]);
            cu[k] = du[k] / length;
            cv[k] = dv[k] / length;
        }
        // The edge running most along u is dropped, then the steeper of the other two gives the v
        // spacing; the next line does the reverse. Corners (0,0), (2,0), (0,1) give a v sample of
        // 1 and a u sample of 2.
        const double vSample = dv[pickEdge(cv, largestEdge(cu), vTie)];
        const double uSample = du[pickEdge(cu, largestEdge(cv), uTie)];
        // Zero lengths say nothing about a spacing and would pull the median down.
        if (vSample != 0.0)
            vSamples.push_back(vSample);
        if (uSample != 0.0)
            uSamples.push_back(uSample);
    }
    A = edgeCount(uSamples, std::fabs(range.uMax - range.uMin), 0.01);
    B = edgeCount(vSamples, std::fabs(range.vMax - range.vMin), 0.1);
}

// Evenly spaced positions make the histogram periodic, so the strongest spectral peak tells how
// many periods fit along the axis. The histogram must have at least 301 bins, because that many
// spectrum values are read.
std::int32_t SpectralPeakCount(const arofdoubleM& histogram, arofintM& list) {
    list.clear();
    alglib::real_1d_array input;
    input.setcontent(static_cast<alglib::ae_int_t>(histogram.size()), histogram.data());
    alglib::complex_1d_array spectrum;
    alglib::fftr1d(input, spectrum);
    constexpr int points = 301;
    alglib::real_1d_array xs, ys;
    xs.setlength(points);
    ys.setlength(points);
    for (int k = 0; k < points; ++k) {
        xs[k] = k;
        ys[k] = spectrum[k].x; // the real part, not the magnitude
    }
    alglib::spline1dinterpolant spline;
    alglib::spline1dbuildakima(xs, ys, spline);
    auto s = [&](double x) { return alglib::spline1dcalc(spline, x); };

    arofcomplexM peaks;
    // Steps are quarters of a frequency, from 1 to 299. Starting at 1 leaves out the large value
    // at zero, and both neighbours of each step stay inside the spline's range of 0 to 300.
    for (int i = 4; i <= 1196; ++i) {
        const double value = s(i / 4.0);
        if (!(value > s((i - 1) / 4.0) && value > s((i + 1) / 4.0)))
            continue;
        // Of peaks less than 2 apart only the higher survives, so ripples of the spline do not
        // count as separate peaks.
        if (!peaks.empty() && std::fabs(i / 4.0 - peaks.back().re) < 2.0) {
            if (peaks.back().im < value)
                peaks.back() = {i / 4.0, value};
        } else {
            peaks.push_back({i / 4.0, value});
        }
    }
    // The result 1 comes with an empty list; CombineAxisEstimates leaves values below 2 out when
    // it looks for the smallest estimate.
    if (peaks.empty())
        return 1;

    // Neighbouring peaks of similar height are one periodicity split by the sampling.
    arofcomplexM merged{peaks[0]};
    for (std::size_t i = 1; i < peaks.size(); ++i) {
        const complex& a = peaks[i - 1];
        const complex& b = peaks[i];
        const bool close = std::fabs(b.re - a.re) / std::max(a.re, b.re) <= 0.05 && b.re > 10 && b.im > 0 &&
                           a.im > 0 && std::fabs(a.im - b.im) / std::max(a.im, b.im) < 0.5;
        if (!close) {
            merged.push_back(b);
            continue;
        }
        // The merged position leans toward the higher peak. Peaks at 40 and 42 with heights 8 and
        // 6 give 40 + 2 * 0.75 * 0.5 = 40.75; with the heights swapped it is 41.25. The heights
        // add up to 14.
        const double position = a.im >= b.im ? a.re + (b.re - a.re) * (b.im / a.im) * 0.5
                                             : a.re + (b.re - a.re) * (1.0 - 0.5 * a.im / b.im);
        merged.back() = {position, a.im + b.im};
    }
    std::stable_sort(merged.begin(), merged.end(), [](const complex& l, const complex& r) { return l.im > r.im; });
    merged.resize(std::min<std::size_t>(3, merged.size()));
    // A peak between two whole counts offers both as candidates, 40.75 giving 40 and 41, so the
    // list holds at most six entries, strongest peak first.
    for (const complex& p : merged) {
        const double lo = std::floor(p.re);
        const double hi = std::ceil(p.re);
        list.push_back(roundCount(lo));
        if (hi != lo)
            list.push_back(roundCount(hi));
    }
    return roundCount(merged[0].re);
}

void SpectralCounts(std::int32_t& C, std::int32_t& D, arofintM& listU, arofintM& listV, const arofcomplexM& uv,
                    const FrameRange& range) {
    C = SpectralPeakCount(positionHistogram(uv, true, range.uMin, std::fabs(range.uMax - range.uMin)), listU);
    D = SpectralPeakCount(positionHistogram(uv, false, range.vMin, std::fabs(range.vMax - range.vMin)), listV);
}

void BinScanCounts(std::int32_t& E, std::int32_t& F, const arofcomplexM& uv, const FrameRange& range) {
    E = binScanAxis(uv, true, range.uMin, std::fabs(range.uMax - range.uMin));
    F = binScanAxis(uv, false, range.vMin, std::fabs(range.vMax - range.vMin));
}

// Tests agreement from strict to loose, and the first match decides: all three within 1 %, then
// pairs within 5 %, with pairs containing c first. The range never starts below 2 or ends above
// 300.
AxisCombination CombineAxisEstimates(std::int32_t a, std::int32_t c, std::int32_t e, double d, bool general) {
    AxisCombination r;
    const double A = a, C = c, E = e;
    if (rel(C, A) < 0.01 && rel(C, E) < 0.01) {
        r.sp = 3 * d / (C + A + E);
        r.low = std::max(std::min(c, a), 2);
        r.high = std::min(std::max(c, a), 300);
    } else if (rel(C, A) < 0.05) {
        // For a = 40, c = 41, e = 60 and d = 82 the spacing is 2 and the range 39 to 42; when
        // `general` is false, the third estimate widens it to 61.
        r.sp = d / C;
        r.low = std::max(std::min(c, a) - 1, 2);
        r.high = std::min(std::max(c, a) + 1, 300);
        if (!general)
            r.high = std::min(std::max(r.high, e) + 1, 300);
    } else if (rel(C, E) < 0.05) {
        r.sp = d / C;
        r.low = std::max(std::min(c, e) - 1, 2);
        r.high = std::min(std::max(c, e) + 1, 300);
    } else if (rel(A, E) < 0.05) {
        r.sp = d / E;
        r.low = std::max(std::min(a, e) - 1, 2);
        r.high = std::min(std::max(c, e) + 1, 300);
    } else {
        r.sp = doublingSpacing(A, C, E, d);
        // Nothing agrees, so the range spans the estimates: 24, 20 and 41 give 20 to 41. Values
        // below 2 are not real counts and are left out of the minimum.
        std::int32_t smallest = 1000;
        for (std::int32_t x : {e, c, a})
            if (x >= 2 && x < smallest)
                smallest = x;
        r.low = std::max(2, smallest);
        r.high = std::min(std::max({e, c, a}), 300);
    }
    return r;
}

NodeCountEstimate EstimateNodeCounts(const arofcomplexM& uv, const TriangulationView& tri, const FrameRange& range,
                                     bool general) {
    std::int32_t A = 0, B = 0, C = 1, D = 1, E = 2, F = 2;
    NodeCountEstimate r;
    TriangleEdgeCounts(A, B, uv, tri, range);
    SpectralCounts(C, D, r.listU, r.listV, uv, range);
    BinScanCounts(E, F, uv, range);
    const double dU = std::fabs(range.uMax - range.uMin);
    const double dV = std::fabs(range.vMax - range.vMin);
    const AxisCombination u = CombineAxisEstimates(A, C, E, dU, general);
    const AxisCombination v = CombineAxisEstimates(B, D, F, dV, general);
    r.spU = u.sp;
    r.lowU = u.low;
    r.highU = u.high;
    r.spV = v.sp;
    r.lowV = v.low;
    r.highV = v.high;

    // A spacing of zero arises from a zero extent; the count is then 1 instead of the result of a
    // division by zero.
    r.P1 = r.spU == 0.0 ? 1 : roundCount(dU / r.spU);
    r.P2 = r.spV == 0.0 ? 1 : roundCount(dV / r.spV);
    const double n = static_cast<double>(uv.size());
    // Compares the size of the grid with the number of positions: 101 positions give 200, so 10 by
    // 15 enters the block and 10 by 20 does not.
    if (2.0 * (n - 1.0) > static_cast<double>(r.P1) * r.P2) {
        if (r.lowU - r.highU <= 3) {
            r.P2 = std::max({D, B, F});
            r.spV = dV / r.P2;
        } else if (r.lowV - r.highV <= 3) {
            r.P1 = std::max({C, A, E});
            r.spU = dU / r.P1;
        }
    }
    return r;
}

} // namespace qv
