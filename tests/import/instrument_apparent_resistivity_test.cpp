// Guards the numbers of the instrument readers against the instruments' own: over every real file
// whose format carries the instrument's apparent resistivity, the resistance we read times the
// geometric factor of the electrodes we placed equals the instrument's value within its printed
// digits, for every record; the electrodes stand where the file puts them (heights on the surface
// as topography, depths below it kept); and each weight comes from the deviation the file gives
// for that reading. The instrument's columns are read here by small parsers of the published
// column layouts, not by the readers under test.
#include "import/abem_importer.h"
#include "import/agi_importer.h"
#include "import/ertlab_importer.h"
#include "import/gf_instruments_importer.h"
#include "import/lgm_importer.h"
#include "import/syscal_importer.h"

#include "core/geometric_factors.h"
#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

namespace qv {
namespace {

using test::readBack;

struct Position {
    bool given = false; ///< false: no electrode, or one at infinity
    double x = 0, y = 0, z = 0;
};

/// One record as the instrument wrote it.
struct Record {
    double rho = 0;          ///< the instrument's apparent resistivity
    double tolerance = 0;    ///< what its printed digits and those of the resistance's inputs allow
    std::array<Position, 4> at; ///< A, B, M, N
    double weight = NoValue; ///< the weight its deviation gives; NoValue where the file gives none
};

std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r");
    const auto e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> split(const std::string& line, const std::string& separators, bool keepEmpty) {
    std::vector<std::string> out;
    std::string cur;
    bool any = false;
    for (char c : line) {
        if (separators.find(c) != std::string::npos) {
            if (keepEmpty || !cur.empty()) out.push_back(cur);
            cur.clear();
            any = true;
        } else {
            cur += c;
        }
    }
    if (keepEmpty ? any || !cur.empty() : !cur.empty()) out.push_back(cur);
    return out;
}

std::vector<std::string> fileLines(const std::string& path) {
    const std::vector<std::uint8_t> bytes = test::fileBytes(path);
    return split(std::string(bytes.begin(), bytes.end()), "\n", true);
}

/// The number a field holds; false when it holds none.
bool number(const std::string& text, double& out) {
    const std::string t = trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && std::isfinite(out);
}
double num(const std::string& text) {
    double v = NoValue;
    number(text, v);
    return v;
}

/// Half a unit of the last digit a number is printed with ("1.96439E+00": 0.000005).
double halfUnit(const std::string& text) {
    std::string t = trim(text);
    int exponent = 0;
    if (const auto e = t.find_first_of("eE"); e != std::string::npos) {
        exponent = std::atoi(t.c_str() + e + 1);
        t = t.substr(0, e);
    }
    const auto point = t.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(t.size() - point - 1);
    return 0.5 * std::pow(10.0, exponent - decimals);
}

/// The relative rounding a quotient of two printed numbers carries.
double relativeRounding(const std::vector<std::string>& inputs) {
    double r = 0;
    for (const std::string& t : inputs) r += halfUnit(t) / std::fabs(num(t));
    return r;
}

/// The instrument averages the apparent resistivity over its stacks while it averages V and I
/// each on their own; a mean of ratios and the ratio of the means differ by about the square of
/// the stacks' relative spread, which the record's deviation gives.
double stacking(double rho, double relativeSpread) {
    return std::fabs(rho) * relativeSpread * relativeSpread;
}

/// How much the sum of the four 1/r terms of a record's geometric factor cancels: the sum of their
/// sizes over the size of their sum. An instrument that works in single precision loses that many
/// times its unit round-off in the factor.
double cancellation(const Record& r) {
    static constexpr int pairs[4][3] = {{0, 2, 1}, {0, 3, -1}, {1, 2, -1}, {1, 3, 1}};
    double sum = 0, size = 0;
    for (const auto& p : pairs) {
        const Position& c = r.at[p[0]];
        const Position& q = r.at[p[1]];
        if (!c.given || !q.given) continue;
        const double t = 1 / std::sqrt((c.x - q.x) * (c.x - q.x) + (c.y - q.y) * (c.y - q.y) + (c.z - q.z) * (c.z - q.z));
        sum += p[2] * t;
        size += t;
    }
    return sum == 0 ? 0 : size / std::fabs(sum);
}
constexpr double SingleRoundOff = 0x1p-24;

/// Logarithmic weight of a reading whose error spans `lower` below and `upper` above it.
double logWeight(double value, double lower, double upper) {
    return 0.1 / (0.1 + std::log10(std::fabs(value + upper)) - std::log10(std::fabs(value - lower)));
}

/// Syscal / Prosys export: a header with Spa.1 ... (or xA(m) ...), Rho, Dev., Vp and In (or VMN
/// (mV) and IAB (mA)); an x of 99999 or more is an electrode at infinity.
std::vector<Record> syscalRecords(const std::string& path) {
    const std::vector<std::string> lines = fileLines(path);
    const bool csv = path.ends_with(".csv");
    std::size_t h = 0;
    while (h < lines.size() && lines[h].find("Spa.1") == std::string::npos && lines[h].find("xA(m)") == std::string::npos) ++h;
    std::vector<std::string> names = split(lines.at(h), csv ? "," : "\t", true);
    for (std::string& n : names) n = trim(n);
    auto column = [&](std::initializer_list<const char*> options) {
        for (std::size_t i = 0; i < names.size(); ++i)
            for (const char* o : options)
                if (names[i] == o) return static_cast<int>(i);
        return -1;
    };
    const char* spa[12][2] = {{"Spa.1", "xA(m)"}, {"Spa.2", "xB(m)"}, {"Spa.3", "xM(m)"}, {"Spa.4", "xN(m)"},
                              {"Spa.5", "yA(m)"}, {"Spa.6", "yB(m)"}, {"Spa.7", "yM(m)"}, {"Spa.8", "yN(m)"},
                              {"Spa.9", "zA(m)"}, {"Spa.10", "zB(m)"}, {"Spa.11", "zM(m)"}, {"Spa.12", "zN(m)"}};
    int coordinate[12];
    for (int k = 0; k < 12; ++k) coordinate[k] = column({spa[k][0], spa[k][1]});
    int rho = -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].starts_with("Rho")) rho = static_cast<int>(i);
    const int dev = column({"Dev.", "Dev. Rho (%)"});
    const int vp = column({"Vp", "VMN (mV)"});
    const int in = column({"In", "IAB (mA)"});
    std::vector<Record> out;
    for (std::size_t k = h + 1; k < lines.size(); ++k) {
        const std::vector<std::string> f = split(lines[k], csv ? "," : "\t", true);
        if (f.size() < names.size() / 2 || f.size() <= static_cast<std::size_t>(std::max(vp, in))) continue;
        Record r;
        r.rho = num(f[rho]);
        r.tolerance = halfUnit(f[rho]) + std::fabs(r.rho) * relativeRounding({f[vp], f[in]});
        for (int e = 0; e < 4; ++e) {
            const double x = num(f[coordinate[e]]);
            r.at[e].given = std::fabs(x) < 99999;
            r.at[e].x = x;
            r.at[e].y = coordinate[4 + e] >= 0 ? num(f[coordinate[4 + e]]) : 0;
            r.at[e].z = coordinate[8 + e] >= 0 ? num(f[coordinate[8 + e]]) : 0;
        }
        if (dev >= 0) {
            const double d = num(f[dev]);
            r.weight = logWeight(1, d / 200, d / 200);
            r.tolerance += stacking(r.rho, d / 100);
        }
        out.push_back(r);
    }
    return out;
}

/// ABEM Terrameter LS export: tab-separated, a header with A(x) ... N(z), R(Ohm), Var(%) and
/// Rho-a(Ohm-m); lines without R are the instrument's log.
std::vector<Record> abemRecords(const std::string& path) {
    const std::vector<std::string> lines = fileLines(path);
    std::size_t h = 0;
    while (h < lines.size() && lines[h].find("Rho-a") == std::string::npos) ++h;
    std::vector<std::string> names = split(lines.at(h), "\t", true);
    for (std::string& n : names) n = trim(n);
    auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<int>(i);
        ADD_FAILURE() << name;
        return 0;
    };
    const char* electrodes = "ABMN";
    std::vector<Record> out;
    for (std::size_t k = h + 1; k < lines.size(); ++k) {
        const std::vector<std::string> f = split(lines[k], "\t", true);
        double res = 0;
        if (f.size() < names.size() - 2 || !number(f[column("R(Ohm)")], res)) continue;
        Record r;
        const std::string rho = f[column("Rho-a(Ohm-m)")];
        r.rho = num(rho);
        r.tolerance = halfUnit(rho) + std::fabs(r.rho) * relativeRounding({f[column("R(Ohm)")]});
        for (int e = 0; e < 4; ++e) {
            const std::string p(1, electrodes[e]);
            r.at[e] = {true, num(f[column(p + "(x)")]), num(f[column(p + "(y)")]), num(f[column(p + "(z)")])};
        }
        const double var = num(f[column("Var(%)")]);
        r.weight = logWeight(1, var / 200, var / 200);
        r.tolerance += stacking(r.rho, var / 100);
        out.push_back(r);
    }
    return out;
}

/// AGI SuperSting ".stg": from the fourth line, comma-separated records: number, "USER", date,
/// time, V/I, error, current, apparent resistivity, command, then x y z of A, B, M, N.
std::vector<Record> agiRecords(const std::string& path) {
    const std::vector<std::string> lines = fileLines(path);
    std::vector<Record> out;
    for (std::size_t k = 3; k < lines.size(); ++k) {
        const std::vector<std::string> f = split(lines[k], ",", true);
        if (f.size() < 21 || f[1].find("USER") == std::string::npos) continue;
        Record r;
        r.rho = num(f[7]);
        // The error field is in per mille.
        r.tolerance = halfUnit(f[7]) + std::fabs(r.rho) * relativeRounding({f[4]}) + stacking(r.rho, num(f[5]) / 1000);
        for (int e = 0; e < 4; ++e) r.at[e] = {true, num(f[9 + 3 * e]), num(f[10 + 3 * e]), num(f[11 + 3 * e])};
        out.push_back(r);
    }
    return out;
}

/// LGM GeoTest ".tx0": the electrode positions "* Electrode [ n] x y z (m) = x y z", then after the
/// "* num" header and its unit line the records: num A B M N I U dU U90 dU90 rho ...
std::vector<Record> lgmRecords(const std::string& path) {
    const std::vector<std::string> lines = fileLines(path);
    std::map<int, Position> electrodes;
    std::size_t k = 0;
    for (; k < lines.size() && !lines[k].starts_with("* num"); ++k) {
        if (!lines[k].starts_with("* Electrode [")) continue;
        const auto close = lines[k].find(']');
        const auto eq = lines[k].find('=');
        if (close == std::string::npos || eq == std::string::npos || lines[k].find("x y z") == std::string::npos) continue;
        const std::vector<std::string> xyz = split(lines[k].substr(eq + 1), " \t", false);
        electrodes[std::atoi(lines[k].c_str() + 13)] = {true, num(xyz.at(0)), num(xyz.at(1)), num(xyz.at(2))};
    }
    std::vector<Record> out;
    for (k += 2; k < lines.size(); ++k) {
        if (lines[k].starts_with("*")) continue;
        const std::vector<std::string> f = split(lines[k], " \t\r", false);
        if (f.size() < 11) continue;
        Record r;
        r.rho = num(f[10]);
        r.tolerance = halfUnit(f[10]) + std::fabs(r.rho) * relativeRounding({f[5], f[6]}) + stacking(r.rho, num(f[7]) / 100);
        for (int e = 0; e < 4; ++e) {
            const auto it = electrodes.find(std::atoi(f[1 + e].c_str()));
            if (it != electrodes.end()) r.at[e] = it->second;
        }
        // dU is the per-cent deviation of U; e = 2 |U dU / 100|.
        const double u = std::fabs(num(f[6])), e = 2 * std::fabs(num(f[6]) * num(f[7]) / 100);
        r.weight = e == 0 ? 1 : u >= e ? (1 - e / u) / 2 + 0.5 : u / (2 * e);
        out.push_back(r);
    }
    return out;
}

/// ERTLab ".data" with "#data_appres= 1": electrodes "cable,number x y z ..." between
/// "#elec_start" and "#elec_end"; records after "#data_start": id, A, B, M, N as "cable,number",
/// apparent resistivity, V/I.
std::vector<Record> ertlabRecords(const std::string& path) {
    const std::vector<std::string> lines = fileLines(path);
    std::map<std::pair<int, int>, Position> electrodes;
    std::size_t k = 0;
    while (k < lines.size() && !lines[k].starts_with("#elec_start")) ++k;
    for (++k; k < lines.size() && !lines[k].starts_with("#elec_end"); ++k) {
        if (lines[k].starts_with("!")) continue;
        const std::vector<std::string> f = split(lines[k], " ,\t\r", false);
        if (f.size() < 5) continue;
        electrodes.emplace(std::make_pair(std::atoi(f[0].c_str()), std::atoi(f[1].c_str())),
                           Position{true, num(f[2]), num(f[3]), num(f[4])});
    }
    while (k < lines.size() && !lines[k].starts_with("#data_start")) ++k;
    std::vector<Record> out;
    for (++k; k < lines.size(); ++k) {
        if (lines[k].starts_with("!") || lines[k].starts_with("#")) continue;
        const std::vector<std::string> f = split(lines[k], " ,\t\r", false);
        double rho = 0, res = 0, std = 0;
        // A measurement the instrument could not take has no V/I.
        if (f.size() < 12 || !number(f[9], rho) || !number(f[10], res) || !number(f[11], std)) continue;
        Record r;
        r.rho = rho;
        r.tolerance = halfUnit(f[9]) + std::fabs(r.rho) * relativeRounding({f[10]}) + stacking(rho, std / res);
        for (int e = 0; e < 4; ++e) {
            const auto it = electrodes.find({std::atoi(f[1 + 2 * e].c_str()), std::atoi(f[2 + 2 * e].c_str())});
            if (it != electrodes.end()) r.at[e] = it->second;
        }
        out.push_back(r);
    }
    return out;
}

class YesUi : public ImporterUi {
public:
    bool askYesNo(const std::string&) override { return true; }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& t) override { return t; }
};

struct Case {
    const char* file;     ///< below ../shared/realdata, or a fixture with "fixture:"
    std::function<ImportResult(const std::vector<std::uint8_t>&, const std::string&)> import;
    std::function<std::vector<Record>(const std::string&)> records; ///< null: no apparent resistivity to compare
    const char* notComputable = ""; ///< why the instrument's value cannot be compared
    /// Records with two electrodes at one place, with the reason: the load leaves them out (a
    /// current and a potential electrode, or both of a pair, cannot stand together).
    std::map<std::size_t, const char*> coincident = {};
};

ImportResult syscal(const std::vector<std::uint8_t>& b, const std::string& p) {
    YesUi ui;
    return ImportSyscal(b, p, ui);
}
ImportResult abem(const std::vector<std::uint8_t>& b, const std::string& p) {
    YesUi ui;
    return ImportAbem(b, p, ui);
}
ImportResult agi(const std::vector<std::uint8_t>& b, const std::string& p) {
    YesUi ui;
    return ImportAgi(b, p, std::nullopt, ui);
}
ImportResult lgm(const std::vector<std::uint8_t>& b, const std::string& p) { return ImportLgm(b, p); }
ImportResult gf(const std::vector<std::uint8_t>& b, const std::string& p) {
    YesUi ui;
    return ImportGfInstruments(b, p, ui);
}
ImportResult ertlab(const std::vector<std::uint8_t>& b, const std::string& p) {
    YesUi ui;
    return ImportErtlab(b, p, ui);
}

TEST(InstrumentApparentResistivity, EveryRecordAgreesWithTheInstrument) {
    QV_REQUIRE_REALDATA();
    const Case cases[] = {
        {"syscal/dc-2d_syscal.csv", syscal, syscalRecords},
        {"syscal/ip-2d_syscal.csv", syscal, syscalRecords},
        {"syscal/dc-2d-pole-dipole_syscal.csv", syscal, syscalRecords},
        {"syscal/syscal-new-format.csv", syscal, syscalRecords},
        {"syscal/syscalpro_txt_data_nor.txt", syscal, syscalRecords},
        {"fixture:syscal_crosshole.csv", syscal, syscalRecords},
        {"abem_ls_txt/Project2_G7_ABMN_1.txt", abem, abemRecords},
        {"abem_ls_txt/Project2_DDN6_R_S_1.txt", abem, abemRecords},
        {"abem_ls_txt/Test1.txt", abem, abemRecords, "",
         {{235, "M and N stand on one electrode (37.5, 16); the instrument writes INF"},
          {541, "B and M stand on one electrode (46.5, 11); the instrument leaves out the infinite B-M term"}}},
        {"supersting_stg/sting_2D_noIP.stg", agi, agiRecords},
        {"supersting_stg/sting_3D_noIP.stg", agi, agiRecords},
        {"lgm_tx0/Lippmann_1.tx0", lgm, lgmRecords},
        {"lgm_tx0/Lippmann_2.tx0", lgm, lgmRecords},
        {"lgm_tx0/Lippmann_ASCII.tx0", lgm, lgmRecords},
        {"ertlab_data/DAS-1_2D_DC.data", ertlab, ertlabRecords},
        {"ertlab_data/DAS-1_3D_IPDC.data", ertlab, nullptr,
         "the file carries V/I only (#data_appres is not set), no apparent resistivity of the instrument"},
        {"extra_related/ARESII.2dm", gf, nullptr, "refused: the GF Instruments reader takes the 3-D layout (.3dm) only"},
        {"extra_related/ARESII_IP.2dm", gf, nullptr, "refused: the GF Instruments reader takes the 3-D layout (.3dm) only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = c.file;
        const std::string path =
            name.starts_with("fixture:") ? test::fixturePath(name.substr(8)) : test::realPath(name);
        const ImportResult r = c.import(test::fileBytes(path), path);
        if (std::string_view(c.notComputable).starts_with("refused")) {
            EXPECT_FALSE(r.converted());
            std::printf("%-40s %s\n", c.file, c.notComputable);
            continue;
        }
        ASSERT_TRUE(r.converted()) << r.error;
        test::ReadBack back = readBack(r.text, "tmp.w3d", true);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        SurveyState& survey = back.survey;
        const std::size_t rows = survey.RawRows.size();
        if (!c.records) {
            std::printf("%-40s records %5zu electrodes %4zu  not compared: %s\n", c.file, rows,
                        test::electrodeCount(survey), c.notComputable);
            continue;
        }
        const std::vector<Record> records = c.records(path);
        ASSERT_EQ(rows, records.size()) << "every record of the file is read, in its order";

        // The electrodes stand where the file puts them: heights of surface electrodes are the
        // topography, electrodes below the surface keep their depths.
        int placeMismatches = 0, weightMismatches = 0;
        auto topographyAt = [&](double x, double y) {
            for (const float3d& p : back.mesh.TopoPoints)
                if (std::hypot(p.x - x, p.y - y) < 0.01) return static_cast<double>(p.z);
            return NoValue;
        };
        const int slots[4] = {rawcol::A, rawcol::B, rawcol::M, rawcol::N};
        for (std::size_t k = 0; k < rows; ++k) {
            const arofdoubleM& row = survey.RawRows[k];
            for (int e = 0; e < 4; ++e) {
                const Position& p = records[k].at[e];
                const int s = slots[e];
                if (!p.given) {
                    placeMismatches += !(isNoValue(row[s + rawcol::X]) || row[s + rawcol::RemoteMark] == 1.0);
                    continue;
                }
                const double depth = row[s + rawcol::Depth];
                const bool placed = std::fabs(row[s + rawcol::X] - p.x) < 1e-9 && std::fabs(row[s + rawcol::Y] - p.y) < 1e-9 &&
                                    (depth != 0.0 ? std::fabs(depth - p.z) < 1e-9 : std::fabs(topographyAt(p.x, p.y) - p.z) < 1e-9);
                if (!placed && ++placeMismatches <= 3)
                    ADD_FAILURE() << "record " << k << " electrode " << e << " at " << row[s + rawcol::X] << " "
                                  << row[s + rawcol::Y] << " " << depth << ", the file has " << p.x << " " << p.y << " " << p.z;
            }
            if (!isNoValue(records[k].weight) && std::fabs(row[rawcol::Weight] - records[k].weight) > 1e-9 &&
                ++weightMismatches <= 3)
                ADD_FAILURE() << "record " << k << " weight " << row[rawcol::Weight] << ", its deviation gives "
                              << records[k].weight;
            survey.RawRows[k][rawcol::Line] = static_cast<double>(k); // to find the record after conditioning
        }
        EXPECT_EQ(placeMismatches, 0);
        EXPECT_EQ(weightMismatches, 0);

        // The apparent resistivity: our resistance times the geometric factor of our electrodes,
        // on a flat ground as the instruments take it.
        test::QuietSurveyUi ui;
        processfielddata_1(survey, false, true, ui);
        for (elec& e : survey.Electrodes) {
            e.surface = 0.0;
            e.z = -e.depth;
        }
        ComputeGeometricFactors(survey, false, ui);
        std::size_t compared = 0;
        int mismatches = 0;
        for (const source& s : survey.Sources)
            for (const datrec& d : s.data) {
                ++compared;
                const Record& rec = records.at(static_cast<std::size_t>(d.line));
                EXPECT_EQ(c.coincident.count(static_cast<std::size_t>(d.line)), 0u) << "record " << d.line << " was kept";
                const double rho = std::fabs(d.obsRes * d.g);
                // A few single-precision operations, each amplified by the cancellation of the sum.
                const double arithmetic = std::fabs(rec.rho) * 4 * SingleRoundOff * cancellation(rec);
                if (!(std::fabs(rho - std::fabs(rec.rho)) <= (rec.tolerance + arithmetic) * (1 + 1e-9)) && ++mismatches <= 3)
                    ADD_FAILURE() << "record " << d.line << ": " << rho << " from R " << d.obsRes << " and G " << d.g
                                  << ", the instrument " << rec.rho << " +- " << rec.tolerance;
            }
        EXPECT_EQ(compared + c.coincident.size(), records.size());
        for (const auto& [record, why] : c.coincident) std::printf("%-40s record %zu left out: %s\n", c.file, record, why);
        EXPECT_EQ(mismatches, 0);
        std::printf("%-40s records %5zu electrodes %4zu  apparent resistivity mismatches %d\n", c.file, rows,
                    survey.Electrodes.size(), mismatches);
    }
}

} // namespace
} // namespace qv
