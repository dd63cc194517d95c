#pragma once

// What the model windows of "Plot MOD2D model" show: one section per parameter of a ".mod2d"
// file, or one layered section per named slot of a ".lay" file. Nothing of the project's model is
// read or changed. No Qt.

#include "charts/model_section_data.h"
#include "core/arrays.h"
#include "export/model_files.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// A layered ".lay" model as read.
struct LayFile {
    alayers layers;                      ///< boundary (x, z) and per slot values and locks
    std::array<std::string, 6> slotNames; ///< "rho", "eta", "mag", "grav", "vel" or "vp", "vs"; empty: absent
    double bottom = 0.0;                 ///< the model's bottom depth
    double shift = 0.0;                  ///< its vertical shift
};

/// `ReadLayFile`: the ".lay" format (lines compared in lower case): line 1 holds "tarsoke", line 3
/// the unit (lengths are taken as they stand), line 4 the layer count, line 5 the bottom depth
/// (third number) and the vertical shift (fourth, 0 when absent); then per layer a line passed over
/// unless the last one read holds "bound", the boundary's x line and z line, and value lines
/// ("rho", "eta", "mag", "grav", "vel", "vp", "vs", each followed by a line passed over) up to the
/// next "bound" line. A file without the header word, without a layer count, with fewer than
/// three numbers on line 5, with more layers than lines, or with x and z lines of different
/// lengths is refused with a message naming `name`; `out` is replaced only on success.
bool ReadLayFile(std::string_view text, const std::string& name, LayFile& out, std::string& message);

/// The colour-bar caption of a parameter by its short name ("rho", "eta", "mag", "grav", "vel";
/// any other name as it stands), in the charts' font-tag markup.
std::string ParamValueCaption(const std::string& name);

/// One model window.
struct ModelWindowView {
    std::string title;           ///< the file's name without folder
    std::string name;            ///< the parameter's short name
    std::string caption;         ///< ParamValueCaption
    bool logScale = false;
    double displayFactor = 1.0;  ///< the section's value scale
    bool hasRange = false;
    complex range;               ///< colour range (min, max)
    ararofcomplexM nodes;        ///< (x, z) node grid, z down from the highest column top
    ararofdoubleM cells;         ///< [column][row]; empty in layered mode
    arofcomplexM outline;        ///< the cutting outline in section coordinates
    double axisOffset = 0.0;     ///< added to the vertical axis' labels
    bool layered = false;
    alayers layers;              ///< layered mode: the slot's values in the first value list
};

/// The windows of a ".mod2d" (lengths in metres): per parameter its block on the nodes of the
/// file's grid hung from its top line (the highest column at 0), the cutting outline turned the
/// same way, topo_shift as axis offset. "eta" takes `ipDisplayScale` as value scale.
std::vector<ModelWindowView> Mod2dWindows(const ModelFile& file, const std::string& title, double ipDisplayScale);

/// The windows of a ".lay": one per named slot, layered, over three node levels (0, half and all of
/// the bottom depth below the highest top) along the first layer's boundary, the shift as axis
/// offset; "rho" on a logarithmic scale.
std::vector<ModelWindowView> LayWindows(const LayFile& file, const std::string& title, double ipDisplayScale);

} // namespace qv
