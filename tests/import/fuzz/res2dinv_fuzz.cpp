// Fuzz target of the Res2dinv converter.
#include "import/res2dinv_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::checkImport(qv::ImportRes2dinv({data, size}, "fuzz.dat"), "fuzz.dat", qv::fuzz::ReadBack::Line2d);
    return 0;
}
