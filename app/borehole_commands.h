#pragma once

// The answers the "Boreholes" commands of the main window read: the column width typed by the
// user and the kind of borehole file chosen.

#include <optional>
#include <string_view>

namespace qv {

/// Accepted borehole column widths, in per cent of the section's width, both bounds included.
inline constexpr double BoreholeWidthMin = 0.1;
inline constexpr double BoreholeWidthMax = 10.0;
/// The prompt of "Set column's width"; it names the range the answer is checked against.
inline constexpr const char* BoreholeWidthPrompt = "0.1 .. 10";

/// The typed column width when it is a number inside [BoreholeWidthMin, BoreholeWidthMax]
/// (a decimal comma is read as a point, surrounding blanks ignored); nothing otherwise.
std::optional<double> ReadBoreholeColumnWidth(std::string_view answer);

/// Whether a chosen borehole file is read as layered soundings: its name without the folders,
/// lower-cased, contains "mod1d" (so "model.MOD1D.crt" is, a ".crt" inside a folder "mod1d" is
/// not).
bool IsSoundingFileName(std::string_view path);

} // namespace qv
