#pragma once

// The run loop: hands a written job to the engine, follows the engine's messages line by line
// until the end-of-calculation message or the engine's end, and reads the result files back into
// the data and the models. Progress, status, the RMS-per-iteration points and the model-update
// events go to the caller through EngineRunListener, so the loop runs headless in tests and
// behind the main window alike. Everything runs on the caller's thread.

#include "enginelink/engine_process.h"
#include "common/no_value.h"
#include "enginelink/job_writer.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>
#include <string_view>

namespace qv {

/// What the run loop tells its caller. Every method has an empty default.
class EngineRunListener {
public:
    virtual ~EngineRunListener() = default;
    /// Progress gauge, 0..100.
    virtual void engineProgress(int /*percent*/) {}
    /// Status text (status panel 7).
    virtual void engineStatus(const std::string& /*text*/) {}
    /// Lets the window handle its pending events; the stop command may run from here
    /// (see StopEngineRun).
    virtual void processEvents() {}
    /// Disables (false) and enables (true) the caller's commands; every disable is followed by an
    /// enable on every way out of the loop and the reader.
    virtual void setCommandsEnabled(bool /*enabled*/) {}
    /// "[[mdupdate]" arrived: a new inversion result is about to be read.
    virtual void modelUpdateMessage() {}
    /// The calculated data changed (redraw the data sections and the data plan).
    virtual void dataUpdated() {}
    /// Computes the RMS misfit of parameter p over the valid data (`RmsPerParam`[p], NoValue for none)
    /// and shows it.
    virtual double updateMisfit(int /*p*/) { return 123456789.0; }
    /// One point of the "RMS vs iteration" plot (the series was cleared when the inversion began).
    virtual void rmsPoint(int /*iteration*/, double /*rms*/) {}
    /// A model was read back (colour range, current plane, 3D view).
    virtual void modelUpdated() {}
    /// The engine chose the smoothing factor; the automatic check box has been cleared.
    virtual void smoothingFactorReported(double /*factor*/) {}
};

/// Time limits of the waits of the loop, in milliseconds.
struct RunLimits {
    int pollMs = 50;          ///< longest wait for engine output before the window gets its events
    int finishMs = 5000;      ///< wait for an engine whose output has ended to end itself
    int resultTries = 10;     ///< tries of 10 ms for a result file to appear
};

/// An inversion iteration's result as it was read: enough to put it back when a later iteration
/// fits worse.
struct IterationResult {
    int iteration = 0;               ///< the engine's number; 0 none kept
    double rms = NoValue;            ///< its misfit as the views showed it
    std::array<arararofdoubleM, 2> models; ///< `ParamModel` after it was read
    std::vector<double> calculated;  ///< calcRes, calcRoa, calcIp of every datum in survey order
    double waterResistivity = NoValue;
};

/// Puts `kept` back into the survey and the models; false when the survey no longer has its shape.
bool RestoreIterationResult(const IterationResult& kept, SurveyState& survey, ModelState& model);

/// The state one run shares between the job writer, the loop and the result reader.
struct EngineRunContext {
    JobInputs inputs;
    SentJob sent;                 ///< what the last job sent
    int rmsIteration = 0;         ///< points of the "RMS vs iteration" series
    bool stopRequested = false;   ///< set by StopEngineRun during a run
    RunLimits limits;
    bool finalResultNext = false; ///< the inversion has ended: the next result is its final one
    double lastRms = 0.0;         ///< the misfit of the last point of the series
    std::vector<double> rmsSeries; ///< the misfits of the series' points, per cent
    std::vector<int> rmsIterations; ///< the engine's iteration number of each entry of `rmsSeries`
    IterationResult best;          ///< the result of the iteration with the lowest misfit so far
    /// The iteration the engine named in the model-update message of the result about to be read;
    /// -1 when it named none.
    int announcedIteration = -1;
};

enum class RunStatus { Finished, Stopped, Failed };

struct RunResult {
    RunStatus status = RunStatus::Failed;
    std::string message;       ///< why it failed (the engine's own error text where it gave one)
    std::string lastStatus;    ///< the last status text the engine sent
    int resultsRead = 0;       ///< result files read during the run
};

/// Splits engine output into lines however it arrives: a message cut between two reads is
/// joined before it is looked at. Line ends are LF or CR LF.
class EngineLineBuffer {
public:
    void append(std::string_view bytes);
    /// The next complete line without its line end; false when none is complete.
    bool nextLine(std::string& line);
    /// After the output ended: the unterminated rest as a last line; false when there is none.
    bool takeRest(std::string& line);

private:
    std::string pending_;
    std::size_t start_ = 0;
};

/// What the end of an inversion says from its misfit series alone (per cent, one value per
/// iteration): `JudgeInversionEnd` without the data's fit and the model's limits.
/// Empty when the series reads like a result.
std::string MisfitWarning(const std::vector<double>& rmsPerIteration);

/// An engine status line as the status bar shows it. The engine's "RMS" figure is its objective
/// (mean squared weighted misfit of the transformed data, plus the model terms), not the misfit in
/// per cent that the program shows with that label everywhere else, so it is left out: "Done 100%,
/// Iter 5, RMS 0.57" becomes "Done 100%, Iter 5".
std::string EngineStatusForDisplay(std::string_view status);

/// Outcome of reading one result file.
enum class ResultRead { Read, NoFile, Refused };

/// The private name a result is claimed under before it is read: "resp64.own" beside `path`.
std::string ClaimedResultPath(const std::string& path);

/// `TripMainForm.ReadCalcResponse`: claims the result file at `path` by renaming it to
/// `ClaimedResultPath(path)` (up to `limits.resultTries` tries of 10 ms while it is not there),
/// then reads and deletes the claimed copy; the engine's file name is never deleted by the program,
/// so a result the engine hands over meanwhile stays for the next read. The file must hold exactly what the
/// job in `ctx.sent` asks for: mode, data kind and joint flag as sent, one value per datum (two when joint)
/// for the data of the survey as sent, and in an inversion models of the sent shape, with nothing after them;
/// anything else is refused with `message` and changes nothing. A file read writes the calculated values into
/// the data, the models (water layers stripped, whole-model padding removed) into `ParamModel`, and clears
/// `EngineNeedsFullInput`. An inversion result adds a point to the RMS series at the iteration the engine
/// named (`announcedIteration`), none when that iteration has its point already (the final result repeats
/// the last one); from an engine that names none, at the next number, except the inversion's final result
/// when it only repeats the last point (`finalResultNext`). The commands are disabled while the
/// file is read and enabled again on every way out.
ResultRead ReadCalcResponse(const std::string& path, EngineRunContext& ctx, EngineRunListener& listener,
                            std::string* message = nullptr);

/// `TripMainForm.RunEngine`: starts an engine when none runs, hands over "calc64.bi1" as
/// "calc64.bin" and follows the engine's messages: progress, status, the damping factor (its own
/// line only) and "[[mdupdate]" (reads "resp64.bin"). Returns Finished at the end-of-calculation
/// message, Stopped after StopEngineRun, and Failed with the engine's error text when the engine
/// could not start, could not take the job, or ended without the end message. No wait is without
/// a limit; the loop ends with the engine. Commands are enabled again on every way out.
RunResult RunEngine(EngineProcess& engine, EngineRunContext& ctx, EngineRunListener& listener);

/// The stop command during a run: kills our engine; when that fails, "stop.tmp" asks it to end
/// the inversion. The loop then ends with the engine (or its end message) as Stopped.
void StopEngineRun(EngineProcess& engine, EngineRunContext& ctx);

/// A whole calculation as the commands run it: clears stale exchange files, disables the
/// commands, writes the job (a refusal or a failed write enables them again and is returned with
/// its reason), runs the engine, and for a forward job reads its result (a missing result is a
/// failure). Ends with the run report in the status text and the gauge at 0. A whole-model
/// inversion makes the next job carry the full input again.
RunResult RunCalculation(EngineProcess& engine, EngineRunContext& ctx, int mode, EngineRunListener& listener);

/// The run's failure message when the engine reported that it could not obtain its memory (its own
/// failure line, never a progress text that names an allocation).
inline constexpr const char* NotEnoughMemoryText = "Not enough memory to run task";

/// A run time in words: the hours, minutes and seconds that are not zero, each with its unit in
/// the singular or plural, joined by ", " ("1 hour, 5 minutes"); "0 seconds" for none. Negative
/// times count as 0.
std::string RunTimeText(std::int64_t elapsedSeconds);

/// The status text of the run report: empty after a failure (its message is shown instead) and
/// after a finished forward job; "Calculation stopped" after a stopped one; "Inversion took " and
/// the RunTimeText after an inversion, "Inversion stopped after " and it when the user stopped it.
std::string RunReportText(int mode, RunStatus status, std::int64_t elapsedSeconds);

} // namespace qv
