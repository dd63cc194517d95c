#pragma once

// Layered soundings (".mod1d" files of 1D interpretation programs: one layered model per sounding
// point) read as borehole columns of one of their parameters. Text in, borehole records out; the
// caller places, draws and stores them.

#include "core/project_settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The parameters a sounding file can hold, in the order they are offered.
enum class SoundingParameter { Vs, Vp, rho, eta, grav, mag };

/// The name the chooser shows: "Vs", "Vp", "rho", "eta", "grav", "mag".
const char* SoundingParameterName(SoundingParameter p);

/// The parameters that have a value line ("par_vs", "par_vp", "par_ro" or "par_rho", "par_eta" or
/// "par_etha", "par_grav", "par_mag"; lines that also hold "range" do not count), in offer order.
std::vector<SoundingParameter> SoundingFileParameters(std::string_view text);

/// What the soundings of a file give for one parameter.
struct SoundingBoreholes {
    std::vector<carotagedata> holes; ///< one column per accepted sounding
    /// The only accepted sounding was the file's last block: it joins the boreholes already
    /// loaded instead of replacing them.
    bool append = false;
};

/// Reads the soundings after the "sounding_number" line, each begun by a line holding "title": its
/// position from the first two numbers of its "_xyz" line, its layer values from the parameter's
/// line and its thicknesses from "par_thick" (one fewer than the values), lengths in metres (a
/// "units ... km" header line multiplies by 1000). A sounding without a position, with values and
/// thicknesses that do not agree, or with a number that cannot be drawn (not finite, a negative
/// thickness, a resistivity that is not positive) is skipped. Each column is a staircase from the
/// surface, the half-space drawn down to 1.1 times its top; `depths` hold the layer bottoms.
SoundingBoreholes ReadSoundingBoreholes(std::string_view text, SoundingParameter p);

/// Largest sounding file read (bytes): far beyond any survey's soundings.
inline constexpr std::size_t SoundingFileLimit = 64u << 20;

} // namespace qv
