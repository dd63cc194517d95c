#pragma once

// The job reader: turns one job file ("calc64.bin") into the engine state and prepares everything
// the job's calculation needs. Beyond reading, it checks what the main program is trusted to send
// (every count against the bytes left, every index and node number against its range, the node
// numbering, the model shapes) and refuses a job that does not hold together, so a damaged or
// inconsistent job ends in an error message instead of a crash.

#include "engine/frame/engine_state.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::engine {

/// A job that cannot be run: damaged, inconsistent, or unreadable.
class JobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Values read from a job that take effect only in the set-up.
struct JobRequest {
    bool IterativeSolver = true; // applied by PrepareJob, which compares it with the previous job's
    bool MeshRead = false;       // the job carried a node grid (block D)
};

/// Prints "[[status]Data preparation ", reads the whole file at `path`, reads its items, deletes the
/// file and runs the set-up. Throws JobError; the file stays in place when it could not be read.
void ReadCalcFile(EngineState& s, const std::string& path);

/// Reads the items of one job from `bytes` into `s`, with the adjustments made while reading
/// (electrode and datum swaps, weights of missing values, window level, mesh origin). Throws
/// JobError on a short, damaged or out-of-range job; `s` is then unusable for a calculation.
JobRequest ReadJobItems(EngineState& s, const std::uint8_t* bytes, std::size_t size);
inline JobRequest ReadJobItems(EngineState& s, const std::vector<std::uint8_t>& bytes) {
    return ReadJobItems(s, bytes.data(), bytes.size());
}

/// The set-up after reading: solver kind, padding, current electrodes, node arrays and element
/// matrices of a new mesh, windows, inversion bookkeeping, solver storage and (secondary scheme)
/// electrode placement. Throws JobError when the job does not fit the grid.
void PrepareJob(EngineState& s, const JobRequest& request);

/// CurrentElectrodes, the inversion electrode lists and SourceCentre.
void CollectUsedElectrodes(EngineState& s);

/// Groups and list positions of the sources and data of an inversion job.
void PrepareInversionData(EngineState& s);

/// The band-sweep kernel choice for a half band width.
std::int32_t SweepVariantFor(std::int32_t halfBandwidth);

} // namespace qv::engine
