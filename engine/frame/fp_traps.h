#pragma once

namespace qv::engine {

/// Makes invalid operations, division by zero and overflow raise SIGFPE in the calling thread
/// (threads started afterwards inherit it), so a calculation fault ends the job instead of
/// spreading NaN and infinities through the result.
void EnableFloatingPointTraps();

/// Installs the process-wide SIGFPE handler: it writes the fault as an error line on standard
/// error and ends the process at once (no result file is handed over).
void InstallFloatingPointErrorHandler();

/// Installs the handlers of the crash signals (segmentation fault, bus error, illegal instruction,
/// abort): the crash is written as an error line on standard error before the process ends with
/// the signal, whichever thread it hit.
void InstallCrashHandlers();

/// Gives the calling thread its own signal stack, so that the fault handlers can still write their
/// line when the thread's stack is exhausted. Call in every engine thread; the stack lives as long
/// as the thread, which gets its earlier signal stack back as it ends.
void UseAlternateSignalStack();

} // namespace qv::engine
