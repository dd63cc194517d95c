/*
 * Prepares a loaded survey for inversion: proposes a uniform start value, resets the working state
 * of the data and finds out which parameters they support. The start value is the trimmed mean of
 * logarithms, so it acts as a geometric mean that outliers hardly pull. SurveyChargeability reads
 * the IP flag in ParamPresent, so DetectIPData has to run before it.
 */
#include "core/start_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

double TrimmedMean(const arofdoubleM& values)
{
    std::vector<char> inUse(values.size(), 1);
    std::size_t count = values.size();
    // True at the start so that the first round can trim; later it tells whether the last round
    // dropped a value.
    bool dropped = true;
    for (;;) {
        double sum = 0.0;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (inUse[i]) sum += values[i];
        const double mean = count > 0 ? sum / static_cast<double>(count) : std::numeric_limits<double>::quiet_NaN();
        if (count <= 5 || !dropped) return mean;
        double dmin = std::numeric_limits<double>::infinity(), dmax = -dmin;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (inUse[i]) {
                dmin = std::min(dmin, std::fabs(values[i] - mean));
                dmax = std::max(dmax, std::fabs(values[i] - mean));
            }
        // Deviations from 1 to 10 give a threshold of 4. When all deviations are equal the
        // threshold equals them, nothing is dropped and the loop ends.
        const double threshold = dmin + (dmax - dmin) / 3.0;
        dropped = false;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (inUse[i] && std::fabs(values[i] - mean) > threshold) {
                inUse[i] = 0;
                --count;
                dropped = true;
            }
    }
}

void InitStartModelFromData(SurveyState& survey, ModelState& model, std::array<double, 2>& minParam,
                            std::array<double, 2>& maxParam)
{
    // Zero has no logarithm and is left out; negative resistivities count by their size.
    arofdoubleM logs;
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data)
            if (!isNoValue(d.obsRoa) && d.obsRoa != 0.0) logs.push_back(std::log(std::fabs(d.obsRoa)));
    double v = logs.empty() ? 10.0 : std::exp(TrimmedMean(logs));
    // Power of ten of the leading digit: 237 gives 100, and 2.37 rounds to 2, so v becomes 200.
    const double scale = std::pow(10.0, std::floor(std::log10(v)));
    v = std::nearbyint(v / scale) * scale;

    model.StartModelValues[ParamResistivity] = complex{v, v};
    model.StartModelValues[ParamIp] = complex{0.0, 0.0};
    model.ParamRange[ParamResistivity] = complex{v / 10.0, v * 10.0};
    model.ParamRange[ParamIp] = complex{0.0, 20.0};
    // The limits are only widened, so wider ones set before are kept.
    if (minParam[ParamResistivity] > v / 10.0) minParam[ParamResistivity] = v / 10.0;
    if (maxParam[ParamResistivity] < v * 10.0) maxParam[ParamResistivity] = v * 10.0;

    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            d.savedRes = d.obsRes;
            d.savedIp = d.obsIp;
            d.savedRoa = d.obsRoa;
            d.chSaved = d.chObs;
            d.calcRoa = d.calcRes = d.calcIp = NoValue;
            std::fill(d.chCalc.begin(), d.chCalc.end(), NoValue);
            // The use flags take their count from chCalc, which must have its final size by now.
            d.chUse.assign(d.chCalc.size(), true);
            d.use = true;
            d.useIp = true;
        }
}

void DetectIPData(const SurveyState& survey, ModelState& model)
{
    model.ParamPresent[ParamResistivity] = 1;
    model.ParamPresent[ParamIp] = 0;
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data)
            if (!isNoValue(d.obsIp)) {
                model.ParamPresent[ParamIp] = 1;
                return;
            }
    // Channel values count only as far as both lists reach, so a datum may hold fewer values than
    // the survey has channels.
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data)
            for (std::size_t k = 0; k < survey.Channels.size() && k < d.chObs.size(); ++k)
                if (survey.Channels[k].kind > 1 && !isNoValue(d.chObs[k])) {
                    model.ParamPresent[ParamIp] = 1;
                    return;
                }
}

ChargeabilityData SurveyChargeability(const SurveyState& survey, const ModelState& model)
{
    if (model.ParamPresent[ParamIp] == 0) return ChargeabilityData::None;
    ChargeabilityData found = ChargeabilityData::None;
    auto take = [&found](double v) {
        if (isNoValue(v) || !std::isfinite(v)) return;
        // A non-zero value is final: a later 0 replaces None but not Measured.
        if (v != 0.0)
            found = ChargeabilityData::Measured;
        else if (found == ChargeabilityData::None)
            found = ChargeabilityData::ZeroEverywhere;
    };
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data) {
            take(d.obsIp);
            for (std::size_t k = 0; k < survey.Channels.size() && k < d.chObs.size(); ++k)
                if (survey.Channels[k].kind > 1) take(d.chObs[k]);
            if (found == ChargeabilityData::Measured) return found;
        }
    return found;
}

} // namespace qv
