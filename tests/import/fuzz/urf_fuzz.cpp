// Fuzz target of the URF reader: the part after a line "#part" is the ".trn" topography file; the
// input's length decides the answer to its question.
#include "import/urf_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [urf, trn] = qv::fuzz::splitParts(data, size);
    std::optional<std::span<const std::uint8_t>> topography;
    if (!trn.empty()) topography = trn;
    qv::fuzz::InputAnswers ui(size);
    qv::fuzz::checkImport(qv::ImportUrf(urf, "fuzz.urf", topography, ui), "fuzz.urf", qv::fuzz::ReadBack::Line2d);
    return 0;
}
