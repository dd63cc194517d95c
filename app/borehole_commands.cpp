/*
 * Turns two raw inputs of the borehole commands, a typed width and a file path, into checked
 * answers without keeping any state.
 */
#include "app/borehole_commands.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <cmath>
#include <string>

namespace qv {

std::optional<double> ReadBoreholeColumnWidth(std::string_view answer) {
    while (!answer.empty() && (answer.front() == ' ' || answer.front() == '\t')) answer.remove_prefix(1);
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\t')) answer.remove_suffix(1);
    const double v = TextToFloatChecked(answer, true, BoreholeWidthMin, BoreholeWidthMax);
    // NoValue stands for a refused answer; the finite test also keeps a NaN or infinity from being
    // returned as a width.
    if (isNoValue(v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool IsSoundingFileName(std::string_view path) {
    // Folders must be separated by '/', the form Qt uses for paths.
    const std::size_t slash = path.find_last_of('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // Only A-Z are folded: the bytes of a UTF-8 name stay as they are.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name.find("mod1d") != std::string::npos;
}

} // namespace qv
