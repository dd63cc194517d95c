/*
 * Decodes raw sample words: the swap functions reverse byte order in place and also return the
 * result, and IbmToIeeeFloat turns an IBM float into IEEE bits that FloatFromBits reinterprets.
 * SortDoubles is independent of them.
 */
#include "view3d/trace_samples.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qv {

std::uint32_t ByteSwap32(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

std::uint32_t SwapBytes32(std::uint32_t& value, bool swap) {
    if (swap) value = ByteSwap32(value);
    return value;
}

std::int16_t SwapBytesInt16(std::int16_t& value, bool swap) {
    if (swap) {
        // Shifting a negative value right would drag sign bits into the low byte, so the swap is
        // done unsigned.
        const auto u = static_cast<std::uint16_t>(value);
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>((u >> 8) | (u << 8)));
    }
    return value;
}

std::uint16_t SwapBytesWord(std::uint16_t& value, bool swap) {
    if (swap) value = static_cast<std::uint16_t>((value >> 8) | (value << 8));
    return value;
}

std::uint32_t IbmToIeeeFloat(std::uint32_t& value, bool swap, bool ibm) {
    if (swap) value = ByteSwap32(value);
    if (!ibm) return value;
    const std::uint32_t sign = value & 0x80000000u;
    const int exponent = static_cast<int>((value >> 24) & 0x7F);
    std::uint32_t fraction = value & 0x00FFFFFFu;
    if (exponent == 0 || fraction == 0) {
        value = 0;
        return value;
    }
    // The fraction's leading one found by shifting it to the top of the word.
    fraction <<= 8;
    int c = 1;
    while ((fraction & 0x80000000u) == 0 && c < 23) {
        fraction <<= 1;
        ++c;
    }
    fraction <<= 1; // the leading one is implicit in an IEEE single
    // The IBM exponent counts powers of 16, hence the factor 4. For 0x42640000 (100.0), exponent
    // 66 and c = 2 give 8 - 2 + 127 = 133, and the result is 0x42C80000.
    const int ieeeExponent = 4 * (exponent - 64) - c + 127;
    // Too large becomes signed infinity, too small signed zero; no subnormals are produced.
    if (ieeeExponent > 254)
        value = sign | 0x7F800000u;
    else if (ieeeExponent < 1)
        value = sign;
    else
        value = sign | (static_cast<std::uint32_t>(ieeeExponent) << 23) | (fraction >> 9);
    return value;
}

float FloatFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

void SortDoubles(arofdoubleM& values) {
    std::sort(values.begin(), values.end(), [](double a, double b) {
        // NaN goes last, because a plain a < b would break the strict weak ordering std::sort
        // requires.
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
        return a < b;
    });
}

} // namespace qv
