// quarvelin-xls FILE: the first worksheet of an ".xls" workbook as a table stream on standard
// output (see xls_child.h). The program reads workbooks in this separate process so that a fault
// of the spreadsheet library on a damaged file ends only this process.
#include "import/sheets/xls_child.h"

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>

int main(int argc, char** argv) {
    // No reader outlives the program that waits for it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A workbook whose counts make the library loop or allocate without end stops here, not in
    // the machine's memory. Sanitizer builds reserve address space far beyond any such limit.
    const rlimit cpu{60, 60};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const rlimit memory{rlim_t(4) << 30, rlim_t(4) << 30};
    setrlimit(RLIMIT_AS, &memory);
#endif
    if (argc != 2) {
        std::fputs("usage: quarvelin-xls FILE\n", stderr);
        return 2;
    }
    const std::string stream = qv::EncodeTableStream(qv::ReadXlsWithFreeXl(argv[1]));
    if (std::fwrite(stream.data(), 1, stream.size(), stdout) != stream.size() || std::fflush(stdout) != 0) return 2;
    return 0;
}
