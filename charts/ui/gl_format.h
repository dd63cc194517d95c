#pragma once

// The OpenGL context every drawing of the program asks for: the views draw with fixed-function
// OpenGL 1.1 calls and GLU, which need a compatibility-profile context.

#include <QString>
#include <QSurfaceFormat>

class QOpenGLContext;

namespace qv {

/// Version 3.3, compatibility profile with the deprecated functions, 24-bit depth buffer. The
/// program makes it the default format before the application object exists, so that every GL
/// widget and off-screen context gets it.
QSurfaceFormat LegacyGlFormat();

/// Why `context` cannot draw with fixed-function calls (none, OpenGL ES, a core profile, a version
/// below 2.1); empty when it can.
QString LegacyGlProblem(const QOpenGLContext* context);

/// The message a view shows instead of its picture when LegacyGlProblem is not empty.
inline constexpr const char* LegacyGlNeeded = "3D view needs OpenGL 2.1 (compatibility profile)";

} // namespace qv
