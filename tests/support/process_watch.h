#pragma once

// Test helpers that watch processes by id.

#include "tests/support/hang_limit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace qv::test {

/// True once no live process has this id, within `waitMs` (a zombie nobody reaped yet counts as
/// gone: it runs no more code). The default waits as long as a hang takes to be called one.
inline bool processGone(qint64 pid, int waitMs = kHangLimitMs) {
    if (pid <= 0) return false;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            const int close = text.lastIndexOf(')');
            if (close > 0 && text.mid(close + 2, 1) == "Z") return true;
        }
        if (timer.elapsed() > waitMs) return false;
        QThread::msleep(20);
    }
}

/// Lines of a log file written by the fake engine ("<pid> <folder>" each); empty when absent.
inline QStringList logLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace qv::test
