// Stands in for quarvelin64 in the process and window tests: prints the processor report the
// engine prints at start, then idles until "term.bin" appears in its folder, deletes it and ends.
// QV_FAKE_ENGINE picks a misbehaviour; QV_FAKE_ENGINE_LOG, when set, gets a line
// "<pid> <current folder>" at start, and QV_FAKE_ENGINE_QUIT_LOG a line "<pid>" when the engine
// leaves through "term.bin". Nothing here sleeps: it waits for the program's files ("term.bin",
// and in the "slow" mode the file named by QV_FAKE_ENGINE_GO before the report), woken by the
// kernel when they appear.
#include "tests/support/os_wait.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool exists(const std::string& name) {
    return ::access(name.c_str(), F_OK) == 0;
}

void appendLine(const std::string& path, const std::string& line) {
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void report(bool avx) {
    std::printf("[[status]AVX\n%s", avx ? "[[status]AVXyes\n" : "[[status]AVXno\n");
    std::fflush(stdout);
}

[[noreturn]] void hangIgnoringTermination() {
    ::signal(SIGTERM, SIG_IGN);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--folder") == 0 && ::chdir(argv[2]) != 0) return 3;
    qv::test::FolderWatch folder(".");
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) cwd.resize(std::strlen(cwd.c_str()));
    appendLine(env("QV_FAKE_ENGINE_LOG"), std::to_string(::getpid()) + " " + cwd);

    const std::string mode = env("QV_FAKE_ENGINE").empty() ? "ok" : env("QV_FAKE_ENGINE");
    if (mode == "silent-exit") return 0;
    if (mode == "slow") {
        // Answers only once the test lets it.
        std::string go = env("QV_FAKE_ENGINE_GO");
        if (go.empty()) go = "go";
        const std::size_t slash = go.find_last_of('/');
        qv::test::FolderWatch goFolder(slash == std::string::npos ? "." : go.substr(0, slash + 1));
        goFolder.waitUntil([&] { return exists(go); }, -1);
        report(true);
    } else if (mode == "crash-in-test") {
        std::printf("[[status]AVX\n");
        std::fflush(stdout);
        return 1;
    } else if (mode == "no-avx") {
        report(false);
    } else if (mode == "silent-hang") {
        hangIgnoringTermination();
    } else if (mode == "deaf") {
        report(true);
        hangIgnoringTermination();
    } else {
        report(true);
    }
    folder.waitUntil([] { return exists("term.bin"); }, -1);
    std::remove("term.bin");
    appendLine(env("QV_FAKE_ENGINE_QUIT_LOG"), std::to_string(::getpid()));
    return 0;
}
