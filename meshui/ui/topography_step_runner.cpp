#include "meshui/ui/topography_step_runner.h"

#include "meshui/step_progress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

namespace qv {

bool RunTopographyStep(QWidget* window, const QString& label, const std::function<void(StepProgress&)>& work,
                       const std::function<void()>& begins, QString& error) {
    error.clear();
    QProgressDialog dialog(label, "Cancel", 0, 100, window);
    dialog.setObjectName("TopographyProgress");
    dialog.setWindowTitle("Topography");
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setMinimumDuration(0);
    dialog.setValue(0);
    StepProgress progress;
    QProgressDialog* shown = &dialog;
    // From the step's threads: the bar moves on the window's thread, to the percent reached by
    // then (calls from two threads may arrive in either order; the percent only grows). The
    // dialog and the progress outlive every call, since the step and its helpers end first.
    const StepProgress* reached = &progress;
    progress.changed = [shown, reached](int) {
        QMetaObject::invokeMethod(shown, [shown, reached] { shown->setValue(reached->percent()); }, Qt::QueuedConnection);
    };
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&progress] { progress.cancelled = true; });

    QEventLoop windDown;
    bool finished = false, stopped = false;
    std::string refusal;
    std::thread worker;
    // The step starts once the dialog runs, so that nothing can end before it is there.
    QTimer::singleShot(0, &dialog, [&] {
        worker = std::thread([&] {
            try {
                if (begins) begins();
                work(progress);
            } catch (const StepCancelled&) {
                stopped = true;
            } catch (const std::exception& e) {
                refusal = e.what();
            }
            QMetaObject::invokeMethod(
                shown,
                [&] {
                    finished = true;
                    windDown.quit();
                    shown->done(0);
                },
                Qt::QueuedConnection);
        });
    });
    dialog.exec();
    // A Cancel hides the dialog at once; the step stops at its next look at the progress, and
    // the window answers meanwhile without taking input.
    progress.cancelled = progress.cancelled.load() || dialog.wasCanceled();
    if (!finished) {
        const bool wasEnabled = window->isEnabled();
        window->setEnabled(false);
        windDown.exec();
        window->setEnabled(wasEnabled);
    }
    if (worker.joinable()) worker.join();
    if (progress.cancelled || stopped) return false;
    if (!refusal.empty()) {
        error = QString::fromStdString(refusal);
        return false;
    }
    return true;
}

} // namespace qv
