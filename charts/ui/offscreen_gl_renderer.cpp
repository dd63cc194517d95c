/*
 * Draws a picture with OpenGL into a framebuffer object and hands it back as a QImage.
 * CreateSmoothContext must succeed before RenderSmoothImage returns anything but a null image. The
 * palette bytes stay in ordinary memory and outlive the context; textureUploaded_ tells whether
 * the present context has received them, so a palette built earlier is uploaded at the next
 * render.
 */
#include "charts/ui/offscreen_gl_renderer.h"

#include "charts/color.h"
#include "charts/ui/gl_format.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/gl.h>
#include <GL/glu.h>

namespace qv {

namespace {
constexpr int TextureSize = 1024;
} // namespace

OffscreenGlRenderer::OffscreenGlRenderer() = default;

OffscreenGlRenderer::~OffscreenGlRenderer() { ReleaseSmoothContext(); }

bool OffscreenGlRenderer::hasContext() const { return context_ && fbo_; }

bool OffscreenGlRenderer::CreateSmoothContext(int w, int h) {
    ReleaseSmoothContext();
    error_.clear();
    if (w < 1 || h < 1) {
        error_ = QStringLiteral("empty picture");
        return false;
    }
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(LegacyGlFormat());
    surface_->create();
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(LegacyGlFormat());
    // Evaluated left to right: the context is made current only once the surface is valid and the
    // context exists. The framebuffer constructor below needs that current context.
    if (!surface_->isValid() || !context_->create() || !context_->makeCurrent(surface_.get())) {
        error_ = QStringLiteral("no OpenGL context for the smooth picture");
        ReleaseSmoothContext();
        return false;
    }
    fbo_ = std::make_unique<QOpenGLFramebufferObject>(w, h, QOpenGLFramebufferObject::Depth);
    if (!fbo_->isValid()) {
        error_ = QStringLiteral("no OpenGL framebuffer of %1 x %2 pixels").arg(w).arg(h);
        ReleaseSmoothContext();
        return false;
    }
    width_ = w;
    height_ = h;
    // A new context starts without the palette, even if the bytes were uploaded to the previous
    // one.
    textureUploaded_ = false;
    return true;
}

void OffscreenGlRenderer::ReleaseSmoothContext() {
    // The framebuffer's OpenGL objects belong to this context, so it has to be current while they
    // are deleted. The resets below also cover a failed makeCurrent, and drop the context before
    // its surface.
    if (context_ && surface_ && context_->makeCurrent(surface_.get())) {
        glFinish();
        fbo_.reset();
        context_->doneCurrent();
    }
    fbo_.reset();
    context_.reset();
    surface_.reset();
    width_ = height_ = 0;
    textureUploaded_ = false;
}

void OffscreenGlRenderer::BuildPaletteTexture(const arofintM& colors) {
    // Filling with 255 makes each texel opaque and leaves those beyond the given colours white:
    // with 256 colours, texels 256 to 1023 stay white.
    TextureBytes.assign(4 * TextureSize, 255);
    for (int i = 0; i < TextureSize && i < static_cast<int>(colors.size()); ++i) {
        TextureBytes[4 * i] = static_cast<unsigned char>(colorRed(colors[i]));
        TextureBytes[4 * i + 1] = static_cast<unsigned char>(colorGreen(colors[i]));
        TextureBytes[4 * i + 2] = static_cast<unsigned char>(colorBlue(colors[i]));
    }
    textureUploaded_ = false;
    if (hasContext() && context_->makeCurrent(surface_.get())) uploadTexture();
}

void OffscreenGlRenderer::uploadTexture() {
    if (TextureBytes.empty()) return;
    // Name 0 is the context's default texture, so there is no name to generate or delete.
    glBindTexture(GL_TEXTURE_1D, 0);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gluBuild1DMipmaps(GL_TEXTURE_1D, 4, TextureSize, GL_RGBA, GL_UNSIGNED_BYTE, TextureBytes.data());
    textureUploaded_ = true;
}

QImage OffscreenGlRenderer::RenderSmoothImage(const std::function<void()>& drawStep) {
    if (!hasContext() || !context_->makeCurrent(surface_.get())) return {};
    fbo_->bind();
    if (!textureUploaded_) uploadTexture();
    glClearDepth(1.0);
    glViewport(0, 0, width_, height_);
    glClearColor(1.0f, 1.0f, 254.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Passing the height as bottom and 0 as top makes y grow downwards.
    glOrtho(0, width_, height_, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_1D);
    // Texture colours are multiplied by the current colour, so the draw step's glColor calls
    // affect the result.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_1D, 0);
    if (drawStep) drawStep();
    glDisable(GL_TEXTURE_1D);
    glFinish();
    QImage image = fbo_->toImage(); // rows flipped: row 0 is the top of the picture
    fbo_->release();
    return image;
}

} // namespace qv
