#pragma once

// The AGI command file of a design: the sequence sorted by transmitter, receivers that share
// potential electrodes packed into rows of up to nine potential electrodes and eight channels.
// No Qt.

#include "survey/array_designer.h"
#include "survey/sequence_files.h"

#include <array>
#include <string>
#include <vector>

namespace qv {

/// One measurement of the command file: [transmitter smaller, larger, receiver smaller, larger],
/// 0-based, -1 for an absent electrode (always the smaller of its pair).
using AgiEntry = std::array<int, 4>;

/// The entries of `list` in command order. Schlumberger exchanges the pairs (the inner electrodes
/// transmit). The order is the one that repeated swaps of neighbours reach, a swap being due when
/// the first entry's larger transmitter electrode is the larger, or when both transmitters are the
/// same and the first entry's smaller receiver electrode is the larger: entries by their larger
/// transmitter electrode, and the receivers of one transmitter that meet ascending.
std::vector<AgiEntry> AgiSortedEntries(const std::vector<Quadrupole>& list, ArrayKind array);

/// The command file of `list` for `array`, electrodes `spacing` metres apart.
std::string AgiCommandsText(const std::vector<Quadrupole>& list, ArrayKind array, double spacing);

/// `Tsurvfrm1.SaveAgiCommands`: the chosen name with the extension ".cmd"; no companion.
SequenceWriteResult SaveAgiCommands(const std::string& chosenName, const DesignerState& design, ArrayKind array,
                                    double spacing);

} // namespace qv
