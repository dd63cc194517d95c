/*
 * Supplies the surface format for fixed-function drawing and checks whether a context that was
 * actually obtained can do it.
 */
#include "charts/ui/gl_format.h"

#include <QOpenGLContext>

namespace qv {

QSurfaceFormat LegacyGlFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    format.setDepthBufferSize(24);
    return format;
}

QString LegacyGlProblem(const QOpenGLContext* context) {
    if (!context || !context->isValid()) return QStringLiteral("no OpenGL context");
    const QSurfaceFormat f = context->format();
    // The pair compares major before minor: 2.0 and 1.5 are refused, while 2.1 and 3.0 pass.
    if (context->isOpenGLES() || f.profile() == QSurfaceFormat::CoreProfile ||
        f.version() < qMakePair(2, 1))
        return QString::fromLatin1(LegacyGlNeeded);
    return {};
}

} // namespace qv
