#include "enginelink/inversion_options.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr std::size_t MaxNormSamples = 3000;

// Sum over ordered pairs i != j of same-sign non-zero samples of |S(x_i) - S(x_j)|. Each
// unordered pair counts twice; the sums run per sign over the sorted transforms, which gives the
// same value as the double loop in O(n log n): for sorted s, sum_{i<j} (s_j - s_i) =
// sum_j s_j (2j - n + 1).
double linLogScore(const arofdoubleM& positives, const arofdoubleM& negatives, double c, arofdoubleM& scratch) {
    double total = 0.0;
    for (const arofdoubleM* group : {&positives, &negatives}) {
        scratch.clear();
        for (double a : *group) scratch.push_back(std::log10(a / c + 1.0));
        std::sort(scratch.begin(), scratch.end());
        const double n = static_cast<double>(scratch.size());
        for (std::size_t j = 0; j < scratch.size(); ++j)
            total += scratch[j] * (2.0 * static_cast<double>(j) - n + 1.0);
    }
    return 2.0 * total;
}

} // namespace

double LinLogSearch(const arofdoubleM& samples) {
    arofdoubleM positives;
    arofdoubleM negatives; // their absolute values: S is odd, so the pair differences are alike
    double a = 1e30;
    double b = -1e30;
    for (double x : samples) {
        const double m = std::fabs(x);
        if (!(m > 0.0)) continue;
        a = std::min(a, m);
        b = std::max(b, m);
        (x > 0.0 ? positives : negatives).push_back(m);
    }
    if (positives.empty() && negatives.empty()) return 0.0;
    arofdoubleM scratch;
    double c = a / 5.0;
    const double reference = linLogScore(positives, negatives, c, scratch);
    // Without a pair every score is 0 and the ratio test means nothing: keep the first candidate.
    if (!(reference > 0.0)) return c;
    for (;;) {
        if (c > b) return c;
        c *= 2.0;
        if (linLogScore(positives, negatives, c, scratch) < 0.9 * reference) return c;
    }
}

void AutoNormFactor(SurveyState& survey, int k, double f) {
    if (k != 0 && k != 1) return;
    if (k == 0 && !survey.SignedDataAllowed) return;
    double& stored = survey.DataNormFactor[static_cast<std::size_t>(k)];
    if (f > 0.0 || (k == 1 && isNoValue(f))) {
        stored = f;
        return;
    }
    arofdoubleM samples;
    for (const source& s : survey.Sources) {
        for (const datrec& d : s.data) {
            if (samples.size() >= MaxNormSamples) break;
            const double v = k == 0 ? d.obsRes : d.obsIp;
            if (isNoValue(v)) continue;
            samples.push_back(k == 0 ? v : std::fabs(v));
        }
    }
    if (samples.empty()) return;
    if (k == 1) {
        std::sort(samples.begin(), samples.end());
        const double median = samples.size() > 2 ? samples[(samples.size() - 1) / 2] : 1.0;
        stored = 5.0 * median;
        return;
    }
    const double factor = LinLogSearch(samples);
    if (factor > 0.0) stored = factor;
}

std::optional<double> ParseDecFactor(std::string_view text) {
    const double v = TextToFloatChecked(text, true, 1.0, 3.0);
    if (isNoValue(v)) return std::nullopt;
    return v;
}

double ParseLinLogFactor(std::string_view text) {
    // -2 as a lower bound: TextToFloatChecked does not check a bound of exactly 0.
    return TextToFloatChecked(text, true, -2.0, 1000.0);
}

double ParsePushingFactor(std::string_view text) {
    const double v = TextToFloatChecked(text, true, 0.0, 0.0);
    return isNoValue(v) || !std::isfinite(v) ? 1.0 : v;
}

std::optional<std::int32_t> ParseOffLayers(std::string_view text) {
    const double v = TextToFloatChecked(text, true, 0.0, 0.0);
    if (isNoValue(v) || !(v >= 0.0 && v <= 10.0) || v != std::floor(v)) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<double> ParseWaterResistivity(std::string_view text) {
    const double v = TextToFloatChecked(text, true, MinWaterResistivity, MaxWaterResistivity);
    if (isNoValue(v)) return std::nullopt;
    return v;
}

std::optional<std::int32_t> ParseSublayerCount(std::string_view text) {
    const double v = TextToFloatChecked(text, true, 0.0, 0.0);
    if (isNoValue(v) || !std::isfinite(v)) return std::nullopt;
    const double r = std::nearbyint(v);
    if (r < 0.0 || r > MaxWaterSublayers) return std::nullopt;
    return static_cast<std::int32_t>(r);
}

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
    return e >= 0.0 && e <= MaxWaterSublayers ? static_cast<int>(e) : 0;
}

} // namespace qv
