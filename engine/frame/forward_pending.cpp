// Stand-ins for the forward solver while this build has none; a forward job then ends with a clear
// error instead of a wrong result.

#include "engine/frame/calculation.h"

#include <stdexcept>

namespace qv::engine {

void AssembleSystem(EngineState&) {
    throw std::runtime_error("The forward solver is not available in this engine build");
}

void SolveAllSources(EngineState&) {
    throw std::runtime_error("The forward solver is not available in this engine build");
}

} // namespace qv::engine
