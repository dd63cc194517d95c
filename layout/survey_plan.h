#pragma once

// What the "Line settings" window does to its data, apart from the chart: drawing, inverting,
// removing and moving lines, the points measured together with a point, the typed coordinates
// of a point and the texts the plan shows. Every routine keeps `Lines` and `LineNodes` of the
// same length and each line's nodes a copy of its vertices.

#include "common/types.h"
#include "core/arrays.h"
#include "core/survey_line_window.h"
#include "core/survey_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// "Add new line": switches `drawing`. Unless lines exist whose first one has no vertex yet,
/// switching on appends a new empty line named by its number and selects every point (the new
/// line will take all of them until the user picks), and the last line becomes the active one.
/// Returns false when nothing but the switch happened.
bool ToggleLineDrawing(SurveyLineWindow& window, bool& drawing);

/// Appends a vertex to the last line, creating line "1" when there is none.
void AddVertexToLastLine(SurveyLineWindow& window, complex vertex);

enum class RemoveLineResult {
    nothing,  ///< no such line
    emptied,  ///< it was the only line: no line is left
    removed,  ///< removed; the others moved down and the active line is clamped to them
};
/// "Remove active line" on line `index`. After `removed` the active line's points are selected.
RemoveLineResult RemoveLine(SurveyLineWindow& window, std::int32_t index);

/// "Remove all lines": no lines, no point selected, no active line.
void RemoveAllLines(SurveyLineWindow& window);

/// "Invert line ": reverses the vertices of line `index` and assigns its points again. False when
/// there is no such line.
bool InvertLine(SurveyLineWindow& window, std::int32_t index);

/// Moves vertex `flatIndex`, counted over the vertices of all lines one after another, to `to`.
/// False when there is no such vertex.
bool MoveVertex(SurveyLineWindow& window, std::size_t flatIndex, complex to);

/// Selects exactly the points inside `polygon`; returns how many flags changed.
std::size_t SelectPointsInPolygon(SurveyLineWindow& window, const arofcomplexM& polygon);

/// Index of the first point at exactly (x, y), -1 when none.
std::int32_t FirstPointAt(const std::vector<fdata>& points, double x, double y);

/// Every electrode measured together with electrode `index`: A, B, M and N of each datum in which
/// it is one of the four (absent electrodes left out), each once, in the order met.
arofintM RelatedPoints(const std::vector<source>& sources, std::int32_t index);

/// The default answer of "Set XYZ coordinates for ": x, y and z joined by blanks.
std::string XyzAnswerText(const fdata& point);
/// An answer to "Set XYZ coordinates for ": three or more words, each a number; the first three
/// are x, y and z. Anything else is refused (nullopt), so no coordinate becomes the no-value marker.
std::optional<std::array<double, 3>> ParseXyzAnswer(std::string_view answer);

/// The status panel's mouse position: x and y joined by a blank.
std::string PlanPositionText(double x, double y);
/// The marks tip of a point: x, y and its label joined by blanks.
std::string MarksTipText(const fdata& point);

/// One vertex of the lines series: every line's vertices in order; all but the last labelled with
/// the line number, the last with the line's name (its number when it has none) and "*"; the
/// lines series leaves a gap after a line's last vertex.
struct PlanVertex {
    complex at;
    std::string label;
    bool activeLine = false; ///< drawn red, the other lines black
    bool lineEnd = false;
};
std::vector<PlanVertex> PlanVertices(const SurveyLineWindow& window);

} // namespace qv
