#include "meshui/mesh_constructor.h"

#include "charts/triangulation.h"
#include "common/no_value.h"
#include "core/number_text.h"
#include "mesh/mesh_3d.h"
#include "mesh/mesh_correction.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_helpers.h"
#include "mesh/xy_mesh_generator.h"
#include "mesh/z_levels.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace qv {

MeshConstructor::MeshConstructor(MeshState& mesh, SurveyState& survey) : mesh_(mesh), survey_(survey) {
    UpdateControlStates();
    DefaultSettingsVector = GetSettingsVector();
}

arofdoubleM MeshConstructor::GetSettingsVector() const {
    return qv::GetSettingsVector(controls, mesh_.MeshAxisAngle1, mesh_.MeshAxisAngle2);
}

void MeshConstructor::ApplySettingsVector(const arofdoubleM& vector) {
    qv::ApplySettingsVector(vector, controls, mesh_.MeshAxisAngle1, mesh_.MeshAxisAngle2);
    if (view_) view_->controlsChanged();
}

void MeshConstructor::UpdateControlStates() {
    MeshControlStates s;
    const bool manual = controls.ComboBox2 == dividetype::Manual;
    s.extraDivVisible = !manual;
    s.axesRangesVisible = manual;
    s.insertExtraNodesEnabled = !manual;
    s.smoothMeshEnabled = !manual;
    s.countChecksEnabled = !manual;
    if (manual) controls.CheckBox3 = controls.CheckBox4 = true;
    s.zSurveyTypeVisible = mesh_.BoreholeSurvey != 0;
    const bool borehole = controls.ComboBox3 == zsurveytype::Borehole;
    s.surfaceZVisible = !borehole;
    s.boreholeZVisible = borehole;
    s.countXEnabled = controls.CheckBox3;
    s.countYEnabled = controls.CheckBox4;
    s.anglesEnabled = controls.CheckBox2;
    s.zCaption = UpdateMaxDepth(controls, mesh_).caption;
    states = s;
    if (view_) view_->controlsChanged();
}

void MeshConstructor::SetPaddingConstants() {
    if (mesh_.ExtendedMeshSize == 0) {
        mesh_.XYPaddingCount = 8;
        mesh_.ZPaddingCount = 7;
        mesh_.PaddingFactors = {1.2, 1.15};
    } else {
        mesh_.XYPaddingCount = 11;
        mesh_.ZPaddingCount = 8;
        mesh_.PaddingFactors = {1.12, 1.12};
    }
}

void MeshConstructor::SpeedButton1Click() {
    CheckNumberBoxes(controls);
    GenerateXYMesh(mesh_, survey_, controls, *this);
    GeneratedXYGrid = mesh_.XYGrid;
    if (view_) {
        view_->controlsChanged(); // the generator writes ranges, angles and counts
        view_->drawElectrodes();
    }
    SetPaddingConstants();
    // A trapezoidal or simple grid places its nodes itself; the secondary scheme wants the grid as built.
    if (Autocorrection && !controls.CheckBox10 && survey_.LineGeometry.empty()) CorrectMesh(mesh_, mesh_.XYGrid, 1);
    BuildMesh3D(mesh_, controls, *this, mesh_.XYPaddingCount, mesh_.ZPaddingCount, mesh_.ExtendedMeshNodes);
    if (view_) view_->drawMesh();
    SettingsVector = GetSettingsVector();
}

void MeshConstructor::Button1Click() {
    CheckNumberBoxes(controls);
    SetPaddingConstants();
    mesh_.NodeDepths = BuildZLevels(mesh_, controls, *this, mesh_.XYGrid, controls.SpinEdit5, editValue(controls.Edit7),
                                    editValue(controls.Edit8));
    BuildMesh3D(mesh_, controls, *this, mesh_.XYPaddingCount, mesh_.ZPaddingCount, mesh_.ExtendedMeshNodes);
    if (MeshAppliedEvent) MeshAppliedEvent();
    SettingsVector = GetSettingsVector();
}

void MeshConstructor::RebuildMesh() {
    ApplySettingsVector(SettingsVector);
    Button1Click();
}

void MeshConstructor::LoadBoreholeLevels(const std::string& path) {
    arofdoubleM levels;
    if (!ReadBoreholeDepthFile(path, levels)) throw MeshError("Cannot read " + path);
    // The levels the file gives with the present dividing, made once to see that they can be.
    boreholeZLevels(levels, controls.CheckBox9, mesh_.BoreholeZStep, controls.SpinEdit8);
    mesh_.BoreholeDepthsEdited = std::move(levels);
    UpdateControlStates();
}

void MeshConstructor::ClearBoreholeLevels() {
    mesh_.BoreholeDepthsEdited.clear();
    UpdateControlStates();
}

void MeshConstructor::FormShow() {
    if (mesh_.FreshSurvey) {
        controls.ComboBox1 = meshtype::Regular;
        controls.ComboBox2 = dividetype::Automatic;
        controls.CheckBox2 = controls.CheckBox8 = controls.CheckBox3 = controls.CheckBox4 = false;
        controls.CheckBox1 = true;
        UpdateControlStates();
    }
}

bool MeshConstructor::FormCloseQuery(bool accepted) {
    const bool canClose = accepted || (!mesh_.XYGrid.empty() && ProjectJustLoaded);
    if (canClose) ProjectJustLoaded = true;
    return canClose;
}

void MeshConstructor::PrepareFromSurvey() {
    if (!mesh_.BoreholeSurvey) return;
    controls.ComboBox2Enabled = true;
    controls.ComboBox3 = zsurveytype::Borehole;
    UpdateControlStates();
    const auto atSurface = std::count_if(mesh_.MeshElectrodes.begin(), mesh_.MeshElectrodes.end(),
                                         [](const datump& e) { return e.z >= 0.0; });
    if (atSurface >= 4) return;
    controls.ComboBox2Enabled = false;
    controls.CheckBox8 = true;
    controls.CheckBox2 = true;
    controls.ComboBox2 = dividetype::Manual;
    UpdateControlStates();
    controls.SpinEdit1 = controls.SpinEdit2 = 10;
    const double d = UpdateMaxDepth(controls, mesh_).depth / 3.0;
    auto widen = [d](double& lo, double& hi) {
        if (hi - lo < d) {
            const double grow = (d - (hi - lo)) / 2.0;
            lo -= grow;
            hi += grow;
        }
    };
    double x0 = mesh_.SurveyXMin, x1 = mesh_.SurveyXMax, y0 = mesh_.SurveyYMin, y1 = mesh_.SurveyYMax;
    widen(x0, x1);
    widen(y0, y1);
    controls.Edit3 = FloatToTextDigits(x0, 0, 0);
    controls.Edit5 = FloatToTextDigits(x1, 0, 0);
    controls.Edit4 = FloatToTextDigits(y0, 0, 0);
    controls.Edit6 = FloatToTextDigits(y1, 0, 0);
    if (view_) view_->controlsChanged();
}

namespace {

/// Delaunay triangles of `points` (1-based list of n points) as 1-based `artr` entries.
std::int32_t triangulate(const ar3d& points, int n, artr& triangles) {
    triangles.assign(1, {0, 0, 0, 0});
    if (n < 3) return 0;
    TriangleMesh tm;
    const int count = Triangulate(points, n, tm);
    for (int k = 1; k <= count; ++k) {
        const Triangle& t = tm.tri(k);
        triangles.push_back({t.P[0], t.P[1], t.P[2], 0});
    }
    return count;
}

dVertex3d vertex(double x, double y, double z) {
    dVertex3d v;
    v.X = v.OrigX = x;
    v.Y = v.OrigY = y;
    v.Value = z;
    return v;
}

} // namespace

void MeshConstructor::BuildTriangulation() {
    ar3d points(1);
    mesh_.ElectrodeTriIndex.clear();
    for (std::size_t k = 0; k < mesh_.MeshElectrodes.size(); ++k) {
        const datump& e = mesh_.MeshElectrodes[k];
        if (e.z == NoValue) continue;
        mesh_.ElectrodeTriIndex.push_back(static_cast<std::int32_t>(k));
        points.push_back(vertex(e.x, e.y, e.z));
    }
    mesh_.ElectrodeTriCount = triangulate(points, static_cast<int>(points.size()) - 1, mesh_.ElectrodeTriangles);
}

void MeshConstructor::ShowModal() {
    FormShow();
    if (view_) view_->showModal();
}

ararofdoubleM MeshConstructor::NodeElevations(const ararofcomplexM& grid) {
    return InterpolateTopography(mesh_, grid, controls.SpinEdit6);
}

bool MeshConstructor::ConfirmSameCell(const std::string& question, const std::vector<bool>& marked) {
    return view_ ? view_->confirmSameCell(question, marked) : false;
}

std::string OrthogonalAngleText(const std::string& text) {
    const double a = TextToFloatChecked(text, true, 0.0, 180.0);
    if (a == NoValue) return {};
    double b = a + 90.0;
    if (b > 180.0) b -= 180.0;
    return FloatToTextDigits2(b, 1, 0);
}

std::int32_t NodeCountFromStep(double range, const std::string& stepText) {
    const double step = TextToFloatChecked(stepText, true, 0.01, 10000.0);
    if (step == NoValue) return -1;
    const double count = std::nearbyint(range / step);
    return static_cast<std::int32_t>(std::clamp(count, 2.0, 300.0));
}

bool ReadBoreholeDepthFile(const std::string& path, arofdoubleM& depths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    arofdoubleM read;
    std::string line;
    while (std::getline(in, line)) {
        const arofdoubleM numbers = ParseDoubles(line, 0);
        if (!numbers.empty()) read.push_back(std::fabs(numbers[0]));
    }
    EnsureAscendingArray(read);
    if (read.empty() || read.front() != 0.0) read.insert(read.begin(), 0.0);
    depths = std::move(read);
    return true;
}

namespace {

/// Linear interpolation over the triangles: nodes inside a triangle (first triangle wins) get
/// w1 z1 + w2 z2 + w3 z3 with the barycentric weights of the node.
void fillFromTriangles(const ar3d& points, const artr& triangles, std::int32_t count, const ararofcomplexM& grid,
                       ararofdoubleM& out) {
    for (std::int32_t t = 1; t <= count; ++t) {
        const auto& tri = triangles[static_cast<std::size_t>(t)];
        const dVertex3d& a = points[tri[0]];
        const dVertex3d& b = points[tri[1]];
        const dVertex3d& c = points[tri[2]];
        const double det = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
        if (det == 0.0) continue;
        const double xmin = std::min({a.X, b.X, c.X}), xmax = std::max({a.X, b.X, c.X});
        const double ymin = std::min({a.Y, b.Y, c.Y}), ymax = std::max({a.Y, b.Y, c.Y});
        const arofcomplexM polygon{{a.X, a.Y}, {b.X, b.Y}, {c.X, c.Y}};
        for (std::size_t i = 0; i < grid.size(); ++i)
            for (std::size_t j = 0; j < grid[i].size(); ++j) {
                if (out[i][j] != NoValue) continue;
                const complex p = grid[i][j];
                if (p.re < xmin || p.re > xmax || p.im < ymin || p.im > ymax) continue;
                const double wb = ((p.re - a.X) * (c.Y - a.Y) - (c.X - a.X) * (p.im - a.Y)) / det;
                const double wc = ((b.X - a.X) * (p.im - a.Y) - (p.re - a.X) * (b.Y - a.Y)) / det;
                const double wa = 1.0 - wb - wc;
                const double eps = -1e-12;
                if (!PointInPolygon(p, polygon) && (wa < eps || wb < eps || wc < eps)) continue;
                out[i][j] = wa * a.Value + wb * b.Value + wc * c.Value;
            }
    }
}

bool anyValue(const ararofdoubleM& v) {
    for (const auto& row : v)
        for (double x : row)
            if (x != NoValue) return true;
    return false;
}

bool anyGap(const ararofdoubleM& v) {
    for (const auto& row : v)
        for (double x : row)
            if (x == NoValue) return true;
    return false;
}

/// Nodes without a value take the inverse-distance mean of the nearest valued node in each grid
/// direction, those with more such neighbours first.
void fillGaps(const ararofcomplexM& grid, ararofdoubleM& v) {
    const int ni = static_cast<int>(v.size());
    while (anyGap(v)) {
        int level = 4;
        bool filledAny = false;
        while (level >= 1) {
            const ararofdoubleM c = v;
            bool filled = false;
            for (int i = 0; i < ni; ++i) {
                const int nj = static_cast<int>(v[i].size());
                for (int j = 0; j < nj; ++j) {
                    if (c[i][j] != NoValue) continue;
                    double sum = 0.0, weights = 0.0;
                    int found = 0;
                    const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
                    for (const auto& s : steps) {
                        for (int a = i + s[0], b = j + s[1]; a >= 0 && a < ni && b >= 0 && b < static_cast<int>(c[a].size());
                             a += s[0], b += s[1]) {
                            if (c[a][b] == NoValue) continue;
                            const double d = std::hypot(grid[a][b].re - grid[i][j].re, grid[a][b].im - grid[i][j].im);
                            sum += c[a][b] / (d + 0.1);
                            weights += 1.0 / (d + 0.1);
                            ++found;
                            break;
                        }
                    }
                    if (found == level) {
                        v[i][j] = sum / weights;
                        filled = true;
                    }
                }
            }
            if (filled)
                filledAny = true;
            else
                --level;
        }
        if (!filledAny) break; // nothing valued to grow from
    }
}

void smooth(ararofdoubleM& v, std::int32_t passes) {
    const int ni = static_cast<int>(v.size());
    if (ni == 0) return;
    const int nj = static_cast<int>(v[0].size());
    for (std::int32_t pass = 0; pass < passes; ++pass) {
        const ararofdoubleM c = v;
        for (int i = 0; i < ni; ++i)
            for (int j = 0; j < nj; ++j) {
                const bool iEdge = i == 0 || i == ni - 1, jEdge = j == 0 || j == nj - 1;
                if (iEdge && jEdge) continue;
                if (iEdge)
                    v[i][j] = (c[i][j - 1] + c[i][j + 1] + c[i][j]) / 3.0;
                else if (jEdge)
                    v[i][j] = (c[i - 1][j] + c[i + 1][j] + c[i][j]) / 3.0;
                else
                    v[i][j] = (2.0 * (c[i - 1][j] + c[i + 1][j] + c[i][j - 1] + c[i][j + 1]) / 4.0 + c[i][j]) / 3.0;
            }
    }
}

} // namespace

ararofdoubleM InterpolateTopography(MeshState& mesh, const ararofcomplexM& grid, std::int32_t passes) {
    ararofdoubleM out(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) out[i].assign(grid[i].size(), NoValue);

    ar3d points(1);
    artr triangles;
    std::int32_t count = 0;
    const bool topo = !mesh.TopoPoints.empty();
    if (topo) {
        for (const float3d& p : mesh.TopoPoints) points.push_back(vertex(p.x, p.y, p.z));
        count = triangulate(points, static_cast<int>(points.size()) - 1, triangles);
        for (const float3d& p : mesh.TopoPoints)
            for (std::size_t i = 0; i < grid.size(); ++i)
                for (std::size_t j = 0; j < grid[i].size(); ++j) {
                    const double dx = grid[i][j].re - p.x, dy = grid[i][j].im - p.y;
                    if (dx * dx + dy * dy < 1e-4) out[i][j] = p.z;
                }
    } else {
        for (std::int32_t k : mesh.ElectrodeTriIndex) {
            const datump& e = mesh.MeshElectrodes[static_cast<std::size_t>(k)];
            points.push_back(vertex(e.x, e.y, e.z));
        }
        triangles = mesh.ElectrodeTriangles;
        count = std::min<std::int32_t>(mesh.ElectrodeTriCount, static_cast<std::int32_t>(triangles.size()) - 1);
        if (static_cast<std::int32_t>(points.size()) - 1 != static_cast<std::int32_t>(mesh.ElectrodeTriIndex.size()))
            count = 0;
    }
    fillFromTriangles(points, triangles, count, grid, out);

    if (!anyValue(out)) {
        for (std::size_t i = 0; i < grid.size(); ++i)
            for (std::size_t j = 0; j < grid[i].size(); ++j) {
                if (!topo) {
                    out[i][j] = 0.0;
                    continue;
                }
                double sum = 0.0, weights = 0.0;
                for (const float3d& p : mesh.TopoPoints) {
                    const double d = std::hypot(grid[i][j].re - p.x, grid[i][j].im - p.y);
                    if (d == 0.0) {
                        sum = p.z;
                        weights = 1.0;
                        break;
                    }
                    sum += p.z / d;
                    weights += 1.0 / d;
                }
                out[i][j] = sum / weights;
            }
    }
    fillGaps(grid, out);
    smooth(out, passes);
    return out;
}

} // namespace qv
