#pragma once

// Measurement sequences of field instruments written from a designed quadrupole list: the line
// forms of the Syscal, Multimax and MAE sequences, their file names, the roll-along companion
// files and the writing itself (through a temporary file and a rename, lines ending in CR LF).
// Electrode numbers come from the list of one cable position: 0-based in Syscal and Multimax
// files, 1-based in MAE files. No Qt.

#include "survey/array_designer.h"

#include <string>
#include <vector>

namespace qv {

/// The line end of every sequence file.
inline constexpr const char* SequenceEol = "\r\n";

/// What a writer did: the files it wrote, in order, or why it stopped.
struct SequenceWriteResult {
    bool ok = true;
    std::vector<std::string> written;
    std::string error; ///< names the file that could not be written
};

/// The folder and stem of `chosenName` (without its extension), then `suffix` and `extension`
/// (with its dot): "line.txt" with "2_n" and ".txt" gives "line2_n.txt".
std::string SequenceFileName(const std::string& chosenName, const std::string& suffix, const std::string& extension);

/// Writes `text` to `path` through a temporary file and a rename; on failure `result` says which
/// file could not be written and nothing half-written is left. Returns `result.ok`.
bool WriteSequenceFile(const std::string& path, const std::string& text, SequenceWriteResult& result);

/// The nearest integer of x plus 1 for x >= 0, -1000 otherwise.
int MaeElectrodeNumber(double x);
/// The nearest integer of x for x >= 0, 255 otherwise.
int MultimaxElectrodeNumber(double x);

/// Syscal lines: "#  A   B   M   N", then row number (from 1), A, B, M, N, 0-based, absent -1.
std::string SyscalText(const std::vector<Quadrupole>& list);
/// Multimax main file: "A B M N" per quadrupole, 0-based, absent 255; no header, no row numbers.
std::string MultimaxText(const std::vector<Quadrupole>& list);
/// Multimax companion: the Syscal header and numbered rows, absent 255.
std::string MultimaxCompanionText(const std::vector<Quadrupole>& list);
/// One line of the first MAE form: "A;B;M;N" 1-based, absent -1000; an absent B goes first
/// ("-1000;A;M;N").
std::string MaeRollLine(const Quadrupole& q);
/// One line of the second MAE form: the row number, ";", the current part ("A;B;" or
/// "-1000;" and the present one and ";") and the potential part ("M;N" or "1000;" and the present
/// one), 1-based.
std::string MaeRowLine(int row, const Quadrupole& q);
/// The first MAE form of a list.
std::string MaeRollText(const std::vector<Quadrupole>& list);
/// The second MAE form of a list, rows numbered from 2.
std::string MaeText(const std::vector<Quadrupole>& list);

/// `Tsurvfrm1.SaveSyscal`: "1" and, with shifts, the companion "2_n", both ".txt".
SequenceWriteResult SaveSyscal(const std::string& chosenName, const DesignerState& design);
/// `Tsurvfrm1.SaveMultimax`: "1" and, with shifts, the companion "2_n", both ".txt".
SequenceWriteResult SaveMultimax(const std::string& chosenName, const DesignerState& design);
/// `Tsurvfrm1.SaveMaeRoll`: "1" and, with shifts, the companion "2_n_roll", both ".sem".
SequenceWriteResult SaveMaeRoll(const std::string& chosenName, const DesignerState& design);
/// `Tsurvfrm1.SaveMae`: "1" and, with shifts, the companion "2_n", both ".sem".
SequenceWriteResult SaveMae(const std::string& chosenName, const DesignerState& design);

} // namespace qv
