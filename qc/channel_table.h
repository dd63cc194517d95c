#pragma once

// The channel list of a multi-channel survey (time-lapse steps, IP windows, frequencies) as the
// rows of the "Channels" window, their reading back, and the deletion of channels from the survey
// with every per-channel value of every record. No Qt.

#include "core/arrays.h"
#include "core/survey_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// What the channel values of a survey are, by the first channel's kind.
enum class ChannelValueKind { Cycle, Time, Frequency };

ChannelValueKind channelValueKind(const std::vector<timelapsrec>& channels);

/// Heading of the value column: "frq, Hz" (kinds above 3), "time, s" (2, 3) or "cycle" (0, 1).
std::string ChannelValueHeader(ChannelValueKind kind);

/// Times are 0.001 to 100 s inclusive; frequencies and cycle numbers any positive number.
/// A decimal comma is read as a point. Empty when the text is refused.
std::optional<double> ReadChannelValue(std::string_view text, ChannelValueKind kind);

/// One row of the "Channels" window.
struct ChannelRow {
    std::string number; ///< running number from 1
    std::string value;  ///< the channel value with two decimals
    std::string name;
    bool used = true;   ///< check box: the channel is not excluded
    friend bool operator==(const ChannelRow&, const ChannelRow&) = default;
};

std::vector<ChannelRow> ChannelRows(const std::vector<timelapsrec>& channels);

/// Reads the rows of the window back into `channels`: values, names and the excluded flags.
/// `shown` are the rows the window was filled with: an unchanged value text keeps the exact value
/// (the text is rounded). Nothing changes and the message naming the first refused value is
/// returned when a value is refused; an empty text on success.
std::string ReadChannelRows(std::vector<timelapsrec>& channels, const std::vector<ChannelRow>& shown,
                            const std::vector<ChannelRow>& edited);

/// `deletechans`: removes every channel whose `keep` entry is false from `Channels` (with its
/// model) and from the per-channel arrays of every record; the kept channels keep their order.
/// False (nothing changed) when `keep` does not have one entry per channel.
bool deletechans(SurveyState& survey, const arofboolM& keep);

/// The index the channel `active` has after `deletechans(keep)`: the kept channels before it
/// counted, 0 when it was deleted and channels remain, -1 when none remains.
std::int32_t ChannelAfterDeletion(const arofboolM& keep, std::int32_t active);

} // namespace qv
