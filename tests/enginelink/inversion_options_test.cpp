// Guards the automatic LinLog factor (a fifth of the smallest resistance over every reading of
// either sign, lower median of chargeability, stored factors kept) and the value prompts' range checks,
// including the water settings that must never reach a job out of range.
#include "enginelink/inversion_options.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

SurveyState surveyWith(const std::vector<double>& res, const std::vector<double>& ip) {
    SurveyState s;
    source src;
    for (std::size_t i = 0; i < std::max(res.size(), ip.size()); ++i) {
        datrec d;
        d.obsRes = i < res.size() ? res[i] : NoValue;
        d.obsIp = i < ip.size() ? ip[i] : NoValue;
        src.data.push_back(d);
    }
    s.Sources = {src};
    return s;
}

TEST(ResistanceNormFactor, AFifthOfTheSmallestNonZeroReading) {
    struct Case {
        const char* name;
        std::vector<double> samples;
        double factor;
    };
    const Case cases[] = {
        {"one sign", {1, 2, 4, 8}, 0.2},
        {"the smallest reading negative", {1, 2, 4, 8, -0.5}, 0.1},
        {"zeros left out", {0, 6, 3}, 0.6},
        {"one reading", {-5}, 1.0},
        {"no non-zero reading", {0, 0}, 0.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ResistanceNormFactor(c.samples), c.factor) << c.name;
}

TEST(AutoNormFactor, ChargeabilityUsesFiveTimesTheLowerMedian) {
    SurveyState s = surveyWith({}, {3, -1, 2});
    AutoNormFactor(s, 1, 0.0);
    EXPECT_DOUBLE_EQ(s.DataNormFactor[1], 10.0);
    SurveyState two = surveyWith({}, {7, 9});
    AutoNormFactor(two, 1, 0.0);
    EXPECT_DOUBLE_EQ(two.DataNormFactor[1], 5.0);
    // Stored factors and the linear-norm marker stay.
    AutoNormFactor(s, 1, NoValue);
    EXPECT_EQ(s.DataNormFactor[1], NoValue);
    AutoNormFactor(s, 1, 2.5);
    EXPECT_EQ(s.DataNormFactor[1], 2.5);
    // No sample: nothing changes.
    SurveyState none = surveyWith({1.0}, {});
    none.DataNormFactor[1] = -1.0;
    AutoNormFactor(none, 1, -1.0);
    EXPECT_EQ(none.DataNormFactor[1], -1.0);
}

TEST(AutoNormFactor, ResistivityOnlyWithSignedData) {
    SurveyState s = surveyWith({1, 2, NoValue, 4, 8}, {});
    AutoNormFactor(s, 0, 0.0);
    EXPECT_EQ(s.DataNormFactor[0], 0.0);
    s.SignedDataAllowed = true;
    AutoNormFactor(s, 0, 0.0);
    EXPECT_DOUBLE_EQ(s.DataNormFactor[0], 0.2);
    // The linear norm a user chose stays.
    AutoNormFactor(s, 0, NoValue);
    EXPECT_EQ(s.DataNormFactor[0], NoValue);
}

TEST(AutoNormFactor, ResistivityLooksAtEveryReading) {
    // A reading after the first 3000 that is smaller than the others still sets the factor, or
    // it would sit in the linear part of the transform.
    std::vector<double> res(5000, -2.0);
    res.back() = 0.01;
    SurveyState s = surveyWith(res, {});
    s.SignedDataAllowed = true;
    AutoNormFactor(s, 0, 0.0);
    EXPECT_DOUBLE_EQ(s.DataNormFactor[0], 0.002);
}

TEST(InversionPrompts, AnswersAreTakenOnlyInTheirRanges) {
    EXPECT_EQ(ParseDecFactor("1"), 1.0);
    EXPECT_EQ(ParseDecFactor("2,5"), 2.5);
    EXPECT_EQ(ParseDecFactor("3"), 3.0);
    EXPECT_FALSE(ParseDecFactor("3.01"));
    EXPECT_FALSE(ParseDecFactor("0.9"));
    EXPECT_FALSE(ParseDecFactor("abc"));

    EXPECT_EQ(ParseLinLogFactor("0.0005"), 0.0005);
    EXPECT_EQ(ParseLinLogFactor("-1"), -1.0);
    EXPECT_EQ(ParseLinLogFactor("1000"), 1000.0);
    EXPECT_EQ(ParseLinLogFactor("*"), NoValue);
    EXPECT_EQ(ParseLinLogFactor("1001"), NoValue);
    EXPECT_EQ(ParseLinLogFactor("-3"), NoValue);

    // The cross-gradient's factor in the range its prompt names, both ends included; 0 is a
    // bound the shared reader would leave open.
    EXPECT_EQ(ParsePushingFactor("42", false), 42.0);
    EXPECT_EQ(ParsePushingFactor("1", false), 1.0);
    EXPECT_EQ(ParsePushingFactor("100", false), 100.0);
    EXPECT_FALSE(ParsePushingFactor("500", false));
    EXPECT_FALSE(ParsePushingFactor("0.5", false));
    EXPECT_FALSE(ParsePushingFactor("x", false));
    EXPECT_FALSE(ParsePushingFactor("1e999", false));
    EXPECT_EQ(ParsePushingFactor("0", true), 0.0);
    EXPECT_EQ(ParsePushingFactor("2,5", true), 2.5);
    EXPECT_FALSE(ParsePushingFactor("-0.1", true));
    EXPECT_FALSE(ParsePushingFactor("42", true));
    EXPECT_EQ(ParseLayeredPushingFactor("1000"), 1000.0);
    EXPECT_EQ(ParseLayeredPushingFactor("0"), 0.0);
    EXPECT_FALSE(ParseLayeredPushingFactor("1001"));
    EXPECT_FALSE(ParseLayeredPushingFactor("-1"));
    EXPECT_FALSE(ParseLayeredPushingFactor("push"));

    EXPECT_EQ(ParseOffLayers("4"), 4);
    EXPECT_FALSE(ParseOffLayers("2.5"));
    EXPECT_FALSE(ParseOffLayers("11"));

    EXPECT_EQ(ParseWaterResistivity("0.3"), 0.3);
    EXPECT_FALSE(ParseWaterResistivity("0"));
    EXPECT_FALSE(ParseWaterResistivity("-5"));
    EXPECT_FALSE(ParseWaterResistivity("water"));
    EXPECT_FALSE(ParseWaterResistivity("1e7"));

    EXPECT_EQ(ParseSublayerCount("3"), 3);
    EXPECT_EQ(ParseSublayerCount("2.5"), 2); // halves to even
    EXPECT_EQ(ParseSublayerCount("0"), 0);
    EXPECT_FALSE(ParseSublayerCount("-1"));
    EXPECT_FALSE(ParseSublayerCount("51"));
    EXPECT_FALSE(ParseSublayerCount("many"));
}

TEST(InversionOptions, StartValues) {
    const InversionOptions o;
    EXPECT_EQ(o.Norm, 2); // "L0"
    EXPECT_EQ(o.Resolution, 1);
    EXPECT_EQ(o.ReferenceModel, 1);
    EXPECT_EQ(o.DampingDecFactor, 1.1);
    EXPECT_EQ(o.LayeredTopLayersOff, 3);
    EXPECT_EQ(o.LayeredWindowSize, 2);
    EXPECT_TRUE(o.ShowProgress);
    const CalculationSetup s;
    EXPECT_EQ(s.InversionMethod, 1);
    EXPECT_EQ(s.SolverType, 0);
    EXPECT_EQ(s.SolverMaxIterations, 100);
}

TEST(WaterParams, CheckedBeforeAJob) {
    SurveyState s;
    EXPECT_EQ(CheckWaterParams(s), "");
    s.WaterParams = {-2.0, 30.0, 3.0};
    EXPECT_EQ(CheckWaterParams(s), "");
    EXPECT_EQ(WaterSublayers(s.WaterParams), 3);
    s.WaterParams[2] = 2.5;
    EXPECT_EQ(WaterSublayers(s.WaterParams), 2);
    s.WaterParams[2] = 1e9;
    EXPECT_NE(CheckWaterParams(s), "");
    s.WaterParams[2] = 3.0;
    s.WaterParams[1] = NoValue;
    EXPECT_NE(CheckWaterParams(s), "");
    s.WaterParams[1] = std::nan("");
    EXPECT_NE(CheckWaterParams(s), "");
}

} // namespace
} // namespace qv
