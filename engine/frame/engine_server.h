#pragma once

// The resident engine: start-up, the polling loop over the exchange folder and one job by mode.

#include "engine/frame/engine_state.h"

#include <memory>
#include <string>

namespace qv::engine {

/// Processors the process may run on (its affinity set, however many the system has); the
/// system's online processors only when the set cannot be read. At least 1.
int ProcessorCount();

/// Prints "[[status]AVX", checks the vector unit with a dot product of 16 ones and returns whether
/// it gave 16. Without AVX on the processor the check is not run and the result is false.
bool TestAVX();

/// Start-up: CoreCount, workspaces, the worker pool (returned; s.Pool points at it), the
/// vector-unit lines. `folder` is the exchange folder with its trailing separator.
std::unique_ptr<WorkerPool> StartEngine(EngineState& s, const std::string& folder);

/// Reads the job at `path` and runs it by its mode.
void RunJob(EngineState& s, const std::string& path);

/// The state of a new engine, keeping the processor count, the folder, the pool and the solver
/// workspaces: after a failed job nothing of it or of earlier jobs is trusted, and the next job
/// must carry the full input again.
void ForgetJobs(EngineState& s);

/// The end of a job that failed: its error text on standard error, the job file gone, the state
/// forgotten (`ForgetJobs`) and "[[endcalculation]", so the main program learns at once that no
/// result comes and the engine serves the next job. Throws when the job file cannot be deleted.
void FailJob(EngineState& s, const std::string& path, const std::string& error);

/// Polls the exchange folder: a waiting "calc64.bin" runs first; only when none waits does
/// "term.bin" end the loop (it is deleted; the caller then releases the pool). A job that fails
/// with an error ends through `FailJob` and the loop goes on; a floating-point trap or a crash ends
/// the process (fp_traps.h).
void RunServer(EngineState& s);

} // namespace qv::engine
