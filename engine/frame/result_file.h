#pragma once

// The engine's side of the result file (layout in common/result_file.h): the computed value of
// every datum and, after an inversion iteration, the model. It is written whole under the working
// name "resp64.bi1" and then renamed "resp64.bin", which is the hand-over to the main program (it
// reads and deletes "resp64.bin").

#include "engine/frame/engine_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::engine {

/// The bytes of the result file of the job in `s`: per datum of every source its value of the
/// current kind (Response for resistivity, Chargeability for chargeability), in a joint run
/// followed by its value of the other kind; in an inversion the models of `EngineModels`.
std::vector<std::uint8_t> EncodeResponse(const EngineState& s);

/// Writes the result file at `path` in one piece. Throws std::runtime_error when it cannot.
void WriteResponseFile(const EngineState& s, const std::string& path);

/// After a forward job: writes "resp64.bi1" and renames it "resp64.bin". A failed rename is
/// reported on standard error; the main program then finds no new result.
void HandOverForwardResult(const EngineState& s);

/// After an inversion iteration: writes "resp64.bi1", waits up to `UnreadResultWaitMs` for the main
/// program to take a "resp64.bin" it has not read yet (every iteration's result reaches it; one still
/// there after the wait is dropped), renames the new file and prints "[[mdupdate] " + `iteration`,
/// the number of the iteration whose model it holds (0: the start model).
void HandOverIterationResult(const EngineState& s, std::int32_t iteration);

} // namespace qv::engine
