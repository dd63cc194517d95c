/*
 * Generates the measurements of a cable whose electrodes lie anywhere on a plan. GenerateSequence
 * drives the steps in a fixed order: enumerate candidates for the chosen array, mark redundant
 * dipoles and duplicates, erase the marked, drop unstable ones, add reciprocals, then orient each
 * measurement and compute its factor, plan point and depth. Generator holds the state of one run,
 * and its list of electrode pairs sorted by length lets the four-electrode arrays visit only
 * partners of fitting length. The work flag of a measurement carries the marks from step to step.
 * A cancel request travels as an exception up to GenerateSequence.
 */
#include "survey/sequence_generator.h"

#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace qv {

namespace {

constexpr double Pi = 3.14159265358979323846;
/// The distance to an absent electrode.
constexpr double Far = 1e30;
constexpr double InlineTolerance = 5.0;   // degrees
constexpr double ParallelTolerance = 5.0; // degrees
// Used for finding redundant dipoles, where a wider angle would drop dipoles that point in a
// different direction.
constexpr double StrictTolerance = 1.0;   // degrees
/// Widens a length window before the exact tests, so that rounding never drops a candidate the
/// tests would accept.
constexpr double WindowSlack = 1e-9;

struct Pt {
    double x = 0.0;
    double y = 0.0;
};

double distance(Pt a, Pt b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

Pt centre(Pt a, Pt b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }

// Direction from a to b in degrees, -180 to 180. Two points at one place give 0, since atan2(0, 0)
// is 0.
double bearing(Pt a, Pt b) { return std::atan2(b.y - a.y, b.x - a.x) * (180.0 / Pi); }

/// Two bearings (degrees) within `tolerance` of each other modulo 180: opposite directions count.
bool aligned(double b1, double b2, double tolerance) {
    // Folds the difference into [0, 180): bearings 179 and -179 differ by 358, which folds to 178
    // and passes at a tolerance of 5 because 178 >= 175.
    const double d = std::fmod(std::fabs(b1 - b2), 180.0);
    return d <= tolerance || d >= 180.0 - tolerance;
}

/// |x - y| within 5 % of the larger.
bool nearlyEqual(double x, double y) { return std::fabs(x - y) <= 0.05 * std::max(x, y); }

/// The plan positions of a cable's electrodes, read once.
class Plan {
public:
    explicit Plan(const cable& c) {
        pts_.reserve(c.electrodes.size());
        // Skipped electrodes are kept here too, so that an index into pts_ is the same as the
        // electrode's index in the cable.
        for (const cableelectrode& e : c.electrodes) pts_.push_back({e.x, e.y});
    }
    Pt at(int i) const { return pts_[static_cast<std::size_t>(i)]; }
    double d(int i, int j) const { return i < 0 || j < 0 ? Far : distance(at(i), at(j)); }

    // Geometric factor with its sign, 2 pi / (1/AM - 1/AN - 1/BM + 1/BN), where a negative b or n
    // drops its terms. A and M must be present. Four electrodes 1 m apart in the order A M N B
    // give 1 - 0.5 - 0.5 + 1 = 1, so K = 6.28. A and M at one place make the sum infinite and K
    // zero; a sum of zero makes K infinite.
    double factor(int a, int b, int m, int n) const {
        double s = 1.0 / d(a, m);
        if (n >= 0) s -= 1.0 / d(a, n);
        if (b >= 0) {
            s -= 1.0 / d(b, m);
            if (n >= 0) s += 1.0 / d(b, n);
        }
        return 2.0 * Pi / s;
    }

    bool isInline(int a, int b, int m, int n) const {
        // Two electrodes are in line by definition.
        if (b < 0 && n < 0) return true;
        const double am = bearing(at(a), at(m));
        if (b < 0) return aligned(am, bearing(at(a), at(n)), InlineTolerance) &&
                          aligned(am, bearing(at(m), at(n)), InlineTolerance);
        // With all four present, the bearings from A to M, N and B must agree pairwise within the
        // tolerance. Comparing just two of them with the third could let the other two differ by
        // nearly twice as much.
        const double ab = bearing(at(a), at(b));
        if (n < 0) return aligned(am, ab, InlineTolerance);
        const double an = bearing(at(a), at(n));
        return aligned(am, an, InlineTolerance) && aligned(am, ab, InlineTolerance) &&
               aligned(an, ab, InlineTolerance);
    }

    bool isParallel(int a, int b, int m, int n) const {
        // A single pole has no direction, so nothing can contradict the test.
        if (b < 0 || n < 0) return true;
        return aligned(bearing(at(a), at(b)), bearing(at(m), at(n)), ParallelTolerance);
    }

    // All four indices must be present: unlike isParallel, this has no test for -1 before the
    // positions are read.
    bool isStrictlyParallel(int p1, int q1, int p2, int q2) const {
        return aligned(bearing(at(p1), at(q1)), bearing(at(p2), at(q2)), StrictTolerance);
    }

private:
    std::vector<Pt> pts_;
};

/// An electrode pair (p < q) with its length and centre.
struct Pair {
    int p = 0;
    int q = 0;
    double length = 0.0;
    Pt mid;
};

/// Throws nothing; tells the enumeration to stop.
struct Cancelled {};

/// The measurements of one generation and the state it shares between its steps.
class Generator {
public:
    Generator(const cable& c, const GeneratorSettings& s, GeneratorProgress* progress)
        : plan_(c), s_(s), progress_(progress) {
        // Leaving out electrodes with skp set here keeps them out of every enumerated measurement,
        // because the enumerations draw on used_ and pairs_ alone.
        for (std::size_t i = 0; i < c.electrodes.size(); ++i)
            if (!c.electrodes[i].skp) used_.push_back(static_cast<int>(i));
        // Builds each pair once with p < q, ordered by p and then q; 48 usable electrodes give 48
        // x 47 / 2 = 1128 pairs. The enumerations keep this order, and markRedundant depends on it
        // to find measurements with the same A next to each other.
        for (std::size_t i = 0; i < used_.size(); ++i)
            for (std::size_t j = i + 1; j < used_.size(); ++j) {
                const Pt a = plan_.at(used_[i]), b = plan_.at(used_[j]);
                pairs_.push_back({used_[i], used_[j], distance(a, b), centre(a, b)});
            }
        // Sorts indices instead of the pairs themselves, so pairs_ keeps its order while lengths
        // can be searched by bisection.
        byLength_.resize(pairs_.size());
        std::iota(byLength_.begin(), byLength_.end(), 0u);
        std::stable_sort(byLength_.begin(), byLength_.end(),
                         [this](std::uint32_t x, std::uint32_t y) { return pairs_[x].length < pairs_[y].length; });
        sortedLengths_.reserve(pairs_.size());
        for (std::uint32_t i : byLength_) sortedLengths_.push_back(pairs_[i].length);
    }

    arofmeas& list() { return list_; }
    const Plan& plan() const { return plan_; }

    void enumerate() {
        switch (s_.array) {
        case SequencerArray::PolePole:
            polePole();
            break;
        case SequencerArray::PoleDipole:
            poleDipole();
            break;
        case SequencerArray::DipoleDipole:
        case SequencerArray::BipoleBipole:
            dipoleType(s_.array == SequencerArray::BipoleBipole);
            break;
        case SequencerArray::Wenner:
            wenner();
            break;
        case SequencerArray::Gradient:
            gradient();
            break;
        }
    }

    // Called from inside the long loops; the exception leaves them at any depth. Without a
    // progress object a run cannot be cancelled.
    void checkCancel() const {
        if (progress_ && progress_->cancelled()) throw Cancelled{};
    }

    /// Marks the longer potential dipoles of each group that shares A and the near potential
    /// electrode and whose dipoles are strictly parallel.
    void markRedundant() {
        const bool gradient = s_.array == SequencerArray::Gradient;
        // Positions of the current block by their M and by their N electrode.
        const std::size_t electrodes = used_.empty() ? 0 : static_cast<std::size_t>(used_.back()) + 1;
        // Sized by the highest usable electrode index, so that an electrode number indexes them
        // directly. They are filled and emptied again for each block.
        std::vector<std::vector<std::size_t>> byM(electrodes), byN(electrodes);
        std::vector<std::size_t> group;
        std::size_t start = 0;
        while (start < list_.size()) {
            checkCancel();
            // A block is a run of measurements with the same A. The list must still be in
            // enumeration order here, or one A would be split over several blocks.
            std::size_t end = start;
            while (end < list_.size() && list_[end].a == list_[start].a) ++end;
            for (std::size_t p = start; p < end; ++p) {
                byM[static_cast<std::size_t>(list_[p].m)].push_back(p);
                byN[static_cast<std::size_t>(list_[p].n)].push_back(p);
            }
            for (std::size_t k = start; k < end; ++k) {
                const measrec& mk = list_[k];
                // A measurement marked by an earlier group starts no group of its own.
                if (mk.work) continue;
                const Plan& g = plan_;
                // For the gradient array a potential electrode is as near as its closer current
                // electrode; otherwise only the distance to A counts. On a tie M is the near one.
                const bool nearIsM = gradient ? std::min(g.d(mk.a, mk.m), g.d(mk.b, mk.m)) <=
                                                    std::min(g.d(mk.a, mk.n), g.d(mk.b, mk.n))
                                              : g.d(mk.a, mk.n) >= g.d(mk.a, mk.m);
                const int near = nearIsM ? mk.m : mk.n;
                // Only measurements that hold the near electrode in the same role, M or N, are
                // compared.
                const std::vector<std::size_t>& sharing = (nearIsM ? byM : byN)[static_cast<std::size_t>(near)];
                group.assign(1, k);
                for (std::size_t p : sharing)
                    if (p > k && !list_[p].work && g.isStrictlyParallel(mk.m, mk.n, list_[p].m, list_[p].n))
                        group.push_back(p);
                if (group.size() < 2) continue;
                double shortest = Far;
                for (std::size_t p : group) shortest = std::min(shortest, g.d(list_[p].m, list_[p].n));
                for (std::size_t p : group)
                    if (g.d(list_[p].m, list_[p].n) > shortest) list_[p].work = true;
            }
            // Clears just the entries this block filled, which is cheaper than emptying both
            // tables for every A.
            for (std::size_t p = start; p < end; ++p) {
                byM[static_cast<std::size_t>(list_[p].m)].clear();
                byN[static_cast<std::size_t>(list_[p].n)].clear();
            }
            start = end;
        }
    }

    void removeMarked() {
        // Erasing keeps the order of the remaining measurements.
        std::erase_if(list_, [](const measrec& m) { return m.work; });
    }

    void removeUnstable(UnstableRandom& random, const cable& c) {
        std::size_t i = 0;
        for (measrec& m : list_) {
            if ((++i & 1023u) == 0) checkCancel();
            // Overwrites the flag of every measurement, so earlier marks must already have been
            // erased. The random numbers are drawn in list order, so the same start state gives
            // the same answer only for the same list.
            m.work = IsUnstable(c, m, random);
        }
        removeMarked();
    }

    void report(int percent) {
        // Progress never goes back, and the same percentage is not reported twice.
        if (!progress_ || percent <= lastPercent_) return;
        lastPercent_ = percent;
        progress_->progress(percent);
    }

private:
    bool acceptK(double k) const {
        // The sign does not matter yet, because GenerateSequence later swaps M and N where the
        // factor is negative. A NaN factor fails the comparison and is refused.
        const double a = std::fabs(k);
        // K = 0 comes only from two electrodes at one place, which nothing can measure.
        return a > 0.0 && a <= s_.maxK;
    }
    // The first test refuses two electrodes at one place even when minDip is 0.
    bool dipoleInRange(double length) const { return length > 0.0 && length >= s_.minDip && length <= s_.maxDip; }

    /// The outer loop's share of the work, as the enumeration's 0..95 %.
    void outerStep(std::size_t done, std::size_t total) {
        checkCancel();
        // With 48 outer steps the first reports 1 % and the last 95 %; GenerateSequence reports
        // the remaining percentages itself.
        report(static_cast<int>(95 * (done + 1) / std::max<std::size_t>(total, 1)));
    }

    /// The pairs whose length lies in [lo, hi] (widened by the slack), in ascending pair order.
    const std::vector<std::uint32_t>& pairsWithLength(double lo, double hi) {
        // The returned reference points to this shared buffer, so a caller must finish its loop
        // before asking for another window.
        window_.clear();
        // Gives an empty window when the limits cross, for example when minDip is above the
        // longest fitting partner, and also when one of them is NaN.
        if (!(lo <= hi)) return window_;
        const auto first = std::lower_bound(sortedLengths_.begin(), sortedLengths_.end(), lo * (1.0 - WindowSlack));
        const auto last = std::upper_bound(first, sortedLengths_.end(), hi * (1.0 + WindowSlack));
        const auto from = static_cast<std::size_t>(first - sortedLengths_.begin());
        const auto to = static_cast<std::size_t>(last - sortedLengths_.begin());
        window_.assign(byLength_.begin() + static_cast<std::ptrdiff_t>(from),
                       byLength_.begin() + static_cast<std::ptrdiff_t>(to));
        // The window comes out ordered by length. Sorting the indices restores pair order, so
        // measurements are added in the order that a scan of all pairs would give.
        std::sort(window_.begin(), window_.end());
        return window_;
    }

    // Also true for a pair compared with itself, which keeps a pair from being its own partner.
    static bool shareElectrode(const Pair& x, const Pair& y) {
        return x.p == y.p || x.p == y.q || x.q == y.p || x.q == y.q;
    }

    void add(int a, int b, int m, int n) {
        measrec r;
        r.a = a;
        r.b = b;
        r.m = m;
        r.n = n;
        list_.push_back(r);
    }

    void polePole() {
        for (std::size_t i = 0; i < used_.size(); ++i) {
            outerStep(i, used_.size());
            const int a = used_[i];
            // Both A-M and M-A are tried. They have the same duplicate key, so MarkDuplicates
            // later leaves just the first of the two.
            for (int m : used_)
                if (m != a && acceptK(plan_.factor(a, -1, m, -1))) add(a, -1, m, -1);
        }
    }

    void poleDipole() {
        const bool inlineOnly = s_.geometry == 0;
        for (std::size_t i = 0; i < used_.size(); ++i) {
            outerStep(i, used_.size());
            const int a = used_[i];
            const Pt pa = plan_.at(a);
            for (const Pair& mn : pairs_) {
                if (mn.p == a || mn.q == a || !dipoleInRange(mn.length)) continue;
                const double d = distance(pa, mn.mid);
                // The MN centre must lie between 1.3 and 10 dipole lengths from A: 6.5 m to 50 m
                // for a 5 m dipole.
                if (!(d >= 1.3 * mn.length && d <= 10.0 * mn.length)) continue;
                if (!acceptK(plan_.factor(a, -1, mn.p, mn.q))) continue;
                if (inlineOnly && !plan_.isInline(a, -1, mn.p, mn.q)) continue;
                add(a, -1, mn.p, mn.q);
            }
        }
    }

    /// Dipole-dipole on pairs AB and MN; bipole-bipole on pairs PQ and RS, stored as A = P, B = R,
    /// M = Q, N = S. Only pairs within 5 % of the outer pair's length can pass, so only those are
    /// visited, in their loop order.
    void dipoleType(bool bipole) {
        const int geometry = s_.geometry;
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            outerStep(i, pairs_.size());
            const Pair& ab = pairs_[i];
            if (!(ab.length > 0.0)) continue;
            // For AB = 10 m the partner may be 9.5 m to 10.53 m long, which is the range
            // nearlyEqual accepts, cut further by the dipole limits.
            const double lo = std::max(s_.minDip, 0.95 * ab.length), hi = std::min(s_.maxDip, ab.length / 0.95);
            for (std::uint32_t j : pairsWithLength(lo, hi)) {
                const Pair& mn = pairs_[j];
                // The window is slightly too wide by design, so the dipole range and the length
                // match are tested again without slack.
                if (shareElectrode(ab, mn) || !dipoleInRange(mn.length)) continue;
                if (!nearlyEqual(ab.length, mn.length)) continue;
                const double shorter = std::min(ab.length, mn.length);
                const double d = distance(ab.mid, mn.mid);
                // The centres must be 1.9 to 10 times the shorter length apart. The same two pairs
                // can come up again with their roles exchanged; MarkDuplicates drops the repeat in
                // both storage forms.
                if (!(d >= 1.9 * shorter && d <= 10.0 * shorter)) continue;
                const double k = bipole ? plan_.factor(ab.p, mn.p, ab.q, mn.q) : plan_.factor(ab.p, ab.q, mn.p, mn.q);
                if (!acceptK(k)) continue;
                // Geometry 0 asks for electrodes in line and 1 for parallel pairs; other values
                // put no condition on direction. For bipole-bipole the test takes the pairs PQ and
                // RS, not the current and potential pairs that are stored.
                if (geometry == 0 && !plan_.isInline(ab.p, ab.q, mn.p, mn.q)) continue;
                if (geometry == 1 && !plan_.isParallel(ab.p, ab.q, mn.p, mn.q)) continue;
                if (bipole)
                    add(ab.p, mn.p, ab.q, mn.q);
                else
                    add(ab.p, ab.q, mn.p, mn.q);
            }
        }
    }

    void wenner() {
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            outerStep(i, pairs_.size());
            const Pair& pq = pairs_[i];
            const double a = pq.length;
            if (!(a > 0.0)) continue;
            // pq and rs are the two outer thirds of the spread, and the gap between them is the
            // middle third. All three must be equal within 5 %, so rs is searched within 5 % of
            // pq.
            for (std::uint32_t j : pairsWithLength(0.95 * a, a / 0.95)) {
                const Pair& rs = pairs_[j];
                if (shareElectrode(pq, rs)) continue;
                const double b = plan_.d(pq.q, rs.p), c = rs.length, whole = plan_.d(pq.p, rs.q);
                if (!(b > 0.0 && c > 0.0)) continue;
                // Four equally spaced electrodes on a straight line give 1/3, which is 0.033 from
                // 0.3 and passes. A bent spread has a shorter whole, so the ratio grows and fails
                // above 0.35.
                if (!(std::fabs(a / whole - 0.3) <= 0.05)) continue;
                // The dipole limits apply to the middle gap.
                if (!(b >= s_.minDip && b <= s_.maxDip)) continue;
                if (!nearlyEqual(a, b) || !nearlyEqual(b, c) || !nearlyEqual(a, c)) continue;
                // For electrodes 0, 1, 2, 3 in a row, Alpha gives A 0, B 3, M 1, N 2; Betta gives
                // A 0, B 1, M 2, N 3; Gamma gives A 0, B 2, M 1, N 3.
                int A = pq.p, B = rs.q, M = pq.q, N = rs.p; // "Alpha": A M N B
                if (s_.subArray == 1) { // "Betta": A B M N
                    B = pq.q;
                    M = rs.p;
                    N = rs.q;
                } else if (s_.subArray == 2) { // "Gamma": A M B N
                    B = rs.p;
                    N = rs.q;
                }
                if (!plan_.isInline(A, B, M, N)) continue;
                add(A, B, M, N);
            }
        }
    }

    void gradient() {
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            outerStep(i, pairs_.size());
            const Pair& ab = pairs_[i];
            if (!(ab.length > 0.0)) continue;
            // MN may be at most a tenth of AB, so with AB = 100 m no MN is longer than 10 m.
            for (std::uint32_t j : pairsWithLength(s_.minDip, std::min(s_.maxDip, 0.1 * ab.length))) {
                const Pair& mn = pairs_[j];
                if (shareElectrode(ab, mn) || !dipoleInRange(mn.length)) continue;
                if (!(mn.length / ab.length <= 0.1)) continue;
                // Keeps the MN centre inside the circle that has AB as its diameter: at most 50 m
                // from the AB centre for AB = 100 m.
                if (!(distance(ab.mid, mn.mid) <= ab.length / 2.0)) continue;
                if (!acceptK(plan_.factor(ab.p, ab.q, mn.p, mn.q))) continue;
                if (!plan_.isParallel(ab.p, ab.q, mn.p, mn.q)) continue;
                add(ab.p, ab.q, mn.p, mn.q);
            }
        }
    }

    Plan plan_;
    GeneratorSettings s_;
    GeneratorProgress* progress_; // not owned; may be null
    // Cable indices of the electrodes without skp, ascending.
    std::vector<int> used_;
    std::vector<Pair> pairs_;
    // Indices into pairs_ by ascending length; entry i belongs to entry i of sortedLengths_.
    std::vector<std::uint32_t> byLength_;
    std::vector<double> sortedLengths_;
    std::vector<std::uint32_t> window_; // scratch of pairsWithLength
    arofmeas list_;
    int lastPercent_ = -1;
};

/// A measurement's electrode sets, current and potential each as an ordered pair and the two
/// pairs in order: equal exactly for duplicates (the same pairs, or the pairs exchanged).
using DuplicateKey = std::array<std::int32_t, 4>;

// A 3, B 1, M 7, N 5 and the exchanged A 5, B 7, M 1, N 3 both give 1, 3, 5, 7. An absent
// electrode takes part as its negative index and sorts first.
DuplicateKey duplicateKey(const measrec& r) {
    std::array<std::int32_t, 2> cur{std::min(r.a, r.b), std::max(r.a, r.b)};
    std::array<std::int32_t, 2> pot{std::min(r.m, r.n), std::max(r.m, r.n)};
    if (pot < cur) std::swap(cur, pot);
    return {cur[0], cur[1], pot[0], pot[1]};
}

std::int32_t smallestPresent(const measrec& r) {
    std::int32_t key = INT32_MAX;
    for (std::int32_t e : {r.a, r.b, r.m, r.n})
        if (e >= 0) key = std::min(key, e);
    return key;
}

} // namespace

bool ReadGeneratorFilters(const std::string& maxK, const std::string& minDip, const std::string& maxDip,
                          GeneratorSettings& settings, std::string& error) {
    const double k = TextToFloatChecked(maxK, false, 0, 0);
    const double lo = TextToFloatChecked(minDip, false, 0, 0);
    const double hi = TextToFloatChecked(maxDip, false, 0, 0);
    // The no-value marker itself is no filter a user means: it would switch MaxK and MaxDIP off and
    // make MinDIP refuse everything.
    if (isNoValue(k) || !std::isfinite(k)) {
        error = "MaxK \"" + maxK + "\" is not a number";
        return false;
    }
    if (isNoValue(lo) || !std::isfinite(lo)) {
        error = "MinDIP \"" + minDip + "\" is not a number";
        return false;
    }
    if (isNoValue(hi) || !std::isfinite(hi)) {
        error = "MaxDIP \"" + maxDip + "\" is not a number";
        return false;
    }
    // The settings are written only once all three texts have passed, so a refused input leaves
    // them as they were.
    settings.maxK = k;
    settings.minDip = lo;
    settings.maxDip = hi;
    return true;
}

double ElectrodeDistance(const cable& c, int i, int j) {
    // The large distance makes the reciprocal of an absent electrode practically vanish in the
    // sums of IsUnstable.
    if (i < 0 || j < 0) return Far;
    const cableelectrode& a = c.electrodes[static_cast<std::size_t>(i)];
    const cableelectrode& b = c.electrodes[static_cast<std::size_t>(j)];
    return distance({a.x, a.y}, {b.x, b.y});
}

double PairCentreDistance(const cable& c, const measrec& r) {
    auto at = [&](int i) {
        const cableelectrode& e = c.electrodes[static_cast<std::size_t>(i)];
        return Pt{e.x, e.y};
    };
    // A single pole counts as its own centre.
    const Pt current = r.b >= 0 ? centre(at(r.a), at(r.b)) : at(r.a);
    const Pt potential = r.n >= 0 ? centre(at(r.m), at(r.n)) : at(r.m);
    return distance(current, potential);
}

// This and the tests below copy all electrode positions on every call. Inside loops over many
// measurements use one Plan, as Generator does.
double GeometricFactor3D(const cable& c, int a, int b, int m, int n) { return Plan(c).factor(a, b, m, n); }

bool IsInline(const cable& c, const measrec& r) { return Plan(c).isInline(r.a, r.b, r.m, r.n); }

bool IsParallel(const cable& c, const measrec& r) { return Plan(c).isParallel(r.a, r.b, r.m, r.n); }

bool IsStrictlyParallel(const cable& c, int p1, int q1, int p2, int q2) {
    return Plan(c).isStrictlyParallel(p1, q1, p2, q2);
}

// Judges a measurement by trial: the electrode distances are changed at random 101 times, and the
// measurement is unstable when the resulting factors scatter by more than 25 % of their mean or
// change sign too often.
bool IsUnstable(const cable& c, const measrec& r, UnstableRandom& random) {
    std::array<double, 4> d{ElectrodeDistance(c, r.a, r.m), ElectrodeDistance(c, r.a, r.n),
                            ElectrodeDistance(c, r.b, r.m), ElectrodeDistance(c, r.b, r.n)};
    // The smallest distance sets the size of the changes. MN is included, and absent electrodes do
    // not matter because their distance is huge.
    const double dmin = std::min({d[0], d[1], d[2], d[3], ElectrodeDistance(c, r.m, r.n)});
    // Leaves out the 2 pi, which cancels in the two ratios tested at the end.
    auto inverseSum = [](const std::array<double, 4>& x) { return 1.0 / (1.0 / x[0] - 1.0 / x[1] - 1.0 / x[2] + 1.0 / x[3]); };
    const double g0 = inverseSum(d);
    std::uniform_int_distribution<int> draw(0, 99999);
    // |r| = ln(1 - u) / ln(1e-5) lies in [0, 1], most draws small.
    auto move = [&] {
        // Each change takes two draws, first the sign and then the size. Altering their number or
        // order changes the results for a given start state of the generator.
        const double sign = draw(random) * 1e-5 < 0.5 ? -1.0 : 1.0;
        // For u = 0.9 the size is ln 0.1 / ln 1e-5 = 0.2, so about nine draws in ten stay within a
        // fifth of the largest change.
        double u = draw(random) * 1e-5;
        if (u >= 1.0) u = 1.0 - 1e-5;
        return sign * std::log(1.0 - u) / std::log(1e-5);
    };
    double sum = 0.0, squares = 0.0, positive = 0.0, negative = 0.0;
    int counted = 0;
    for (int trial = 0; trial < 101; ++trial) {
        // Every trial starts from the true distances, so changes do not add up. The largest is 5 %
        // of dmin, or 0.25 m for 5 m; distances of 1e20 and above stand for absent electrodes and
        // stay as they are.
        std::array<double, 4> moved = d;
        for (double& x : moved)
            if (x < 1e20) x += move() * 0.05 * dmin;
        const double g = inverseSum(moved);
        // Drops trials whose terms nearly cancel; the negated test drops infinite and NaN factors
        // as well.
        if (!(std::fabs(g) < 1e10)) continue;
        ++counted;
        sum += g;
        // Measured from the undisturbed factor and not from the mean, so a shift of all trials to
        // one side also counts as scatter.
        squares += (g - g0) * (g - g0);
        if (g > 0)
            positive += g;
        else
            negative -= g;
    }
    // No trial gave a usable factor.
    if (counted == 0) return true;
    const double mean = sum / counted;
    const double spread = std::sqrt(squares / counted);
    const double spreadPercent = 100.0 * std::fabs(spread / mean);
    // The weight of the rarer sign against the other: trials summing to 95 and -5 give 0.053,
    // above the limit of 0.01.
    const double signMix = std::min(positive, negative) / std::max(positive, negative);
    // Written so that a NaN (a zero mean, no factor of either sign) counts as unstable.
    return !(spreadPercent <= 25.0 && signMix <= 0.01);
}

// Samples the squared response of a thin layer over depth and returns the depth of its first peak,
// or NoValue when there is none.
double MeasurementPseudoDepth(const cable& c, const measrec& r) {
    std::array<int, 4> present{};
    int count = 0;
    for (int e : {r.a, r.b, r.m, r.n})
        if (e >= 0) present[static_cast<std::size_t>(count++)] = e;
    double dmin = Far, dmax = 0.0;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            const double d = ElectrodeDistance(c, present[static_cast<std::size_t>(i)], present[static_cast<std::size_t>(j)]);
            dmin = std::min(dmin, d);
            dmax = std::max(dmax, d);
        }
    // Two electrodes at one place would make the logarithm of zmin below infinite.
    if (count < 2 || !(dmin > 0.0)) return NoValue;
    // Four electrodes in a row 5 m apart are searched from 5 / 4 = 1.25 m to 15 / 1.2 = 12.5 m.
    // With two electrodes the smallest and largest distance are equal and the search ends at that
    // distance.
    const double zmin = dmin / 4.0, zmax = dmin == dmax ? dmax : dmax / 1.2;
    const double am = ElectrodeDistance(c, r.a, r.m), an = ElectrodeDistance(c, r.a, r.n);
    const double bm = ElectrodeDistance(c, r.b, r.m), bn = ElectrodeDistance(c, r.b, r.n);
    // For one distance rr this peaks at z = rr / sqrt(2), so a pole-pole measurement with AM = 10
    // m gets the sample nearest to about 7.1 m.
    auto f = [](double rr, double z) {
        const double q = rr * rr + z * z; // q^1.5 as q sqrt(q): the same value, without pow
        return z / (q * std::sqrt(q));
    };
    constexpr int Samples = 50;
    std::array<double, Samples> z{}, s2{};
    const double lnMin = std::log(zmin), lnMax = std::log(zmax);
    for (int i = 0; i < Samples; ++i) {
        // The depths are evenly spaced in the logarithm, from zmin at i = 0 to zmax at i = 49, so
        // shallow depths are sampled more densely.
        z[static_cast<std::size_t>(i)] = std::exp(lnMin + (lnMax - lnMin) * i / (Samples - 1));
        const double zi = z[static_cast<std::size_t>(i)];
        double s = f(am, zi);
        if (r.n >= 0) s -= f(an, zi);
        if (r.b >= 0) {
            s -= f(bm, zi);
            if (r.n >= 0) s += f(bn, zi);
        }
        // Squaring makes a negative response count like a positive one, so the order of M and N
        // does not affect the depth.
        s2[static_cast<std::size_t>(i)] = s * s;
    }
    // The two end samples cannot be the answer, as they have a neighbour on one side only. Among
    // several peaks the shallowest wins, and the result is a sampled depth without interpolation.
    for (std::size_t i = 1; i + 1 < Samples; ++i)
        if (s2[i] >= s2[i - 1] && s2[i] >= s2[i + 1]) return z[i];
    return NoValue;
}

std::vector<std::size_t> OrderByCurrentElectrode(const arofmeas& list) {
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<std::int32_t> key(list.size());
    // The key is the lowest electrode index present in any role: A 4, B 6, M 2, N 3 has key 2. The
    // stable sort keeps list order among equal keys.
    for (std::size_t i = 0; i < list.size(); ++i) key[i] = smallestPresent(list[i]);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return key[x] < key[y]; });
    return order;
}

// Both ways below give the same marks: the first unmarked measurement of each electrode set stays.
// Measurements already marked on entry neither stay as the keeper nor hide a later one.
void MarkDuplicates(arofmeas& list, std::size_t exhaustiveLimit) {
    std::vector<DuplicateKey> keys(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) keys[i] = duplicateKey(list[i]);
    // Short lists compare every measurement with all later ones; the work grows with the square of
    // the length, so longer lists are sorted instead.
    if (list.size() <= exhaustiveLimit) {
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (list[k].work) continue;
            for (std::size_t p = k + 1; p < list.size(); ++p)
                if (!list[p].work && keys[p] == keys[k]) list[p].work = true;
        }
        return;
    }
    // Duplicates share every electrode, so they share the key of the order. Within one key the
    // measurements are sorted by their electrode sets, still in list order for equal sets: the
    // first unmarked one of each set stays, the later ones are marked.
    const std::vector<std::size_t> order = OrderByCurrentElectrode(list);
    std::vector<std::size_t> run;
    std::size_t start = 0;
    while (start < order.size()) {
        const std::int32_t key = smallestPresent(list[order[start]]);
        std::size_t end = start;
        while (end < order.size() && smallestPresent(list[order[end]]) == key) ++end;
        run.assign(order.begin() + static_cast<std::ptrdiff_t>(start), order.begin() + static_cast<std::ptrdiff_t>(end));
        std::stable_sort(run.begin(), run.end(), [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
        bool keeper = false;
        for (std::size_t i = 0; i < run.size(); ++i) {
            // A different electrode set begins here and needs its own keeper.
            if (i > 0 && keys[run[i]] != keys[run[i - 1]]) keeper = false;
            measrec& r = list[run[i]];
            if (r.work) continue;
            if (keeper)
                r.work = true;
            else
                keeper = true;
        }
        start = end;
    }
}

std::string SequenceName(const GeneratorSettings& s) {
    std::string name;
    switch (s.array) {
    case SequencerArray::PolePole:
        name = "pole-pole";
        break;
    case SequencerArray::PoleDipole:
        // Returns without the "+r" ending, as does gradient, because GenerateSequence adds no
        // reciprocals to these two arrays.
        return "pole-dipole";
    case SequencerArray::DipoleDipole:
        name = "dipole-dipole";
        break;
    case SequencerArray::BipoleBipole:
        name = "bipole-bipole";
        break;
    case SequencerArray::Wenner:
        name = s.subArray == 1 ? "wenner-b" : s.subArray == 2 ? "wenner-g" : "wenner-a";
        break;
    case SequencerArray::Gradient:
        return "gradient";
    }
    return s.addReciprocity ? name + "+r" : name;
}

GenerationResult GenerateSequence(const cable& c, const GeneratorSettings& s, UnstableRandom& random,
                                  GeneratorProgress* progress) {
    GenerationResult result;
    try {
        Generator g(c, s, progress);
        g.enumerate();
        arofmeas& list = g.list();
        // With no candidates the result is returned as constructed, without a sequence and with
        // the default outcome.
        if (list.empty()) return result;

        // Has to run before anything is erased or appended, as it needs the enumeration order.
        if (s.array == SequencerArray::PoleDipole || s.array == SequencerArray::Gradient) g.markRedundant();
        g.checkCancel();
        MarkDuplicates(list);
        // Erases the marks of both steps together, before removeUnstable reuses the flag.
        g.removeMarked();
        g.report(96);

        if (s.unstableCheck) {
            g.removeUnstable(random, c);
            if (list.empty()) return result;
        }
        g.report(98);

        // Reciprocals come after the duplicate step, because MarkDuplicates treats exchanged pairs
        // as the same measurement and would remove every one of them.
        if (s.addReciprocity && s.array != SequencerArray::Gradient) {
            // The list grows inside the loop; the fixed count keeps the new entries from getting
            // reciprocals of their own.
            const std::size_t before = list.size();
            for (std::size_t i = 0; i < before; ++i) {
                // Copied, since push_back may move the list's storage and leave a reference
                // dangling.
                const measrec r = list[i];
                measrec back;
                if (r.b < 0 && r.n < 0) {
                    back.a = r.m;
                    back.m = r.a;
                } else if (r.b >= 0 && r.n >= 0) {
                    back.a = r.m;
                    back.b = r.n;
                    back.m = r.a;
                    back.n = r.b;
                } else {
                    // Three electrodes have no counterpart with the roles exchanged that fits the
                    // same array, so pole-dipole passes through unchanged.
                    continue;
                }
                list.push_back(back);
            }
        }

        const Plan& plan = g.plan();
        for (measrec& r : list) {
            r.work = false;
            // Puts the higher index in A. An absent B is negative and therefore stays in B. The
            // exchange flips the sign of the factor, so it must come before the factor is
            // computed.
            if (r.a < r.b) std::swap(r.a, r.b);
            const double k = plan.factor(r.a, r.b, r.m, r.n);
            // Exchanging M and N flips the sign once more and makes the factor positive. A
            // pole-pole factor is already positive, so its absent N never ends up in M.
            if (k < 0) std::swap(r.m, r.n);
            r.k = std::fabs(k);
            Pt p;
            switch (s.array) {
            case SequencerArray::PolePole:
                p = centre(plan.at(r.a), plan.at(r.m));
                break;
            case SequencerArray::PoleDipole: {
                const Pt a = plan.at(r.a), m = plan.at(r.m), n = plan.at(r.n);
                p = {(a.x + m.x + n.x) / 3.0, (a.y + m.y + n.y) / 3.0};
                break;
            }
            case SequencerArray::Gradient:
                p = centre(plan.at(r.m), plan.at(r.n));
                break;
            // The remaining arrays have all four electrodes present, which the direct position
            // lookups require.
            default: {
                const Pt a = plan.at(r.a), b = plan.at(r.b), m = plan.at(r.m), n = plan.at(r.n);
                p = {(a.x + b.x + m.x + n.x) / 4.0, (a.y + b.y + m.y + n.y) / 4.0};
                break;
            }
            }
            r.x = p.x;
            r.y = p.y;
            r.psdepth = MeasurementPseudoDepth(c, r);
        }

        sequence& q = result.seq;
        q.array = static_cast<std::int32_t>(s.array);
        // -1 records that the array offers no such choice; the same holds for geometry below.
        q.subarray = SequencerSubArrayItems(s.array).empty() ? -1 : s.subArray;
        q.unstableCheck = s.unstableCheck;
        q.addReciprocity = s.addReciprocity;
        q.minDip = s.minDip;
        q.maxDip = s.maxDip;
        q.maxK = s.maxK;
        q.geometry = SequencerGeometryItems(s.array).empty() ? -1 : s.geometry;
        q.name = SequenceName(s);
        // Empties the generator's list, so this must stay after the last loop over it.
        q.measurements = std::move(list);
        result.outcome = GenerationOutcome::Added;
        g.report(100);
    } catch (const Cancelled&) {
        // Throws away whatever was filled in so far, so a cancelled run hands back no partial
        // sequence.
        result = GenerationResult{};
        result.outcome = GenerationOutcome::Cancelled;
    }
    return result;
}

} // namespace qv
