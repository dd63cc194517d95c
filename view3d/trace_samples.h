#pragma once

// Byte-order and number-format helpers for seismic trace files: 16- and 32-bit byte swaps, IBM
// System/360 single-precision words to IEEE singles, and the ascending sort used for amplitude
// percentiles. Plain functions without state.

#include "core/arrays.h"

#include <cstdint>

namespace qv {

/// The word with its four bytes in reverse order; the argument is not changed.
std::uint32_t ByteSwap32(std::uint32_t value);
/// When `swap` is set, the four bytes of `value` reversed in place; returns the (new) word.
std::uint32_t SwapBytes32(std::uint32_t& value, bool swap);
/// When `swap` is set, the two bytes of `value` exchanged in place; returns the value.
std::int16_t SwapBytesInt16(std::int16_t& value, bool swap);
std::uint16_t SwapBytesWord(std::uint16_t& value, bool swap);

/// Optionally byte-swaps `value`, then, when `ibm` is set, converts it from an IBM hexadecimal
/// single ((-1)^s 0.F 16^(E-64)) to the bit pattern of an IEEE single, in place; returns the
/// resulting pattern. A zero exponent or fraction gives +0. Magnitudes beyond the IEEE single
/// range give infinity of the word's sign; those below its smallest normal give a signed zero.
std::uint32_t IbmToIeeeFloat(std::uint32_t& value, bool swap, bool ibm);

/// The float whose bit pattern is `bits`.
float FloatFromBits(std::uint32_t bits);

/// Sorts ascending in place; NaNs go last.
void SortDoubles(arofdoubleM& values);

} // namespace qv
