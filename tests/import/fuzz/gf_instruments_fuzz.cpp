// Fuzz target of the GF Instruments reader.
#include "import/gf_instruments_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::checkImport(qv::ImportGfInstruments({data, size}, "fuzz.3dm"), "fuzz.3dm", qv::fuzz::ReadBack::Survey3d);
    return 0;
}
