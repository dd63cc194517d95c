#include "import/text_data_writer.h"

#include "common/atomic_file.h"
#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv {

namespace {

constexpr const char* Eol = "\r\n";

/// A text number, then one blank: the shortest text that reads back as exactly `v` ("*" for no
/// value), so a saved survey reopens with the values it was saved from, down to the last bit.
void addNumber(std::string& out, double v) {
    out += FloatToTextShortest(v);
    out += ' ';
}

/// A real: the 23-character exponent form, then one blank.
void addReal(std::string& out, double v) {
    out += floatToTextExponent23(v);
    out += ' ';
}

void addStar(std::string& out) { out += "* "; }

double valueToWrite(double v, bool signedData) { return signedData || isNoValue(v) ? v : std::abs(v); }

const char* channelWord(std::int32_t kind) {
    if (kind == ChannelApparentResistivity) return "ro_a";
    if (kind == ChannelResistance) return "res";
    // Every further kind is an IP kind; writing a word for it keeps the columns in step.
    return "ipi";
}

} // namespace

std::string textDataFileName(const std::string& fileName) {
    return std::filesystem::path(fileName).replace_extension(".w3d").string();
}

std::string formatTextData(const SurveyState& survey, const MeshState& mesh, const ModelState& model,
                           bool observed) {
    const bool signedData = survey.SignedDataAllowed;
    const bool ip = model.ParamPresent[ParamIp] != 0;
    const bool channelLine = survey.Channels.size() >= 2 && observed;
    // The reader turns the z of a water survey's electrodes downward; writing them turned back
    // lets the file read back to the same depths (0 - z keeps a surface electrode at +0).
    const bool water = survey.WaterParams.size() >= 3;
    std::string out;

    if (channelLine) {
        out += "time_#chann ";
        for (const timelapsrec& ch : survey.Channels) addNumber(out, ch.value);
        out += Eol;
        // Widths only where the windows have them: a survey of window centres is written as before.
        if (std::any_of(survey.Channels.begin(), survey.Channels.end(), [](const timelapsrec& ch) { return ch.width > 0.0; })) {
            out += "#chan_width ";
            for (const timelapsrec& ch : survey.Channels) addNumber(out, ch.width);
            out += Eol;
        }
    }
    out += "prof c1x c2x p1x p2x c1y c2y p1y p2y c1z c2z p1z p2z weight ";
    out += signedData ? "sres " : "res ";
    if (ip) out += "weightip eta_a ";
    if (channelLine)
        for (std::size_t n = 0; n < survey.Channels.size(); ++n) {
            out += channelWord(survey.Channels[n].kind);
            out += std::to_string(n + 1);
            out += ' ';
        }
    out += Eol;

    auto electrode = [&survey](std::int32_t index) -> const elec* {
        if (index < 0 || index >= static_cast<std::int32_t>(survey.Electrodes.size())) return nullptr;
        return &survey.Electrodes[index];
    };
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            // Every reading, one without a value too ("*"): the observed and the calculated save
            // pair line by line, and the observed one reopens as the survey it was saved from.
            if (d.line == static_cast<std::int32_t>(NoValue))
                out += "* ";
            else
                out += std::to_string(d.line) + ' ';
            const std::array<const elec*, 4> e{electrode(src.a), electrode(src.b), electrode(d.m), electrode(d.n)};
            for (const elec* p : e) p ? addNumber(out, p->x) : addStar(out);
            for (const elec* p : e) p ? addNumber(out, p->y) : addStar(out);
            for (const elec* p : e) p ? addNumber(out, water ? 0.0 - p->depth : p->depth) : addStar(out);
            if (observed) {
                addReal(out, d.weight);
                addNumber(out, valueToWrite(d.obsRes, signedData));
                if (ip) {
                    addReal(out, d.weightIp);
                    addNumber(out, d.obsIp);
                }
            } else {
                out += "1 ";
                addNumber(out, valueToWrite(d.calcRes, signedData));
                if (ip) {
                    out += "1 ";
                    addNumber(out, d.calcIp);
                }
            }
            if (channelLine)
                for (std::size_t k = 0; k < survey.Channels.size(); ++k)
                    addNumber(out, k < d.chObs.size() ? d.chObs[k] : NoValue);
            out += Eol;
        }

    for (const float3d& p : survey.ExternalCoords) {
        out += "*** ";
        addReal(out, p.x);
        addReal(out, p.y);
        out += Eol;
    }
    if (survey.WaterParams.size() >= 3) {
        // The water level is kept as a depth; the file holds it as an elevation.
        out += "topow";
        for (std::size_t k = 0; k < survey.WaterParams.size(); ++k) {
            out += ' ';
            out += FloatToTextShortest(k == 0 ? 0.0 - survey.WaterParams[k] : survey.WaterParams[k]);
        }
    } else {
        out += "topo";
    }
    out += Eol;
    for (const float3d& p : mesh.TopoPoints) {
        addReal(out, p.x);
        addReal(out, p.y);
        addReal(out, -p.z);
        out += Eol;
    }
    return out;
}

bool WriteTextData(const std::string& fileName, bool observed, const SurveyState& survey, const MeshState& mesh,
                   const ModelState& model, std::string* error) {
    const std::string text = formatTextData(survey, mesh, model, observed);
    return writeFileAtomically(textDataFileName(fileName), std::vector<std::uint8_t>(text.begin(), text.end()),
                               error);
}

} // namespace qv
