#pragma once

// The reader of an ERTLab ".data" file: an electrode block (cable, electrode number, x, y, z) and a
// data block whose rows name their four electrodes by cable and number.

#include "import/importer_common.h"

namespace qv {

/// Converts an ERTLab data file into the column-header text data format: every datum's A, B, M
/// and N looked up by cable and number in the electrode block and written with their
/// coordinates, and its V/I. The columns are those the file declares ("#elec_x_col= 3", commas
/// separating cable and number), else those its header lines name ("x(m)", "cable_a", "v/i(ohm)").
/// An electrode on a cable whose name contains "out" marks its column remote. A reading that
/// uses an electrode whose coordinate is no number is left out, and the note names the electrode
/// and counts the readings (the refusal does, when too few readings remain). Each block's lines
/// hold the fields most of them hold: a data row of another count is left out, quoted and named, an
/// electrode line of another count gives its electrode no position, and a reading naming an
/// electrode the block does not list is named. When some V/I is
/// negative, `ui` is asked whether to write absolute values ("res") or to keep the signs ("sres"),
/// and the note says which (`askAbsoluteValues`). Rows without a V/I are left out, named. The IP windows
/// the file declares ("#data_ip_wind_col", "#data_ip_win2_col", with the delay "#TIPDly" and the
/// widths "#TW01" ...) come in as IP channels in per cent at their window centres, in the unit
/// the file gives them: the units row under "#data_start" ("(Ohms)": over V/I and by
/// "#data_ip_scale" to mV/V; "(mV/V)": chargeabilities), else "#TChrg" (chargeabilities in mV/V),
/// else ohms. Values beyond 100 % are left out and counted in a note; declarations that cannot
/// be used, an unknown unit among them, leave the IP out with a note saying why. `fileName` names
/// the file in messages. Keeps no state.
ImportResult ImportErtlab(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui);

} // namespace qv
