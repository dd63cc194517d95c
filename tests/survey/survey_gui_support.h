#pragma once

// The one QApplication of a survey window test program, and the hand of its user.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace qv::test {

inline QApplication& surveyApp() {
    static int argc = 1;
    static char name[] = "survey_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

/// Types `text` over what `box` holds: a click into it, everything selected and removed, the keys.
inline void typeInto(QLineEdit* box, const QString& text) {
    QTest::mouseMove(box);
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

/// The mouse moved onto `button`, then a left click.
inline void clickOn(QAbstractButton* button) {
    QTest::mouseMove(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace qv::test
