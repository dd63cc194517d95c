#pragma once

// The engine's output lines as both programs know them. A progress or state message begins with
// its tag ("[[status]", "[[step] ", "[[mdupdate]", "[[endcalculation]") or is the damping-factor
// line; a line that begins otherwise reports a failure (the engine writes it to standard error,
// which shares the pipe). So a progress text that names a memory allocation is never a failure,
// and a failure text may hold any character.

#include <string_view>

namespace qv {

/// The failure line of a job (or of the engine) that could not obtain its memory.
inline constexpr std::string_view EngineOutOfMemoryLine = "Out of memory";

} // namespace qv
