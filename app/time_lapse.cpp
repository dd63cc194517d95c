/*
 * Runs one inversion per channel, from the active channel to the last, and resets the stored
 * models of one parameter's channels. The state holds a single set of working data and model:
 * StoreChannel writes it into a channel and LoadChannel brings a channel back, so both operations
 * store the active channel before they touch another. The host hears of each channel switch and
 * does the inverting. The refusal check comes before the first change to the state, so a refused
 * run leaves it as it was.
 */
#include "app/time_lapse.h"

#include "core/channels.h"
#include "core/number_text.h"
#include "view3d/model_data.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Splits the channel kinds in two by number: those above ChannelResistance belong to the IP
// parameter, the rest to resistivity.
bool ipKind(std::int32_t kind) { return kind > ChannelResistance; }

// One finite reading is enough. A reading whose chObs is too short for the channel counts as
// having no value there.
bool holdsValue(const SurveyState& survey, std::size_t channel) {
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data)
            if (channel < d.chObs.size() && !isNoValue(d.chObs[channel]) && std::isfinite(d.chObs[channel])) return true;
    return false;
}

} // namespace

// A negative `first` starts at channel 0, and one past the end checks nothing and returns empty.
// The place in the message counts from 1, so index 2 of 5 channels reads "3 of 5".
std::string TimeLapseRefusal(const SurveyState& survey, int first) {
    const int count = static_cast<int>(survey.Channels.size());
    for (int i = std::max(first, 0); i < count; ++i) {
        if (holdsValue(survey, static_cast<std::size_t>(i))) continue;
        return "The time-lapse inversion was not started: channel \"" + survey.Channels[static_cast<std::size_t>(i)].name +
               "\" (" + std::to_string(i + 1) + " of " + std::to_string(count) +
               ") holds no measured value.";
    }
    return {};
}

TimeLapseOutcome RunTimeLapse(AppState& state, bool nextFromPrevious, TimeLapseHost& host) {
    TimeLapseOutcome out;
    SurveyState& survey = state.survey;
    ModelState& model = state.model;
    const int count = static_cast<int>(survey.Channels.size());
    const int first = state.project.ActiveChannelIndex;
    if (first < 0 || first >= count) return out;
    const int param = model.CurParam == ParamIp ? ParamIp : ParamResistivity;
    const int nextLimit = state.project.MaxIterationsForNext;
    const std::int32_t limit = state.calculation.MaxIterations;

    out.refusal = TimeLapseRefusal(survey, first);
    if (!out.refusal.empty()) return out;
    // The loop does not load the first channel but inverts the working data as they stand, so they
    // are stored here first.
    StoreChannel(survey, model, first);
    for (int i = first; i < count; ++i) {
        state.project.ActiveChannelIndex = i;
        host.channelSelected(i);
        if (i > first) {
            arararofdoubleM previous;
            // Taken before LoadChannel puts the channel's own model in place; moved back below as
            // the start model.
            if (nextFromPrevious) previous = model.ParamModel[param];
            const bool ownModel = LoadChannel(survey, model, i);
            // A limit that was never set (0) or came from elsewhere out of range keeps the first
            // channel's: an inversion of no iterations would store the start model as a result.
            if (nextLimit >= 1 && nextLimit <= MaxIterationsForNextLimit) state.calculation.MaxIterations = nextLimit;
            if (nextFromPrevious) {
                model.ParamModel[param] = std::move(previous);
            } else if (!ownModel) {
                // A channel never inverted has no model of its own: it starts where a fresh
                // inversion of it would, not from the result of the channel before.
                FillStartModel(model, param);
                model.ParamOrigin[static_cast<std::size_t>(param)] = ModelOrigin::Start;
            }
            host.modelChanged();
        }
        const RunResult result = host.invert();
        // Stored before the status is looked at, so a stopped or failed run also keeps what it
        // reached and counts in channelsInverted.
        StoreChannel(survey, model, i);
        ++out.channelsInverted;
        if (result.status != RunStatus::Finished) {
            out.status = result.status;
            out.message = result.message;
            break;
        }
    }
    // With a limit of 10 and a next limit of 3, the first channel runs with 10, later ones with 3,
    // and 10 returns here, also after an early end.
    state.calculation.MaxIterations = limit;
    return out;
}

bool ClearAllChannelModels(AppState& state) {
    SurveyState& survey = state.survey;
    ModelState& model = state.model;
    const int active = state.project.ActiveChannelIndex;
    const int param = model.CurParam == ParamIp ? ParamIp : ParamResistivity;
    const double top = model.StartModelValues[static_cast<std::size_t>(param)].re;
    // Keeps unsaved working data; the load at the end then brings them back together with the
    // cleared model.
    StoreChannel(survey, model, active);
    bool cleared = false;
    for (timelapsrec& channel : survey.Channels) {
        // Skips a channel unless it and the shown parameter are both IP or both not.
        if (ipKind(channel.kind) != (param == ParamIp)) continue;
        for (auto& plane : channel.model)
            for (auto& column : plane)
                for (double& cell : column) {
                    cell = top;
                    // Set per cell, so channels without stored model cells leave the result false
                    // and the model's origin unchanged.
                    cleared = true;
                }
    }
    LoadChannel(survey, model, active);
    if (cleared) model.ParamOrigin[static_cast<std::size_t>(param)] = ModelOrigin::Start;
    return cleared;
}

std::optional<int> ParseMaxIterationsForNext(std::string_view text) {
    const double v = TextToFloatChecked(text, true, 0.0, 0.0);
    if (isNoValue(v) || !std::isfinite(v)) return std::nullopt;
    // "12" passes, while "2.5", "-1" and "1001" give nothing; the range test also keeps the cast
    // to int within bounds.
    if (v != std::floor(v) || v < 0.0 || v > MaxIterationsForNextLimit) return std::nullopt;
    return static_cast<int>(v);
}

} // namespace qv
