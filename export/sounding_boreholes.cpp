/*
 * Turns a text file of soundings into borehole columns for one chosen parameter. The text is split
 * into lowered lines and matched by keyword; a first scan finds the length unit and the first
 * title, then each block up to the next title is gathered into a Sounding, tested by drawable and
 * converted by column. Blocks that fail the test are left out without a message.
 * SoundingFileParameters uses the same line test to tell which parameters a file offers.
 */
#include "export/sounding_boreholes.h"

#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace qv {

namespace {

struct Keys {
    SoundingParameter p;
    std::array<const char*, 2> keys;
};

// isValueLine indexes this table by the enumerator's value, so the rows must stand in the order of
// SoundingParameter. A null second key means there is no other spelling; holds answers false for
// it.
constexpr std::array<Keys, 6> ParameterKeys{{{SoundingParameter::Vs, {"par_vs", nullptr}},
                                             {SoundingParameter::Vp, {"par_vp", nullptr}},
                                             {SoundingParameter::rho, {"par_ro", "par_rho"}},
                                             {SoundingParameter::eta, {"par_eta", "par_etha"}},
                                             {SoundingParameter::grav, {"par_grav", nullptr}},
                                             {SoundingParameter::mag, {"par_mag", nullptr}}}};

std::vector<std::string> lowerLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    // The loop runs one step past the last character so that a final line without a newline is
    // stored too; text ending in a newline yields one more, empty line.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
        }
    }
    return lines;
}

bool holds(const std::string& line, const char* key) { return key && line.find(key) != std::string::npos; }

bool isValueLine(const std::string& line, SoundingParameter p) {
    // A line naming the parameter together with "range" is not its value list and would otherwise
    // replace the values read.
    if (holds(line, "range")) return false;
    const Keys& k = ParameterKeys[static_cast<std::size_t>(p)];
    return holds(line, k.keys[0]) || holds(line, k.keys[1]);
}

bool allFinite(const arofdoubleM& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

struct Sounding {
    bool positioned = false;
    double x = 0.0, y = 0.0;
    arofdoubleM values, thick;
};

bool drawable(const Sounding& s, SoundingParameter p) {
    // The deepest layer has no thickness of its own, so there must be one value more than
    // thicknesses.
    if (!s.positioned || s.values.empty() || s.values.size() != s.thick.size() + 1) return false;
    if (!allFinite(s.values) || !allFinite(s.thick)) return false;
    if (std::any_of(s.thick.begin(), s.thick.end(), [](double t) { return t < 0.0; })) return false;
    // Resistivity is shown on a logarithmic scale.
    if (p == SoundingParameter::rho && std::any_of(s.values.begin(), s.values.end(), [](double v) { return v <= 0.0; }))
        return false;
    return true;
}

carotagedata column(const Sounding& s, SoundingParameter p, double f) {
    carotagedata c;
    const bool modelParameter = p == SoundingParameter::rho || p == SoundingParameter::eta;
    c.kind = modelParameter ? 3 : 1;
    c.dataindex = p == SoundingParameter::rho ? 0 : p == SoundingParameter::eta ? 1 : 2;
    c.tolog = p == SoundingParameter::rho;
    c.widthpct = 1.0;
    c.xplan = s.x;
    c.yplan = s.y;
    const std::size_t n = s.values.size();
    double top = 0.0;
    for (std::size_t m = 0; m < n; ++m) {
        // The last layer is drawn down to 1.1 times its top: thicknesses 2 and 3 with three values
        // give bottoms at 2, 5 and 5.5, before scaling by f. Each layer adds two curve points of
        // equal value, which makes the curve a staircase.
        const double bottom = m + 1 < n ? top + s.thick[m] : 1.1 * top;
        c.curve.push_back({f * top, s.values[m]});
        c.curve.push_back({f * bottom, s.values[m]});
        c.depths.push_back(f * bottom);
        top = bottom;
    }
    c.shown = c.curve;
    c.colors.assign(n, 0);
    c.patterns.assign(n, 0);
    c.names.assign(2 * n, std::string());
    return c;
}

} // namespace

const char* SoundingParameterName(SoundingParameter p) {
    static constexpr std::array<const char*, 6> names{"Vs", "Vp", "rho", "eta", "grav", "mag"};
    return names[static_cast<std::size_t>(p)];
}

std::vector<SoundingParameter> SoundingFileParameters(std::string_view text) {
    std::vector<SoundingParameter> present;
    const std::vector<std::string> lines = lowerLines(text);
    // Results follow the table's order, not the file's, and each parameter appears once at most.
    for (const Keys& k : ParameterKeys)
        if (std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return isValueLine(l, k.p); }))
            present.push_back(k.p);
    return present;
}

SoundingBoreholes ReadSoundingBoreholes(std::string_view text, SoundingParameter p) {
    SoundingBoreholes out;
    const std::vector<std::string> lines = lowerLines(text);
    double f = 1.0;
    std::size_t i = 0;
    while (i < lines.size() && !holds(lines[i], "sounding_number")) {
        // Only a line before the first "sounding_number" can set the unit; f then scales
        // coordinates and depths alike, so 1.5 km becomes 1500.
        if (holds(lines[i], "units") && holds(lines[i], "km")) f = 1000.0;
        ++i;
    }
    if (i == lines.size()) return out;
    if (!holds(lines[i], "title"))
        while (i < lines.size() && !holds(lines[i], "title")) ++i;
    ++i; // the first sounding's lines follow its title
    bool firstAccepted = true;
    for (;;) {
        // A fresh Sounding for each block keeps one without a position or thicknesses from
        // inheriting those of the block before.
        Sounding s;
        for (; i < lines.size() && !holds(lines[i], "title"); ++i) {
            const std::string& line = lines[i];
            if (holds(line, "_xyz")) {
                const arofdoubleM xy = ParseDoubles(line);
                // Both coordinates or none: a line short of numbers leaves the sounding unplaced.
                s.positioned = xy.size() >= 2;
                if (s.positioned) s.x = f * xy[0], s.y = f * xy[1];
            } else if (holds(line, "par_thick") && !holds(line, "range")) {
                s.thick = ParseDoubles(line);
            } else if (isValueLine(line, p)) {
                s.values = ParseDoubles(line);
            }
        }
        // Tested with >= because i can stand one past the end when no title line was found.
        const bool lastBlock = i >= lines.size();
        if (drawable(s, p)) {
            // append is settled by the first drawable sounding alone: if only the third of three
            // blocks is drawable it becomes true, but if the first is drawable as well it stays
            // false.
            if (firstAccepted) out.append = lastBlock;
            firstAccepted = false;
            out.holes.push_back(column(s, p, f));
        }
        if (lastBlock) break;
        ++i; // past the next title
    }
    return out;
}

} // namespace qv
