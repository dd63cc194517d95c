// Fuzz target of the Res3dinv importer; the input's length decides the answers to its questions.
#include "import/res3dinv_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::InputAnswers ui(size);
    qv::fuzz::checkImport(qv::ImportRes3dinv({data, size}, "fuzz.dat", ui), "fuzz.dat", qv::fuzz::ReadBack::Survey3d);
    return 0;
}
