/*
 * Checks the survey, mesh, model and settings against what the engine can take, copies them into
 * one job and writes it to a file. WriteCalcJob leads: it refuses unusable input with a message
 * for the user, numbers the mesh nodes and ties the electrodes to them when the full input is due,
 * then fills the job item by item. One water setup goes into every array conversion, so that grid,
 * model, limits, mask and groups gain matching sublayers. For a whole-model inversion a scope
 * object widens the model arrays while the job is filled and shrinks them again on leaving. The
 * record of the sent job becomes valid only after the file has been written.
 */
#include "enginelink/job_writer.h"

#include "common/atomic_file.h"
#include "common/job_file.h"
#include "core/channels.h"
#include "core/number_text.h"
#include "core/start_model.h"
#include "view3d/cell_groups.h"
#include "view3d/point_location.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

// Asks for two nodes along each axis, which is one cell. Callers rely on it when they subtract 1
// from a size to count cells and when they read node [0][0][0] without a further test.
bool gridShape(const arararoffloat3dM& g, std::array<std::size_t, 3>& shape) {
    return BoxShape(g, shape) && shape[0] >= 2 && shape[1] >= 2 && shape[2] >= 2;
}

// Puts the model arrays back to their inner size however the writer leaves.
class WholeModelScope {
public:
    // With active false the arrays stay as they are, the padding keeps its default and the
    // destructor does nothing. The inputs are held by reference, so they must outlive the scope.
    WholeModelScope(JobInputs& in, bool active) : in_(in) {
        if (!active) return;
        padding_ = ExpandToWholeModel(in.mesh.ExtendedMeshNodes, in.model, in.options.BoundaryMask,
                                      in.view.LayerGrouping);
        active_ = true;
    }
    // Shrinks with the very padding the expansion returned. As a destructor it also runs when the
    // file could not be written, so the program gets its inner-sized arrays back on that path too.
    ~WholeModelScope() {
        if (active_) ShrinkFromWholeModel(padding_, in_.model, in_.options.BoundaryMask, in_.view.LayerGrouping);
    }
    // A copy would shrink the same arrays a second time.
    WholeModelScope(const WholeModelScope&) = delete;
    WholeModelScope& operator=(const WholeModelScope&) = delete;
    const WholeModelPadding& padding() const { return padding_; }

private:
    JobInputs& in_;
    WholeModelPadding padding_;
    bool active_ = false;
};

// Turns zero-based indices into the one-based numbers the user sees and names 20 at most: 23
// indices give 20 numbers followed by " and 3 more".
std::string electrodeList(const std::vector<std::size_t>& indices) {
    std::string text;
    const std::size_t shown = std::min<std::size_t>(indices.size(), 20);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(indices[i] + 1);
    }
    if (indices.size() > shown) text += " and " + std::to_string(indices.size() - shown) + " more";
    return text;
}

// Counts from 1 like the other messages: indices 0, 2, 4 become "(1, 3, 5)".
std::string cellName(std::size_t i, std::size_t j, std::size_t k) {
    return "(" + std::to_string(i + 1) + ", " + std::to_string(j + 1) + ", " + std::to_string(k + 1) + ")";
}

// Where the model holds a value that is not a number: the message, else empty.
std::string modelNotANumber(const arararofdoubleM& cells, const char* parameter) {
    // isfinite refuses infinities as well as NaN. The search stops at the first such cell, so the
    // user hears of one cell at a time.
    for (std::size_t i = 0; i < cells.size(); ++i)
        for (std::size_t j = 0; j < cells[i].size(); ++j)
            for (std::size_t k = 0; k < cells[i][j].size(); ++k)
                if (!std::isfinite(cells[i][j][k]))
                    return "The " + std::string(parameter) + " of model cell " + cellName(i, j, k) + " is not a number.";
    return {};
}

// Each cell keeps its lower limit in re and its upper limit in im; one bad half is enough to
// refuse the cell.
std::string limitsNotANumber(const arararofcomplexM& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i)
        for (std::size_t j = 0; j < cells[i].size(); ++j)
            for (std::size_t k = 0; k < cells[i][j].size(); ++k)
                if (!std::isfinite(cells[i][j][k].re) || !std::isfinite(cells[i][j][k].im))
                    return "The limits of model cell " + cellName(i, j, k) + " are not numbers.";
    return {};
}

// The engine refuses a job that holds a value that is not a number (naming its item), and would do
// so only after the job was sent; the user hears it here, in the terms of the survey, the model and
// the settings, before anything is written or changed. Only what the job carries is looked at.
std::string notANumber(const JobInputs& in, int mode, bool fullInput, bool ipModelUsed, bool joint) {
    // fullInput selects what is examined of the geometry: with it the mesh nodes, because the grid
    // is sent; without it the node weights the electrodes already hold, because those are sent
    // unchanged.
    const SurveyState& survey = in.survey;
    for (std::size_t s = 0; s < survey.Sources.size(); ++s)
        for (std::size_t d = 0; d < survey.Sources[s].data.size(); ++d) {
            const datrec& r = survey.Sources[s].data[d];
            // Switched-off data are examined as well, since the job carries every datum together
            // with its use flags.
            const std::pair<const char*, double> items[] = {
                {"observed resistance", r.obsRes}, {"calculated resistance", r.calcRes},
                {"observed chargeability", r.obsIp}, {"weight", r.weight},
                {"chargeability weight", r.weightIp}, {"geometric factor", r.g}};
            for (const auto& [what, v] : items)
                if (!std::isfinite(v))
                    return "The " + std::string(what) + " of datum " + std::to_string(d + 1) + " of source " +
                           std::to_string(s + 1) + " is not a number.";
            // The engine fits the reading times its factor, which a finite reading may still overflow.
            if (!isNoValue(r.obsRes) && !isNoValue(r.g) && !std::isfinite(r.obsRes * r.g))
                return "The apparent resistivity of datum " + std::to_string(d + 1) + " of source " +
                       std::to_string(s + 1) + " is too large.";
        }
    for (std::size_t e = 0; e < survey.Electrodes.size(); ++e) {
        const elec& el = survey.Electrodes[e];
        for (double v : {el.x, el.y, el.z, el.depth, el.surface})
            if (!std::isfinite(v)) return "Electrode " + std::to_string(e + 1) + " has a coordinate that is not a number.";
        // With the full input the lists are made anew from the coordinates.
        if (!fullInput)
            for (const complex& p : el.nodeWeights)
                if (!std::isfinite(p.re) || !std::isfinite(p.im))
                    return "Electrode " + std::to_string(e + 1) + " has a mesh node weight that is not a number.";
    }
    if (fullInput)
        for (const araroffloat3dM& plane : in.mesh.ExtendedMeshNodes)
            for (const aroffloat3dM& column : plane)
                for (const float3d& p : column)
                    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                        return "The mesh holds a node that is not a number.";
    if (std::string why = modelNotANumber(in.model.ParamModel[0], "resistivity"); !why.empty()) return why;
    if (ipModelUsed)
        if (std::string why = modelNotANumber(in.model.ParamModel[1], "chargeability"); !why.empty()) return why;
    // The solver accuracy goes into every job; the settings added below are copied only into an
    // inversion, so a bad one does not stop a forward calculation.
    std::vector<std::pair<const char*, double>> settings{{"\"Accuracy\" of the solver", in.setup.SolverAccuracy}};
    if (mode == 1) {
        const CalculationSetup& c = in.setup;
        const InversionOptions& o = in.options;
        settings.insert(settings.end(), {{"\"Min par\" of resistivity", c.MinParam[0]},
                                         {"\"Max par\" of resistivity", c.MaxParam[0]},
                                         {"\"Min par\" of IP", c.MinParam[1]},
                                         {"\"Max par\" of IP", c.MaxParam[1]},
                                         {"\"Smoothing factor\"", c.SmoothingFactor},
                                         {"\"Sharpness\"", c.Sharpness},
                                         {"\"Smoothness ratio\"", c.SmoothnessRatio},
                                         {"\"Threshold\" of resistivity", c.Threshold[0]},
                                         {"\"Threshold\" of IP", c.Threshold[1]},
                                         {"\"Pushing factor\" of the layered term", o.LayeredPushingFactor},
                                         {"\"Pushing factor\" of the cross-gradient", o.CrossPushingFactor},
                                         {"\"Dec factor \" of the optimization", o.DampingDecFactor},
                                         {"engine tuning value stored in the project", o.PassedValue}});
    }
    for (const auto& [what, v] : settings)
        if (!std::isfinite(v)) return "The setting " + std::string(what) + " is not a number.";
    if (mode == 1) {
        // Limits are sent for the current parameter, and for chargeability too in a joint run. A
        // joint run always has resistivity as its current parameter, so the two checks then cover
        // different arrays.
        const std::size_t cur = in.model.CurParam == 1 ? 1 : 0;
        if (std::string why = limitsNotANumber(in.model.ParamCellLimits[cur]); !why.empty()) return why;
        if (joint)
            if (std::string why = limitsNotANumber(in.model.ParamCellLimits[1]); !why.empty()) return why;
    }
    return {};
}

// The engine refuses values its single-precision system cannot hold (common/job_file.h gives the
// range); the user hears it here, before anything is written or changed, in the terms of the
// model and the data. Run after notANumber: every value looked at is a number.
std::string outsideEngineRange(const JobInputs& in, int mode, bool ipModelUsed, bool joint) {
    const std::string range = FloatToTextShortest(JobResistivityMin) + " .. " + FloatToTextShortest(JobResistivityMax) + " ohm m";
    const arararofdoubleM& rho = in.model.ParamModel[0];
    for (std::size_t i = 0; i < rho.size(); ++i)
        for (std::size_t j = 0; j < rho[i].size(); ++j)
            for (std::size_t k = 0; k < rho[i][j].size(); ++k) {
                const double v = rho[i][j][k];
                // Both ends of the range are accepted. Writing the test as a negated "inside" also
                // refuses NaN, which a plain "below or above" comparison would let through.
                if (!(v >= JobResistivityMin && v <= JobResistivityMax))
                    return "The resistivity of model cell " + cellName(i, j, k) + " (" + FloatToTextShortest(v) +
                           " ohm m) is outside the " + range + " the engine computes with.";
                const arararofdoubleM& ip = in.model.ParamModel[1];
                // The chargeability array may be empty or smaller than the resistivity one; cells
                // it does not hold are skipped here, not refused.
                if (!ipModelUsed || i >= ip.size() || j >= ip[i].size() || k >= ip[i][j].size()) continue;
                // The resistivity divided by (1 - m/100) must stay in range as well. With 100 ohm
                // m and m = 20 %, keep is 0.8 and 125 ohm m is tested. At m = 100 % keep is 0 and
                // the test fails before the division is reached.
                const double m = ip[i][j][k], keep = 1.0 - m / 100.0;
                if (!(keep > 0.0 && v / keep >= JobResistivityMin && v / keep <= JobResistivityMax))
                    return "The chargeability of model cell " + cellName(i, j, k) + " (" + FloatToTextShortest(m) +
                           " %) takes its resistivity outside the " + range + " the engine computes with.";
            }
    const SurveyState& survey = in.survey;
    // Collected over all sources while the data are checked, and used only further down for an
    // inversion: one usable reading of a kind is enough to set its flag.
    bool counts = false, ipCounts = false;
    for (std::size_t s = 0; s < survey.Sources.size(); ++s)
        for (std::size_t d = 0; d < survey.Sources[s].data.size(); ++d) {
            const datrec& r = survey.Sources[s].data[d];
            for (const auto& [what, v] : {std::pair{"weight", r.weight}, std::pair{"chargeability weight", r.weightIp}})
                if (!(v >= 0.0 && v <= JobWeightMax))
                    return "The " + std::string(what) + " of datum " + std::to_string(d + 1) + " of source " +
                           std::to_string(s + 1) + " (" + FloatToTextShortest(v) + ") is outside 0 .. " +
                           FloatToTextShortest(JobWeightMax) + ".";
            // No chargeability lies past the primary voltage (100 %), and the model's lie within
            // -100 .. 100 %: the readers leave such a value out, a project saved before may hold one.
            if (!isNoValue(r.obsIp) && !(std::fabs(r.obsIp) <= 100.0))
                return "The observed chargeability of datum " + std::to_string(d + 1) + " of source " +
                       std::to_string(s + 1) + " (" + FloatToTextShortest(r.obsIp) + " %) is outside -100 .. 100 %.";
            // The engine's solve cannot hold weights below JobWeightMin: they count as 0.
            counts = counts || (r.use && !isNoValue(r.obsRes) && r.weight >= JobWeightMin);
            ipCounts = ipCounts || (r.useIp && !isNoValue(r.obsIp) && r.weightIp >= JobWeightMin);
        }
    // A forward calculation carries no inversion items, so the number of usable readings and the
    // parameter limits do not matter to it.
    if (mode != 1) return {};
    const std::size_t cur = in.model.CurParam == 1 ? 1 : 0;
    // Kind 0 is resistivity, kind 1 chargeability. A joint run needs a usable reading of both:
    // good resistivities with every chargeability weight at 0 are refused here.
    for (const auto& [kind, some] : {std::pair{std::size_t{0}, counts}, std::pair{std::size_t{1}, ipCounts}})
        if ((kind == cur || (kind == 1 && joint)) && !some)
            return std::string("No reading counts: every ") + (kind == 0 ? "resistivity" : "chargeability") +
                   " reading has weight 0 or is switched off. A weight below " + FloatToTextShortest(JobWeightMin) +
                   " counts as 0.";
    const CalculationSetup& c = in.setup;
    if (cur == 0 || joint)
        for (const auto& [what, v] : {std::pair{"\"Min par\" of resistivity", c.MinParam[0]},
                                      std::pair{"\"Max par\" of resistivity", c.MaxParam[0]}})
            if (!(v >= JobResistivityMin && v <= JobResistivityMax))
                return "The setting " + std::string(what) + " (" + FloatToTextShortest(v) + ") is outside the " + range +
                       " the engine computes with.";
    if ((cur == 1 || joint) && !(c.MinParam[1] >= -100.0 && c.MaxParam[1] <= 100.0))
        return "The chargeability limits (" + FloatToTextShortest(c.MinParam[1]) + ", " + FloatToTextShortest(c.MaxParam[1]) +
               ") are outside -100 .. 100 %.";
    // For resistivity the second turn counts only in a joint run. For chargeability both turns
    // look at the same array and give the same answer. Equal limits pass, so a cell may be pinned
    // to one value; 100 and 10 are refused as crossed.
    for (std::size_t p : {cur, std::size_t{1}}) {
        if (p == 1 && cur != 1 && !joint) continue;
        const arararofcomplexM& limits = in.model.ParamCellLimits[p];
        for (std::size_t i = 0; i < limits.size(); ++i)
            for (std::size_t j = 0; j < limits[i].size(); ++j)
                for (std::size_t k = 0; k < limits[i][j].size(); ++k)
                    if (limits[i][j][k].re > limits[i][j][k].im)
                        return std::string("The ") + (p == 0 ? "resistivity" : "chargeability") + " limits of model cell " +
                               cellName(i, j, k) + " are crossed: the lower (" + FloatToTextShortest(limits[i][j][k].re) +
                               ") lies above the upper (" + FloatToTextShortest(limits[i][j][k].im) + ").";
    }
    return {};
}

} // namespace

// Writes consecutive numbers from 0 into the grid's nodes and rebuilds every electrode's node list
// from them, so grid and lists belong together and must be sent together. Returns the indices of
// the electrodes that found no place, leaving out those marked as infinitely remote.
std::vector<std::size_t> NumberModelCells(arararoffloat3dM& grid, aelc& electrodes, bool iterativeSolver,
                                          const arofdoubleM& waterParams, bool waterInvert) {
    std::array<std::size_t, 3> shape{};
    std::vector<std::size_t> unplaced;
    // Without a single cell nothing can be placed: every electrode that is not infinitely remote
    // is reported, and the node lists stay untouched.
    if (!gridShape(grid, shape)) {
        for (std::size_t e = 0; e < electrodes.size(); ++e)
            if (electrodes[e].remote != RemoteInfinite) unplaced.push_back(e);
        return unplaced;
    }
    const std::size_t ni = shape[0], nj = shape[1], nk = shape[2];
    const std::size_t Hi = ni - 1, Hj = nj - 1, Hk = nk - 1;
    std::int32_t number = 0;
    // The longest axis becomes the outermost loop, which keeps the numbers of neighbouring nodes
    // close and so the band of the system matrix narrow. With 20 x 10 x 5 cells there are 21 x 11
    // x 6 nodes, and neighbours along k, j and i differ by 1, 6 and 66; with j outermost the
    // largest step would be 126. The iterative solver gets this i, j, k order whatever the shape.
    if (iterativeSolver || (Hi >= Hj && Hi > Hk)) {
        for (std::size_t i = 0; i < ni; ++i)
            for (std::size_t j = 0; j < nj; ++j)
                for (std::size_t k = 0; k < nk; ++k) grid[i][j][k].node = number++;
    } else if (Hj >= Hi && Hj > Hk) {
        // Here j is longest: with 8 x 20 x 5 cells the step along i is 6 and the step along j is 9
        // * 6 = 54.
        for (std::size_t j = 0; j < nj; ++j)
            for (std::size_t i = 0; i < ni; ++i)
                for (std::size_t k = 0; k < nk; ++k) grid[i][j][k].node = number++;
    } else {
        // Reached when k is at least as long as both other axes; ties with k end up here too, so a
        // cube of 5 x 5 x 5 cells is numbered layer by layer, with a step of 36 from one layer to
        // the next.
        for (std::size_t k = 0; k < nk; ++k)
            for (std::size_t i = 0; i < ni; ++i)
                for (std::size_t j = 0; j < nj; ++j) grid[i][j][k].node = number++;
    }

    const WaterPlacement water{waterParams, waterInvert};
    arofni entries;
    const SurfaceGrid surface(grid);
    for (std::size_t e = 0; e < electrodes.size(); ++e) {
        elec& el = electrodes[e];
        // The buffer is shared by all electrodes, so the entries of the previous one have to go
        // first.
        entries.clear();
        const bool placed = surface.locate(el.positionFlag, entries, el.x, el.y, el.z, water);
        // Cleared before the outcome is looked at: an electrode without a place keeps an empty
        // list and not node numbers from an earlier numbering.
        el.nodeWeights.clear();
        if (!placed || entries.empty()) {
            if (el.remote != RemoteInfinite) unplaced.push_back(e);
            continue;
        }
        el.nodeWeights.reserve(entries.size());
        // Stores the node number in re and the weight in im. The numbers are read from the grid,
        // so the numbering above must be finished, and any later renumbering makes these lists
        // stale.
        for (const qv::ni& n : entries)
            el.nodeWeights.push_back({static_cast<double>(grid[n.a][n.b][n.layer].node), n.weight});
        // entries.size() stands for "none yet". Only positive weights compete, and on a tie the
        // earlier entry wins.
        std::size_t best = entries.size();
        for (std::size_t q = 0; q < entries.size(); ++q)
            if (entries[q].weight > 0.0 && (best == entries.size() || entries[q].weight > entries[best].weight)) best = q;
        // An electrode practically on a node is put fully on it: weights 0.995 and 0.005 become
        // the one entry with weight 1. The index fits both lists because nodeWeights was filled in
        // the order of entries. The cell index below is not updated for such an electrode.
        if (best < entries.size() && entries[best].weight > 0.99) {
            el.nodeWeights = {complex{el.nodeWeights[best].re, 1.0}};
            continue;
        }
        if (el.nodeWeights.size() > 1) {
            const std::int64_t i0 = std::max(0, entries[0].a);
            const std::int64_t j0 = std::max(0, entries[0].b);
            const std::int64_t k0 = std::max(0, entries[0].layer);
            // Cell index with k running fastest, whichever node numbering was chosen above. With
            // 20 x 10 x 5 cells, a first entry at (2, 3, 1) gives 2 * 50 + 3 * 5 + 1 = 116. The
            // sum is formed in 64 bits and narrowed only at the end.
            el.meshIndex1 = static_cast<std::int32_t>(i0 * static_cast<std::int64_t>(Hj * Hk) +
                                                      j0 * static_cast<std::int64_t>(Hk) + k0);
        }
    }
    return unplaced;
}

// Besides writing the file, the call updates its inputs: electrode lists, norming factors,
// source-receiver lists, cell groups, and the joint and construct-from settings where the data do
// not allow them. These updates remain even if the write then fails. EngineNeedsFullInput is only
// read here; its value is left to the caller.
JobWriteResult WriteCalcJob(const std::string& path, int mode, JobInputs& in, SentJob& sent) {
    // Reset before the first check, so that a refused job does not leave the record of an earlier
    // one behind.
    sent = SentJob{};
    SurveyState& survey = in.survey;
    ModelState& model = in.model;
    const CalculationSetup& setup = in.setup;
    InversionOptions& options = in.options;
    const arararoffloat3dM& mesh = in.mesh.ExtendedMeshNodes;

    if (mode != 0 && mode != 1) return {false, "Unknown calculation mode " + std::to_string(mode) + "."};
    std::array<std::size_t, 3> meshShape{};
    if (!gridShape(mesh, meshShape)) return {false, "There is no mesh to calculate on: build the mesh first."};
    std::array<std::size_t, 3> modelShape{};
    if (!BoxShape(model.ParamModel[0], modelShape)) return {false, "There is no resistivity model to calculate with."};
    // Sizes count nodes for the mesh and cells for the model, hence the - 1. The unsigned
    // subtractions that follow rely on this test; without it a larger model would wrap around to a
    // huge padding.
    if (modelShape[0] > meshShape[0] - 1 || modelShape[1] > meshShape[1] - 1 || modelShape[2] > meshShape[2] - 1)
        return {false, "The model is larger than the mesh: build the mesh again."};
    // The engine takes the padding from the sizes: a model that leaves a different padding on two
    // sides was made for another mesh (one rebuilt in the mesh constructor and not applied).
    const std::size_t sideI = meshShape[0] - 1 - modelShape[0], sideJ = meshShape[1] - 1 - modelShape[1];
    // The lateral padding is the same on all four sides: 20 mesh cells over 16 model cells leave
    // 4, which is 2 per side, while a remainder of 3 cannot be split. Depth is not tested this way
    // because its padding lies only at the bottom.
    if (sideI != sideJ || sideI % 2 != 0)
        return {false, "The model does not fit the mesh: apply the mesh in the mesh constructor (\"Apply and close\")."};
    if (model.CurParam != 0 && model.CurParam != 1)
        return {false, "No model parameter is selected for the calculation."};
    const int cur = model.CurParam;
    if (const std::string why = CheckWaterParams(survey); !why.empty()) return {false, why};
    if (cur == 1) {
        // The engine computes a chargeability from the resistivity response it is sent.
        std::size_t missing = 0;
        for (const source& s : survey.Sources)
            for (const datrec& d : s.data)
                if (isNoValue(d.calcRes) || !std::isfinite(d.calcRes)) ++missing;
        if (missing > 0)
            return {false, "Recalculate resistivity forward problem before IP modeling: " + std::to_string(missing) +
                               (missing == 1 ? " datum has" : " data have") +
                               " no resistivity response. Run \"Calculates forward problem\" or an inversion in "
                               "resistivity mode first."};
    }

    const bool iterative = setup.SolverType == 1;
    const bool secondary = setup.SecondaryScheme == 1;
    // Follows CheckWaterParams because the sublayer count may be derived only from accepted
    // settings.
    const WaterSetup water = MakeWaterSetup(survey.WaterParams, options.WaterInvert, iterative);
    const bool fullInput = survey.EngineNeedsFullInput != 0;
    // Only smoothness, Occam and Focused inversions can run on the whole mesh. For Marquardt and
    // Blocks the option is ignored and the inner model is sent.
    const bool wholeModel = mode == 1 &&
                            (setup.InversionMethod == 0 || setup.InversionMethod == 1 || setup.InversionMethod == 4) &&
                            options.WholeModelInv;
    // A survey whose chargeability is absent or 0 at every reading has nothing to couple.
    const bool chargeability = HasChargeability(survey, model);
    // Coupling starts from resistivity, so with chargeability as the current parameter the option
    // has no effect. This is settled early because the checks below need to know whether
    // chargeability will be sent as an unknown too.
    const bool jointWanted = mode == 1 && options.JointInversion && cur == 0 && chargeability;
    if (const std::string why = notANumber(in, mode, fullInput, cur == 1 || jointWanted, jointWanted); !why.empty())
        return {false, why + " The calculation was not started."};
    if (const std::string why = outsideEngineRange(in, mode, cur == 1 || jointWanted, jointWanted); !why.empty())
        return {false, why + " The calculation was not started."};
    // The count refers to the model's own layers, before water sublayers are added. At least one
    // layer must remain: 3 layers off a 3-layer model is refused, 2 is accepted. The negative case
    // is excluded first, so the cast to an unsigned size keeps the value.
    if (mode == 1 && options.LayeredTerm) {
        const std::int32_t off = options.LayeredTopLayersOff;
        if (off < 0 || off > MaxLayeredTopLayersOff)
            return {false, "The layered term's \"Num top layers off\" (" + std::to_string(off) + ") is outside 0 .. " +
                               std::to_string(MaxLayeredTopLayersOff) + "."};
        if (static_cast<std::size_t>(off) >= modelShape[2])
            return {false, "The layered term's \"Num top layers off\" (" + std::to_string(off) +
                               ") leaves no layer of the model (" + std::to_string(modelShape[2]) + " layers)."};
    }

    // Node grid and electrode lists first: a job the mesh cannot hold is refused before anything
    // else changes.
    arararoffloat3dM grid = WaterLayerNodes(mesh, water);
    // Without the full input the grid is not sent, and the electrodes go out with the node lists
    // and cell indices they already hold.
    if (fullInput) {
        std::vector<std::size_t> unplaced =
            NumberModelCells(grid, survey.Electrodes, iterative, survey.WaterParams, options.WaterInvert);
        // An electrode no datum uses (one sent to infinity, kept in the list) carries nothing the
        // mesh must hold; the engine leaves it alone.
        const ElectrodeUse use = ElectrodesInUse(survey);
        std::erase_if(unplaced, [&use](std::size_t e) { return !use.current[e] && !use.potential[e]; });
        if (!unplaced.empty())
            return {false, (unplaced.size() == 1 ? "Electrode " : "Electrodes ") + electrodeList(unplaced) +
                               (unplaced.size() == 1 ? " lies" : " lie") +
                               " outside the mesh: build the mesh again so that it covers every electrode."};
    }

    JobFile job;
    job.jobMode = mode;
    job.secondaryScheme = secondary;
    job.iterativeSolver = iterative;
    job.iterativeMethod = setup.IterativeSolverKind;
    job.iterationLimit = setup.SolverMaxIterations;
    job.solverTolerance = setup.SolverAccuracy;
    job.unusedA7 = 0;
    job.windowLevel = setup.SingularityWindow;
    // Only the secondary scheme examines the surface; with the total scheme the flag stays true
    // whatever the relief. The first node of every column is compared with that of the corner
    // column: 100.0 and 100.05 still count as flat, 100.2 does not. The mesh without water
    // sublayers is used.
    job.flatSurface = true;
    if (secondary) {
        const double z00 = mesh[0][0][0].z;
        for (const araroffloat3dM& plane : mesh) {
            for (const aroffloat3dM& column : plane)
                if (std::fabs(column[0].z - z00) > 0.1) {
                    job.flatSurface = false;
                    break;
                }
            if (!job.flatSurface) break;
        }
    }
    job.dataKind = cur;
    job.fullInput = fullInput;
    // modelShape was taken before the arrays are expanded, so the padding describes the inner
    // model even in a whole-model job. With 20 mesh cells over 16 model cells the result is 2.
    job.lateralPadding = static_cast<std::int32_t>((meshShape[0] - 1 - modelShape[0]) / 2);
    job.bottomPadding = static_cast<std::int32_t>(meshShape[2] - 1 - modelShape[2]);

    // Placed after all refusals of the input. From here to the return, the model arrays, the
    // boundary mask and the layer grouping have the whole mesh's shape if the job is a whole-model
    // one, so everything copied from them below must come after this line.
    WholeModelScope scope(in, wholeModel);

    job.resistivityModel = WaterLayerModel(model.ParamModel[0], 0, water);
    job.chargeabilityModel = WaterLayerModel(model.ParamModel[1], 1, water);
    job.signedData = survey.SignedDataAllowed;

    std::size_t dataCount = 0;
    job.sources.reserve(survey.Sources.size());
    // Sources and data keep their order, and none is dropped: switched-off readings travel with
    // their flags and are included in dataCount.
    for (const source& s : survey.Sources) {
        JobSource& js = job.sources.emplace_back();
        js.a = s.a;
        js.b = s.b;
        js.data.reserve(s.data.size());
        for (const datrec& d : s.data) {
            JobDatum& jd = js.data.emplace_back();
            jd.m = d.m;
            jd.n = d.n;
            jd.observed = d.obsRes;
            jd.response = d.calcRes;
            jd.observedIp = d.obsIp;
            jd.useDc = d.use;
            jd.useIp = d.useIp;
            jd.weight = d.weight;
            jd.ipWeight = d.weightIp;
            jd.geometricFactor = d.g;
        }
        dataCount += s.data.size();
    }

    job.electrodes.reserve(survey.Electrodes.size());
    for (const elec& e : survey.Electrodes) {
        JobElectrode& je = job.electrodes.emplace_back();
        je.x = e.x;
        je.y = e.y;
        // Crossed on purpose: the engine places the electrode by item C5, its vertical position in
        // the mesh, which is the program's `z` (surface minus depth); item C4 carries the depth of
        // the data file, which the engine keeps as sent and does not use.
        je.z = e.depth;
        je.depth = e.z;
        // Under water the secondary scheme gets a surface no higher than the water level: with the
        // level at 100, a surface of 105 is sent as 100 and one of 95 stays 95.
        je.surface = secondary && water.underwater ? std::min(e.surface, water.level) : e.surface;
        je.cell = e.meshIndex1;
        je.location = e.meshIndex2;
        je.unused = 0;
        je.remote = e.remote;
        je.nodeWeights = e.nodeWeights;
    }

    // The grid is moved and must not be read afterwards. Its node numbers are those the electrode
    // lists above refer to.
    if (fullInput) job.nodeGrid = std::move(grid);

    bool joint = false;
    if (mode == 1) {
        const bool ipPresent = model.ParamPresent[1] != 0;
        const bool bothPresent = model.ParamPresent[0] != 0 && ipPresent;
        if (!chargeability) options.JointInversion = false;
        // Built only when missing; lists that already exist are sent as they are.
        if (survey.SourceReceiverLists.empty()) BuildSourceReceiverLists(survey);
        // Building blocks from the other parameter's model needs both models. The reset goes into
        // the setup itself, and the reads of ConstructFrom further down see it because setup
        // refers to the same object.
        if (!bothPresent) in.setup.ConstructFrom = 0;

        JobInversion& m = job.inversion;
        m.electrodeGroups = survey.SourceReceiverLists;
        m.layeredTerm = options.LayeredTerm;
        m.robustSmoothness = options.RobustSmoothness;
        m.layeredPushingFactor = options.LayeredPushingFactor;
        // The sublayers lie on top of the model, so they are skipped in addition to the user's
        // layers: 3 layers off with 4 water sublayers are sent as 7.
        m.layeredTopLayersOff = options.LayeredTopLayersOff + (water.underwater ? water.e : 0);
        m.layeredWindowSize = options.LayeredWindowSize;
        m.reducedIp = options.ReducedIP;
        m.method = setup.InversionMethod;
        m.referenceModel = options.ReferenceModel;
        m.resolution = options.Resolution;
        m.limitBased = options.LimBasedInv;
        m.logNorming = options.LogNorming;
        m.diagonalFilter = options.DiagonalFilter;
        m.autoSmoothing = setup.AutoSmoothing;
        m.passedValue = options.PassedValue;
        m.passedFlag = options.PassedFlag;
        m.maxIterations = setup.MaxIterations;
        m.constructFrom = bothPresent ? setup.ConstructFrom : 0;
        m.stopAtMaxIterations = setup.StopAtMaxIterations;
        m.robustWeighting = setup.RobustWeighting;
        m.resistivityMin = setup.MinParam[0];
        m.resistivityMax = setup.MaxParam[0];
        m.chargeabilityMin = setup.MinParam[1];
        m.chargeabilityMax = setup.MaxParam[1];
        m.smoothingFactor = setup.SmoothingFactor;
        m.sharpness = setup.Sharpness;
        m.smoothnessRatio = setup.SmoothnessRatio;
        m.norm = options.Norm;
        m.unusedM29 = false;
        m.thresholdResistivity = setup.Threshold[0];
        m.thresholdChargeability = setup.Threshold[1];
        m.boundaryMask = WaterLayerMask(options.BoundaryMask, water);
        m.cellLimits = WaterLayerLimits(model.ParamCellLimits[static_cast<std::size_t>(cur)], cur, water);
        joint = jointWanted;
        m.jointRun = joint;
        m.crossPushingFactor = options.CrossPushingFactor;
        m.independentUpperLayers = options.IndependentUpperLayers;
        m.ccCriterion = options.CCCriteria;
        // A joint run has resistivity as its current parameter, so cellLimits holds the
        // resistivity limits and the chargeability ones go here.
        if (joint) m.otherCellLimits = WaterLayerLimits(model.ParamCellLimits[1], 1, water);
        m.lineSearch = options.LineSearch;
        m.lengthStep = options.LengthStep;
        // Must precede the two copies below, because it may replace the stored factors. A positive
        // factor is kept. With signed data and none set, the resistivity factor becomes a fifth of
        // the smallest non-zero reading: 0.5 gives 0.1.
        AutoNormFactor(survey, 0, survey.DataNormFactor[0]);
        AutoNormFactor(survey, 1, survey.DataNormFactor[1]);
        m.linLogResistivity = survey.DataNormFactor[0];
        m.linLogChargeability = survey.DataNormFactor[1];
        m.dampingDecrease = options.DampingDecFactor;

        // The groups of a whole-model job have the whole mesh's shape; they stay out of the view's
        // state, which keeps the inner model's shape for drawing.
        arararofintM wholeGroups;
        arararofintM& groups = wholeModel ? wholeGroups : in.view.CellGroups;
        if (setup.InversionMethod == 3) {
            // 1 - cur is the other parameter. If its model is empty, the blocks are taken from the
            // current parameter's own model.
            const int from = in.setup.ConstructFrom == 1 ? 1 - cur : cur;
            const arararofdoubleM& source = model.ParamModel[static_cast<std::size_t>(from)].empty()
                                                ? model.ParamModel[static_cast<std::size_t>(cur)]
                                                : model.ParamModel[static_cast<std::size_t>(from)];
            GroupEqualCells(source, groups);
        } else {
            // The scope does not widen CellMask, so blanked cells are folded only when the groups
            // have the inner model's shape.
            const bool foldBlanked = !wholeModel && in.view.BlankingMode == 1 && options.GroupCutOffCells;
            BuildCellGroups(model.ParamModel[static_cast<std::size_t>(cur)], in.view.LayerGrouping, in.twoDMode,
                            foldBlanked, in.view.CellMask, groups);
        }
        m.cellGroups = WaterLayerGroups(groups, cur, water);
    }

    // Measured on the job's own model, so it includes the water sublayers and, in a whole-model
    // job, the padding; modelShape has neither.
    std::array<std::size_t, 3> sentShape{};
    BoxShape(job.resistivityModel, sentShape);
    const WholeModelPadding padding = scope.padding();

    std::string error;
    // On failure the function returns with the sent record still reset, and the scope restores the
    // model arrays on the way out.
    if (!writeFileAtomically(path, encodeJob(job), &error))
        return {false, "The engine job could not be written: " + error};

    // Filled in only once the file is in place. The padding and water setup are stored with the
    // shape, since together they tell how the sent arrays differ from the program's own.
    sent.valid = true;
    sent.mode = mode;
    sent.dataKind = cur;
    sent.joint = joint;
    sent.fullInput = fullInput;
    sent.sourceCount = survey.Sources.size();
    sent.dataCount = dataCount;
    sent.modelShape = sentShape;
    sent.wholeModel = wholeModel;
    sent.padding = padding;
    sent.water = water;
    return {true, {}};
}

} // namespace qv
