#pragma once

// Shared helpers of the chart window tests: one QApplication per test program and the folder
// where drawn charts are kept for a look by eye.

#include <QApplication>
#include <QDir>
#include <QImage>

namespace qv::test {

/// Never destroyed: at exit, Qt's clean-up routines (those of the print support among them) would
/// otherwise run after parts of the program they need are gone.
inline QApplication& chartTestApp() {
    static int argc = 1;
    static char arg0[] = "chart_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

/// Writes the picture to test_output/<name> in the build folder.
inline void saveForInspection(const QImage& image, const char* name) {
    const QString dir = QStringLiteral(QV_BINARY_DIR "/test_output");
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + QLatin1String(name));
}

} // namespace qv::test
