// Fuzz target of the GDD reader; the input's length decides the answer to its question.
#include "import/gdd_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::InputAnswers ui(size);
    qv::fuzz::checkImport(qv::ImportGdd({data, size}, "fuzz.gdd", ui), "fuzz.gdd", qv::fuzz::ReadBack::Survey3d);
    return 0;
}
