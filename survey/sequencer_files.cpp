/*
 * Turns each sequence of a design into instrument text and writes it to its own file.
 * SaveSequenceMae and SaveSequenceIris differ only in the extension and the text function they
 * hand to saveEach, which settles all names first and then writes cable by cable. Measurements
 * hold electrode indices; the text functions translate them to the numbers stored with the
 * electrodes, and a negative index to the format's code for an absent one.
 */
#include "survey/sequencer_files.h"

#include <functional>
#include <set>

namespace qv {

namespace {

using SequenceText = std::function<std::string(const cable&, const sequence&)>;

SequenceWriteResult saveEach(const std::string& chosenName, const SequencerDesign& design,
                             const std::string& extension, const SequenceText& text) {
    SequenceWriteResult result;
    const std::vector<std::string> names = SequencerFileNames(chosenName, design, extension);
    // Runs through `names` in step with the loops below, which must visit the sequences in the
    // same order as SequencerFileNames, or texts would land under the wrong names. The first
    // failed write ends the save, and nothing here removes the files written before it.
    std::size_t file = 0;
    for (const cable& c : design.Cables)
        for (const sequence& s : c.sequences)
            if (!WriteSequenceFile(names[file++], text(c, s), result)) return result;
    return result;
}

} // namespace

std::string SequenceNameForFile(const std::string& name) {
    std::string out;
    for (char ch : name) {
        // Spelt-out ranges keep the result independent of the locale. Dots and slashes are dropped
        // too: "a b/c.d" becomes "abcd".
        const bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                          ch == '+' || ch == '_' || ch == '-';
        if (keep) out += ch;
    }
    return out.empty() ? "sequence" : out;
}

std::vector<std::string> SequencerFileNames(const std::string& chosenName, const SequencerDesign& design,
                                            const std::string& extension) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (std::size_t c = 0; c < design.Cables.size(); ++c)
        for (const sequence& s : design.Cables[c].sequences) {
            const std::string stem = "_cbl" + std::to_string(c + 1) + "_" + SequenceNameForFile(s.name);
            std::string name = SequenceFileName(chosenName, stem, extension);
            // Each candidate is checked as well, since a sequence may itself be called "x_2": for
            // "x", "x_2", "x" on one cable the third finds both names taken and gets "_cbl1_x_3".
            for (int k = 2; taken.count(name); ++k)
                name = SequenceFileName(chosenName, stem + "_" + std::to_string(k), extension);
            taken.insert(name);
            names.push_back(name);
        }
    return names;
}

std::string SequenceMaeText(const cable& c, const sequence& s) {
    auto number = [&](std::int32_t e, const char* absent) {
        // Only the negative case is caught here; any other index must lie inside the cable's
        // electrode list.
        return e < 0 ? std::string(absent) : std::to_string(c.electrodes[static_cast<std::size_t>(e)].number);
    };
    std::string out;
    for (const measrec& m : s.measurements) {
        if (m.skip) continue;
        out += number(m.a, "1000") + ";" + number(m.b, "-1000") + ";" + number(m.m, "1000") + ";" +
               number(m.n, "1000") + SequenceEol;
    }
    return out;
}

std::string SequenceIrisText(const cable& c, const sequence& s) {
    std::string out = std::string("# X Y Z") + SequenceEol;
    for (const cableelectrode& e : c.electrodes)
        out += std::to_string(e.number) + " " + WholeOrSmallText(e.x) + " " + WholeOrSmallText(e.y) + " " +
               WholeOrSmallText(e.z) + SequenceEol;
    out += std::string("# A B M N") + SequenceEol;
    auto number = [&](std::int32_t e) {
        return e < 0 ? std::string("0") : std::to_string(c.electrodes[static_cast<std::size_t>(e)].number);
    };
    for (std::size_t i = 0; i < s.measurements.size(); ++i) {
        const measrec& m = s.measurements[i];
        if (m.skip) continue;
        out += std::to_string(i + 1) + " " + number(m.a) + " " + number(m.b) + " " + number(m.m) + " " +
               number(m.n) + SequenceEol;
    }
    return out;
}

SequenceWriteResult SaveSequenceMae(const std::string& chosenName, const SequencerDesign& design) {
    return saveEach(chosenName, design, ".sem", SequenceMaeText);
}

SequenceWriteResult SaveSequenceIris(const std::string& chosenName, const SequencerDesign& design) {
    return saveEach(chosenName, design, ".swi", SequenceIrisText);
}

} // namespace qv
