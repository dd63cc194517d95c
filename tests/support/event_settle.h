#pragma once

// Waits for the effects of what has already been posted to the event loop, without a sleep: a
// zero timer started now fires after every event and zero timer posted before it, so once it has
// fired those have run, however loaded the machine is.

#include "tests/support/hang_limit.h"

#include <QTest>
#include <QTimer>

namespace qv::test {

/// Runs the event loop until everything posted before the call has been handled. False only when
/// that takes longer than a hang (see kHangLimitMs).
inline bool settlePostedEvents() {
    bool reached = false;
    QTimer::singleShot(0, [&reached] { reached = true; });
    return QTest::qWaitFor([&reached] { return reached; }, kHangLimitMs);
}

/// Waits until `widget` is exposed, as long as a hang takes to be called one.
template <class Widget> bool waitForExposed(Widget* widget) {
    return QTest::qWaitForWindowExposed(widget, kHangLimitMs);
}

/// Gives `widget` the keyboard focus and waits until it holds it. On a display that other test
/// programs share (a run by hand under one xvfb-run), another window can take the focus at any
/// moment, so the window's activation and the focus are asked for again until they hold, as long as
/// a hang takes to be called one.
template <class Widget> bool waitForFocus(Widget* widget) {
    return QTest::qWaitFor(
        [widget] {
            if (widget->hasFocus()) return true;
            widget->activateWindow();
            widget->setFocus();
            return false;
        },
        kHangLimitMs);
}

/// Makes `widget`'s window the active one and waits until it is, asking again as `waitForFocus` does.
template <class Widget> bool waitForActive(Widget* widget) {
    return QTest::qWaitFor(
        [widget] {
            if (widget->isActiveWindow()) return true;
            widget->activateWindow();
            return false;
        },
        kHangLimitMs);
}

} // namespace qv::test
