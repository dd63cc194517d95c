// Guards the weight/error conversions against hand-computed values and the limits of the error
// gates.

#include "core/data_weights.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

struct WeightCase {
    std::int32_t mode, kind;
    double value, error, weight;
};

TEST(DatumWeightFromError, HandComputedWeights)
{
    const double fivePercent = 0.1 / (0.1 + std::log10(1.025 / 0.975)); // 0.8216
    const WeightCase cases[] = {
        {0, 2, 100.0, 5.0, fivePercent},
        {0, 2, -3.0, 5.0, fivePercent},
        {0, 1, 7.0, 0.1, 0.5},
        {0, 0, 10.0, 2.0, 0.1 / (0.1 + std::log10(11.0 / 9.0))},
        {0, 0, 1.0, 2.0, 0.1 / (0.1 + std::log10(2.0) + 7.0)}, // |1 - 1| clipped at 1e-7
        {1, 1, 7.0, 1.0, 0.5},
        {1, 0, 7.0, -10.0, 0.5},
        {1, 2, 50.0, 10.0, 1.0 / (1.0 + 0.5)}, // (55 - 45) / 10 = 1 ... of the percentage width
        {0, 2, NoValue, 5.0, 1.0},
        {1, 1, 5.0, NoValue, 1.0},
    };
    for (const WeightCase& c : cases) {
        const double expected = c.mode == 1 && c.kind == 2 ? 1.0 / (1.0 + (std::fabs(c.value + c.value * c.error / 200) -
                                                                              std::fabs(c.value - c.value * c.error / 200)) /
                                                                                 10.0)
                                                           : c.weight;
        EXPECT_NEAR(DatumWeightFromError(c.mode, c.kind, c.value, c.error), expected, 1e-12)
            << c.mode << " " << c.kind << " " << c.value << " " << c.error;
    }
    EXPECT_NEAR(DatumWeightFromError(0, 2, 100.0, 5.0), 0.8216, 1e-4);
}

TEST(ErrorGateBounds, LogarithmicAndLinearGates)
{
    double lo = 0, hi = 0;
    ErrorGateBounds(0, lo, hi, 50.0, 0.5, true, false);
    EXPECT_NEAR(lo, 50.0 * std::pow(10.0, -0.05), 1e-12);
    EXPECT_NEAR(hi, 50.0 * std::pow(10.0, 0.05), 1e-12);
    for (double w : {0.0, 0.01}) { // never more than 2 decades each way
        ErrorGateBounds(0, lo, hi, 50.0, w, true, false);
        EXPECT_NEAR(lo, 0.5, 1e-12);
        EXPECT_NEAR(hi, 5000.0, 1e-9);
    }
    ErrorGateBounds(0, lo, hi, -50.0, 0.5, true, true);
    EXPECT_NEAR(lo, -50.0 * std::pow(10.0, -0.05), 1e-12);
    ErrorGateBounds(0, lo, hi, -50.0, 0.5, true, false);
    EXPECT_NEAR(lo, 50.0 * std::pow(10.0, -0.05), 1e-12);
    ErrorGateBounds(1, lo, hi, 10.0, 0.25, true, false); // h = (4 - 1) / 2
    EXPECT_DOUBLE_EQ(lo, 8.5);
    EXPECT_DOUBLE_EQ(hi, 11.5);
    ErrorGateBounds(1, lo, hi, 10.0, 0.0, true, false); // full width at most 100
    EXPECT_NEAR(hi - lo, 100.0, 1e-9);
    for (auto [show, value, weight] : {std::tuple{false, 10.0, 0.5}, std::tuple{true, 0.0, 0.5}, std::tuple{true, 10.0, 1.0}}) {
        ErrorGateBounds(0, lo, hi, value, weight, show, false);
        EXPECT_EQ(lo, value);
        EXPECT_EQ(hi, value);
    }
}

TEST(DisplayValue, AbsoluteUnlessSigned)
{
    EXPECT_EQ(DisplayValue(-3.0, false), 3.0);
    EXPECT_EQ(DisplayValue(-3.0, true), -3.0);
    EXPECT_EQ(DisplayValue(NoValue, false), NoValue);
}

} // namespace
} // namespace qv
