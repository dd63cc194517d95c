#pragma once

// A picture as plain pixels (0xAARRGGBB, rows from the top), for the background logic that has no
// picture classes: SEG-Y sections turned into pictures and pictures bent to a surface.

#include <cstdint>
#include <vector>

namespace qv {

struct PixelPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; ///< width x height, row after row

    PixelPicture() = default;
    PixelPicture(int w, int h, std::uint32_t fill = 0xFFFFFFFFu)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
    bool empty() const { return width <= 0 || height <= 0; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

/// An opaque colour of the three components.
constexpr std::uint32_t OpaqueRgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<std::uint32_t>(r & 0xFF) << 16) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
           static_cast<std::uint32_t>(b & 0xFF);
}

} // namespace qv
