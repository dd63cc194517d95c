#pragma once

// The survey of the channel-curve editing tests: three channels at 0.1, 0.2 and 0.4 s; source 0
// holds two data (8, 4, 2 and 9, 5, 3), source 1 none, source 2 one (7, 6, 5). The values as
// loaded are the shown ones plus 0.5; G is 2 and every working value -1.

#include "core/survey_state.h"

namespace qv::test {

inline SurveyState threeChannelSurvey(std::int32_t kind = ChannelIpWindow) {
    SurveyState s;
    for (double t : {0.1, 0.2, 0.4}) {
        timelapsrec ch;
        ch.value = t;
        ch.kind = kind;
        s.Channels.push_back(ch);
    }
    auto datum = [](double a, double b, double c) {
        datrec d;
        d.chObs = {a, b, c};
        d.chSaved = {a + 0.5, b + 0.5, c + 0.5};
        d.g = 2.0;
        d.obsRes = d.obsRoa = d.obsIp = -1.0;
        return d;
    };
    s.Sources.push_back({0, 1, {datum(8, 4, 2), datum(9, 5, 3)}});
    s.Sources.push_back({2, 3, {}});
    s.Sources.push_back({4, 5, {datum(7, 6, 5)}});
    return s;
}

} // namespace qv::test
