#pragma once

// Channel switching, the remote marks of "Mesh for MN only" and the electrode groups of the
// engine job.

#include "core/model_state.h"
#include "core/survey_state.h"

#include <cstdint>
#include <vector>

namespace qv {

/// Copies every datum's single-value fields into the slots of channel `col` (by the channel's
/// kind: apparent resistivity, resistance or IP) and keeps a copy of the family's model (IP model
/// for an IP family, resistivity model otherwise) with the channel. Nothing for an index outside
/// the channel table. Expects all five per-channel arrays to have the length of `Channels`; a
/// datum whose arrays are shorter is left alone.
void StoreChannel(SurveyState& survey, const ModelState& model, std::int32_t col);

/// Copies channel `col`'s slots into the single-value fields (apparent resistivity and resistance
/// derived from each other through G, none where the channel has no value or the datum no G; IP
/// with its weight and use flag) and puts the channel's model back when its shape matches the
/// resistivity model. Nothing for an index outside the table; a datum whose per-channel arrays are
/// shorter is left alone. Returns whether the channel's model was put back: a channel never
/// inverted has none, and the model stays as it was.
bool LoadChannel(SurveyState& survey, ModelState& model, std::int32_t col);

/// Whether `width` (s) can be the IP window width of a channel centred at `time` (s): a number
/// from 0 (only the centre known) to twice the time, so that the window does not start before time
/// 0. The one rule of every reader that takes widths (text data files, project files).
bool WindowWidthFitsChannel(double width, double time);

/// Marks the current-only electrodes with RemoteMeshMNOnly: every electrode with a non-zero remote
/// flag gets 2, then 123456789 when some datum uses it as M or N.
void findremauto(SurveyState& survey);

/// Removes the marks of findremauto: remote flag 2 becomes 123456789.
void setremauto(SurveyState& survey);

/// Per electrode, whether some source uses it as A or B (`current`) and some datum as M or N
/// (`potential`); indices outside the electrode list are passed over.
struct ElectrodeUse {
    std::vector<char> current, potential;
};
ElectrodeUse ElectrodesInUse(const SurveyState& survey);

/// Rebuilds `SourceReceiverLists`: groups of sources connected through shared electrodes, each
/// listing its electrodes ascending; groups of fewer than 16 electrodes are merged with the
/// smallest other group while there are at least two groups.
void BuildSourceReceiverLists(SurveyState& survey);

} // namespace qv
