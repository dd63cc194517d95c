/*
 * Prepares a loaded survey for meshing and, once the mesh exists, ties the electrodes to its
 * surface. PrepareModelMesh fills MeshElectrodes and the constructor's controls;
 * PrepareModelAfterLoad and UpdateElectrodeElevations read ExtendedMeshNodes, so they belong after
 * the mesh is built. All state lives in the structures passed in. Heights grow downward here: a
 * smaller z lies higher, and a negative electrode depth means buried.
 */
#include "meshui/model_setup.h"

#include "common/no_value.h"
#include "core/channels.h"
#include "core/pseudo_depths.h"
#include "meshui/mesh_constructor.h"
#include "mesh/z_levels.h"
#include "view3d/blanking.h"
#include "view3d/point_location.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

// The tolerance holds per axis, so (10, 5) and (10.0005, 5.0009) count as one position. The scan
// direction affects only the speed, not the answer.
bool nearEntry(const adatump& list, double x, double y) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (std::fabs(it->x - x) < 0.001 && std::fabs(it->y - y) < 0.001) return true;
    return false;
}

datump meshElectrode(double x, double y, double z, std::int32_t index, std::int32_t usage) {
    datump d;
    d.u = d.x = x;
    d.v = d.y = y;
    d.z = z;
    d.electrodeIndex = index;
    d.usage = usage;
    return d;
}

} // namespace

void PrepareModelMesh(bool full, SurveyState& survey, MeshState& mesh, ProjectSettings& settings,
                      MeshConstructor& window, ModelSetupFlags& flags, SurveyUi& ui) {
    if (flags.meshForMNOnly) findremauto(survey);
    if (full) {
        mesh.BoreholeSurvey = 0;
        mesh.SurveyXMin = mesh.SurveyYMin = 1e30;
        mesh.SurveyXMax = mesh.SurveyYMax = -1e30;
        bool buried = false;
        // Electrodes marked RemoteMeshMNOnly still widen the extent, although the list below
        // leaves them out. If all electrodes are infinite, the extent keeps its inverted start
        // values, minimum above maximum.
        for (const elec& e : survey.Electrodes) {
            if (e.remote == RemoteInfinite) continue;
            mesh.SurveyXMin = std::min(mesh.SurveyXMin, e.x);
            mesh.SurveyXMax = std::max(mesh.SurveyXMax, e.x);
            mesh.SurveyYMin = std::min(mesh.SurveyYMin, e.y);
            mesh.SurveyYMax = std::max(mesh.SurveyYMax, e.y);
            if (e.depth < 0.0) buried = true;
        }
        // The user is asked only when both other conditions hold. Any answer but yes leaves
        // BoreholeSurvey at 0 and the display modes untouched.
        if (buried && survey.WaterParams.size() < 3 && ui.askYesNo(BoreholeQuestion)) {
            mesh.BoreholeSurvey = 1;
            settings.SurveyKind = 2;
            flags.DataDisplayMode = 2;
            settings.PlanViewMode = 2;
        }
    }

    adatump list;
    list.reserve(survey.Electrodes.size() + survey.ExternalCoords.size());
    for (std::size_t j = 0; j < survey.Electrodes.size(); ++j) {
        const elec& e = survey.Electrodes[j];
        if (e.remote == RemoteInfinite || e.remote == RemoteMeshMNOnly) continue;
        // The first electrode at a position wins, so electrodes stacked in one hole give a single
        // entry with the index of the first in survey order.
        if (nearEntry(list, e.x, e.y)) continue;
        // In a borehole survey a buried electrode stands for the surface point above it: depth -5
        // becomes 0, while 1.5 stays 1.5. Without `full`, the BoreholeSurvey value of an earlier
        // run applies.
        const double z = mesh.BoreholeSurvey ? std::max(0.0, e.depth) : e.depth;
        list.push_back(meshElectrode(e.x, e.y, z, static_cast<std::int32_t>(j), e.role));
    }
    // External points come second, so an electrode at the same position takes precedence. They
    // carry index 0, as the first electrode does, so the index alone does not tell them apart.
    for (const float3d& p : survey.ExternalCoords)
        if (!nearEntry(list, p.x, p.y)) list.push_back(meshElectrode(p.x, p.y, p.z, 0, 0));
    list.shrink_to_fit();
    mesh.MeshElectrodes = std::move(list);

    if (full) {
        // New levels discard the user's edited ones. They and MeshElectrodes are stored before
        // PrepareFromSurvey runs.
        const BoreholeLevels levels = BoreholeLevelsFromElectrodes(survey.Electrodes);
        mesh.BoreholeZStep = levels.step;
        mesh.BoreholeDepths = levels.depths;
        mesh.BoreholeDepthsEdited.clear();
        window.PrepareFromSurvey();
    }
    window.BuildTriangulation();
    if (full) {
        ZMeshControls z{window.controls.ZStartHeight, window.controls.ZIncrement, window.controls.ZRowCount};
        findzmesh(survey, mesh.BoreholeSurvey != 0, flags.observedPresent, z, ui);
        window.controls.ZStartHeight = z.startHeight;
        window.controls.ZIncrement = z.increment;
        // The row count is held to 3..500: a search result of 2 becomes 3, and 800 becomes 500.
        // Start height and increment are taken over unchanged.
        window.controls.ZRowCount = std::clamp(z.divNumber, 3, 500);
    }
}

void UpdateElectrodeElevations(SurveyState& survey, const MeshState& mesh) {
    const arofdoubleM& water = survey.WaterParams;
    const SurfaceGrid surface(mesh.ExtendedMeshNodes);
    // Remote electrodes are placed as well; the loop has no test for them.
    for (elec& e : survey.Electrodes) {
        GridHit hit;
        const double s = surface.zAt(e.x, e.y, &hit);
        e.surface = s;
        e.meshIndex1 = hit.a;
        e.meshIndex2 = hit.b;
        if (e.positionFlag == 2) {
            // With the ground at 5, a water level of 3 lies above it and gives z = 3; a level of 6
            // gives 5. The surface follows z, and flag 2 is kept.
            e.z = water.size() >= 3 && water[0] < s ? water[0] : s;
            e.surface = e.z;
            continue;
        }
        // With the surface at 10, a depth of -5 gives z = 15, below ground, and a depth of 2 gives
        // 8, above it.
        e.z = s - e.depth;
        if (water.size() >= 2) {
            // With water data a positive depth leaves the flag as it was; without it, a positive
            // depth sets the flag to 0.
            if (e.depth < 0.0)
                e.positionFlag = -1;
            else if (e.depth == 0.0)
                e.positionFlag = 0;
        } else {
            e.positionFlag = e.depth < 0.0 ? -1 : 0;
        }
    }
    // The 3D view's electrode markers are rebuilt from the electrodes when it draws them. The
    // engine's node lists of the electrodes were made for their former heights.
    survey.EngineNeedsFullInput = 1;
}

void UpdateBlanking(const SurveyState& survey, const ModelState& model, View3DState& view,
                    const ProjectSettings& settings) {
    BlankingRules rules;
    rules.userPolygonOn = settings.UserPolygonChecked;
    rules.userPolygon = view.UserPolygon;
    rules.surveyContourOn = settings.SurveyContourChecked;
    rules.cutAngleX = view.CutAngleX;
    rules.cutAngleY = view.CutAngleY;
    std::vector<DataPlotPoint> data;
    // Data points of all sources are collected whether or not the survey contour rule is on.
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) data.push_back({d.plotPos.re, d.plotPos.im, d.pseudoDepth});
    UpdatePolygonBlanking(rules, model.ModelNodes, data, view.CellMask);
}

void PrepareModelAfterLoad(SurveyState& survey, MeshState& mesh, const ModelState& model, View3DState& view,
                           ProjectSettings& settings, const ModelSetupFlags& flags) {
    // The undo value is in degrees with the sign reversed: after a turn by 30 it is -30, so b is
    // +30 degrees in radians.
    const double b = -mesh.SurveyRotationUndo * std::numbers::pi / 180.0;
    settings.XYBackground.filename.clear();
    if (std::fabs(b) > 1e-7) {
        const double c = std::cos(b), s = std::sin(b);
        auto turn = [c, s](double& x, double& y) {
            // The old x is kept because y is computed from it after x has been overwritten. With b
            // at 30 degrees, (0.866, 0.5) goes back to (1, 0).
            const double x0 = x;
            x = x0 * c + y * s;
            y = -x0 * s + y * c;
        };
        for (float3d& p : survey.ExternalCoords) turn(p.x, p.y);
        for (tlines3d& line : survey.SurveyLines3D)
            for (complex& p : line.nodes) turn(p.re, p.im);
        for (elec& e : survey.Electrodes) turn(e.x, e.y);
        for (carotagedata& hole : settings.Boreholes) turn(hole.xplan, hole.yplan);
    }
    // The boreholes find their mesh columns when the 3D view draws them.
    if (flags.meshForMNOnly) setremauto(survey);
    // Must follow the turn above, since the surface is looked up at each electrode's x and y.
    UpdateElectrodeElevations(survey, mesh);

    if (!settings.UserPolygonChecked)
        view.CellMask.clear();
    else
        UpdateBlanking(survey, model, view, settings);

    for (arararofdoubleM& m : survey.ExtraModels) m.clear();
    mesh.SurveyRotationAngle = 0.0;
    // Zeroed last, so that another call does not turn the coordinates a second time.
    mesh.SurveyRotationUndo = 0.0;
}

double MaxElectrodeSpacing(const SurveyState& survey) {
    const aelc& el = survey.Electrodes;
    // Gives -1 for an index outside the electrode list and for an electrode that is not
    // RemoteOrdinary, so pairs with a missing or remote electrode drop out below.
    auto usable = [&el](std::int32_t k) {
        return k >= 0 && static_cast<std::size_t>(k) < el.size() && el[k].remote == RemoteOrdinary ? k : -1;
    };
    double result = 0.0;
    for (const source& src : survey.Sources) {
        const std::int32_t a = usable(src.a), b = usable(src.b);
        for (const datrec& d : src.data) {
            const std::int32_t m = usable(d.m), n = usable(d.n);
            // The pairs are a-m, a-n, b-m and b-n, never a-b or m-n. Depth is used instead of z,
            // so the result does not depend on the mesh surface; differences of 3, 4 and 12 give
            // 13.
            for (std::int32_t c : {a, b})
                for (std::int32_t p : {m, n}) {
                    if (c < 0 || p < 0) continue;
                    const double dx = el[c].x - el[p].x, dy = el[c].y - el[p].y, dz = el[c].depth - el[p].depth;
                    result = std::max(result, std::sqrt(dx * dx + dy * dy + dz * dz));
                }
        }
    }
    return result;
}

} // namespace qv
