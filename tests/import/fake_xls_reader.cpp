// Stands in for quarvelin-xls in the tests of the child's failures. The "workbook" names what the
// child does: "crash" ends it on a segmentation fault, "exit N" writes a good table stream and
// exits with N (a sanitizer's report ends a reader so), anything else is written to standard
// output as it stands (a table stream, whole or broken, given by the test).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    if (content == "crash") std::raise(SIGSEGV);
    if (content.rfind("exit ", 0) == 0) {
        std::fputs("QVXLS1\nT 1 1\n1\n7END\n", stdout);
        return std::atoi(content.c_str() + 5);
    }
    std::fwrite(content.data(), 1, content.size(), stdout);
    return 0;
}
