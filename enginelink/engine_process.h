#pragma once

#include "common/job_file.h"

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace qv {

/// The calculation engine quarvelin64 as a child process of this program: started hidden with its
/// standard output and standard error merged on one pipe, probed for its processor report, restarted
/// on request and asked to quit at exit. Only our own child is ever watched, stopped or killed;
/// the child also dies with us (parent-death signal), so no engine outlives the program.
/// Not thread-safe: use from the user-interface thread.
class EngineProcess {
public:
    /// `program`: the engine executable. `folder`: the private work folder; it becomes the engine's
    /// current directory and holds the exchange files.
    EngineProcess(QString program, QString folder);
    /// Asks a running engine to quit (see QuitEngine).
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    /// quarvelin64 beside this program's executable.
    static QString DefaultEngineProgram();

    /// The engine quit file, the stop file (ends a running inversion) and the job file, in the folder.
    static constexpr const char* QuitFileName = "term.bin";
    static constexpr const char* StopFileName = "stop.tmp";
    static constexpr const char* JobFileName = qv::JobFileName;

    /// Milliseconds an engine gets to leave on "term.bin" before it is terminated.
    static constexpr int QuitGraceMs = 3000;
    /// Milliseconds the processor probe waits for the engine's report.
    static constexpr int ProbeTimeoutMs = 20000;

    const QString& program() const { return program_; }
    const QString& folder() const { return folder_; }
    QString filePath(const char* name) const;

    bool EngineFileExists() const;

    /// Quits an engine of ours that still runs, removes a stale quit file and a stale job, and
    /// starts a new engine. A new engine knows no mesh: the caller sets the survey's
    /// EngineNeedsFullInput. Returns false when the process could not be started (the reason is in
    /// errorText()).
    bool StartEngine();

    /// The engine's first processor report: 1 vector instructions available, 2 not available,
    /// 0 the test began without an answer (also when the engine ended during it), -1 no report.
    /// Call right after StartEngine, before any job. Returns when the report is final, when the
    /// engine's output ends, or after `timeoutMs`; lines after the report stay unread.
    int ProbeEngineAvx(int timeoutMs = ProbeTimeoutMs);

    /// True while our engine process runs.
    bool IsEngineRunning() const;

    /// Stops our engine (kill; when that fails, "stop.tmp" asks it to end its inversion) and starts
    /// a new one (see StartEngine).
    void RestartEngine();

    /// Asks our engine to quit through "term.bin"; terminates it when it has not ended after
    /// `graceMs` and kills it when even that fails. Then forgets the process.
    void QuitEngine(int graceMs = QuitGraceMs);

    /// Forgets the process and its pipe (it must have ended).
    void CloseEngineHandles();

    /// The running engine's merged output channel, for the run loop; null without a process.
    QProcess* process() const { return process_.get(); }
    /// Process id of our engine, 0 without one.
    qint64 processId() const;
    /// Why the last start failed; empty after a successful start.
    const QString& errorText() const { return errorText_; }

private:
    void createEmptyFile(const char* name) const;
    void removeFile(const char* name) const;

    QString program_;
    QString folder_;
    std::unique_ptr<QProcess> process_;
    QString errorText_;
};

} // namespace qv
