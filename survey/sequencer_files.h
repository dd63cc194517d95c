#pragma once

// The instrument sequences of the 3D sequencer, one file per cable and sequence: MAE ".sem"
// (A;B;M;N by electrode number) and IRIS ".swi" (the cable's electrode coordinates, then numbered
// quadrupoles). Skipped measurements are left out. Written through a temporary file and a rename,
// lines ending in CR LF. No Qt.

#include "survey/sequence_files.h"
#include "survey/sequencer_design.h"

#include <string>
#include <vector>

namespace qv {

/// A sequence name as part of a file name: only A-Z, a-z, 0-9, "+", "_" and "-" are kept (names
/// come from project files); "sequence" when nothing is left.
std::string SequenceNameForFile(const std::string& name);

/// The file of every sequence, cable by cable: the chosen name without its extension, "_cbl",
/// the cable's number from 1, "_", the sequence's name for a file, and `extension` (with its
/// dot). A name that an earlier sequence of the same save already has gets "_2", "_3", ...
std::vector<std::string> SequencerFileNames(const std::string& chosenName, const SequencerDesign& design,
                                            const std::string& extension);

/// MAE lines "A;B;M;N" by electrode number; an absent B is "-1000", an absent M or N "1000".
std::string SequenceMaeText(const cable& c, const sequence& s);
/// IRIS: "# X Y Z", one line "number x y z" per electrode (whole metres, more decimals below 1),
/// "# A B M N", then per measurement its position in the sequence (from 1, skipped ones counted)
/// and A B M N by electrode number, "0" for an absent one.
std::string SequenceIrisText(const cable& c, const sequence& s);

/// `SaveSequenceMae`: the ".sem" file of every sequence; nothing without cables.
SequenceWriteResult SaveSequenceMae(const std::string& chosenName, const SequencerDesign& design);
/// `SaveSequenceIris`: the ".swi" file of every sequence; nothing without cables.
SequenceWriteResult SaveSequenceIris(const std::string& chosenName, const SequencerDesign& design);

} // namespace qv
