// Fuzz target of the Syscal importer: commas in the input choose the ".csv" reading; the input's
// length decides the answer to its question.
#include "import/syscal_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool commas = std::find(data, data + size, ',') != data + size;
    const std::string name = commas ? "fuzz.csv" : "fuzz.txt";
    qv::fuzz::InputAnswers ui(size);
    qv::fuzz::checkImport(qv::ImportSyscal({data, size}, name, ui), name, qv::fuzz::ReadBack::InstrumentSurvey);
    return 0;
}
