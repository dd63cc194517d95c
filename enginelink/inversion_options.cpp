/*
 * Derives the norm factors of the survey's data and turns the text of inversion options into
 * checked numbers. AutoNormFactor is the one function here that writes to the survey; it stores a
 * given factor or works one out from the readings. Most parsers return an empty optional for text
 * they refuse, while ParseLinLogFactor passes on the shared reader's own result. CheckWaterParams
 * and WaterSublayers read the same water parameters, one to explain what is wrong, the other to
 * get a usable count.
 */
#include "enginelink/inversion_options.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr std::size_t MaxNormSamples = 3000;

} // namespace

// Zeros are skipped, since one would pull the factor to 0: -0.5, 0 and 2 give 0.1. A result of 0
// means that no sample differs from zero.
double ResistanceNormFactor(const arofdoubleM& samples) {
    double smallest = 0.0;
    for (double x : samples) {
        const double m = std::fabs(x);
        if (m > 0.0 && (smallest == 0.0 || m < smallest)) smallest = m;
    }
    return smallest / 5.0;
}

void AutoNormFactor(SurveyState& survey, int k, double f) {
    if (k != 0 && k != 1) return;
    if (k == 0 && !survey.SignedDataAllowed) return;
    double& stored = survey.DataNormFactor[static_cast<std::size_t>(k)];
    // A given factor is stored without looking at the data, and for chargeability so is NoValue.
    // An f of 0 asks for the calculation below.
    if (f > 0.0 || (k == 1 && isNoValue(f))) {
        stored = f;
        return;
    }
    arofdoubleM samples;
    for (const source& s : survey.Sources) {
        for (const datrec& d : s.data) {
            // The median of chargeability is taken from a sample; the smallest resistance must be
            // the smallest of them all, or a later one would fall into the linear part.
            if (k == 1 && samples.size() >= MaxNormSamples) break;
            const double v = k == 0 ? d.obsRes : d.obsIp;
            if (isNoValue(v)) continue;
            samples.push_back(k == 0 ? v : std::fabs(v));
        }
    }
    // Without readings the factor stored earlier stays.
    if (samples.empty()) return;
    if (k == 1) {
        std::sort(samples.begin(), samples.end());
        // Takes the lower middle value for an even count: 2, 4, 6, 8 give 4 and a factor of 20.
        // One or two samples are too few, and 1.0 stands in for the median.
        const double median = samples.size() > 2 ? samples[(samples.size() - 1) / 2] : 1.0;
        stored = 5.0 * median;
        return;
    }
    const double factor = ResistanceNormFactor(samples);
    if (factor > 0.0) stored = factor;
}

namespace {

/// The number in `text` when it lies in `range`, both ends included (the shared reader leaves a
/// bound of 0 unchecked).
std::optional<double> numberIn(std::string_view text, ValueRange range) {
    const double v = TextToFloatChecked(text, true, range.lower, range.upper);
    // Written as a negated "inside" test so that a NaN is refused as well.
    if (isNoValue(v) || !(v >= range.lower && v <= range.upper)) return std::nullopt;
    return v;
}

} // namespace

std::optional<double> ParseDecFactor(std::string_view text) { return numberIn(text, DecFactorRange); }

double ParseLinLogFactor(std::string_view text) {
    // -2 as a lower bound: TextToFloatChecked does not check a bound of exactly 0.
    return TextToFloatChecked(text, true, -2.0, 1000.0);
}

ValueRange PushingFactorRange(bool ccCriteria) { return ccCriteria ? CcPushingFactorRange : CrossPushingFactorRange; }

std::optional<double> ParsePushingFactor(std::string_view text, bool ccCriteria) {
    return numberIn(text, PushingFactorRange(ccCriteria));
}

std::optional<double> ParseLayeredPushingFactor(std::string_view text) {
    return numberIn(text, LayeredPushingFactorRange);
}

std::optional<std::int32_t> ParseOffLayers(std::string_view text) {
    const auto v = numberIn(text, OffLayersRange);
    // A fraction such as 2.5 is refused here, whereas ParseSublayerCount rounds it.
    if (!v || *v != std::floor(*v)) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<double> ParseWaterResistivity(std::string_view text) {
    const double v = TextToFloatChecked(text, true, MinWaterResistivity, MaxWaterResistivity);
    if (isNoValue(v)) return std::nullopt;
    return v;
}

std::optional<std::int32_t> ParseSublayerCount(std::string_view text) {
    // Bounds of 0 are not checked by the reader, so the range is tested below, after rounding.
    const double v = TextToFloatChecked(text, true, 0.0, 0.0);
    if (isNoValue(v) || !std::isfinite(v)) return std::nullopt;
    // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes
    // 4.
    const double r = std::nearbyint(v);
    if (r < 0.0 || r > MaxWaterSublayers) return std::nullopt;
    return static_cast<std::int32_t>(r);
}

// Reports the first problem only; an empty text means valid or not underwater.
std::string CheckWaterParams(const SurveyState& survey) {
    const arofdoubleM& w = survey.WaterParams;
    if (!IsUnderwater(w)) return {};
    if (!std::isfinite(w[0]) || isNoValue(w[0])) return "The water level is not set.";
    if (!(w[1] >= MinWaterResistivity && w[1] <= MaxWaterResistivity))
        return "The water resistivity must lie between 0.0001 and 1000000 ohm m.";
    const double e = std::nearbyint(w[2]);
    if (!(e >= 0.0 && e <= MaxWaterSublayers))
        return "The number of water sublayers must be a whole number from 0 to " + std::to_string(MaxWaterSublayers) +
               ".";
    return {};
}

int WaterSublayers(const arofdoubleM& waterParams) {
    if (!IsUnderwater(waterParams)) return 0;
    const double e = std::nearbyint(waterParams[2]);
    // The range is tested before the cast, so a NaN or a huge value gives 0 sublayers instead of
    // an undefined conversion.
    return e >= 0.0 && e <= MaxWaterSublayers ? static_cast<int>(e) : 0;
}

} // namespace qv
