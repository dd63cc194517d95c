// quarvelin64: the calculation engine. It talks to the main program only through files in its
// exchange folder and text lines on standard output; errors end it with their text on standard
// error.

#include "common/engine_lines.h"
#include "engine/frame/engine_server.h"
#include "engine/frame/engine_state.h"
#include "engine/frame/fp_traps.h"
#include "engine/frame/kernels.h"
#include "engine/frame/messages.h"
#include "engine/frame/worker_pool.h"

#include <csignal>
#include <exception>
#include <new>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The usage text; `toError` prints it on standard error (a wrong argument).
void printUsage(bool toError) {
    const char* lines[] = {
        "Usage: quarvelin64 [--folder DIR]",
        "Runs the jobs that quarvelin hands over in DIR (default: the current folder).",
        "Environment: QUARVELIN_SCALAR_KERNELS=1 uses the scalar kernels instead of the AVX ones",
        "(exact inverse distances instead of the approximate reciprocal square root).",
    };
    for (const char* line : lines) {
        if (toError)
            qv::engine::PrintErrorLine(line);
        else
            qv::engine::PrintLine(line);
    }
}

std::string currentFolder() {
    std::string path(4096, '\0');
    if (!::getcwd(path.data(), path.size())) return "./";
    path.resize(path.find('\0'));
    return path;
}

} // namespace

int main(int argc, char** argv) {
    using namespace qv::engine;
    // The engine must not outlive the program that started it. The parent may have ended before
    // the request took effect; then no signal will come, and the engine ends at once.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) return 3;

    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (arg == "--help") {
            printUsage(false);
            return 0;
        } else {
            printUsage(true);
            return 2;
        }
    }
    if (folder.empty()) folder = currentFolder();
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        // Polling a folder that is not there would wait for ever.
        PrintErrorLine("Exchange folder not found: " + folder);
        return 2;
    }
    if (folder.back() != '/') folder += '/';

    UseKernelsFromEnvironment();
    InstallFloatingPointErrorHandler();
    InstallCrashHandlers();
    UseAlternateSignalStack();
    EnableFloatingPointTraps();

    static EngineState state;
    try {
        std::unique_ptr<WorkerPool> pool = StartEngine(state, folder);
        RunServer(state);
        state.Pool = nullptr;
        pool.reset();
    } catch (const std::bad_alloc&) {
        PrintErrorLine(qv::EngineOutOfMemoryLine);
        return 1;
    } catch (const std::exception& e) {
        PrintErrorLine(e.what());
        return 1;
    } catch (...) {
        PrintErrorLine("Unknown error in the engine");
        return 1;
    }
    return 0;
}
