#pragma once

// Shared helpers of the importer tests: input bytes from text and files, the fixtures and the real
// instrument files (tests that need those are skipped where ../shared/realdata is absent), a
// scripted stand-in for the user, and the converted text read back by the text data reader, the
// reader every import ends in.

#include "common/no_value.h"
#include "core/conditioning.h"
#include "core/data_weights.h"
#include "core/number_text.h"
#include "core/survey_line_window.h"
#include "import/importer_common.h"
#include "import/text_data_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>
#include <unistd.h>

namespace qv::test {

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string fixturePath(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/tests/import/fixtures/" + name; }
inline std::string realPath(const std::string& name) { return std::string(QV_REALDATA_DIR) + "/" + name; }
inline bool realDataPresent() { return std::filesystem::exists(QV_REALDATA_DIR); }

#define QV_REQUIRE_REALDATA()                                                                                  \
    if (!qv::test::realDataPresent()) GTEST_SKIP() << "../shared/realdata is absent"

/// Lines joined with CR LF.
inline std::string joinLines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view l : lines) out.append(l).append("\r\n");
    return out;
}

/// One field of a file: "real:" a file below ../shared/realdata, else a fixture.
struct Place {
    const char* file;
    std::size_t line;  ///< counted from 1
    std::size_t field; ///< counted from 0
    /// Each character separates two fields (empty fields kept); with a blank among them, runs of
    /// blanks, tabs and the others separate them.
    const char* separators;
};

inline std::string pathOf(const Place& p) {
    const std::string name = p.file;
    return name.starts_with("real:") ? realPath(name.substr(5)) : fixturePath(name);
}

inline bool present(const Place& p) { return !std::string_view(p.file).starts_with("real:") || realDataPresent(); }

/// The file's text with the field at `p` replaced by `by`.
inline std::string damaged(const Place& p, std::string_view by) {
    const std::vector<std::uint8_t> bytes = fileBytes(pathOf(p));
    std::string text(bytes.begin(), bytes.end());
    std::size_t start = 0;
    for (std::size_t l = 1; l < p.line; ++l) start = text.find('\n', start) + 1;
    std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start && text[end - 1] == '\r') --end;
    const std::string_view seps = p.separators;
    const bool runs = seps.find(' ') != std::string_view::npos;
    auto separator = [&](char c) { return seps.find(c) != std::string_view::npos || (runs && c == '\t'); };
    std::size_t k = start;
    for (std::size_t f = 0;; ++f) {
        while (runs && k < end && separator(text[k])) ++k;
        std::size_t fieldEnd = k;
        while (fieldEnd < end && !separator(text[fieldEnd])) ++fieldEnd;
        if (f == p.field) {
            EXPECT_LT(k, fieldEnd) << p.file << " line " << p.line << " has no field " << p.field;
            return text.replace(k, fieldEnd - k, by);
        }
        if (fieldEnd >= end) {
            ADD_FAILURE() << p.file << " line " << p.line << " has no field " << p.field;
            return text;
        }
        k = fieldEnd + 1;
    }
}

inline std::string nameOf(const Place& p) { return std::filesystem::path(pathOf(p)).filename().string(); }

/// Answers questions from a queue (No when it is empty) and records them; every input box gets
/// `inputAnswer` (nothing: cancelled).
class ScriptedUi : public ImporterUi {
public:
    bool askYesNo(const std::string& question) override {
        questions.push_back(question);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> inputBox(const std::string& caption, const std::string&, const std::string& text)
        override {
        questions.push_back(caption);
        inputDefault = text;
        return inputAnswer;
    }
    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::optional<std::string> inputAnswer;
    std::string inputDefault;
};

class QuietReaderUi : public TextDataReaderUi {
public:
    MultiFileMode chooseMultiFileMode() override { return MultiFileMode::CollectSurvey; }
    void placeLine(LinePlacementDialog&) override {}
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& text)
        override { return text; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class QuietSurveyUi : public SurveyUi {
public:
    void prepareForNewData() override {}
    bool runDataFilter(DataFilterDialog&) override { return false; }
    void showMessage(const std::string&) override {}
    bool askYesNo(const std::string&) override { return true; }
    bool showLineSettings(SurveyLineWindow&) override { return true; }
};

/// The converted text as the open pipeline reads it.
struct ReadBack {
    SurveyState survey;
    MeshState mesh;
    TextReadResult read;
    /// Row k with every slot, those beyond its end as no value.
    arofdoubleM row(std::size_t k) const {
        arofdoubleM full = survey.RawRows.at(k);
        full.resize(RawRowWidth, NoValue);
        return full;
    }
};

/// Reads `text` with the text data reader from a file named `name` (".w2d" names read as 2-D
/// lines); `instrument` as for an instrument importer's hand-over file.
inline ReadBack readBack(const std::string& text, const std::string& name, bool instrument) {
    namespace fs = std::filesystem;
    static int call = 0;
    const fs::path folder = fs::temp_directory_path() /
                            ("qv_importer_test_" + std::to_string(::getpid()) + "_" + std::to_string(++call));
    fs::create_directories(folder);
    // Removed on every way out, a reader's exception included.
    struct Removal {
        const fs::path& folder;
        ~Removal() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } removal{folder};
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << text;
    ReadBack r;
    QuietReaderUi ui;
    TextReadOptions options;
    options.instrumentImport = instrument;
    r.read = ReadTextData({path.string()}, options, ui, r.survey, r.mesh);
    return r;
}

/// The distinct electrodes of a read survey once it is conditioned.
inline std::size_t electrodeCount(SurveyState survey) {
    QuietSurveyUi ui;
    processfielddata_1(survey, false, true, ui);
    return survey.Electrodes.size();
}

/// A refusal for `reason` (a part of its message) whose message names the file `name`; nothing converted.
inline void expectRefusal(const ImportResult& r, std::string_view name, std::string_view reason, std::string_view what) {
    EXPECT_FALSE(r.converted()) << what;
    EXPECT_TRUE(r.text.empty()) << what;
    EXPECT_NE(r.error.find(name), std::string::npos) << what << ": " << r.error;
    EXPECT_NE(r.error.find(reason), std::string::npos) << what << ": " << r.error;
}

/// The lines of converted text.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t k; (k = text.find("\r\n", start)) != std::string::npos; start = k + 2) out.push_back(text.substr(start, k - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

/// The entries of one converted line as numbers ("*" and words: NoValue).
inline arofdoubleM entriesOf(const std::string& line) {
    arofdoubleM out;
    for (const std::string& w : SplitWords(line, 0)) out.push_back(TextToFloatChecked(w, true, 0.0, 0.0));
    return out;
}

/// The entries of a converted line against `expected`: numbers to 14 digits (the written form keeps
/// 15), the no-value marker exactly.
inline void expectEntries(const std::string& line, const arofdoubleM& expected) {
    const arofdoubleM got = entriesOf(line);
    ASSERT_EQ(got.size(), expected.size()) << line;
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (isNoValue(expected[k]))
            EXPECT_TRUE(isNoValue(got[k])) << "entry " << k << " of " << line;
        else
            EXPECT_NEAR(got[k], expected[k], 1e-14 * std::max(1.0, std::fabs(expected[k]))) << "entry " << k << " of " << line;
    }
}

/// The question a file with `negative` of `total` loaded readings of negative apparent resistivity
/// puts, as the user reads it.
inline std::string signQuestion(int negative, int total) {
    return std::to_string(negative) + " of " + std::to_string(total) + " readings " + (negative == 1 ? "has" : "have") +
           " a negative apparent resistivity. Use absolute values? (No keeps the signs.)";
}

/// The sign question of a file with `negative` of `total` loaded readings of negative apparent
/// resistivity was put once, and the import's note says what the answer `absolute` did; with none,
/// neither was.
inline void expectSignQuestion(const ScriptedUi& ui, const ImportResult& r, int negative, int total, bool absolute) {
    auto isQuestion = [](const std::string& q) { return q.find("negative apparent resistivity") != std::string::npos; };
    std::vector<std::string> asked;
    std::copy_if(ui.questions.begin(), ui.questions.end(), std::back_inserter(asked), isQuestion);
    std::vector<std::string> notes;
    std::copy_if(r.notes.begin(), r.notes.end(), std::back_inserter(notes),
                 [](const std::string& n) { return n.find("negative") != std::string::npos; });
    if (negative == 0) {
        EXPECT_TRUE(asked.empty()) << asked.front();
        EXPECT_TRUE(notes.empty()) << notes.front();
        return;
    }
    EXPECT_EQ(asked, std::vector<std::string>{signQuestion(negative, total)});
    const std::string counted = std::to_string(negative) + " of the " + std::to_string(total) + " readings ";
    EXPECT_EQ(notes, std::vector<std::string>{absolute ? counted + "had a negative apparent resistivity; the readings are "
                                                                   "imported as absolute values, as asked."
                                                       : counted + (negative == 1 ? "has" : "have") +
                                                             " a negative apparent resistivity; their signs are kept."});
}

/// The resistances of converted text read back against `truth` (NoValue: no reading, which the
/// importer leaves out): signed when the user kept the signs, magnitudes when the user asked for
/// absolute values.
inline void expectResistancesReadBack(const std::string& text, bool instrument, const arofdoubleM& truth, bool absolute,
                                      double tol) {
    const ReadBack back = readBack(text, "tmp.w3d", instrument);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_EQ(back.survey.SignedDataAllowed, !absolute);
    arofdoubleM kept;
    std::copy_if(truth.begin(), truth.end(), std::back_inserter(kept), [](double v) { return !isNoValue(v); });
    ASSERT_EQ(back.survey.RawRows.size(), kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k)
        EXPECT_NEAR(back.row(k)[rawcol::Res], absolute ? std::fabs(kept[k]) : kept[k], tol) << k;
}

} // namespace qv::test
