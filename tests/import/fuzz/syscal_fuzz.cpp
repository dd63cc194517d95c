// Fuzz target of the Syscal importer: commas in the input choose the ".csv" reading.
#include "import/syscal_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool commas = std::find(data, data + size, ',') != data + size;
    const std::string name = commas ? "fuzz.csv" : "fuzz.txt";
    qv::fuzz::checkImport(qv::ImportSyscal({data, size}, name), name, qv::fuzz::ReadBack::InstrumentSurvey);
    return 0;
}
