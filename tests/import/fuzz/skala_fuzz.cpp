// Fuzz target of the Skala 48/64 reader; the input's length decides the answer to its question.
#include "import/skala_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::InputAnswers ui(size);
    qv::fuzz::checkImport(qv::ImportSkala({data, size}, "fuzz.csv", ui), "fuzz.csv", qv::fuzz::ReadBack::Survey3d);
    return 0;
}
