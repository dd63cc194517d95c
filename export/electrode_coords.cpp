#include "export/electrode_coords.h"

#include "common/atomic_file.h"
#include "common/no_value.h"
#include "core/electrode_spacing.h"
#include "core/geometric_factors.h"
#include "core/line_grouping.h"
#include "core/number_text.h"
#include "core/plotting_positions.h"
#include "core/survey_lines.h"
#include "import/data_row.h"
#include "meshui/model_setup.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Old positions within this distance (on each axis) name the same electrode.
constexpr double MatchTolerance = 0.01;
// Fewer elevations than this do not describe a surface.
constexpr std::size_t MinTopoRecords = 4;

bool matches(const CoordRecord& r, double x, double y) {
    return std::fabs(r.xo - x) < MatchTolerance && std::fabs(r.yo - y) < MatchTolerance;
}

const CoordRecord* firstMatch(const std::vector<CoordRecord>& records, double x, double y) {
    for (const CoordRecord& r : records)
        if (matches(r, x, y)) return &r;
    return nullptr;
}

/// The one layout of a record's line: blanks, tabs or commas between the fields.
RowLayout recordLayout() {
    RowLayout layout;
    for (const char* axis : {"xo", "yo", "xn", "yn", "z"}) layout.add(FieldRole::Coordinate, axis, "an electrode");
    layout.required = 4;
    layout.separators = {" \t,", true};
    layout.fieldsOf = "a record (xo yo xn yn and an optional z)";
    layout.leftOut = {" line", " lines", " is left out", " are left out", false};
    // A line left out leaves its electrode without a record, and the import refuses naming it; a
    // note written among the records ("# moved 2024 05 01") costs nothing.
    layout.placeless = RowLayout::Placeless::LeaveOutWord;
    return layout;
}

} // namespace

ElectrodeCoordRecords ReadElectrodeCoordRecords(std::string_view text) {
    ElectrodeCoordRecords out;
    DataRowReader reader(recordLayout());
    LineWalker lines(text);
    std::size_t number = 0;
    for (std::string_view line; lines.next(line);) {
        switch (reader.read(line, ++number)) {
        case RowVerdict::Refused: {
            std::string why = reader.refusal();
            why.front() = 'L';
            out.refusal = why + ".";
            out.records.clear();
            return out;
        }
        case RowVerdict::NoRow:
        case RowVerdict::LeftOut: continue;
        case RowVerdict::Read: break;
        }
        out.records.push_back({reader.value(0), reader.value(1), reader.value(2), reader.value(3), reader.value(4)});
    }
    out.notes = reader.notes().texts();
    return out;
}

std::string ElectrodeCoordsText(const SurveyState& survey) {
    std::string out = "xo yo xn yn z\r\n";
    for (const elec& e : survey.Electrodes) {
        for (double v : {e.x, e.y, e.x, e.y}) {
            appendExponent23(out, v);
            out += ' ';
        }
        out += "\r\n";
    }
    return out;
}

ModelWriteResult ExportElectrodeCoords(const std::string& fileName, const SurveyState& survey) {
    ModelWriteResult r;
    r.path = fileName;
    std::string error;
    r.written = writeTextAtomically(fileName, ElectrodeCoordsText(survey), &error);
    if (!r.written) r.message = "Cannot write " + fileName + ": " + error;
    return r;
}

bool ImportElectrodeCoords(std::string_view text, SurveyState& survey, MeshState& mesh, SurveyLineWindow& window,
                           SurveyUi& ui, std::string& message) {
    const ElectrodeCoordRecords read = ReadElectrodeCoordRecords(text);
    if (!read.refusal.empty()) {
        message = read.refusal;
        return false;
    }
    const std::vector<CoordRecord>& records = read.records;
    // A line left out may be the record an electrode wanted: the refusal names it.
    const auto withNotes = [&](std::string said) {
        for (const std::string& n : read.notes) said += "\n" + n;
        return said;
    };
    if (records.size() < survey.Electrodes.size()) {
        message = withNotes("Not enough records in file");
        return false;
    }
    std::vector<const CoordRecord*> moved;
    moved.reserve(survey.Electrodes.size());
    for (const elec& e : survey.Electrodes) {
        const CoordRecord* r = firstMatch(records, e.x, e.y);
        if (!r) {
            message = withNotes("Records in file doesnt match to electrodes");
            return false;
        }
        moved.push_back(r);
    }

    // New positions a hair apart would make the distances and factors overflow.
    std::vector<std::array<double, 3>> positions;
    for (std::size_t e = 0; e < survey.Electrodes.size(); ++e)
        positions.push_back({moved[e]->xn, moved[e]->yn, survey.Electrodes[e].depth});
    if (const auto pair = TooClosePoints(positions)) {
        message = "The records move electrodes to " + PointText(positions[pair->first]) + " and " +
                  PointText(positions[pair->second]) + ", closer than " + FloatToTextShortest(MinElectrodeSpacing) +
                  " m without coinciding";
        return false;
    }

    // The line window may be cancelled: the survey and mesh go back as they were then.
    SurveyState surveyBefore = survey;
    MeshState meshBefore = mesh;

    for (std::size_t e = 0; e < survey.Electrodes.size(); ++e) {
        survey.Electrodes[e].x = moved[e]->xn;
        survey.Electrodes[e].y = moved[e]->yn;
    }
    ararofdoubleM rows;
    for (const arofdoubleM& row : survey.LineGeometry) {
        if (row.size() < 2) continue;
        const CoordRecord* r = firstMatch(records, row[0], row[1]);
        if (!r) continue;
        rows.push_back(row);
        rows.back()[0] = r->xn;
        rows.back()[1] = r->yn;
    }
    survey.LineGeometry = std::move(rows);
    const auto withZ = static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [](const CoordRecord& r) { return r.hasZ(); }));
    if (withZ >= MinTopoRecords) {
        mesh.TopoPoints.clear();
        for (const CoordRecord& r : records)
            if (r.hasZ()) mesh.TopoPoints.push_back(float3d{r.xn, r.yn, -r.z, 0.0, 0});
    }
    for (datump& d : mesh.MeshElectrodes) {
        const CoordRecord* r = firstMatch(records, d.x, d.y);
        if (!r) continue;
        d.x = d.u = r->xn;
        d.y = d.v = r->yn;
        if (r->hasZ()) d.z = -r->z;
    }

    for (source& s : survey.Sources)
        for (datrec& d : s.data) d.pseudoDepth = NoValue;
    GroupDataIntoLines(survey);
    if (!BuildSurveyLines(survey, mesh, true, window, ui)) {
        survey = std::move(surveyBefore);
        mesh = std::move(meshBefore);
        message.clear();
        return false;
    }
    UpdateElectrodeElevations(survey, mesh);
    // The engine still holds the electrodes' old mesh nodes, whatever becomes of the mesh.
    survey.EngineNeedsFullInput = 1;
    processfielddata_3(survey);
    ComputeGeometricFactors(survey, false, ui);
    processfielddata_profiles(survey);
    // Every electrode found its record, but a line the user wrote was not read: say which.
    message.clear();
    for (const std::string& n : read.notes) message += (message.empty() ? "" : "\n") + n;
    return true;
}

} // namespace qv
