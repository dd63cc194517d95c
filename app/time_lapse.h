#pragma once

// The time-lapse inversion: one inversion per data channel, from the selected channel to the last,
// each channel's data and resulting model stored with the channel; and "Clear all models", which
// puts every channel of the shown parameter back to the half-space.

#include "app/app_state.h"
#include "enginelink/engine_run.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

/// Largest iteration limit "Max iter numb for next" takes.
inline constexpr int MaxIterationsForNextLimit = 1000;

/// What the channel loop asks of the window that runs it.
class TimeLapseHost {
public:
    virtual ~TimeLapseHost() = default;
    /// Channel `channel` became the active one (its data are the working data from now on).
    virtual void channelSelected(int /*channel*/) {}
    /// The shown parameter's model was replaced (redraw its plane).
    virtual void modelChanged() {}
    /// Runs one inversion of the working data and reports how it ended.
    virtual RunResult invert() = 0;
};

struct TimeLapseOutcome {
    int channelsInverted = 0;          ///< channels whose inversion ran and whose results were stored
    RunStatus status = RunStatus::Finished; ///< Stopped or Failed when a run ended the loop early
    std::string message;               ///< the failed run's reason
    std::string refusal;               ///< why no channel was inverted (TimeLapseRefusal); empty: it ran
};

/// Why a time-lapse inversion from channel `first` on must not start: the first channel from it
/// whose readings hold no measured value, named with its place; empty when every one holds some.
std::string TimeLapseRefusal(const SurveyState& survey, int first);

/// `TripMainForm.imelapseinversion1Click` without its window: stores the working data into the
/// active channel s, then for every channel i from s to the last: makes i active, and for i > s
/// loads it (with `nextFromPrevious` keeping the previous channel's result as the start model of the
/// shown parameter; without it the channel's own model, or the start model of StartModelValues for a
/// channel never inverted) under the iteration limit `MaxIterationsForNext` (when it lies in
/// 1..MaxIterationsForNextLimit); inverts; stores the working data and model into channel i. A stop
/// or a failure ends the loop after storing that channel, so no finished channel is lost. The
/// iteration limit is restored at the end. Nothing happens without channels or with an active
/// channel outside the table; nothing is inverted, with `refusal` set, when a channel to invert has
/// no measured value.
TimeLapseOutcome RunTimeLapse(AppState& state, bool nextFromPrevious, TimeLapseHost& host);

/// `TripMainForm.Clearall1Click` without its window: stores the working data into the active
/// channel; fills every cell of the stored model of each channel of the shown parameter's family
/// (resistivity kinds for parameter 0, IP kinds for 1) with the top start value of that parameter;
/// loads the active channel back. Returns whether any model was cleared.
bool ClearAllChannelModels(AppState& state);

/// The answer to "Set maximal iterations number for lapses>1 ": a whole number from 0 (no limit
/// of their own: the first channel's) to MaxIterationsForNextLimit; nothing otherwise.
std::optional<int> ParseMaxIterationsForNext(std::string_view text);

} // namespace qv
