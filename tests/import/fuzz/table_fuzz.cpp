// Fuzz target of the table loaders: the input read as blank-separated and as delimited text, each
// table converted with fixed column roles.
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::checkTableLoad(qv::LoadTextTable({data, size}, "fuzz.txt"), "fuzz.txt");
    qv::fuzz::checkTableLoad(qv::LoadDelimitedTable({data, size}, "fuzz.csv"), "fuzz.csv");
    return 0;
}
