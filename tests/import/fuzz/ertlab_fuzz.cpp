// Fuzz target of the ERTLab reader; the input's length decides the answer to its question.
#include "import/ertlab_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::InputAnswers ui(size);
    qv::fuzz::checkImport(qv::ImportErtlab({data, size}, "fuzz.data", ui), "fuzz.data",
                          qv::fuzz::ReadBack::InstrumentSurvey);
    return 0;
}
