#pragma once

// Presses "Apply and close" whenever the mesh constructor window of a main window is shown, as a
// user who takes the proposed mesh would; counts the times.

#include "app/ui/trip_main_form.h"
#include "meshui/ui/tmshfrm.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace qv::test {

/// Starts a timer owned by `window` that presses the mesh window's "Apply and close" when it is
/// visible and adds one to `shown` (which must outlive the window) each time.
inline void pressApplyOnMeshWindow(TripMainForm& window, int& shown) {
    auto* timer = new QTimer(&window);
    timer->setInterval(10);
    TripMainForm* raw = &window;
    QObject::connect(timer, &QTimer::timeout, raw, [raw, &shown] {
        if (!raw->mshfrm()->isVisible()) return;
        ++shown;
        QTest::mouseClick(raw->mshfrm()->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    timer->start();
}

} // namespace qv::test
