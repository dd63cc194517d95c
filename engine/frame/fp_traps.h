#pragma once

namespace qv::engine {

/// Makes invalid operations, division by zero and overflow raise SIGFPE in the calling thread
/// (threads started afterwards inherit it), so a calculation fault ends the job instead of
/// spreading NaN and infinities through the result.
void EnableFloatingPointTraps();

/// Installs the process-wide SIGFPE handler: it writes the fault as an error line on standard
/// error and ends the process at once (no result file is handed over).
void InstallFloatingPointErrorHandler();

} // namespace qv::engine
