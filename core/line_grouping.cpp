#include "core/line_grouping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace qv {

namespace {

constexpr std::int32_t NoLine = static_cast<std::int32_t>(NoValue);
constexpr double CollinearSpread = 0.1;
constexpr int MinMembers = 13; // a line of at most 12 data is dissolved
constexpr std::size_t MinRecordedElectrodes = 4;

struct DatumDirection {
    std::array<std::int32_t, 4> electrodes{}; // usable electrodes of the datum
    int count = 0;
    double dx = 0.0, dy = 0.0; // mean direction (|dx|/d, |dy|/d)
    double spread = 0.0;
};

DatumDirection datumDirection(const aelc& el, const source& s, const datrec& d)
{
    DatumDirection r;
    for (std::int32_t i : {s.a, s.b, d.m, d.n})
        if (i != -1 && el[i].remote != RemoteInfinite) r.electrodes[r.count++] = i;
    // Pairs of coinciding plan positions carry no direction and are left out.
    std::array<std::pair<double, double>, 6> dirs;
    int pairs = 0;
    for (int i = 0; i < r.count; ++i)
        for (int j = i + 1; j < r.count; ++j) {
            const double ex = el[r.electrodes[j]].x - el[r.electrodes[i]].x;
            const double ey = el[r.electrodes[j]].y - el[r.electrodes[i]].y;
            const double dist = std::sqrt(ex * ex + ey * ey);
            if (dist == 0.0) continue;
            dirs[pairs++] = {std::fabs(ex) / dist, std::fabs(ey) / dist};
        }
    if (pairs == 0) return r;
    for (int p = 0; p < pairs; ++p) {
        r.dx += dirs[p].first;
        r.dy += dirs[p].second;
    }
    if (pairs == 1) return r; // the one direction itself, spread 0
    r.dx /= pairs;
    r.dy /= pairs;
    double sx = 0.0, sy = 0.0;
    for (int p = 0; p < pairs; ++p) {
        sx += std::fabs(r.dx - dirs[p].first);
        sy += std::fabs(r.dy - dirs[p].second);
    }
    sx /= pairs;
    sy /= pairs;
    r.spread = std::sqrt(sx * sx + sy * sy);
    return r;
}

struct RecordedLine {
    int orientation = 0; // 0 mainly along x, 1 mainly along y
    std::int32_t number = 0;
    double key = 0.0;
};

} // namespace

void GroupDataIntoLines(SurveyState& survey)
{
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data)
            if (d.line != NoLine) return;

    const aelc& el = survey.Electrodes;
    // Flat view of the data in source order, datum order.
    std::vector<datrec*> data;
    std::vector<DatumDirection> dir;
    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            d.line = NoLine;
            dir.push_back(datumDirection(el, s, d));
            d.dirSpread = dir.back().spread;
            data.push_back(&d);
        }

    std::vector<char> inLine(el.size(), 0);
    std::vector<std::int32_t> lineElectrodes;
    std::vector<std::size_t> members;
    std::vector<RecordedLine> recorded;
    std::int32_t counter = -1;
    auto collinearFree = [&](std::size_t i) { return data[i]->line == NoLine && dir[i].spread < CollinearSpread; };

    for (std::size_t start = 0; start < data.size(); ++start) {
        if (!collinearFree(start)) continue;
        ++counter;
        const std::int32_t number = counter + 1;
        for (std::int32_t e : lineElectrodes) inLine[e] = 0;
        lineElectrodes.clear();
        members.clear();
        auto join = [&](std::size_t i) {
            data[i]->line = number;
            for (int k = 0; k < dir[i].count; ++k) {
                const std::int32_t e = dir[i].electrodes[k];
                if (!inLine[e]) {
                    inLine[e] = 1;
                    lineElectrodes.push_back(e);
                }
            }
            members.push_back(i);
        };
        join(start);
        const double lx = dir[start].dx, ly = dir[start].dy;
        for (bool added = true; added;) {
            added = false;
            for (std::size_t i = 0; i < data.size(); ++i) {
                if (!collinearFree(i)) continue;
                int shared = 0;
                for (int k = 0; k < dir[i].count; ++k) shared += inLine[dir[i].electrodes[k]];
                const double delta = std::hypot(lx - dir[i].dx, ly - dir[i].dy);
                if (shared == 1 && delta < 0.2) shared = 2;
                if (shared >= 2 && delta < 0.5) {
                    join(i);
                    added = true;
                }
            }
        }
        if (static_cast<int>(members.size()) < MinMembers) {
            for (std::size_t i : members) data[i]->line = NoLine;
            continue;
        }
        if (lineElectrodes.size() < MinRecordedElectrodes) continue;
        double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300, sx = 0.0, sy = 0.0;
        for (std::int32_t e : lineElectrodes) {
            xmin = std::min(xmin, el[e].x);
            xmax = std::max(xmax, el[e].x);
            ymin = std::min(ymin, el[e].y);
            ymax = std::max(ymax, el[e].y);
            sx += el[e].x;
            sy += el[e].y;
        }
        const double count = static_cast<double>(lineElectrodes.size());
        RecordedLine line;
        line.number = number;
        line.orientation = std::fabs(xmax - xmin) >= std::fabs(ymax - ymin) ? 0 : 1;
        line.key = line.orientation == 0 ? sy / count : sx / count;
        recorded.push_back(line);
    }

    if (counter <= 0) return;
    // Sorting the recorded lines drags their map entries along, so the k-th line in sort order
    // takes the k-th smallest recorded number; kept but unrecorded lines map to 0.
    std::vector<std::int32_t> map(static_cast<std::size_t>(counter) + 2, 0);
    for (const RecordedLine& r : recorded) map[r.number] = r.number;
    auto before = [](const RecordedLine& a, const RecordedLine& b) {
        return a.orientation < b.orientation || (a.orientation == b.orientation && a.key < b.key);
    };
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < recorded.size(); ++i)
            if (before(recorded[i + 1], recorded[i])) {
                std::swap(map[recorded[i].number], map[recorded[i + 1].number]);
                std::swap(recorded[i], recorded[i + 1]);
                swapped = true;
            }
    }
    for (datrec* d : data)
        if (d->line != NoLine) d->line = map[d->line];
}

} // namespace qv
