/*
 * Writes designed measurements as survey rows under a column header. SyntheticSurveyText computes
 * positions from electrode indices, spacing and cable shift, while SequenceModelText looks them up
 * in each cable's electrodes. The text then goes to a chosen path through SaveSequenceModelFile or
 * into the work folder through WriteDesignedSurvey. Absent electrodes keep their columns as
 * asterisks, so every row matches its header.
 */
#include "survey/synthetic_survey.h"

#include "common/atomic_file.h"
#include "core/number_text.h"

#include <filesystem>

namespace qv {

std::string SyntheticSurveyText(const DesignerState& d, int lines, double lineSeparation) {
    std::string out = std::string(SyntheticSurveyHeader) + SequenceEol;
    for (int i = 0; i < lines; ++i)
        for (int p = 0; p <= d.shiftCount; ++p)
            for (const Quadrupole& q : d.quadrupoles) {
                out += std::to_string(i) + ' ';
                // At position 2 with a cable shift of 4 and a spacing of 5, electrode index 3 lies
                // at (2 x 4 + 3) x 5 = 55.
                for (int e = 0; e < 4; ++e)
                    out += q[e] >= 0 ? floatToTextExponent23((double(p) * d.cableShift + q[e]) * d.spacing) + ' '
                                     : std::string("* ");
                for (int e = 0; e < 4; ++e)
                    out += q[e] >= 0 ? floatToTextExponent23(i * lineSeparation) + ' ' : std::string("* ");
                out += "* *";
                out += SequenceEol;
            }
    return out;
}

std::string SequenceModelText(const SequencerDesign& design) {
    std::string out = std::string(SequencerSurveyHeader) + SequenceEol;
    for (const cable& c : design.Cables)
        for (const sequence& s : c.sequences)
            for (const measrec& m : s.measurements) {
                if (m.skip) continue;
                for (std::int32_t e : {m.a, m.b, m.m, m.n}) {
                    if (e < 0) {
                        // Three marks, one each for x, y and z, keep the row at twelve coordinates
                        // before the resistivity.
                        out += "* * * ";
                        continue;
                    }
                    const cableelectrode& el = c.electrodes[static_cast<std::size_t>(e)];
                    for (double v : {el.x, el.y, el.z}) out += floatToTextExponent23(v) + ' ';
                }
                out += "100 ";
                out += SequenceEol;
            }
    return out;
}

SequenceWriteResult SaveSequenceModelFile(const std::string& path, const SequencerDesign& design) {
    SequenceWriteResult result;
    // The returned flag is not needed for a single file, as `result` is handed back either way.
    WriteSequenceFile(path, SequenceModelText(design), result);
    return result;
}

SequenceWriteResult WriteDesignedSurvey(const std::string& workFolder, const std::string& text) {
    SequenceWriteResult result;
    const std::string path = (std::filesystem::path(workFolder) / DesignedSurveyFileName).string();
    std::string error;
    if (writeTextAtomically(path, text, &error)) {
        result.written.push_back(path);
        return result;
    }
    result.ok = false;
    result.error = "The designed survey cannot be written into the work folder " + workFolder + ": " +
                   writeErrorReason(error) + ".";
    return result;
}

} // namespace qv
