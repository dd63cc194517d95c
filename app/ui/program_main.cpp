#include "app/ui/program_main.h"

#include "platform/file_names.h"
#include "app/open_filters.h"
#include "app/single_instance.h"
#include "app/ui/main_window_start.h"
#include "charts/ui/gl_format.h"
#include "enginelink/work_folder.h"

#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <QSurfaceFormat>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qv {

namespace {

/// The windows that live from the start to the end of the program, created once and in this
/// order, because each one's creation may use only the windows made before it. The main window
/// comes first; the others join in their places as they are written:
/// TSetupForm "Program setup", Tfrm3dset, Tgipstrans "Opacity vs parameter value",
/// Tdistrfrm "Histogram", Tprntset "Picture settings", Tmshfrm "Mesh constructor",
/// TFormsurv "Line settings", Tutmfrm "UTM zone", Tbufffrm "Sections from buffer",
/// Tbhfrm1 "Add borehole data", Trectfrm "Set rectangle", Txyzrect "Corners",
/// Tcontsetfrm "Edit levels", Tlocfrm "Locations", Texpdfrm "Imported data",
/// Tsmoothfrm "Smooth/raster model", Tlineto3d "2D to 3D converter",
/// Tsurvfrm1 "Electrodes array settings", Tqcform "QC module", Tchfrm "Channels",
/// Tdecfrm "Multi-channel plot", Trmtfrm "Remote electrodes", Tmfilefrm "Multi-files case",
/// Thlpfrm "Help info", Tmsjfrm "Send message", Tprjinf "Project information",
/// Tfrmsrv3d "Sequencer 3D", TFormcbl "Add cable", Tsrffrm (depth slices), Tfiltf "Data filter",
/// Trmsfrm "Data misfits", TFormcont "Set contour of cutting", Tconstrfrm "Start model and
/// constraints", Thrzsm "Extra layered term", Tvidfrm "Record video", Trmptrap "Trapezoidal mesh",
/// Tfrm2dlines "Survey layout", Tgrdmaker "Simple grid maker", Tmmfrm "Set search range",
/// TFormcont1 "Set apriori boundaries", Ttblfrm "Data table", Trmsiter "RMS vs iteration",
/// Tweifrm "Set weights".
/// They are destroyed in the reverse order.
struct PermanentWindows {
    std::unique_ptr<QMainWindow> main;
};

/// Numbers are written and read with "." whatever the user's locale says.
void UseCNumberFormat() {
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

/// The file named on the command line (what the application object left of `argv`), made absolute
/// against the current folder so that a first start with another current folder finds it too. Its
/// bytes: QApplication::arguments() reads a byte that is no UTF-8 as U+FFFD, which names another file.
QString commandLineFile(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '\0') return {};
    return absoluteFileName(fileNameFromNative(argv[1]));
}

/// Takes out of the environment each folder whose name holds bytes that are no text, saying so on
/// standard error: Qt reads such a name as another folder's, makes that one and works in it (its
/// caches, the runtime folder, where a later start would then miss this one). Everything falls
/// back as it does without the variable; without a home, nothing is kept in the root folder.
void leaveOutFoldersThatAreNoText() {
    for (const char* variable :
         {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr) continue;
        const QString folder = fileNameFromNative(value);
        if (isTextFileName(folder)) continue;
        std::fprintf(stderr, "quarvelin: %s is not used: the name %s holds bytes that are no text\n", variable,
                     shownFileName(folder).toUtf8().constData());
        ::unsetenv(variable);
    }
    // Qt's shader cache would go to the root folder.
    if (environmentFolder("XDG_CACHE_HOME").isEmpty() && environmentFolder("HOME").isEmpty())
        QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
}

} // namespace

int ProgramMain(int argc, char** argv) {
    leaveOutFoldersThatAreNoText();
    // The 3D view uses fixed-function OpenGL: ask for a compatibility context before the
    // application object exists so every GL widget gets it.
    QSurfaceFormat::setDefaultFormat(LegacyGlFormat());

    QApplication app(argc, argv);
    // The application object sets the user's locale for the C library; numbers stay "C".
    UseCNumberFormat();
    QApplication::setApplicationName("quarvelin");
    QApplication::setApplicationDisplayName("Quarvelin");
    QApplication::setApplicationVersion(QV_VERSION);

    const QString file = commandLineFile(argc, argv);
    PermanentWindows windows;
    SingleInstance guard;
    // A file the window would refuse is refused, so that the later start can say so: the window
    // reads it as its open will, while it goes on answering (before it exists, only the file's
    // status and type are known).
    guard.setCheck([&windows](const QString& other, SingleInstance::Verdict verdict) {
        if (windows.main) return CheckHandOverOf(*windows.main, other, std::move(verdict));
        verdict(QString::fromStdString(commandLineRefusal(nativeFileName(other))));
    });
    // A later start ends here: its file went to the window already running on this display (or
    // the user was told why not, the window's refusal among the reasons, with a failing status).
    if (!guard.EnsureSingleInstance(file)) return guard.HandedOver() ? 0 : 1;
    // Work folders left behind by runs that crashed or were killed go now; those of runs alive on
    // other displays stay.
    WorkFolder::RemoveStaleFolders(WorkFolder::defaultParent());

    // A later start may knock while the main window is still being created (its start-up probes the
    // engine and may show messages): its file waits until the window exists.
    QStringList waiting;
    QObject::connect(&guard, &SingleInstance::otherInstanceStarted, [&](const QString& other) {
        if (windows.main)
            HandOverToMainWindow(*windows.main, other);
        else
            waiting << other;
    });
    TripMainFormOptions options;
    options.commandLineFile = file;
    windows.main = MakeMainWindow(options);
    windows.main->show();
    for (const QString& other : waiting) HandOverToMainWindow(*windows.main, other);
    return QApplication::exec();
}

} // namespace qv
