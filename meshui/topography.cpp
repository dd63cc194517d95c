#include "meshui/topography.h"

#include "charts/text_file.h"
#include "common/atomic_file.h"
#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace qv {

bool ReadTopographyFile(const std::string& path, aroffloat3dM& points, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (const std::string why = readBoundedFile(path, bytes, MaxTopographyFileBytes); !why.empty()) {
        error = "Cannot read " + path + ": " + why + ".";
        return false;
    }
    aroffloat3dM read;
    std::set<std::pair<double, double>> seen; // the first point at an (x, y) wins
    arofdoubleM numbers;
    forEachTextLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), [&](std::string_view line) {
        ParseDoubles(line, 0, numbers);
        if (numbers.size() < 3) return;
        const double x = numbers[0], y = numbers[1], e = numbers[2];
        // Damaged numbers (not finite, or beyond any survey and any relief) would overflow the
        // triangulation.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(e)) return;
        if (std::fabs(x) > MaxTopoCoordinate || std::fabs(y) > MaxTopoCoordinate || std::fabs(e) > MaxTopoElevation)
            return;
        if (!seen.insert({x, y}).second) return;
        read.push_back({x, y, -e, 0.0, 0});
    });
    removeStaleTemporaries(path);
    if (read.empty()) {
        error = "No topography points (lines of x y elevation) in " + path;
        return false;
    }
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

struct CheckPoint {
    double x, y;
    double* z; // the point's z in the mesh state
};

/// Sum w z / sum w over the other points j (w = 1 / d^2, d^2 > 0.01), leaving out `skip`-flagged
/// ones; false when no point qualifies.
bool predict(const std::vector<CheckPoint>& pts, std::size_t i, const std::vector<bool>* skip, double& value) {
    double sum = 0.0, weights = 0.0;
    for (std::size_t j = 0; j < pts.size(); ++j) {
        if (j == i || (skip && (*skip)[j])) continue;
        const double dx = pts[i].x - pts[j].x, dy = pts[i].y - pts[j].y, d2 = dx * dx + dy * dy;
        if (d2 <= 0.01) continue;
        sum += *pts[j].z / d2;
        weights += 1.0 / d2;
    }
    if (weights == 0.0) return false;
    value = sum / weights;
    return true;
}

} // namespace

std::int32_t CheckTopographyOutliers(MeshState& mesh, const std::function<bool(const std::string&)>& confirm) {
    if (mesh.BoreholeSurvey) return 0;
    std::vector<CheckPoint> pts;
    if (mesh.TopoPoints.size() >= EnoughTopoPoints) {
        for (float3d& p : mesh.TopoPoints)
            if (p.z != NoValue) pts.push_back({p.x, p.y, &p.z});
    } else {
        for (datump& e : mesh.MeshElectrodes)
            if (e.z != NoValue) pts.push_back({e.u, e.v, &e.z});
    }
    const std::size_t n = pts.size();
    std::vector<double> deviation(n, -1.0);
    double total = 0.0;
    std::size_t predicted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double p;
        if (!predict(pts, i, nullptr, p)) continue;
        deviation[i] = std::fabs(p - *pts[i].z);
        total += deviation[i];
        ++predicted;
    }
    if (predicted == 0) return 0;
    const double m = total / static_cast<double>(predicted);
    std::vector<bool> flagged(n, false);
    std::int32_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (deviation[i] >= 0.0 && deviation[i] > 6.0 * m) {
            flagged[i] = true;
            ++count;
        }
    if (count == 0) return 0;
    if (!confirm || !confirm(std::to_string(count) + " topography points seems wrong, fix them? ")) return 0;
    // All predictions first, from the unflagged points only, so that a repaired point does not
    // feed the next one.
    std::vector<std::pair<std::size_t, double>> fixes;
    for (std::size_t i = 0; i < n; ++i) {
        double p;
        if (flagged[i] && predict(pts, i, &flagged, p)) fixes.push_back({i, p});
    }
    for (const auto& [i, p] : fixes) *pts[i].z = p;
    return static_cast<std::int32_t>(fixes.size());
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
