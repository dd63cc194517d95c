// Node lines of the "Regular" and "General" mesh types: one sorted list of positions per mesh
// axis, every node the crossing of one u line and one v line.

#include "core/number_text.h"
#include "mesh/mesh_correction.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_3d.h"
#include "mesh/mesh_settings.h"
#include "mesh/mesh_ui.h"
#include "mesh/xy_mesh_build.h"
#include "mesh/xy_mesh_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace qv {

void RefineNodeLines(arofdoubleM& P, double ratio) {
    const std::size_t lastOnEntry = P.empty() ? 0 : P.size() - 1;
    while (P.size() >= 3 && P.size() - 1 <= 1.5 * lastOnEntry) {
        arofdoubleM g(P.size() - 1);
        for (std::size_t k = 0; k + 1 < P.size(); ++k)
            g[k] = std::fabs(P[k + 1] - P[k]);
        const std::size_t last = g.size() - 1;
        auto reference = [&](std::size_t k) {
            if (k == 0)
                return g[1];
            if (k == last)
                return g[last - 1];
            return std::min(g[k - 1], g[k + 1]);
        };
        std::size_t pick = 0;
        bool found = false;
        for (std::size_t k = 0; k <= last; ++k)
            if (g[k] > ratio * reference(k) && (!found || g[k] > g[pick])) {
                pick = k;
                found = true;
            }
        if (!found)
            return;
        double c = 0.0;
        if (pick == 0)
            c = std::nearbyint(g[0] / g[1] / ratio);
        else if (pick == last)
            c = std::nearbyint(g[last] / g[last - 1] / ratio);
        else {
            const double lo = std::min(g[pick - 1], g[pick + 1]), hi = std::max(g[pick - 1], g[pick + 1]);
            c = std::nearbyint((g[pick] / lo + g[pick] / hi) / ratio / 2.0);
        }
        const int inserted = static_cast<int>(std::clamp(c, 1.0, 3.0));
        // Weights grade the new pieces from the left neighbour's size toward the right one's.
        arofdoubleM s(inserted + 1);
        for (int m = 1; m <= inserted + 1; ++m)
            s[m - 1] = pick == 0      ? g[1]
                       : pick == last ? g[last - 1]
                                      : g[pick - 1] + m / (inserted + 2.0) * (g[pick + 1] - g[pick - 1]);
        double sum = 0.0;
        for (double v : s)
            sum += v;
        arofdoubleM gaps;
        for (std::size_t k = 0; k <= last; ++k) {
            if (k != pick) {
                gaps.push_back(g[k]);
                continue;
            }
            for (double v : s)
                gaps.push_back(g[k] * v / sum);
        }
        arofdoubleM rebuilt{P[0]};
        for (double gap : gaps)
            rebuilt.push_back(rebuilt.back() + gap);
        P.swap(rebuilt);
    }
}

void MergeNodeLines(arofdoubleM& P, double tolerance) {
    const std::size_t n = P.size();
    if (n < 3 || !(tolerance > 0.0))
        return;
    arofdoubleM merged;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && P[j] - P[i] < tolerance)
            ++j;
        // The middle of the run keeps its lines within half the tolerance, and the next run starts
        // a tolerance beyond this one's first line: two merged lines stay half a tolerance apart.
        const bool first = i == 0, last = j == n;
        if (first)
            merged.push_back(P[0]);
        if (last)
            merged.push_back(P[n - 1]);
        if (!first && !last)
            merged.push_back((P[i] + P[j - 1]) / 2);
        i = j;
    }
    P.swap(merged);
}

double NodeLineTolerance(double extent) { return 1e-4 * extent; }

namespace {

/// Border lines beyond both ends of `P` (two lines at least).
void addBorderLines(arofdoubleM& P) {
    const std::size_t last = P.size() - 1;
    const double before = P[0] - 1.2 * std::fabs(P[1] - P[0]);
    const double after = P[last] + 1.2 * std::fabs(P[last] - P[last - 1]);
    P.insert(P.begin(), before);
    P.push_back(after);
}

/// Positions of one axis; `alongU` selects u, NU, the u range and `nodeU`.
arofdoubleM axisPositions(XYBuild& b, bool alongU) {
    MeshSettings& s = b.settings;
    std::int32_t& n = alongU ? b.NU : b.NV;
    const double lo = alongU ? b.uMin : b.vMin;
    const double hi = alongU ? b.uMax : b.vMax;
    const double step = std::max(1e-4, (hi - lo) / n);
    auto coordinate = [&](const datump& e) { return alongU ? e.u : e.v; };
    auto node = [&](datump& e) -> std::int32_t& { return alongU ? e.nodeU : e.nodeV; };
    for (datump& e : b.mesh.MeshElectrodes)
        node(e) = static_cast<std::int32_t>(std::nearbyint((coordinate(e) - lo) / step));
    arofdoubleM F(n + 1);
    for (std::int32_t k = 0; k <= n; ++k)
        F[k] = lo + k * step;
    arofdoubleM P = F;
    const bool automatic = s.DivideType == dividetype::Automatic;
    // The count and extra-division boxes of this axis by the window's X/Y mapping.
    const bool isX = alongU == b.uIsX;
    if (automatic) {
        std::int32_t c = n + 1;
        arofdoubleM R = PlaceAxisNodes(b.mesh.MeshElectrodes, alongU, c);
        if (c > static_cast<std::int32_t>(R.size()))
            R = PlaceAxisNodes(b.mesh.MeshElectrodes, alongU, static_cast<std::int32_t>(R.size()));
        if (s.InsertExtraNodes)
            RefineNodeLines(R, 2.0);
        n = static_cast<std::int32_t>(R.size()) - 1;
        (isX ? s.DivisionsX : s.DivisionsY) = std::clamp(n, 2, 500);
        if (!R.empty())
            P = R;
        const std::int32_t k = isX ? s.ExtraDivisionsX : s.ExtraDivisionsY;
        if (k > 0 && !P.empty()) {
            arofdoubleM split{P[0]};
            for (std::size_t j = 0; j + 1 < P.size(); ++j)
                for (std::int32_t t = 1; t <= k + 1; ++t)
                    split.push_back(P[j] + (P[j + 1] - P[j]) * t / (k + 1));
            P.swap(split);
        }
    } else {
        // Each electrode belongs to its nearest uniform position; a midpoint goes to the lower one.
        for (datump& e : b.mesh.MeshElectrodes) {
            const double c = coordinate(e);
            std::int32_t k = 0;
            if (n >= 1 && c >= (F[n - 1] + F[n]) / 2)
                k = n;
            else
                for (std::int32_t t = 1; t < n; ++t)
                    if ((F[t - 1] + F[t]) / 2 <= c && c <= (F[t] + F[t + 1]) / 2) {
                        k = t;
                        break;
                    }
            if (n >= 1 && c <= (F[0] + F[1]) / 2)
                k = 0;
            node(e) = k;
        }
    }
    addBorderLines(P);
    return P;
}

/// The width of the inner node interval of `P` (ascending, a border line at each end, at least
/// four lines) that holds `c`; a coordinate on a line counts with the interval below it.
double cellWidth(const arofdoubleM& P, double c) {
    const auto top = std::lower_bound(P.begin() + 2, P.end() - 2, c);
    return *top - *(top - 1);
}

/// The electrodes' own coordinates along one axis (the auxiliary ones left out), ascending.
arofdoubleM electrodeCoordinates(const XYBuild& b, bool alongU) {
    arofdoubleM c;
    for (std::size_t k = 0; k < b.savedElectrodes && k < b.mesh.MeshElectrodes.size(); ++k)
        c.push_back(alongU ? b.mesh.MeshElectrodes[k].u : b.mesh.MeshElectrodes[k].v);
    std::sort(c.begin(), c.end());
    return c;
}

/// The typical electrode spacing: the median over the electrodes of the plan distance to the
/// nearest other electrode farther than `tolerance` (nearer ones share its node lines); 0 when no
/// two positions are that far apart.
double typicalSpacing(const XYBuild& b, double tolerance) {
    std::vector<complex> p;
    for (std::size_t k = 0; k < b.savedElectrodes && k < b.mesh.MeshElectrodes.size(); ++k)
        p.push_back({b.mesh.MeshElectrodes[k].u, b.mesh.MeshElectrodes[k].v});
    std::sort(p.begin(), p.end(), [](const complex& a, const complex& c) { return a.re < c.re; });
    arofdoubleM nearest;
    for (std::size_t i = 0; i < p.size(); ++i) {
        double best = HUGE_VAL;
        // Sorted along u, the search on either side ends where the u gap alone exceeds the best.
        for (std::size_t j = i + 1; j < p.size() && p[j].re - p[i].re < best; ++j)
            if (const double d = std::hypot(p[j].re - p[i].re, p[j].im - p[i].im); d > tolerance)
                best = std::min(best, d);
        for (std::size_t j = i; j-- > 0 && p[i].re - p[j].re < best;)
            if (const double d = std::hypot(p[j].re - p[i].re, p[j].im - p[i].im); d > tolerance)
                best = std::min(best, d);
        if (std::isfinite(best))
            nearest.push_back(best);
    }
    if (nearest.empty())
        return 0.0;
    const auto middle = nearest.begin() + static_cast<std::ptrdiff_t>(nearest.size() / 2);
    std::nth_element(nearest.begin(), middle, nearest.end());
    return *middle;
}

/// True when a node interval of `P` longer than four electrode spacings holds two electrodes
/// (coordinates `c`, ascending) that lie off its lines and apart from each other by half a spacing:
/// the interpolation between the lines gives both the same response.
bool unresolvedElectrodes(const arofdoubleM& P, const arofdoubleM& c, double spacing) {
    const double off = spacing / 4;
    std::size_t e = 0;
    for (std::size_t k = 0; k + 1 < P.size(); ++k) {
        while (e < c.size() && c[e] <= P[k] + off)
            ++e;
        const std::size_t first = e;
        while (e < c.size() && c[e] < P[k + 1] - off)
            ++e;
        if (P[k + 1] - P[k] > 4.0 * spacing && e > first && c[e - 1] - c[first] > spacing / 2)
            return true;
    }
    return false;
}

/// Node positions that follow the electrodes: one line per group of electrode coordinates closer
/// than half the spacing (or the merge tolerance, when that is more), the groups a spacing or two
/// apart divided into steps of the spacing over (`extra` + 1), and wider gaps filled with steps
/// growing by half from that size at both ends.
arofdoubleM gradedPositions(const arofdoubleM& c, double spacing, std::int32_t extra, double tolerance) {
    const double together = std::max(spacing / 2, tolerance);
    arofdoubleM lines;
    for (std::size_t i = 0; i < c.size();) {
        std::size_t j = i + 1;
        double sum = c[i];
        while (j < c.size() && c[j] - c[j - 1] < together)
            sum += c[j++];
        // The outermost groups keep their outermost electrode on the border line: a line at the
        // group's middle would leave it outside the model cells.
        if (i == 0)
            lines.push_back(c[0]);
        else if (j == c.size())
            lines.push_back(c[j - 1]);
        else
            lines.push_back(sum / static_cast<double>(j - i));
        i = j;
    }
    const double base = spacing / (std::max(extra, 0) + 1);
    constexpr double growth = 1.5;
    arofdoubleM P{lines[0]};
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const double a = lines[k - 1], gap = lines[k] - a;
        if (gap <= 2.0 * spacing) {
            const double parts = std::max(1.0, std::nearbyint(gap / base));
            for (double t = 1; t < parts; ++t)
                P.push_back(a + gap * t / parts);
        } else {
            // The fewest steps from both ends whose sum reaches the gap, shrunk to fit it.
            arofdoubleM steps;
            double total = 0.0, step = base;
            while (total < gap) {
                step *= growth;
                steps.push_back(step);
                total += 2.0 * step;
            }
            const double scale = gap / total;
            double at = a;
            for (double h : steps)
                P.push_back(at += h * scale);
            for (std::size_t m = steps.size(); m-- > 1;)
                P.push_back(at += steps[m] * scale);
        }
        P.push_back(lines[k]);
    }
    return P;
}

/// Graded positions that follow the electrodes along one axis, replacing `P`, with the border
/// lines added as for the placed ones; the electrodes' node indices and the axis's division count
/// (and its box) follow.
void regradeAxis(XYBuild& b, bool alongU, arofdoubleM& P, double spacing, double tolerance) {
    const arofdoubleM c = electrodeCoordinates(b, alongU);
    if (c.size() < 2)
        return;
    MeshSettings& s = b.settings;
    const bool isX = alongU == b.uIsX;
    arofdoubleM graded = gradedPositions(c, spacing, isX ? s.ExtraDivisionsX : s.ExtraDivisionsY, tolerance);
    if (graded.size() < 2)
        return;
    for (std::size_t k = 0; k < b.savedElectrodes && k < b.mesh.MeshElectrodes.size(); ++k) {
        datump& e = b.mesh.MeshElectrodes[k];
        const double coordinate = alongU ? e.u : e.v;
        const auto top = std::lower_bound(graded.begin(), graded.end(), coordinate);
        std::size_t index = static_cast<std::size_t>(top - graded.begin());
        if (index == graded.size() || (index > 0 && coordinate - graded[index - 1] < *top - coordinate))
            --index;
        (alongU ? e.nodeU : e.nodeV) = static_cast<std::int32_t>(index);
    }
    (alongU ? b.NU : b.NV) = static_cast<std::int32_t>(graded.size()) - 1;
    (isX ? s.DivisionsX : s.DivisionsY) = std::clamp(static_cast<std::int32_t>(graded.size()) - 1, 2, 500);
    addBorderLines(graded);
    P.swap(graded);
}

/// The electrode cell that is longest for its width.
struct ElectrodeCell {
    double aspect = 0.0, du = 0.0, dv = 0.0;
    std::int32_t electrode = 0;
};

ElectrodeCell worstElectrodeCell(const XYBuild& b, const arofdoubleM& Pu, const arofdoubleM& Pv) {
    ElectrodeCell worst;
    if (Pu.size() < 4 || Pv.size() < 4)
        return worst;
    for (std::size_t k = 0; k < b.savedElectrodes && k < b.mesh.MeshElectrodes.size(); ++k) {
        const datump& e = b.mesh.MeshElectrodes[k];
        const double wu = cellWidth(Pu, e.u), wv = cellWidth(Pv, e.v);
        const double aspect = std::max(wu, wv) / std::min(wu, wv);
        if (aspect > worst.aspect)
            worst = {aspect, wu, wv, e.electrodeIndex};
    }
    return worst;
}

/// Refuses node lines that leave an electrode in a cell far longer one way than the other: the
/// electrodes across the long side share its nodes and the forward response there is lost. This
/// happens when a few electrodes lie far from the others, so that the division count is spread
/// over the whole distance.
void checkElectrodeCells(const XYBuild& b, const arofdoubleM& Pu, const arofdoubleM& Pv) {
    const ElectrodeCell worst = worstElectrodeCell(b, Pu, Pv);
    if (!(worst.aspect > MaxElectrodeCellAspect) || b.settings.KeepLongElectrodeCells)
        return;
    const bool longU = worst.du > worst.dv;
    const bool longIsX = longU == b.uIsX;
    const std::int32_t divisions = longU ? b.NU : b.NV;
    throw ElectrodeCellError("The mesh would hold electrode " + std::to_string(worst.electrode + 1) + " in a cell of " +
                    FloatToTextGeneral(std::min(worst.du, worst.dv), 4) + " m by " +
                    FloatToTextGeneral(std::max(worst.du, worst.dv), 4) + " m, too long along its " +
                    (longIsX ? "X" : "Y") +
                    " axis for a forward calculation: the electrodes lie too unevenly along that axis for its " +
                    std::to_string(divisions) + (divisions == 1 ? " division" : " divisions") +
                    ". Give that axis more divisions (\"Div number\"), or leave electrodes far from the "
                    "others out of the survey.");
}

/// With "Automatic" divide, an axis whose node lines leave electrodes unresolved, or give an
/// electrode a cell far longer along it than across, takes graded positions that follow the
/// electrodes instead (a few electrodes far from the others spread the division count over the
/// whole distance).
void gradeWhereElectrodesAreLost(XYBuild& b, arofdoubleM& Pu, arofdoubleM& Pv, double tolerance) {
    const double spacing = typicalSpacing(b, tolerance);
    if (!(spacing > 0.0))
        return;
    bool graded[2] = {false, false};
    for (const bool alongU : {true, false}) {
        arofdoubleM& P = alongU ? Pu : Pv;
        if (unresolvedElectrodes(P, electrodeCoordinates(b, alongU), spacing)) {
            regradeAxis(b, alongU, P, spacing, tolerance);
            graded[alongU ? 0 : 1] = true;
        }
    }
    const ElectrodeCell worst = worstElectrodeCell(b, Pu, Pv);
    const bool longU = worst.du > worst.dv;
    if (worst.aspect > MaxElectrodeCellAspect && !graded[longU ? 0 : 1])
        regradeAxis(b, longU, longU ? Pu : Pv, spacing, tolerance);
}

/// The index of the line of `P` (ascending) nearest to `c`; the lower one of two equally near.
std::int32_t nearestLine(const arofdoubleM& P, double c) {
    const auto top = std::lower_bound(P.begin(), P.end(), c);
    std::size_t k = static_cast<std::size_t>(top - P.begin());
    if (k == P.size() || (k > 0 && c - P[k - 1] <= *top - c))
        --k;
    return static_cast<std::int32_t>(k);
}

/// The node counts (window X, window Y, levels) of the padded mesh on inner lines `Pu`, `Pv`, with
/// `padding` the shape of the padded mesh on an empty grid.
std::array<std::size_t, 3> paddedShape(const XYBuild& b, const std::array<std::size_t, 3>& padding,
                                       const arofdoubleM& Pu, const arofdoubleM& Pv) {
    // Two border lines per axis, one line fewer for the cell centres of "Secondary".
    const std::size_t less = b.settings.SecondaryScheme ? 1 : 0;
    const std::size_t nu = Pu.size() + 2 - less, nv = Pv.size() + 2 - less;
    return {padding[0] + (b.uIsX ? nu : nv), padding[1] + (b.uIsX ? nv : nu), padding[2]};
}

std::int64_t nodeCount(const std::array<std::size_t, 3>& shape) {
    return static_cast<std::int64_t>(shape[0]) * static_cast<std::int64_t>(shape[1]) *
           static_cast<std::int64_t>(shape[2]);
}

/// A count with its thousands separated by commas (30,489,669).
std::string groupedCount(std::int64_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t k = digits.size(); k > 3 && digits[k - 4] != '-'; k -= 3)
        digits.insert(k - 3, ",");
    return digits;
}

std::string shapeText(const std::array<std::size_t, 3>& shape) {
    return groupedCount(nodeCount(shape)) + " nodes (" + std::to_string(shape[0]) + " x " +
           std::to_string(shape[1]) + " x " + std::to_string(shape[2]) + ")";
}

/// The question of the coarser mesh: both node counts and what the coarser one merges.
std::string coarserMeshQuestion(const std::array<std::size_t, 3>& fine, const std::array<std::size_t, 3>& coarse,
                                double tolerance, std::int64_t limit) {
    return "The automatic mesh has " + shapeText(fine) + ", more than the " + groupedCount(limit) +
           " an automatic mesh is built with: building it takes long and a calculation on it needs much "
           "memory. A coarser mesh, with node lines closer than " + FloatToTextGeneral(tolerance, 3) +
           " m merged into one, has " + shapeText(coarse) + ". Use the coarser mesh? (No keeps the fine one.)";
}

/// The automatic lines `Pu`, `Pv` (border lines included) with lines closer than the merge
/// tolerance merged. When the padded mesh on them holds more nodes than the limit, the user is
/// offered the lines merged at the smallest tolerance that keeps it within the limit. Then every
/// electrode's `nodeU`, `nodeV` name its nearest inner line, and the division counts follow.
void fitAutomaticLines(XYBuild& b, arofdoubleM& Pu, arofdoubleM& Pv, double tolerance) {
    if (Pu.size() < 4 || Pv.size() < 4)
        return;
    auto inner = [](const arofdoubleM& P) { return arofdoubleM(P.begin() + 1, P.end() - 1); };
    arofdoubleM u = inner(Pu), v = inner(Pv);
    MergeNodeLines(u, tolerance);
    MergeNodeLines(v, tolerance);
    const std::int64_t limit = b.settings.AutomaticNodeLimit;
    const std::array<std::size_t, 3> padding = PaddedMeshShape(b.mesh, b.settings, 0, 0);
    const std::array<std::size_t, 3> fine = paddedShape(b, padding, u, v);
    if (nodeCount(fine) > limit) {
        auto mergedAt = [&](double t, arofdoubleM& mu, arofdoubleM& mv) {
            mu = u;
            mv = v;
            MergeNodeLines(mu, t);
            MergeNodeLines(mv, t);
            return paddedShape(b, padding, mu, mv);
        };
        // Merged at the whole extent an axis keeps its two end lines; between, the node count
        // falls as the tolerance grows, and the smallest tolerance within the limit is bisected.
        const double widest = std::max(u.back() - u.front(), v.back() - v.front());
        arofdoubleM mu, mv;
        double lo = tolerance, hi = std::max(tolerance, widest / 1024);
        while (hi < widest && nodeCount(mergedAt(hi, mu, mv)) > limit) {
            lo = hi;
            hi *= 2;
        }
        hi = std::min(hi, widest);
        for (int step = 0; step < 40 && hi - lo > 1e-3 * lo; ++step) {
            const double mid = (lo + hi) / 2;
            (nodeCount(mergedAt(mid, mu, mv)) > limit ? lo : hi) = mid;
        }
        // Rounded up to the three digits the question shows, so that it names the tolerance used;
        // a larger tolerance merges as many lines or more.
        const double unit = std::pow(10.0, std::floor(std::log10(hi)) - 2);
        hi = std::ceil(hi / unit - 1e-9) * unit;
        const std::array<std::size_t, 3> coarse = mergedAt(hi, mu, mv);
        if (nodeCount(coarse) < nodeCount(fine) && b.ui &&
            b.ui->ConfirmCoarserMesh(coarserMeshQuestion(fine, coarse, hi, limit))) {
            u.swap(mu);
            v.swap(mv);
        }
    }
    for (datump& e : b.mesh.MeshElectrodes) {
        e.nodeU = nearestLine(u, e.u);
        e.nodeV = nearestLine(v, e.v);
    }
    b.NU = static_cast<std::int32_t>(u.size()) - 1;
    b.NV = static_cast<std::int32_t>(v.size()) - 1;
    MeshSettings& s = b.settings;
    (b.uIsX ? s.DivisionsX : s.DivisionsY) = std::clamp(b.NU, 2, 500);
    (b.uIsX ? s.DivisionsY : s.DivisionsX) = std::clamp(b.NV, 2, 500);
    Pu.swap(u);
    Pv.swap(v);
    addBorderLines(Pu);
    addBorderLines(Pv);
}

} // namespace

void RegularGeneralNodeLines(XYBuild& b, bool general) {
    arofdoubleM Pu = axisPositions(b, true);
    arofdoubleM Pv = axisPositions(b, false);
    if (b.settings.DivideType == dividetype::Automatic) {
        const double tolerance = NodeLineTolerance(std::max(b.uMax - b.uMin, b.vMax - b.vMin));
        gradeWhereElectrodesAreLost(b, Pu, Pv, tolerance);
        fitAutomaticLines(b, Pu, Pv, tolerance);
    }
    checkElectrodeCells(b, Pu, Pv);
    const ararofdoubleM inverse = backTransform(b);
    ararofcomplexM& grid = b.mesh.XYGrid;
    grid.assign(Pu.size(), arofcomplexM(Pv.size()));
    for (std::size_t i = 0; i < Pu.size(); ++i)
        for (std::size_t j = 0; j < Pv.size(); ++j)
            grid[i][j] = general ? mapBack(inverse, Pu[i], Pv[j]) : complex{Pu[i], Pv[j]};
    if (!general) {
        // The correction compares the frame grid with the electrodes' frame positions, so it runs
        // before those are set back to x, y.
        CorrectMesh(b.mesh, grid, 0);
        for (auto& row : grid)
            for (complex& p : row)
                p = mapBack(inverse, p.re, p.im);
    }
    finishElectrodes(b);
}

} // namespace qv
