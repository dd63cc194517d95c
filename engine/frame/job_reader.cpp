#include "engine/frame/job_reader.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "common/job_file.h"
#include "common/no_value.h"
#include "engine/frame/messages.h"
#include "engine/frame/setup_steps.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace qv::engine {

namespace {

[[noreturn]] void refuse(const std::string& why) { throw JobError("Engine job refused: " + why); }

std::string str(long long v) { return std::to_string(v); }

std::int32_t readInt32(DoubleReader& r) { return static_cast<std::int32_t>(r.readIntIn(INT32_MIN, INT32_MAX)); }

// Positions beyond this (in metres) are no survey: refused before their squares, float32 copies or
// sums overflow inside the solve.
constexpr double kMaxCoordinate = 1e9;

// Half-size of a singularity-removal window in nodes; its local system grows with the cube.
constexpr std::int64_t kMaxWindowLevel = 100;

// Every ordered comparison below comes after a test for a number: comparing NaN would trip the
// engine's floating-point trap before the job could be refused with a message.
std::string number(double v) {
    // Values too small for two decimals (a denormal among them) keep their digits.
    if (!std::isfinite(v) || (std::fabs(v) < 1e12 && (v == 0.0 || std::fabs(v) >= 0.01))) return FormatNumber(v, 2, true);
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

void requireNumber(double v, const std::string& what) {
    if (!std::isfinite(v)) refuse(what + " is not a number (" + number(v) + ")");
}

// A weight multiplies its datum's row, and its square root enters the robust weighting: a negative
// one has none, and one above JobWeightMax lies past the range the solve is made for.
void requireWeight(double v, const std::string& what) {
    requireNumber(v, what);
    if (v < 0.0 || v > JobWeightMax)
        refuse(what + " (" + number(v) + ") is outside 0 .. " + number(JobWeightMax));
}

bool resistivityInRange(double v) { return std::isfinite(v) && v >= JobResistivityMin && v <= JobResistivityMax; }

std::string resistivityRange() {
    return number(JobResistivityMin) + " .. " + number(JobResistivityMax) + " ohm m";
}

void requireCoordinate(double v, const std::string& what) {
    requireNumber(v, what);
    if (std::fabs(v) > kMaxCoordinate)
        refuse(what + " (" + number(v) + ") lies beyond " + number(kMaxCoordinate) + " m");
}

arararofflagM readFlags3(DoubleReader& r) {
    arararofflagM out(r.readCount());
    for (auto& plane : out) {
        plane.resize(r.readCount());
        for (auto& row : plane) {
            row.resize(r.readCount());
            for (auto& flag : row) flag = r.readBool() ? 1 : 0;
        }
    }
    return out;
}

// Sizes of a 3-level array whose rows all have the same length; false when ragged or empty.
template <class Cells> bool boxShape(const Cells& c, std::array<std::size_t, 3>& shape) {
    if (c.empty() || c[0].empty() || c[0][0].empty()) return false;
    shape = {c.size(), c[0].size(), c[0][0].size()};
    for (const auto& plane : c) {
        if (plane.size() != shape[1]) return false;
        for (const auto& row : plane)
            if (row.size() != shape[2]) return false;
    }
    return true;
}

template <class Cells> bool sameShape(const Cells& c, const std::array<std::size_t, 3>& shape) {
    std::array<std::size_t, 3> own{};
    return boxShape(c, own) && own == shape;
}

// The grid must be a full box of at least one element, with finite positions and node numbers that
// number each node exactly once.
void checkGrid(const arararoffloat3dM& g) {
    std::array<std::size_t, 3> shape{};
    if (!boxShape(g, shape)) refuse("the node grid is empty or not a full box");
    if (shape[0] < 2 || shape[1] < 2 || shape[2] < 2) refuse("the node grid has fewer than two nodes along an axis");
    const std::size_t count = shape[0] * shape[1] * shape[2];
    if (count > static_cast<std::size_t>(INT32_MAX)) refuse("the node grid has too many nodes");
    std::vector<std::uint8_t> seen(count, 0);
    for (const auto& plane : g)
        for (const auto& column : plane)
            for (const float3d& p : column) {
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                    refuse("node " + str(p.node) + " has a position that is not a number");
                for (double v : {p.x, p.y, p.z})
                    if (std::fabs(v) > kMaxCoordinate)
                        refuse("node " + str(p.node) + " lies beyond " + number(kMaxCoordinate) + " m (" + number(v) + ")");
                if (p.node < 0 || static_cast<std::size_t>(p.node) >= count)
                    refuse("node number " + str(p.node) + " out of range (" + str(static_cast<long long>(count)) +
                           " nodes)");
                if (seen[static_cast<std::size_t>(p.node)]++) refuse("node number " + str(p.node) + " used twice");
            }
}

void checkElectrodeIndex(std::int32_t e, std::size_t electrodes, const std::string& what) {
    if (e < -1 || e >= static_cast<std::int64_t>(electrodes))
        refuse(what + " " + str(e) + " out of range (" + str(static_cast<long long>(electrodes)) + " electrodes)");
}

// Every index and node number of the job against the electrodes and grid it refers to.
void checkReferences(const EngineState& s) {
    const std::size_t electrodes = s.EngineElectrodes.size();
    for (std::size_t i = 0; i < s.EngineSources.size(); ++i) {
        const Source& src = s.EngineSources[i];
        const std::string where = "source " + str(static_cast<long long>(i)) + ": ";
        checkElectrodeIndex(src.A, electrodes, where + "electrode A");
        checkElectrodeIndex(src.B, electrodes, where + "electrode B");
        for (std::size_t d = 0; d < src.Data.size(); ++d) {
            const datrec& dat = src.Data[d];
            const std::string at = where + "datum " + str(static_cast<long long>(d)) + ": ";
            checkElectrodeIndex(dat.M, electrodes, at + "electrode M");
            checkElectrodeIndex(dat.N, electrodes, at + "electrode N");
            if (dat.M == -1) refuse(at + "no receiver electrode");
            requireNumber(dat.Observed, at + "the observed value");
            requireNumber(dat.Response, at + "the response");
            // A chargeability job divides by the resistivity response it is sent.
            if (s.DataKind == 1 && isNoValue(dat.Response))
                refuse(at + "no resistivity response: a chargeability job needs a resistivity calculation first");
            requireNumber(dat.ObservedIp, at + "the observed chargeability");
            requireWeight(dat.InitialWeight, at + "the weight");
            requireWeight(dat.InitialIpWeight, at + "the chargeability weight");
            requireNumber(dat.GeometricFactor, at + "the geometric factor");
        }
    }
    const std::size_t nodes = s.NodeGrid.size() * s.NodeGrid[0].size() * s.NodeGrid[0][0].size();
    for (std::size_t e = 0; e < electrodes; ++e) {
        const elec& el = s.EngineElectrodes[e];
        const std::string where = "electrode " + str(static_cast<long long>(e)) + ": ";
        if (!std::isfinite(el.X) || !std::isfinite(el.Y) || !std::isfinite(el.Depth) || !std::isfinite(el.SurfaceDepth))
            refuse(where + "position is not a number");
        requireCoordinate(el.X + s.MeshOrigin[0], where + "x");
        requireCoordinate(el.Y + s.MeshOrigin[1], where + "y");
        requireCoordinate(el.Depth, where + "depth");
        requireCoordinate(el.SurfaceDepth, where + "surface depth");
        for (const complex& p : el.NodeWeights) {
            // Tested for a number first: an ordered comparison with NaN would trip the engine's
            // floating-point trap before the job could be refused with a message.
            const double n = std::isfinite(p.re) ? std::nearbyint(p.re) : -1.0;
            if (!(n >= 0.0 && n < static_cast<double>(nodes)))
                refuse(where + "node number " + FormatNumber(p.re, 0, false) + " out of range (" +
                       str(static_cast<long long>(nodes)) + " nodes)");
            if (!std::isfinite(p.im)) refuse(where + "node weight is not a number");
        }
    }
    for (std::size_t g = 0; g < s.ElectrodeGroups.size(); ++g)
        for (std::int32_t e : s.ElectrodeGroups[g])
            if (e < 0 || e >= static_cast<std::int64_t>(electrodes))
                refuse("electrode group " + str(static_cast<long long>(g)) + ": electrode " + str(e) +
                       " out of range (" + str(static_cast<long long>(electrodes)) + " electrodes)");
}

std::string cellText(std::size_t i, std::size_t j, std::size_t k) {
    std::string text("(");
    text += std::to_string(i);
    text += ", ";
    text += std::to_string(j);
    text += ", ";
    text += std::to_string(k);
    text += ")";
    return text;
}

// Every cell is some element's conductivity: a resistivity must lie in the range the system holds
// (the no-value marker does not), a chargeability must be a number below 100 % (at 100 % the cell
// would conduct nothing) that leaves the cell's IP resistivity rho / (1 - m / 100) in that range.
void checkModelValues(const EngineState& s, bool chargeabilityUsed) {
    const auto& rho = s.EngineModels[0];
    for (std::size_t i = 0; i < rho.size(); ++i)
        for (std::size_t j = 0; j < rho[i].size(); ++j)
            for (std::size_t k = 0; k < rho[i][j].size(); ++k) {
                const double v = rho[i][j][k];
                if (isNoValue(v) || !resistivityInRange(v))
                    refuse("the resistivity of model cell " + cellText(i, j, k) + " (" + number(v) + ") is outside " +
                           resistivityRange());
            }
    if (!chargeabilityUsed) return;
    const auto& m = s.EngineModels[1];
    for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t j = 0; j < m[i].size(); ++j)
            for (std::size_t k = 0; k < m[i][j].size(); ++k) {
                const double v = m[i][j][k];
                if (!std::isfinite(v) || !(v < 100.0))
                    refuse("the chargeability of model cell " + cellText(i, j, k) + " (" + number(v) +
                           ") is not a number below 100 %");
                if (!resistivityInRange(rho[i][j][k] / (1.0 - v / 100.0)))
                    refuse("the chargeability of model cell " + cellText(i, j, k) + " (" + number(v) +
                           " %) takes its resistivity of " + number(rho[i][j][k]) + " ohm m outside " + resistivityRange());
            }
}

// The models and per-cell tables must be full boxes of one shape: the elements index them by cell.
void checkModels(const EngineState& s) {
    std::array<std::size_t, 3> shape{};
    if (!boxShape(s.EngineModels[0], shape)) refuse("the resistivity model is empty or not a full box");
    const bool joint = s.JobMode == 1 && s.JointRun;
    if ((s.DataKind == 1 || joint) && !sameShape(s.EngineModels[1], shape))
        refuse("the chargeability model does not have the shape of the resistivity model");
    checkModelValues(s, s.DataKind == 1 || joint);
    if (s.JobMode != 1) return;
    if (!sameShape(s.ParameterMap, shape)) refuse("the cell parameter map does not have the shape of the model");
    for (int kind = 0; kind < 2; ++kind) {
        if (kind != s.DataKind && !joint) continue;
        const auto& limits = s.ModelLimits[static_cast<std::size_t>(kind)];
        if (!limits.empty() && !sameShape(limits, shape))
            refuse("the cell limits do not have the shape of the model");
        for (std::size_t i = 0; i < limits.size(); ++i)
            for (std::size_t j = 0; j < limits[i].size(); ++j)
                for (std::size_t k = 0; k < limits[i][j].size(); ++k) {
                    const complex& c = limits[i][j][k];
                    if (!std::isfinite(c.re) || !std::isfinite(c.im))
                        refuse("the limits of model cell " + cellText(i, j, k) + " are not numbers");
                    // (0, 0) is a cell without limits of its own.
                    if (c.re > c.im)
                        refuse(std::string("the ") + (kind == 0 ? "resistivity" : "chargeability") + " limits of model cell " +
                               cellText(i, j, k) + " are crossed: the lower (" + number(c.re) +
                               ") lies above the upper (" + number(c.im) + ")");
                }
    }
}

// The inversion items that would otherwise stop the run on a floating-point trap, spin without
// end, or be used silently outside their meaning.
void checkInversionItems(const EngineState& s) {
    const InversionSettings& m = s.Inversion;
    const std::pair<const char*, double> reals[] = {
        {"the layered-term weight (M4)", m.LayeredPushingFactor},           {"M15", m.PassedValue},
        {"the resistivity lower limit (M21)", m.ResistivityMin},     {"the resistivity upper limit (M22)", m.ResistivityMax},
        {"the chargeability lower limit (M23)", m.ChargeabilityMin},   {"the chargeability upper limit (M24)", m.ChargeabilityMax},
        {"the smoothing factor (M25)", m.SmoothingFactor},            {"the focusing sharpness (M26)", m.Sharpness},
        {"the smoothness ratio (M27)", m.SmoothnessRatio},            {"the resistivity focusing threshold (M30)", m.ThresholdResistivity},
        {"the chargeability focusing threshold (M31)", m.ThresholdChargeability}, {"the cross-gradient weight (M35)", m.CrossPushingFactor},
        {"the resistivity norming factor (M41)", m.LinLogResistivity},  {"the chargeability norming factor (M42)", m.LinLogChargeability},
        {"the damping decrease factor (M43)", m.DampingDecrease},
    };
    for (const auto& [what, v] : reals) requireNumber(v, what);
    if (m.Method < 0 || m.Method > 4)
        refuse("inversion method " + str(m.Method) + " is none of 0 (smoothness constrained), 1 (Occam), 2 (Marquardt), "
               "3 (blocks) and 4 (focused)");
    if (m.MaxIterations < 1) refuse("the iteration limit of the inversion (M17 = " + str(m.MaxIterations) + ") is below 1");
    const bool joint = s.JointRun;
    // The inversion clamps its cells into these limits: outside the resistivity range it would
    // compute with values the system cannot hold.
    if (s.DataKind == 0 || joint)
        for (const auto& [what, v] : {std::pair{"lower", m.ResistivityMin}, std::pair{"upper", m.ResistivityMax}})
            if (!resistivityInRange(v))
                refuse(std::string("the resistivity ") + what + " limit (" + number(v) + ") is outside " + resistivityRange());
    if ((s.DataKind == 1 || joint) && !(m.ChargeabilityMin >= -100.0 && m.ChargeabilityMax <= 100.0))
        refuse("the chargeability limits (" + number(m.ChargeabilityMin) + ", " + number(m.ChargeabilityMax) +
               ") are outside -100 .. 100 %");
    if ((s.DataKind == 0 || joint) && m.ResistivityMin > m.ResistivityMax)
        refuse("the resistivity lower limit (" + number(m.ResistivityMin) + ") lies above the upper limit (" + number(m.ResistivityMax) + ")");
    if ((s.DataKind == 1 || joint) && m.ChargeabilityMin > m.ChargeabilityMax)
        refuse("the chargeability lower limit (" + number(m.ChargeabilityMin) + ") lies above the upper limit (" + number(m.ChargeabilityMax) +
               ")");
    if (m.LayeredTerm) {
        // The layered term compares columns up to M6 cells apart: a window that no model fits
        // would only count shifts past its edge.
        const auto& map = s.ParameterMap;
        const std::int64_t columns = std::max<std::int64_t>(static_cast<std::int64_t>(map.size()),
                                                            map.empty() ? 0 : static_cast<std::int64_t>(map[0].size()));
        if (m.LayeredWindowSize < 0 || m.LayeredWindowSize >= std::max<std::int64_t>(columns, 1))
            refuse("the layered-term window size (M6 = " + str(m.LayeredWindowSize) + ") does not fit the model (" + str(columns) +
                   " cells across)");
        // M5 names the first layer the term compares; outside the model the term would quietly
        // start at the top or compare nothing.
        const std::int64_t layers = map.empty() || map[0].empty() ? 0 : static_cast<std::int64_t>(map[0][0].size());
        if (m.LayeredTopLayersOff < 0 || m.LayeredTopLayersOff >= layers)
            refuse("the first layer of the layered term (M5 = " + str(m.LayeredTopLayersOff) +
                   ") is no layer of the model (0 .. " + str(layers - 1) + ")");
    }
}

// An inversion whose readings all weigh 0 fits nothing: its misfit is 0 from the start, and
// reporting that as a fit would tell the user the model explains data it never saw. Weights below
// JobWeightMin do the same through the single-precision solve, so they count as 0.
void checkSomeReadingCounts(const EngineState& s) {
    for (int kind = 0; kind < 2; ++kind) {
        if (kind != s.DataKind && !(kind == 1 && s.JointRun)) continue;
        bool counts = false;
        for (const Source& src : s.EngineSources)
            for (const datrec& d : src.Data) counts = counts || (kind == 0 ? d.InitialWeight : d.InitialIpWeight) >= JobWeightMin;
        if (!counts)
            refuse(std::string("no reading counts: every ") + (kind == 0 ? "resistivity" : "chargeability") +
                   " reading has weight 0 or no value (a weight below " + number(JobWeightMin) + " counts as 0)");
    }
}

std::string sizeText(const std::array<std::int64_t, 3>& n) {
    return str(n[0]) + " x " + str(n[1]) + " x " + str(n[2]);
}

// An element finds its model cell by clamping its position into the model, so the model must be
// one of the two shapes the grid has cells for: every element (a whole-model job) or the elements
// inside the padding that A12 and A13 give. Any other shape (a model made for another mesh, sent
// without that mesh) would be computed on cells that belong elsewhere, without a word.
void checkModelFitsGrid(const EngineState& s) {
    const auto& model = s.EngineModels[0];
    const auto& g = s.NodeGrid;
    const std::array<std::int64_t, 3> cells{static_cast<std::int64_t>(model.size()), static_cast<std::int64_t>(model[0].size()),
                                            static_cast<std::int64_t>(model[0][0].size())};
    const std::array<std::int64_t, 3> elements{static_cast<std::int64_t>(g.size()) - 1, static_cast<std::int64_t>(g[0].size()) - 1,
                                               static_cast<std::int64_t>(g[0][0].size()) - 1};
    const std::int64_t side = s.LateralPadding, below = s.BottomPadding;
    const std::array<std::int64_t, 3> inner{elements[0] - 2 * side, elements[1] - 2 * side, elements[2] - below};
    if (cells == elements || cells == inner) return;
    refuse("the model of " + sizeText(cells) + " cells does not fit the " + (s.NewMeshFlag ? "" : "kept ") + "mesh of " +
           sizeText(elements) + " elements (" + sizeText(inner) + " inside the padding of " + str(side) +
           " cells at the sides and " + str(below) + " below)");
}

// Block E comes only with an inversion. What an earlier inversion left of it (its electrode
// groups, cell tables and settings, and the bookkeeping made from them) describes another survey:
// a job that sends none must neither be checked against it nor compute with it, and an inversion
// that sends only part of it (no limits of the other kind without a joint run) must not find the
// rest. The source records go too, with the group and position fields an inversion gave them.
void forgetInversionItems(EngineState& s) {
    s.ElectrodeGroups.clear();
    s.MaxGroupSize = 0;
    s.GroupCurrentElectrodes.clear();
    s.GroupSolves.clear();
    s.PositionSources.clear();
    s.CurrentGroup = 0;
    s.ReceiverElectrodes.clear();
    s.ElectrodeRoles.clear();
    s.ElectrodeOrder.clear();
    s.JointBlocks = false;
    s.JointRun = false;
    s.ModelMask.clear();
    s.ModelLimits = {};
    s.ParameterMap.clear();
    s.Inversion = InversionSettings{};
    s.EngineSources.clear();
}

JobRequest readItems(EngineState& s, DoubleReader& r) {
    JobRequest request;
    forgetInversionItems(s);
    s.JobMode = readInt32(r);                                   // A1
    if (s.JobMode != 0 && s.JobMode != 1)
        refuse("job mode " + str(s.JobMode) + " is neither 0 (forward) nor 1 (inversion)");
    s.SecondaryScheme = r.readBool();                           // A2
    request.IterativeSolver = r.readBool();                     // A3
    s.IterativeMethod = readInt32(r);                           // A4
    if (s.IterativeMethod != 0 && s.IterativeMethod != 1)
        refuse("iterative solver method " + str(s.IterativeMethod) +
               " is neither 0 (conjugate gradients) nor 1 (stabilised bi-conjugate gradients)");
    s.IterationLimit = readInt32(r);                            // A5
    if (s.IterationLimit < 1)
        refuse("the iteration limit of the iterative solver (" + str(s.IterationLimit) + ") is below 1");
    s.SolverTolerance = r.readDouble();                         // A6
    if (!std::isfinite(s.SolverTolerance) || s.SolverTolerance < 0.0)
        refuse("the solver tolerance (" + number(s.SolverTolerance) + ") is not a number of 0 or more");
    (void)r.readInt();                                          // A7
    const std::int32_t level = readInt32(r);                    // A8
    s.FlatSurface = r.readBool();                               // A9
    s.DataKind = readInt32(r);                                  // A10
    if (s.DataKind != 0 && s.DataKind != 1) refuse("data kind " + str(s.DataKind) + " is neither 0 nor 1");
    s.ResistivityFlag = s.DataKind == 0 ? 1 : 0;
    s.NewMeshFlag = r.readBool();                               // A11
    if (level < 0) refuse("negative window level " + str(level));
    // Levels 1 and 2 both run as 3; comparing the requested level with the stored 3 rebuilds their
    // windows in every job, so no job is left with the windows of an earlier one.
    s.WindowsNeeded = level >= 1 && !s.SecondaryScheme && (level != s.WindowLevel || s.NewMeshFlag);
    s.WindowLevel = s.SecondaryScheme ? 0 : level;
    if (s.WindowLevel == 1 || s.WindowLevel == 2) s.WindowLevel = 3;
    s.LateralPadding = readInt32(r);                            // A12
    s.BottomPadding = readInt32(r);                             // A13
    if (s.LateralPadding < 0 || s.BottomPadding < 0) refuse("negative padding");
    s.EngineModels[0] = r.read<arararofdoubleM>();              // A14
    s.EngineModels[1] = r.read<arararofdoubleM>();              // A15
    s.SignedData = r.readBool();                                // A16

    // B: fresh records (see forgetInversionItems).
    s.EngineSources.resize(r.readCount(3));
    for (Source& src : s.EngineSources) {
        src.A = readInt32(r);
        src.B = readInt32(r);
        if (src.A == -1) std::swap(src.A, src.B);
        src.Data.resize(r.readCount(10));
        for (datrec& d : src.Data) {
            d.M = readInt32(r);
            d.N = readInt32(r);
            if (d.M == -1) std::swap(d.M, d.N);
            d.Observed = r.readDouble();
            d.Response = r.readDouble();
            d.ObservedIp = r.readDouble();
            d.UseDc = r.readBool();
            d.UseIp = r.readBool();
            d.Weight = r.readDouble();
            d.IpWeight = r.readDouble();
            d.GeometricFactor = r.readDouble();
            if (isNoValue(d.Observed) || !d.UseDc) d.Weight = 0.0;
            if (isNoValue(d.ObservedIp) || !d.UseIp) d.IpWeight = 0.0;
            d.InitialWeight = d.Weight;
            d.InitialIpWeight = d.IpWeight;
        }
    }

    // C: resized as well, so an electrode keeps its window index while the windows are kept.
    s.EngineElectrodes.resize(r.readCount(10));
    for (elec& e : s.EngineElectrodes) {
        e.X = r.readDouble();
        e.Y = r.readDouble();
        e.Z = r.readDouble();
        e.Depth = r.readDouble();
        e.SurfaceDepth = r.readDouble();
        for (std::int32_t& v : e.Unused) v = readInt32(r);
        e.Remote = readInt32(r);
        e.NodeWeights = r.read<arofcomplexM>();
    }

    // D
    request.MeshRead = s.NewMeshFlag;
    if (s.NewMeshFlag) {
        arararoffloat3dM grid = r.read<arararoffloat3dM>();
        checkGrid(grid);
        s.NodeGrid = std::move(grid);
        s.MeshOrigin = {s.NodeGrid[0][0][0].x, s.NodeGrid[0][0][0].y};
        for (auto& plane : s.NodeGrid)
            for (auto& column : plane)
                for (float3d& p : column) {
                    p.x -= s.MeshOrigin[0];
                    p.y -= s.MeshOrigin[1];
                }
    } else if (s.NodeGrid.empty()) {
        refuse("the job carries no mesh and the engine holds none");
    }
    {
        // A padding wider than the grid, or a window far beyond any grid, is no setting but a
        // damaged value; near the 32-bit limit the index arithmetic of the windows and of the
        // model cells would overflow.
        const auto nx = static_cast<std::int64_t>(s.NodeGrid.size()), ny = static_cast<std::int64_t>(s.NodeGrid[0].size()),
                   nz = static_cast<std::int64_t>(s.NodeGrid[0][0].size());
        if (level > kMaxWindowLevel)
            refuse("window level " + str(level) + " is outside 0 .. " + str(kMaxWindowLevel));
        if (s.LateralPadding >= std::max(nx, ny) || s.BottomPadding >= nz)
            refuse("the padding (" + str(s.LateralPadding) + " at the sides, " + str(s.BottomPadding) +
                   " below) is larger than the grid (" + str(nx) + " x " + str(ny) + " x " + str(nz) + " nodes)");
    }
    for (elec& e : s.EngineElectrodes) {
        e.X -= s.MeshOrigin[0];
        e.Y -= s.MeshOrigin[1];
    }

    // E
    if (s.JobMode == 1) {
        InversionSettings& m = s.Inversion;
        s.ElectrodeGroups = r.read<ararofintM>();               // M1
        m.LayeredTerm = r.readBool();
        m.RobustSmoothness = r.readBool();
        m.LayeredPushingFactor = r.readDouble();
        m.LayeredTopLayersOff = readInt32(r);
        m.LayeredWindowSize = readInt32(r);
        s.JointBlocks = r.readBool();                           // M7
        m.Method = readInt32(r);
        m.ReferenceModel = readInt32(r);
        m.Resolution = readInt32(r);
        m.LimitBased = r.readBool();
        m.LogNorming = r.readBool();
        m.DiagonalFilter = r.readBool();
        m.AutoSmoothing = r.readBool();
        m.PassedValue = r.readDouble();
        m.PassedFlag = r.readBool();
        m.MaxIterations = readInt32(r);
        m.ConstructFrom = readInt32(r);
        m.StopAtMaxIterations = r.readBool();
        m.RobustWeighting = r.readBool();
        m.ResistivityMin = r.readDouble();
        m.ResistivityMax = r.readDouble();
        m.ChargeabilityMin = r.readDouble();
        m.ChargeabilityMax = r.readDouble();
        m.SmoothingFactor = r.readDouble();
        m.Sharpness = r.readDouble();
        m.SmoothnessRatio = r.readDouble();
        m.Norm = readInt32(r);
        (void)r.readBool();                                     // M29
        m.ThresholdResistivity = r.readDouble();
        m.ThresholdChargeability = r.readDouble();
        s.ModelMask = readFlags3(r);                            // M32
        s.ModelLimits[static_cast<std::size_t>(s.DataKind)] = r.read<arararofcomplexM>(); // M33
        s.JointRun = r.readBool();                              // M34
        m.CrossPushingFactor = r.readDouble();
        m.IndependentUpperLayers = readInt32(r);
        m.CcCriterion = r.readBool();
        if (s.JointRun) s.ModelLimits[static_cast<std::size_t>(s.OtherKind())] = r.read<arararofcomplexM>(); // M38
        m.LineSearch = r.readBool();
        m.LengthStep = r.readBool();
        m.LinLogResistivity = r.readDouble();
        m.LinLogChargeability = r.readDouble();
        if (m.LinLogChargeability == 0.0) m.LinLogChargeability = 1.0;
        m.DampingDecrease = r.readDouble();
        s.ParameterMap = r.read<arararofintM>();                // M44
        checkInversionItems(s);
        m.SmoothnessRatio = static_cast<double>(std::min(static_cast<float>(std::max(m.SmoothnessRatio, 0.001)), 1000.0f));
        m.BaseDamping = m.Method == 4 ? 0.001 : 0.01;
    }
    if (!r.atEnd()) refuse("the job file holds data after its last item");

    checkReferences(s);
    checkModels(s);
    checkModelFitsGrid(s);
    if (s.JobMode == 1) checkSomeReadingCounts(s);
    return request;
}

// The grid numbering must keep every element inside the storage that element 0 defines: within
// its band for the direct solver, with exactly its corner differences for the iterative one.
void checkNodeNumbering(const EngineState& s) {
    const auto& g = s.NodeGrid;
    const std::size_t nx = g.size(), ny = g[0].size(), nz = g[0][0].size();
    auto corners = [&](std::size_t i, std::size_t j, std::size_t k) {
        return std::array<std::int32_t, 8>{g[i][j][k].node,         g[i][j][k + 1].node,
                                           g[i + 1][j][k + 1].node, g[i + 1][j][k].node,
                                           g[i][j + 1][k].node,     g[i][j + 1][k + 1].node,
                                           g[i + 1][j + 1][k + 1].node, g[i + 1][j + 1][k].node};
    };
    const auto first = corners(0, 0, 0);
    std::int32_t band = 0;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) band = std::max(band, std::abs(first[b] - first[a]));
    for (std::size_t i = 0; i + 1 < nx; ++i)
        for (std::size_t j = 0; j + 1 < ny; ++j)
            for (std::size_t k = 0; k + 1 < nz; ++k) {
                const auto c = corners(i, j, k);
                for (int a = 0; a < 8; ++a)
                    for (int b = a + 1; b < 8; ++b) {
                        const std::int32_t d = c[b] - c[a];
                        const bool fits = s.IterativeSolver ? d == first[b] - first[a] : std::abs(d) <= band;
                        if (!fits)
                            refuse("the node numbering of the grid is not regular (element at " + str(i) + ", " +
                                   str(j) + ", " + str(k) + ")");
                    }
            }
}

// `fresh`: the grid came with this job. Otherwise the kept grid is set up again (a change of
// solver kind): its depths go back to the values as sent first, so that the stacked air nodes are
// recognised and spread as before and the rebuilt grid is the one a new engine would build.
void buildNodeArrays(EngineState& s, bool fresh) {
    auto& g = s.NodeGrid;
    const std::size_t count = g.size() * g[0].size() * g[0][0].size();
    if (fresh) {
        s.SentNodeDepths.assign(count, 0.0);
        for (const auto& plane : g)
            for (const auto& column : plane)
                for (const float3d& p : column) s.SentNodeDepths[static_cast<std::size_t>(p.node)] = p.z;
    } else {
        for (auto& plane : g)
            for (auto& column : plane)
                for (float3d& p : column) p.z = s.SentNodeDepths[static_cast<std::size_t>(p.node)];
    }
    s.NodePoints.assign(count, nopo{});
    s.EngineNodeDepths.assign(count, 0.0f);
    for (const auto& plane : g)
        for (const auto& column : plane)
            for (const float3d& p : column) {
                const auto n = static_cast<std::size_t>(p.node);
                s.NodePoints[n] = nopo{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 0.0f};
                s.EngineNodeDepths[n] = static_cast<float>(p.z);
            }
    // Nodes stacked at one depth above the topography (air columns squeezed to nothing) would make
    // flat elements; spread them evenly over 0.05 above the first node that is apart from the next.
    for (auto& plane : g)
        for (auto& column : plane) {
            const std::size_t last = column.size() - 1;
            std::size_t top = last;
            for (std::size_t k = 0; k < last; ++k)
                if (std::fabs(column[k + 1].z - column[k].z) > 0.0001) {
                    top = k;
                    break;
                }
            for (std::size_t k = 0; k < top; ++k)
                column[k].z = column[top].z - static_cast<double>(top - k) * 0.05 / static_cast<double>(top);
            for (const float3d& p : column) s.NodePoints[static_cast<std::size_t>(p.node)].depth = static_cast<float>(p.z);
        }
}

// Secondary scheme: electrodes (almost) on a node are placed on it, so the primary field is taken
// from the node; then their elements, burial and solid angles.
void placeElectrodes(EngineState& s) {
    for (elec& e : s.EngineElectrodes) {
        double w = 0.0;
        std::int32_t node = -1;
        for (const complex& p : e.NodeWeights)
            if (p.im > w) {
                w = p.im;
                node = static_cast<std::int32_t>(std::nearbyint(p.re));
            }
        e.PlacementNodes = e.NodeWeights;
        if (node < 0) continue;
        if (w > 0.99) {
            const nopo& p = s.NodePoints[static_cast<std::size_t>(node)];
            const double below = e.Depth - e.SurfaceDepth;
            e.NodeWeights = {complex{static_cast<double>(node), 1.0}};
            e.X = p.x;
            e.Y = p.y;
            e.Depth = p.depth;
            e.SurfaceDepth = static_cast<double>(p.depth) - below;
            e.PlacementNodes = e.NodeWeights;
        } else if (w > 0.95) {
            e.PlacementNodes = {complex{static_cast<double>(node), 1.0}};
        }
    }
    for (std::size_t e = 0; e < s.EngineElectrodes.size(); ++e) {
        MapElectrodeToNodes(s, static_cast<int>(e));
        s.EngineElectrodes[e].SolidAngle = 6.283185307179586;
        s.EngineElectrodes[e].SurfaceCells.clear();
    }
    ComputeSolidAngles(s);
}

std::int32_t indexIn(const arofintM& list, std::int32_t v) {
    if (v == -1) return -1;
    const auto it = std::find(list.begin(), list.end(), v);
    return it == list.end() ? -1 : static_cast<std::int32_t>(it - list.begin());
}

} // namespace

JobRequest ReadJobItems(EngineState& s, const std::uint8_t* bytes, std::size_t size) {
    DoubleReader r(bytes, size);
    try {
        return readItems(s, r);
    } catch (const StreamError& e) {
        refuse(e.what());
    }
}

void CollectUsedElectrodes(EngineState& s) {
    const std::size_t electrodes = s.EngineElectrodes.size();
    std::vector<std::uint8_t> listed(electrodes, 0);
    s.CurrentElectrodes.clear();
    for (const Source& src : s.EngineSources)
        for (std::int32_t e : {src.A, src.B})
            if (e != -1 && !listed[static_cast<std::size_t>(e)]) {
                listed[static_cast<std::size_t>(e)] = 1;
                s.CurrentElectrodes.push_back(e);
            }
    if (s.JobMode == 1) {
        s.ReceiverElectrodes.clear();
        s.ElectrodeRoles.assign(electrodes, -1);
        s.ElectrodeOrder.resize(electrodes);
        for (std::size_t e = 0; e < electrodes; ++e) {
            s.ElectrodeOrder[e] = static_cast<std::int32_t>(e);
            if (listed[e]) s.ElectrodeRoles[e] = 1;
            else s.ReceiverElectrodes.push_back(static_cast<std::int32_t>(e));
        }
    }
    double sum[3] = {0.0, 0.0, 0.0};
    int count = 0;
    for (std::int32_t e : s.CurrentElectrodes) {
        const elec& el = s.EngineElectrodes[static_cast<std::size_t>(e)];
        if (el.Remote == 1) continue;
        sum[0] += el.X;
        sum[1] += el.Y;
        sum[2] += el.Depth;
        ++count;
    }
    // The centre steers the boundary terms of the grid; without a current electrode in the survey
    // there is nothing to centre them on.
    if (count == 0) refuse("the job has no current electrode that is not remote");
    for (int a = 0; a < 3; ++a) s.SourceCentre[static_cast<std::size_t>(a)] = sum[a] / count;
}

void PrepareInversionData(EngineState& s) {
    const auto& groups = s.ElectrodeGroups;
    s.MaxGroupSize = 0;
    for (const auto& list : groups) s.MaxGroupSize = std::max(s.MaxGroupSize, static_cast<std::int32_t>(list.size()));

    const std::size_t sourceCount = s.EngineSources.size();
    std::vector<arofintM> sourcesOf(s.EngineElectrodes.size()); // per electrode: sources using it, ascending
    for (std::size_t i = 0; i < sourceCount; ++i) {
        Source& src = s.EngineSources[i];
        const std::int32_t e = std::max(src.A, src.B);
        src.Group = -1;
        for (std::size_t g = 0; g < groups.size() && src.Group < 0; ++g)
            if (indexIn(groups[g], e) >= 0) src.Group = static_cast<std::int32_t>(g);
        if (src.Group < 0)
            refuse("source " + std::to_string(i) + ": its current electrode is in no electrode group");
        const arofintM& list = groups[static_cast<std::size_t>(src.Group)];
        src.PositionA = indexIn(list, src.A);
        src.PositionB = indexIn(list, src.B);
        for (datrec& d : src.Data) {
            d.PositionM = indexIn(list, d.M);
            d.PositionN = indexIn(list, d.N);
        }
        if (src.A != -1) sourcesOf[static_cast<std::size_t>(src.A)].push_back(static_cast<std::int32_t>(i));
        if (src.B != -1 && src.B != src.A) sourcesOf[static_cast<std::size_t>(src.B)].push_back(static_cast<std::int32_t>(i));
    }

    s.GroupCurrentElectrodes.assign(groups.size(), {});
    s.GroupSolves.assign(groups.size(), {});
    s.PositionSources.assign(groups.size(), {});
    for (std::size_t i = 0; i < sourceCount; ++i) {
        const Source& src = s.EngineSources[i];
        const auto g = static_cast<std::size_t>(src.Group);
        for (std::int32_t e : {src.A, src.B})
            if (e != -1 && indexIn(s.GroupCurrentElectrodes[g], e) < 0) s.GroupCurrentElectrodes[g].push_back(e);
        s.GroupSolves[g].push_back(static_cast<std::int32_t>(i));
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::sort(s.GroupCurrentElectrodes[g].begin(), s.GroupCurrentElectrodes[g].end());
        arofintM positions;
        for (std::int32_t i : s.GroupSolves[g]) {
            const Source& src = s.EngineSources[static_cast<std::size_t>(i)];
            for (std::int32_t p : {src.PositionA, src.PositionB})
                if (p != -1 && indexIn(positions, p) < 0) positions.push_back(p);
        }
        // Fewer distinct electrodes than sources (or windows, which are per electrode): solve each
        // electrode once and let its sources share the solution.
        if (positions.size() < s.GroupSolves[g].size() || s.WindowLevel > 1) {
            const arofintM& list = groups[g];
            s.PositionSources[g].resize(list.size());
            s.GroupSolves[g].resize(list.size());
            for (std::size_t p = 0; p < list.size(); ++p) {
                s.PositionSources[g][p] = sourcesOf[static_cast<std::size_t>(list[p])];
                s.GroupSolves[g][p] = indexIn(list, list[p]);
            }
        }
    }

    std::int32_t running = 0;
    for (Source& src : s.EngineSources)
        for (datrec& d : src.Data) d.DatumIndex = running++;
}

std::int32_t SweepVariantFor(std::int32_t halfBandwidth) {
    const std::int32_t r = halfBandwidth % 16;
    if (r == 0) return 0;
    if (r < 4) return 3;
    return r % 4 == 0 ? 1 : 2;
}

void PrepareJob(EngineState& s, const JobRequest& request) {
    if (request.IterativeSolver != s.IterativeSolver) s.NewMeshFlag = true;
    s.IterativeSolver = request.IterativeSolver;
    if (s.JobMode == 0) s.JointRun = false;

    const auto cellsX = static_cast<std::int64_t>(s.EngineModels[static_cast<std::size_t>(s.DataKind)].size());
    const auto nodesX = static_cast<std::int64_t>(s.NodeGrid.size());
    if (std::llabs(cellsX - nodesX) > 2) {
        s.CellOffsetXY = s.LateralPadding;
        s.ModelPaddingXY = 0;
        s.ModelPaddingZ = 0;
    } else {
        s.CellOffsetXY = 0;
        s.ModelPaddingXY = s.LateralPadding;
        s.ModelPaddingZ = s.BottomPadding;
    }

    CollectUsedElectrodes(s);

    if (s.NewMeshFlag) {
        checkNodeNumbering(s);
        buildNodeArrays(s, request.MeshRead);
        BuildElementMatrices(s);
    }
    // A job without a mesh may still change the model's shape or padding (an inner model after a
    // whole one): the cells of the kept elements follow them.
    {
        const auto& model = s.EngineModels[static_cast<std::size_t>(s.DataKind)];
        const std::array<std::int64_t, 4> layout{s.CellOffsetXY, static_cast<std::int64_t>(model.size()),
                                                 static_cast<std::int64_t>(model[0].size()),
                                                 static_cast<std::int64_t>(model[0][0].size())};
        if (s.NewMeshFlag || layout != s.ElementCellLayout) AssignElementCells(s);
        s.ElementCellLayout = layout;
    }

    if (s.WindowLevel == 0) {
        s.ElectrodeWindows.clear();
        for (elec& e : s.EngineElectrodes) e.Window = -1;
    } else {
        // Without a rebuild, windows still follow their electrodes: one whose electrode now lies
        // on another node is built anew, the others are kept.
        PrepareElectrodeWindows(s, !s.WindowsNeeded);
    }

    if (s.JobMode == 1) PrepareInversionData(s);

    PrintStatus("Forward solver, memory allocation, 1");
    std::this_thread::yield();
    s.HalfBandwidth = s.GridBandwidth;
    s.RowWidth = s.HalfBandwidth + 1;
    s.LastNode = s.NodeCount - 1;
    s.SystemMatrix = unfilledaroffloatM(static_cast<std::size_t>(s.LastNode + 1) * static_cast<std::size_t>(s.RowWidth));

    PrintStatus("Forward solver, memory allocation, 2");
    std::this_thread::yield();
    s.SweepVariant = SweepVariantFor(s.HalfBandwidth);

    // A forward job's direct solver takes its fields out of the workers' own blocks.
    const std::int32_t vectors = s.JobMode == 1 ? s.MaxGroupSize : s.IterativeSolver ? s.CoreCount : 0;
    s.Solutions.assign(static_cast<std::size_t>(vectors), fparoffloatM(static_cast<std::size_t>(s.NodeCount)));
    PrintStatus(" -");
    std::this_thread::yield();

    if (s.SecondaryScheme) {
        placeElectrodes(s);
    } else {
        // The total scheme keeps its electrodes where they are; their elements still give the
        // background conductivity of the half-space potential the conjugate-gradient solves start from.
        for (std::size_t e = 0; e < s.EngineElectrodes.size(); ++e) {
            elec& el = s.EngineElectrodes[e];
            el.PlacementNodes = el.NodeWeights;
            el.SolidAngle = 6.283185307179586;
            MapElectrodeToNodes(s, static_cast<int>(e));
        }
    }
}

void ReadCalcFile(EngineState& s, const std::string& path) {
    PrintStatus("Data preparation ");
    JobRequest request;
    {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!readSavedFile(path, bytes, &error)) throw JobError(error);
        request = ReadJobItems(s, bytes);
    }
    if (::unlink(path.c_str()) != 0)
        throw JobError("cannot delete the job file " + path + ": " + std::strerror(errno));
    PrepareJob(s, request);
}

} // namespace qv::engine
