#include "engine/frame/fp_traps.h"

#include "engine/frame/messages.h"

#include <array>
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

extern "C" void onCrash(int signal, siginfo_t*, void*) {
    const char* text = "The engine crashed";
    switch (signal) {
    case SIGSEGV: text = "The engine crashed: segmentation fault (invalid memory access)"; break;
    case SIGBUS: text = "The engine crashed: bus error (invalid memory access)"; break;
    case SIGILL: text = "The engine crashed: illegal instruction"; break;
    case SIGABRT: text = "The engine crashed: aborted"; break;
    default: break;
    }
    PrintErrorFromSignal(text);
    // Ends with the signal itself, so the parent sees a crash, not an orderly exit.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void InstallCrashHandlers() {
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGABRT}) ::sigaction(signal, &action, nullptr);
}

namespace {

/// One thread's own signal stack. The stack the thread had before (none, or the one a sanitizer
/// runtime gave it) is put back when the thread ends, before this storage goes: the kernel must
/// not keep pointing at freed memory, and a runtime that frees its own stack at the thread's end
/// would otherwise try to free this one.
class AlternateSignalStack {
public:
    void install() {
        if (installed_) return;
        stack_t alternate{};
        alternate.ss_sp = stack_.data();
        alternate.ss_size = stack_.size();
        installed_ = ::sigaltstack(&alternate, &previous_) == 0;
    }
    ~AlternateSignalStack() {
        if (installed_) ::sigaltstack(&previous_, nullptr);
    }

private:
    // 64 KiB: the handlers write one line.
    std::array<char, 65536> stack_{};
    stack_t previous_{};
    bool installed_ = false;
};

} // namespace

void UseAlternateSignalStack() {
    static thread_local AlternateSignalStack stack;
    stack.install();
}

void EnableFloatingPointTraps() {
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}

void InstallFloatingPointErrorHandler() {
    struct sigaction action {};
    action.sa_sigaction = onFloatingPointError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGFPE, &action, nullptr);
}

} // namespace qv::engine
