#pragma once

// The drawing surface that the 3D chart hands to whatever draws after it: fixed-function OpenGL in
// canvas coordinates (x right, y down, z away from the viewer; vertex (x, -y, -z)) with the canvas
// state the model passes rely on: a canvas alpha applied to every colour, a pen for outlines, a
// brush with a colour and an optional bitmap that becomes a texture, and a 3D pen position for
// move-to / line-to. One canvas per OpenGL context; every call needs that context current.

#include "charts/color.h"
#include "view3d/chart3d_geometry.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace qv {

/// Line styles, in the order the style texts number them.
enum class CanvasPenStyle : int { Solid = 0, Dash, Dot, DashDot, DashDotDot, Clear };

struct CanvasPen {
    TColor color = 0;
    int width = 1;
    CanvasPenStyle style = CanvasPenStyle::Solid;
};

enum class CanvasBrushStyle : int { Solid = 0, Clear };

struct CanvasBrush {
    TColor color = 0xFFFFFF;
    CanvasBrushStyle style = CanvasBrushStyle::Solid;
    /// Texture of textured faces: one pixel high gives a 1-D texture (colour scales), taller a
    /// 2-D one (pictures, patterns). Null: none.
    QImage bitmap;
    /// Bitmap colour drawn transparent (dropped by the alpha test); -1 none.
    TColor transparentColor = -1;
};

class GLCanvas3D {
public:
    /// At most this many bitmaps keep their textures; the least recently used goes first.
    static constexpr int TextureCacheSize = 50;

    GLCanvas3D() = default;
    ~GLCanvas3D() = default; // textures go with their context; call releaseTextures() before
    GLCanvas3D(const GLCanvas3D&) = delete;
    GLCanvas3D& operator=(const GLCanvas3D&) = delete;

    /// Starts a drawing of a picture of width x height pixels with the given projection; resets
    /// the alpha to 1, the pen, the brush and the pen position.
    void beginFrame(int width, int height, const SceneProjection& projection);

    int Width() const { return width_; }
    /// The canvas height in pixels.
    int Height() const { return height_; }
    const SceneProjection& projection() const { return projection_; }

    /// The fraction 0..1 applied to every colour set with a negative alpha.
    float alpha() const { return alpha_; }
    void setAlpha(float a) { alpha_ = a; }
    /// alpha := (100 - t) / 100; for t > 0 blending with source alpha / one minus source alpha is
    /// switched on (t = 0 leaves blending as it is).
    void BeginTransparency(int percent);
    /// alpha := 1.
    void EndTransparency();

    /// glColor4f of a colour; alpha < 0 takes the canvas alpha.
    void SetColor(TColor color, double alpha = -1.0);

    CanvasPen Pen;
    CanvasBrush Brush;
    /// Pen colour, width and stipple into OpenGL.
    void ApplyPen();
    /// The brush colour with the canvas alpha.
    void SetBrushColor() { SetColor(Brush.color); }

    /// Binds the brush bitmap as texture (1-D for one row, else 2-D; GL_MODULATE), enabled, with
    /// the alpha test on when the brush has a transparent colour. False without a bitmap.
    bool BindBrushBitmap();
    /// Disables what BindBrushBitmap enabled.
    void UnbindBrushBitmap();
    /// Deletes every cached texture (the context must be current).
    void releaseTextures();
    int cachedTextures() const { return static_cast<int>(textures_.size()); }

    /// The 3D pen position and a line from it with the pen (canvas coordinates).
    void MoveTo3D(double x, double y, double z);
    void LineTo3D(double x, double y, double z);

private:
    struct CachedTexture {
        qint64 imageKey = 0;
        TColor transparent = -1;
        unsigned int id = 0;
        bool oneD = false;
        std::uint64_t lastUse = 0;
    };
    const CachedTexture& textureFor(const QImage& image, TColor transparent);

    int width_ = 0, height_ = 0;
    SceneProjection projection_;
    float alpha_ = 1.0f;
    double penX_ = 0.0, penY_ = 0.0, penZ_ = 0.0;
    std::vector<CachedTexture> textures_;
    std::uint64_t useCounter_ = 0;
    int boundTarget_ = 0; // GL_TEXTURE_1D / GL_TEXTURE_2D while bound, else 0
};

} // namespace qv
