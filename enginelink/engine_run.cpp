/*
 * Runs one calculation on the engine process, from writing the job to reporting how it ended.
 * RunCalculation clears old exchange files, writes the job and calls RunEngine, whose RunLoop
 * hands the job over by a rename and then acts on the engine's output line by line. Inversion
 * results are read during the loop, a forward result after it, both through ReadCalcResponse,
 * which checks a result against ctx.sent before it touches the survey or the model.
 * EngineRunContext carries the state these steps share: the stop flag, the announced iteration,
 * the misfit series and the best iteration.
 */
#include "enginelink/engine_run.h"

#include "common/atomic_file.h"
#include "common/engine_lines.h"
#include "common/no_value.h"
#include "common/result_file.h"
#include "core/number_text.h"
#include "enginelink/engine_messages.h"
#include "enginelink/inversion_end.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

// Sits in the same folder as the result, so claiming it is a rename within one file system.
constexpr const char* ClaimedResultName = "resp64.own";
// Older lines are dropped first, so a failure message shows the last six.
constexpr std::size_t KeptErrorLines = 6;

// Disables the caller's commands for its lifetime.
class CommandsDisabled {
public:
    // RunCalculation, RunLoop::run and ReadCalcResponse each hold one of these, so the listener
    // receives nested pairs of calls.
    explicit CommandsDisabled(EngineRunListener& l) : l_(l) { l_.setCommandsEnabled(false); }
    ~CommandsDisabled() { l_.setCommandsEnabled(true); }
    CommandsDisabled(const CommandsDisabled&) = delete;
    CommandsDisabled& operator=(const CommandsDisabled&) = delete;

private:
    EngineRunListener& l_;
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string trimmed(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return std::string(text.substr(a, b - a));
}

// Leading blanks and tabs are allowed. An empty line has no tag either, and handleLine drops it
// after trimming.
bool startsWithTag(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '[';
}

std::size_t surveyDataCount(const SurveyState& survey) {
    std::size_t n = 0;
    for (const source& s : survey.Sources) n += s.data.size();
    return n;
}

// Kind 0 also derives calcRoa as |g * v|: g = -12.5 and v = 4 give 50. When g is zero, or g or v
// is no value, calcRoa keeps what it held before.
void storeValue(datrec& d, int kind, double v) {
    if (kind == 0) {
        d.calcRes = v;
        if (d.g != 0.0 && !isNoValue(d.g) && !isNoValue(v)) d.calcRoa = std::fabs(d.g * v);
    } else {
        d.calcIp = v;
    }
}

// Brings an engine model back to the survey's own grid. The water layers come off first; the
// padding is removed from what remains, and only when the whole model was sent.
arararofdoubleM modelBack(const arararofdoubleM& model, const SentJob& sent) {
    arararofdoubleM m = StripWaterLayers(model, sent.water);
    return sent.wholeModel ? ShrinkModelFromWhole(m, sent.padding) : m;
}

// Flattens the calculated values to three per reading, source by source. RestoreIterationResult
// walks the same order, so a change here must be made there too.
void keepIterationResult(int iteration, double rms, const SurveyState& survey, const ModelState& model,
                         IterationResult& kept) {
    kept.iteration = iteration;
    kept.rms = rms;
    kept.models = model.ParamModel;
    kept.calculated.clear();
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data) kept.calculated.insert(kept.calculated.end(), {d.calcRes, d.calcRoa, d.calcIp});
    // NoValue marks a survey without this parameter, and the restore then leaves the water
    // resistivity alone.
    kept.waterResistivity = survey.WaterParams.size() > 1 ? survey.WaterParams[1] : NoValue;
}

} // namespace

bool RestoreIterationResult(const IterationResult& kept, SurveyState& survey, ModelState& model) {
    // Iteration 0 means nothing was kept. The size test catches a survey whose reading count has
    // changed: sources of 10 and 15 readings need 75 values. Nothing is modified when this returns
    // false.
    if (kept.iteration == 0 || kept.calculated.size() != 3 * surveyDataCount(survey)) return false;
    std::size_t at = 0;
    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            d.calcRes = kept.calculated[at++];
            d.calcRoa = kept.calculated[at++];
            d.calcIp = kept.calculated[at++];
        }
    model.ParamModel = kept.models;
    if (!isNoValue(kept.waterResistivity) && survey.WaterParams.size() > 1) survey.WaterParams[1] = kept.waterResistivity;
    return true;
}

// "/work/a.bin" becomes "/work/resp64.own"; a path without a slash gives the bare name, relative
// to the current directory.
std::string ClaimedResultPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ClaimedResultName;
}

void EngineLineBuffer::append(std::string_view bytes) {
    // Lines already handed out are erased only once they fill at least half the buffer, so the
    // remaining text is not moved on each append. With 600 of 1000 bytes consumed, 400 are moved.
    if (start_ > 0 && start_ >= pending_.size() / 2) {
        pending_.erase(0, start_);
        start_ = 0;
    }
    pending_.append(bytes);
}

bool EngineLineBuffer::nextLine(std::string& line) {
    const std::size_t end = pending_.find('\n', start_);
    // An unfinished line stays in the buffer, and line is left unchanged, until a later append
    // brings its line break.
    if (end == std::string::npos) return false;
    std::size_t stop = end;
    // The test against start_ keeps an empty line from looking at a character before its own
    // start.
    if (stop > start_ && pending_[stop - 1] == '\r') --stop;
    line.assign(pending_, start_, stop - start_);
    start_ = end + 1;
    return true;
}

// Takes all that is left as one line, so nextLine must have returned false first; otherwise
// several lines would come out joined. False means that nothing but line breaks remained.
bool EngineLineBuffer::takeRest(std::string& line) {
    line.assign(pending_, start_, std::string::npos);
    pending_.clear();
    start_ = 0;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return !line.empty();
}

// Claims, checks and then applies one result. NoFile and Refused leave survey and model as they
// were; a refused result is deleted all the same and cannot be read again. The message pointer may
// be null.
ResultRead ReadCalcResponse(const std::string& path, EngineRunContext& ctx, EngineRunListener& listener,
                            std::string* message) {
    auto refuse = [&](const std::string& why) {
        if (message) *message = "The engine result was not read: " + why + ".";
        return ResultRead::Refused;
    };
    // The result is claimed by renaming it to a private name before it is read: the engine may
    // hand over the next result at any moment (deleting an unread one, then renaming the new one
    // into place), and a delete by the result's own name after the read could take that next
    // result unread. The rename is atomic, so what is claimed is one whole result, and the copy
    // under the private name is ours alone to read and delete.
    const std::string claimed = ClaimedResultPath(path);
    bool found = false;
    // At least one attempt is made even with a limit of zero or less. Failed attempts are 10 ms
    // apart, so a limit of 5 waits about 50 ms in total.
    for (int i = 0; i < std::max(1, ctx.limits.resultTries); ++i) {
        if (std::rename(path.c_str(), claimed.c_str()) == 0) {
            found = true;
            break;
        }
        QThread::msleep(10);
    }
    if (!found) {
        if (message) *message = "The engine left no result file.";
        return ResultRead::NoFile;
    }
    CommandsDisabled disabled(listener);

    std::vector<std::uint8_t> bytes;
    std::string error;
    const bool readOk = readWholeFile(claimed, bytes, &error);
    // Deleted before the outcome is looked at, so an unreadable copy does not stay behind.
    std::remove(claimed.c_str());
    if (!readOk) return refuse(error);
    // Under its own name, where the engine's killed saves left their temporaries.
    removeStaleTemporaries(path);

    SurveyState& survey = ctx.inputs.survey;
    ModelState& model = ctx.inputs.model;
    const SentJob& sent = ctx.sent;
    if (!sent.valid) return refuse("no job is waiting for it");
    // Values are matched to readings by position alone, so a changed number of sources or readings
    // would put them on the wrong ones.
    if (survey.Sources.size() != sent.sourceCount || surveyDataCount(survey) != sent.dataCount)
        return refuse("the data changed since the job was sent");
    // Applied only once all of it has been checked.
    JobResult content;
    const ResultExpectation expected{{sent.mode, sent.dataKind, sent.joint}, sent.dataCount, sent.modelShape};
    if (const std::string why = decodeResult(bytes, expected, content); !why.empty()) return refuse(why);

    const int kind = sent.dataKind;
    const int other = 1 - kind;
    // A joint result interleaves its values: for each reading first the one of the sent kind, then
    // the other. Ten readings therefore consume 20 values.
    std::size_t at = 0;
    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            storeValue(d, kind, content.values[at++]);
            if (sent.joint) storeValue(d, other, content.values[at++]);
        }
    listener.dataUpdated();

    if (sent.mode == 1) {
        // The water value is taken from the first cell of the model as received, before modelBack
        // strips the water layers. A value outside the permitted range leaves the survey's
        // resistivity unchanged.
        if (sent.water.underwater && sent.water.invert && kind == 0 && IsUnderwater(survey.WaterParams)) {
            const double w = content.model[0][0][0];
            if (w >= MinWaterResistivity && w <= MaxWaterResistivity) survey.WaterParams[1] = w;
        }
        model.ParamModel[static_cast<std::size_t>(kind)] = modelBack(content.model, sent);
        model.ParamOrigin[static_cast<std::size_t>(kind)] = ModelOrigin::Inverted;
        if (sent.joint) {
            model.ParamModel[static_cast<std::size_t>(other)] = modelBack(content.otherModel, sent);
            model.ParamOrigin[static_cast<std::size_t>(other)] = ModelOrigin::Inverted;
            // The return value is not used here: the iteration's rms is the one returned for the
            // sent kind below. Both calls need the readings and models stored above.
            listener.updateMisfit(1);
            model.CurParam = 0;
        }
        const double rms = listener.updateMisfit(kind);
        // The final result repeats the last iteration's, which may have been read already; it is
        // new only after a stop that came between an iteration's update and its hand-over.
        const int announced = ctx.announcedIteration;
        // With rmsIteration at 5, an announced 5 is a repeat and 6 is new; an announced 0 never
        // enters the series. Without a number, a result counts as a repeat only after the engine's
        // done status and with exactly the same rms.
        const bool repeat = announced >= 0 ? announced <= ctx.rmsIteration
                                           : ctx.finalResultNext && ctx.rmsIteration > 0 && rms == ctx.lastRms;
        if (!repeat) {
            // An announced number is taken as it stands, so the series may skip iterations whose
            // result was not read, as in 1, 2, 4. An unannounced result gets the next number.
            ctx.rmsIteration = announced >= 0 ? announced : ctx.rmsIteration + 1;
            listener.rmsPoint(ctx.rmsIteration, rms);
            ctx.lastRms = rms;
            // rmsSeries and rmsIterations grow together; entry k of one belongs to entry k of the
            // other.
            ctx.rmsSeries.push_back(rms);
            ctx.rmsIterations.push_back(ctx.rmsIteration);
            // The strict comparison keeps the earlier of two equally good iterations. A misfit
            // that is not finite or is no value can never become the best.
            if (std::isfinite(rms) && !isNoValue(rms) && (ctx.best.iteration == 0 || rms < ctx.best.rms))
                keepIterationResult(ctx.rmsIteration, rms, survey, model, ctx.best);
        }
        // Sent for a repeat as well, because the models were stored again in either case.
        listener.modelUpdated();
    }
    // Cleared only after a result has been accepted; the earlier returns leave the flag as it was.
    survey.EngineNeedsFullInput = 0;
    return ResultRead::Read;
}

void StopEngineRun(EngineProcess& engine, EngineRunContext& ctx) {
    // Raised before the kill, so that a loop that sees the process end reports Stopped and not a
    // failure.
    ctx.stopRequested = true;
    QProcess* p = engine.process();
    if (p && p->state() != QProcess::NotRunning) {
        p->kill();
        if (p->waitForFinished(ctx.limits.finishMs)) return;
    }
    // Reached when there is no running process or the kill was not confirmed in time.
    // RunCalculation removes this file before and after an inversion.
    QFile stop(engine.filePath(EngineProcess::StopFileName));
    if (stop.open(QIODevice::WriteOnly)) stop.close();
}

namespace {

// One run of the message loop over one engine process.
class RunLoop {
public:
    RunLoop(EngineProcess& engine, EngineRunContext& ctx, EngineRunListener& listener)
        : engine_(engine), ctx_(ctx), listener_(listener) {}

    // Expects the job under JobWorkName and its description in ctx.sent. Returns on the engine's
    // end message, when its process ends, or when the job cannot be handed over.
    RunResult run() {
        CommandsDisabled disabled(listener_);
        // These belong to one run: a stop flag left from the last one would turn a failure into
        // Stopped.
        ctx_.stopRequested = false;
        ctx_.finalResultNext = false;
        ctx_.announcedIteration = -1;
        SurveyState& survey = ctx_.inputs.survey;
        if (!engine_.IsEngineRunning()) {
            const bool started = engine_.StartEngine();
            survey.EngineNeedsFullInput = 1;
            if (!started) return fail("The calculation engine could not be started: " + engine_.errorText().toStdString());
            // The job was written before this restart. Without the full input it relies on a mesh
            // that the new engine does not have, so it is not handed over.
            if (!ctx_.sent.fullInput)
                return fail("The calculation engine had to be started again; start the calculation once more.");
        }
        // Fetched only now, since StartEngine replaces the process object.
        QProcess& p = *engine_.process();
        // Output left from an earlier job belongs to no message of this one.
        p.readAll();
        // A quit file still lying here would ask the engine to leave instead of working.
        QFile::remove(engine_.filePath(EngineProcess::QuitFileName));

        const QString job = engine_.filePath(JobWorkName);
        const QString handed = engine_.filePath(EngineProcess::JobFileName);
        // QFile::rename does not overwrite an existing file, so an old job has to go first. The
        // rename shows the engine a complete job, never a half-written one.
        QFile::remove(handed);
        if (!QFile::rename(job, handed))
            return fail("The engine job could not be handed over (" + job.toStdString() + " is missing or cannot be renamed).");

        std::string line;
        for (;;) {
            // Taken before the wait, so an engine that has already ended is not waited for. A
            // silent engine holds the loop for at most pollMs before events are processed again.
            const bool ended = p.state() == QProcess::NotRunning;
            if (!ended) p.waitForReadyRead(ctx_.limits.pollMs);
            const QByteArray chunk = p.readAll();
            if (!chunk.isEmpty()) buffer_.append(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
            while (buffer_.nextLine(line)) {
                handleLine(line);
                // Lines behind the end message are not handled; they vanish with this loop's
                // buffer.
                if (endSeen_) return finish();
            }
            if (ended || p.state() == QProcess::NotRunning) {
                // Whatever the engine wrote last is in the pipe once it has ended.
                p.waitForFinished(ctx_.limits.finishMs);
                const QByteArray rest = p.readAll();
                if (!rest.isEmpty()) buffer_.append(std::string_view(rest.constData(), static_cast<std::size_t>(rest.size())));
                while (buffer_.nextLine(line)) handleLine(line);
                if (buffer_.takeRest(line)) handleLine(line);
                // An engine that announced the end and then exited has still finished its job,
                // whatever its exit code.
                if (endSeen_) return finish();
                return engineEnded(p);
            }
            listener_.processEvents();
        }
    }

private:
    RunResult fail(std::string message) {
        result_.status = RunStatus::Failed;
        result_.message = std::move(message);
        return result_;
    }

    // Error lines decide only when no stop was asked for; a stopped run reports Stopped even if
    // the engine complained.
    RunResult finish() {
        // An engine that cannot run a job says why on an untagged line, ends the job and serves on.
        if (!ctx_.stopRequested && !errorLines_.empty())
            return outOfMemory() ? fail(NotEnoughMemoryText)
                                 : fail("The calculation engine stopped the job with an error:\n" + errorText());
        result_.status = ctx_.stopRequested ? RunStatus::Stopped : RunStatus::Finished;
        return result_;
    }

    // Only the engine's own failure line means memory: its progress texts name allocations too.
    bool outOfMemory() const {
        return std::find(errorLines_.begin(), errorLines_.end(), EngineOutOfMemoryLine) != errorLines_.end();
    }

    std::string errorText() const {
        std::string text;
        for (const std::string& l : errorLines_) {
            if (!text.empty()) text += "\n";
            text += l;
        }
        return text;
    }

    // The causes are tried from the most to the least telling: a requested stop, lack of memory,
    // the engine's own error lines, and last the way the process ended.
    RunResult engineEnded(QProcess& p) {
        if (ctx_.stopRequested) {
            result_.status = RunStatus::Stopped;
            return result_;
        }
        if (outOfMemory()) return fail(NotEnoughMemoryText);
        std::string text = errorText();
        if (text.empty()) {
            // The exit code means nothing after a crash, so it is quoted only for a normal exit.
            if (p.exitStatus() == QProcess::CrashExit)
                text = "it crashed";
            else
                text = "it ended with exit code " + std::to_string(p.exitCode()) + " without finishing";
            return fail("The calculation engine stopped: " + text + ".");
        }
        return fail("The calculation engine stopped with an error:\n" + text);
    }

    void handleLine(const std::string& line) {
        // Does not return, so the rest of the same line is still evaluated before the loop sees
        // the flag.
        if (contains(line, "dcalculat")) endSeen_ = true;
        // Tested before the tag check, so such a line is never kept as error text. Only a finite
        // number above zero is stored, and storing it switches automatic smoothing off; anything
        // else changes nothing.
        if (contains(line, "ping_factor")) {
            const arofdoubleM numbers = ParseDoubles(line);
            if (!numbers.empty() && std::isfinite(numbers[0]) && numbers[0] > 0.0 && !isNoValue(numbers[0])) {
                ctx_.inputs.setup.SmoothingFactor = numbers[0];
                ctx_.inputs.setup.AutoSmoothing = false;
                listener_.smoothingFactorReported(numbers[0]);
            }
            return;
        }
        if (!startsWithTag(line)) {
            // Engine messages begin with their tag; any other line is the engine's error text,
            // whatever it holds (common/engine_lines.h).
            const std::string t = trimmed(line);
            if (!t.empty()) {
                errorLines_.push_back(t);
                if (errorLines_.size() > KeptErrorLines) errorLines_.pop_front();
            }
            return;
        }
        for (std::string_view segment : EngineSegments(line)) {
            if (contains(segment, "step]")) {
                const std::string text = EngineMessageText(segment);
                const arofdoubleM numbers = ParseDoubles(text);
                if (numbers.size() == 1 && numbers[0] >= 0.0 && numbers[0] < 100.0) {
                    const int r = static_cast<int>(std::nearbyint(numbers[0]));
                    // The gauge moves only forward, except that 0 starts it afresh: 40, 35, 0, 10
                    // is shown as 40, 0, 10. A value of 99.7 is accepted and rounds to 100.
                    if (r > gauge_ || r == 0) {
                        gauge_ = std::clamp(r, 0, 100);
                        listener_.engineProgress(gauge_);
                        listener_.processEvents();
                    }
                }
            } else if (contains(segment, "tatus]")) {
                const std::string text = EngineMessageText(segment);
                // Trimmed because EngineMessageText can leave a blank where the next segment
                // began. The flag matters for a following result that names no iteration.
                if (trimmed(text) == InversionDoneStatus) ctx_.finalResultNext = true;
                if (text.size() > 2) {
                    result_.lastStatus = text;
                    listener_.engineStatus(EngineStatusForDisplay(text));
                    listener_.processEvents();
                }
            }
        }
        // Searched after the segments, so a done status on the same line is already noted when the
        // result is read. The offset of 7 is the length of the searched text.
        if (const std::size_t at = line.find("update]"); at != std::string::npos) {
            // "[[mdupdate] n": the result holds the model of iteration n.
            const arofdoubleM n = ParseDoubles(std::string_view(line).substr(at + 7));
            // Only a single whole number from 0 to a million is accepted, which also keeps the
            // conversion to int in range. "[[mdupdate] 3" gives 3; "3.5" or no number gives -1.
            const bool named = n.size() == 1 && std::isfinite(n[0]) && n[0] >= 0.0 && n[0] <= 1e6 &&
                               n[0] == std::floor(n[0]);
            ctx_.announcedIteration = named ? static_cast<int>(n[0]) : -1;
            listener_.modelUpdateMessage();
            std::string why;
            // A missing file passes silently and a refused one only shows its reason: neither ends
            // the inversion, which can still deliver further results.
            const ResultRead read =
                ReadCalcResponse(engine_.filePath(ResultFileName).toStdString(), ctx_, listener_, &why);
            if (read == ResultRead::Read) {
                ++result_.resultsRead;
            } else if (read == ResultRead::Refused) {
                listener_.engineStatus(why);
            }
            listener_.processEvents();
        }
    }

    EngineProcess& engine_;
    EngineRunContext& ctx_;
    EngineRunListener& listener_;
    // Lives for one run, so half a line from an earlier job cannot be joined to this one's output.
    EngineLineBuffer buffer_;
    RunResult result_;
    std::deque<std::string> errorLines_;
    int gauge_ = 0;
    bool endSeen_ = false;
};

} // namespace

// A new loop for each call gives an empty line buffer, no error lines and a gauge at zero; what
// must last longer is kept in ctx.
RunResult RunEngine(EngineProcess& engine, EngineRunContext& ctx, EngineRunListener& listener) {
    return RunLoop(engine, ctx, listener).run();
}

// Only the misfit series is filled in; the other facts keep their defaults, so the text rests on
// the series alone.
std::string MisfitWarning(const std::vector<double>& rms) {
    InversionEndFacts facts;
    facts.rms = rms;
    return JudgeInversionEnd(facts).text;
}

// Cuts out each RMS figure with the blanks and commas before it: "Iteration 3, RMS 4.52, step 2"
// becomes "Iteration 3, step 2".
std::string EngineStatusForDisplay(std::string_view status) {
    std::string out(status);
    for (std::size_t at; (at = out.find("RMS ")) != std::string::npos;) {
        std::size_t end = at + 4;
        while (end < out.size() && out[end] == ' ') ++end;
        const std::size_t number = end;
        while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) || std::strchr("+-.eE", out[end]) != nullptr))
            ++end;
        // Leaving the loop is necessary: nothing was erased, so the next search would find the
        // same place for ever.
        if (end == number) break; // a word after "RMS": not the figure
        std::size_t begin = at;
        while (begin > 0 && (out[begin - 1] == ' ' || out[begin - 1] == ',')) --begin;
        out.erase(begin, end - begin);
    }
    return out;
}

namespace {

// "1 hour", "2 minutes": a count with its unit, plural unless the count is one.
std::string countOf(std::int64_t n, const char* unit) {
    return std::to_string(n) + ' ' + unit + (n == 1 ? "" : "s");
}

} // namespace

// Parts that are zero are left out: 3725 gives "1 hour, 2 minutes, 5 seconds" and 7200 gives "2
// hours". Zero and negative times read "0 seconds".
std::string RunTimeText(std::int64_t elapsedSeconds) {
    const std::int64_t s = std::max<std::int64_t>(0, elapsedSeconds);
    // Hours are not folded into days: a run of a day and an hour reads "25 hours", never "1 hour".
    const std::int64_t parts[] = {s / 3600, (s % 3600) / 60, s % 60};
    const char* const units[] = {"hour", "minute", "second"};
    std::string text;
    for (int k = 0; k < 3; ++k) {
        if (parts[k] == 0) continue;
        if (!text.empty()) text += ", ";
        text += countOf(parts[k], units[k]);
    }
    return text.empty() ? countOf(0, "second") : text;
}

std::string RunReportText(int mode, RunStatus status, std::int64_t elapsedSeconds) {
    // Empty because RunCalculation shows the failure's own message instead.
    if (status == RunStatus::Failed) return {};
    if (mode != 1) return status == RunStatus::Stopped ? "Calculation stopped" : "";
    return (status == RunStatus::Stopped ? "Inversion stopped after " : "Inversion took ") + RunTimeText(elapsedSeconds);
}

// Mode 1 is an inversion, mode 0 a single forward calculation. Blocks until the run is over, with
// the listener's events processed inside the loop.
RunResult RunCalculation(EngineProcess& engine, EngineRunContext& ctx, int mode, EngineRunListener& listener) {
    SurveyState& survey = ctx.inputs.survey;
    // Must precede WriteCalcJob, which receives the survey: a new engine needs the full input, and
    // RunLoop rejects a shorter job after a restart.
    if (!engine.IsEngineRunning()) survey.EngineNeedsFullInput = 1;
    // A result left from an earlier run could otherwise be claimed as this one's.
    for (const char* name :
         {ResultFileName, ResultWorkName, ClaimedResultName, EngineProcess::JobFileName, JobWorkName})
        QFile::remove(engine.filePath(name));
    // An old stop file would end the new inversion.
    if (mode == 1) QFile::remove(engine.filePath(EngineProcess::StopFileName));

    RunResult result;
    QElapsedTimer clock;
    {
        CommandsDisabled disabled(listener);
        const JobWriteResult written =
            WriteCalcJob(engine.filePath(JobWorkName).toStdString(), mode, ctx.inputs, ctx.sent);
        // Started after the job has been written, so the reported time leaves out the writing.
        clock.start();
        if (!written.ok) {
            result.status = RunStatus::Failed;
            result.message = written.message;
        } else {
            // Reset only once the job exists: if writing fails, the series and best iteration of
            // the previous inversion survive.
            if (mode == 1) {
                ctx.rmsIteration = 0;
                ctx.rmsSeries.clear();
                ctx.rmsIterations.clear();
                ctx.best = IterationResult{};
            }
            result = RunEngine(engine, ctx, listener);
        }
        // In mode 0 the result is the whole purpose of the run, so one that is absent or refused
        // turns Finished into Failed. Inversion results have been read in handleLine by now.
        if (written.ok && mode == 0 && result.status == RunStatus::Finished) {
            std::string why;
            const ResultRead read =
                ReadCalcResponse(engine.filePath(ResultFileName).toStdString(), ctx, listener, &why);
            if (read == ResultRead::Read) {
                ++result.resultsRead;
            } else {
                result.status = RunStatus::Failed;
                result.message = why;
            }
        }
        if (mode == 1) QFile::remove(engine.filePath(EngineProcess::StopFileName));
    }
    // Outside the block above, so the commands are enabled again before the gauge and the final
    // status are shown.
    listener.engineProgress(0);
    // An engine that failed a job has forgotten its mesh (a new one has none): the next job
    // carries the full input.
    if (result.status == RunStatus::Failed) survey.EngineNeedsFullInput = 1;
    if (result.status == RunStatus::Failed)
        listener.engineStatus(result.message);
    else
        listener.engineStatus(RunReportText(mode, result.status, clock.elapsed() / 1000));
    // Overrides the 0 set by a successful read, so the job after a whole-model inversion carries
    // the full input. The wholeModel flag can be cleared only here, because modelBack needs it for
    // each result of the run.
    if (mode == 1 && ctx.sent.wholeModel) {
        survey.EngineNeedsFullInput = 1;
        ctx.sent.wholeModel = false;
    }
    return result;
}

} // namespace qv
