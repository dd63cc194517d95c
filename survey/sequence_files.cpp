/*
 * Formats quadrupole lists as sequence text for several instruments and writes them to disk. The
 * Save functions pass their extension, companion suffix and two text functions to
 * saveWithCompanion, which writes the main file and, for a roll-along design, a second file with
 * just the new measurements. The forms differ in numbering base, separators and the number that
 * stands for an absent electrode. One SequenceWriteResult collects the outcome of both writes, and
 * a failed main file means that no companion is attempted.
 */
#include "survey/sequence_files.h"

#include "common/atomic_file.h"
#include "core/number_text.h"

#include <cmath>
#include <filesystem>
#include <functional>

namespace qv {

namespace {

constexpr const char* SyscalHeader = "#  A   B   M   N";

std::string number(int v) { return std::to_string(v); }

/// The 0-based index of an electrode, -1 when absent.
int indexOf(double x) { return x >= 0 ? static_cast<int>(roundHalfEven(x)) : -1; }

/// The header and one numbered line per quadrupole: k A B M N with `electrode` numbers.
std::string numberedText(const std::vector<Quadrupole>& list, const std::function<int(double)>& electrode) {
    std::string out = std::string(SyscalHeader) + SequenceEol;
    int row = 1;
    for (const Quadrupole& q : list) {
        out += number(row++);
        // The loop stops after A, B, M, N; the level and cell indices at the end of a quadrupole
        // do not go into the file.
        for (int e = 0; e < 4; ++e) out += ' ' + number(electrode(q[e]));
        out += SequenceEol;
    }
    return out;
}

using ListText = std::function<std::string(const std::vector<Quadrupole>&)>;

/// The main file ("1") from the whole list and, when the design rolls along, the companion from
/// the quadrupoles that no earlier position measured.
SequenceWriteResult saveWithCompanion(const std::string& chosenName, const DesignerState& design,
                                      const std::string& extension, const std::string& companionSuffix,
                                      const ListText& mainText, const ListText& companionText) {
    SequenceWriteResult result;
    if (!WriteSequenceFile(SequenceFileName(chosenName, "1", extension), mainText(design.quadrupoles), result))
        return result;
    // One companion serves all later positions, since its electrode numbers count along the cable
    // and not along the line. If it fails, ok turns false while written still names the main file.
    if (design.shiftCount >= 1)
        WriteSequenceFile(SequenceFileName(chosenName, companionSuffix, extension),
                          companionText(CompanionQuadrupoles(design.quadrupoles, design.cableShift)), result);
    return result;
}

} // namespace

std::string SequenceFileName(const std::string& chosenName, const std::string& suffix, const std::string& extension) {
    // stem() takes off the last extension only: "a.b.txt" with suffix "1" and ".txt" becomes
    // "a.b1.txt".
    const std::filesystem::path chosen(chosenName);
    return (chosen.parent_path() / (chosen.stem().string() + suffix + extension)).string();
}

bool WriteSequenceFile(const std::string& path, const std::string& text, SequenceWriteResult& result) {
    std::string reason;
    if (!writeFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end()), &reason)) {
        result.ok = false;
        result.error = "The file " + path + " cannot be written (" + reason + ")";
        return false;
    }
    result.written.push_back(path);
    return true;
}

int MaeElectrodeNumber(double x) { return x >= 0 ? static_cast<int>(roundHalfEven(x)) + 1 : -1000; }

int MultimaxElectrodeNumber(double x) { return x >= 0 ? static_cast<int>(roundHalfEven(x)) : 255; }

std::string SyscalText(const std::vector<Quadrupole>& list) { return numberedText(list, indexOf); }

std::string MultimaxText(const std::vector<Quadrupole>& list) {
    std::string out;
    for (const Quadrupole& q : list) {
        for (int e = 0; e < 4; ++e) {
            // The blank goes before every number but the first, so a line has none at its end.
            if (e) out += ' ';
            out += number(MultimaxElectrodeNumber(q[e]));
        }
        out += SequenceEol;
    }
    return out;
}

std::string MultimaxCompanionText(const std::vector<Quadrupole>& list) {
    return numberedText(list, MultimaxElectrodeNumber);
}

std::string MaeRollLine(const Quadrupole& q) {
    auto n = [&](int e) { return number(MaeElectrodeNumber(q[e])); };
    // The absent B moves to the front instead of keeping its second place: A 0, M 3, N 4 give
    // "-1000;1;4;5".
    if (q[quad::B] < 0) return "-1000;" + n(quad::A) + ";" + n(quad::M) + ";" + n(quad::N);
    return n(quad::A) + ";" + n(quad::B) + ";" + n(quad::M) + ";" + n(quad::N);
}

std::string MaeRowLine(int row, const Quadrupole& q) {
    // Formats one electrode pair. Whichever of the two is absent, its marker comes first and the
    // present one second, so at least one must be present. Row 2 with A 0, no B, M 3 and N 4
    // becomes "2;-1000;1;4;5".
    auto pair = [&](int first, int second, const char* absent, const char* separator) {
        const double a = q[first], b = q[second];
        if (a >= 0 && b >= 0) return number(MaeElectrodeNumber(a)) + ";" + number(MaeElectrodeNumber(b)) + separator;
        return std::string(absent) + ";" + number(MaeElectrodeNumber(a >= 0 ? a : b)) + separator;
    };
    return number(row) + ";" + pair(quad::A, quad::B, "-1000", ";") + pair(quad::M, quad::N, "1000", "");
}

std::string MaeRollText(const std::vector<Quadrupole>& list) {
    std::string out;
    for (const Quadrupole& q : list) out += MaeRollLine(q) + SequenceEol;
    return out;
}

std::string MaeText(const std::vector<Quadrupole>& list) {
    std::string out;
    // The rows of this form are numbered from 2, as the instrument files made by it always were.
    int row = 2;
    for (const Quadrupole& q : list) out += MaeRowLine(row++, q) + SequenceEol;
    return out;
}

SequenceWriteResult SaveSyscal(const std::string& chosenName, const DesignerState& design) {
    return saveWithCompanion(chosenName, design, ".txt", "2_n", SyscalText, SyscalText);
}

SequenceWriteResult SaveMultimax(const std::string& chosenName, const DesignerState& design) {
    return saveWithCompanion(chosenName, design, ".txt", "2_n", MultimaxText, MultimaxCompanionText);
}

SequenceWriteResult SaveMaeRoll(const std::string& chosenName, const DesignerState& design) {
    // The longer suffix keeps this companion apart from the one SaveMae writes with the same
    // extension.
    return saveWithCompanion(chosenName, design, ".sem", "2_n_roll", MaeRollText, MaeRollText);
}

SequenceWriteResult SaveMae(const std::string& chosenName, const DesignerState& design) {
    return saveWithCompanion(chosenName, design, ".sem", "2_n", MaeText, MaeText);
}

} // namespace qv
