#pragma once

// What the engine loop calls of the forward solver and the inversion. They work on the engine
// state in place and throw on failure; the loop then ends the engine with the error text.

namespace qv::engine {

struct EngineState;

/// Builds SystemMatrix for the job from the element matrices and the models (factorised in place
/// for the direct solver).
void AssembleSystem(EngineState& s);

/// Solves every listed source electrode and fills ContributionA and ContributionB of every datum
/// that uses one of them (and, in an inversion, Solutions per group position).
void SolveAllSources(EngineState& s);

/// Runs the whole inversion of the job just read, handing over a result after every iteration.
void RunInversion(EngineState& s);

} // namespace qv::engine
