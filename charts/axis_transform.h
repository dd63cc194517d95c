#pragma once

// How a chart axis maps its values before they are laid out linearly: as they are, by log10, or
// by the symmetric logarithm sign(v) log10(|v| / c + 1), which stays defined through zero.

#include <cmath>

namespace qv {

/// The scale of one chart axis, as far as drawing coordinates are concerned.
struct AxisTransform {
    enum class Kind { Linear, Log, SymLog };
    Kind kind = Kind::Linear;
    double constant = 1.0; ///< c of the symmetric logarithm; must be > 0

    /// The drawing coordinate of an axis value.
    double apply(double v) const {
        switch (kind) {
        case Kind::Log:
            return std::log10(v);
        case Kind::SymLog:
            return std::copysign(std::log10(std::fabs(v) / constant + 1.0), v);
        case Kind::Linear:
            break;
        }
        return v;
    }
    /// The axis value of a drawing coordinate (inverse of apply).
    double invert(double d) const {
        switch (kind) {
        case Kind::Log:
            return std::pow(10.0, d);
        case Kind::SymLog:
            return std::copysign(constant * (std::pow(10.0, std::fabs(d)) - 1.0), d);
        case Kind::Linear:
            break;
        }
        return d;
    }
};

} // namespace qv
