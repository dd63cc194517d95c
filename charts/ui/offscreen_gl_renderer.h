#pragma once

// Off-screen OpenGL rendering of smooth section images, shared by every chart that draws them:
// a private context on an off-screen surface renders into a framebuffer object of the owner's
// picture size, with a 1-D palette texture, an orthographic projection of one unit per pixel
// (y downwards) and a clear colour that the picture leaves transparent. Each owner keeps its own
// renderer and supplies its own draw step (plain OpenGL 1.1 calls between begin and end).

#include "core/arrays.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace qv {

class OffscreenGlRenderer {
public:
    OffscreenGlRenderer();
    ~OffscreenGlRenderer();
    OffscreenGlRenderer(const OffscreenGlRenderer&) = delete;
    OffscreenGlRenderer& operator=(const OffscreenGlRenderer&) = delete;

    /// A context and a framebuffer of w x h pixels (releasing the old ones first). Returns false,
    /// with the reason in lastError(), when OpenGL is not available.
    bool CreateSmoothContext(int w, int h);
    /// Frees the framebuffer, the context and the surface; keeps the texture bytes.
    void ReleaseSmoothContext();
    bool hasContext() const;
    int width() const { return width_; }
    int height() const { return height_; }

    /// The palette texture: 1024 RGBA texels from the colours (0x00BBGGRR), sampled without
    /// interpolation between texels.
    void BuildPaletteTexture(const arofintM& colors);
    bool hasTexture() const { return !TextureBytes.empty(); }
    /// Forgets the texture, so that the next render rebuilds it.
    void freeTexture() { TextureBytes.clear(); }

    /// Clears to RGB(255, 255, 254), sets the projection and the texture environment, runs
    /// `drawStep` with GL_TEXTURE_1D bound and returns the picture in screen orientation (row 0
    /// at the top). A null image when there is no context.
    QImage RenderSmoothImage(const std::function<void()>& drawStep);

    const QString& lastError() const { return error_; }

    /// Texture bytes: 1024 texels of R, G, B, 255.
    std::vector<unsigned char> TextureBytes;

private:
    void uploadTexture();
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    bool textureUploaded_ = false;
    int width_ = 0, height_ = 0;
    QString error_;
};

} // namespace qv
