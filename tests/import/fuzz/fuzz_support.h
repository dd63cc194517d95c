#pragma once

// What every importer's fuzz target checks of one input, and the helpers the targets share. A
// target has the libFuzzer signature; ctest runs it through the seeded mutation driver, and a
// build with QV_FUZZ links it into a libFuzzer binary instead.

#include "import/importer_common.h"
#include "import/table_import.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

namespace qv::fuzz {

/// How the converted text of an input is read back.
enum class ReadBack { Survey3d, Line2d, InstrumentSurvey };

/// Checks the result of importing one input and, when it was converted, reads the text with the
/// text data reader. Aborts (a crash for both the driver and libFuzzer) when the result breaks the
/// importer contract: a refusal without a reason naming `fileName`, a refusal that also carries
/// text, or a conversion without text.
void checkImport(const ImportResult& result, const std::string& fileName, ReadBack readBack);

/// Checks a table load as checkImport checks an import: a refusal names `fileName` and keeps no
/// table, a load holds at least one row. A loaded table is then converted with the roles of the
/// first columns (line, C1x, C2x, P1x, P2x, then ro_a, res, IP and three IP windows), the
/// table's length answering its question, and the conversion checked.
void checkTableLoad(const TableLoad& load, const std::string& fileName);

/// An ImporterUi that answers every question from one bit of the input, so both answers are
/// explored, and gives the default text of every input box.
class InputAnswers : public ImporterUi {
public:
    explicit InputAnswers(std::size_t size) : yes_(size % 2 == 0) {}
    bool askYesNo(const std::string&) override { return yes_; }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& text) override {
        return text;
    }

private:
    bool yes_;
};

/// The folder for this run's files in the temporary folder, one per running target: removed at
/// exit and, when a run ends without its exit handlers (a crash, libFuzzer's time-out), by the next
/// run that starts.
const std::filesystem::path& workFolder();

/// The part of the input before the line "#part" and the part after it (empty without that line).
std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>> splitParts(const std::uint8_t* data,
                                                                                  std::size_t size);

} // namespace qv::fuzz

/// The libFuzzer entry every target defines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
