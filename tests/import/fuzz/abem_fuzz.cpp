// Fuzz target of the ABEM Terrameter reader; the input's length decides the answer to its question.
#include "import/abem_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::InputAnswers ui(size);
    qv::fuzz::checkImport(qv::ImportAbem({data, size}, "fuzz.txt", ui), "fuzz.txt", qv::fuzz::ReadBack::InstrumentSurvey);
    return 0;
}
