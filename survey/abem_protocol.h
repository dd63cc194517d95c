#pragma once

// The ABEM protocol file of a design: receivers that share a transmitter grouped into measures of
// at most a chosen number of channels, each receiver with its focus point. No Qt.

#include "survey/array_designer.h"
#include "survey/sequence_files.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {

/// Channel counts an instrument takes, and the count offered first.
inline constexpr int AbemMinChannels = 1, AbemMaxChannels = 20, AbemDefaultChannels = 8;

/// The measures of `list`: index lists, each a transmitter's receivers in group order. A free
/// quadrupole opens a group, every later free one with the same A and B on the same side of the
/// transmitter joins it, and the group is cut to its first `channels`; members cut off stay free.
/// For the companion (`companionShift`, the cable shift), members that repeat the previous cable
/// position are removed before the cut and a group left empty gives no measure.
std::vector<std::vector<int>> AbemMeasures(const std::vector<Quadrupole>& list, int channels,
                                           std::optional<double> companionShift = std::nullopt);

/// The protocol text of `measures` over `list` for `array`.
std::string AbemProtocolText(const std::vector<Quadrupole>& list, const std::vector<std::vector<int>>& measures,
                             ArrayKind array);

/// `Tsurvfrm1.SaveAbemProtocol` with the channel count already asked: "1" and, with shifts, the
/// companion "2_n", both ".xml". `channels` is clamped to 1..20.
SequenceWriteResult SaveAbemProtocol(const std::string& chosenName, const DesignerState& design, ArrayKind array,
                                     int channels);

} // namespace qv
