// Fuzz target of the GF Instruments reader; the input's length decides the answer to its question.
#include "import/gf_instruments_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::InputAnswers ui(size);
    qv::fuzz::checkImport(qv::ImportGfInstruments({data, size}, "fuzz.3dm", ui), "fuzz.3dm", qv::fuzz::ReadBack::Survey3d);
    return 0;
}
