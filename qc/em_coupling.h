#pragma once

// Removal of the inductive coupling between the current wire (A to B) and the potential wire
// (M to N) from resistances measured with an alternating current. Every distinct layout gets a
// table of its mutual impedance on a homogeneous half-space against the half-space resistivity at
// the working frequency; a measured resistance is read back through that table as the resistivity
// whose impedance it equals, and replaced by the layout's impedance for that resistivity at
// 0.001 Hz, which is the direct-current mutual resistance.

#include "common/types.h"
#include "core/arrays.h"
#include "core/survey_state.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

/// Number of half-space resistivities of a coupling curve, log-spaced from 0.001 to 1e6 ohm m.
inline constexpr int CouplingCurvePoints = 200;
/// The frequency (Hz) whose impedance stands for the direct-current value.
inline constexpr double CouplingDcFrequency = 0.001;
/// Offset (m) given to a receiver point that lies on the line of the current wire, where the
/// field formula is not defined.
inline constexpr double CouplingLineOffset = 0.05;

/// One distinct electrode layout with its coupling curve.
struct unpol {
    complex a, b, m, n; ///< plan positions (x, y) as found on the electrodes, NoValue included
    arofdoubleM curve;  ///< ln(max(|Z|, 1e-12)) for each entry of `CouplingResistivities`
};

/// The table of one removal: kept until the next build, never saved.
struct EmCouplingTable {
    std::vector<unpol> CouplingLayouts;
    arofdoubleM CouplingResistivities; ///< ohm m, ascending
    double WorkingFrequency = 0.0;     ///< Hz
};

/// The two horizontal electric field components (E along the wire, E across it) at (x, y, z) of a
/// grounded wire of length `length` from -length/2 to +length/2 on the x axis carrying a unit
/// current at `frequency` (Hz) over a half-space of conductivity `sigma` (S/m):
///   k = sqrt(i w mu0 sigma), p = 2/k, xA = x + L/2, xB = x - L/2, RA, RB the distances to the
///   wire's ends and R~A = sqrt((p + z)^2 + xA^2 + y^2), R~B likewise,
///   E1 = k^2 / (-4 pi sigma) (ln((R~A - xA)/(RA - xA)) - ln((R~B - xB)/(RB - xB))
///        + p^2/2 (xA/RA^3 - xB/RB^3)),
///   E2 = y / (2 pi sigma) (1/RA^3 - 1/RB^3).
/// Defined for y != 0 only (the wire's own line is singular). Thread-safe.
std::pair<complex, complex> GroundedWireField(double length, double x, double y, double z, double frequency,
                                              double sigma);

/// Mutual impedance (ohm, unit current) of the layout A, B, M, N on a half-space of conductivity
/// `sigma` at `frequency`: the field of the wire AB integrated along MN by six-point
/// Gauss-Legendre quadrature in the frame with AB on the x axis. A receiver point on the line of
/// AB (within a micrometre) is moved 0.05 m off it. Thread-safe.
complex CouplingImpedance(complex a, complex b, complex m, complex n, double sigma, double frequency);

/// The working frequency typed by the user: a positive finite number (a decimal comma accepted).
std::optional<double> ParseWorkingFrequency(std::string_view text);

/// `BuildCouplingTable`: every distinct layout of the data that take part (A, B, M and N present,
/// M and N at z >= 0, a geometric factor) with its curve at `frequency` (> 0). Layouts are the same
/// when each x differs by less than 0.001 and each y is equal.
void BuildCouplingTable(const SurveyState& survey, double frequency, EmCouplingTable& table);

/// `RemoveEMCoupling`: the resistance and apparent resistivity of every taking-part datum with a
/// resistance whose layout is in the table and whose curve brackets it. Returns how many data
/// were corrected.
int RemoveEMCoupling(SurveyState& survey, const EmCouplingTable& table);

} // namespace qv
