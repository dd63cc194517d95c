#pragma once

// Small surveys on one straight line for the quality-control tests: electrodes 1 m apart whose
// position along the line is their x, records added with their array code and values.

#include "core/survey_state.h"

#include <array>
#include <cstdint>

namespace qv::test {

/// Every class check box ticked.
inline std::array<bool, 10> allClasses() {
    std::array<bool, 10> a{};
    a.fill(true);
    return a;
}

struct QcLine {
    SurveyState survey;

    explicit QcLine(int electrodes, double spacing = 1.0) {
        for (int i = 0; i < electrodes; ++i) {
            elec e;
            e.x = i * spacing;
            e.linePos = e.x;
            e.remote = RemoteOrdinary;
            survey.Electrodes.push_back(e);
        }
        survey.LineNumbers[0] = {0};
        survey.Profiles.resize(1);
    }

    /// Appends a record to the source (a, b), made when new.
    datrec& add(std::int32_t a, std::int32_t b, std::int32_t m, std::int32_t n, std::int32_t code, double res,
                double g = 1.0, std::int32_t line = 0) {
        source* src = nullptr;
        for (source& s : survey.Sources)
            if (s.a == a && s.b == b) src = &s;
        if (!src) {
            survey.Sources.push_back({a, b, {}});
            src = &survey.Sources.back();
        }
        datrec d;
        d.line = line;
        d.m = m;
        d.n = n;
        d.arrayCode = code;
        d.obsRes = res;
        d.g = g;
        d.obsRoa = res * g;
        d.calcRes = d.calcRoa = d.calcIp = NoValue;
        d.weight = d.weightIp = 1.0;
        d.use = d.useIp = true;
        d.pseudoDepth = 1.0;
        src->data.push_back(d);
        return src->data.back();
    }
};

} // namespace qv::test
