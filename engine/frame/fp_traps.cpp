#include "engine/frame/fp_traps.h"

#include "engine/frame/messages.h"

#include <cfenv>
#include <csignal>
#include <unistd.h>

namespace qv::engine {

namespace {

extern "C" void onFloatingPointError(int, siginfo_t* info, void*) {
    const char* text = "Floating point error";
    switch (info ? info->si_code : 0) {
    case FPE_FLTDIV: text = "Floating point division by zero"; break;
    case FPE_FLTINV: text = "Invalid floating point operation"; break;
    case FPE_FLTOVF: text = "Floating point overflow"; break;
    case FPE_INTDIV: text = "Division by zero"; break;
    case FPE_INTOVF: text = "Integer overflow"; break;
    default: break;
    }
    PrintErrorFromSignal(text);
    ::_exit(1);
}

} // namespace

void EnableFloatingPointTraps() {
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}

void InstallFloatingPointErrorHandler() {
    struct sigaction action {};
    action.sa_sigaction = onFloatingPointError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGFPE, &action, nullptr);
}

} // namespace qv::engine
