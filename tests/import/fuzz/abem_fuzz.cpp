// Fuzz target of the ABEM Terrameter reader.
#include "import/abem_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::checkImport(qv::ImportAbem({data, size}, "fuzz.txt"), "fuzz.txt", qv::fuzz::ReadBack::InstrumentSurvey);
    return 0;
}
