#pragma once

// Commands that edit the loaded survey as a whole: remote electrodes sent to infinity, moved or
// made ordinary again, masked records removed with the electrodes renumbered, and calculated data
// taken as the measured data. No Qt; the main window calls them and redraws.

#include "core/mesh_state.h"
#include "core/survey_state.h"
#include "core/survey_ui.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// How many times the spread of the other electrodes a current electrode must lie away from them
/// to be taken as infinitely far. Leaving out such an electrode B changes a datum's sum
/// 1/AM - 1/AN - 1/BM + 1/BN by at most MN / (BM BN), which for A, M, N in a row within that spread
/// (the sum then at least MN / spread^2) is below 1 / factor^2, 0.25 % of the sum.
inline constexpr double FarElectrodeFactor = 20.0;

/// The electrodes (indices, ascending) that no remote flag marks yet and that serve only as current
/// electrodes, lying more than `FarElectrodeFactor` times the spread of the other electrodes (the
/// diagonal of their bounding box in x, y and depth) away from that box. None when a source would
/// keep no current electrode near the others.
std::vector<std::size_t> FarElectrodes(const SurveyState& survey);

/// The widest spread of the electrodes a mesh is built over: the diagonal of their box in x, y and
/// depth. Surveys span tens of kilometres at most. The mesh's first row and its cells follow from
/// the electrodes' spacings and take at most 100 km (the "Start height" rule); a wider spread gives
/// rows and padding past that, and padding that overflows into nodes that are no numbers.
/// (Coordinates far out with a small spread are the mesh generator's to refuse: what counts there
/// is how many digits are left for the spacings.)
inline constexpr double MaxElectrodeSpread = 1e6;

/// Why the electrodes' coordinates are too large for the mesh (`MaxElectrodeSpread`), naming the
/// two electrodes at the ends of the widest axis and their positions; remote electrodes do not
/// count. Empty when they fit.
std::string CoordinatesTooLargeForMesh(const SurveyState& survey);

/// Marks the far electrodes (`FarElectrodes`) remote (flag 1) and takes them out of every source as
/// `RemoteToInfinite` does, without touching a value: the geometric factors of the layouts left
/// are the caller's to compute. Returns what the user is to be told, empty when no electrode is far.
std::string SendFarElectrodesToInfinity(SurveyState& survey);

/// `RemoteToInfinite`: the far electrodes (`FarElectrodes`) are marked remote first; then remote
/// electrodes (flag 1) become absent (-1) in every source and record
/// (a source left with B only takes it as A, the sign of signed data turned with the current),
/// and the geometric factors are computed again for the layouts left. Where the old factor G and
/// the resistance R are valid and the new factor G' is valid and non-zero, R becomes R |G / G'|, so
/// the apparent resistivity |G' R| stays what it was. Where G' is missing or 0 the record keeps its
/// resistance, apparent resistivity and factor. `ui` receives the factor computation's messages.
/// When no source or record uses a remote electrode nothing changes and `ui` is told that none
/// qualifies. Returns the number of electrode places made absent.
int RemoteToInfinite(SurveyState& survey, SurveyUi& ui);

/// `Makeallfinite1Click`: every electrode becomes an ordinary one (remote flag 123456789).
void MakeAllFinite(SurveyState& survey);

/// The distinct plan positions (x, y) of the remote electrodes (flag 1), in electrode order: one
/// row of "Edit remote electrodes" per position, so that an edit reaches every electrode there.
std::vector<complex> RemoteElectrodePositions(const SurveyState& survey);

/// The texts "Edit remote electrodes" shows for a position: X and Y with one decimal (and one more
/// where the value needs it).
std::array<std::string, 2> RemotePositionTexts(complex position);

/// Reads the edited rows of "Edit remote electrodes". `shown` are the texts the rows were filled
/// with, `edited` the texts read back, `listed` the positions behind the rows (same length). A cell
/// whose text is unchanged keeps its exact position (the shown text is rounded); a changed cell
/// must be a number. On success fills `moved` and returns an empty text; otherwise returns the
/// message naming the first unreadable cell.
std::string ReadRemotePositions(const std::vector<complex>& listed, const std::vector<std::array<std::string, 2>>& shown,
                                const std::vector<std::array<std::string, 2>>& edited, std::vector<complex>& moved);

/// Every remote electrode (flag 1) at exactly `listed[i]` (the first such row) moves to `moved[i]`.
/// Returns the number of electrodes that moved.
int MoveRemoteElectrodes(SurveyState& survey, const std::vector<complex>& listed, const std::vector<complex>& moved);

/// What "Remove masked records" removed.
struct MaskedRemoval {
    int records = 0;
    int sources = 0;
    int electrodes = 0;
};

/// `RemoveMaskedRecords`: deletes every record without an observed resistance and every source
/// left without records, then every electrode no source or record uses; the other electrodes keep
/// their order and every index into the electrode list (sources, records, survey lines, the mesh
/// constructor's electrodes) is renumbered. The line profiles and the electrodes' positions along
/// `activeLine` are rebuilt; the next engine job carries the full input.
MaskedRemoval RemoveMaskedRecords(SurveyState& survey, MeshState& mesh, std::int32_t activeLine);

/// `Copycalctomeasured1Click`: the calculated resistance, apparent resistivity and IP value of
/// every record become its observed values and their saved copies.
void CopyCalcToMeasured(SurveyState& survey);

} // namespace qv
