// Time of opening a plain text survey of scattered electrodes (250 to 10,000 positions), the whole
// open pipeline without windows, and of its survey-direction analysis alone (the step that grew
// fastest with the number of electrodes). Targets: the analysis of 2,000 electrodes under 0.5 s
// and of 10,000 under 5 s on one core. Every figure is the fastest of a few runs.

#include "app/open_pipeline.h"
#include "bench/best_of.h"
#include "examples/grid_survey.h"
#include "core/survey_line_window.h"
#include "core/survey_ui.h"
#include "import/text_data_reader.h"
#include "mesh/mesh_settings.h"
#include "mesh/survey_analysis.h"
#include "meshui/mesh_constructor.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qv;

/// Answers every window of the pipeline as a user who accepts what is proposed, and keeps the
/// files of a multi-file open together as one survey.
class QuietUi : public examples::SilentPipelineUi {
public:
    void showMessage(const std::string&) override {}
    MultiFileMode chooseMultiFileMode() override { return MultiFileMode::CollectSurvey; }
};

/// `n` electrodes scattered over a square of about 5 m per electrode, and one four-electrode
/// record per electrode with three others picked at random.
std::string scatteredSurvey(int n) {
    std::mt19937_64 rng(1234 + n);
    const double side = 5.0 * std::sqrt(static_cast<double>(n));
    std::uniform_real_distribution<double> at(0.0, side);
    std::vector<std::pair<double, double>> e(n);
    for (auto& p : e) p = {std::round(at(rng) * 100) / 100, std::round(at(rng) * 100) / 100};
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::string text = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\n";
    char line[64];
    for (int i = 0; i < n; ++i) {
        const int k[4] = {i, pick(rng), pick(rng), pick(rng)};
        for (int j : k) {
            std::snprintf(line, sizeof line, "%.2f %.2f 0 ", e[j].first, e[j].second);
            text += line;
        }
        text += "100\n";
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    // Sizes from the command line, e.g. "bench_survey_open 1000"; all of them without.
    std::vector<int> sizes{250, 1000, 2000, 10000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qv_open_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::printf("%8s %14s %14s\n", "electr.", "open (ms)", "analysis (ms)");
    for (int n : sizes) {
        const fs::path file = dir / ("scattered_" + std::to_string(n) + ".w3d");
        std::ofstream(file) << scatteredSurvey(n);
        const int runs = n >= 10000 ? 1 : 3;
        MeshState analysed;
        const double open = bench::bestOf(runs, [&] {
            AppState state;
            MeshConstructor window{state.mesh, state.survey};
            QuietUi ui;
            const OpenOutcome out = OpenDataFiles({file.string()}, state, window, ui, dir.string());
            if (!out.loaded) std::printf("not opened: %s\n", out.message.c_str());
            analysed = state.mesh;
        });
        MeshSettings settings;
        // Only the analysis is timed: each run gets its own copy of the opened mesh state, made
        // before the clock starts (a copy of a large mesh state costs more than the analysis).
        std::vector<MeshState> copies(static_cast<std::size_t>(runs), analysed);
        std::size_t next = 0;
        const double analysis = bench::bestOf(runs, [&] {
            MeshState& mesh = copies[next++];
            MeshSettings s = settings;
            std::int32_t a1 = 0, a2 = 0, nu = 0, nv = 0;
            bool oneLine = false;
            AnalyseSurveyDirections(mesh, s, true, a1, a2, nu, nv, oneLine);
        });
        std::printf("%8d %14.1f %14.1f\n", n, open, analysis);
    }
    // "Collect survey" of two files whose 20,000 records each lie on their own line number, the
    // second file's numbers all taken by the first.
    std::vector<std::string> files;
    for (int f = 0; f < 2; ++f) {
        std::string text = "prof c1x c1y p1x p1y res\n";
        for (int r = 0; r < 20000; ++r) text += std::to_string(100000 + r) + " 0 0 10 0 1\n";
        files.push_back((dir / ("collect_" + std::to_string(f) + ".w3d")).string());
        std::ofstream(files.back()) << text;
    }
    const double collect = bench::bestOf(3, [&] {
        SurveyState survey;
        MeshState mesh;
        QuietUi ui;
        ReadTextData(files, TextReadOptions{}, ui, survey, mesh);
    });
    std::printf("Collect survey of 2 x 20,000 records on distinct lines: %.1f ms\n", collect);
    fs::remove_all(dir);
    return 0;
}
