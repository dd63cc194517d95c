#pragma once

// Column-wise work on the sensitivities: each column is independent, so the columns are spread
// over the worker pool; every column is written by the one item that owns it, so the result does
// not depend on the number of workers.

#include "engine/frame/engine_state.h"
#include "engine/frame/worker_pool.h"

#include <cstdint>

namespace qv::engine {

/// body(l) for every l in 0 .. count-1: on the engine's pool when there is one, else in order on
/// the calling thread.
inline void ForEachColumn(EngineState& s, std::int64_t count, FunctionRef<void(std::int64_t)> body) {
    if (s.Pool != nullptr && s.Pool->workerCount() > 1 && count > 1) {
        parallelFor(*s.Pool, count, body);
        return;
    }
    for (std::int64_t l = 0; l < count; ++l) body(l);
}

} // namespace qv::engine
