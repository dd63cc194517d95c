#include "import/ertlab_importer.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/text_data_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <map>

namespace qv {

namespace {

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// A data line has at least this many words; an electrode line at least 3.
constexpr std::size_t MinDataWords = 5;
constexpr std::size_t MinElectrodeWords = 3;

struct Electrode {
    double x = 0.0, y = 0.0, z = 0.0;
    std::string cable;
    int id = 0;
};

enum ElectrodeRole { Cable, Id, X, Y, Z, ElectrodeRoleCount };
/// Data roles: cable and number of A, B, M, N, then V/I.
enum DataRole { CableA, ElecA, CableB, ElecB, CableM, ElecM, CableN, ElecN, Resistance, DataRoleCount };

/// Columns of both blocks (0-based, -1 none) and how their lines are split.
struct Layout {
    std::array<int, ElectrodeRoleCount> electrode;
    std::array<int, DataRoleCount> data;
    bool declared = false; ///< from "#..._col=" lines; words are then separated by commas too

    Layout() {
        electrode.fill(-1);
        data.fill(-1);
    }
};

/// The words of a line: blanks and tabs separate them, and commas too in a declared layout.
void splitLine(std::string_view line, bool commas, arofstrM& out) {
    if (!commas) {
        RowWords(line, out);
    } else {
        std::string spaced(line);
        for (char& ch : spaced)
            if (ch == ',') ch = ' ';
        RowWords(spaced, out);
    }
}

/// The declarations "#elec_x_col= 3", "#data_a_cable_col= 2", "#data_res_col= 011" (columns
/// counted from 1; -1 for none).
void readDeclarations(const ImportLines& in, Layout& layout) {
    static const std::pair<const char*, ElectrodeRole> electrodeNames[] = {
        {"#elec_cable_col", Cable}, {"#elec_id_col", Id}, {"#elec_x_col", X}, {"#elec_y_col", Y}, {"#elec_z_col", Z}};
    static const std::pair<const char*, DataRole> dataNames[] = {
        {"#data_a_cable_col", CableA}, {"#data_a_elec_col", ElecA}, {"#data_b_cable_col", CableB},
        {"#data_b_elec_col", ElecB},   {"#data_m_cable_col", CableM}, {"#data_m_elec_col", ElecM},
        {"#data_n_cable_col", CableN}, {"#data_n_elec_col", ElecN},   {"#data_res_col", Resistance}};
    auto column = [](std::string_view l) {
        const std::size_t eq = l.find('=');
        if (eq == std::string_view::npos) return -2;
        const arofdoubleM n = ParseDoubles(l.substr(eq + 1), 0);
        int c = 0;
        if (n.size() != 1 || !roundToInt(n[0], c) || c < 1 || c > 1000) return -1;
        return c - 1;
    };
    for (std::string_view raw : in.lines) {
        if (raw.empty() || raw[0] != '#') continue;
        const std::string l = lowerAscii(raw);
        const std::string name = l.substr(0, l.find_first_of("= \t"));
        for (const auto& [word, role] : electrodeNames)
            if (name == word && column(l) >= -1) layout.electrode[role] = column(l), layout.declared = true;
        for (const auto& [word, role] : dataNames)
            if (name == word && column(l) >= -1) layout.data[role] = column(l), layout.declared = true;
    }
}

/// Roles from a header line of names, the last matching word winning.
void headerRoles(std::string_view line, const char* const* names, int count, int* roles) {
    std::string l = lowerAscii(line);
    for (char& ch : l)
        if (ch == '!') ch = ' ';
    const arofstrM words = SplitWords(l, 0);
    for (int i = 0; i < static_cast<int>(words.size()); ++i)
        for (int r = 0; r < count; ++r)
            if (!words[static_cast<std::size_t>(i)].empty() && has(words[static_cast<std::size_t>(i)], names[r])) roles[r] = i;
}

/// A line of remarks.
bool isRemark(std::string_view line) { return TrimBlanks(line).starts_with('!'); }

/// An electrode number: an optional sign and digits only.
bool readInteger(std::string_view text, int& out) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

ImportResult ImportErtlab(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;

    Layout layout;
    readDeclarations(in, layout);

    std::size_t k = 0;
    auto findLine = [&](std::string_view word) {
        while (k < in.size() && !has(lowerAscii(in.lines[k]), word)) ++k;
        return k < in.size();
    };
    if (!findLine("#elec_start")) return refuseImport(fileName, "it has no electrode block (#elec_start)");
    ++k;
    if (k >= in.size()) return refuseImport(fileName, "its electrode block is empty");
    if (!layout.declared) {
        static const char* const names[] = {"cable", "id", "x(m)", "y(m)", "z(m)"};
        headerRoles(in.lines[k], names, ElectrodeRoleCount, layout.electrode.data());
    }
    const auto& ec = layout.electrode;
    if (ec[X] < 0 && ec[Y] < 0)
        return refuseImport(fileName, "its electrode block has no coordinate column (x(m) or #elec_x_col)");
    ++k;

    std::vector<Electrode> electrodes;
    arofstrM words;
    for (; k < in.size(); ++k) {
        const std::string l = lowerAscii(in.lines[k]);
        if (has(l, "#elec_end")) break;
        if (isRemark(l)) continue;
        splitLine(l, layout.declared, words);
        if (words.size() < MinElectrodeWords) continue;
        auto word = [&](int column) -> const std::string* {
            return column >= 0 && column < static_cast<int>(words.size()) ? &words[static_cast<std::size_t>(column)] : nullptr;
        };
        Electrode e;
        if (const std::string* w = word(ec[Cable])) e.cable = *w;
        if (ec[Id] >= 0) {
            const std::string* w = word(ec[Id]);
            if (!w || !readInteger(*w, e.id))
                return refuseImport(fileName, "the electrode number \"" + (w ? *w : std::string()) + "\" on line " +
                                                  std::to_string(k + 1) + " is no whole number");
        }
        auto coordinate = [&](int column) {
            if (column < 0) return 0.0;
            const std::string* w = word(column);
            const double v = w ? readNumber(*w) : NoValue;
            return std::isfinite(v) ? v : NoValue;
        };
        e.x = coordinate(ec[X]);
        e.y = coordinate(ec[Y]);
        e.z = coordinate(ec[Z]);
        electrodes.push_back(std::move(e));
    }
    if (electrodes.empty()) return refuseImport(fileName, "its electrode block lists no electrode");
    // The first electrode of a cable and number is the one looked up.
    std::map<std::pair<std::string, int>, int> byName;
    for (std::size_t e = 0; e < electrodes.size(); ++e)
        byName.emplace(std::make_pair(electrodes[e].cable, electrodes[e].id), static_cast<int>(e));

    if (!findLine("#data_start")) return refuseImport(fileName, "it has no data block (#data_start)");
    ++k;
    if (!layout.declared && k < in.size()) {
        static const char* const names[] = {"cable_a", "elec_a", "cable_b", "elec_b", "cable_m",
                                            "elec_m",  "cable_n", "elec_n", "v/i(ohm)"};
        headerRoles(in.lines[k], names, DataRoleCount, layout.data.data());
    }
    const auto& dc = layout.data;
    if (dc[Resistance] < 0) return refuseImport(fileName, "its data block has no V/I column (v/i(ohm) or #data_res_col)");
    if (dc[ElecM] < 0 && dc[ElecN] < 0)
        return refuseImport(fileName, "its data block has no M or N electrode column (elec_m, elec_n)");

    struct Datum {
        std::array<int, 4> electrode; ///< positions in `electrodes`, -1 none
        double resistance;
    };
    std::vector<Datum> data;
    std::array<bool, 4> remote{};
    bool nonPositive = false;
    for (; k < in.size(); ++k) {
        const std::string l = lowerAscii(in.lines[k]);
        if (has(l, "#data_end")) break;
        if (isRemark(l)) continue;
        splitLine(l, layout.declared, words);
        if (words.size() < MinDataWords) continue;
        auto word = [&](int column) -> const std::string* {
            return column >= 0 && column < static_cast<int>(words.size()) ? &words[static_cast<std::size_t>(column)] : nullptr;
        };
        const std::string* v = word(dc[Resistance]);
        if (!v && k + 1 == in.size() && in.lastLineOpen())
            return refuseCutRow(fileName);
        const double resistance = v ? readNumber(*v) : NoValue;
        // A measurement the instrument could not take ("TX Resist. out of range") has no V/I.
        if (isNoValue(resistance) || !std::isfinite(resistance)) {
            ++r.skippedLines;
            continue;
        }
        Datum d{{-1, -1, -1, -1}, resistance};
        for (int role = 0; role < 4; ++role) {
            const int numberColumn = dc[2 * role + 1];
            if (numberColumn < 0) continue;
            const std::string* n = word(numberColumn);
            int id = 0;
            if (!n || !readInteger(*n, id))
                return refuseImport(fileName, "the electrode number \"" + (n ? *n : std::string()) + "\" on line " +
                                                  std::to_string(k + 1) + " is no whole number");
            const std::string* cableWord = word(dc[2 * role]);
            const std::string cable = cableWord ? *cableWord : std::string();
            const auto found = byName.find({cable, id});
            if (found == byName.end()) continue;
            d.electrode[static_cast<std::size_t>(role)] = found->second;
            if (has(cable, "out")) remote[static_cast<std::size_t>(role)] = true;
        }
        if (d.electrode[2] < 0 && d.electrode[3] < 0) {
            ++r.skippedLines; // no potential electrode in the electrode block
            continue;
        }
        if (resistance <= 0.0) nonPositive = true;
        data.push_back(d);
    }
    if (data.size() < static_cast<std::size_t>(MinImportRecords)) return refuseTooFewRecords(fileName);

    const bool absolute = !nonPositive || ui.askYesNo(ErtlabAbsoluteQuestion);
    ConvertedText out;
    static const char* const keywords[4] = {"c1x c1y c1z ", "c2x c2y c2z ", "p1x p1y p1z ", "p2x p2y p2z "};
    for (int role = 0; role < 4; ++role) {
        if (remote[static_cast<std::size_t>(role)]) out.raw("*");
        out.raw(keywords[role]);
    }
    out.word(absolute ? "res" : "sres");
    out.endLine();
    out.reserveRows(data.size(), 13);
    for (const Datum& d : data) {
        for (int e : d.electrode) {
            if (e < 0) {
                out.raw("* * * ");
                continue;
            }
            const Electrode& el = electrodes[static_cast<std::size_t>(e)];
            out.number(el.x);
            out.number(el.y);
            out.number(el.z);
        }
        out.number(absolute ? std::fabs(d.resistance) : d.resistance);
        out.endRecord();
    }
    return finishImport(std::move(r), out, fileName);
}

} // namespace qv
