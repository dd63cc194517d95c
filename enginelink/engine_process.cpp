#include "enginelink/engine_process.h"

#include "enginelink/engine_messages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace qv {

EngineProcess::EngineProcess(QString program, QString folder)
    : program_(std::move(program)), folder_(std::move(folder)) {}

EngineProcess::~EngineProcess() { QuitEngine(); }

QString EngineProcess::DefaultEngineProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath("quarvelin64");
}

QString EngineProcess::filePath(const char* name) const { return QDir(folder_).filePath(QString::fromLatin1(name)); }

bool EngineProcess::EngineFileExists() const {
    const QFileInfo info(program_);
    return info.isFile() && info.isExecutable();
}

void EngineProcess::createEmptyFile(const char* name) const {
    QFile file(filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.close();
}

void EngineProcess::removeFile(const char* name) const { QFile::remove(filePath(name)); }

bool EngineProcess::StartEngine() {
    // One engine at a time: an engine of ours that still runs (idle or hung) goes first. Another
    // program's engine never sees this folder, so nothing else has to be found or stopped.
    QuitEngine();
    removeFile(QuitFileName);
    removeFile(JobFileName);

    process_ = std::make_unique<QProcess>();
    process_->setProgram(program_);
    process_->setArguments({QStringLiteral("--folder"), folder_});
    process_->setWorkingDirectory(folder_);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardInputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec: the engine is killed when this program dies, even
    // when it crashes or is killed itself. Had it died already, no signal would come.
    const pid_t parent = ::getpid();
    process_->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
    });
    process_->start(QIODevice::ReadOnly);
    if (!process_->waitForStarted()) {
        errorText_ = process_->errorString();
        return false;
    }
    errorText_.clear();
    return true;
}

int EngineProcess::ProbeEngineAvx(int timeoutMs) {
    AvxProbe probe;
    if (!process_) return probe.result();
    QProcess& p = *process_;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (p.canReadLine()) {
            if (probe.feed(p.readLine().toStdString())) return probe.result();
        }
        if (p.state() == QProcess::NotRunning) {
            // The output has ended: what is left is a last line without its line break.
            const QByteArray rest = p.readAll();
            if (!rest.isEmpty()) probe.feed(rest.toStdString());
            return probe.result();
        }
        if (deadline.hasExpired()) return probe.result();
        if (!p.waitForReadyRead(static_cast<int>(deadline.remainingTime())) && p.state() != QProcess::NotRunning) {
            // No output before the deadline, or the engine closed its output but still runs: then
            // its end is all that can come.
            if (deadline.hasExpired() || !p.waitForFinished(static_cast<int>(deadline.remainingTime())))
                return probe.result();
        }
    }
}

bool EngineProcess::IsEngineRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

qint64 EngineProcess::processId() const { return process_ ? process_->processId() : 0; }

void EngineProcess::RestartEngine() {
    if (IsEngineRunning()) {
        process_->kill();
        if (process_->waitForFinished(QuitGraceMs))
            CloseEngineHandles();
        else
            createEmptyFile(StopFileName);
    }
    StartEngine();
}

void EngineProcess::QuitEngine(int graceMs) {
    if (!process_) return;
    if (IsEngineRunning()) {
        createEmptyFile(QuitFileName);
        if (!process_->waitForFinished(graceMs)) {
            process_->terminate();
            if (!process_->waitForFinished(1000)) {
                process_->kill();
                process_->waitForFinished(1000);
            }
        }
        // An engine that did not take the quit file must not find it when a new one starts.
        removeFile(QuitFileName);
    }
    CloseEngineHandles();
}

void EngineProcess::CloseEngineHandles() {
    // QProcess kills and reaps a child that still runs when it is destroyed.
    process_.reset();
}

} // namespace qv
