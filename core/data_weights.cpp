#include "core/data_weights.h"

#include "common/no_value.h"

#include <algorithm>
#include <cmath>

namespace qv {

double DatumWeightFromError(std::int32_t mode, std::int32_t errorKind, double value, double error)
{
    if (isNoValue(value) || isNoValue(error)) return 1.0;
    constexpr double Tiny = 1e-7;
    const double v = value, e = error, av = std::fabs(value);
    auto decades = [&](double hi, double lo) {
        return std::log10(std::max(std::fabs(hi), Tiny)) - std::log10(std::max(std::fabs(lo), Tiny));
    };
    double x = 0.0;
    if (mode == 0) {
        switch (errorKind) {
        case 0: x = decades(av + e / 2.0, av - e / 2.0); break;
        case 1: x = e; break;
        case 2: x = decades(av + av * e / 200.0, av - av * e / 200.0); break;
        default: break;
        }
        return LogWeightScale / (LogWeightScale + std::fabs(x));
    }
    if (mode == 1) {
        switch (errorKind) {
        case 0: x = std::fabs(e) / 10.0; break;
        case 1: x = std::fabs(e); break;
        case 2: x = (std::fabs(v + v * e / 200.0) - std::fabs(v - v * e / 200.0)) / 10.0; break;
        default: break;
        }
        return LinWeightScale / (LinWeightScale + std::fabs(x));
    }
    return 1.0;
}

void ErrorGateBounds(std::int32_t mode, double& lower, double& upper, double value, double weight, bool showErrorGates,
                     bool signedDataAllowed)
{
    lower = upper = value;
    if (!showErrorGates || value == 0.0 || weight >= 1.0) return;
    if (mode == 0) {
        double s = 1.0;
        double v = value;
        if (v < 0.0) {
            v = std::fabs(v);
            if (signedDataAllowed) s = -1.0;
        }
        // at most 4 decades in all: w >= 1 / (4 / scale + 1)
        const double w = std::max(weight, LogWeightScale / (4.0 + LogWeightScale));
        const double h = (LogWeightScale / w - LogWeightScale) / 2.0;
        lower = s * std::pow(10.0, std::log10(v) - h);
        upper = s * std::pow(10.0, std::log10(v) + h);
    } else if (mode == 1) {
        const double w = std::max(weight, LinWeightScale / (100.0 + LinWeightScale));
        const double h = (LinWeightScale / w - LinWeightScale) / 2.0;
        lower = value - h;
        upper = value + h;
    }
}

double DisplayValue(double x, bool signedDataAllowed)
{
    return signedDataAllowed ? x : std::fabs(x);
}

} // namespace qv
