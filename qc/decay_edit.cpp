#include "qc/decay_edit.h"

#include "core/numerics.h"
#include "ip/decay_smoother.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qv {

namespace {

datrec* datumAt(SurveyState& survey, std::int32_t source, std::int32_t datum) {
    if (source < 0 || static_cast<std::size_t>(source) >= survey.Sources.size()) return nullptr;
    auto& data = survey.Sources[static_cast<std::size_t>(source)].data;
    if (datum < 0 || static_cast<std::size_t>(datum) >= data.size()) return nullptr;
    return &data[static_cast<std::size_t>(datum)];
}

bool samePoint(const decpoint& a, const decpoint& b) {
    return a.source == b.source && a.datum == b.datum && a.channel == b.channel && a.y == b.y;
}

void writeValue(SurveyState& survey, const decpoint& point, double value) {
    if (double* slot = ChannelValue(survey, point.source, point.datum, point.channel)) *slot = value;
}

void writeSnapshot(SurveyState& survey, const DecaySnapshot& snapshot) {
    for (const decpoint& p : snapshot) writeValue(survey, p, p.y);
}

} // namespace

bool SameSnapshot(const DecaySnapshot& a, const DecaySnapshot& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), samePoint);
}

void savetobuff(DecayUndoBuffer& buffer, std::int32_t source, std::int32_t datum, const DecaySnapshot& left,
                const DecaySnapshot& right) {
    if (buffer.source != source || buffer.datum != datum) {
        buffer.source = source;
        buffer.datum = datum;
        buffer.left.clear();
        buffer.right.clear();
    }
    // The two lists grow together; a pair equal to the last one adds nothing.
    if (!buffer.left.empty() && !buffer.right.empty() && SameSnapshot(buffer.left.back(), left) &&
        SameSnapshot(buffer.right.back(), right))
        return;
    buffer.left.push_back(left);
    buffer.right.push_back(right);
}

UndoOutcome loadfrombuff(DecayUndoBuffer& buffer, SurveyState& survey, std::int32_t source, std::int32_t datum,
                         const DecaySnapshot& left, const DecaySnapshot& right) {
    const bool shown = buffer.source == source && buffer.datum == datum;
    if (!shown || (buffer.left.empty() && buffer.right.empty())) {
        buffer.source = source;
        buffer.datum = datum;
        buffer.left.clear();
        buffer.right.clear();
        savetobuff(buffer, source, datum, left, right);
        return UndoOutcome::stored;
    }
    if (!buffer.left.empty()) writeSnapshot(survey, buffer.left.back());
    if (!buffer.right.empty()) writeSnapshot(survey, buffer.right.back());
    // The oldest snapshot stays: it is the state the datum was first shown in.
    if (buffer.left.size() > 1) {
        buffer.left.pop_back();
        if (!buffer.right.empty()) buffer.right.pop_back();
    }
    return UndoOutcome::restored;
}

DatumKey NextDatum(const SurveyState& survey, DatumKey at) {
    const auto& sources = survey.Sources;
    if (at.source < 0 || static_cast<std::size_t>(at.source) >= sources.size()) return at;
    if (static_cast<std::size_t>(at.datum) + 1 < sources[static_cast<std::size_t>(at.source)].data.size())
        return {at.source, at.datum + 1};
    for (std::size_t s = static_cast<std::size_t>(at.source) + 1; s < sources.size(); ++s)
        if (!sources[s].data.empty()) return {static_cast<std::int32_t>(s), 0};
    return at;
}

DatumKey PreviousDatum(const SurveyState& survey, DatumKey at) {
    const auto& sources = survey.Sources;
    if (at.source < 0 || static_cast<std::size_t>(at.source) >= sources.size()) return at;
    if (at.datum > 0) return {at.source, at.datum - 1};
    for (std::size_t s = static_cast<std::size_t>(at.source); s-- > 0;)
        if (!sources[s].data.empty()) return {static_cast<std::int32_t>(s), static_cast<std::int32_t>(sources[s].data.size()) - 1};
    return at;
}

double* ChannelValue(SurveyState& survey, std::int32_t source, std::int32_t datum, std::int32_t channel) {
    datrec* d = datumAt(survey, source, datum);
    if (!d || channel < 0 || static_cast<std::size_t>(channel) >= d->chObs.size()) return nullptr;
    return &d->chObs[static_cast<std::size_t>(channel)];
}

void copytomain(SurveyState& survey, std::int32_t activeChannel, std::int32_t source, std::int32_t datum) {
    if (activeChannel < 0 || survey.Channels.empty()) return;
    const double* slot = ChannelValue(survey, source, datum, activeChannel);
    if (!slot) return;
    datrec& d = *datumAt(survey, source, datum);
    const double value = *slot;
    // A geometric factor of zero has no quotient; the derived value then stays as it was.
    const bool factor = !isNoValue(d.g) && d.g != 0.0;
    switch (survey.Channels.front().kind) {
    case ChannelApparentResistivity:
        d.obsRoa = value;
        if (factor && !isNoValue(value)) d.obsRes = value / d.g;
        break;
    case ChannelResistance:
        d.obsRes = value;
        // Apparent resistivity is kept positive everywhere else (the channel load stores |R G|).
        if (factor && !isNoValue(value)) d.obsRoa = std::fabs(value * d.g);
        break;
    default: d.obsIp = value; break;
    }
}

void DeletePoint(SurveyState& survey, const decpoint& point) { writeValue(survey, point, NoValue); }

void OriginPoint(SurveyState& survey, const decpoint& point) {
    const datrec* d = datumAt(survey, point.source, point.datum);
    if (!d || point.channel < 0 || static_cast<std::size_t>(point.channel) >= d->chSaved.size()) return;
    writeValue(survey, point, d->chSaved[static_cast<std::size_t>(point.channel)]);
}

void SmoothPoint(SurveyState& survey, const DecaySnapshot& curve, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= curve.size()) return;
    arofdoubleM values(curve.size()), smoothed;
    for (std::size_t k = 0; k < curve.size(); ++k) values[k] = curve[k].y;
    Smooth3(values, 1, smoothed);
    writeValue(survey, curve[static_cast<std::size_t>(index)], smoothed[static_cast<std::size_t>(index)]);
}

void DeleteAllChannels(SurveyState& survey, std::int32_t source, std::int32_t datum) {
    if (datrec* d = datumAt(survey, source, datum)) std::fill(d->chObs.begin(), d->chObs.end(), NoValue);
}

void DragPoint(SurveyState& survey, const decpoint& point, double y, std::int32_t activeChannel) {
    writeValue(survey, point, y);
    copytomain(survey, activeChannel, point.source, point.datum);
}

DecaySnapshot SmoothCurve(SurveyState& survey, const DecaySnapshot& curve, std::int32_t activeChannel) {
    if (curve.size() < 3) return curve;
    arofcomplexM points(curve.size());
    for (std::size_t k = 0; k < curve.size(); ++k) points[k] = {curve[k].x, curve[k].y};
    const arofcomplexM smoothed = SmoothPoints(points, true, 5);
    DecaySnapshot out(curve);
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k].y = smoothed[k].im;
        writeValue(survey, out[k], out[k].y);
    }
    copytomain(survey, activeChannel, out.back().source, out.back().datum);
    return out;
}

int RemovalRadiusAfterWheel(int radius, bool up) {
    return up ? std::min(RemovalRadiusMax, radius + 1) : std::max(RemovalRadiusMin, radius - 1);
}

bool ValueAxisLogarithmic(const DecaySnapshot& curve) {
    return std::all_of(curve.begin(), curve.end(), [](const decpoint& p) { return p.y > 0.0; });
}

} // namespace qv
