#include "export/model_files.h"

#include "common/atomic_file.h"
#include "core/number_text.h"
#include "core/whole_number.h"
#include "view3d/model_planes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv {

namespace {

constexpr const char* SoftwareLine = "software: quarvelin.";

bool present(const ModelState& m, int p) { return m.ParamPresent[p] != 0 && !m.ParamModel[p].empty(); }

int presentCount(const ModelState& m) { return static_cast<int>(present(m, 0)) + static_cast<int>(present(m, 1)); }

void endLine(std::string& out) { out += "\r\n"; }

void line(std::string& out, std::string_view text) {
    out += text;
    endLine(out);
}

/// Long-form numbers, each followed by one blank, on one line.
void longList(std::string& out, const arofdoubleM& values) {
    for (double v : values) {
        appendExponent23(out, v);
        out += ' ';
    }
    endLine(out);
}

void longLimits(std::string& out, const arofcomplexM& limits, bool upper) {
    for (const complex& c : limits) {
        appendExponent23(out, upper ? c.im : c.re);
        out += ' ';
    }
    endLine(out);
}

std::string numbered(std::string_view key, int k) { return std::string(key) + std::to_string(k) + " : "; }

/// "paramnumb", then for every present parameter p with its running number k its name lines
/// and what `blocks`(p, k) writes.
template <class Blocks> void parameterBlocks(std::string& out, const ModelState& m, Blocks blocks) {
    line(out, "paramnumb: " + std::to_string(presentCount(m)));
    int k = 0;
    for (int p = 0; p < 2; ++p) {
        if (!present(m, p)) continue;
        ++k;
        line(out, numbered("paramname ", k) + m.ParamShortName[p]);
        line(out, numbered("islog ", k) + (m.ParamLogValues[p] ? "yes" : "no"));
        blocks(p, k);
    }
}

/// The value, lower-limit and upper-limit blocks of parameter k: one row per cell column.
void valueBlocks(std::string& out, int k, const std::vector<const arofdoubleM*>& values,
                 const std::vector<const arofcomplexM*>& limits) {
    line(out, numbered("paramvalues ", k));
    for (const arofdoubleM* column : values) longList(out, *column);
    line(out, numbered("parammin ", k));
    for (const arofcomplexM* column : limits) longLimits(out, *column, false);
    line(out, numbered("parammax ", k));
    for (const arofcomplexM* column : limits) longLimits(out, *column, true);
}

template <class T> std::vector<const T*> columnsOfPlane(const std::vector<T>& plane) {
    std::vector<const T*> out;
    for (const T& c : plane) out.push_back(&c);
    return out;
}

template <class T> std::vector<const T*> columnsOfModel(const std::vector<std::vector<T>>& model) {
    std::vector<const T*> out;
    for (const auto& row : model)
        for (const T& c : row) out.push_back(&c);
    return out;
}

/// The cell limits of p, or zero limits in the model's shape when they do not match it.
arararofcomplexM limitsOf(const ModelState& m, int p) {
    const arararofdoubleM& v = m.ParamModel[p];
    const arararofcomplexM& l = m.ParamCellLimits[p];
    bool fits = l.size() == v.size();
    for (std::size_t i = 0; fits && i < v.size(); ++i) {
        fits = l[i].size() == v[i].size();
        for (std::size_t j = 0; fits && j < v[i].size(); ++j) fits = l[i][j].size() == v[i][j].size();
    }
    if (fits) return l;
    arararofcomplexM zero(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        zero[i].resize(v[i].size());
        for (std::size_t j = 0; j < v[i].size(); ++j) zero[i][j].assign(v[i][j].size(), complex{});
    }
    return zero;
}

ModelWriteResult writeText(const std::string& fileName, const char* extension, const std::string& text) {
    ModelWriteResult r;
    if (text.empty()) return r;
    r.path = std::filesystem::path(fileName).replace_extension(extension).string();
    std::string error;
    r.written = writeTextAtomically(r.path, text, &error);
    if (!r.written) r.message = "Cannot write " + r.path + ": " + error;
    return r;
}

// ---- reading ----

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct Lines {
    std::vector<std::string_view> text;
    std::vector<std::string> lower;
};

Lines splitLines(std::string_view all) {
    Lines l;
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        std::string_view s = all.substr(at, end - at);
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        l.text.push_back(s);
        l.lower.push_back(lowerAscii(s));
        at = end + 1;
    }
    return l;
}

bool has(const std::string& lower, std::string_view key) { return lower.find(key) != std::string::npos; }

/// A value row holds numbers only: any letter but the exponent's marks a key line or damage.
bool looksLikeRow(const std::string& lower) {
    return std::none_of(lower.begin(), lower.end(), [](char c) { return c >= 'a' && c <= 'z' && c != 'e'; });
}

bool allFinite(const arofdoubleM& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

class Damaged {
public:
    explicit Damaged(std::size_t line) : line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_; // 0-based
};

class Reader {
public:
    Reader(std::string_view text, ModelFileKind kind) : l_(splitLines(text)), kind_(kind) {}

    // Throws Damaged; returns false with `message` for a unit this program does not read.
    bool read(ModelFile& f, std::string& message) {
        if (!readUnit(f, message)) return false;
        readParamCount(f);
        for (std::size_t i = 0; i < l_.lower.size(); ++i) readSingleKeys(f, i);
        checkGrids(f);
        for (std::size_t i = 0; i < l_.lower.size(); ++i) readBlockKeys(f, i);
        return true;
    }

private:
    std::size_t count() const { return l_.lower.size(); }

    arofdoubleM numbers(std::size_t i, std::size_t needed) const {
        arofdoubleM v = ParseDoubles(l_.text[i]);
        if (v.size() < needed || !allFinite(v)) throw Damaged(i);
        return v;
    }

    std::size_t find(std::string_view key) const {
        for (std::size_t i = 0; i < count(); ++i)
            if (has(l_.lower[i], key)) return i;
        return count();
    }

    bool readUnit(ModelFile& f, std::string& message) {
        const std::size_t i = find("units");
        if (i + 1 >= count()) return true; // absent, or the last line: metres
        const arofstrM words = SplitWords(l_.text[i]);
        std::string unit;
        for (auto w = words.rbegin(); w != words.rend() && unit.empty(); ++w) unit = lowerAscii(*w);
        if (unit == "m") return true;
        if (unit == "km") {
            f.lengthFactor = 1000.0;
            return true;
        }
        message = "Length unit \"" + unit + "\" of line " + std::to_string(i + 1) + " is not read: only m and km";
        return false;
    }

    void readParamCount(ModelFile& f) {
        const std::size_t i = find("paramnumb");
        std::int64_t n = 1;
        if (i + 1 < count()) {
            const arofdoubleM v = numbers(i, 1);
            if (!isWithin(v.back(), -1e6, 1e6)) throw Damaged(i);
            n = std::llround(v.back());
        }
        // Each parameter needs lines of its own.
        if (n < 0 || static_cast<std::size_t>(n) > count()) throw Damaged(i);
        f.params.assign(static_cast<std::size_t>(n), ModelFileParam{});
    }

    arofdoubleM nextLineNumbers(std::size_t i, double factor) const {
        if (i + 1 >= count()) throw Damaged(i);
        arofdoubleM v = numbers(i + 1, 0);
        for (double& x : v) x *= factor;
        return v;
    }

    void readSingleKeys(ModelFile& f, std::size_t i) {
        const std::string& s = l_.lower[i];
        const double m = f.lengthFactor;
        if (has(s, "x_grid")) f.xGrid = nextLineNumbers(i, m);
        if (has(s, "z_grid")) {
            f.zGrid = nextLineNumbers(i, m);
            zGridLine_ = i;
        }
        if (has(s, "topo_grid")) {
            f.topoGrid = nextLineNumbers(i, m);
            topoGridLine_ = i;
        }
        if (has(s, "geocoord") || has(s, "gcoord")) {
            const arofdoubleM v = numbers(i, 0);
            if (v.size() >= 4) {
                f.geocoord.clear();
                for (std::size_t n = 0; n + 1 < v.size(); n += 2) f.geocoord.push_back({v[n] * m, v[n + 1] * m});
            }
        }
        if (has(s, "cutting")) {
            const arofdoubleM v = numbers(i, 0);
            f.cutting.clear();
            for (std::size_t n = 0; n + 1 < v.size(); n += 2) f.cutting.push_back({v[n] * m, v[n + 1] * m});
        }
        if (has(s, "topoc")) {
            f.topoc = numbers(i, 1)[0];
            f.hasTopoc = true;
        }
        if (has(s, "topo_shift")) f.topoShift = numbers(i, 1)[0] * m;
        if (has(s, "xyt_grid") && kind_ == ModelFileKind::Mod3d) readSurface(f, i);
    }

    void readSurface(ModelFile& f, std::size_t i) {
        const arofdoubleM v = numbers(i, 3);
        for (int a = 0; a < 3; ++a)
            if (!isWithin(v[a], 2, 1e8)) throw Damaged(i);
        const auto nx = static_cast<std::size_t>(std::llround(v[0]));
        const auto ny = static_cast<std::size_t>(std::llround(v[1]));
        const auto nz = static_cast<std::size_t>(std::llround(v[2]));
        if (nx > count() - i - 1) throw Damaged(i);
        std::vector<aroffloat3dM> surface(nx);
        for (std::size_t a = 0; a < nx; ++a) {
            const std::size_t at = i + 1 + a;
            const arofdoubleM row = numbers(at, 0);
            if (row.size() != 3 * ny) throw Damaged(at);
            surface[a].resize(ny);
            for (std::size_t b = 0; b < ny; ++b) {
                float3d& n = surface[a][b];
                n.x = row[3 * b] * f.lengthFactor;
                n.y = row[3 * b + 1] * f.lengthFactor;
                n.z = row[3 * b + 2] * f.lengthFactor;
            }
        }
        f.nx = static_cast<std::int32_t>(nx);
        f.ny = static_cast<std::int32_t>(ny);
        f.nz = static_cast<std::int32_t>(nz);
        f.surface = std::move(surface);
        xytLine_ = i;
    }

    void checkGrids(ModelFile& f) {
        if (kind_ == ModelFileKind::Mod3d) {
            if (f.nx == 0) return; // no model in it: blocks refuse below
            if (static_cast<std::int32_t>(f.zGrid.size()) != f.nz) throw Damaged(f.zGrid.empty() ? xytLine_ : zGridLine_);
            f.rowCells = f.nz - 1;
            return;
        }
        if (!f.topoGrid.empty() && f.topoGrid.size() != f.xGrid.size()) throw Damaged(topoGridLine_);
        if (f.zGrid.size() >= 2) f.rowCells = static_cast<std::int32_t>(f.zGrid.size() - 1);
    }

    ModelFileParam& paramOf(ModelFile& f, std::size_t i, std::size_t needed) {
        const arofdoubleM v = numbers(i, needed);
        const double k = std::nearbyint(v[0]);
        if (k < 1 || k > static_cast<double>(f.params.size())) throw Damaged(i);
        return f.params[static_cast<std::size_t>(k) - 1];
    }

    void readBlockKeys(ModelFile& f, std::size_t i) {
        const std::string& s = l_.lower[i];
        if (has(s, "paramname")) {
            ModelFileParam& p = paramOf(f, i, 1);
            const arofstrM words = SplitWords(l_.text[i]);
            p.name.clear();
            for (auto w = words.rbegin(); w != words.rend() && p.name.empty(); ++w) p.name = *w;
        }
        if (has(s, "islog")) paramOf(f, i, 1).isLog = has(s, "yes");
        if (has(s, "minmaxcs")) {
            ModelFileParam& p = paramOf(f, i, 3);
            const arofdoubleM v = numbers(i, 3);
            p.range = {v[1], v[2]};
            p.hasRange = true;
        }
        if (has(s, "paramvalues")) readBlock(f, i, paramOf(f, i, 1).values);
        if (has(s, "parammin")) readBlock(f, i, paramOf(f, i, 1).lower);
        if (has(s, "parammax")) readBlock(f, i, paramOf(f, i, 1).upper);
    }

    void readBlock(ModelFile& f, std::size_t i, ararofdoubleM& rows) {
        std::size_t n = 0;
        if (kind_ == ModelFileKind::Mod2d) {
            if (f.xGrid.size() < 2) throw Damaged(i);
            n = f.xGrid.size() - 1;
        } else {
            if (f.nx == 0) throw Damaged(i);
            n = static_cast<std::size_t>(f.nx - 1) * static_cast<std::size_t>(f.ny - 1);
        }
        if (n > count() - i - 1) throw Damaged(i);
        ararofdoubleM block(n);
        for (std::size_t r = 0; r < n; ++r) {
            const std::size_t at = i + 1 + r;
            if (!looksLikeRow(l_.lower[at])) throw Damaged(at);
            arofdoubleM v = numbers(at, 1);
            if (f.rowCells == 0) f.rowCells = static_cast<std::int32_t>(v.size()); // a ".mod2d" without z_grid
            const auto cells = static_cast<std::size_t>(f.rowCells);
            if (kind_ == ModelFileKind::Mod2d && v.size() < cells) throw Damaged(at);
            v.resize(cells, 0.0);
            block[r] = std::move(v);
        }
        rows = std::move(block);
    }

    Lines l_;
    ModelFileKind kind_;
    std::size_t zGridLine_ = 0;
    std::size_t topoGridLine_ = 0;
    std::size_t xytLine_ = 0;
};

} // namespace

std::string Mod2dText(const ModelState& m, const MeshState& mesh, const std::array<complex, 2>& colourRanges) {
    if ((m.PlaneDir != 0 && m.PlaneDir != 1) || m.ModelNodes.empty() || presentCount(m) == 0) return {};
    const arararoffloat3dM& nodes = m.ModelNodes;
    const int nx = static_cast<int>(nodes.size()), ny = static_cast<int>(nodes[0].size());
    const int row = std::clamp(m.PlaneRow, 0, (m.PlaneDir == 0 ? ny : nx) - 1);
    ararofcomplexM plane;
    GetNodePlane(m.PlaneDir, row, nodes, plane);
    const float3d& first = m.PlaneDir == 0 ? nodes[0][row][0] : nodes[row][0][0];
    const float3d& last = m.PlaneDir == 0 ? nodes[nx - 1][row][0] : nodes[row][ny - 1][0];

    std::string out;
    line(out, SoftwareLine);
    line(out, "units: m");
    line(out, JoinDoubles({first.x, first.y, last.x, last.y}, "geocoord: ", 1, 1));
    line(out, "topoc: " + floatToTextExponent23(mesh.TopoCoeff));
    arofdoubleM along, tops;
    for (const arofcomplexM& column : plane) {
        along.push_back(column[0].re);
        tops.push_back(column[0].im);
    }
    const double shallowest = *std::min_element(tops.begin(), tops.end());
    for (double& t : tops) t -= shallowest;
    line(out, "x_grid: ");
    longList(out, along);
    line(out, "z_grid: ");
    longList(out, mesh.ZLevels);
    line(out, "topo_grid: ");
    longList(out, tops);
    line(out, "topo_shift: " + floatToTextExponent23(shallowest));
    parameterBlocks(out, m, [&](int p, int k) {
        out += numbered("minmaxCS ", k);
        appendExponent23(out, colourRanges[p].re);
        out += ' ';
        appendExponent23(out, colourRanges[p].im);
        endLine(out);
        ararofdoubleM values;
        GetPlaneDouble(m.PlaneDir, m.PlaneRow, m.ParamModel[p], values);
        ararofcomplexM limits;
        GetPlaneComplex(m.PlaneDir, m.PlaneRow, limitsOf(m, p), limits);
        valueBlocks(out, k, columnsOfPlane(values), columnsOfPlane(limits));
    });
    return out;
}

std::string Mod3dText(const ModelState& m, const MeshState& mesh) {
    if (m.ModelNodes.empty() || presentCount(m) == 0) return {};
    const arararoffloat3dM& nodes = m.ModelNodes;
    std::string out;
    line(out, SoftwareLine);
    line(out, "units: m");
    line(out, "topoc: " + floatToTextExponent23(mesh.TopoCoeff));
    line(out, JoinInts({static_cast<std::int32_t>(nodes.size()), static_cast<std::int32_t>(nodes[0].size()),
                        static_cast<std::int32_t>(nodes[0][0].size())},
                       "xyt_grid: "));
    for (const auto& row : nodes) {
        arofdoubleM surface;
        for (const aroffloat3dM& column : row) surface.insert(surface.end(), {column[0].x, column[0].y, column[0].z});
        longList(out, surface);
    }
    line(out, "z_grid: ");
    line(out, JoinDoubles(mesh.ZLevels, "", 3, 1));
    parameterBlocks(out, m, [&](int p, int k) {
        const arararofcomplexM limits = limitsOf(m, p);
        valueBlocks(out, k, columnsOfModel(m.ParamModel[p]), columnsOfModel(limits));
    });
    return out;
}

ModelWriteResult WriteMod2d(const std::string& fileName, const ModelState& model, const MeshState& mesh,
                            const std::array<complex, 2>& colourRanges) {
    return writeText(fileName, ".mod2d", Mod2dText(model, mesh, colourRanges));
}

ModelWriteResult WriteMod3d(const std::string& fileName, const ModelState& model, const MeshState& mesh) {
    return writeText(fileName, ".mod3d", Mod3dText(model, mesh));
}

bool ReadModelFile(std::string_view text, ModelFileKind kind, const std::string& name, ModelFile& out,
                   std::string& message) {
    ModelFile f;
    try {
        Reader reader(text, kind);
        if (!reader.read(f, message)) {
            message = name + ": " + message;
            return false;
        }
    } catch (const Damaged& d) {
        message = name + " is damaged (line " + std::to_string(d.line() + 1) + ")";
        return false;
    }
    out = std::move(f);
    return true;
}

int FindModelFileParam(const ModelFile& file, std::string_view shortName) {
    const std::string wanted = lowerAscii(shortName);
    for (std::size_t p = 0; p < file.params.size(); ++p)
        if (lowerAscii(file.params[p].name) == wanted) return static_cast<int>(p);
    return -1;
}

double ImportedNodeZ(double top, double topMax, double zj, double zLast, double topoc) {
    return std::min(top + (1.0 + topoc * (topMax - top) / zLast) * zj, topMax + zj);
}

} // namespace qv
