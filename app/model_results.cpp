#include "app/model_results.h"

#include "common/no_value.h"
#include "core/model_state.h"

#include <vector>

namespace qv {

namespace {

/// The parameter whose values the steps hold (the same rule as the channel selector's).
int stepFamily(const SurveyState& survey) {
    return !survey.Channels.empty() && survey.Channels[0].kind > ChannelResistance ? ParamIp : ParamResistivity;
}

} // namespace

bool ChangeReachesStep(const SurveyState& survey, const ResultsChange& change, int step) {
    const bool everyStep = change.step < 0 || step == change.step;
    if (change.readingsOnly) return everyStep;
    const int family = stepFamily(survey);
    const bool resistivityReplaced = change.param != ParamIp;
    if (family == ParamIp) return resistivityReplaced || everyStep;
    return resistivityReplaced && everyStep;
}

void DropCalculatedValues(SurveyState& survey, const ResultsChange& change) {
    if (change.readingsOnly) return;
    const bool resistivity = change.param != ParamIp;
    std::vector<char> steps(survey.Channels.size());
    bool anyStep = false;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        steps[k] = ChangeReachesStep(survey, change, static_cast<int>(k));
        anyStep = anyStep || steps[k];
    }
    if (anyStep && stepFamily(survey) == ParamIp)
        for (arararofdoubleM& m : survey.ExtraModels) m.clear();
    for (source& src : survey.Sources)
        for (datrec& d : src.data) {
            if (resistivity) d.calcRes = d.calcRoa = NoValue;
            d.calcIp = NoValue;
            for (std::size_t k = 0; k < d.chCalc.size() && k < steps.size(); ++k)
                if (steps[k]) d.chCalc[k] = NoValue;
        }
}

std::vector<double> ReadingsFitted(const SurveyState& survey) {
    std::vector<double> out;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            out.insert(out.end(), {d.obsRoa, d.obsRes, d.obsIp, d.use ? 1.0 : 0.0, d.useIp ? 1.0 : 0.0});
            out.insert(out.end(), d.chObs.begin(), d.chObs.end());
            for (bool used : d.chUse) out.push_back(used ? 1.0 : 0.0);
        }
    return out;
}

bool LoadedCalculated(const SurveyState& survey) {
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data)
            if (!isNoValue(d.calcRes) || !isNoValue(d.calcRoa) || !isNoValue(d.calcIp)) return true;
    return false;
}

bool AnyCalculated(const SurveyState& survey) {
    if (LoadedCalculated(survey)) return true;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data)
            for (double v : d.chCalc)
                if (!isNoValue(v)) return true;
    return false;
}

} // namespace qv
