#include "export/line_export.h"

#include "core/number_text.h"
#include "export/surfer_export.h"

#include <cmath>
#include <filesystem>

namespace qv {

namespace {

void position(std::string& out, const SurveyState& s, std::int32_t electrode) {
    // A remote electrode is at infinity, as an absent one: the reader takes "*" for both.
    if (electrode < 0 || static_cast<std::size_t>(electrode) >= s.Electrodes.size() ||
        s.Electrodes[static_cast<std::size_t>(electrode)].remote == RemoteInfinite) {
        out += "* ";
        return;
    }
    appendExponent23(out, s.Electrodes[static_cast<std::size_t>(electrode)].linePos);
    out += ' ';
}

} // namespace

std::string LineW2dText(const SurveyState& survey, const LineExportChoice& c) {
    std::string out = survey.SignedDataAllowed ? "c1 c2 p1 p2 sres weight " : "c1 c2 p1 p2 res weight ";
    if (c.ipPresent) out += "eta_a ";
    out += "\r\n";
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            if (d.line != c.lineId) continue;
            for (std::int32_t e : {src.a, src.b, d.m, d.n}) position(out, survey, e);
            const double r = c.observed ? d.obsRes : d.calcRes;
            out += FloatToTextDigits(survey.SignedDataAllowed ? r : std::fabs(r), 1, 1) + ' ';
            appendExponent23(out, d.weight);
            out += ' ';
            if (c.ipPresent) out += FloatToTextDigits(c.observed ? d.obsIp : d.calcIp, 1, 1) + ' ';
            out += "\r\n";
        }
    return out;
}

ModelWriteResult ExportLineToW2d(const std::string& fileName, const SurveyState& survey, const LineExportChoice& choice) {
    ModelWriteResult r;
    r.path = std::filesystem::path(fileName).replace_extension(".w2d").string();
    r.written = WriteExportFile(r.path, LineW2dText(survey, choice), r.message);
    return r;
}

} // namespace qv
