#include "app/open_pipeline.h"

#include "app/open_filters.h"
#include "common/atomic_file.h"
#include "common/no_value.h"
#include "core/conditioning.h"
#include "core/electrode_spacing.h"
#include "core/geometric_factors.h"
#include "core/plotting_positions.h"
#include "core/start_model.h"
#include "core/survey_lines.h"
#include "import/importer_common.h"
#include "import/text_data_reader.h"
#include "import/text_data_writer.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_settings.h"
#include "mesh/z_levels.h"
#include "meshui/mesh_constructor.h"
#include "meshui/model_setup.h"
#include "qc/survey_editing.h"
#include "export/model_export.h"
#include "view3d/model_data.h"
#include "view3d/point_location.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace qv {

namespace {

namespace fs = std::filesystem;

ProjectRefs refsOf(AppState& s) { return ProjectRefs{s.survey, s.mesh, s.model, s.view3d, s.project}; }

std::string fileNameOnly(const std::string& path) { return fs::path(path).filename().string(); }

bool outOfMemory(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e);
}

/// Why `file` does not open when its reader threw: the reader ran out of memory on it (a file whose
/// sizes ask for more than there is) or met what it did not foresee. The message names the file,
/// which the reader's own text need not.
std::string readerFailure(const std::string& file, const std::exception& e) {
    return "Cannot open " + fileNameOnly(file) + ": " +
           (outOfMemory(e) ? std::string("reading it needs more memory than there is.") : std::string(e.what()));
}

/// Everything a text open may change, kept so that a failed open can put it back.
struct Backup {
    AppState state;
    MeshSettings controls;
    arofdoubleM settingsVector;
    ararofcomplexM generatedGrid;
    bool projectJustLoaded;
    MeshControlStates states;

    Backup(const AppState& s, const MeshConstructor& w)
        : state(s), controls(w.controls), settingsVector(w.SettingsVector), generatedGrid(w.GeneratedXYGrid),
          projectJustLoaded(w.ProjectJustLoaded), states(w.states) {}

    void restore(AppState& s, MeshConstructor& w) {
        s = std::move(state);
        w.controls = controls;
        w.SettingsVector = settingsVector;
        w.GeneratedXYGrid = generatedGrid;
        w.ProjectJustLoaded = projectJustLoaded;
        // The window shows the controls again as they were.
        w.UpdateControlStates();
        w.states = states;
    }
};

/// The project views of an open. The mesh constructor takes the project's settings vector here
/// (a vector it would refuse makes the project refused whole); the windows are told to rebuild
/// only after the pipeline has rebuilt the mesh of an old file.
class ProjectViewsDuringOpen : public ProjectViews {
public:
    ProjectViewsDuringOpen(AppState& s, MeshConstructor& w, OpenPipelineUi& ui) : s_(s), w_(w), ui_(ui) {}
    ProjectLoadInfo info;

    std::string refuseMeshSettings(const arofdoubleM& vector) override {
        MeshSettings scratch = w_.controls;
        std::int32_t angle1 = 0, angle2 = 0;
        try {
            ApplySettingsVector(vector, scratch, angle1, angle2);
        } catch (const MeshError& e) {
            return std::string("Its mesh settings cannot be used: ") + e.what();
        }
        return {};
    }
    void resetProjectViews() override { ui_.resetProjectViews(); }
    void applyMeshSettings() override {
        w_.SettingsVector = s_.project.MeshSettingsVector;
        w_.ApplySettingsVector(w_.SettingsVector);
        w_.UpdateControlStates();
        ui_.applyMeshSettings();
    }
    void rebuildAfterLoad(const ProjectLoadInfo& loaded) override { info = loaded; }
    bool readProgress(std::size_t done, std::size_t total) override {
        return ui_.openProgress("Reading the project", total == 0 ? 0 : static_cast<int>(100.0 * done / total));
    }

private:
    AppState& s_;        // borrowed
    MeshConstructor& w_; // borrowed
    OpenPipelineUi& ui_; // borrowed
};

/// Layers, cells along the first and along the second axis of the model.
struct CellCounts {
    std::size_t a = 0, b = 0, layers = 0;
};

CellCounts cellCounts(const ModelState& model) {
    CellCounts c;
    const arararoffloat3dM& n = model.ModelNodes;
    if (n.size() < 2 || n[0].size() < 2 || n[0][0].size() < 2) return c;
    return {n.size() - 1, n[0].size() - 1, n[0][0].size() - 1};
}

/// The post-load chain of a text open, from the conditioning to the model and its settings.
/// Returns false when the user cancelled the line window or the open; MeshError and stream errors pass.
bool runTextChain(AppState& s, MeshConstructor& w, OpenPipelineUi& ui, OpenOutcome& out, std::string& step,
                  const std::string& shownName) {
    SurveyState& survey = s.survey;
    MeshState& mesh = s.mesh;
    ModelState& model = s.model;
    MainFormState& form = s.form;

    // The rest of the per-survey state was put to its start by the open.
    model.ParamRange = {complex{NoValue, NoValue}, complex{NoValue, NoValue}};
    s.project.ObservedPresent = !form.SyntheticData;
    survey.SyntheticSurveyLoading = form.SyntheticData;

    // The step under way names a failure that ends the open (memory running out in the mesh build).
    auto stage = [&](const char* label, int percent) {
        step = label;
        return ui.openProgress(label, percent);
    };
    if (!stage("Sorting the data", 20)) return false;
    processfielddata_1(survey, form.ShowDataFilter, s.project.ObservedPresent, ui.surveyUi());
    // A current electrode far outside the others (the remote one of a pole survey written with its
    // real position) would stretch the mesh cells around every other electrode over the whole
    // distance; it is taken as infinitely far before the lines, the mesh and the factors are made.
    if (const std::string note = SendFarElectrodesToInfinity(survey); !note.empty()) ui.surveyUi().showMessage(note);
    // Checked before anything is built from them: the mesh would otherwise refuse a setting derived
    // from them, or nodes that overflowed, which the user never typed.
    if (std::string why = CoordinatesTooLargeForMesh(survey); !why.empty())
        throw MeshError("Cannot open " + shownName + ": " + why + ".");
    if (!stage("Finding the survey lines", 35)) return false;
    if (!BuildSurveyLines(survey, mesh, true, ui.lineWindow(), ui.surveyUi())) return false;
    survey.SyntheticSurveyLoading = false;

    // Every new survey starts from the factory settings of the mesh constructor.
    if (!stage("Building the mesh", 50)) return false;
    w.ApplySettingsVector(w.DefaultSettingsVector);
    mesh.PaddingBase = MaxElectrodeSpacing(survey);
    ModelSetupFlags flags{form.MeshForMNOnly, s.project.ObservedPresent, form.DataDisplayMode};
    PrepareModelMesh(true, survey, mesh, s.project, w, flags, ui.surveyUi());
    form.DataDisplayMode = flags.DataDisplayMode;
    w.UpdateControlStates();
    {
        // The build of a large survey's mesh takes seconds: it reports between its stages, and
        // a Cancel there ends the open like one between the steps.
        w.buildProgress = [&ui](int percent) { return ui.openProgress("Building the mesh", 50 + percent / 4); };
        // Its questions (a coarser mesh for one of too many nodes) come before the window is shown;
        // a build repeated below gets the first answer again instead of asking twice.
        std::optional<bool> coarser;
        w.buildQuestion = [&ui, &coarser](const std::string& question) {
            if (!coarser) coarser = ui.askYesNo(question);
            return *coarser;
        };
        struct Unhook {
            MeshConstructor& w;
            ~Unhook() {
                w.buildProgress = nullptr;
                w.buildQuestion = nullptr;
            }
        } unhook{w};
        try {
            w.SpeedButton1Click();
        } catch (const MeshBuildCancelled&) {
            return false;
        } catch (const ElectrodeCellError& e) {
            // The data must not be lost to a mesh the user can mend in the mesh window: the survey
            // opens with the lines as they would have been, and the user is told what to change.
            struct Keep {
                MeshSettings& c;
                ~Keep() { c.KeepLongElectrodeCells = false; }
            } keep{w.controls};
            w.controls.KeepLongElectrodeCells = true;
            try {
                w.SpeedButton1Click();
            } catch (const MeshBuildCancelled&) {
                return false;
            }
            ui.surveyUi().showMessage(std::string(e.what()) + " " + LongElectrodeCellsKeptNote);
        }
    }
    w.ShowModal();
    if (mesh.NodeDepths.empty()) w.Button1Click();

    if (!stage("Building the model", 75)) return false;
    BuildModelNodes(mesh, model);
    mesh.NodeDepths = BuildZLevels(mesh, w.controls, w, mesh.XYGrid, w.controls.ZRowCount,
                                   editValue(w.controls.ZStartHeight), editValue(w.controls.ZIncrement));
    PrepareModelAfterLoad(s, flags);

    if (!stage("Computing the geometric factors", 85)) return false;
    processfielddata_3(survey);
    ComputeGeometricFactors(survey, true, ui.surveyUi());
    processfielddata_profiles(survey);
    InitStartModelFromData(survey, model, s.project.MinParam, s.project.MaxParam);

    form.PositionMode = 0;
    form.CurrentChannel = 0;
    setcprpos(survey, 0);
    if (form.SyntheticData)
        model.ParamPresent = {1, 1};
    else
        DetectIPData(survey, model);
    s.project.ActiveLevel = 0;
    form.ViewSelector = 0;
    model.CurParam = 0;
    out.resIpButtons = model.ParamPresent[0] && model.ParamPresent[1];
    ResetParamModel(model, 0);
    ResetParamModel(model, 1);

    const MeshSettings& c = w.controls;
    const CellCounts cells = cellCounts(model);
    const std::int32_t sx = c.ExtraDivisionsX, sy = c.ExtraDivisionsY;
    if (cells.a * cells.b * cells.layers > 5000 && !form.SyntheticData && c.MeshType != meshtype::OneLine &&
        c.DivideType == dividetype::Automatic && sx * sy > 0) {
        const std::string question =
            CellGroupingQuestion + std::to_string((sx + 1) * (sy + 1)) + " times";
        if (ui.askYesNo(question)) {
            form.CellGrouping = true;
            s.view3d.LayerGrouping.clear();
            for (std::size_t k = 0; k < cells.layers; ++k)
                s.view3d.LayerGrouping.push_back({sx + 1, sy + 1, static_cast<std::int32_t>(k)});
        }
    }
    if (c.MeshType == meshtype::OneLine) form.DataDisplayMode = 2;
    if (c.SecondaryScheme) {
        s.project.SecondaryScheme = true;
        s.calculation.SecondaryScheme = 1;
    }
    s.project.SmoothingFactor = 0.05;
    return true;
}

/// "2D mode" for a one-line survey: every layer grouped into whole cell lines across the narrow
/// direction, the model section on the long one.
void applyTwoDMode(AppState& s, const MeshConstructor& w) {
    MainFormState& form = s.form;
    s.project.TwoDMode = w.controls.MeshType == meshtype::OneLine;
    if (!s.project.TwoDMode) return;
    form.DataDisplayMode = 2;
    // The grouping is the program setup's "Cell grouping": its box says it is on, or the setup's
    // Apply would take it off.
    form.CellGrouping = true;
    const CellCounts cells = cellCounts(s.model);
    const bool longFirst = LineAlongFirstAxis(s.survey, s.model, s.mesh.XYGrid);
    s.view3d.LayerGrouping.clear();
    for (std::size_t k = 0; k < cells.layers; ++k)
        s.view3d.LayerGrouping.push_back(longFirst ? point3{1, static_cast<std::int32_t>(cells.b), static_cast<std::int32_t>(k)}
                                                   : point3{static_cast<std::int32_t>(cells.a), 1, static_cast<std::int32_t>(k)});
    s.model.PlaneDir = longFirst ? 0 : 1;
}

/// "IP data" (the joint inversion with the chargeability) is the user's choice for surveys that
/// measured one; a survey without it would send a joint job with nothing to couple. The option is
/// switched off for it, as its first job would switch it off, and the returned note says so; empty
/// when nothing changed. A designed survey, which is not inverted, leaves the choice alone.
std::string switchOffJointInversion(AppState& s) {
    const ChargeabilityData data = SurveyChargeability(s.survey, s.model);
    if (!s.inversion.JointInversion || !s.project.ObservedPresent || data == ChargeabilityData::Measured) return {};
    s.inversion.JointInversion = false;
    s.project.InversionMenu.JointInversion = false;
    return std::string("\"IP data\" (joint inversion with the chargeability) is switched off: ") +
           (data == ChargeabilityData::ZeroEverywhere ? "this survey's chargeability is 0 at every reading."
                                                      : "this survey has no chargeability.");
}

} // namespace

// The line is represented by its middle electrode (by position along the line), which lies on it
// even when the line bends. The outermost padding row, where a new model used to open, holds
// nothing the survey measured.
std::int32_t PlaneUnderFirstLine(const SurveyState& survey, const ModelState& model, std::int32_t dir) {
    if (dir != 0 && dir != 1) return 0;
    std::vector<std::pair<double, const elec*>> onFirst;
    for (const elec& e : survey.Electrodes) {
        if (e.remote == RemoteInfinite || e.lines.empty() || e.lines[0] != 0 || e.linePositions.empty()) continue;
        onFirst.push_back({e.linePositions[0], &e});
    }
    if (onFirst.empty()) return 0;
    const auto middle = onFirst.begin() + static_cast<std::ptrdiff_t>(onFirst.size() / 2);
    std::nth_element(onFirst.begin(), middle, onFirst.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    int qa = 0, qb = 0;
    if (!SurfaceGrid(model.ModelNodes).findQuad(middle->second->x, middle->second->y, qa, qb)) return 0;
    // XZ planes are counted along the second node axis, YZ planes along the first.
    return dir == 0 ? qb : qa;
}

// A one-line mesh of a cross-hole pair has as many nodes across the pair as along the holes' plane,
// so the node counts alone would put the section across both holes and group the cells between
// them into one.
bool LineAlongFirstAxis(const SurveyState& survey, const ModelState& model, const ararofcomplexM& grid) {
    const SurfaceGrid surface(model.ModelNodes);
    int aMin = std::numeric_limits<int>::max(), aMax = std::numeric_limits<int>::min();
    int bMin = aMin, bMax = aMax;
    for (const elec& e : survey.Electrodes) {
        int qa = 0, qb = 0;
        if (e.remote == RemoteInfinite || !surface.findQuad(e.x, e.y, qa, qb)) continue;
        aMin = std::min(aMin, qa);
        aMax = std::max(aMax, qa);
        bMin = std::min(bMin, qb);
        bMax = std::max(bMax, qb);
    }
    if (aMin <= aMax && aMax - aMin != bMax - bMin) return aMax - aMin > bMax - bMin;
    return grid.size() > (grid.empty() ? 0 : grid[0].size());
}

bool isHandOverFile(const std::string& path, const std::string& workFolder) {
    if (workFolder.empty() || fileNameOnly(path) != HandOverFileName) return false;
    std::error_code ec1, ec2;
    const fs::path a = fs::weakly_canonical(fs::path(path), ec1);
    const fs::path b = fs::weakly_canonical(fs::path(workFolder) / HandOverFileName, ec2);
    return !ec1 && !ec2 && a == b;
}

std::string convertedFromName(const MainFormState& form, const std::string& path, const std::string& workFolder) {
    for (const auto& [converted, source] : form.ConvertedFrom)
        if (converted == path) return fileNameOnly(source);
    if (!isHandOverFile(path, workFolder)) return {};
    // A designed survey has no file of the user's, and the file an import before it named is not its.
    if (form.SyntheticData) return openedSurveyName(form, true);
    return fileNameOnly(form.OpenedSourceFile);
}

std::string dataFileRefusal(const MainFormState& form, const std::string& path, const std::string& workFolder) {
    const std::string source = convertedFromName(form, path, workFolder);
    if (source.empty()) return openFileRefusal(path, openfilter::Quarvelin);
    const std::string why = fileReadRefusal(path, MaxConvertedFileBytes);
    if (why.empty()) return {};
    const char* what = form.SyntheticData ? "the designed survey" : "the data converted from it";
    return "Cannot open " + source + ": " + what + " cannot be read (" + why + ").";
}

std::string openedSurveyName(const MainFormState& form, bool converted) {
    if (form.SyntheticData) return "Synthetic data";
    return fileNameOnly(converted ? form.OpenedSourceFile : form.CurrentDataFile);
}

std::string openCaption(const MainFormState& form, bool handOver) {
    return "Quarvelin - [" + openedSurveyName(form, handOver) + "]";
}

std::string readingsLoadedText(const std::string& name, std::size_t readings) {
    return name + ": " + std::to_string(readings) + (readings == 1 ? " reading" : " readings") + " loaded";
}

std::size_t ReadingCount(const SurveyState& survey) {
    std::size_t readings = 0;
    for (const source& s : survey.Sources) readings += s.data.size();
    return readings;
}

namespace {

/// The text reader without a user: every question gets its default, and that it was asked is kept.
class UnattendedReaderUi : public TextDataReaderUi {
public:
    MultiFileMode chooseMultiFileMode() override {
        asked = true;
        return MultiFileMode::CollectSurvey;
    }
    void placeLine(LinePlacementDialog&) override { asked = true; }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& defaultText)
        override {
        asked = true;
        return defaultText;
    }
    bool askYesNo(const std::string&) override {
        asked = true;
        return false;
    }
    void showMessage(const std::string&) override {}

    bool asked = false;
};

/// Why the rows a text file gave make no survey, which the open says before it builds anything
/// from them; a hand-over's reading says it to the later start as well.
std::string rawRowsRefusal(const std::string& shownName, const ararofdoubleM& rows) {
    if (std::string why = RawElectrodeSpacingProblem(rows); !why.empty()) return shownName + ": " + why;
    if (std::string why = TooFewReadingsLeft(rows); !why.empty()) return "Cannot open " + shownName + ": " + why + ".";
    return {};
}

} // namespace

bool ReadsAhead(const std::string& path, int reader) {
    return reader == openfilter::Quarvelin && !looksLikeProjectFile(path);
}

TextReadAhead ReadAhead(const std::string& path, const TextReadOptions& options) {
    TextReadAhead ahead;
    ahead.file = path;
    ahead.options = options;
    std::error_code sizeError, timeError;
    ahead.size = fs::file_size(path, sizeError);
    ahead.modified = fs::last_write_time(path, timeError);
    UnattendedReaderUi ui;
    ahead.refusal = ReaderFailure([&] { ahead.result = ReadTextData({path}, options, ui, ahead.survey, ahead.mesh); });
    if (!ahead.refusal.empty() || ui.asked) return ahead;
    if (!ahead.result.ok)
        ahead.refusal = ahead.result.error;
    else
        ahead.refusal = rawRowsRefusal(
            options.shownNames.empty() || options.shownNames[0].empty() ? fileNameOnly(path) : options.shownNames[0],
            ahead.survey.RawRows);
    ahead.complete = !sizeError && !timeError;
    return ahead;
}

namespace {

/// Puts the reading made ahead into the survey and the mesh as ReadTextData would have, when it
/// is a reading of `files` with `options` and the file is as it was read; false: read them.
bool takeReadAhead(TextReadAhead* ahead, const std::vector<std::string>& files, const TextReadOptions& options,
                   SurveyState& survey, MeshState& mesh) {
    if (!ahead || !ahead->complete || files.size() != 1 || files.front() != ahead->file ||
        options.processRepeats != ahead->options.processRepeats ||
        options.instrumentImport != ahead->options.instrumentImport || options.shownNames != ahead->options.shownNames)
        return false;
    std::error_code sizeError, timeError;
    const auto size = fs::file_size(ahead->file, sizeError);
    const auto modified = fs::last_write_time(ahead->file, timeError);
    if (sizeError || timeError || size != ahead->size || modified != ahead->modified) return false;
    ahead->complete = false; // taken once
    if (!ahead->result.ok) return true;
    TakeTextData(ahead->survey, ahead->mesh, survey, mesh);
    return true;
}

} // namespace

OpenOutcome OpenDataFiles(const std::vector<std::string>& files, AppState& s, MeshConstructor& w, OpenPipelineUi& ui,
                          const std::string& workFolder, TextReadAhead* ahead) {
    OpenOutcome out;
    if (files.empty()) return out;
    const std::string& first = files.front();
    // Every way into the readers passes here: a named pipe, a device or an oversized file is
    // refused by its status before the project reader or the text reader opens it.
    for (const std::string& file : files)
        if (std::string why = dataFileRefusal(s.form, file, workFolder); !why.empty()) {
            out.message = std::move(why);
            return out;
        }
    ui.hideChannelViews();

    // Everything an open may change, so that any failure puts back the work that was there.
    Backup backup(s, w);
    // The new survey, project or not, finds nothing of the last one: what its file does not
    // carry and the open does not ask starts as in a new window.
    SetNewSurveyState(s);
    auto refuse = [&](std::string message) {
        backup.restore(s, w);
        out.message = std::move(message);
        return out;
    };

    // A file an importer converted goes by the name of the user's file it was converted from.
    const std::string firstSource = convertedFromName(s.form, first, workFolder);
    const std::string firstName = firstSource.empty() ? fileNameOnly(first) : firstSource;
    std::string projectMessage;
    ProjectViewsDuringOpen views(s, w, ui);
    ProjectLoadResult project = ProjectLoadResult::cannotOpen;
    try {
        project = LoadProjectBinary(first, refsOf(s), views, &projectMessage);
    } catch (const std::exception& e) {
        return refuse(readerFailure(firstName, e));
    }
    if (project == ProjectLoadResult::cancelled) return refuse({});
    std::error_code sizeError;
    const auto size = fs::file_size(first, sizeError);
    if (project == ProjectLoadResult::damaged && !sizeError && size >= sizeof(double)) {
        // A project that ends early is no text file either: nothing is read, the message says why.
        // A file too short to hold even the version goes to the text reader like any other.
        if (!projectMessage.empty())
            projectMessage[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(projectMessage[0])));
        return refuse("Cannot open " + firstName + ": " + projectMessage);
    }
    const bool isProject = project == ProjectLoadResult::loaded;
    s.form.ProjectLoaded = isProject;
    w.ProjectJustLoaded = isProject;

    if (isProject && views.info.rebuildMesh) {
        // A file older than 1208 brings no padded mesh: it is rebuilt from the stored settings, and
        // a project whose mesh cannot be rebuilt is not taken in half.
        try {
            w.RebuildMesh();
        } catch (const std::exception& e) {
            return refuse(std::string("The mesh of ") + firstName + " cannot be rebuilt: " + e.what());
        }
    }
    if (isProject) {
        // The pictures a project names are looked for beside it when they moved with it.
        s.form.CurrentDataFile = first;
        ui.rebuildAfterLoad(views.info);
    }

    if (!isProject) {
        std::vector<std::string> sources;
        for (const std::string& file : files) sources.push_back(convertedFromName(s.form, file, workFolder));
        const std::string& shownName = firstName;
        // Files opened as they are need no names of their own, as a reading made ahead has none.
        if (std::all_of(sources.begin(), sources.end(), [](const std::string& n) { return n.empty(); })) sources.clear();
        std::string step;
        try {
            ui.resetProjectViews();
            TextReadOptions options{s.form.ProcessRepeats, s.form.InstrumentImport, sources};
            if (!ui.openProgress("Reading " + shownName, 0)) return refuse({});
            TextReadResult read;
            try {
                if (takeReadAhead(ahead, files, options, s.survey, s.mesh))
                    read = ahead->result;
                else
                    read = ReadTextData(files, options, ui.readerUi(), s.survey, s.mesh);
            } catch (const std::exception& e) {
                return refuse(readerFailure(shownName, e));
            }
            if (!read.ok) return refuse(read.error);
            if (std::string why = rawRowsRefusal(shownName, s.survey.RawRows); !why.empty()) return refuse(why);
            // Said here rather than while reading, so that a reading made ahead says it as well.
            for (const std::string& note : read.notes) ui.readerUi().showMessage(note);
            for (float3d& p : s.mesh.TopoPoints) p.z = -p.z;
            if (!runTextChain(s, w, ui, out, step, shownName)) return refuse({});
            ui.openProgress("Done", 100);
        } catch (const std::exception& e) {
            // The mesh's refusals say what to change in the mesh window; a survey too large for
            // the memory is named with the step that ran out.
            if (!outOfMemory(e)) return refuse(std::string(e.what()));
            if (step.empty()) return refuse(readerFailure(shownName, e));
            step[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(step[0])));
            return refuse("Cannot open " + shownName + ": " + step + " needs more memory than there is.");
        }
    }

    s.form.CurrentDataFile = first;
    const bool handOver = isHandOverFile(first, workFolder);
    if (handOver) {
        std::error_code ignored;
        fs::remove(first, ignored);
    } else {
        out.recentFile = first;
    }
    if (s.form.SyntheticData) s.form.ViewSelector = 1;

    if (isProject) {
        s.mesh.PaddingBase = MaxElectrodeSpacing(s.survey);
        CalculationFromProject(s);
        out.resIpButtons = s.model.ParamPresent[0] && s.model.ParamPresent[1];
    } else {
        applyTwoDMode(s, w);
        s.model.PlaneRow = PlaneUnderFirstLine(s.survey, s.model, s.model.PlaneDir);
        // A one-line or borehole survey shows its data as the 3D pseudo-section.
        if (s.form.DataDisplayMode == 2) s.project.PlanViewMode = 2;
    }
    s.survey.EngineNeedsFullInput = 1;
    ComputeMeshBounds(s.model, s.view3d, ui.meshBoundsListener());
    // A project that opened may still have something to say (its inversion options were reset).
    if (isProject) out.message = projectMessage;
    if (const std::string note = switchOffJointInversion(s); !note.empty())
        out.message += (out.message.empty() ? "" : " ") + note;
    out.loaded = true;
    out.project = isProject;
    out.caption = openCaption(s.form, handOver);
    return out;
}

bool ReloadAfterArrayChange(const std::vector<std::string>& files, AppState& s, OpenPipelineUi& ui) {
    AppState backup = s;
    try {
        TextReadOptions options{s.form.ProcessRepeats, s.form.InstrumentImport, {}};
        if (!ReadTextData(files, options, ui.readerUi(), s.survey, s.mesh).ok ||
            !RawElectrodeSpacingProblem(s.survey.RawRows).empty()) {
            s = std::move(backup);
            return false;
        }
        s.project.ObservedPresent = false;
        s.survey.SurveyLines3D.clear();
        s.survey.SpareSurveyLines.clear();
        processfielddata_1(s.survey, s.form.ShowDataFilter, false, ui.surveyUi());
        // A designed survey takes its lines without the line window.
        s.survey.SyntheticSurveyLoading = s.form.SyntheticData;
        const bool built = BuildSurveyLines(s.survey, s.mesh, true, ui.lineWindow(), ui.surveyUi());
        s.survey.SyntheticSurveyLoading = false;
        if (!built) {
            s = std::move(backup);
            return false;
        }
        UpdateElectrodeElevations(s.survey, s.mesh);
        processfielddata_3(s.survey);
        ComputeGeometricFactors(s.survey, true, ui.surveyUi());
        processfielddata_profiles(s.survey);
        setcprpos(s.survey, s.form.PositionMode);
    } catch (const std::exception&) {
        s = std::move(backup);
        return false;
    }
    return true;
}

SaveOutcome SaveDataFile(SaveKind kind, const std::string& fileName, AppState& s, const MeshConstructor& w,
                         bool zipped) {
    SaveOutcome out;
    std::string error;
    switch (kind) {
    case SaveKind::Project:
    case SaveKind::ProjectWithCalculated: {
        const std::string target = fs::path(fileName).replace_extension(".w3d").string();
        s.project.MeshSettingsVector = w.SettingsVector;
        CalculationToProject(s);
        const bool calculated = kind == SaveKind::ProjectWithCalculated;
        out.saved = WriteProject(target, refsOf(s), calculated, zipped, &error, &out.writtenPath);
        // The caption names the file that was written, whatever extension was typed.
        if (out.saved && !calculated) out.caption = "Quarvelin - [" + fileNameOnly(out.writtenPath) + "]";
        break;
    }
    case SaveKind::Observed:
    case SaveKind::Calculated:
        out.writtenPath = textDataFileName(fileName);
        out.saved = WriteTextData(fileName, kind == SaveKind::Observed, s.survey, s.mesh, s.model, &error);
        break;
    case SaveKind::ModelNodes:
    case SaveKind::ShownPlaneNodes: {
        const ModelWriteResult r = kind == SaveKind::ModelNodes
                                       ? ExportModelDat(fileName, s.model, s.view3d)
                                       : ExportPlaneDat(fileName, s.model, s.model.PlaneDir, s.model.PlaneRow);
        out.writtenPath = r.path;
        out.saved = r.written;
        error = r.message.empty() ? "There is no model to write." : r.message;
        break;
    }
    }
    if (!out.saved) out.message = error;
    return out;
}

} // namespace qv
