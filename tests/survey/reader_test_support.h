#pragma once

// The text data reader's questions answered for a single file: any message or placement dialog
// is a test failure.

#include "import/text_data_reader.h"

#include <gtest/gtest.h>

namespace qv::test {

class NoQuestions : public TextDataReaderUi {
public:
    MultiFileMode chooseMultiFileMode() override { return MultiFileMode::CollectSurvey; }
    void placeLine(LinePlacementDialog&) override { ADD_FAILURE() << "no line placement for a single file"; }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& d)
        override { return d; }
    void showMessage(const std::string& text) override { ADD_FAILURE() << text; }
};

} // namespace qv::test
