// Stand-in for the driver that solves every source electrode, until the source terms, electrode
// potentials and the driver itself exist; a forward job then ends with a clear error instead of a
// wrong result. Delete this file (and its line in CMakeLists.txt) then.

#include "engine/frame/calculation.h"

#include <stdexcept>

namespace qv::engine {

void SolveAllSources(EngineState&) {
    throw std::runtime_error("Solving the sources is not available in this engine build");
}

} // namespace qv::engine
