#pragma once

// The sequencer project ".swz": the whole design of the 3D sequencer as a flat little-endian
// stream of doubles (integers, booleans and character codes as their numeric value, a count
// before each list): the marker 136, the active cable and sequence, then every cable with its
// electrodes and its sequences with their settings, names and measurements (skipped ones
// included). Integers and booleans are read back as the nearest integer of the stored double.
// The layout is spelt once, in transferDesign of the source file. No Qt.

#include "common/double_stream.h"
#include "common/types.h"
#include "survey/sequencer_design.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// The first value of every sequencer project; files whose first value lies outside
/// [SwzMarker, SwzNewestMarker] are not sequencer projects.
inline constexpr double SwzMarker = 136.0;
inline constexpr double SwzNewestMarker = 1000.0;

// One item of the stream each.
void WriteSwzDouble(DoubleWriter& out, double value);
void WriteSwzInt(DoubleWriter& out, std::int64_t value);
/// A byte is written as its low seven bits.
void WriteSwzByte(DoubleWriter& out, std::uint8_t value);
/// The length, then one character code per byte.
void WriteSwzString(DoubleWriter& out, const std::string& text);
void WriteSwzPoint(DoubleWriter& out, complex point);

// The readers throw StreamError on a short stream or a value outside its range.
/// Any finite double.
double ReadSwzDouble(DoubleReader& in);
/// The nearest integer of the stored double, which must lie in [lo, hi].
std::int64_t ReadSwzInt(DoubleReader& in, std::int64_t lo, std::int64_t hi);
/// The nearest integer of the stored double, 0..127.
std::uint8_t ReadSwzByte(DoubleReader& in);
/// A length, then that many codes 0..255; the length is checked against the bytes left.
std::string ReadSwzString(DoubleReader& in);
complex ReadSwzPoint(DoubleReader& in);
/// A list's element count: not negative and at most what the bytes left can hold at
/// `minDoublesPerElement` doubles an element.
std::size_t ReadSwzCount(DoubleReader& in, std::size_t minDoublesPerElement);

/// The project stream of `design`.
std::vector<std::uint8_t> SequenceProjectBytes(const SequencerDesign& design);
/// Reads a project stream into a fresh design: the first value must lie in [136, 1000], every
/// index inside its table and the counts in agreement. On failure `error` says why and `design`
/// is untouched.
bool ReadSequenceProjectBytes(const std::vector<std::uint8_t>& bytes, SequencerDesign& design, std::string& error);

/// `SaveSequenceProject`: writes the project through a temporary file and a rename.
bool SaveSequenceProject(const std::string& path, const SequencerDesign& design, std::string& error);
/// `LoadSequenceProject`: replaces `design` with the project in `path` only when it is read
/// whole; otherwise `design` stays and `error` names the file and the fault.
bool LoadSequenceProject(const std::string& path, SequencerDesign& design, std::string& error);

} // namespace qv
