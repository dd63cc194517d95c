#pragma once

// Test helpers that watch processes by id.

#include "tests/support/hang_limit.h"
#include "tests/support/os_wait.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace qv::test {

/// True once no live process has this id, within `waitMs` (a zombie nobody reaped yet counts as
/// gone: it runs no more code). The default waits as long as a hang takes to be called one; the
/// kernel reports the end, nothing is polled.
inline bool processGone(qint64 pid, int waitMs = kHangLimitMs) {
    if (pid <= 0) return false;
    return waitForProcessEnd(static_cast<pid_t>(pid), waitMs);
}

/// Lines of a log file written by the fake engine ("<pid> <folder>" each); empty when absent.
inline QStringList logLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace qv::test
