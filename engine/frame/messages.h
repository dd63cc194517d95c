#pragma once

// The engine's line protocol on standard output. Every message is one line ended by CR LF,
// written with a single write and flushed at once; a process-wide lock keeps lines from the main
// thread, the worker threads and the fault handler whole. Errors go to standard error as plain lines
// that do not begin with a tag, so the main program tells a failure from a progress text by the
// start of the line alone (common/engine_lines.h).

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::engine {

/// Number text of the messages: "*" for the no-value marker; a whole number without a point;
/// otherwise fixed-point with `digits` decimals, and with `smallNumbers` one more decimal when
/// |x| >= 1, or ceil(-log10 |x|) more when |x| < 1, so small values keep their first digits.
std::string FormatNumber(double x, int digits, bool smallNumbers);

/// Writes `text` + CR LF to standard output as one write. Thread safe.
void PrintLine(std::string_view text);
/// Writes `text` + CR LF to standard error as one write. Thread safe.
void PrintErrorLine(std::string_view text);
/// Standard-error line for a fault handler that ends the process: one write of at most 254
/// characters and CR LF, no allocation; it waits (boundedly) for a line another thread is writing
/// and keeps the output lock, so lines never mix and none is cut after it.
void PrintErrorFromSignal(const char* text) noexcept;

/// "[[status]" + text.
void PrintStatus(std::string_view text);
/// "[[step] " + FormatNumber(value, 0, true) + " ".
void PrintStep(double value);

inline constexpr std::string_view ModelUpdateMessage = "[[mdupdate]";
inline constexpr std::string_view EndCalculationMessage = "[[endcalculation]";

// The progress lines of the worker tasks. n is the value a worker took from the progress counter,
// positions the number of source positions (L), g the group counted from 1 of groups (G).

/// Source task of a forward job: "[[step] " + (n+1)*100/(L+1) (iterative solver) or
/// (n+1)*40/(L+1) + 60 (direct solver, after the factorisation's 5..60).
std::string SourceStepLine(std::int64_t n, std::int64_t positions, bool iterativeSolver);
/// Source task of an inversion: "[[status]" + prefix + " g/G " + (n+1)*100/(L+1) + "% ".
std::string GroupProgressLine(std::string_view prefix, std::int64_t g, std::int64_t groups, std::int64_t n,
                              std::int64_t positions);
/// Sensitivity task: "[[status]Sensitivity matrix calculation g/G " + n*100/total + "% ".
std::string SensitivityProgressLine(std::int64_t g, std::int64_t groups, std::int64_t n, std::int64_t total);
/// Banded factorisation of a forward job at step q (row / FactorStep, rounded): q*55/10 + 5.
std::string FactorStepLine(std::int64_t q);
/// Banded factorisation of an inversion: "[[status]" + prefix + " " + q*95/10 + 5 + "% ".
std::string FactorProgressLine(std::string_view prefix, std::int64_t q);

} // namespace qv::engine
