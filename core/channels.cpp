#include "core/channels.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

bool validChannel(const SurveyState& survey, std::int32_t col)
{
    return col >= 0 && static_cast<std::size_t>(col) < survey.Channels.size();
}

bool isIpKind(std::int32_t kind) { return kind >= 2 && kind <= 6; }

/// The datum has an entry for channel `col` in every per-channel array. The project reader refuses
/// data without them; this keeps any other road from reaching past an array's end.
bool holdsChannel(const datrec& d, std::int32_t col)
{
    const auto c = static_cast<std::size_t>(col);
    return c < d.chObs.size() && c < d.chCalc.size() && c < d.chWeight.size() && c < d.chUse.size();
}

/// Entry of ParamModel that channel models are exchanged with: IP for an IP family.
int familyParam(const SurveyState& survey)
{
    return !survey.Channels.empty() && survey.Channels[0].kind > 1 ? ParamIp : ParamResistivity;
}

} // namespace

void StoreChannel(SurveyState& survey, const ModelState& model, std::int32_t col)
{
    if (!validChannel(survey, col)) return;
    const std::int32_t kind = survey.Channels[col].kind;
    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            if (!holdsChannel(d, col)) continue;
            if (kind == ChannelApparentResistivity || kind == ChannelResistance) {
                d.chObs[col] = kind == ChannelApparentResistivity ? d.obsRoa : d.obsRes;
                d.chCalc[col] = kind == ChannelApparentResistivity ? d.calcRoa : d.calcRes;
                d.chWeight[col] = d.weight;
                d.chUse[col] = d.use;
            } else if (isIpKind(kind)) {
                d.chObs[col] = d.obsIp;
                d.chCalc[col] = d.calcIp;
                d.chWeight[col] = d.weightIp;
                d.chUse[col] = d.useIp;
            }
        }
    survey.Channels[col].model = model.ParamModel[familyParam(survey)];
}

bool LoadChannel(SurveyState& survey, ModelState& model, std::int32_t col)
{
    if (!validChannel(survey, col)) return false;
    const std::int32_t kind = survey.Channels[col].kind;
    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            if (!holdsChannel(d, col)) continue;
            // The form a channel does not store is derived from the one it does, or is none: kept,
            // it would be the value of the channel loaded before where this one has no reading or
            // no calculated value (the job sends the resistance, the views and the data table show
            // either), and without a factor it cannot be this channel's.
            const bool factor = !isNoValue(d.g);
            auto resistance = [&](double roa) { return factor && !isNoValue(roa) ? roa / d.g : NoValue; };
            auto apparent = [&](double res) { return factor && !isNoValue(res) ? std::fabs(d.g * res) : NoValue; };
            if (kind == ChannelApparentResistivity) {
                d.obsRoa = d.chObs[col];
                d.calcRoa = d.chCalc[col];
                d.obsRes = resistance(d.obsRoa);
                d.calcRes = resistance(d.calcRoa);
            } else if (kind == ChannelResistance) {
                d.obsRes = d.chObs[col];
                d.calcRes = d.chCalc[col];
                d.obsRoa = apparent(d.obsRes);
                d.calcRoa = apparent(d.calcRes);
            } else if (isIpKind(kind)) {
                d.weightIp = d.chWeight[col];
                d.obsIp = d.chObs[col];
                d.calcIp = d.chCalc[col];
                d.useIp = d.chUse[col];
            }
        }
    // The channel's model replaces the family's model only when it has the resistivity model's
    // shape (outer length, first row, first row's first row).
    const arararofdoubleM& stored = survey.Channels[col].model;
    const arararofdoubleM& res = model.ParamModel[ParamResistivity];
    auto shape = [](const arararofdoubleM& m) {
        const std::size_t n1 = m.size();
        const std::size_t n2 = n1 > 0 ? m[0].size() : 0;
        const std::size_t n3 = n2 > 0 ? m[0][0].size() : 0;
        return std::array<std::size_t, 3>{n1, n2, n3};
    };
    if (shape(stored) != shape(res)) return false;
    model.ParamModel[familyParam(survey)] = stored;
    return true;
}

void findremauto(SurveyState& survey)
{
    std::vector<char> potential(survey.Electrodes.size(), 0);
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data)
            for (std::int32_t i : {d.m, d.n})
                if (i >= 0 && static_cast<std::size_t>(i) < potential.size()) potential[i] = 1;
    for (std::size_t i = 0; i < survey.Electrodes.size(); ++i) {
        elec& e = survey.Electrodes[i];
        if (e.remote == 0) continue;
        e.remote = potential[i] ? RemoteOrdinary : RemoteMeshMNOnly;
    }
}

void setremauto(SurveyState& survey)
{
    for (elec& e : survey.Electrodes)
        if (e.remote == RemoteMeshMNOnly) e.remote = RemoteOrdinary;
}

ElectrodeUse ElectrodesInUse(const SurveyState& survey) {
    const std::size_t count = survey.Electrodes.size();
    ElectrodeUse use{std::vector<char>(count, 0), std::vector<char>(count, 0)};
    auto mark = [count](std::vector<char>& used, std::int32_t i) {
        if (i >= 0 && static_cast<std::size_t>(i) < count) used[static_cast<std::size_t>(i)] = 1;
    };
    for (const source& s : survey.Sources) {
        mark(use.current, s.a);
        mark(use.current, s.b);
        for (const datrec& d : s.data) {
            mark(use.potential, d.m);
            mark(use.potential, d.n);
        }
    }
    return use;
}

void BuildSourceReceiverLists(SurveyState& survey)
{
    constexpr std::size_t SmallGroup = 16;
    ararofintM& groups = survey.SourceReceiverLists;
    groups.clear();
    const std::size_t nSources = survey.Sources.size();
    std::vector<char> taken(nSources, 0);
    std::vector<char> inGroup(survey.Electrodes.size(), 0);

    auto electrodesOf = [&](const source& s, auto&& visit) {
        visit(s.a);
        visit(s.b);
        for (const datrec& d : s.data) {
            visit(d.m);
            visit(d.n);
        }
    };
    for (std::size_t i = 0; i < nSources; ++i) {
        if (taken[i]) continue;
        arofintM group;
        auto add = [&](std::int32_t e) {
            if (e >= 0 && !inGroup[e]) {
                inGroup[e] = 1;
                group.push_back(e);
            }
        };
        electrodesOf(survey.Sources[i], add);
        taken[i] = 1;
        for (bool added = true; added;) {
            added = false;
            for (std::size_t j = 0; j < nSources; ++j) {
                if (taken[j]) continue;
                bool shares = false;
                electrodesOf(survey.Sources[j], [&](std::int32_t e) { shares = shares || (e >= 0 && inGroup[e]); });
                if (!shares) continue;
                electrodesOf(survey.Sources[j], add);
                taken[j] = 1;
                added = true;
            }
        }
        for (std::int32_t e : group) inGroup[e] = 0;
        groups.push_back(std::move(group));
    }

    if (groups.size() >= 2) {
        for (bool merged = true; merged;) {
            merged = false;
            for (std::size_t g = 0; g < groups.size() && groups.size() >= 2; ++g) {
                if (groups[g].size() >= SmallGroup) continue;
                std::size_t smallest = groups.size();
                for (std::size_t o = 0; o < groups.size(); ++o)
                    if (o != g && (smallest == groups.size() || groups[o].size() < groups[smallest].size())) smallest = o;
                groups[g].insert(groups[g].end(), groups[smallest].begin(), groups[smallest].end());
                groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(smallest));
                merged = true;
                break;
            }
        }
    }
    for (arofintM& g : groups) std::sort(g.begin(), g.end());
}

bool WindowWidthFitsChannel(double width, double time) {
    // A window from time 0 whose centre was written rounded may reach a rounding past it.
    return std::isfinite(width) && width >= 0.0 && width / 2.0 <= time * (1.0 + 1e-3);
}

} // namespace qv
