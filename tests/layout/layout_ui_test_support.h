#pragma once

// Shared pieces of the survey plan window tests: one QApplication per test program, modal
// windows answered from inside their own event loop, and mouse events with buttons held.

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qv::test {

inline QApplication& layoutApp() {
    static int argc = 1;
    static char name[] = "layout_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

/// Runs `act` on the next modal window of type T as soon as it exists (polled from the event
/// loop, no delay), then closes it if `act` left it open.
template <class T> void whenModal(std::function<void(T&)> act) {
    QTimer::singleShot(0, [act] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            act(*w);
            if (w->isVisible()) w->close();
            return;
        }
        whenModal<T>(act);
    });
}

/// A mouse event on `w` at `pos`, with `buttons` held (QTest's moves carry no buttons).
inline void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

inline void click(QWidget* w, QPointF pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button, modifiers);
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

} // namespace qv::test
