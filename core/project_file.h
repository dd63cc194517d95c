#pragma once

// The binary project file (".w3d", zlib-compressed ".ww3d"): one flat stream of little-endian
// doubles opening with the format version, every item in a fixed order, then the tagged blocks
// that older programs did not write (IP window widths, the inversion menu's settings).
// Writing goes through a temporary file and a rename, so a failed save never destroys the
// previous project. Reading parses into a fresh copy of the state and replaces the running state
// only when the whole file was read; a damaged or truncated file changes nothing.

#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/project_settings.h"
#include "core/survey_state.h"
#include "core/view3d_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// The version this program writes.
inline constexpr int ProjectFormatVersion = 1215;
/// The range of versions a reader accepts.
inline constexpr double ProjectOldestVersion = 1200;
inline constexpr double ProjectNewestVersion = 2200;

/// The message shown for a project file that cannot be read to its end.
inline constexpr const char* ProjectDamagedMessage = "The project file is damaged and was not opened.";
/// The note for a project whose stored inversion menu settings cannot be taken.
inline constexpr const char* ProjectInversionMenuNote =
    "The inversion options stored in the project file are damaged; they have their start values.";

/// The running state a project is written from and read into. Not owned.
struct ProjectRefs {
    SurveyState& survey;
    MeshState& mesh;
    ModelState& model;
    View3DState& view3d;
    ProjectSettings& settings;
};

/// An independent copy of everything a project holds; the reader fills one before it swaps it in.
struct ProjectParts {
    SurveyState survey;
    MeshState mesh;
    ModelState model;
    View3DState view3d;
    ProjectSettings settings;

    ProjectRefs refs() { return ProjectRefs{survey, mesh, model, view3d, settings}; }
};

/// What the views need to know when they rebuild after a project was read.
struct ProjectLoadInfo {
    double version = ProjectFormatVersion;
    bool rebuildMesh = false; ///< a file older than 1208: the mesh is rebuilt from the stored settings
    std::string note;         ///< to show after a load that succeeded (ProjectInversionMenuNote); empty: none
};

/// The calls from the project reader into the windows. The reader calls them only after the file
/// was read completely and the new state is in place; the main window implements them, tests pass
/// a fake.
class ProjectViews {
public:
    virtual ~ProjectViews() = default;
    /// Clears the per-project view state of the 3-D view (pictures, isosurfaces, label texts ...).
    virtual void resetProjectViews() = 0;
    /// Why the mesh constructor cannot take `settingsVector` (empty when it can). Asked before
    /// anything changes, so that a project whose mesh settings would be refused is refused whole.
    virtual std::string refuseMeshSettings(const arofdoubleM& settingsVector) {
        (void)settingsVector;
        return {};
    }
    /// Sets the mesh constructor's controls from the loaded settings vector and updates their states.
    virtual void applyMeshSettings() = 0;
    /// Applies the loaded control states and style texts, reloads borehole charts and background
    /// pictures, puts the plan view into its mode, refills the line, level and channel lists, and
    /// recomputes the plotting positions of the active line. The mesh of a file older than 1208
    /// (`info.rebuildMesh`) is rebuilt by whoever opens the project.
    virtual void rebuildAfterLoad(const ProjectLoadInfo& info) = 0;
    /// How far the reading of a compressed project has come: `done` of its `total` compressed bytes
    /// inflated. Called every few MiB of inflated data and at the stream's end, before the state
    /// changes. Returning false stops the reading: the load ends as `cancelled`, the state untouched.
    virtual bool readProgress(std::size_t done, std::size_t total) {
        (void)done;
        (void)total;
        return true;
    }
};

/// The stream of a project (without compression). With `calculatedAsObserved` the calculated data
/// are written in the places of the observed ones with all weights 1 ("Project with calculated");
/// the state itself is not changed by that. Two side effects in memory, as the views expect: the
/// model section's bottom axis takes the equal-scale flag of its left axis, and boreholes that are
/// not log curves lose their series style text.
std::vector<std::uint8_t> projectBytes(ProjectRefs state, bool calculatedAsObserved);

/// Reads a project stream into `parts`, whose current values stand for the items that files of
/// older versions lack. Throws StreamError when the stream ends early, goes on after its last item,
/// holds a bad count or value, or when what it holds does not fit together (see
/// ProjectInconsistency); returns false (nothing read) for a version outside 1200..2200.
bool readProjectBytes(const std::vector<std::uint8_t>& bytes, ProjectParts& parts, ProjectLoadInfo& info);

/// What the format cannot tell by itself: why a project read to its end still cannot be used, or
/// empty. Every electrode index of sources and data lies in the electrode table (-1 for none),
/// every per-channel array of a datum has one entry per channel, the XY grid is a complete grid,
/// and the numbers the program divides by or builds the mesh from are finite.
std::string ProjectInconsistency(const ProjectParts& parts);

/// The most a compressed project of `compressedSize` bytes may inflate to. Deflate reaches about
/// 1000:1 on runs of equal bytes; a project's node coordinates and data keep its own ratio far
/// below the 256:1 allowed here, and the 64 MiB floor lets small, mostly empty projects through.
std::size_t ProjectInflateLimit(std::size_t compressedSize);

/// The largest project file read. The automatic mesh stops at a million nodes, whose coordinates,
/// cells and models with the survey's readings fill tens of megabytes; ten times that leaves room
/// for meshes made by hand.
inline constexpr std::uintmax_t MaxProjectFileBytes = std::uintmax_t(512) << 20;

/// True when `path` ends in ".ww3d" (any case).
bool isCompressedProjectName(const std::string& path);
/// The zlib stream (maximum compression) of `bytes`.
std::vector<std::uint8_t> compressProject(const std::vector<std::uint8_t>& bytes);
/// The stream of a compressed project, inflated as the reader does: false when it is damaged, ends
/// early, is followed by further bytes or passes ProjectInflateLimit of its size.
bool inflateProject(const std::vector<std::uint8_t>& compressed, std::vector<std::uint8_t>& bytes);
/// True when `bytes` begin with a zlib stream header (deflate method, valid check bits).
bool hasZlibHeader(const std::vector<std::uint8_t>& bytes);
/// True when the bytes of `path` begin as a project does (a version the project reader takes, or a
/// compressed project's stream under a ".ww3d" name), whatever the type chosen to open it. Only a
/// regular file is looked into: a named pipe or a device is no project, and opening it could block.
bool looksLikeProjectFile(const std::string& path);

/// Writes the project. With `zipped` the extension of `path` is replaced by ".ww3d" and the stream
/// is compressed. Returns false with a message in `error` when the file cannot be written; the
/// previous file is then untouched. `writtenPath` (if given) receives the name actually written.
bool WriteProject(const std::string& path, ProjectRefs state, bool calculatedAsObserved, bool zipped,
                  std::string* error = nullptr, std::string* writtenPath = nullptr);

enum class ProjectLoadResult {
    loaded,
    cannotOpen,  ///< the file could not be read; no message
    notProject,  ///< the version is outside 1200..2200; no message
    damaged,     ///< ProjectDamagedMessage
    cancelled,   ///< the views' `readProgress` asked to stop; no message
};

/// Reads the project file into the running state. A file whose name ends in ".ww3d" and whose bytes
/// begin with a zlib header is decompressed first. On success the state is replaced and the views
/// rebuilt, and `message` holds the load's note (ProjectLoadInfo::note), mostly empty; on any
/// failure the state and the views are untouched and `message` (if given) holds the message to
/// show, empty when none is to be shown.
ProjectLoadResult LoadProjectBinary(const std::string& path, ProjectRefs state, ProjectViews& views,
                                    std::string* message = nullptr);

/// Decodes the bytes of a stored string: UTF-8 when they are valid UTF-8, else Windows-1252.
std::string decodeStoredText(const std::string& bytes);
/// As decodeStoredText with Windows-1251 (Cyrillic) for bytes that are not UTF-8.
std::string decodeStoredText1251(const std::string& bytes);

} // namespace qv
