#include "survey/array_designer.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace qv {

namespace {

constexpr double ValueTolerance = 1e-7;

/// One admissible geometry of the level table, A at index 0; -1 for an absent electrode.
struct Geometry {
    double A = 0.0, B = -1.0, M = -1.0, N = -1.0;
    double level = 0.0;
    double key = 0.0;
    std::int32_t step = 1;
};

bool inDipoleList(const DesignerState& s, int v) { return IndexOfValue(s.dipoles, v) >= 0; }

/// Every admissible geometry of `array` in the order of the loops; all electrodes lie below n.
void forEachGeometry(const DesignerState& s, ArrayKind array, int subArray, const std::function<void(const Geometry&)>& f) {
    const int n = s.electrodeCount;
    switch (array) {
    case ArrayKind::PolePole:
        for (int w = 1; w < n; ++w) f({0, -1, double(w), -1, w / 2.0, 0.0, 1});
        return;
    case ArrayKind::PoleDipole:
        for (int v = 1; v < n; ++v)
            for (int c = 1; c < n; ++c)
                if (inDipoleList(s, v) && v <= c && c + v < n) f({0, -1, double(c), double(c + v), c + v / 2.0, double(v), v});
        return;
    case ArrayKind::DipoleDipole:
        for (int v = 1; v < n; ++v)
            for (int sep = 1; sep < n; ++sep)
                if (inDipoleList(s, v) && v <= sep && sep + 2 * v < n)
                    f({0, double(v), double(sep + v), double(sep + 2 * v), double(sep + v), double(v), v});
        return;
    case ArrayKind::Wenner:
        for (int v = 1; 3 * v < n; ++v) {
            Geometry g{0, 3.0 * v, double(v), 2.0 * v, 1.5 * v, 1.0, 1};
            if (subArray == subarray::Beta) g = {0, double(v), 2.0 * v, 3.0 * v, 1.5 * v, 1.0, 1};
            if (subArray == subarray::Gamma) g = {0, 2.0 * v, double(v), 3.0 * v, 1.5 * v, 1.0, 1};
            f(g);
        }
        return;
    case ArrayKind::Schlumberger:
        for (int v = 1; v < n; ++v)
            for (int w = 1; w < n; ++w)
                if (inDipoleList(s, v) && 3 * v <= v + 2 * w && v + 2 * w < n)
                    f({0, double(v + 2 * w), double(w), double(w + v), (v + 2 * w) / 2.0, double(v), v});
        return;
    case ArrayKind::Gradient:
        for (int v = 1; v < n; ++v) {
            const int b = 10 * v;
            if (!inDipoleList(s, v) || b >= n) continue;
            for (int m = 1; m < n; ++m) {
                const int nn = m + v;
                if (nn >= n || m == b || nn == b) continue;
                const bool inside = m < b && nn < b;
                const bool outside = m > b && nn > b;
                if (!inside && !(outside && subArray == subarray::GradientOutside)) continue;
                const double c = m + v / 2.0;
                const double d = std::min(std::abs(c), std::abs(b - c));
                if (v < d) f({0, double(b), double(m), double(nn), d, double(v), v});
            }
        }
        return;
    }
}

/// The four electrodes of `q`, absent ones as -infinity so that a present electrode moved to -1
/// never matches them.
std::array<double, 4> electrodeKey(const Quadrupole& q, double shift) {
    std::array<double, 4> key;
    for (int e = 0; e < 4; ++e) key[e] = q[e] >= 0 ? q[e] - shift : -std::numeric_limits<double>::infinity();
    return key;
}
constexpr int White = 0xFFFFFF;
constexpr int Silver = 0xC0C0C0;

/// `count` colours from white to silver, evenly.
arofintM whiteToSilver(int count) {
    arofintM ramp;
    for (int k = 0; k < count; ++k) {
        const double t = count > 1 ? double(k) / (count - 1) : 0.0;
        auto channel = [&](int shift) {
            const int a = (White >> shift) & 0xFF, b = (Silver >> shift) & 0xFF;
            return static_cast<int>(std::lround(a + (b - a) * t)) << shift;
        };
        ramp.push_back(channel(16) | channel(8) | channel(0));
    }
    return ramp;
}

void buildStripes(DesignerState& s) {
    s.stripes.clear();
    const std::size_t columns = s.levels.empty() ? 0 : s.levels[0].cells.size();
    for (std::size_t j = 0; j < columns; ++j) {
        spstr st;
        st.firstRow = static_cast<std::int32_t>(s.levels.size());
        for (std::size_t i = 0; i < s.levels.size(); ++i)
            if (s.levels[i].cells[j].exists) {
                st.firstRow = static_cast<std::int32_t>(i);
                break;
            }
        const int d = j < s.dipoles.size() ? std::max(1, static_cast<int>(roundHalfEven(s.dipoles[j]))) : 1;
        st.ramp = whiteToSilver(d + 1);
        s.stripes.push_back(std::move(st));
    }
}

/// One generation pass: `n` placements starting at `start`, moving every present electrode by
/// `move` each time; placements with every present electrode on the cable are appended.
void generatePass(DesignerState& s, std::array<double, 4> start, std::array<bool, 4> present, double move, int row,
                  int column) {
    levelcell& cell = s.levels[row].cells[column];
    const double last = s.electrodeCount - 1;
    for (int k = 0; k < s.electrodeCount; ++k) {
        bool onCable = true;
        for (int e = 0; e < 4; ++e)
            if (present[e] && (start[e] < 0.0 || start[e] > last)) onCable = false;
        if (onCable) {
            Quadrupole q;
            for (int e = 0; e < 4; ++e) q[e] = present[e] ? start[e] : -1.0;
            q[quad::Level] = row;
            q[quad::Cell] = column;
            s.quadrupoles.push_back(q);
            ++cell.count;
        }
        for (int e = 0; e < 4; ++e)
            if (present[e]) start[e] += move;
    }
}

void generateCell(DesignerState& s, ArrayKind array, int subArray, int row, int column) {
    const double L = s.levels[row].value;
    const double D = s.levels[row].cells[column].key;
    const double step = s.levels[row].cells[column].step;
    const double last = s.electrodeCount - 1;
    constexpr std::array<bool, 4> Pole{true, false, true, false};      // A, M
    constexpr std::array<bool, 4> PoleDipole{true, false, true, true}; // A, M, N
    constexpr std::array<bool, 4> All{true, true, true, true};
    auto pass = [&](std::array<double, 4> start, std::array<bool, 4> present, double direction) {
        generatePass(s, start, present, direction * step, row, column);
    };
    const bool forward = subArray == subarray::Forward || subArray == subarray::Both;
    const bool reverse = subArray == subarray::Reverse || subArray == subarray::Both;
    switch (array) {
    case ArrayKind::PolePole:
        if (forward) pass({0, -1, 2 * L, -1}, Pole, 1);
        if (reverse) pass({last, -1, last - 2 * L, -1}, Pole, -1);
        return;
    case ArrayKind::PoleDipole:
        if (forward) pass({0, -1, L - D / 2, L + D / 2}, PoleDipole, 1);
        if (reverse) pass({last, -1, last - (L - D / 2), last - (L + D / 2)}, PoleDipole, -1);
        return;
    case ArrayKind::DipoleDipole:
        if (forward) pass({0, D, L, L + D}, All, 1);
        if (reverse) pass({last, last - D, last - L, last - D - L}, All, -1);
        return;
    case ArrayKind::Wenner:
        if (subArray == subarray::Beta)
            pass({0, 2 * L / 3, 4 * L / 3, 2 * L}, All, 1);
        else if (subArray == subarray::Gamma)
            pass({0, 4 * L / 3, 2 * L / 3, 2 * L}, All, 1);
        else
            pass({0, 2 * L, 2 * L / 3, 4 * L / 3}, All, 1);
        return;
    case ArrayKind::Schlumberger:
        pass({0, 2 * L, L - D / 2, L + D / 2}, All, 1);
        return;
    case ArrayKind::Gradient: {
        const double b = 10 * D;
        // Inside AB a placement belongs to the level of its nearer current electrode; a level
        // beyond the middle (only the outer placements make one) would repeat another level's
        // placement, and the middle one is the same from both ends: each is generated once.
        if (L <= 5 * D) pass({0, b, L - D / 2, L + D / 2}, All, 1);
        if (L < 5 * D) pass({0, b, b - L - D / 2, b - L + D / 2}, All, 1);
        if (subArray == subarray::GradientOutside) {
            // Placements that start off the cable enter it as the pass moves right.
            pass({0, b, -L - D / 2, D / 2 - L}, All, 1);
            pass({0, b, b + L - D / 2, b + L + D / 2}, All, 1);
        }
        return;
    }
    }
}

} // namespace

const std::array<const char*, ArrayKindCount> ArrayNames = {"Pole-pole(A-M)",      "Pole-Dipole(A-MN)",
                                                            "Dipole-dipole(AB-MN)", "Wenner(A-M-N-B)",
                                                            "Schlumberger(A-MN-B)", "Gradient(A-MN-B)"};

std::vector<std::string> SubArrayNames(ArrayKind array) {
    switch (array) {
    case ArrayKind::PolePole:
        return {"Forward A-M", "Reverse M-A", "A-M & M-A"};
    case ArrayKind::PoleDipole:
        return {"Forward A-MN", "Reverse MN-A", "A-MN & MN-A"};
    case ArrayKind::DipoleDipole:
        return {"Forward AB-MN", "Reverse MN-AB", "AB-MN & MN-AB"};
    case ArrayKind::Wenner:
        return {"Alpha A-M-N-B", "Betta A-B-M-N", "Gamma A-M-B-N"};
    case ArrayKind::Schlumberger:
        return {"A-MN-B"};
    case ArrayKind::Gradient:
        return {"A-MN-B", "MN-A-MN-B-MN"};
    }
    return {};
}

const char* LevelColumnHeader(ArrayKind array) {
    switch (array) {
    case ArrayKind::PolePole:
        return "AM/2";
    case ArrayKind::PoleDipole:
    case ArrayKind::Gradient:
        return "A0";
    case ArrayKind::DipoleDipole:
        return "00";
    case ArrayKind::Wenner:
    case ArrayKind::Schlumberger:
        return "AB/2";
    }
    return "";
}

void AddUniqueValue(arofdoubleM& list, double x) {
    if (IndexOfValue(list, x) < 0) list.push_back(x);
}

int IndexOfValue(const arofdoubleM& list, double x) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::abs(list[i] - x) <= ValueTolerance) return static_cast<int>(i);
    return -1;
}

void SortValues(arofdoubleM& list) { std::sort(list.begin(), list.end()); }

double DesignGeometricFactor(double A, double B, double M, double N, double spacing) {
    double sum = 0.0;
    auto term = [&](double i, double j, double sign) {
        if (i >= 0 && j >= 0) sum += sign / (std::abs(i - j) * spacing);
    };
    term(A, M, 1);
    term(A, N, -1);
    term(B, M, -1);
    term(B, N, 1);
    return std::abs(2 * std::numbers::pi / sum);
}

void BuildLevels(DesignerState& s, ArrayKind array, int subArray) {
    arofdoubleM levelValues, keys;
    forEachGeometry(s, array, subArray, [&](const Geometry& g) {
        AddUniqueValue(levelValues, g.level);
        AddUniqueValue(keys, g.key);
    });
    SortValues(levelValues);
    SortValues(keys);
    s.levels.assign(levelValues.size(), alevel{});
    for (std::size_t i = 0; i < levelValues.size(); ++i) {
        s.levels[i].value = levelValues[i];
        s.levels[i].cells.assign(keys.size(), levelcell{1, 0, false, false, 0.0, 1.0});
    }
    forEachGeometry(s, array, subArray, [&](const Geometry& g) {
        levelcell& c = s.levels[IndexOfValue(levelValues, g.level)].cells[IndexOfValue(keys, g.key)];
        c.exists = true;
        c.key = g.key;
        c.step = g.step;
        c.K = DesignGeometricFactor(g.A, g.B, g.M, g.N, s.spacing);
    });
    buildStripes(s);
}

void SelectDefaultCells(DesignerState& s, ArrayKind array) {
    const bool all = array == ArrayKind::PolePole || array == ArrayKind::Wenner || array == ArrayKind::Gradient;
    for (alevel& l : s.levels)
        for (levelcell& c : l.cells) c.selected = all && c.exists;
    if (all || s.levels.empty()) return;

    double lastLevel = -100.0;
    double lastDipole = -1.0; // none yet
    const std::size_t columns = s.levels[0].cells.size();
    for (std::size_t j = 0; j < columns; ++j)
        for (alevel& l : s.levels) {
            levelcell& c = l.cells[j];
            if (!c.exists) continue;
            const double d = c.key;
            if (l.value / d < 10 && l.value >= lastLevel + (d == lastDipole ? d : 0.0)) {
                c.selected = true;
                lastLevel = l.value;
                lastDipole = d;
            }
        }
    for (std::size_t j = 0; j < columns; ++j) {
        int selected = 0;
        for (const alevel& l : s.levels) selected += l.cells[j].selected ? 1 : 0;
        if (selected == 1)
            for (alevel& l : s.levels) l.cells[j].selected = false;
    }
}

void FillByMaxK(DesignerState& s, bool full, double threshold) {
    for (alevel& l : s.levels) {
        bool taken = false;
        for (std::size_t j = 0; j < l.cells.size(); ++j) {
            levelcell& c = l.cells[j];
            c.selected = false;
            if (taken || !c.exists || !(c.K < threshold)) continue;
            c.selected = true;
            c.step = full ? 1 : static_cast<std::int32_t>(2 * j + 1);
            taken = true;
        }
    }
}

void BuildQuadrupoles(DesignerState& s, ArrayKind array, int subArray) {
    s.quadrupoles.clear();
    for (std::size_t i = 0; i < s.levels.size(); ++i)
        for (std::size_t j = 0; j < s.levels[i].cells.size(); ++j) {
            levelcell& c = s.levels[i].cells[j];
            if (!c.exists || !c.selected) continue;
            c.count = 0;
            generateCell(s, array, subArray, static_cast<int>(i), static_cast<int>(j));
        }
}

void ChangeSpacing(DesignerState& s, double spacing) {
    const double factor = spacing / s.spacing;
    s.spacing = spacing;
    for (alevel& l : s.levels)
        for (levelcell& c : l.cells)
            if (c.exists) c.K *= factor;
}

bool SubArrayChangesLevels(ArrayKind array) { return array == ArrayKind::Wenner || array == ArrayKind::Gradient; }

PreviousPosition::PreviousPosition(const std::vector<Quadrupole>& list, double shift) {
    for (const Quadrupole& p : list) moved_.insert(electrodeKey(p, shift));
}

bool PreviousPosition::repeats(const Quadrupole& q) const { return moved_.count(electrodeKey(q, 0.0)) > 0; }

std::pair<double, double> QuadrupolePoint(const Quadrupole& q, ArrayKind array, int pointPositionMode) {
    const double A = q[quad::A], B = q[quad::B], M = q[quad::M], N = q[quad::N];
    switch (array) {
    case ArrayKind::PolePole:
        return {(A + M) / 2, std::abs(A - M) / 2};
    case ArrayKind::PoleDipole: {
        const double depth = std::abs(A - (M + N) / 2);
        if (pointPositionMode == 1) {
            const double nearer = std::abs(A - M) >= std::abs(A - N) ? N : M;
            return {(A + nearer) / 2, depth};
        }
        return {(M + N) / 2, depth};
    }
    case ArrayKind::DipoleDipole:
        return {(A + B + M + N) / 4, std::abs((A + B) / 2 - (M + N) / 2)};
    case ArrayKind::Wenner: {
        const double outer = std::max(B, N);
        return {(A + outer) / 2, std::abs(A - outer) / 2};
    }
    case ArrayKind::Schlumberger:
        return {(A + B) / 2, std::abs(A - B) / 2};
    case ArrayKind::Gradient: {
        const double c = (M + N) / 2;
        return {c, std::min(std::abs(B - c), std::abs(A - c))};
    }
    }
    return {0.0, 0.0};
}

std::vector<Quadrupole> CompanionQuadrupoles(const std::vector<Quadrupole>& list, double shift) {
    // Every quadrupole against every one of the list, through a sorted set of the moved ones.
    const PreviousPosition previous(list, shift);
    std::vector<Quadrupole> kept;
    for (const Quadrupole& q : list)
        if (!previous.repeats(q)) kept.push_back(q);
    return kept;
}

} // namespace qv
