#pragma once

// The engine result file ("resp64.bin"): what the engine hands back after a forward job and after
// every inversion iteration, its encoder (the engine's) and its checked reader (the main
// program's). The engine writes it whole as "resp64.bi1" and renames it "resp64.bin"; the main
// program claims, reads and deletes it. A double stream (see double_stream.h): the job mode, the
// data kind and the joint flag; per datum of every source, in the job's order, its value of the
// job's data kind followed in a joint run by its value of the other kind; after an inversion
// iteration the model of the data kind and, in a joint run, that of the other kind, as 3-level
// arrays [i][j][k].

#include "common/job_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr const char* ResultFileName = "resp64.bin";
inline constexpr const char* ResultWorkName = "resp64.bi1"; ///< the name it is written under
/// The status text ("[[status]" + it) with which an inversion ends. The result it hands over next
/// is its final one: the result of its last iteration once more, or after a stop the model it keeps.
inline constexpr const char* InversionDoneStatus = "inversion done";

/// The job a result answers.
struct ResultHeader {
    std::int32_t jobMode = 0;  ///< 0 forward, 1 inversion
    std::int32_t dataKind = 0; ///< 0 resistivity, 1 chargeability
    bool joint = false;        ///< values and models of both kinds
};

/// The bytes of a result. `values`: per datum the value of the data kind, then in a joint run that
/// of the other kind. `model` and (joint) `otherModel` are written only for job mode 1 and must
/// then be given.
std::vector<std::uint8_t> encodeResult(const ResultHeader& header, const std::vector<double>& values,
                                       const JobCells* model, const JobCells* otherModel);

/// A result as read.
struct JobResult {
    ResultHeader header;
    std::vector<double> values; ///< per datum: the data kind's value, then (joint) the other kind's
    JobCells model;             ///< job mode 1
    JobCells otherModel;        ///< job mode 1, joint
};

/// What the job that was sent lets a reader expect of its result.
struct ResultExpectation {
    ResultHeader header;
    std::size_t dataCount = 0;                      ///< data of all sources
    std::array<std::size_t, 3> modelShape{0, 0, 0}; ///< cells of the model sent (job mode 1)
};

/// Reads a result into `out`. Returns an empty text when it answers the expected job in full, else
/// why not, as a phrase that completes "The engine result was not read: " (another job, too few
/// values, a model of another shape, bytes left over, a damaged stream).
std::string decodeResult(const std::vector<std::uint8_t>& bytes, const ResultExpectation& expected, JobResult& out);

} // namespace qv
