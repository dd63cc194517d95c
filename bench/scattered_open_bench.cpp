// Time and peak memory of opening a Smartem24 file of 2,240 scattered electrodes (1,567 distinct x,
// the closest 3e-5 m apart) through the chain the program runs: the importer, the hand-over file,
// the open pipeline to the mesh window (the automatic XY grid, its correction and the padded 3-D
// mesh), then the model. The file is decompressed at build time from the shared repro folder; the
// program says so and stops where that folder is absent. Target: the mesh window in under 3 s.
// The open is run once: the peak memory is that of the process, and a second open would find the
// first one's pages. The user takes every offer, the coarser mesh too; "bench_scattered_open fine"
// keeps the fine mesh instead.

#include "app/open_pipeline.h"
#include "core/survey_line_window.h"
#include "core/survey_ui.h"
#include "import/smartem_importer.h"
#include "import/text_data_reader.h"
#include "meshui/mesh_constructor.h"
#include "tests/support/scattered_survey.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

/// The importer's questions: the chargeability, and the readings' signs as they are.
class ImportAnswers : public ImporterUi {
public:
    bool askYesNo(const std::string& q) override { return q == SmartemChargeabilityQuestion; }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& d) override {
        return d;
    }
};

/// Answers the open's windows as a user who takes what is proposed (but a coarser mesh, with
/// `keepFine`), and keeps its questions.
class QuietUi : public OpenPipelineUi, public SurveyUi, public TextDataReaderUi {
public:
    TextDataReaderUi& readerUi() override { return *this; }
    SurveyUi& surveyUi() override { return *this; }
    SurveyLineWindow& lineWindow() override { return window; }
    bool askYesNo(const std::string& q) override {
        questions.push_back(q);
        return !(keepFine && q.rfind("The automatic mesh has ", 0) == 0);
    }
    bool keepFine = false;
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& d)
        override { return d; }
    void resetProjectViews() override {}
    void applyMeshSettings() override {}
    void rebuildAfterLoad(const ProjectLoadInfo&) override {}
    void prepareForNewData() override {}
    bool runDataFilter(DataFilterDialog&) override { return false; }
    void showMessage(const std::string& m) override { messages.push_back(m); }
    bool showLineSettings(SurveyLineWindow&) override { return true; }
    MultiFileMode chooseMultiFileMode() override { return MultiFileMode::CollectSurvey; }
    void placeLine(LinePlacementDialog&) override {}
    bool openProgress(const std::string& step, int percent) override {
        steps.emplace_back(step + " (" + std::to_string(percent) + " %)", msSince(start));
        return true;
    }
    SurveyLineWindow window;
    Clock::time_point start = Clock::now();
    std::vector<std::pair<std::string, double>> steps; ///< each step of the open and when it began
    std::vector<std::string> questions, messages;
};

/// The mesh window: the moment it is shown ends the part of the open the user waits for.
class TimedView : public MeshConstructorView {
public:
    explicit TimedView(Clock::time_point start) : start_(start) {}
    void showModal() override { shownAfter = msSince(start_); }
    double shownAfter = -1.0;

private:
    Clock::time_point start_;
};

std::size_t nodes(const arararoffloat3dM& n) {
    return n.empty() || n[0].empty() ? 0 : n.size() * n[0].size() * n[0][0].size();
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path source = QV_SCATTERED_SURVEY;
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::printf("%s is absent (the shared repro folder was not found at build time): nothing measured.\n",
                    source.string().c_str());
        return 0;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const fs::path work = fs::temp_directory_path() / ("qv_scattered_open_" + std::to_string(::getpid()));
    fs::create_directories(work);

    AppState state;
    MeshConstructor meshWindow{state.mesh, state.survey};
    QuietUi ui;
    ui.keepFine = argc > 1 && std::string(argv[1]) == "fine";
    const auto t0 = Clock::now();
    ui.start = t0;
    TimedView view{t0};
    meshWindow.setView(&view);
    ImportAnswers importAnswers;
    const ImportResult imported = test::importScatteredSurvey(std::string(bytes.begin(), bytes.end()), importAnswers);
    if (!imported.converted()) {
        std::printf("not imported: %s\n", imported.error.c_str());
        return 0;
    }
    const fs::path handOver = work / HandOverFileName;
    std::ofstream(handOver, std::ios::binary) << imported.text;
    const double importMs = msSince(t0);
    state.form.InstrumentImport = true;
    const OpenOutcome out = OpenDataFiles({handOver.string()}, state, meshWindow, ui, work.string());
    const double openMs = msSince(t0);
    fs::remove_all(work);
    if (!out.loaded) {
        std::printf("not opened: %s\n", out.message.c_str());
        return 0;
    }
    const ararofcomplexM& xy = state.mesh.XYGrid;
    const arararoffloat3dM& padded = state.mesh.ExtendedMeshNodes;
    std::printf("Smartem24 file of %zu bytes: %d records, %zu electrodes, %zu mesh electrodes\n", bytes.size(),
                imported.records, state.survey.Electrodes.size(), state.mesh.MeshElectrodes.size());
    std::printf("XY grid %zu x %zu, padded mesh %zu x %zu x %zu = %zu nodes\n", xy.size(), xy.empty() ? 0 : xy[0].size(),
                padded.size(), padded.empty() ? 0 : padded[0].size(),
                padded.empty() || padded[0].empty() ? 0 : padded[0][0].size(), nodes(padded));
    for (const std::string& q : ui.questions) std::printf("asked: %s\n", q.c_str());
    for (const auto& [step, at] : ui.steps) std::printf("%8.0f ms  %s\n", at, step.c_str());
    std::printf("import %.0f ms, mesh window after %.0f ms, whole open %.0f ms, peak memory %.0f MB\n", importMs,
                view.shownAfter, openMs, peakMegabytes());
    return 0;
}
