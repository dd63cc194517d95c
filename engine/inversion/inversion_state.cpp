#include "engine/inversion/inversion_state.h"

#include "engine/frame/engine_state.h"

#include <sys/stat.h>

namespace qv::engine {

bool StopRequested(const EngineState& s, InversionState& inv) {
    struct stat st {};
    inv.StopSeen = ::stat((s.EngineFolder + "stop.tmp").c_str(), &st) == 0;
    return inv.StopSeen;
}

} // namespace qv::engine
