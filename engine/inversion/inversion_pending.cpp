// Stand-in for the inversion driver while this build has none; an inversion job then ends with a
// clear error instead of a wrong result.

#include "engine/frame/calculation.h"

#include <stdexcept>

namespace qv::engine {

void RunInversion(EngineState&) {
    throw std::runtime_error("The inversion is not available in this engine build");
}

} // namespace qv::engine
