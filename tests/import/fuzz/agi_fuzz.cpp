// Fuzz target of the AGI SuperSting reader: the part after a line "#part" is the ".trn" topography
// file; the input's length decides the answer to its question.
#include "import/agi_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [stg, trn] = qv::fuzz::splitParts(data, size);
    std::optional<std::span<const std::uint8_t>> topography;
    if (!trn.empty()) topography = trn;
    qv::fuzz::InputAnswers ui(size);
    qv::fuzz::checkImport(qv::ImportAgi(stg, "fuzz.stg", topography, ui), "fuzz.stg",
                          qv::fuzz::ReadBack::InstrumentSurvey);
    return 0;
}
