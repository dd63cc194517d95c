#pragma once

// Boreholes of a project: the two layouts of a column's layer arrays, the derived display values
// of a log and the borehole file ".crt". The records themselves are the project's
// (`ProjectSettings::Boreholes`); what the charts and the 3-D view build from them lives there.

#include "core/project_settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

using arcar = std::vector<carotagedata>;

/// Editing layout (one entry per layer) to display layout (one (top, bottom) pair per layer):
/// the curve's depths are rebuilt from `depths`, its values kept; colours, patterns and names are
/// doubled unless they already have the curve's length.
void ToDisplayLayout(carotagedata& c);
/// Display layout back to one entry per layer; a model-parameter column gets red, clear layers.
void ToEditingLayout(carotagedata& c);

/// Recomputes `shown`, `center` and the value range of every borehole of the list. On a
/// logarithmic scale values of 0 and below are left out: a log curve drops those samples, a column
/// keeps them as NaN; centre and range are those of the values kept.
void PrepareLogCurves(arcar& list);
/// The samples of `c` that a logarithmic scale leaves out (values of 0 and below).
std::size_t LogScaleLeftOut(const carotagedata& c);

/// The bytes of a borehole file for a list in the editing layout. A borehole without a caption
/// is given its position as caption, in the list as well.
std::vector<std::uint8_t> CarotageFileBytes(arcar& list);
/// Writes the borehole file; false with `message` set when the file cannot be written.
bool SaveCarotageFile(const std::string& path, arcar& list, std::string* message = nullptr);

enum class CarotageLoad { loaded, cannotOpen, notCarotage, damaged };

/// Reads borehole-file bytes into `list`. The file is read into a copy and swapped in only when it
/// is whole, so on any failure the list is untouched and `message` says why. `editorLayout` keeps
/// the columns in the editing layout (the editor reads into its own list); otherwise they are
/// turned into the display layout. Entries beyond the file's fields keep what they held.
CarotageLoad ReadCarotageBytes(const std::vector<std::uint8_t>& bytes, arcar& list, bool editorLayout,
                               std::string* message = nullptr);
CarotageLoad LoadCarotageFile(const std::string& path, arcar& list, bool editorLayout,
                              std::string* message = nullptr);

} // namespace qv
