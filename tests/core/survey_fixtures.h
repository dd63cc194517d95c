#pragma once

// Raw-row fixtures and a scripted user interface for the survey-model tests.

#include "core/survey_line_window.h"
#include "core/survey_state.h"
#include "core/survey_ui.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

/// One electrode of a raw row; `present` false leaves its columns at NoValue.
struct RawElectrode {
    double x = 0.0, y = 0.0, depth = 0.0;
    bool remote = false;
    bool present = true;
};
inline const RawElectrode Absent{0.0, 0.0, 0.0, false, false};

inline RawElectrode at(double x, double y = 0.0, double depth = 0.0) { return {x, y, depth, false, true}; }
inline RawElectrode remoteAt(double x, double y = 0.0) { return {x, y, 0.0, true, true}; }

/// A raw row as the text reader writes it: everything NoValue except what is given.
inline arofdoubleM rawRow(RawElectrode a, RawElectrode b, RawElectrode m, RawElectrode n, double res = NoValue,
                          double roa = NoValue, double ip = NoValue, double line = NoValue)
{
    arofdoubleM row(RawRowWidth, NoValue);
    auto put = [&](int base, const RawElectrode& e) {
        if (!e.present) return;
        row[base + rawcol::X] = e.x;
        row[base + rawcol::Y] = e.y;
        row[base + rawcol::Depth] = e.depth;
        if (e.remote) row[base + rawcol::RemoteMark] = 1.0;
    };
    put(rawcol::A, a);
    put(rawcol::B, b);
    put(rawcol::M, m);
    put(rawcol::N, n);
    row[rawcol::Line] = line;
    row[rawcol::Res] = res;
    row[rawcol::Roa] = roa;
    row[rawcol::Ip] = ip;
    return row;
}

/// Wenner rows along a line parallel to x at height y: electrodes at x0 + i*spacing for
/// i = 0..count-1, every spacing level n*spacing with n = 1..levels that fits (A, M, N, B).
inline ararofdoubleM wennerRows(int count, double spacing, int levels, double y = 0.0, double x0 = 0.0)
{
    ararofdoubleM rows;
    for (int n = 1; n <= levels; ++n)
        for (int i = 0; i + 3 * n < count; ++i) {
            const double xa = x0 + i * spacing, a = n * spacing;
            rows.push_back(rawRow(at(xa, y), at(xa + 3 * a, y), at(xa + a, y), at(xa + 2 * a, y), 10.0));
        }
    return rows;
}

/// The same along y at x.
inline ararofdoubleM wennerRowsAlongY(int count, double spacing, int levels, double x)
{
    ararofdoubleM rows;
    for (int n = 1; n <= levels; ++n)
        for (int i = 0; i + 3 * n < count; ++i) {
            const double ya = i * spacing, a = n * spacing;
            rows.push_back(rawRow(at(x, ya), at(x, ya + 3 * a), at(x, ya + a), at(x, ya + 2 * a), 10.0));
        }
    return rows;
}

/// A user interface whose answers the test sets.
class FakeSurveyUi : public SurveyUi {
public:
    void prepareForNewData() override { ++prepared; }
    bool runDataFilter(DataFilterDialog& dialog) override
    {
        shownFilter = dialog;
        ++filterShown;
        if (editFilter) editFilter(dialog);
        return filterOk;
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    bool askYesNo(const std::string& text) override
    {
        questions.push_back(text);
        return answerYes;
    }
    bool showLineSettings(SurveyLineWindow& window) override
    {
        ++lineWindowShown;
        if (editLines) editLines(window);
        return linesOk;
    }

    int prepared = 0;
    int filterShown = 0;
    bool filterOk = true;
    std::function<void(DataFilterDialog&)> editFilter;
    DataFilterDialog shownFilter;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answerYes = true;
    int lineWindowShown = 0;
    bool linesOk = true;
    std::function<void(SurveyLineWindow&)> editLines;
};

inline const elec& electrodeOf(const SurveyState& s, std::int32_t i) { return s.Electrodes.at(static_cast<std::size_t>(i)); }

} // namespace qv::test
