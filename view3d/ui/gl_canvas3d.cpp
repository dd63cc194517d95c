/*
 * Turns the canvas's pen, brush and alpha into fixed-function OpenGL state. Colours go through
 * SetColor, which applies the canvas alpha, so a transparency set once reaches the pen, the brush
 * and the textures modulated by them. Brush bitmaps become textures on first use and stay in a
 * small cache that outlives the frame; BindBrushBitmap and UnbindBrushBitmap bracket the faces
 * that use one. beginFrame comes first in each drawing, and releaseTextures must run while the
 * context still exists.
 */
#include "view3d/ui/gl_canvas3d.h"

#include <GL/gl.h>

#include <algorithm>

namespace qv {

namespace {

// glLineStipple patterns of the dashed styles (factor 1).
GLushort stipple(CanvasPenStyle style) {
    // OpenGL reads a pattern from its lowest bit, so 0xFFF0 skips four pixels and then draws
    // twelve.
    switch (style) {
    case CanvasPenStyle::Dash: return 0xFFF0;
    case CanvasPenStyle::Dot: return 0xCCCC;
    case CanvasPenStyle::DashDot: return 0xFF18;
    case CanvasPenStyle::DashDotDot: return 0xFC92;
    default: return 0xFFFF;
    }
}

} // namespace

// Resets only the canvas's own members and makes no OpenGL call; cached textures carry over to the
// next frame.
void GLCanvas3D::beginFrame(int width, int height, const SceneProjection& projection) {
    width_ = width;
    height_ = height;
    projection_ = projection;
    alpha_ = 1.0f;
    Pen = CanvasPen{};
    Brush = CanvasBrush{};
    penX_ = penY_ = penZ_ = 0.0;
    boundTarget_ = 0;
}

void GLCanvas3D::BeginTransparency(int percent) {
    // 30 per cent gives alpha 0.7.
    alpha_ = static_cast<float>(100 - percent) / 100.0f;
    if (percent > 0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// Blending stays as it is; at alpha 1 the source colour simply replaces what lies beneath.
void GLCanvas3D::EndTransparency() { alpha_ = 1.0f; }

void GLCanvas3D::SetColor(TColor color, double alpha) {
    const float a = alpha < 0.0 ? alpha_ : static_cast<float>(alpha);
    glColor4f(colorRed(color) / 255.0f, colorGreen(color) / 255.0f, colorBlue(color) / 255.0f, a);
}

void GLCanvas3D::ApplyPen() {
    SetColor(Pen.color);
    glLineWidth(static_cast<GLfloat>(std::max(Pen.width, 1)));
    if (Pen.style == CanvasPenStyle::Solid || Pen.style == CanvasPenStyle::Clear) {
        glDisable(GL_LINE_STIPPLE);
    } else {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, stipple(Pen.style));
    }
}

// The returned reference points into textures_, so it holds only until the next call that adds or
// removes an entry.
const GLCanvas3D::CachedTexture& GLCanvas3D::textureFor(const QImage& image, TColor transparent) {
    // Qt gives an image a new key when its pixels change, so an edited bitmap gets a fresh texture
    // and the old one ages out. The transparent colour belongs to the key too, because it is baked
    // into the texel alpha.
    const qint64 key = image.cacheKey();
    ++useCounter_;
    for (CachedTexture& t : textures_)
        if (t.imageKey == key && t.transparent == transparent) {
            t.lastUse = useCounter_;
            return t;
        }
    // With 50 entries held, a new bitmap first evicts the one with the smallest lastUse.
    if (static_cast<int>(textures_.size()) >= TextureCacheSize) {
        auto oldest = std::min_element(textures_.begin(), textures_.end(),
                                       [](const CachedTexture& a, const CachedTexture& b) { return a.lastUse < b.lastUse; });
        glDeleteTextures(1, &oldest->id);
        textures_.erase(oldest);
    }
    CachedTexture t;
    t.imageKey = key;
    t.transparent = transparent;
    t.oneD = image.height() == 1;
    t.lastUse = useCounter_;
    // RGBA bytes in row order; OpenGL's first row is the bottom of a picture.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888).mirrored(false, !t.oneD);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* line = rgba.constScanLine(y);
        unsigned char* out = bytes.data() + static_cast<std::size_t>(y) * rgba.width() * 4;
        for (int x = 0; x < rgba.width(); ++x) {
            out[4 * x] = line[4 * x];
            out[4 * x + 1] = line[4 * x + 1];
            out[4 * x + 2] = line[4 * x + 2];
            // The image's own alpha is ignored: a texel is either fully opaque or, on an exact
            // colour match, fully clear.
            const bool clear =
                transparent >= 0 && rgbColor(line[4 * x], line[4 * x + 1], line[4 * x + 2]) == transparent;
            out[4 * x + 3] = clear ? 0 : 255;
        }
    }
    glGenTextures(1, &t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (t.oneD) {
        glBindTexture(GL_TEXTURE_1D, t.id);
        // Colour scales: one colour per texel, stepped palettes keep their steps.
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, rgba.width(), 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    } else {
        glBindTexture(GL_TEXTURE_2D, t.id);
        // Pictures and patterns repeat (tiled quads run their coordinates past 1).
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     bytes.data());
    }
    // Back to OpenGL's default alignment for other uploads in this context.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    textures_.push_back(t);
    return textures_.back();
}

bool GLCanvas3D::BindBrushBitmap() {
    if (Brush.bitmap.isNull()) return false;
    const CachedTexture& t = textureFor(Brush.bitmap, Brush.transparentColor);
    const GLenum target = t.oneD ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    // With both targets enabled OpenGL samples the 2-D one, so a leftover 2-D texture would hide a
    // 1-D colour scale.
    glDisable(t.oneD ? GL_TEXTURE_2D : GL_TEXTURE_1D);
    glBindTexture(target, t.id);
    glEnable(target);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (Brush.transparentColor >= 0) {
        glEnable(GL_ALPHA_TEST);
        // Clear texels have alpha 0 after modulation and are discarded, so they write no depth
        // either.
        glAlphaFunc(GL_GREATER, 0.0f);
    }
    boundTarget_ = static_cast<int>(target);
    return true;
}

// Harmless when nothing is bound: the alpha test goes off in either case.
void GLCanvas3D::UnbindBrushBitmap() {
    if (boundTarget_ != 0) {
        glBindTexture(static_cast<GLenum>(boundTarget_), 0);
        glDisable(static_cast<GLenum>(boundTarget_));
    }
    glDisable(GL_ALPHA_TEST);
    boundTarget_ = 0;
}

void GLCanvas3D::releaseTextures() {
    for (const CachedTexture& t : textures_) glDeleteTextures(1, &t.id);
    textures_.clear();
}

void GLCanvas3D::MoveTo3D(double x, double y, double z) {
    penX_ = x;
    penY_ = y;
    penZ_ = z;
}

void GLCanvas3D::LineTo3D(double x, double y, double z) {
    if (Pen.style != CanvasPenStyle::Clear) {
        // Must precede glBegin, since line width and stipple cannot change inside it.
        ApplyPen();
        glBegin(GL_LINES);
        glVertex3f(static_cast<float>(penX_), static_cast<float>(-penY_), static_cast<float>(-penZ_));
        glVertex3f(static_cast<float>(x), static_cast<float>(-y), static_cast<float>(-z));
        glEnd();
    }
    // The pen moves even when its style is Clear, so a chain of calls continues from the right
    // point.
    MoveTo3D(x, y, z);
}

} // namespace qv
