#include "app/ui/trip_main_form.h"

#include <QApplication>
#include <QSurfaceFormat>

int main(int argc, char** argv) {
    // The 3D view uses fixed-function OpenGL: ask for a compatibility context before the
    // application object exists so every GL widget gets it.
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);

    QApplication app(argc, argv);
    QApplication::setApplicationName("quarvelin");
    qv::TripMainForm window;
    window.show();
    return QApplication::exec();
}
