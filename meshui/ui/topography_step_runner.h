#pragma once

// Runs a long topography step (reading, checking and triangulating new points) on a thread of its
// own behind a modal progress dialog with Cancel: the windows keep answering (they are drawn,
// their timers run) while it works, and a Cancel leaves whatever the step was to replace as it
// was.

#include <QString>

#include <functional>

class QWidget;

namespace qv {

class StepProgress;

/// Shows the dialog "TopographyProgress" (`label`, a bar 0..100 following the step's progress,
/// Cancel) over `window` and runs `work` on another thread: first `begins` there (may be
/// empty), then `work` with the step's progress. Returns true when `work` ended; false when it
/// was cancelled or threw (the refusal's text in `error`, empty for a Cancel). While a cancelled
/// step winds down `window` answers but takes no input.
bool RunTopographyStep(QWidget* window, const QString& label, const std::function<void(StepProgress&)>& work,
                       const std::function<void()>& begins, QString& error);

} // namespace qv
