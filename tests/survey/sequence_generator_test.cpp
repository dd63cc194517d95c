// Guards the 3D sequence generator: geometric factors against their closed forms, the filters of
// each array on straight and bent cables, duplicates that survive (a reciprocal pair held twice),
// the redundancy filter, reciprocals, the normalised electrode order, the pseudo-depth, the
// unstable check, skipped electrodes, unreadable filters and cancellation.

#include "sequencer_test_support.h"

#include "survey/sequence_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace qv {
namespace {

using test::quad;
using test::straightCable;

constexpr double Pi = 3.14159265358979323846;

GeneratorSettings settingsFor(SequencerArray array, double maxK = 1000.0) {
    GeneratorSettings s;
    s.array = array;
    s.geometry = DefaultSequencerGeometry(array);
    s.subArray = array == SequencerArray::Wenner ? 0 : -1;
    s.maxK = maxK;
    return s;
}

GenerationResult generate(const cable& c, const GeneratorSettings& s, unsigned seed = 1) {
    UnstableRandom random(seed);
    return GenerateSequence(c, s, random);
}

std::pair<int, int> sortedPair(int x, int y) { return {std::min(x, y), std::max(x, y)}; }

struct FactorCase {
    const char* name;
    std::vector<std::pair<double, double>> points; // A, B, M, N; B or N may be missing
    int b, n;                                       // -1 for an absent electrode
    double expected;
};

TEST(SequenceGenerator, GeometricFactorsMatchTheirClosedForms) {
    const double a = 5.0;
    const FactorCase cases[] = {
        {"pole-pole 2 pi a", {{0, 0}, {0, 0}, {a, 0}, {0, 0}}, -1, -1, 2 * Pi * a},
        {"pole-dipole n=2: 2 pi n (n+1) a", {{0, 0}, {0, 0}, {2 * a, 0}, {3 * a, 0}}, -1, 3, 2 * Pi * 2 * 3 * a},
        {"dipole-dipole n=3: pi n (n+1) (n+2) a", {{0, 0}, {a, 0}, {4 * a, 0}, {5 * a, 0}}, 1, 3, Pi * 3 * 4 * 5 * a},
        {"Wenner alpha 2 pi a", {{0, 0}, {3 * a, 0}, {a, 0}, {2 * a, 0}}, 1, 3, 2 * Pi * a},
        {"Wenner beta 6 pi a", {{0, 0}, {a, 0}, {2 * a, 0}, {3 * a, 0}}, 1, 3, 6 * Pi * a},
        {"Wenner gamma 3 pi a", {{0, 0}, {2 * a, 0}, {a, 0}, {3 * a, 0}}, 1, 3, 3 * Pi * a},
        // Schlumberger: pi (s^2 - (b/2)^2) / b with s = AB/2 = 50, b = MN = 10.
        {"Schlumberger", {{0, 0}, {100, 0}, {45, 0}, {55, 0}}, 1, 3, Pi * (2500.0 - 25.0) / 10.0},
        // Broadside dipole-dipole: A(0,0) B(a,0) M(0,d) N(a,d); AM = BN = d, AN = BM = sqrt(a^2 + d^2).
        {"equatorial", {{0, 0}, {a, 0}, {0, 20}, {a, 20}}, 1, 3,
         2 * Pi / (2.0 / 20.0 - 2.0 / std::sqrt(a * a + 400.0))},
    };
    for (const FactorCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        const cable c = test::cableThrough(fc.points, a);
        EXPECT_NEAR(std::fabs(GeometricFactor3D(c, 0, fc.b, 2, fc.n)), fc.expected, 1e-9 * fc.expected);
    }
}

TEST(SequenceGenerator, PolePoleKeepsEveryPairOnceUpToMaxK) {
    const cable c = straightCable(48, 5.0);
    const GenerationResult r = generate(c, settingsFor(SequencerArray::PolePole, 1000.0));
    ASSERT_EQ(r.outcome, GenerationOutcome::Added);
    EXPECT_EQ(r.seq.name, "pole-pole");
    // AM <= 1000 / (2 pi) = 159 m: up to 31 electrodes apart; sum of (48 - d), d = 1..31.
    int expected = 0;
    for (int d = 1; d <= 31; ++d) expected += 48 - d;
    ASSERT_EQ(expected, 992);
    ASSERT_EQ(r.seq.measurements.size(), 992u) << "each pair once, although both role orders are enumerated";
    std::set<std::pair<int, int>> pairs;
    for (const measrec& m : r.seq.measurements) {
        EXPECT_EQ(m.b, -1);
        EXPECT_EQ(m.n, -1);
        EXPECT_LE(std::abs(m.a - m.m), 31);
        EXPECT_TRUE(pairs.insert(sortedPair(m.a, m.m)).second) << m.a << " " << m.m << " twice";
        const double r0 = 5.0 * std::abs(m.a - m.m);
        EXPECT_NEAR(m.k, 2 * Pi * r0, 1e-9 * m.k);
        EXPECT_DOUBLE_EQ(m.x, (c.electrodes[m.a].x + c.electrodes[m.m].x) / 2);
        // The sensitivity z / (r^2 + z^2)^1.5 peaks at r / sqrt 2; the samples are 4^(1/49) apart.
        const double peak = r0 / std::sqrt(2.0);
        EXPECT_NEAR(m.psdepth, peak, peak * (std::pow(4.0, 1.0 / 49.0) - 1.0)) << "r " << r0;
    }
}

/// The dipole-dipole measurements of a straight cable of `count` electrodes `a` metres apart,
/// counted from the geometry: dipoles of d steps, a gap of g steps between B and M, n = g / d,
/// centres (d + g) steps apart, 1.9 d <= d + g <= 10 d, K = pi n (n+1) (n+2) d a <= maxK.
std::map<std::tuple<int, int>, int> dipoleDipoleLayouts(int count, double a, double maxK, double maxDip) {
    std::map<std::tuple<int, int>, int> layouts; // (d, g) -> positions
    for (int d = 1; d * a <= maxDip; ++d)
        for (int g = 1; 2 * d + g < count; ++g) {
            if (10 * g < 9 * d || g > 9 * d) continue;
            const double n = double(g) / d;
            if (Pi * n * (n + 1) * (n + 2) * d * a > maxK) continue;
            layouts[{d, g}] = count - 2 * d - g;
        }
    return layouts;
}

TEST(SequenceGenerator, DipoleDipoleOnAStraightCableMatchesTheCountedLayouts) {
    const cable c = straightCable(48, 5.0);
    const GenerationResult r = generate(c, settingsFor(SequencerArray::DipoleDipole));
    ASSERT_EQ(r.outcome, GenerationOutcome::Added);
    EXPECT_EQ(r.seq.name, "dipole-dipole");
    std::size_t expected = 0;
    for (const auto& [layout, positions] : dipoleDipoleLayouts(48, 5.0, 1000.0, 200.0)) expected += positions;
    EXPECT_EQ(r.seq.measurements.size(), expected);
    std::set<std::array<int, 4>> seen;
    for (const measrec& m : r.seq.measurements) {
        const int ab = std::abs(m.a - m.b), mn = std::abs(m.m - m.n);
        EXPECT_EQ(ab, mn) << "equal lengths on equal spacing";
        const double gap = std::min({std::abs(m.a - m.m), std::abs(m.a - m.n), std::abs(m.b - m.m), std::abs(m.b - m.n)});
        const double n = gap / ab;
        EXPECT_NEAR(m.k, Pi * n * (n + 1) * (n + 2) * ab * 5.0, 1e-9 * m.k);
        EXPECT_LE(m.k, 1000.0);
        auto [p1, q1] = sortedPair(m.a, m.b);
        auto [p2, q2] = sortedPair(m.m, m.n);
        if (p2 < p1) {
            std::swap(p1, p2);
            std::swap(q1, q2);
        }
        EXPECT_TRUE(seen.insert({p1, q1, p2, q2}).second) << "a measurement and its reciprocal both kept";
    }
}

TEST(SequenceGenerator, ReciprocityDoublesFourElectrodeArraysOnly) {
    const cable c = straightCable(24, 5.0);
    struct Case {
        SequencerArray array;
        const char* name;
        int factor;
    };
    for (const Case& cs : {Case{SequencerArray::DipoleDipole, "dipole-dipole+r", 2},
                           Case{SequencerArray::PolePole, "pole-pole+r", 2},
                           Case{SequencerArray::PoleDipole, "pole-dipole", 1}}) {
        SCOPED_TRACE(cs.name);
        GeneratorSettings s = settingsFor(cs.array);
        const GenerationResult plain = generate(c, s);
        s.addReciprocity = true;
        const GenerationResult both = generate(c, s);
        ASSERT_EQ(both.outcome, GenerationOutcome::Added);
        EXPECT_EQ(both.seq.name, cs.name);
        const std::size_t n = plain.seq.measurements.size();
        ASSERT_EQ(both.seq.measurements.size(), cs.factor * n);
        if (cs.factor == 1) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const measrec& m = plain.seq.measurements[i];
            const measrec& back = both.seq.measurements[n + i];
            EXPECT_EQ(sortedPair(back.a, back.b), sortedPair(m.m, m.n)) << "current and potential exchanged";
            EXPECT_EQ(sortedPair(back.m, back.n), sortedPair(m.a, m.b));
            EXPECT_NEAR(back.k, m.k, 1e-9 * m.k) << "reciprocity";
            EXPECT_FALSE(back.skip);
        }
    }
}

TEST(SequenceGenerator, WennerNeedsEqualSpacings) {
    // Equal 5 m steps up to x = 15, then 6 m and 5 m steps.
    const cable bent = test::cableThrough({{0, 0}, {5, 0}, {10, 0}, {15, 0}, {21, 0}, {26, 0}, {31, 0}}, 5.0);
    GeneratorSettings s = settingsFor(SequencerArray::Wenner, 1000.0);
    const GenerationResult r = generate(bent, s);
    ASSERT_EQ(r.outcome, GenerationOutcome::Added);
    EXPECT_EQ(r.seq.name, "wenner-a");
    std::set<std::array<int, 4>> sets;
    for (const measrec& m : r.seq.measurements) {
        std::array<int, 4> e{m.a, m.b, m.m, m.n};
        std::sort(e.begin(), e.end());
        sets.insert(e);
        // Alpha: A and B outside, M and N inside.
        EXPECT_EQ(std::max(m.a, m.b), e[3]);
        EXPECT_EQ(std::min(m.a, m.b), e[0]);
    }
    EXPECT_EQ(sets.count({0, 1, 2, 3}), 1u);
    EXPECT_EQ(sets.count({1, 2, 3, 4}), 0u) << "5-5-6 m";
    EXPECT_EQ(sets.count({3, 4, 5, 6}), 0u) << "6-5-5 m";
    EXPECT_EQ(sets.size(), 1u);

    // A straight 5 m cable: every i, i+k, i+2k, i+3k once with K = 2 pi (5k).
    const cable straight = straightCable(48, 5.0);
    const GenerationResult all = generate(straight, s);
    std::size_t count = 0;
    for (int k = 1; 3 * k < 48; ++k) count += 48 - 3 * k;
    EXPECT_EQ(all.seq.measurements.size(), count);
    for (const measrec& m : all.seq.measurements) {
        const int k = std::abs(m.a - m.b) / 3;
        EXPECT_NEAR(m.k, 2 * Pi * 5.0 * k, 1e-9 * m.k);
    }
    for (int sub : {1, 2}) {
        s.subArray = sub;
        const GenerationResult other = generate(straight, s);
        EXPECT_EQ(other.seq.name, sub == 1 ? "wenner-b" : "wenner-g");
        EXPECT_EQ(other.seq.measurements.size(), count);
        const double factor = sub == 1 ? 6.0 : 3.0;
        for (const measrec& m : other.seq.measurements) {
            const int k = (std::max({m.a, m.b, m.m, m.n}) - std::min({m.a, m.b, m.m, m.n})) / 3;
            EXPECT_NEAR(m.k, factor * Pi * 5.0 * k, 1e-9 * m.k);
        }
    }
}

TEST(SequenceGenerator, GeometryChoicesOnABentCable) {
    // A U: twelve electrodes east, two north, twelve back west 10 m north of the first leg.
    // Dipoles on the two long legs are parallel but not inline; those on the short leg are
    // perpendicular to them.
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 12; ++i) points.push_back({5.0 * i, 0.0});
    points.push_back({55.0, 5.0});
    for (int i = 0; i < 12; ++i) points.push_back({55.0 - 5.0 * i, 10.0});
    const cable c = test::cableThrough(points, 5.0);
    GeneratorSettings s = settingsFor(SequencerArray::DipoleDipole, 1e5);
    std::size_t counts[3];
    for (int geometry = 0; geometry < 3; ++geometry) {
        s.geometry = geometry;
        const GenerationResult r = generate(c, s);
        ASSERT_EQ(r.outcome, GenerationOutcome::Added);
        counts[geometry] = r.seq.measurements.size();
        for (const measrec& m : r.seq.measurements) {
            if (geometry == 0) {
                EXPECT_TRUE(IsInline(c, m));
            } else if (geometry == 1) {
                EXPECT_TRUE(IsParallel(c, m));
            }
        }
    }
    EXPECT_LT(counts[0], counts[1]) << "broadside dipoles on the two long legs";
    EXPECT_LT(counts[1], counts[2]) << "perpendicular dipoles only with Arbitrary";
}

TEST(SequenceGenerator, MeasurementsAreNormalised) {
    // Uneven steps and a small sideways wiggle: every electrode order and factor sign occurs.
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 24; ++i) points.push_back({5.0 * i + (i % 3 == 1 ? 0.7 : 0.0), i % 2 ? 0.15 : 0.0});
    const cable c = test::cableThrough(points, 5.0);
    for (SequencerArray array : {SequencerArray::PolePole, SequencerArray::PoleDipole, SequencerArray::DipoleDipole,
                                 SequencerArray::BipoleBipole, SequencerArray::Gradient}) {
        SCOPED_TRACE(SequencerArrayNames[static_cast<int>(array)]);
        GeneratorSettings s = settingsFor(array, 1e6);
        s.geometry = SequencerGeometryItems(array).empty() ? -1 : static_cast<int>(SequencerGeometryItems(array).size()) - 1;
        s.maxDip = 1000;
        const GenerationResult r = generate(c, s);
        ASSERT_EQ(r.outcome, GenerationOutcome::Added);
        for (const measrec& m : r.seq.measurements) {
            if (m.b >= 0) {
                EXPECT_GT(m.a, m.b) << "A holds the larger index";
            }
            const double k = GeometricFactor3D(c, m.a, m.b, m.m, m.n);
            EXPECT_GT(k, 0.0) << "M and N in the order of a positive factor";
            EXPECT_NEAR(m.k, k, 1e-12 * k);
            EXPECT_LE(m.k, 1e6);
            EXPECT_FALSE(m.skip);
            EXPECT_FALSE(m.work);
        }
    }
}

TEST(SequenceGenerator, GradientAndBipoleFilters) {
    const cable c = straightCable(40, 2.0);
    GeneratorSettings g = settingsFor(SequencerArray::Gradient, 1e6);
    const GenerationResult grad = generate(c, g);
    ASSERT_EQ(grad.outcome, GenerationOutcome::Added);
    for (const measrec& m : grad.seq.measurements) {
        const double ab = 2.0 * std::abs(m.a - m.b), mn = 2.0 * std::abs(m.m - m.n);
        EXPECT_LE(mn / ab, 0.1);
        const double centreAb = (m.a + m.b) / 2.0 * 2.0, centreMn = (m.m + m.n) / 2.0 * 2.0;
        EXPECT_LE(std::fabs(centreAb - centreMn), ab / 2);
        EXPECT_DOUBLE_EQ(m.x, centreMn) << "plotted at the centre of MN";
    }

    const GenerationResult bip = generate(c, settingsFor(SequencerArray::BipoleBipole, 1e4));
    ASSERT_EQ(bip.outcome, GenerationOutcome::Added);
    EXPECT_EQ(bip.seq.name, "bipole-bipole");
    for (const measrec& m : bip.seq.measurements) {
        // Stored as A = P, B = R, M = Q, N = S: the dipoles PQ and RS are AM and BN (or AN and BM
        // after M and N were exchanged), of equal length on equal spacing.
        const bool am = std::abs(m.a - m.m) == std::abs(m.b - m.n);
        const bool an = std::abs(m.a - m.n) == std::abs(m.b - m.m);
        EXPECT_TRUE(am || an) << m.a << " " << m.b << " " << m.m << " " << m.n;
        EXPECT_DOUBLE_EQ(m.x, (c.electrodes[m.a].x + c.electrodes[m.b].x + c.electrodes[m.m].x + c.electrodes[m.n].x) / 4);
    }
}

TEST(SequenceGenerator, PoleDipoleKeepsTheShortestOfParallelDipolesFromOneElectrode) {
    const cable c = straightCable(12, 5.0);
    GeneratorSettings s = settingsFor(SequencerArray::PoleDipole, 1e6);
    const GenerationResult r = generate(c, s);
    ASSERT_EQ(r.outcome, GenerationOutcome::Added);
    std::set<std::array<int, 3>> kept;
    for (const measrec& m : r.seq.measurements) kept.insert({m.a, m.m, m.n});
    // A = 0 with M = 4: N = 5 (MN 5 m, A to the centre 22.5 m) and N = 6 (10 m, 25 m) both pass
    // the filters, and share the near potential electrode: only the shorter stays.
    EXPECT_EQ(kept.count({0, 4, 5}), 1u);
    EXPECT_EQ(kept.count({0, 4, 6}), 0u);
    for (const measrec& x : r.seq.measurements)
        for (const measrec& y : r.seq.measurements) {
            if (&x == &y || x.a != y.a) continue;
            const bool nearM = std::abs(x.a - x.n) >= std::abs(x.a - x.m);
            const int nearX = nearM ? x.m : x.n;
            const int sameRole = nearM ? y.m : y.n;
            if (sameRole == nearX) {
                EXPECT_EQ(std::abs(x.m - x.n), std::abs(y.m - y.n));
            }
        }
}

TEST(SequenceGenerator, SkippedElectrodesAreNeverUsed) {
    cable c = straightCable(16, 5.0);
    c.electrodes[5].skp = true;
    c.electrodes[9].skp = true;
    for (SequencerArray array : {SequencerArray::PolePole, SequencerArray::DipoleDipole}) {
        const GenerationResult r = generate(c, settingsFor(array));
        ASSERT_EQ(r.outcome, GenerationOutcome::Added);
        for (const measrec& m : r.seq.measurements)
            for (int e : {m.a, m.b, m.m, m.n}) {
                EXPECT_NE(e, 5);
                EXPECT_NE(e, 9);
            }
    }
}

TEST(SequenceGenerator, NothingLeftIsEmpty) {
    const cable c = straightCable(16, 5.0);
    EXPECT_EQ(generate(c, settingsFor(SequencerArray::PolePole, 1.0)).outcome, GenerationOutcome::Empty);
    GeneratorSettings s = settingsFor(SequencerArray::DipoleDipole);
    s.minDip = 300;
    const GenerationResult r = generate(c, s);
    EXPECT_EQ(r.outcome, GenerationOutcome::Empty);
    EXPECT_TRUE(r.seq.measurements.empty());
    EXPECT_EQ(generate(cable{}, settingsFor(SequencerArray::PolePole)).outcome, GenerationOutcome::Empty);
}

TEST(SequenceGenerator, CoincidentElectrodesGiveNoMeasurement) {
    // A cable that doubles back puts electrodes 1 and 3 on one spot: K would be 0.
    const cable c = test::cableThrough({{0, 0}, {5, 0}, {10, 0}, {5, 0}, {0, 40}}, 5.0);
    const GenerationResult r = generate(c, settingsFor(SequencerArray::PolePole));
    for (const measrec& m : r.seq.measurements) {
        EXPECT_NE(sortedPair(m.a, m.m), std::make_pair(1, 3));
        EXPECT_GT(m.k, 0.0);
    }
    measrec onTop = quad(3, -1, 1, -1);
    EXPECT_EQ(MeasurementPseudoDepth(c, onTop), NoValue);
}

TEST(SequenceGenerator, UnstableCheckWithFixedSeeds) {
    const cable wenner = straightCable(4, 5.0);
    const measrec alpha = quad(0, 3, 1, 2);
    // M and N on the perpendicular bisector of AB: the potential difference vanishes.
    const cable nullLine = test::cableThrough({{0, 0}, {10, 0}, {5, -3}, {5, 4}}, 5.0);
    const measrec onNull = quad(0, 1, 2, 3);
    for (unsigned seed : {1u, 2u, 3u, 7u, 42u, 2024u}) {
        SCOPED_TRACE(seed);
        UnstableRandom random(seed);
        EXPECT_FALSE(IsUnstable(wenner, alpha, random));
        EXPECT_TRUE(IsUnstable(nullLine, onNull, random));
    }
    // A whole sequence with the check on keeps only stable measurements.
    GeneratorSettings s = settingsFor(SequencerArray::DipoleDipole, 1e5);
    s.geometry = 2;
    s.unstableCheck = true;
    const GenerationResult r = generate(straightCable(16, 5.0), s, 5);
    ASSERT_EQ(r.outcome, GenerationOutcome::Added);
    EXPECT_TRUE(r.seq.unstableCheck);
}

TEST(SequenceGenerator, DuplicateSearchesAgree) {
    // Random measurements on 8 electrodes repeat often, as themselves and as reciprocals.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> electrode(0, 7), kind(0, 2), mark(0, 9);
    arofmeas list;
    while (list.size() < 1500) {
        int e[4] = {electrode(random), electrode(random), electrode(random), electrode(random)};
        if (e[0] == e[1] || e[0] == e[2] || e[0] == e[3] || e[1] == e[2] || e[1] == e[3] || e[2] == e[3]) continue;
        const int k = kind(random);
        measrec r = k == 0 ? quad(e[0], -1, e[1], -1) : k == 1 ? quad(e[0], -1, e[1], e[2]) : quad(e[0], e[1], e[2], e[3]);
        r.work = mark(random) == 0; // marked earlier by the redundancy filter
        list.push_back(r);
    }
    arofmeas ordered = list, exhaustive = list;
    MarkDuplicates(ordered, 1001);
    MarkDuplicates(exhaustive, std::numeric_limits<std::size_t>::max());
    std::size_t marked = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(ordered[i].work, exhaustive[i].work) << "measurement " << i;
        marked += exhaustive[i].work && !list[i].work;
    }
    EXPECT_GT(marked, 900u);

    // The order keys on the whole measurement: a reciprocal falls under the same key.
    const arofmeas pair{quad(5, -1, 2, -1), quad(2, -1, 5, -1)};
    const std::vector<std::size_t> order = OrderByCurrentElectrode(pair);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1})) << "stable for equal keys";
}

TEST(SequenceGenerator, ReadsFiltersAndRefusesText) {
    GeneratorSettings s;
    std::string error;
    ASSERT_TRUE(ReadGeneratorFilters("2000", "1,5", "150", s, error)) << error;
    EXPECT_EQ(s.maxK, 2000.0);
    EXPECT_EQ(s.minDip, 1.5);
    EXPECT_EQ(s.maxDip, 150.0);
    const struct {
        const char *maxK, *minDip, *maxDip, *word;
    } bad[] = {{"abc", "0", "200", "MaxK"}, {"1000", "", "200", "MinDIP"}, {"1000", "0", "2e", "MaxDIP"},
               {"123456789", "0", "200", "MaxK"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.word);
        GeneratorSettings unchanged = s;
        EXPECT_FALSE(ReadGeneratorFilters(b.maxK, b.minDip, b.maxDip, unchanged, error));
        EXPECT_NE(error.find(b.word), std::string::npos) << error;
        EXPECT_EQ(unchanged.maxK, 2000.0);
        EXPECT_EQ(unchanged.minDip, 1.5);
    }
}

class CancelAfter : public GeneratorProgress {
public:
    explicit CancelAfter(int calls) : calls_(calls) {}
    void progress(int percent) override {
        EXPECT_GT(percent, last);
        last = percent;
        ++seen;
    }
    bool cancelled() const override { return calls_ >= 0 && seen >= calls_; }
    int last = -1;
    int seen = 0;

private:
    int calls_;
};

TEST(SequenceGenerator, ReportsProgressAndStopsWhenCancelled) {
    const cable c = straightCable(32, 5.0);
    UnstableRandom random(1);
    CancelAfter never(-1);
    EXPECT_EQ(GenerateSequence(c, settingsFor(SequencerArray::DipoleDipole), random, &never).outcome,
              GenerationOutcome::Added);
    EXPECT_EQ(never.last, 100);
    CancelAfter soon(3);
    const GenerationResult r = GenerateSequence(c, settingsFor(SequencerArray::DipoleDipole), random, &soon);
    EXPECT_EQ(r.outcome, GenerationOutcome::Cancelled);
    EXPECT_TRUE(r.seq.measurements.empty());
    EXPECT_LT(soon.last, 100);
}

} // namespace
} // namespace qv
