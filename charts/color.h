#pragma once

#include <cstdint>

namespace qv {

/// A colour as the stored texts keep it: a 32-bit value 0x00BBGGRR, red in the lowest byte,
/// green in the second, blue in the third, the top byte 0. Signed, like the colour lists
/// (`arofintM`) that hold it.
using TColor = std::int32_t;

inline constexpr TColor rgbColor(int r, int g, int b) {
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int colorRed(TColor c) { return static_cast<int>(c & 0xFF); }
inline constexpr int colorGreen(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int colorBlue(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }

} // namespace qv
