#include "qc/data_table.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <cmath>

namespace qv {

int RecordRowIndex(const SurveyState& survey, int source, int record) {
    int row = 0;
    for (int s = 0; s < static_cast<int>(survey.Sources.size()); ++s) {
        const int n = static_cast<int>(survey.Sources[static_cast<std::size_t>(s)].data.size());
        if (s == source && record >= 0 && record < n) return row + record;
        row += n;
    }
    return row - 1;
}

std::pair<int, int> RowToRecord(const SurveyState& survey, int row) {
    if (row < 0) return {-1, -1};
    for (int s = 0; s < static_cast<int>(survey.Sources.size()); ++s) {
        const int n = static_cast<int>(survey.Sources[static_cast<std::size_t>(s)].data.size());
        if (row < n) return {s, row};
        row -= n;
    }
    return {-1, -1};
}

namespace {

// Coordinates and weights as the user gave them; measured values rounded for reading.
std::string text(double v) { return FloatToTextShortest(v); }
std::string valueText(double v) { return FloatToTextDigits(v, 2, 1); }

bool hasElectrode(const SurveyState& survey, int index) {
    return index >= 0 && index < static_cast<int>(survey.Electrodes.size());
}

} // namespace

DataTable BuildDataTable(const SurveyState& survey, const DataTableOptions& o) {
    DataTable t;
    t.valueHeader = o.ip ? "ha" : "ra";
    t.columnShown.fill(true);
    bool lineShown = false, present[4] = {false, false, false, false};
    bool firstLineSet = false;
    std::int32_t firstLine = 0;
    int r = 0;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            if (!firstLineSet) {
                firstLine = d.line;
                firstLineSet = true;
            }
            if (d.line != firstLine && d.line != static_cast<std::int32_t>(NoValue)) lineShown = true;
            DataTableRow row;
            ++r;
            row.cells[0] = std::to_string(r);
            row.cells[1] = d.line == static_cast<std::int32_t>(NoValue) ? "*" : std::to_string(d.line + 1);
            const int electrodes[4] = {src.a, src.b, d.m, d.n};
            for (int k = 0; k < 4; ++k) {
                if (!hasElectrode(survey, electrodes[k])) continue;
                present[k] = true;
                const elec& e = survey.Electrodes[static_cast<std::size_t>(electrodes[k])];
                row.cells[static_cast<std::size_t>(2 + k)] = text(e.x);
                row.cells[static_cast<std::size_t>(6 + k)] = text(e.y);
                // Flat ground holds a surface of 0, whose negative would read "-0".
                std::string z = text(e.surface == 0.0 ? 0.0 : -e.surface);
                if (o.boreholeSurvey) z.append(1, '/').append(text(e.depth));
                row.cells[static_cast<std::size_t>(10 + k)] = z;
            }
            row.cells[DataTableValueColumn] = o.ip ? valueText(isNoValue(d.obsIp) ? NoValue : d.obsIp * o.ipValueScale)
                                                   : valueText(d.obsRoa);
            row.cells[DataTableWeightColumn] = text(o.ip ? d.weightIp : d.weight);
            row.use = o.ip ? d.useIp : d.use;
            t.rows.push_back(std::move(row));
        }
    t.columnShown[1] = lineShown;
    for (int k = 0; k < 4; ++k)
        for (int c : {2 + k, 6 + k, 10 + k}) t.columnShown[static_cast<std::size_t>(c)] = present[k];
    return t;
}

bool SetRecordWeight(datrec& d, bool ip, std::string_view text) {
    const double w = TextToFloatChecked(text, true, 0.0, 1.0);
    // A negative weight has no meaning to the inversion; 0 switches a record off softly.
    if (isNoValue(w) || !(w >= 0.0 && w <= 1.0)) return false;
    (ip ? d.weightIp : d.weight) = w;
    return true;
}

void SetRecordUse(datrec& d, bool ip, bool on) {
    if (ip) {
        d.useIp = on;
        return;
    }
    d.use = on;
    if (!on) d.useIp = false;
}

bool DecayCurvesAvailable(const SurveyState& survey, bool ip) {
    return ip && survey.Channels.size() > 4 && survey.Channels[1].kind == ChannelIpWindow;
}

std::vector<complex> DecayCurve(const SurveyState& survey, const datrec& d) {
    std::vector<complex> out;
    for (std::size_t k = 0; k < survey.Channels.size() && k < d.chObs.size(); ++k)
        if (survey.Channels[k].kind == ChannelIpWindow && !isNoValue(d.chObs[k]) && std::isfinite(d.chObs[k]))
            out.push_back({survey.Channels[k].value, d.chObs[k]});
    return out;
}

} // namespace qv
