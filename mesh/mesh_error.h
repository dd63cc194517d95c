#pragma once

// Refusals of the mesh builder: input that cannot give a mesh is reported with a message for the
// user instead of being carried into the arithmetic.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qv {

/// Thrown by a mesh routine that refuses its input; what() is the message shown to the user.
class MeshError : public std::runtime_error {
public:
    explicit MeshError(const std::string& message) : std::runtime_error(message) {}
};

/// The refusal of node lines that would hold an electrode in a cell far longer than wide.
class ElectrodeCellError : public MeshError {
public:
    using MeshError::MeshError;
};

/// Round to the nearest integer, halves to even, as a 32-bit integer. A value that is not finite
/// or does not fit is refused with a MeshError naming `what`.
std::int32_t roundToInt32(double value, const char* what);

} // namespace qv
