#pragma once

// Where the section charts' small windows open, and the ones the run keeps.

#include <QPointer>
#include <QWidget>

namespace qv {

/// Moves `window` so that its frame is centred on `over` (the main window, as a rule); nothing
/// when `over` is null or not shown.
inline void CentreWindowOn(QWidget& window, const QWidget* over) {
    if (!over || !over->isVisible()) return;
    const QRect frame = over->frameGeometry();
    QRect mine = window.frameGeometry();
    mine.moveCenter(frame.center());
    window.move(mine.topLeft());
}

/// The one window of type T that the run keeps: made, without a parent, at the first call (and
/// again should it have been deleted).
template <class T> T& SharedWindow() {
    static QPointer<T> shared;
    if (!shared) shared = new T;
    return *shared;
}

/// The outermost window above `widget`: a floating window's owner, the main window as a rule.
inline const QWidget* OwnerWindowOf(const QWidget* widget) {
    const QWidget* top = widget->window();
    while (top->parentWidget())
        top = top->parentWidget()->window();
    return top;
}

} // namespace qv
