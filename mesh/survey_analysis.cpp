#include "mesh/survey_analysis.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_settings.h"
#include "mesh/node_count_estimators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace qv {

void BuildDirectionTable(MeshState& mesh) {
    if (mesh.DirectionTable.size() >= 11)
        return;
    mesh.DirectionTable.resize(1810);
    for (int k = 0; k < 1810; ++k) {
        const double t = k * std::numbers::pi / 1800.0;
        mesh.DirectionTable[k] = {std::sin(t), std::cos(t)};
    }
    mesh.DirectionTable[900] = {1.0, 0.0};
    mesh.DirectionTable[1800] = {0.0, -1.0};
}

std::int32_t wrapTenths(std::int32_t angle) {
    if (angle < 0)
        return angle + 1800;
    if (angle > 1800)
        return angle - 1800;
    return angle;
}

bool meshAnglesInRange(std::int32_t angle1, std::int32_t angle2) {
    // Checked before anything is added, so that no value overflows.
    return angle1 >= -2700 && angle1 <= 2700 && angle2 >= -1800 && angle2 <= 3600;
}

std::array<std::int32_t, 2> meshFrameIndices(std::int32_t angle1, std::int32_t angle2) {
    if (!meshAnglesInRange(angle1, angle2))
        throw MeshError("The mesh axis angles " + FloatToTextDigits(angle1 / 10.0, 1, 0) + " and " +
                        FloatToTextDigits(angle2 / 10.0, 1, 0) + " degrees lie outside 0 to 180 degrees.");
    const std::int32_t apart = ((angle1 - angle2) % 1800 + 1800) % 1800;
    if (apart < 10 || apart > 1790)
        throw MeshError("The mesh axes are parallel: the X-axis and Y-axis angles must differ by at least a degree.");
    return {wrapTenths(angle1 + 900), wrapTenths(angle2)};
}

double CountScore(const arofcomplexM& uv, double uMin, double uMax, double vMin, double vMax, std::int32_t nU,
                  std::int32_t nV, bool general, ararofdoubleM& grid, double& spU, double& spV) {
    spU = std::max(std::fabs(uMax - uMin) / nU, 1e-10);
    spV = std::max(std::fabs(vMax - vMin) / nV, 1e-10);
    grid.resize(nU + 1);
    for (auto& row : grid)
        row.assign(nV + 1, 0.0);
    const double w = 1.0 / std::pow(static_cast<double>(nU) * nV, 0.25);
    for (const complex& p : uv) {
        const double fu = (p.re - uMin) / spU;
        const double fv = (p.im - vMin) / spV;
        if (general) {
            const int i = static_cast<int>(std::clamp(std::floor(fu), 0.0, static_cast<double>(nU)));
            const int j = static_cast<int>(std::clamp(std::floor(fv), 0.0, static_cast<double>(nV)));
            const int i1 = std::min(i + 1, nU);
            const int j1 = std::min(j + 1, nV);
            // Bilinear shares; the weights use the unclamped i + 1 and j + 1.
            grid[i][j] += (i + 1 - fu) * (j + 1 - fv);
            grid[i1][j] += (fu - i) * (j + 1 - fv);
            grid[i1][j1] += (fu - i) * (fv - j);
            grid[i][j1] += (i + 1 - fu) * (fv - j);
        } else {
            const int i = static_cast<int>(std::clamp(std::nearbyint(fu), 0.0, static_cast<double>(nU)));
            const int j = static_cast<int>(std::clamp(std::nearbyint(fv), 0.0, static_cast<double>(nV)));
            grid[i][j] += 1.0;
        }
    }
    if (general) {
        double penalty = 0.0;
        for (const auto& row : grid)
            for (double c : row) {
                if (c <= 1.0)
                    penalty += (2 - 2 * c) * (2 - 2 * c);
                else if (c <= 1.5)
                    penalty += (2 * c - 2) * (2 * c - 2);
                else
                    penalty += std::pow(2 * c - 2, 4);
            }
        return penalty;
    }
    double covered = 0.0, crowding = 0.0;
    for (const auto& row : grid)
        for (double c : row) {
            if (c >= 1.0)
                covered += 1.0;
            if (c > 1.0)
                crowding += c * c * c;
            else if (c < 1.0)
                crowding += w;
        }
    if (crowding == 0.0) // every node holds exactly one electrode
        return std::numeric_limits<double>::infinity();
    return covered / crowding;
}

CountScan::CountScan(const arofcomplexM& uv, double uMin, double uMax, double vMin, double vMax)
    : uv_(uv), uMin_(uMin), uMax_(uMax), vMin_(vMin), vMax_(vMax), byV_(uv.size()) {
    for (std::size_t k = 0; k < uv.size(); ++k)
        byV_[k] = static_cast<std::int32_t>(k);
    std::stable_sort(byV_.begin(), byV_.end(), [&](std::int32_t a, std::int32_t b) { return uv[a].im < uv[b].im; });
}

void CountScan::bucketRows(std::int32_t nU) {
    // The row of each electrode as CountScore finds it, then a stable counting sort of the
    // v-ordered electrodes by row.
    const double spU = std::max(std::fabs(uMax_ - uMin_) / nU, 1e-10);
    rowOf_.resize(uv_.size());
    start_.assign(static_cast<std::size_t>(nU) + 2, 0);
    for (std::size_t k = 0; k < uv_.size(); ++k) {
        const double fu = (uv_[k].re - uMin_) / spU;
        rowOf_[k] = static_cast<std::int32_t>(std::clamp(std::nearbyint(fu), 0.0, static_cast<double>(nU)));
        ++start_[static_cast<std::size_t>(rowOf_[k]) + 1];
    }
    for (std::size_t i = 1; i < start_.size(); ++i)
        start_[i] += start_[i - 1];
    order_.resize(uv_.size());
    row_.resize(uv_.size());
    for (std::int32_t k : byV_) {
        const auto at = static_cast<std::size_t>(start_[static_cast<std::size_t>(rowOf_[k])]++);
        order_[at] = k;
        row_[at] = rowOf_[k];
    }
    rowsFor_ = nU;
}

double CountScan::addRepeatedly(double s, double w, std::uint64_t count) {
    // Short runs (most gaps between occupied nodes) cost less one by one than by binades.
    if (count <= 32) {
        for (std::uint64_t i = 0; i < count; ++i)
            s += w;
        return s;
    }
    while (count > 0) {
        if (s == 0.0) { // 0 + w is w exactly
            s = w;
            --count;
            continue;
        }
        // Within the binade [2^(e-1), 2^e) of s every sum s + w below its top rounds to s + d with
        // the same d, unless w falls half way between two neighbours there (ties go to even).
        int e = 0;
        std::frexp(s, &e);
        const double ulp = std::ldexp(1.0, e - 53);
        const double top = std::ldexp(1.0, e);
        const double q = w / ulp; // exact: a power-of-two scaling
        const double whole = std::floor(q);
        const double frac = q - whole;
        if (frac == 0.5) {
            s += w;
            --count;
            continue;
        }
        const double d = (frac < 0.5 ? whole : whole + 1.0) * ulp;
        if (d == 0.0) // w below half a unit of s: no sum changes s, nor any later one
            return s;
        // Steps whose sum stays below the top keep that d, and s + k d is exact there. `room` is
        // off by a few units at most (rounding of its terms), hence the margin of 8 steps.
        const double room = (top - ulp - w - s) / d;
        std::uint64_t safe = room > 8.0 ? static_cast<std::uint64_t>(std::min(room - 8.0, 9.0e15)) : 0;
        safe = std::min(safe, count);
        if (safe > 0) {
            s += static_cast<double>(safe) * d;
            count -= safe;
        }
        if (count > 0) { // the step that may cross into the next binade, as it stands
            s += w;
            --count;
        }
    }
    return s;
}

const std::vector<std::int32_t>& CountScan::columnsFor(std::int32_t nV) {
    std::vector<std::int32_t>& j = columns_[nV];
    if (j.size() == uv_.size())
        return j;
    const double spV = std::max(std::fabs(vMax_ - vMin_) / nV, 1e-10);
    j.resize(uv_.size());
    for (std::size_t k = 0; k < uv_.size(); ++k) {
        const double fv = (uv_[k].im - vMin_) / spV;
        j[k] = static_cast<std::int32_t>(std::clamp(std::nearbyint(fv), 0.0, static_cast<double>(nV)));
    }
    return j;
}

template <class F>
void CountScan::forEachOccupied(std::int32_t nU, std::int32_t nV, F&& f) {
    if (rowsFor_ != nU)
        bucketRows(nU);
    const std::vector<std::int32_t>& column = columnsFor(nV);
    const std::int64_t columns = static_cast<std::int64_t>(nV) + 1;
    auto nodeAt = [&](std::size_t at) {
        return static_cast<std::int64_t>(row_[at]) * columns + column[static_cast<std::size_t>(order_[at])];
    };
    const std::size_t n = order_.size();
    std::size_t k = 0;
    while (k < n) {
        const std::int64_t current = nodeAt(k);
        double c = 0.0;
        do {
            c += 1.0;
            ++k;
        } while (k < n && nodeAt(k) == current);
        f(current, c);
    }
}

double CountScan::score(std::int32_t nU, std::int32_t nV) {
    const double w = 1.0 / std::pow(static_cast<double>(nU) * nV, 0.25);
    const std::int64_t cells = (static_cast<std::int64_t>(nU) + 1) * (static_cast<std::int64_t>(nV) + 1);
    double covered = 0.0, crowding = 0.0;
    std::int64_t previous = -1; // the last occupied node in row-major order
    forEachOccupied(nU, nV, [&](std::int64_t current, double c) {
        crowding = addRepeatedly(crowding, w, static_cast<std::uint64_t>(current - previous - 1));
        covered += 1.0;
        if (c > 1.0)
            crowding += c * c * c;
        previous = current;
    });
    crowding = addRepeatedly(crowding, w, static_cast<std::uint64_t>(cells - previous - 1));
    if (crowding == 0.0)
        return std::numeric_limits<double>::infinity();
    return covered / crowding;
}

double CountScan::scoreAbove(std::int32_t nU, std::int32_t nV, double best) {
    // The score is occupied / (w empty + sum of c^3 over crowded nodes); the counts and cubes are
    // whole numbers, exact in a double, and the term-by-term sum of `score` departs from the
    // formula by under cells x 2^-53 relative. A grid whose formula value stays below `best` by a
    // margin far above that cannot beat it.
    double occupied = 0.0, cubes = 0.0;
    forEachOccupied(nU, nV, [&](std::int64_t, double c) {
        occupied += 1.0;
        if (c > 1.0)
            cubes += c * c * c;
    });
    const double w = 1.0 / std::pow(static_cast<double>(nU) * nV, 0.25);
    const std::int64_t cells = (static_cast<std::int64_t>(nU) + 1) * (static_cast<std::int64_t>(nV) + 1);
    const double crowding = w * (static_cast<double>(cells) - occupied) + cubes;
    if (crowding > 0.0 && occupied / crowding * (1.0 + 1e-6) <= best)
        return occupied / crowding;
    return score(nU, nV);
}

namespace {

constexpr int HistogramBins = 521;

/// Projection of every electrode onto a direction, binned with a 1-3-5-3-1 kernel into `bins`;
/// returns the range of the projection.
double projectInto(const adatump& electrodes, double c, double s, std::array<double, HistogramBins>& bins) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const datump& e : electrodes) {
        const double p = e.x * c + e.y * s;
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    const double r = hi - lo;
    const double w = std::max(r / 511.0, 0.001);
    for (const datump& e : electrodes) {
        const int b = static_cast<int>(std::floor((e.x * c + e.y * s - lo) / w)) + 2;
        bins[b] += 5;
        bins[b - 1] += 3;
        bins[b + 1] += 3;
        bins[b - 2] += 1;
        bins[b + 2] += 1;
    }
    return r;
}

double sumOfSquares(const std::array<double, HistogramBins>& bins) {
    double s = 0.0;
    for (double b : bins)
        s += b * b;
    return s;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

/// Score of direction theta (degrees): how concentrated the projection across it is, pulled
/// toward the x axis by the cosine factor. With `both`, the perpendicular projection shares the
/// bins.
double directionScore(const adatump& electrodes, double theta, bool both) {
    std::array<double, HistogramBins> bins{};
    const double c = std::cos(radians(theta));
    const double s = std::sin(radians(theta));
    const double r = projectInto(electrodes, c, s, bins);
    if (!both) {
        const double f = c / r;
        return sumOfSquares(bins) * f * f;
    }
    // q = -x sin + y cos: the projection onto (cos(theta + 90), sin(theta + 90)).
    const double r2 = projectInto(electrodes, -s, c, bins);
    const double f = c * c / (r * r2);
    return sumOfSquares(bins) * f * f;
}

/// Score of the second direction: the projection q = -x sin + y cos alone.
double secondDirectionScore(const adatump& electrodes, double theta) {
    std::array<double, HistogramBins> bins{};
    const double c = std::cos(radians(theta));
    const double s = std::sin(radians(theta));
    const double r = projectInto(electrodes, -s, c, bins);
    const double f = c / r;
    return sumOfSquares(bins) * f * f;
}

std::int32_t roundTenths(double degrees) { return roundToInt32(10.0 * degrees, "An axis angle"); }

double ownAngle(const std::string& text) {
    const double value = editValue(text);
    if (isNoValue(value) || !std::isfinite(value) || std::fabs(value) > 1e6)
        throw MeshError("The axis angle \"" + text + "\" is not a number of degrees from 0 to 180.");
    return value;
}

/// A frame index must lie in 0..1800 after one wrap.
std::int32_t frameIndex(std::int32_t unwrapped) {
    const std::int32_t a = wrapTenths(unwrapped);
    if (a < 0 || a > 1800)
        throw MeshError("The axis angles must lie from 0 to 180 degrees.");
    return a;
}

} // namespace

void AnalyseSurveyDirections(MeshState& mesh, MeshSettings& settings, bool fresh, std::int32_t& angle1,
                             std::int32_t& angle2, std::int32_t& countU, std::int32_t& countV, bool& oneLine) {
    adatump& electrodes = mesh.MeshElectrodes;
    if (electrodes.empty())
        throw MeshError("The survey has no electrodes to build a mesh on.");
    BuildDirectionTable(mesh);
    if (mesh.ElectrodeTriCount < 2)
        oneLine = true;

    // Direction stage.
    double phi1 = 0.0, phi2 = 0.0;
    if (settings.OwnAxisAngles) {
        phi1 = ownAngle(settings.AxisAngleX) + 90.0;
        phi2 = ownAngle(settings.AxisAngleY);
    } else {
        const bool both = oneLine || settings.Orthogonal;
        double best = -1e30;
        for (int theta = -45; theta <= 134; ++theta) {
            const double score = directionScore(electrodes, theta, both);
            if (score > best) {
                best = score;
                phi1 = theta;
            }
        }
        const std::int32_t t0 = roundTenths(phi1 - 1.0), t1 = roundTenths(phi1 + 1.0);
        for (std::int32_t t = t0; t <= t1; ++t) {
            const double score = directionScore(electrodes, t / 10.0, both);
            if (score > best) {
                best = score;
                phi1 = t / 10.0;
            }
        }
        if (both) {
            phi2 = phi1;
        } else {
            double best2 = -1e30;
            auto consider = [&](double theta) {
                const double score = secondDirectionScore(electrodes, theta);
                if (score > best2 || (score == best2 && std::fabs(theta - phi1) < std::fabs(phi2 - phi1))) {
                    best2 = score;
                    phi2 = theta;
                }
            };
            for (int theta = -180; theta <= 180; ++theta)
                if (std::fabs(theta - phi1) <= 30.0)
                    consider(theta);
            const std::int32_t s0 = roundTenths(phi2 - 1.0), s1 = roundTenths(phi2 + 1.0);
            for (std::int32_t t = s0; t <= s1; ++t)
                consider(t / 10.0);
        }
    }

    // Angles and frame.
    const std::int32_t a1Unwrapped = roundTenths(phi1);
    const std::int32_t a2Unwrapped = roundTenths(phi2);
    const std::int32_t a1 = frameIndex(a1Unwrapped);
    const std::int32_t a2 = frameIndex(a2Unwrapped);
    const complex d1 = mesh.DirectionTable[a1];
    const complex d2 = mesh.DirectionTable[a2];
    double uMin = 1e30, uMax = -1e30, vMin = 1e30, vMax = -1e30;
    arofcomplexM uv(electrodes.size());
    for (std::size_t k = 0; k < electrodes.size(); ++k) {
        datump& e = electrodes[k];
        e.u = e.x * d1.im + e.y * d1.re;
        e.v = -e.x * d2.re + e.y * d2.im;
        uv[k] = {e.u, e.v};
        uMin = std::min(uMin, e.u);
        uMax = std::max(uMax, e.u);
        vMin = std::min(vMin, e.v);
        vMax = std::max(vMax, e.v);
    }
    const double dU = std::fabs(uMax - uMin);
    const double dV = std::fabs(vMax - vMin);

    double spU = 0.0, spV = 0.0;
    ararofdoubleM occupancy;
    if (settings.DivideType == dividetype::Manual) {
        countU = settings.DivisionsX;
        countV = settings.DivisionsY;
    } else {
        const NodeCountEstimate est =
            EstimateNodeCounts(uv, {mesh.ElectrodeTriCount, &mesh.ElectrodeTriangles, &mesh.ElectrodeTriIndex},
                               {uMin, uMax, vMin, vMax}, settings.MeshType == meshtype::General);
        spU = est.spU;
        spV = est.spV;
        std::int32_t lowU = est.lowU, highU = est.highU, lowV = est.lowV, highV = est.highV;
        arofintM listU = est.listU, listV = est.listV;
        if (lowU == highU)
            listU = {lowU};
        if (lowV == highV)
            listV = {lowV};
        if (std::min(dU, dV) / std::max(dU, dV) < 0.001)
            (dV < dU ? spV : spU) = 0.0;
        if (fresh && settings.MeshType == meshtype::OneLine)
            (spU < spV ? spU : spV) = 0.0;
        oneLine = false;
        if (spU == 0.0 || (mesh.ElectrodeTriCount <= 1 && spV > spU)) {
            lowU = highU = 1;
            oneLine = true;
        }
        if (spV == 0.0 || (mesh.ElectrodeTriCount <= 1 && spU > spV)) {
            lowV = highV = 1;
            oneLine = true;
        }
        if (oneLine) {
            settings.MeshType = meshtype::OneLine;
            if (spU > spV)
                listV = {1};
            else
                listU = {1};
        }
        // A spectrum without a peak leaves no candidates: search one division instead of none.
        if (listU.empty())
            listU = {1};
        if (listV.empty())
            listV = {1};

        const bool general = settings.MeshType == meshtype::General;
        auto better = [general](double score, double best) { return general ? score < best : score > best; };
        auto score = [&](std::int32_t nU, std::int32_t nV) {
            return CountScore(uv, uMin, uMax, vMin, vMax, std::max(nU, 1), std::max(nV, 1), general, occupancy, spU,
                              spV);
        };
        double best = general ? 1e30 : -1e30;
        std::int32_t bU = std::max(listU[0], 1), bV = std::max(listV[0], 1);
        for (std::int32_t nU : listU)
            for (std::int32_t nV : listV) {
                const double s = score(nU, nV);
                if (better(s, best)) {
                    best = s;
                    bU = std::max(nU, 1);
                    bV = std::max(nV, 1);
                }
            }
        best = score(bU, bV);
        lowU = std::min(lowU, bU);
        highU = std::max(highU, bU);
        lowV = std::min(lowV, bV);
        highV = std::max(highV, bV);
        if (!general) {
            // The same scores as CountScore, without walking every node of every candidate grid.
            CountScan counts(uv, uMin, uMax, vMin, vMax);
            const double electrodeCount = static_cast<double>(uv.size());
            auto scan = [&](std::int32_t u0, std::int32_t u1, std::int32_t v0, std::int32_t v1) {
                bool improved = false;
                for (std::int32_t nU = std::max(u0, 1); nU <= u1; ++nU)
                    for (std::int32_t nV = std::max(v0, 1); nV <= v1; ++nV) {
                        // Every empty node adds w to the crowding, so a grid with many more nodes
                        // than electrodes scores at most n / (w (nodes - n)); one that cannot beat
                        // the best so far is skipped. The margin covers the rounding of the sum
                        // (far below 1e-6 for any grid), so the choice is the same as scoring all.
                        const double nodes = (nU + 1.0) * (nV + 1.0);
                        if (nodes > electrodeCount) {
                            const double w = 1.0 / std::pow(static_cast<double>(nU) * nV, 0.25);
                            if (electrodeCount / (w * (nodes - electrodeCount) * (1.0 - 1e-6)) <= best)
                                continue;
                        }
                        const double s = counts.scoreAbove(nU, nV, best);
                        if (s > best) {
                            best = s;
                            bU = nU;
                            bV = nV;
                            improved = true;
                        }
                    }
                return improved;
            };
            if (!scan(lowU, highU, lowV, highV))
                scan(std::max(2, bU - 2), bU + 2, std::max(2, bV - 2), bV + 2);
        }
        score(bU, bV); // leaves the occupancy grid and the spacings of the chosen pair

        // Node lines that catch no electrode are dropped.
        std::int32_t kU = 0, kV = 0;
        for (std::int32_t i = 0; i <= bU; ++i) {
            double m = 0.0;
            for (std::int32_t j = 0; j <= bV; ++j)
                m = std::max(m, occupancy[i][j]);
            if (m < 0.15)
                ++kU;
        }
        for (std::int32_t j = 0; j <= bV; ++j) {
            double m = 0.0;
            for (std::int32_t i = 0; i <= bU; ++i)
                m = std::max(m, occupancy[i][j]);
            if (m < 0.15)
                ++kV;
        }
        bU = std::max(bU - kU, 1);
        bV = std::max(bV - kV, 1);

        const bool uIsX = std::fabs(d1.im) >= std::fabs(d1.re);
        if (settings.OwnDivisionsX)
            (uIsX ? bU : bV) = settings.DivisionsX;
        if (settings.OwnDivisionsY)
            (uIsX ? bV : bU) = settings.DivisionsY;
        countU = bU;
        countV = bV;
    }

    angle1 = wrapTenths(a1Unwrapped - 900);
    angle2 = wrapTenths(a2Unwrapped);

    if (fresh && mesh.BoreholeSurvey) {
        if (spU != 0.0)
            spU = std::max(dU / countU, 1e-10);
        if (spV != 0.0)
            spV = std::max(dV / countV, 1e-10);
        if (spU > 0.1 && spV > 0.1)
            settings.ZStartHeight = FloatToTextDigits(std::min(spU, spV), 0, 1);
        else if (spU > 0.1)
            settings.ZStartHeight = FloatToTextDigits(spU, 0, 1);
        else if (spV > 0.1)
            settings.ZStartHeight = FloatToTextDigits(spV, 0, 1);
        if (editValue(settings.ZStartHeight) < 0.1)
            settings.ZStartHeight = "0.5";
    }
}

} // namespace qv
