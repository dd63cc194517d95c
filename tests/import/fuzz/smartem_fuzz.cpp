// Fuzz target of the Smartem24 reader: the part after a line "#part" is a second receiver file;
// the input's length decides the answer to its question.
#include "import/smartem_importer.h"
#include "tests/import/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [first, second] = qv::fuzz::splitParts(data, size);
    std::vector<qv::ImportFile> files{{first, "fuzz.ip"}};
    if (!second.empty()) files.push_back({second, "fuzz2.ip"});
    qv::fuzz::InputAnswers ui(size);
    // A refusal names the file it concerns; the first file names the converted whole.
    const qv::ImportResult r = qv::ImportSmartem(files, ui);
    const bool secondRefused = !r.converted() && r.error.find("fuzz2.ip") != std::string::npos;
    qv::fuzz::checkImport(r, secondRefused ? "fuzz2.ip" : "fuzz.ip", qv::fuzz::ReadBack::InstrumentSurvey);
    return 0;
}
