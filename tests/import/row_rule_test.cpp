// Guards every reader against a row that does not fit it being read by position, and against a
// field that is no number being read as a number or passed over without a word. A table made of
// the readers, the fields of one data row of a fixture of each, thirteen spellings of a field and
// six shapes of a row: the survey read through the program's own road (the importer, its converted
// text, the text data reader) equals the unchanged file's, or differs only in that field's own
// value read as the number the spelling is, or lacks that reading, or the file is refused; a note
// or the refusal names the line. A neighbouring field's value never lands in another place.
//
// A reader joins the table with one entry: its fixture row and the fields it reads, each with its
// role and the slots of the survey's rows its value reaches.
#include "import/data_row.h"
#include "meshui/topography.h"
#include "tests/import/reader_calls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

namespace qv::row_rule {
namespace {

using Bytes = std::vector<std::uint8_t>;

/// What a reader made of a file, as the user gets it: refused with a message, or the survey's raw
/// rows (for the topography reader, its points as rows x, y, z) and the notes of the open.
struct Outcome {
    bool refused = false;
    std::string message;
    std::vector<std::string> notes;
    std::vector<arofdoubleM> rows;
};
using Read = std::function<Outcome(const std::string& text, const std::string& path)>;

/// The converted text of an importer read as the open reads it: its notes, then the survey the text
/// data reader makes of it (whose own notes speak of the converted file, not of the user's).
Outcome throughTextReader(const ImportResult& r) {
    Outcome o;
    if (!r.converted()) {
        o.refused = true;
        o.message = r.error;
        return o;
    }
    o.notes = r.notes;
    const test::ReadBack back = test::readBack(r.text, "tmp.w3d", true);
    if (!back.read.ok) {
        o.refused = true;
        o.message = back.read.error;
        return o;
    }
    for (std::size_t k = 0; k < back.survey.RawRows.size(); ++k) o.rows.push_back(back.row(k));
    return o;
}

Bytes bytes(const std::string& text) { return {text.begin(), text.end()}; }

/// A text data file as the open reads it: the survey's raw rows, or (`topography`) the points of
/// the topography it ends in as rows x, y, z.
Outcome readText(const std::string& text, const std::string& path, bool topography) {
    const test::ReadBack back = test::readBack(text, std::filesystem::path(path).filename().string(), false);
    Outcome o;
    o.refused = !back.read.ok;
    o.message = back.read.error;
    o.notes = back.read.notes;
    if (topography)
        for (const float3d& p : back.mesh.TopoPoints) o.rows.push_back({p.x, p.y, p.z});
    else
        for (std::size_t k = 0; k < back.survey.RawRows.size(); ++k) o.rows.push_back(back.row(k));
    return o;
}
Outcome textReader(const std::string& text, const std::string& path) { return readText(text, path, false); }
Outcome textTopography(const std::string& text, const std::string& path) { return readText(text, path, true); }

/// "Import topography" of the mesh window.
Outcome topography(const std::string& text, const std::string& path) {
    namespace fs = std::filesystem;
    static int call = 0;
    const fs::path file = fs::temp_directory_path() / ("qv_row_rule_" + std::to_string(::getpid()) + "_" +
                                                       std::to_string(++call) + "_" + fs::path(path).filename().string());
    std::ofstream(file, std::ios::binary) << text;
    aroffloat3dM points;
    Outcome o;
    o.refused = !ReadTopographyFile(file.string(), points, o.message, &o.notes);
    fs::remove(file);
    for (const float3d& p : points) o.rows.push_back({p.x, p.y, p.z});
    return o;
}

template <ImportResult (*Import)(const Bytes&, const std::string&)>
Outcome imported(const std::string& text, const std::string& path) {
    return throughTextReader(Import(bytes(text), path));
}

/// The topography of a 2-D line an importer converts, as the open reads it: its points as rows x,
/// y, z.
template <ImportResult (*Import)(const Bytes&, const std::string&)>
Outcome importedTopography(const std::string& text, const std::string& path) {
    const ImportResult r = Import(bytes(text), path);
    Outcome o;
    o.refused = !r.converted();
    o.message = r.error;
    o.notes = r.notes;
    if (o.refused) return o;
    const test::ReadBack back = test::readBack(r.text, "tmp.w2d", false);
    for (const float3d& p : back.mesh.TopoPoints) o.rows.push_back({p.x, p.y, p.z});
    return o;
}

/// A field of the row and what it reaches.
struct FieldUse {
    std::size_t field; ///< its place in the row, from 0
    FieldRole role;
    /// The slots of the survey's row its value reaches; the first holds the field's number times
    /// `scale` (NaN: a value made of it and other fields).
    std::vector<int> slots;
    double scale = 1.0;
};

/// A reader's entry in the table.
struct Reader {
    const char* name;
    const char* file; ///< a fixture, or "real:" a file below ../shared/realdata
    std::size_t line; ///< the data row damaged, counted from 1
    /// As test::Place says: each character parts two fields (empty fields kept); with a blank among
    /// them, runs of blanks, tabs and the others part them.
    const char* separators;
    Read read;
    std::vector<FieldUse> fields;
};

constexpr double Derived = std::numeric_limits<double>::quiet_NaN();
constexpr int X(int electrodeSlot) { return electrodeSlot + rawcol::X; }

const std::vector<Reader>& readers() {
    using enum FieldRole;
    static const std::vector<Reader> table = {
        {"text data reader", "text_fields.w3d", 3, " ", textReader,
         {{0, Coordinate, {X(rawcol::A)}},
          {1, Coordinate, {X(rawcol::B)}},
          {2, Coordinate, {X(rawcol::M)}},
          {3, Coordinate, {X(rawcol::N)}},
          {4, Weight, {rawcol::Weight}},
          {5, Reading, {rawcol::Res}},
          {6, IpValue, {rawcol::Ip}}}},
        {"text data reader, topography", "text_topography.w3d", 6, " ", textTopography,
         {{0, Coordinate, {0}}, {1, Coordinate, {1}}, {2, Coordinate, {2}}}},
        {"Import topography", "topo_points.txt", 2, " ", topography,
         {{0, Coordinate, {0}}, {1, Coordinate, {1}}, {2, Coordinate, {2}, -1.0}}},
        // Columns C1x, C2x, P1x, P2x and res.
        {"table import of text", "table_signed.txt", 2, " ", imported<test::readers::table>,
         {{0, Coordinate, {X(rawcol::A)}},
          {1, Coordinate, {X(rawcol::B)}},
          {2, Coordinate, {X(rawcol::M)}},
          {3, Coordinate, {X(rawcol::N)}},
          {4, Reading, {rawcol::Res}}}},
        // x and z of the four electrodes (a land survey's heights become its topography), ro_a and
        // three IP windows in mV/V (the first is the reading's chargeability as well).
        {"table import of a spreadsheet .csv", "sheets/table.csv", 2, ",", imported<test::readers::tableCsv>,
         {{0, Coordinate, {X(rawcol::A)}},
          {1, Coordinate, {X(rawcol::B)}},
          {2, Coordinate, {X(rawcol::M)}},
          {3, Coordinate, {X(rawcol::N)}},
          {4, Coordinate, {}},
          {7, Coordinate, {}},
          {8, Reading, {rawcol::Roa}},
          {9, IpValue, {rawcol::Channel0, rawcol::Ip}, 0.1},
          {11, IpValue, {rawcol::Channel0 + 4}, 0.1}}},
        // The resistance is the potential over the current, the weight made of it and the
        // deviation; the chargeability and the windows in mV/V.
        {"Syscal .csv", "syscal_windows.csv", 3, ",", imported<test::readers::syscal>,
         {{1, Coordinate, {X(rawcol::A)}},
          {2, Coordinate, {X(rawcol::B)}},
          {3, Coordinate, {X(rawcol::M)}},
          {4, Coordinate, {X(rawcol::N)}},
          {6, Error, {rawcol::Weight}, Derived},
          {7, IpValue, {rawcol::Ip}, 0.1},
          {8, Voltage, {rawcol::Res, rawcol::Weight}, Derived},
          {9, Current, {rawcol::Res, rawcol::Weight}, Derived},
          {14, IpValue, {rawcol::Channel0}, 0.1}}},
        {"Syscal .txt parted by tabs", "real:syscal/syscalpro_txt_data_nor.txt", 3, "\t", imported<test::readers::syscal>,
         {{1, Coordinate, {X(rawcol::A)}},
          {4, Coordinate, {X(rawcol::N)}},
          {6, Error, {rawcol::Weight}, Derived},
          {7, IpValue, {rawcol::Ip}, 0.1},
          {9, Voltage, {rawcol::Res, rawcol::Weight}, Derived},
          {10, Current, {rawcol::Res, rawcol::Weight}, Derived}}},
        {"Syscal .txt parted by blanks", "syscal_blank_fields.txt", 2, " ", imported<test::readers::syscal>,
         {{0, Coordinate, {X(rawcol::A)}},
          {3, Coordinate, {X(rawcol::N)}},
          {5, Error, {rawcol::Weight}, Derived},
          {6, IpValue, {rawcol::Ip}, 0.1},
          {8, Voltage, {rawcol::Res, rawcol::Weight}, Derived},
          {9, Current, {rawcol::Res, rawcol::Weight}, Derived}}},
        // The position, spacing and factor n place the electrodes (C2 at the file's remote place).
        {"Res2dinv pole-dipole", "res2dinv_pole_dipole.dat", 9, ", ", imported<test::readers::res2dinv>,
         {{0, Coordinate, {X(rawcol::A), X(rawcol::M), X(rawcol::N)}, Derived},
          {1, Coordinate, {X(rawcol::A), X(rawcol::M), X(rawcol::N)}, Derived},
          {2, Coordinate, {X(rawcol::A), X(rawcol::M), X(rawcol::N)}, Derived},
          {3, Reading, {rawcol::Roa}}}},
        {"Res2dinv dipole-dipole", "real:res2dinv_2d/res2dinv-dd.dat", 8, " ", imported<test::readers::res2dinv>,
         {{0, Coordinate, {X(rawcol::A), X(rawcol::B), X(rawcol::M), X(rawcol::N)}, Derived},
          {2, Coordinate, {X(rawcol::A), X(rawcol::B), X(rawcol::M), X(rawcol::N)}, Derived},
          {3, Reading, {rawcol::Roa}}}},
        {"Res2dinv with error estimates", "real:res2dinv_2d/res2dinv-forward-error.dat", 11, " ",
         imported<test::readers::res2dinv>,
         {{1, Coordinate, {X(rawcol::A), X(rawcol::B), X(rawcol::M), X(rawcol::N)}, Derived},
          {3, Reading, {rawcol::Roa, rawcol::Weight}, Derived},
          {4, Error, {rawcol::Weight}, Derived}}},
        // The number of electrodes, x and z of each (the heights become the topography), the
        // apparent resistivity and four IP windows in mV/V.
        {"Res2dinv general array with IP windows", "res2dinv_multiwindow.dat", 13, " ", imported<test::readers::res2dinv>,
         {{0, Electrode, {}},
          {1, Coordinate, {X(rawcol::A)}},
          {2, Coordinate, {}},
          {7, Coordinate, {X(rawcol::N)}},
          {9, Reading, {rawcol::Roa}},
          {10, IpValue, {rawcol::Channel0, rawcol::Ip}, 0.1},
          {13, IpValue, {rawcol::Channel0 + 6}, 0.1}}},
        // A point of the topography list: x (moved where the file says the first electrode
        // stands, at its second point) and elevation.
        {"Res2dinv topography list", "res2dinv_pole_dipole.dat", 21, ", ", importedTopography<test::readers::res2dinv>,
         {{0, Coordinate, {0}, Derived}, {1, Coordinate, {2}}}},
        // A general array: the number of electrodes, then x and y of each, the resistance with its
        // error in per cent (the weight), the phase in mrad (-100 tan of it in thousandths) and its
        // error. A line of four electrodes among the lines the data are found by; three and two
        // after them.
        {"Res3dinv general array of four electrodes", "res3dinv_general.dat", 20, " ", imported<test::readers::res3dinv>,
         {{0, Electrode, {}},
          {1, Coordinate, {X(rawcol::A)}},
          {4, Coordinate, {rawcol::B + rawcol::Y}},
          {8, Coordinate, {rawcol::N + rawcol::Y}},
          {9, Reading, {rawcol::Res, rawcol::Weight}, Derived},
          {10, Error, {rawcol::Weight}, Derived},
          {11, IpValue, {rawcol::Ip, rawcol::WeightIp}, Derived},
          {12, Error, {rawcol::WeightIp}, Derived}}},
        {"Res3dinv general array of three electrodes", "res3dinv_general.dat", 32, " ", imported<test::readers::res3dinv>,
         {{0, Electrode, {}},
          {5, Coordinate, {X(rawcol::N)}},
          {7, Reading, {rawcol::Res, rawcol::Weight}, Derived},
          {9, IpValue, {rawcol::Ip, rawcol::WeightIp}, Derived}}},
        {"Res3dinv general array of two electrodes", "res3dinv_general.dat", 31, " ", imported<test::readers::res3dinv>,
         {{0, Electrode, {}},
          {4, Coordinate, {rawcol::M + rawcol::Y}},
          {5, Reading, {rawcol::Res, rawcol::Weight}, Derived},
          {6, Error, {rawcol::Weight}, Derived}}},
        // Boreholes: x, y and z of each electrode (z a depth whatever its sign), the resistance and a
        // metal factor (times the resistance over 10,000).
        {"Res3dinv boreholes", "res3dinv_borehole.dat", 30, " ", imported<test::readers::res3dinv>,
         {{0, Electrode, {}},
          {3, Coordinate, {rawcol::A + rawcol::Depth}, Derived},
          {4, Coordinate, {X(rawcol::M)}},
          {7, Reading, {rawcol::Res, rawcol::Ip}, Derived},
          {8, IpValue, {rawcol::Ip}, Derived}}},
        // A dipole-dipole line among the lines the data are found by: x and y of the four
        // electrodes, the apparent resistivity and a chargeability in mV/V.
        {"Res3dinv dipole-dipole", "res3dinv_grid_topography.dat", 20, " ", imported<test::readers::res3dinv>,
         {{0, Coordinate, {X(rawcol::A)}},
          {3, Coordinate, {rawcol::B + rawcol::Y}},
          {7, Coordinate, {rawcol::N + rawcol::Y}},
          {8, Reading, {rawcol::Roa}},
          {9, IpValue, {rawcol::Ip}, 0.1}}},
        // A cable and electrode number name each electrode in the electrode block (A's x, y and
        // z); V/I, and the IP windows in ohms, over V/I, times the IP scale, in per cent.
        {"ERTLab", "real:ertlab_data/DAS-1_3D_IPDC.data", 199, " ,", imported<test::readers::ertlab>,
         {{1, Other, {X(rawcol::A), rawcol::A + rawcol::Y, rawcol::A + rawcol::Depth}, Derived},
          {2, Electrode, {X(rawcol::A), rawcol::A + rawcol::Y, rawcol::A + rawcol::Depth}, Derived},
          {8, Electrode, {X(rawcol::N), rawcol::N + rawcol::Y, rawcol::N + rawcol::Depth}, Derived},
          {9, Reading, {rawcol::Res, rawcol::Ip, rawcol::Channel0, rawcol::Channel0 + 2, rawcol::Channel0 + 4}, Derived},
          {13, IpValue, {rawcol::Channel0, rawcol::Ip}, Derived},
          {17, IpValue, {rawcol::Channel0 + 4}, Derived}}},
        // The electrode numbers find the electrodes of the list; U over I is the resistance, the
        // weight made of U and dU in per cent, the chargeability 2.5 times the phase in degrees.
        {"LGM", "real:lgm_tx0/Lippmann_1.tx0", 640, " ", imported<test::readers::lgm>,
         {{1, Electrode, {X(rawcol::A), rawcol::A + rawcol::Y, rawcol::A + rawcol::Depth, rawcol::A + rawcol::RemoteMark}, Derived},
          {5, Current, {rawcol::Res}, Derived},
          {6, Voltage, {rawcol::Res, rawcol::Weight}, Derived},
          {7, Error, {rawcol::Weight}, Derived},
          {11, IpValue, {rawcol::Ip}, 2.5 * 0.18 / std::numbers::pi}}},
        // Electrode numbers times the spacings (10 m along x, 0.5 m along y): "A" and "B" give x and
        // y of their electrode. The resistance is V over I, its weight made of V and the deviation;
        // the IP windows in per cent.
        {"GF Instruments, V and I", "gf_survey.3dm", 6, " ", imported<test::readers::gf>,
         {{0, Coordinate, {X(rawcol::A), rawcol::A + rawcol::Y}, 10.0},
          {1, Coordinate, {X(rawcol::B), rawcol::B + rawcol::Y}, 10.0},
          {2, Coordinate, {X(rawcol::M)}, 10.0},
          {3, Coordinate, {X(rawcol::N)}, 10.0},
          {5, Voltage, {rawcol::Res, rawcol::Weight}, Derived},
          {6, Current, {rawcol::Res}, Derived},
          {9, Error, {rawcol::Weight}, Derived},
          {10, IpValue, {rawcol::Channel0, rawcol::Ip}},
          {12, IpValue, {rawcol::Channel0 + 4}}}},
        // "inf": the instrument's current electrode at infinity; a number puts it in its place.
        {"GF Instruments, a current electrode at infinity", "gf_survey.3dm", 7, " ", imported<test::readers::gf>,
         {{0, Coordinate, {X(rawcol::A), rawcol::A + rawcol::Y, rawcol::A + rawcol::RemoteMark}, 10.0},
          {1, Coordinate, {X(rawcol::B), rawcol::B + rawcol::Y}, 10.0},
          {5, Voltage, {rawcol::Res, rawcol::Weight}, Derived}}},
        // "12*3": electrode 12 of cable 3.
        {"GF Instruments, a cable-numbered electrode", "gf_survey.3dm", 8, " ", imported<test::readers::gf>,
         {{0, Coordinate, {X(rawcol::A), rawcol::A + rawcol::Y}, 10.0},
          {3, Coordinate, {X(rawcol::N)}, 10.0},
          {6, Current, {rawcol::Res}, Derived}}},
        // Columns of x and y (2 m and 5 m), Wenner-beta rows, the apparent resistivity; the weight is
        // made of the potential and the deviation.
        {"GF Instruments, x and y columns and AppRes", "gf_xy_appres.3dm", 6, " ", imported<test::readers::gf>,
         {{0, Coordinate, {X(rawcol::A)}, 2.0},
          {1, Coordinate, {rawcol::A + rawcol::Y}, 5.0},
          {4, Coordinate, {X(rawcol::M)}, 2.0},
          {7, Coordinate, {rawcol::N + rawcol::Y}, 5.0},
          {9, Error, {rawcol::Weight}, Derived},
          {10, Reading, {rawcol::Roa}},
          {11, Error, {rawcol::Weight}, Derived},
          {12, IpValue, {rawcol::Ip}}}},
        // Positions along the lines; the line numbers are the y of the electrodes (the transmitter's
        // the line of the reading too). V/I, the weights of the errors, IP windows in mV/V.
        {"GDD parted by tabs", "gdd_lines.gdd", 6, "\t", imported<test::readers::gdd>,
         {{0, Coordinate, {X(rawcol::A)}},
          {1, Coordinate, {X(rawcol::B)}},
          {2, Coordinate, {X(rawcol::M)}},
          {3, Coordinate, {X(rawcol::N)}},
          {4, Coordinate, {rawcol::Line, rawcol::A + rawcol::Y, rawcol::B + rawcol::Y}},
          {5, Coordinate, {rawcol::M + rawcol::Y, rawcol::N + rawcol::Y}},
          {6, Voltage, {rawcol::Res, rawcol::Weight}, Derived},
          {7, Current, {rawcol::Res, rawcol::Weight}, Derived},
          {8, Error, {rawcol::Weight}, Derived},
          {9, Error, {rawcol::WeightIp}, Derived},
          {10, IpValue, {rawcol::Channel0, rawcol::Ip}, 0.1},
          {11, IpValue, {rawcol::Channel0 + 2}, 0.1}}},
        {"GDD parted by blanks", "gdd_blanks.gdd", 5, " ", imported<test::readers::gdd>,
         {{0, Coordinate, {X(rawcol::A)}},
          {3, Coordinate, {X(rawcol::N)}},
          {4, Coordinate, {rawcol::Line, rawcol::A + rawcol::Y, rawcol::B + rawcol::Y, rawcol::M + rawcol::Y, rawcol::N + rawcol::Y}},
          {5, Voltage, {rawcol::Res}, Derived},
          {6, Current, {rawcol::Res}, Derived},
          {8, IpValue, {rawcol::Channel0 + 2}, 0.1}}},
        // A pole-dipole survey: C2 at infinity (-9999); V/I (the current in mA), the weights of the
        // errors, the chargeability in mV/V and IP windows, answered as ratios of potentials.
        {"Geosoft parted by blanks", "geosoft_pldp.dat", 6, " ", imported<test::readers::geosoft>,
         {{1, Coordinate, {X(rawcol::A)}},
          {2, Coordinate, {rawcol::A + rawcol::Y}},
          {5, Coordinate, {X(rawcol::M)}},
          {8, Coordinate, {rawcol::N + rawcol::Y}},
          {9, Voltage, {rawcol::Res, rawcol::Weight}, Derived},
          {10, Current, {rawcol::Res, rawcol::Weight}, Derived},
          {11, Error, {rawcol::Weight}, Derived},
          {12, IpValue, {rawcol::Ip}, 0.1},
          {13, Error, {rawcol::WeightIp}, Derived},
          {14, IpValue, {rawcol::Channel0}, 100.0}}},
        // The line's name ("L10") gives the line its digits: a name, read by no number rule.
        {"Geosoft parted by tabs", "geosoft_tabs.dat", 4, "\t", imported<test::readers::geosoft>,
         {{1, Coordinate, {X(rawcol::A)}},
          {4, Coordinate, {X(rawcol::N)}},
          {5, Reading, {rawcol::Roa}},
          {6, IpValue, {rawcol::Ip}, 0.1},
          {7, Error, {rawcol::WeightIp}, Derived},
          {8, IpValue, {rawcol::Channel0}, 100.0}}},
        // The electrode numbers find the electrodes of the geometry section ("-1": at infinity); V/I,
        // the current (read by no one), the weight made of the error in per cent, the chargeability
        // in mV/V.
        {"URF", "line.urf", 10, ",", imported<test::readers::urf>,
         {{0, Electrode, {X(rawcol::A), rawcol::A + rawcol::Y, rawcol::A + rawcol::Depth, rawcol::A + rawcol::RemoteMark}, Derived},
          {2, Electrode, {X(rawcol::M), rawcol::M + rawcol::Y, rawcol::M + rawcol::Depth, rawcol::M + rawcol::RemoteMark}, Derived},
          {4, Reading, {rawcol::Res}},
          {5, Current, {}},
          {6, Error, {rawcol::Weight}, Derived},
          {7, IpValue, {rawcol::Ip}, 0.1}}},
        // A, B, M and N, U / I as the resistance, the weight made of U and the quality in per cent,
        // the chargeability in mV/V.
        {"Skala", "skala_survey.csv", 3, ",", imported<test::readers::skala>,
         {{0, Coordinate, {X(rawcol::A)}},
          {1, Coordinate, {X(rawcol::B)}},
          {2, Coordinate, {X(rawcol::M)}},
          {3, Coordinate, {X(rawcol::N)}},
          {4, Current, {rawcol::Res, rawcol::Weight}, Derived},
          {5, Voltage, {rawcol::Res, rawcol::Weight}, Derived},
          {6, Error, {rawcol::Weight}, Derived},
          {7, IpValue, {rawcol::Ip}, 0.1}}},
        // x, y and z of the four electrodes (the heights become the topography), vp / curr / 1000
        // as the resistance, the channels in mV/V.
        {"Smartem24", "smartem_a.ip", 7, " ", imported<test::readers::smartem>,
         {{0, Coordinate, {X(rawcol::A)}},
          {1, Coordinate, {rawcol::A + rawcol::Y}},
          {2, Coordinate, {}},
          {6, Coordinate, {X(rawcol::M)}},
          {10, Coordinate, {rawcol::N + rawcol::Y}},
          {12, Voltage, {rawcol::Res}, Derived},
          {13, Current, {rawcol::Res}, Derived},
          {15, IpValue, {rawcol::Channel0, rawcol::Ip}, 0.1},
          {17, IpValue, {rawcol::Channel0 + 4}, 0.1}}},
        // x, y and z of each electrode (z its height), V/I.
        {"AGI 3-D", "real:supersting_stg/sting_3D_noIP.stg", 5, ",", imported<test::readers::agi>,
         {{4, Reading, {rawcol::Res}},
          {9, Coordinate, {X(rawcol::A)}},
          {10, Coordinate, {rawcol::A + rawcol::Y}},
          {17, Coordinate, {rawcol::M + rawcol::Depth}, Derived},
          {18, Coordinate, {X(rawcol::N)}}}},
        // x and z of each electrode (a line's heights become its topography, in no slot of a row), V/I,
        // and the IP windows over their width of 1 s, in per cent.
        {"AGI 2-D with IP windows", "agi_flat_ip.stg", 5, ",", imported<test::readers::agi>,
         {{4, Reading, {rawcol::Res}},
          {9, Coordinate, {X(rawcol::A)}},
          {14, Coordinate, {}},
          {20, IpValue, {rawcol::Channel0, rawcol::Ip}, 100.0},
          {23, IpValue, {rawcol::Channel0 + 6}, 100.0}}},
        // x, y and z of each electrode, R, the weight made of R and its variation in per cent, and
        // twenty IP windows in mV/V.
        {"ABEM", "real:abem_ls_txt/Project2_G7_ABMN_1.txt", 141, "\t", imported<test::readers::abem>,
         {{4, Coordinate, {X(rawcol::A)}},
          {5, Coordinate, {rawcol::A + rawcol::Y}},
          {6, Coordinate, {rawcol::A + rawcol::Depth}, Derived},
          {16, Coordinate, {X(rawcol::N)}},
          {28, Reading, {rawcol::Res, rawcol::Weight}, Derived},
          {29, Error, {rawcol::Weight}, Derived},
          {33, IpValue, {rawcol::Channel0, rawcol::Ip}, 0.1},
          {52, IpValue, {rawcol::Channel0 + 38}, 0.1}}},
    };
    return table;
}

/// The spellings a field is given, and the number each is where the format takes it as one.
struct Spelling {
    std::string text;
    std::optional<double> number;
};
std::vector<Spelling> spellings() {
    return {{"abc", {}},        {"", {}},   {"1.#INF", {}}, {"0x1p10", {}},           {"+", {}},
            {".", {}},          {"1e", {}}, {"--1", {}},    {"1,5", 1.5},             {"1\t5", {}},
            {"1" + std::string(9999, '0'), {}}, {"1e-320", 0.0}, {"-0", 0.0}};
}

/// The fields of a line as spans, parted as the reader's separators part them.
struct Span {
    std::size_t start, end;
};
std::vector<Span> fieldSpans(std::string_view line, std::string_view seps) {
    const bool runs = seps.find(' ') != std::string_view::npos;
    auto separator = [&](char c) { return seps.find(c) != std::string_view::npos || (runs && c == '\t'); };
    std::vector<Span> out;
    std::size_t k = 0;
    for (;;) {
        while (runs && k < line.size() && separator(line[k])) ++k;
        if (runs && k >= line.size()) break;
        std::size_t end = k;
        while (end < line.size() && !separator(line[end])) ++end;
        out.push_back({k, end});
        if (end >= line.size()) break;
        k = end + 1;
    }
    return out;
}

/// A file's lines, its line ends kept apart.
struct Lines {
    std::vector<std::string> lines;
    std::string eol = "\n";
    std::string text() const {
        std::string t;
        for (const std::string& l : lines) t += l + eol;
        return t;
    }
};
Lines linesOf(const std::string& text) {
    Lines out;
    if (text.find("\r\n") != std::string::npos) out.eol = "\r\n";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.lines.push_back(l);
        start = end + 1;
    }
    return out;
}

/// The row shapes: the row changed, or a line put after it.
struct Shape {
    const char* name;
    bool inserted; ///< a line is put after the row; otherwise the row's fields change in number
};
const Shape Shapes[] = {{"a field missing in the middle", false}, {"a field missing at the end", false},
                        {"a field too many in the middle", false}, {"a field too many at the end", false},
                        {"a blank row after it", true},          {"a row of separators after it", true}};

/// The file with the row in shape `s`.
std::string shaped(const Lines& file, std::size_t line, std::string_view seps, std::size_t s) {
    Lines out = file;
    std::string& row = out.lines[line - 1];
    const std::vector<Span> f = fieldSpans(row, seps);
    const std::string sep(1, seps.front());
    // The middle field, one before the last (in a row of two fields, the first).
    const std::size_t m = std::min(f.size() / 2, f.size() - 2);
    const Span middle = f[m];
    switch (s) {
    case 0: row.erase(middle.start, f[m + 1].start - middle.start); break;
    case 1: {
        // A separator closing the row (an instrument's last tab) parts off no field of its own.
        std::size_t last = f.size() - 1;
        while (last > 1 && f[last].start == f[last].end) --last;
        row.erase(f[last - 1].end, f[last].end - f[last - 1].end);
        break;
    }
    case 2: row.insert(middle.start, "7" + sep); break;
    case 3: row += sep + "7"; break;
    case 4: out.lines.insert(out.lines.begin() + static_cast<std::ptrdiff_t>(line), ""); break;
    case 5: out.lines.insert(out.lines.begin() + static_cast<std::ptrdiff_t>(line), std::string(f.size(), seps.front()) + (sep == " " ? "\t" : "")); break;
    }
    return out.text();
}

/// The file with field `k` of the row spelt `by`.
std::string respelt(const Lines& file, std::size_t line, std::string_view seps, std::size_t k, const std::string& by) {
    Lines out = file;
    std::string& row = out.lines[line - 1];
    const std::vector<Span> f = fieldSpans(row, seps);
    row.replace(f[k].start, f[k].end - f[k].start, by);
    return out.text();
}

/// Whether `text` names line `line`: "line 12", "Line 12 of a.w3d", "on lines 4, 12 and 13".
bool namesLine(const std::string& text, std::size_t line) {
    const std::string number = std::to_string(line);
    for (std::size_t at = 0; (at = text.find("ine", at)) != std::string::npos; at += 3) {
        if (at == 0 || (text[at - 1] != 'l' && text[at - 1] != 'L')) continue;
        std::size_t k = at + 3;
        if (k < text.size() && text[k] == 's') ++k;
        // The numbers of the list: "4, 12 and 13", each perhaps with its quoted text.
        for (;;) {
            while (k < text.size() && text[k] == ' ') ++k;
            std::size_t end = k;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            if (end == k) break;
            if (text.compare(k, end - k, number) == 0) return true;
            k = end;
            if (text.compare(k, 3, " (\"") == 0) {
                const std::size_t close = text.find("\")", k + 3);
                if (close == std::string::npos) break;
                k = close + 2;
            }
            if (text.compare(k, 1, ",") == 0)
                ++k;
            else if (text.compare(k, 4, " and") == 0)
                k += 4;
            else
                break;
        }
    }
    return false;
}

bool sameSlot(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

/// The slots in which two rows differ. A resistance is compared by its size: whether the survey
/// keeps the signs is the user's answer for the whole file, which one reading's electrodes may
/// make the importer ask.
std::vector<int> differing(const arofdoubleM& a, const arofdoubleM& b) {
    std::vector<int> out;
    for (std::size_t s = 0; s < std::max(a.size(), b.size()); ++s) {
        double x = s < a.size() ? a[s] : NoValue, y = s < b.size() ? b[s] : NoValue;
        if (s == rawcol::Res) x = std::fabs(x), y = std::fabs(y);
        if (!sameSlot(x, y)) out.push_back(static_cast<int>(s));
    }
    return out;
}

std::string shownRow(const arofdoubleM& row) {
    std::string out;
    for (std::size_t s = 0; s < row.size(); ++s)
        if (!isNoValue(row[s])) out += " [" + std::to_string(s) + "]=" + FloatToTextShortest(row[s]);
    return out;
}

/// What may become of the damaged file: `use` the field damaged (nothing: the row's shape),
/// `number` what its spelling reads as, `named` whether a note must name the line.
void expectHeld(const Outcome& intact, const Outcome& d, std::size_t line, const FieldUse* use,
                std::optional<double> number, bool named) {
    const std::vector<std::string> said = d.refused ? std::vector<std::string>{d.message} : d.notes;
    const bool lineNamed = std::any_of(said.begin(), said.end(), [&](const std::string& t) { return namesLine(t, line); });
    if (d.refused) {
        EXPECT_TRUE(lineNamed) << "refused without naming line " << line << ": " << d.message;
        return;
    }
    if (named) {
        EXPECT_TRUE(lineNamed) << "line " << line << " is named in none of " << ::testing::PrintToString(d.notes);
    }
    const auto& a = intact.rows;
    const auto& b = d.rows;
    if (b.size() + 1 == a.size()) {
        // The reading left out: every other row as it was.
        std::size_t j = 0;
        while (j < b.size() && differing(a[j], b[j]).empty()) ++j;
        for (std::size_t k = j; k < b.size(); ++k)
            EXPECT_TRUE(differing(a[k + 1], b[k]).empty()) << "row " << k << " changed:" << shownRow(b[k]);
        EXPECT_TRUE(lineNamed) << "a reading is left out without naming line " << line << ": "
                               << ::testing::PrintToString(d.notes);
        return;
    }
    ASSERT_EQ(b.size(), a.size()) << "the survey gained readings or lost more than one";
    std::vector<std::size_t> changed;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!differing(a[k], b[k]).empty()) changed.push_back(k);
    if (changed.empty()) return;
    ASSERT_EQ(changed.size(), 1u) << "several readings changed";
    const std::size_t j = changed.front();
    ASSERT_NE(use, nullptr) << "a row of another shape is read:" << shownRow(b[j]) << " for" << shownRow(a[j]);
    for (int s : differing(a[j], b[j]))
        EXPECT_NE(std::find(use->slots.begin(), use->slots.end(), s), use->slots.end())
            << "slot " << s << " changed from " << a[j][static_cast<std::size_t>(s)] << " to "
            << b[j][static_cast<std::size_t>(s)] << ": another field's value in another place";
    if (number && !std::isnan(use->scale)) {
        const double got = b[j][static_cast<std::size_t>(use->slots.front())];
        EXPECT_NEAR(got, *number * use->scale, 1e-12) << "the field's own value is not the number it spells";
    }
    if (!number) {
        EXPECT_TRUE(lineNamed) << "a field that is no number is read as none without naming line " << line;
    }
}

TEST(RowRule, EveryReaderReadsEveryFieldAndRowShapeByItsRole) {
    for (const Reader& r : readers()) {
        const test::Place place{r.file, r.line, 0, r.separators};
        if (!test::present(place)) continue;
        const std::string path = test::pathOf(place);
        const Bytes original = test::fileBytes(path);
        const Lines file = linesOf(std::string(original.begin(), original.end()));
        SCOPED_TRACE(std::string(r.name) + ": " + r.file + " line " + std::to_string(r.line));
        const Outcome intact = r.read(file.text(), path);
        ASSERT_FALSE(intact.refused) << intact.message;
        ASSERT_GE(intact.rows.size(), 2u);
        const std::string_view seps = r.separators;
        for (const FieldUse& use : r.fields)
            for (const Spelling& spelling : spellings()) {
                SCOPED_TRACE("field " + std::to_string(use.field) + " spelt \"" + shownField(spelling.text) + "\"");
                // The spelling parts the field in two where its separators part fields; a decimal
                // comma is a number only where a comma parts nothing.
                const bool parts = spelling.text.find_first_of(seps.find(' ') != std::string_view::npos
                                                                   ? std::string(seps) + "\t"
                                                                   : std::string(seps)) != std::string::npos;
                const bool empties = seps.find(' ') != std::string_view::npos && spelling.text.empty();
                const std::optional<double> number = parts || empties ? std::nullopt : spelling.number;
                const Outcome d = r.read(respelt(file, r.line, seps, use.field, spelling.text), path);
                expectHeld(intact, d, r.line, parts || empties ? nullptr : &use, number, !number);
            }
        for (std::size_t s = 0; s < std::size(Shapes); ++s) {
            SCOPED_TRACE(Shapes[s].name);
            const Outcome d = r.read(shaped(file, r.line, seps, s), path);
            expectHeld(intact, d, Shapes[s].inserted ? r.line + 1 : r.line, nullptr, std::nullopt, !Shapes[s].inserted);
        }
    }
}

// The one number reader: "." and the forms strtod or other programs take are no number; below the
// normal doubles is 0; a decimal comma is the point.
TEST(RowRule, TheNumberReaderTakesOnlyNumbers) {
    for (const char* none : {".", "-.", "+", "1e", "--1", "0x1p10", "1.#INF", "", " ", "abc", "1\x07", "\x07" "37", "1 5", "1,5,1"})
        EXPECT_FALSE(readFieldNumber(none).number) << shownField(none);
    for (const char* notFinite : {"nan", "-inf", "1e999", "1,5e999"}) {
        EXPECT_TRUE(readFieldNumber(notFinite).number) << notFinite;
        EXPECT_FALSE(readFieldNumber(notFinite).finite) << notFinite;
    }
    struct Number {
        const char* text;
        double value;
    };
    for (const Number& n : {Number{"1e-320", 0.0}, Number{"-0", 0.0}, Number{" 1,5 ", 1.5}, Number{"5.", 5.0},
                            Number{".5e1", 5.0}, Number{"\t-2.5E+2", -250.0}}) {
        const NumberWord w = readFieldNumber(n.text);
        EXPECT_TRUE(w.finite) << n.text;
        EXPECT_EQ(w.value, n.value) << n.text;
    }
    // A message shows a control character, and cuts a field of many digits.
    EXPECT_EQ(shownField("\x07" "37"), "\\x0737");
    EXPECT_EQ(shownField("1\t5"), "1\\t5");
    EXPECT_EQ(shownField(std::string(10000, '1')), std::string(40, '1') + "... (10000 characters)");
}

// A refusal quoted a field holding a control character as if the character were not there: "the
// x "37"" for a BEL before 37. It shows the character.
TEST(RowRule, ARefusalShowsTheControlCharacterOfItsField) {
    struct Case {
        const char* file;
        std::size_t line, field;
        const char* separators;
        Read read;
        const char* refusal;
    };
    const Case cases[] = {
        {"text_fields.w3d", 3, 2, " ", textReader, "Line 3 of text_fields.w3d gives electrode P1 the x \"\\x0737\", which is not a number."},
        {"syscal_windows.csv", 3, 3, ",", imported<test::readers::syscal>,
         "Cannot import syscal_windows.csv: line 3 gives electrode P1 the x \"\\x0737\", which is not a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = test::fixturePath(c.file);
        const Bytes b = test::fileBytes(path);
        const Outcome o = c.read(respelt(linesOf(std::string(b.begin(), b.end())), c.line, c.separators, c.field, "\x07" "37"), path);
        EXPECT_TRUE(o.refused);
        EXPECT_EQ(o.message, c.refusal);
    }
}

// The files the reports named, each read shifted or silently before: each gives a note naming the
// line, or is refused naming it.
TEST(RowRule, TheReportedFilesNameTheirLine) {
    struct Case {
        const char* file;
        Read read;
        std::size_t line;
        const char* said; ///< what the note or refusal says of the line
    };
    const Case cases[] = {
        {"text_res_extra_field.w3d", textReader, 3, "its row does not hold the 5 fields of its heading on line 3"},
        {"text_weight_extra_field.w3d", textReader, 3, "its row does not hold the 6 fields of its heading on line 3"},
        {"text_coord_dot.w3d", textReader, 3, "Line 3 of text_coord_dot.w3d gives electrode P1 the x \".\", which is not a number."},
        {"text_ip_word.w3d", textReader, 3, "the chargeability \"eta_a\" is not a number on line 3 (\"abc\")"},
        {"text_res_word_kept.w3d", textReader, 3, "the resistance \"res\" is not a number on line 3 (\"abc\")"},
        {"topo_word_4columns.txt", topography, 13, "the elevation is not a number on line 13 (\"abc\")"},
        {"table_csv_reading_missing.csv", imported<test::readers::tableCsv>, 3,
         "its row does not hold the 12 fields of the table's rows on line 3"},
        {"syscal_csv_vp_1comma5.csv", imported<test::readers::syscal>, 3, "its row does not hold the"},
        {"res2dinv_coord_1comma5.dat", imported<test::readers::res2dinv>, 7, "its row does not hold the 4 fields"},
        {"syscal_csv_dev_word.csv", imported<test::readers::syscal>, 3,
         "the deviation \"Dev.\" is not a number on line 3 (\"abc\")"},
        {"res3dinv_dblmax_coordinate.dat", imported<test::readers::res3dinv>, 16,
         "line 16 gives electrode C1 the x \"1.7976931348623157e308\", which is too large"},
        {"ertlab_reading_vi_missing.data", imported<test::readers::ertlab>, 92,
         "its row does not hold the 27 fields of the data block's rows on line 92"},
        {"ertlab_electrode_x_not_a_number.data", imported<test::readers::ertlab>, 5,
         "electrode 3 of cable c1 (line 5: x \"x\")"},
        {"urf_vi_missing.urf", imported<test::readers::urf>, 10,
         "its row does not hold the 8 fields of most of the file's measurements on lines 10 (\"1,2,3,4,100,2,5.5\")"},
        {"agi_vi_tab.stg", imported<test::readers::agi>, 4, "the resistance (V/I) is not a number on line 4 (\"1\\t5\")"},
        {"abem_decimal_comma_1e999.txt", imported<test::readers::abem>, 141,
         "line 141 gives electrode P2 the x \"1,5e999\", which is not a number"},
        {"lgm_current_tab.tx0", imported<test::readers::lgm>, 15,
         "its row does not hold the 10 fields of its heading on line 15 (\"1    1    2    4    3  1\\t5"},
        {"gf_distance_tab.3dm", imported<test::readers::gf>, 3,
         "gives the electrode spacing \"Distance X\" as \"1\\t5\", which is no positive number"},
        {"gf_a_word.3dm", imported<test::readers::gf>, 10, "the x of electrode C1 is not a number on lines 9 (\"x\") and 10 (\"abc\")"},
        {"gf_wb_word.3dm", imported<test::readers::gf>, 9, "the x of electrode C1 is not a number on line 9 (\"abc\")"},
        {"smartem_vp_missing.ip", imported<test::readers::smartem>, 6,
         "its row does not hold the 18 fields of its heading on line 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = test::fixturePath(c.file);
        const Bytes b = test::fileBytes(path);
        const Outcome o = c.read(std::string(b.begin(), b.end()), path);
        std::string said = o.message;
        for (const std::string& n : o.notes) said += "\n" + n;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_TRUE(namesLine(said, c.line)) << said;
    }
}

} // namespace
} // namespace qv::row_rule
