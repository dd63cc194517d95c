/*
 * Shows the channels as text rows, reads edited rows back and removes channels from the survey.
 * The kind of the first channel decides the heading and the allowed values for the whole list.
 * Rows and `keep` flags are matched to channels by index alone, so the list must not be reordered
 * between filling the window and reading it.
 */
#include "qc/channel_table.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <cmath>

namespace qv {

namespace {

// The refusal text in ReadChannelRows spells out these two limits; change them together.
constexpr double MinTime = 0.001;
constexpr double MaxTime = 100.0;

/// The entries of `values` whose `keep` entry is true; entries past `keep` stay.
template <class T>
void keepEntries(std::vector<T>& values, const arofboolM& keep) {
    std::vector<T> out;
    out.reserve(values.size());
    // A per-channel array may be shorter or longer than `keep`: keep {1,0,1} turns {a,b,c,d} into
    // {a,c,d}.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (i >= keep.size() || keep[i]) out.push_back(std::move(values[i]));
    values = std::move(out);
}

} // namespace

ChannelValueKind channelValueKind(const std::vector<timelapsrec>& channels) {
    // An empty list counts as kind 0, cycles.
    const std::int32_t kind = channels.empty() ? 0 : channels[0].kind;
    if (kind > 3) return ChannelValueKind::Frequency;
    if (kind >= 2) return ChannelValueKind::Time;
    return ChannelValueKind::Cycle;
}

std::string ChannelValueHeader(ChannelValueKind kind) {
    switch (kind) {
    case ChannelValueKind::Frequency: return "frq, Hz";
    case ChannelValueKind::Time: return "time, s";
    case ChannelValueKind::Cycle: break;
    }
    return "cycle";
}

std::optional<double> ReadChannelValue(std::string_view text, ChannelValueKind kind) {
    const double v = kind == ChannelValueKind::Time ? TextToFloatChecked(text, true, MinTime, MaxTime)
                                                    : TextToFloatChecked(text, false, 0.0, 0.0);
    // Zero, negative numbers, infinities and not-a-number are refused for every kind.
    if (isNoValue(v) || !std::isfinite(v) || v <= 0.0) return std::nullopt;
    return v;
}

std::vector<ChannelRow> ChannelRows(const std::vector<timelapsrec>& channels) {
    std::vector<ChannelRow> rows;
    rows.reserve(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i)
        rows.push_back({std::to_string(i + 1), FloatToTextDigits(channels[i].value, 2, 0), channels[i].name,
                        !channels[i].excluded});
    return rows;
}

std::string ReadChannelRows(std::vector<timelapsrec>& channels, const std::vector<ChannelRow>& shown,
                            const std::vector<ChannelRow>& edited) {
    if (shown.size() != channels.size() || edited.size() != channels.size())
        return "The channel table does not match the survey any more";
    const ChannelValueKind kind = channelValueKind(channels);
    // Collected first and stored only when all are good, so a refusal at the third channel leaves
    // the first two as they were.
    arofdoubleM values(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // A time of 0.004 is shown with two decimals as 0.00; read back it would be refused,
        // though nobody touched it.
        if (edited[i].value == shown[i].value) {
            values[i] = channels[i].value;
            continue;
        }
        const std::optional<double> v = ReadChannelValue(edited[i].value, kind);
        if (!v) {
            const std::string rule = kind == ChannelValueKind::Time ? "a time from 0.001 to 100 s" : "a positive number";
            return "Channel " + std::to_string(i + 1) + ": \"" + edited[i].value + "\" is not " + rule;
        }
        values[i] = *v;
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].value = values[i];
        channels[i].name = edited[i].name;
        channels[i].excluded = !edited[i].used;
    }
    return {};
}

bool deletechans(SurveyState& survey, const arofboolM& keep) {
    if (keep.size() != survey.Channels.size()) return false;
    keepEntries(survey.Channels, keep);
    // All five arrays get the same mask, so an index still means the same channel in the records
    // as in `Channels`.
    for (source& src : survey.Sources)
        for (datrec& d : src.data) {
            keepEntries(d.chObs, keep);
            keepEntries(d.chCalc, keep);
            keepEntries(d.chSaved, keep);
            keepEntries(d.chWeight, keep);
            keepEntries(d.chUse, keep);
        }
    return true;
}

std::int32_t ChannelAfterDeletion(const arofboolM& keep, std::int32_t active) {
    // With keep {1,0,1,1}, active 2 gives 1, and the deleted active 1 gives 0.
    std::int32_t kept = 0, before = 0;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i]) continue;
        if (static_cast<std::int32_t>(i) < active) ++before;
        ++kept;
    }
    if (kept == 0) return -1;
    // The range is tested before indexing; an `active` outside it counts as deleted.
    const bool activeKept = active >= 0 && static_cast<std::size_t>(active) < keep.size() && keep[active];
    return activeKept ? before : 0;
}

} // namespace qv
