#pragma once

// The one QApplication of a survey window test program.

#include <QApplication>

namespace qv::test {

inline QApplication& surveyApp() {
    static int argc = 1;
    static char name[] = "survey_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

} // namespace qv::test
