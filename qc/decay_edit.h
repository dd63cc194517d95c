#pragma once

// Editing of one datum's channel curve (IP decay, spectrum or time-lapse steps) as the
// multi-channel plot window offers it: the undo buffer of curve snapshots, stepping through the
// survey's data, the point edits and the write-back of the active channel into the datum's
// working values. Every write goes through a checked channel slot, so a point that names a datum
// or channel the survey no longer has changes nothing. No Qt; user-interface thread only.

#include "common/types.h"
#include "core/survey_state.h"

#include <cstdint>
#include <vector>

namespace qv {

/// One point of a shown curve: its position and the channel value it stands for.
struct decpoint {
    double x = 0.0;
    double y = 0.0;
    std::int32_t source = 0;
    std::int32_t datum = 0;
    std::int32_t channel = 0;
};
/// The points of one curve in their shown order.
using DecaySnapshot = std::vector<decpoint>;

/// Two snapshots are the same curve when they have the same points in the same order, equal in
/// source, datum, channel and value; the abscissa is not compared (it follows from the channel).
bool SameSnapshot(const DecaySnapshot& a, const DecaySnapshot& b);

/// Snapshots of the shown datum's curves: `left` for the value-axis curve, `right` for the
/// second-axis curve (kept in step with `left`, one snapshot each). No depth limit.
struct DecayUndoBuffer {
    std::int32_t source = -1;
    std::int32_t datum = -1;
    std::vector<DecaySnapshot> left;
    std::vector<DecaySnapshot> right;
};

/// Keeps the shown curves: a buffer that belongs to another datum is taken over by (source, datum)
/// and emptied first; the pair of snapshots is appended unless both equal the last ones.
void savetobuff(DecayUndoBuffer& buffer, std::int32_t source, std::int32_t datum, const DecaySnapshot& left,
                const DecaySnapshot& right);

enum class UndoOutcome {
    restored, ///< the last snapshots were written into the channel values: plot again, keep nothing
    stored,   ///< the buffer held nothing of the shown datum: it now holds the shown curves
};
/// One undo step for the shown datum (source, datum) whose curves are `left` and `right`: the
/// values of the last snapshots go back into `chObs`; the last pair is then dropped unless it is
/// the only one. A buffer of another datum, or an empty one, is reset and given the shown curves.
UndoOutcome loadfrombuff(DecayUndoBuffer& buffer, SurveyState& survey, std::int32_t source, std::int32_t datum,
                         const DecaySnapshot& left, const DecaySnapshot& right);

/// A datum of the survey.
struct DatumKey {
    std::int32_t source = 0;
    std::int32_t datum = 0;
    friend bool operator==(const DatumKey&, const DatumKey&) = default;
};
/// The datum after (source, datum): the next one of the source, else the first datum of the next
/// source that has data; stays put at the survey's end.
DatumKey NextDatum(const SurveyState& survey, DatumKey at);
/// The datum before: the previous one of the source, else the last of the previous source that has
/// data; stays put at the survey's start.
DatumKey PreviousDatum(const SurveyState& survey, DatumKey at);

/// The channel value slot of (source, datum, channel), nullptr when the survey has no such slot.
double* ChannelValue(SurveyState& survey, std::int32_t source, std::int32_t datum, std::int32_t channel);

/// Copies channel `activeChannel` of one datum into its working values, by the first channel's
/// kind: apparent resistivity (and the resistance through G), resistance (and |R G| as apparent
/// resistivity, as a channel load stores it), or the IP value. Nothing when no channel is active
/// or the datum holds no such channel.
void copytomain(SurveyState& survey, std::int32_t activeChannel, std::int32_t source, std::int32_t datum);

/// The point's channel value becomes the no-value marker (deleted).
void DeletePoint(SurveyState& survey, const decpoint& point);
/// The point's channel value goes back to the value as loaded (`chSaved`).
void OriginPoint(SurveyState& survey, const decpoint& point);
/// The point `index` of `curve` takes the 3-point mean of its neighbourhood in the curve (centre
/// weight 1; the ends average with their one neighbour; curves of at most three points keep
/// their values).
void SmoothPoint(SurveyState& survey, const DecaySnapshot& curve, int index);
/// Every channel value of the datum becomes the no-value marker.
void DeleteAllChannels(SurveyState& survey, std::int32_t source, std::int32_t datum);
/// A dragged point: its channel value becomes `y`, then the active channel goes to the working
/// values.
void DragPoint(SurveyState& survey, const decpoint& point, double y, std::int32_t activeChannel);
/// Smooths the curve with the robust decay smoother (values on the symmetric logarithm, up to
/// quartic fits), writes every smoothed value into its channel and the active channel of the last
/// point's datum into the working values. Returns the smoothed curve; a curve of fewer than three
/// points comes back unchanged and nothing is written.
DecaySnapshot SmoothCurve(SurveyState& survey, const DecaySnapshot& curve, std::int32_t activeChannel);

/// Radius of the removal circle in pixels, 4 .. 200, one pixel per wheel step.
inline constexpr int RemovalRadiusMin = 4;
inline constexpr int RemovalRadiusMax = 200;
inline constexpr int RemovalRadiusStart = 20;
int RemovalRadiusAfterWheel(int radius, bool up);

/// A logarithmic value axis shows only positive values: it is logarithmic while every shown value
/// is above zero (an empty curve included).
bool ValueAxisLogarithmic(const DecaySnapshot& curve);

} // namespace qv
