#pragma once

// The modal window a scripted stand-in for the user is to answer. A slow machine shows windows a
// fast one never does: an open that takes longer than a second shows its "Opening" progress, modal
// over the main window. The user waits through a progress window, as a user does; only the windows
// that ask something are answered.

#include <QApplication>
#include <QProgressDialog>
#include <QWidget>

namespace qv::test {

/// True for a window that only shows the progress of work (it asks nothing; its Cancel is not the
/// user's answer to anything).
inline bool IsProgressWindow(const QWidget* window) { return qobject_cast<const QProgressDialog*>(window) != nullptr; }

/// The active modal window, or null while there is none or it is a progress window.
inline QWidget* ModalWindowToAnswer() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal == nullptr || IsProgressWindow(modal) ? nullptr : modal;
}

} // namespace qv::test
