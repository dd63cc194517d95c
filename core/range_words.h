#pragma once

// The words every prompt and window of the program uses for the range a typed number takes and for
// the refusal of a number outside it, so that a box says its rule the same way wherever it stands.

#include <string>
#include <string_view>

namespace qv {

/// "a number from 1 to 100", or with `whole` "a whole number from 0 to 10". The bounds have six
/// significant digits at most (100000, 0.001, 1e+06), whatever the locale.
std::string NumbersFromText(double lower, double upper, bool whole);

/// The refusal of `text` typed into a field `subject` that takes `takes` (see NumbersFromText):
/// ""Window size" takes a whole number from 1 to 5; "9" is not one", or "...; the box is empty"
/// when `text` holds only blanks.
std::string FieldRefusalText(std::string_view subject, std::string_view takes, std::string_view text);

} // namespace qv
