// Stands in for quarvelin64 in the run-loop tests. It prints the processor report, waits for a job
// ("calc64.bin"), takes it away (kept as "job1.bin", "job2.bin", ... for the test to read what the
// program sent) and plays the scenario named by QV_FAKE_RUN; then it waits for the
// next job, or ends on "term.bin". Result files are prepared by the test as "prepared1.bin",
// "prepared2.bin", ... and handed over as the engine does: renamed "resp64.bi1", an unread
// "resp64.bin" deleted, then renamed "resp64.bin".
//
// Nothing here sleeps or depends on time: where a scenario needs an order it waits for the
// program's action (the next job, a claimed result, or the test's "ack<n>" file, which the test
// writes when the program reports progress n), woken by the kernel when the folder changes.
#include "tests/support/os_wait.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

bool exists(const std::string& name) {
    return ::access(name.c_str(), F_OK) == 0;
}

std::unique_ptr<qv::test::FolderWatch> g_folder; // the exchange folder, watched from the start

void waitUntil(const std::function<bool()>& done) {
    g_folder->waitUntil(done, -1);
}

// Writes the text to standard output at once (no buffering: the program reads a pipe).
void say(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::_Exit(4);
        done += static_cast<std::size_t>(n);
    }
}

// Prints whole lines, a progress line and the first part of a message, then waits until the
// program has handled the progress line (the test then writes "ack<progress>"). All of it went out
// in one write and so in one read, so the rest of the message arrives in a read of its own.
void sayCut(const std::string& lines, int progress, const std::string& firstPart) {
    say(lines + "[[step] " + std::to_string(progress) + " \r\n" + firstPart);
    const std::string ack = "ack" + std::to_string(progress);
    waitUntil([&] { return exists(ack); });
}

// The engine's hand-over of result k.
void hand(int k) {
    const std::string prepared = "prepared" + std::to_string(k) + ".bin";
    if (std::rename(prepared.c_str(), "resp64.bi1") != 0) std::_Exit(5);
    std::remove("resp64.bin"); // a result the program has not claimed yet is out of date
    if (std::rename("resp64.bi1", "resp64.bin") != 0) std::_Exit(6);
}

// Waits until the program has claimed the result handed over last.
void waitForClaim() {
    waitUntil([] { return !exists("resp64.bin"); });
}

void play(const std::string& scenario) {
    if (scenario == "forward") {
        say("[[status]Data preparation \r\n[[step] 45 \r\n");
        hand(1);
        say("[[endcalculation]\r\n");
    } else if (scenario == "split") {
        // Every message cut in two, each half in a read of its own; the second result only after
        // the program has claimed the first, so both are read.
        sayCut("", 5, "[[status]Solving ");
        sayCut("system \r\n", 6, "[[st");
        sayCut("ep] 30 \r\n[[step] 100 \r\n[[step] 20 30 \r\n", 31, "damping_fa");
        say("ctor  2.50000E-02    \r\n[[step] 60 \r\n");
        hand(1);
        sayCut("", 61, "[[mdup");
        say("date]\r\n[[step] 0 \r\n");
        waitForClaim();
        hand(2);
        sayCut("", 62, "[[mdupdate]\r\n[[endcal");
        say("culation]\r\n");
    } else if (scenario == "backtoback" || scenario == "overtaking") {
        // As many results as were prepared, each announced. Back to back: the next is handed over
        // the moment the program has claimed the last one, so the engine deletes and renames while
        // the program reads its claimed copy. Overtaking: all of them at once, so most are
        // replaced unread before the program looks; it may miss those, but never the last.
        int k = 1;
        while (exists(("prepared" + std::to_string(k) + ".bin").c_str())) {
            hand(k++);
            say("[[mdupdate]\r\n");
            if (scenario == "backtoback") waitForClaim();
        }
        say("[[endcalculation]\r\n");
    } else if (scenario == "ending") {
        // An inversion's end as the engine plays it: each iteration's result, claimed by the
        // program before the next one comes (as on a busy machine, where the engine is the slower
        // one); then the end status and the last prepared result as the final hand-over.
        int k = 1;
        for (; exists("prepared" + std::to_string(k + 1) + ".bin"); ++k) {
            hand(k);
            say("[[mdupdate]\r\n");
            waitForClaim();
        }
        say("[[step] 0 \r\n[[status]inversion done\r\n");
        hand(k);
        say("[[mdupdate]\r\n");
        waitForClaim();
        say("[[endcalculation]\r\n");
    } else if (scenario == "named") {
        // As "ending", with each model-update message naming the iteration whose model its result
        // holds: the numbers are the test's file "names", one per prepared result.
        std::vector<int> names;
        if (std::FILE* f = std::fopen("names", "r")) {
            for (int v = 0; std::fscanf(f, "%d", &v) == 1;) names.push_back(v);
            std::fclose(f);
        }
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (k + 1 == names.size()) say("[[step] 0 \r\n[[status]inversion done\r\n");
            hand(static_cast<int>(k + 1));
            say("[[mdupdate] " + std::to_string(names[k]) + "\r\n");
            waitForClaim();
        }
        say("[[endcalculation]\r\n");
    } else if (scenario == "crash") {
        say("[[status]Solving \r\n[[step] 10 \r\n");
        std::fputs("Floating-point error in the solver\r\n", stderr);
        std::fflush(stderr);
        std::_Exit(1);
    } else if (scenario == "signal") {
        say("[[step] 10 \r\n");
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
    } else if (scenario == "refused") {
        // The engine's refusal of a job: the error line, the end message, and it serves on.
        say("[[status]Data preparation \r\n");
        std::fputs("Engine job refused: the solver tolerance (nan) is not a number of 0 or more\r\n", stderr);
        std::fflush(stderr);
        say("[[endcalculation]\r\n");
    } else if (scenario == "nomemory") {
        // The engine's lines of a job whose memory cannot be had: the progress text that names the
        // allocation, then the failure line itself.
        say("[[status]Data preparation \r\n[[status]Forward solver, memory allocation, 1\r\n");
        std::fputs("Out of memory\r\n", stderr);
        std::fflush(stderr);
        say("[[endcalculation]\r\n");
    } else if (scenario == "bracketed") {
        // A failure text with brackets in it is still a failure, not a message.
        say("[[status]Data preparation \r\n");
        std::fputs("Engine job refused: the cell limits [3][1][2] lie outside the model\r\n", stderr);
        std::fflush(stderr);
        say("[[endcalculation]\r\n");
    } else if (scenario == "noresult") {
        say("[[step] 50 \r\n[[endcalculation]\r\n");
    } else if (scenario == "badresult") {
        hand(1);
        say("[[endcalculation]\r\n");
    } else if (scenario == "script") {
        // One step of a script per job this engine takes, numbered from 1: "prepared<n>.bin" is
        // the result (handed over, announced, then the end message once the program has claimed
        // it); "hang<n>" waits to be stopped; with neither the engine fails as a crash does.
        static int job = 0;
        const std::string n = std::to_string(++job);
        if (exists("prepared" + n + ".bin")) {
            say("[[status]Inversion iteration 1 \r\n[[step] 50 \r\n");
            hand(job);
            say("[[mdupdate]\r\n");
            waitForClaim();
            say("[[step] 0 \r\n[[endcalculation]\r\n");
        } else if (exists("hang" + n)) {
            say("[[status]Inversion iteration 1 \r\n[[step] 5 \r\n");
            for (;;)
                ::pause();
        } else {
            std::fputs(("No result scripted for job " + n + "\r\n").c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(1);
        }
    } else if (scenario == "hang") {
        // Waits to be stopped, during its memory allocation.
        say("[[status]Sensitivity matrix calculation, memory allocation \r\n[[step] 5 \r\n");
        for (;;)
            ::pause();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--folder") == 0 && ::chdir(argv[2]) != 0) return 3;
    g_folder = std::make_unique<qv::test::FolderWatch>(".");
    const char* chosen = std::getenv("QV_FAKE_RUN");
    const std::string scenario = chosen && *chosen ? chosen : "forward";
    say("[[status]AVX\r\n[[status]AVXyes\r\n");
    for (int taken = 1;; ++taken) {
        waitUntil([] { return exists("calc64.bin") || exists("term.bin"); });
        if (exists("term.bin")) {
            std::remove("term.bin");
            return 0;
        }
        if (std::rename("calc64.bin", ("job" + std::to_string(taken) + ".bin").c_str()) != 0) return 7;
        play(scenario);
    }
}
