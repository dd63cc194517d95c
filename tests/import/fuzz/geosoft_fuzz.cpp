// Fuzz target of the Geosoft importer; the input's length decides the answer to its question.
#include "import/geosoft_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::InputAnswers ui(size);
    qv::fuzz::checkImport(qv::ImportGeosoft({data, size}, "fuzz.dat", ui), "fuzz.dat",
                          qv::fuzz::ReadBack::InstrumentSurvey);
    return 0;
}
