#pragma once

// The resident engine: start-up, the polling loop over the exchange folder and one job by mode.

#include "engine/frame/engine_state.h"

#include <memory>
#include <string>

namespace qv::engine {

/// Processors the process may run on (its affinity mask); above 4 the system's logical processor
/// count. At least 1.
int ProcessorCount();

/// Prints "[[status]AVX", checks the vector unit with a dot product of 16 ones and returns whether
/// it gave 16. Without AVX on the processor the check is not run and the result is false.
bool TestAVX();

/// Start-up: CoreCount, workspaces, the worker pool (returned; s.Pool points at it), the
/// vector-unit lines. `folder` is the exchange folder with its trailing separator.
std::unique_ptr<WorkerPool> StartEngine(EngineState& s, const std::string& folder);

/// Reads the job at `path` and runs it by its mode.
void RunJob(EngineState& s, const std::string& path);

/// Polls the exchange folder: a waiting "calc64.bin" runs first; only when none waits does
/// "term.bin" end the loop (it is deleted; the caller then releases the pool). Errors propagate.
void RunServer(EngineState& s);

} // namespace qv::engine
