// Guards the EM coupling removal against the direct-current mutual resistance of a half-space
// (rho / 2 pi |1/AM - 1/AN - 1/BM + 1/BN|, written out below): the impedance at 0.001 Hz of the
// common layouts, its independence of where the layout lies, a measured 100 Hz value returned to
// the direct-current value, the data left alone, and the layout table's identity rule.
#include "qc/em_coupling.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv {
namespace {

constexpr double Pi = std::numbers::pi;

// Plan positions with x in re and y in im. a and b carry the current and m and n measure the
// potential, in the same order as the arguments of CouplingImpedance.
struct Quad {
    complex a, b, m, n;
};

double dist(complex p, complex q) { return std::hypot(p.re - q.re, p.im - q.im); }

/// Direct-current transfer resistance of a unit current over a half-space of resistivity rho.
double dcResistance(const Quad& q, double rho) {
    // The absolute value drops the polarity, so tests of negative resistances have to add the sign
    // themselves. For the Wenner layout below at 100 ohm m the bracket is 0.1 and the result 100 /
    // 6.283 * 0.1 = 1.59 ohm.
    return rho / (2.0 * Pi) *
           std::fabs(1.0 / dist(q.a, q.m) - 1.0 / dist(q.a, q.n) - 1.0 / dist(q.b, q.m) + 1.0 / dist(q.b, q.n));
}

// CouplingImpedance takes the conductivity, hence 1 / rho. Only the magnitude is compared, so the
// phase of the impedance is not tested here.
double absZ(const Quad& q, double rho, double f) {
    const complex z = CouplingImpedance(q.a, q.b, q.m, q.n, 1.0 / rho, f);
    return std::hypot(z.re, z.im);
}

// The layout is turned about the origin first and shifted afterwards. Neither step changes a
// distance between electrodes, so the impedance has to stay the same.
Quad moved(const Quad& q, double dx, double dy, double degrees) {
    const double c = std::cos(degrees * Pi / 180.0), s = std::sin(degrees * Pi / 180.0);
    auto t = [&](complex p) { return complex{p.re * c - p.im * s + dx, p.re * s + p.im * c + dy}; };
    return {t(q.a), t(q.b), t(q.m), t(q.n)};
}

const Quad DipoleDipole{{0, 0}, {10, 0}, {30, 0}, {40, 0}};
const Quad Wenner{{0, 0}, {30, 0}, {10, 0}, {20, 0}};
const Quad Schlumberger{{0, 0}, {100, 0}, {45, 0}, {55, 0}};
const Quad Equatorial{{0, 0}, {20, 0}, {0, 30}, {20, 30}};
// The receiver wire runs from y = -15 to y = 25 and so cuts the extended line through A and B.
const Quad Crossing{{0, 0}, {50, 0}, {80, -15}, {90, 25}};
// 100 m dipoles at n = 5.
const Quad LongDipoles{{0, 0}, {100, 0}, {600, 0}, {700, 0}};

TEST(EmCoupling, LowFrequencyImpedanceIsTheDirectCurrentResistance) {
    const struct {
        const char* name;
        Quad q;
    } cases[] = {{"dipole-dipole", DipoleDipole}, {"Wenner", Wenner},     {"Schlumberger", Schlumberger},
                 {"equatorial", Equatorial},      {"crossing", Crossing}, {"long dipoles", LongDipoles}};
    for (const auto& c : cases)
        for (double rho : {1.0, 100.0, 10000.0}) {
            SCOPED_TRACE(std::string(c.name) + " rho " + std::to_string(rho));
            const double dc = dcResistance(c.q, rho);
            // The tolerance is relative, since the resistance changes by a factor of 10000 between
            // the smallest and the largest rho.
            EXPECT_NEAR(absZ(c.q, rho, CouplingDcFrequency), dc, 1e-3 * dc);
        }
}

TEST(EmCoupling, ImpedanceDoesNotDependOnWhereTheLayoutLies) {
    for (const Quad& q : {DipoleDipole, Equatorial, Crossing, LongDipoles}) {
        const complex z = CouplingImpedance(q.a, q.b, q.m, q.n, 0.01, 100.0);
        const double ref = std::hypot(z.re, z.im);
        // A reference that is not finite would make the comparisons below meaningless, so the test
        // stops here in that case.
        ASSERT_TRUE(std::isfinite(ref));
        const struct {
            double dx, dy, degrees;
        } placements[] = {{250, -40, 0}, {0, 0, 30}, {-1e3, 5e3, 137}, {500000, 6200000, 271}, {0, 0, 180}};
        for (const auto& p : placements) {
            SCOPED_TRACE(p.degrees);
            const Quad r = moved(q, p.dx, p.dy, p.degrees);
            // UTM-sized coordinates keep about 1e-10 m of each position.
            EXPECT_NEAR(absZ(r, 100.0, 100.0), ref, 1e-6 * ref);
        }
    }
}

TEST(EmCoupling, ReceiverOnTheCurrentLineGetsItsOffset) {
    // On the line the field is not defined; 0.05 m off it the value is finite and close to the
    // direct-current one at low frequency.
    const complex z = CouplingImpedance(Wenner.a, Wenner.b, Wenner.m, Wenner.n, 0.01, 1000.0);
    EXPECT_TRUE(std::isfinite(z.re) && std::isfinite(z.im));
    // A receiver wire crossing the line where a quadrature node would fall on it exactly.
    const Quad across{{0, 0}, {10, 0}, {30, -0.0337653 / (1 - 0.0337653) * 1.0}, {30, 1.0}};
    // At the fraction t = 0.0337653 of the way from M to N, y is -t / (1 - t) * (1 - t) + t = 0,
    // exactly on the line through A and B. The result has to stay finite there too.
    const complex w = CouplingImpedance(across.a, across.b, across.m, across.n, 0.01, 100.0);
    EXPECT_TRUE(std::isfinite(w.re) && std::isfinite(w.im));
}

/// A survey holding the given layouts as data with the direct-current geometric factor.
SurveyState surveyOf(const std::vector<Quad>& layouts) {
    SurveyState s;
    for (const Quad& q : layouts) {
        // Each layout gets four electrodes of its own, even when its positions repeat. Two equal
        // layouts can therefore be recognised only by their coordinates, not by their electrode
        // numbers.
        const auto base = static_cast<std::int32_t>(s.Electrodes.size());
        for (complex p : {q.a, q.b, q.m, q.n}) {
            elec e;
            e.x = p.re;
            e.y = p.im;
            e.remote = RemoteOrdinary;
            s.Electrodes.push_back(e);
        }
        datrec d;
        d.m = base + 2;
        d.n = base + 3;
        // The factor is the reciprocal of the resistance over 1 ohm m, so resistance times g gives
        // back the resistivity of the half-space.
        d.g = 1.0 / dcResistance(q, 1.0);
        d.obsRes = 1.0;
        d.obsRoa = d.g;
        s.Sources.push_back({base, base + 1, {d}});
    }
    return s;
}

TEST(EmCoupling, MeasuredValueReturnsToTheDirectCurrentValue) {
    const double rho = 100.0, f = 100.0;
    SurveyState s = surveyOf({LongDipoles, LongDipoles});
    const double dc = dcResistance(LongDipoles, rho);
    const double measured = absZ(LongDipoles, rho, f);
    // Over 100 ohm m the coupling takes about a fifth off these long dipoles at 100 Hz.
    EXPECT_NEAR(measured / dc, 0.79, 0.02);
    // Both data get the value as coupling distorts it, one with reversed polarity. obsRoa still
    // holds the value from surveyOf, so the checks below also show that the removal rewrites it.
    s.Sources[0].data[0].obsRes = measured;
    s.Sources[1].data[0].obsRes = -measured;

    EmCouplingTable table;
    BuildCouplingTable(s, f, table);
    ASSERT_EQ(table.CouplingLayouts.size(), 1u) << "the same layout twice is one row";
    EXPECT_EQ(table.WorkingFrequency, f);
    ASSERT_EQ(table.CouplingResistivities.size(), 200u);
    EXPECT_NEAR(table.CouplingResistivities.front(), 0.001, 1e-15);
    EXPECT_NEAR(table.CouplingResistivities.back(), 1e6, 1e-6);
    // The two data share one table row but are corrected and counted one by one.
    EXPECT_EQ(RemoveEMCoupling(s, table), 2);
    const datrec& d = s.Sources[0].data[0];
    EXPECT_NEAR(d.obsRes, dc, 1e-3 * dc);
    EXPECT_NEAR(d.obsRoa, rho, 1e-3 * rho);
    EXPECT_NEAR(s.Sources[1].data[0].obsRes, -dc, 1e-3 * dc) << "the sign stays";
    EXPECT_NEAR(s.Sources[1].data[0].obsRoa, rho, 1e-3 * rho);
}

TEST(EmCoupling, DataThatDoNotTakePartStayUnchanged) {
    const Quad q = DipoleDipole;
    struct Case {
        const char* name;
        void (*spoil)(SurveyState&);
    };
    const Case cases[] = {
        {"pole-dipole", [](SurveyState& s) { s.Sources[0].b = -1; }},
        {"dipole-pole", [](SurveyState& s) { s.Sources[0].data[0].n = -1; }},
        {"M above the datum", [](SurveyState& s) { s.Electrodes[2].z = -1.0; }},
        {"N above the datum", [](SurveyState& s) { s.Electrodes[3].z = -0.5; }},
        {"no geometric factor", [](SurveyState& s) { s.Sources[0].data[0].g = NoValue; }},
        {"no resistance", [](SurveyState& s) { s.Sources[0].data[0].obsRes = NoValue; }},
        {"not bracketed", [](SurveyState& s) { s.Sources[0].data[0].obsRes = 1e12; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurveyState s = surveyOf({q});
        // Without the spoiling step this value could be corrected. It is set before the call to
        // spoil because two of the cases replace the resistance themselves.
        s.Sources[0].data[0].obsRes = absZ(q, 50.0, 1000.0);
        c.spoil(s);
        // The copy is taken after spoiling, so it holds the values that the removal has to leave
        // alone.
        const datrec before = s.Sources[0].data[0];
        EmCouplingTable table;
        BuildCouplingTable(s, 1000.0, table);
        EXPECT_EQ(RemoveEMCoupling(s, table), 0);
        EXPECT_EQ(s.Sources[0].data[0].obsRes, before.obsRes);
        EXPECT_EQ(s.Sources[0].data[0].obsRoa, before.obsRoa);
    }
    // A buried receiver (z > 0) takes part.
    SurveyState s = surveyOf({q});
    // Electrodes 2 and 3 are M and N in the order surveyOf adds them. Only a negative z excludes a
    // datum, so with 2.0 at both the layout gets its row.
    s.Electrodes[2].z = s.Electrodes[3].z = 2.0;
    EmCouplingTable table;
    BuildCouplingTable(s, 1000.0, table);
    EXPECT_EQ(table.CouplingLayouts.size(), 1u);
}

TEST(EmCoupling, LayoutsShareARowWithinAMillimetreInXButNotInY) {
    struct Case {
        double dx, dy;
        std::size_t rows;
    };
    // In x a shift of 0.0009 still shares the row, while 0.001 starts a new one. In y the match is
    // exact: even 1e-9 makes a second row. dx moves only M and dy only N.
    const Case cases[] = {{0.0005, 0, 1}, {-0.0009, 0, 1}, {0.001, 0, 2}, {0, 0.0005, 2}, {0, 1e-9, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy));
        Quad other = DipoleDipole;
        other.m.re += c.dx;
        other.n.im += c.dy;
        const SurveyState s = surveyOf({DipoleDipole, other});
        EmCouplingTable table;
        BuildCouplingTable(s, 100.0, table);
        EXPECT_EQ(table.CouplingLayouts.size(), c.rows);
    }
}

TEST(EmCoupling, MissingPlanYCountsAsZero) {
    SurveyState s = surveyOf({DipoleDipole});
    // All electrodes of this layout have y = 0, so reading the missing value as zero gives the
    // same geometry and the impedance computed for 30 ohm m fits. The table itself keeps the
    // marker.
    for (elec& e : s.Electrodes) e.y = NoValue;
    s.Sources[0].data[0].obsRes = absZ(DipoleDipole, 30.0, 1000.0);
    EmCouplingTable table;
    BuildCouplingTable(s, 1000.0, table);
    ASSERT_EQ(table.CouplingLayouts.size(), 1u);
    EXPECT_EQ(table.CouplingLayouts[0].a.im, NoValue) << "kept as found";
    EXPECT_EQ(RemoveEMCoupling(s, table), 1);
    EXPECT_NEAR(s.Sources[0].data[0].obsRoa, 30.0, 0.03);
}

TEST(EmCoupling, WorkingFrequencyMustBeAPositiveNumber) {
    // A comma works as the decimal sign and a leading space is allowed. Zero and negative numbers
    // are refused, and so is 1e400, which is beyond the range of a double.
    const struct {
        const char* text;
        double value; // NoValue: refused
    } cases[] = {{"100", 100}, {"0,5", 0.5}, {" 2.5e3", 2500}, {"0", NoValue}, {"-50", NoValue},
                 {"", NoValue}, {"abc", NoValue}, {"1e400", NoValue}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> f = ParseWorkingFrequency(c.text);
        if (c.value == NoValue)
            EXPECT_FALSE(f.has_value());
        else
            EXPECT_EQ(f.value_or(NoValue), c.value);
    }
}

} // namespace
} // namespace qv
