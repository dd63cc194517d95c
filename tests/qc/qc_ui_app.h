#pragma once

// The one QApplication of the QC window tests, with the 3D view's GL format as the default.

#include "charts/ui/gl_format.h"

#include <QApplication>

namespace qv::test {

inline QApplication& qcUiApp() {
    static int argc = 1;
    static char arg0[] = "qc_ui_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* instance = [] {
        QSurfaceFormat::setDefaultFormat(LegacyGlFormat());
        return new QApplication(argc, argv);
    }();
    return *instance;
}

} // namespace qv::test
