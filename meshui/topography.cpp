#include "meshui/topography.h"

#include "charts/text_file.h"
#include "common/atomic_file.h"
#include "common/no_value.h"
#include "core/number_text.h"
#include "import/data_row.h"
#include "mesh/ldl_solver.h"
#include "meshui/step_progress.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <utility>

namespace qv {

bool ReadTopographyFile(const std::string& path, aroffloat3dM& points, std::string& error,
                        std::vector<std::string>* notes) {
    std::vector<std::uint8_t> bytes;
    if (const std::string why = readBoundedFile(path, bytes, MaxTopographyFileBytes); !why.empty()) {
        error = "Cannot read " + path + ": " + why + ".";
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A line of x, y and the elevation, and the further fields every line of the file holds: a line
    // of another count is read by no position (its third number is not its elevation).
    static constexpr std::pair<std::size_t, const char*> axes[] = {{0, "x"}, {1, "y"}, {2, "elevation"}};
    RowLayout layout = pointListLayout(pointListFields(LineWalker(text), 3, 3), axes);
    layout.fieldsOf = "the file's lines";
    DataRowReader rows(std::move(layout));
    aroffloat3dM read;
    std::set<std::pair<double, double>> seen; // the first point at an (x, y) wins
    LineWalker walker(text);
    std::size_t number = 0;
    for (std::string_view line; walker.next(line);) {
        if (rows.read(line, ++number) != RowVerdict::Read) continue;
        const double x = rows.value(0), y = rows.value(1), e = rows.value(2);
        // Numbers beyond any survey and any relief would overflow the triangulation.
        if (std::fabs(x) > MaxTopoCoordinate || std::fabs(y) > MaxTopoCoordinate) {
            rows.notes().shape.add("a coordinate lies beyond any survey (1e9 m)", number);
            continue;
        }
        if (std::fabs(e) > MaxTopoElevation) {
            rows.notes().shape.add("the elevation lies beyond any relief (1e6 m)", number);
            continue;
        }
        if (!seen.insert({x, y}).second) continue;
        read.push_back({x, y, -e, 0.0, 0});
    }
    removeStaleTemporaries(path);
    if (read.empty()) {
        error = "No topography points (lines of x y elevation) in " + path;
        if (rows.notes().shape.count() > 0) error += ". " + rows.notes().shape.note();
        return false;
    }
    if (notes) *notes = rows.notes().texts();
    points = std::move(read);
    return true;
}

std::string TopographyFileText(const MeshState& mesh) {
    std::string text;
    auto line = [&text](double x, double y, double elevation) {
        text += floatToTextExponent23(x);
        text += ' ';
        text += floatToTextExponent23(y);
        text += ' ';
        text += floatToTextExponent23(elevation);
        text += '\n';
    };
    if (mesh.TopoPoints.size() >= EnoughTopoPoints) {
        for (const float3d& p : mesh.TopoPoints) line(p.x, p.y, -p.z);
    } else {
        for (const datump& e : mesh.MeshElectrodes)
            if (e.z != NoValue) line(e.x, e.y, -e.z);
    }
    return text;
}

bool SaveTopographyFile(const std::string& path, const MeshState& mesh, std::string& error) {
    const std::string text = TopographyFileText(mesh);
    return writeFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end()), &error);
}

namespace {

/// `visit(x, y, z)` for each point of the check in order: the topography points when there are
/// enough of them, else the electrodes; none on a borehole survey. The one selection serves the
/// check's points and the heights its repairs go to.
template <class Mesh, class Visit>
void forEachCheckPoint(Mesh& mesh, Visit&& visit) {
    if (mesh.BoreholeSurvey) return;
    if (mesh.TopoPoints.size() >= EnoughTopoPoints) {
        for (auto& p : mesh.TopoPoints)
            if (p.z != NoValue) visit(p.x, p.y, p.z);
    } else {
        for (auto& e : mesh.MeshElectrodes)
            if (e.z != NoValue) visit(e.u, e.v, e.z);
    }
}

/// Sum w z / sum w over the other points j (w = 1 / d^2, d^2 > 0.01), leaving out `skip`-flagged
/// ones; false when no point qualifies. The plain sum of the definition, for the few points whose
/// decision the series' bound leaves open.
bool predict(const std::vector<SumPoint>& pts, std::size_t i, const std::vector<char>* skip, double& value) {
    double sum = 0.0, weights = 0.0;
    for (std::size_t j = 0; j < pts.size(); ++j) {
        if (j == i || (skip && (*skip)[j])) continue;
        const double dx = pts[i].x - pts[j].x, dy = pts[i].y - pts[j].y, d2 = dx * dx + dy * dy;
        if (d2 <= 0.01) continue;
        sum += pts[j].value / d2;
        weights += 1.0 / d2;
    }
    if (weights == 0.0) return false;
    value = sum / weights;
    return true;
}

/// The predictions of `places` from `points` (values relative to `shift`): for each place, the
/// inverse-squared-distance mean (points closer than 0.1 left out) and a bound on its error;
/// nothing where no point counts.
struct Prediction {
    bool any = false;
    double value = 0.0; ///< relative to the shift
    double bound = 0.0;
};

std::vector<Prediction> predictions(const std::vector<SumPoint>& points, const std::vector<SumPoint>& places,
                                    double relativeBound, LdlSolver* pool, StepProgress* progress) {
    InverseDistanceRule rule;
    rule.power = 2;
    rule.leaveOutWithin2 = 0.01;
    rule.relativeBound = relativeBound;
    const std::vector<InverseDistanceSum> sums = InverseDistanceSums(points, places, rule, pool, progress);
    std::vector<Prediction> out(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        const InverseDistanceSum& s = sums[i];
        if (!s.counted) continue;
        Prediction& p = out[i];
        p.any = true;
        p.value = s.weighted / s.weights;
        p.bound = MeanBound(s, p.value);
    }
    return out;
}

/// The check's decision bounds tighten until this few points are left open; past it the sums are
/// made again with far longer series.
constexpr std::size_t OpenPointsForPlainSums = 256;

} // namespace

std::vector<SumPoint> TopographyCheckPoints(const MeshState& mesh) {
    std::vector<SumPoint> pts;
    forEachCheckPoint(mesh, [&](double x, double y, double z) { pts.push_back({x, y, z}); });
    return pts;
}

TopographyOutliers FindTopographyOutliers(const std::vector<SumPoint>& points, LdlSolver* pool,
                                          StepProgress* progress) {
    TopographyOutliers found;
    const std::size_t n = points.size();
    if (n == 0) return found;
    // The sums carry the heights less the middle of their range: a flat ground gives no deviation
    // at all (its heights less themselves are exactly 0), and the series' bounds scale with the
    // relief instead of the height above sea level.
    double lowest = points[0].value, highest = lowest;
    for (const SumPoint& p : points) lowest = std::min(lowest, p.value), highest = std::max(highest, p.value);
    // Level ground: every prediction is the one height, no point deviates. (The series carry
    // the weights and the weighted heights together, and their rounding would otherwise leave
    // deviations of 1e-15 m to be measured against a mean deviation of the same size.)
    if (lowest == highest) return found;
    const double shift = lowest + (highest - lowest) / 2.0;
    std::vector<SumPoint> relative = points;
    for (SumPoint& p : relative) p.value -= shift;

    // Each deviation |p(i) - z(i)| within [low, high]; exact (low = high) once summed plainly.
    std::vector<double> low(n, -1.0), high(n, -1.0);
    std::vector<char> exact(n, 0);
    std::size_t predicted = 0;
    const auto takePredictions = [&](double relativeBound) {
        const std::vector<Prediction> pred = predictions(relative, relative, relativeBound, pool, progress);
        for (std::size_t i = 0; i < n; ++i) {
            if (!pred[i].any || exact[i]) continue;
            const double d = std::fabs(pred[i].value - relative[i].value);
            low[i] = std::max(0.0, d - pred[i].bound);
            high[i] = d + pred[i].bound;
        }
    };
    takePredictions(1e-7);
    for (std::size_t i = 0; i < n; ++i) predicted += high[i] >= 0.0;
    if (predicted == 0) return found;

    // Flag i when its deviation exceeds 6 m (m the mean deviation) for every m and deviation the
    // bounds allow; clear it when it cannot exceed; else it is open.
    std::vector<char> flagged(n, 0);
    std::vector<std::size_t> open;
    const auto decide = [&] {
        double lowSum = 0.0, highSum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            if (high[i] >= 0.0) lowSum += low[i], highSum += high[i];
        const double mLow = lowSum / static_cast<double>(predicted), mHigh = highSum / static_cast<double>(predicted);
        open.clear();
        for (std::size_t i = 0; i < n; ++i) {
            if (high[i] < 0.0) continue;
            if (low[i] > 6.0 * mHigh)
                flagged[i] = 1;
            else if (high[i] <= 6.0 * mLow)
                flagged[i] = 0;
            else
                open.push_back(i);
        }
        return (mLow + mHigh) / 2.0;
    };
    double m = decide();
    if (open.size() > OpenPointsForPlainSums) {
        takePredictions(1e-13);
        m = decide();
    }
    if (!open.empty()) {
        // Summed plainly, as the definition reads, each on its own task.
        const std::vector<std::size_t> plain = open;
        std::vector<double> value(plain.size(), 0.0);
        RunTasks(pool, static_cast<std::int32_t>(plain.size()), [&](std::int32_t t) {
            predict(points, plain[static_cast<std::size_t>(t)], nullptr, value[static_cast<std::size_t>(t)]);
        });
        StepCheckpoint(progress);
        for (std::size_t t = 0; t < plain.size(); ++t) {
            const std::size_t i = plain[t];
            low[i] = high[i] = std::fabs(value[t] - points[i].value);
            exact[i] = 1;
        }
        m = decide();
        // Left open now only by the mean's own bound (a deviation within a few parts in ten
        // million of the threshold): the mean's middle decides.
        for (const std::size_t i : open) flagged[i] = low[i] > 6.0 * m;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (flagged[i]) found.flagged.push_back(i);
    if (found.flagged.empty()) return found;

    // The repairs, all from the unflagged points only, so that a repaired point does not feed
    // the next one.
    std::vector<SumPoint> sources, targets;
    std::vector<std::size_t> targetIndex;
    for (std::size_t i = 0; i < n; ++i) {
        if (flagged[i]) {
            targets.push_back(relative[i]);
            targetIndex.push_back(i);
        } else {
            sources.push_back(relative[i]);
        }
    }
    const std::vector<Prediction> fix = predictions(sources, targets, 1e-11, pool, progress);
    std::vector<double> value(targets.size(), 0.0);
    std::vector<char> has(targets.size(), 0);
    RunTasks(pool, static_cast<std::int32_t>(targets.size()), [&](std::int32_t t) {
        const auto k = static_cast<std::size_t>(t);
        if (!fix[k].any) return;
        // A repair whose bound passes a billionth of the relief's scale is summed plainly.
        if (fix[k].bound <= 1e-9 * (1.0 + std::fabs(fix[k].value))) {
            value[k] = shift + fix[k].value;
            has[k] = 1;
            return;
        }
        has[k] = predict(points, targetIndex[k], &flagged, value[k]);
    });
    StepCheckpoint(progress);
    for (std::size_t k = 0; k < targets.size(); ++k)
        if (has[k]) found.fixes.push_back({targetIndex[k], value[k]});
    return found;
}

std::string TopographyFixQuestion(std::int32_t count) {
    return std::to_string(count) + " topography points seems wrong, fix them? ";
}

void ApplyTopographyFixes(MeshState& mesh, const TopographyOutliers& found) {
    std::vector<double*> z;
    forEachCheckPoint(mesh, [&](double, double, double& height) { z.push_back(&height); });
    for (const auto& [i, value] : found.fixes)
        if (i < z.size()) *z[i] = value;
}

std::int32_t CheckTopographyOutliers(MeshState& mesh, const std::function<bool(const std::string&)>& confirm,
                                     LdlSolver* pool, StepProgress* progress) {
    const TopographyOutliers found = FindTopographyOutliers(TopographyCheckPoints(mesh), pool, progress);
    if (found.flagged.empty()) return 0;
    if (!confirm || !confirm(TopographyFixQuestion(found.count()))) return 0;
    ApplyTopographyFixes(mesh, found);
    return static_cast<std::int32_t>(found.fixes.size());
}

void RemoveTopography(MeshState& mesh) {
    mesh.TopoPoints.clear();
    for (datump& e : mesh.MeshElectrodes) e.z = 0.0;
    for (TriVertex& v : mesh.TopoTriVertices) v.z = 0.0;
    mesh.KrigingPoints.clear();
}

arofcomplexM TopographyRequestPoints(const ararofcomplexM& grid) {
    arofcomplexM points;
    for (const auto& row : grid)
        for (const complex& p : row) points.push_back(p);
    return points;
}

aroffloat3dM TopographyFromElevations(const arofcomplexM& points, const arofdoubleM& elevations) {
    aroffloat3dM out;
    for (std::size_t k = 0; k < points.size() && k < elevations.size(); ++k)
        if (elevations[k] != NoValue) out.push_back({points[k].re, points[k].im, -elevations[k], 0.0, 0});
    return out;
}

arofcomplexM TopographyMapPoints(const MeshState& mesh) {
    arofcomplexM out;
    if (mesh.TopoPoints.size() >= EnoughTopoPoints) {
        for (const float3d& p : mesh.TopoPoints) out.push_back({p.x, p.y});
    } else {
        for (const datump& e : mesh.MeshElectrodes)
            if (e.z != NoValue) out.push_back({e.x, e.y});
    }
    return out;
}

ararofdoubleM TopoTextureCoordinates(const ararofdoubleM& values) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& row : values)
        for (double v : row) lo = std::min(lo, v), hi = std::max(hi, v);
    ararofdoubleM t = values;
    for (auto& row : t)
        for (double& v : row) v = hi == lo ? 0.5 : (hi - v) / (hi - lo);
    return t;
}

arofintM TopoColorTable(int entries) {
    arofintM table;
    InterpolateColors(entries - 1, {0x0000FF, 0xFFFFFF, 0xFF0000}, 2, table);
    return table;
}

} // namespace qv
