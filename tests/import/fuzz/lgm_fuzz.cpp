// Fuzz target of the LGM ".tx0" importer.
#include "import/lgm_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::checkImport(qv::ImportLgm({data, size}, "fuzz.tx0"), "fuzz.tx0", qv::fuzz::ReadBack::InstrumentSurvey);
    return 0;
}
