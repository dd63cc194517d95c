/*
 * Fills the Jacobian of one electrode group from the nodal fields left in `Solutions`.
 * AllocSensitivity must run first: it sets the offsets of the pass and shapes or clears the
 * matrix. ComputeSensitivity then checks that the needed electrodes have fields, cuts the
 * parameters into pieces and lets accumulateElement add each element's share to its parameter's
 * column. The entries are accumulated, so the groups of one kind add up in the same matrix until
 * the next clearing. Workers share the fields read-only and write to separate columns and scratch
 * buffers.
 */
#include "engine/inversion/sensitivity.h"

#include "engine/frame/engine_state.h"
#include "engine/frame/kernels.h"
#include "engine/frame/messages.h"
#include "engine/frame/worker_pool.h"
#include "engine/inversion/column_tasks.h"
#include "engine/inversion/model_parameters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace qv::engine {

namespace {

// Pieces per worker: enough that a worker finishing early finds more work, since parameters
// differ widely in their element counts (a padding group may hold thousands).
constexpr std::int64_t kPiecesPerWorker = 8;

// What the workers need to know about the running pass. It is filled before they start and only
// read afterwards, so it needs no lock.
struct PassView {
    std::int32_t pass = 0;
    std::int32_t groups = 0;
    std::int32_t positions = 0;
    bool perElectrode = false;
    std::size_t paramOffset = 0;
    std::size_t dataOffset = 0;
};

// Names the electrode, its role and its source in the message, and by throwing ends the check at
// the first gap found.
void refuseMissing(std::int32_t pass, std::size_t source, const char* which, std::int32_t electrode) {
    throw InversionError("Inversion refused: electrode group " + std::to_string(pass) + " lacks electrode " +
                         std::to_string(electrode) + " (" + which + " of source " + std::to_string(source) + ")");
}

// Every electrode that a datum of the pass needs must have its field in the pass.
void checkPass(const EngineState& s, std::int32_t pass) {
    // A and M are mandatory, while -1 in B or N means that there is no such electrode. Passing
    // this check lets the later code read a negative PositionB or PositionN as "no electrode" and
    // index with the other positions unchecked.
    for (std::size_t i = 0; i < s.EngineSources.size(); ++i) {
        const Source& src = s.EngineSources[i];
        if (src.Group != pass) continue;
        if (src.PositionA < 0) refuseMissing(pass, i, "A", src.A);
        if (src.B != -1 && src.PositionB < 0) refuseMissing(pass, i, "B", src.B);
        for (const datrec& d : src.Data) {
            if (d.PositionM < 0) refuseMissing(pass, i, "M", d.M);
            if (d.N != -1 && d.PositionN < 0) refuseMissing(pass, i, "N", d.N);
        }
    }
}

// The window's own matrix of element e for the electrode at a group position, or K itself.
const float* matrixFor(const EngineState& s, std::int32_t electrode, std::int32_t e, const element& el, const float* K) {
    // K is the fallback of every test here: no refined windows, no window at this electrode, or an
    // element outside the window's own box. The box limits are inclusive.
    if (s.WindowLevel <= 1) return K;
    const std::int32_t w = s.EngineElectrodes[static_cast<std::size_t>(electrode)].Window;
    if (w < 0) return K;
    const elecdrec& win = s.ElectrodeWindows[static_cast<std::size_t>(w)];
    for (int a = 0; a < 3; ++a)
        if (el.Position[static_cast<std::size_t>(a)] < win.OwnLow[static_cast<std::size_t>(a)] ||
            el.Position[static_cast<std::size_t>(a)] > win.OwnHigh[static_cast<std::size_t>(a)])
            return K;
    // A linear search through the window's (global, local) pairs. The box test above keeps it from
    // running for the many elements far from the electrode, and an element inside the box but not
    // in the list still gets K.
    for (const auto& [global, local] : win.OwnElements)
        if (global == e) return win.WindowElements[static_cast<std::size_t>(local)].OwnMatrix.data();
    return K;
}

// The contributions of one element to the entries of its parameter's column.
void accumulateElement(const EngineState& s, const PassView& v, std::int32_t e, float* column, float* u) {
    const element& el = s.GridElements[static_cast<std::size_t>(e)];
    // Gathers the eight corner values of the element for each position into consecutive blocks,
    // position k starting at u + 8k. The products below then work on contiguous memory instead of
    // indexing the node fields again for each datum.
    for (std::int32_t k = 0; k < v.positions; ++k) {
        const float* field = s.Solutions[static_cast<std::size_t>(k)].data();
        float* uk = u + 8 * k;
        for (int a = 0; a < 8; ++a) uk[a] = field[el.Nodes[static_cast<std::size_t>(a)]];
    }
    // Two more aligned 8-vectors after the gathered fields: v = u_A - u_B and w = K v.
    float* diff = u + 8 * v.positions;
    float* w = diff + 8;
    const float* K = el.Matrix.data();
    // Per source, K is applied once to the current field and the result serves all data of that
    // source, so a further datum costs only a dot product.
    if (!v.perElectrode) {
        for (std::int32_t i : s.GroupSolves[static_cast<std::size_t>(v.pass)]) {
            const Source& src = s.EngineSources[static_cast<std::size_t>(i)];
            const float* uA = u + 8 * src.PositionA;
            if (src.PositionB >= 0) {
                Diff8AVX(diff, uA, u + 8 * src.PositionB);
                MulElementMatrixAVX(w, K, diff);
            } else {
                MulElementMatrixAVX(w, K, uA);
            }
            for (const datrec& d : src.Data) {
                const float* uM = u + 8 * d.PositionM;
                const float f = d.PositionN >= 0 ? DiffDot8AVX(w, uM, u + 8 * d.PositionN) : Dot8AVX(w, uM);
                // Subtracts, which carries the minus sign of the sensitivity formula. DatumIndex
                // counts within the pass, since `column` already includes the data offset.
                column[static_cast<std::size_t>(d.DatumIndex)] -= f;
            }
        }
        return;
    }
    // Per electrode, K is applied once for each current electrode and reused by the sources
    // sharing it. A source with A and B is met twice, once at each position, and the two visits
    // together give the difference u_A - u_B.
    const arofintM& electrodes = s.ElectrodeGroups[static_cast<std::size_t>(v.pass)];
    const auto& lists = s.PositionSources[static_cast<std::size_t>(v.pass)];
    for (std::int32_t k = 0; k < v.positions; ++k) {
        const arofintM& sources = lists[static_cast<std::size_t>(k)];
        if (sources.empty()) continue;
        MulElementMatrixAVX(w, matrixFor(s, electrodes[static_cast<std::size_t>(k)], e, el, K), u + 8 * k);
        for (std::int32_t i : sources) {
            const Source& src = s.EngineSources[static_cast<std::size_t>(i)];
            if (src.Group != v.pass) continue; // its fields belong to the pass it was assigned to
            // The A visit subtracts and the B visit adds. With products of 5 at A and 2 at B the
            // entry changes by -5 + 2 = -3, the same as -(5 - 2) in the branch per source.
            const bool atA = src.PositionA == k;
            for (const datrec& d : src.Data) {
                const float* uM = u + 8 * d.PositionM;
                const float f = d.PositionN >= 0 ? DiffDot8AVX(w, uM, u + 8 * d.PositionN) : Dot8AVX(w, uM);
                float& entry = column[static_cast<std::size_t>(d.DatumIndex)];
                entry = atA ? entry - f : entry + f;
            }
        }
    }
}

} // namespace

void AllocSensitivity(EngineState& s, InversionState& inv) {
    const std::int32_t P = s.ParameterCount, D = s.DataCount;
    const bool ipPass = s.JointRun && s.DataKind == 1;
    // Despite its name the row offset selects the column vector (the parameter), and the column
    // offset the entry inside it (the datum).
    s.JacobianRowOffset = ipPass ? P : 0;
    s.JacobianColumnOffset = ipPass && !s.JointBlocks ? D : 0;
    const std::size_t columns = static_cast<std::size_t>(P) * (s.JointRun ? 2 : 1);
    const std::size_t length = static_cast<std::size_t>(D) * (s.JointRun && !s.JointBlocks ? 2 : 1);
    ipararoffloatM& J = s.Jacobian;
    if (J.size() != columns || (columns > 0 && J[0].size() != length)) {
        PrintStatus("Sensitivity matrix calculation, memory allocation ");
        // Swapping with an empty matrix releases the old memory before the new is requested, so
        // the two never exist side by side.
        ipararoffloatM().swap(J);
        J.resize(columns);
        for (iparoffloatM& column : J) column.assign(length, 0.0f);
        inv.JacobianScaled = false;
        inv.RawJacobianKept = false;
    }
    // The second kind of a joint run must leave here, because clearing would wipe the entries that
    // the first kind has already accumulated.
    if (ipPass) return;
    PrintStatus("Sensitivity matrix calculation, clearing system ");
    ForEachColumn(s, static_cast<std::int64_t>(J.size()),
                  [&](std::int64_t l) { ClearSingleArray(J[static_cast<std::size_t>(l)]); });
    inv.JacobianScaled = false;
    inv.RawJacobianKept = false;
}

// The checks come before the first write to the Jacobian, so a refused pass leaves its entries as
// they were.
void ComputeSensitivity(EngineState& s, InversionState& inv) {
    PassView v;
    v.pass = s.CurrentGroup;
    v.groups = static_cast<std::int32_t>(s.ElectrodeGroups.size());
    PrintStatus("Sensitivity matrix calculation  " + std::to_string(v.pass + 1) + "/" + std::to_string(v.groups) + " ");
    v.positions = static_cast<std::int32_t>(s.ElectrodeGroups[static_cast<std::size_t>(v.pass)].size());
    v.perElectrode = !s.PositionSources[static_cast<std::size_t>(v.pass)].empty();
    v.paramOffset = static_cast<std::size_t>(s.JacobianRowOffset);
    v.dataOffset = static_cast<std::size_t>(s.JacobianColumnOffset);
    checkPass(s, v.pass);
    if (s.Solutions.size() < static_cast<std::size_t>(v.positions))
        throw std::logic_error("ComputeSensitivity: fewer source fields than group positions");

    const std::int64_t total = static_cast<std::int64_t>(s.GridElements.size());
    s.ProgressTotal = static_cast<std::int32_t>(total);
    // One progress line per twentieth of the elements: 1000 elements give a line every 50. The
    // lower limit of 1 keeps the modulo below from dividing by zero on tiny grids.
    s.ProgressEvery = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::nearbyint(static_cast<double>(total) / 20.0)));
    std::atomic<std::int64_t> done{0};

    const int workers = s.Pool != nullptr ? std::max(1, s.Pool->workerCount()) : 1;
    // Room for one 8-vector per position plus the two work vectors of accumulateElement: 30
    // positions need 8 x 32 = 256 floats. Buffers only grow, and old contents do no harm because
    // each element overwrites what it reads.
    const std::size_t scratch = 8 * static_cast<std::size_t>(v.positions + 2);
    if (inv.WorkerFields.size() < static_cast<std::size_t>(workers)) inv.WorkerFields.resize(static_cast<std::size_t>(workers));
    for (fparoffloatM& f : inv.WorkerFields)
        if (f.size() < scratch) f.assign(scratch, 0.0f);

    // Pieces of consecutive parameters with about equal element counts.
    const std::int32_t P = s.ParameterCount;
    const std::int64_t elements = inv.ParamElementStart.empty() ? 0 : inv.ParamElementStart.back();
    // With 8000 elements and 4 workers the target is 8000 / (8 x 4) = 250 elements per piece.
    const std::int64_t target = std::max<std::int64_t>(1, elements / (kPiecesPerWorker * workers));
    arofintM& cuts = inv.PieceStarts;
    cuts.clear();
    cuts.push_back(0);
    // A piece is closed once it reaches the target, always after a whole parameter. A parameter
    // larger than the target is therefore not split, which keeps its column with a single worker.
    for (std::int32_t p = 0; p < P; ++p)
        if (inv.ParamElementStart[static_cast<std::size_t>(p) + 1] - inv.ParamElementStart[static_cast<std::size_t>(cuts.back())] >= target)
            cuts.push_back(p + 1);
    if (cuts.back() != P) cuts.push_back(P);
    const std::int64_t pieces = static_cast<std::int64_t>(cuts.size()) - 1;

    auto runPiece = [&](std::int64_t piece, int worker) {
        float* u = inv.WorkerFields[static_cast<std::size_t>(worker)].data();
        for (std::int32_t p = cuts[static_cast<std::size_t>(piece)]; p < cuts[static_cast<std::size_t>(piece) + 1]; ++p) {
            // In a joint run with P = 100, D = 500 and full-length columns, parameter 7 of the
            // second kind writes to column 107 from entry 500 on.
            float* column = s.Jacobian[v.paramOffset + static_cast<std::size_t>(p)].data() + v.dataOffset;
            for (std::int32_t at = inv.ParamElementStart[static_cast<std::size_t>(p)];
                 at < inv.ParamElementStart[static_cast<std::size_t>(p) + 1]; ++at) {
                accumulateElement(s, v, inv.ParamElements[static_cast<std::size_t>(at)], column, u);
                // Relaxed order is enough because the counter serves only the progress lines. Each
                // count is returned to exactly one worker, so no line is printed twice.
                const std::int64_t count = done.fetch_add(1, std::memory_order_relaxed) + 1;
                if (count % s.ProgressEvery == 0) PrintLine(SensitivityProgressLine(v.pass + 1, v.groups, count, total));
            }
        }
    };
    if (s.Pool != nullptr && workers > 1) {
        s.Pool->RunPieces(TaskSensitivities, pieces, 0, pieces,
                          [&](const TaskPiece& piece) { runPiece(piece.first, piece.worker); });
    } else {
        for (std::int64_t piece = 0; piece < pieces; ++piece) runPiece(piece, 0);
    }
}

} // namespace qv::engine
