/*
 * Keeps and restores whole parameter models in memory and copies single planes between positions
 * of a model. StoreModelSlot fills a slot that LoadModelSlot later writes back, once the mesh
 * shape is found to fit; CopyPlaneArrays fills a buffer that PastePlanes hands to PastePlaneAt one
 * plane at a time. Slots and buffer belong to the caller, so nothing is remembered here between
 * calls. The filters present and wanted decide which parameters take part.
 */
#include "export/model_slots.h"

#include "view3d/model_data.h"
#include "view3d/model_planes.h"

#include <algorithm>

namespace qv {

namespace {

// The flag alone is not enough: a parameter marked present whose array is empty is passed over
// too.
bool present(const ModelState& m, int p) { return m.ParamPresent[p] != 0 && !m.ParamModel[p].empty(); }

bool wanted(const ModelState& m, int p, bool onlyCurrent) { return present(m, p) && (!onlyCurrent || p == m.CurParam); }

template <class T> bool sameShape(const Grid3<T>& a, const arararofdoubleM& b) { return SameShape3(a, b); }

/// Number of cell planes along direction `dir` of a rectangular model.
int planeCount(const arararofdoubleM& m, int dir) {
    if (m.empty() || m[0].empty()) return 0;
    // The middle index counts direction 0, the outer one direction 1 and the inner one any other
    // value: a model of 4 x 6 x 3 gives 6 for 0, 4 for 1 and 3 for 2.
    return static_cast<int>(dir == 0 ? m[0].size() : dir == 1 ? m.size() : m[0][0].size());
}

} // namespace

std::string ModelSlotDefaultName(const ModelSlots& stored, int s) {
    const std::string& name = stored[static_cast<std::size_t>(s)].name;
    return name.empty() ? "Model " + std::to_string(s + 1) : name;
}

void StoreModelSlot(ModelSlots& stored, int s, const std::string& name, const ModelState& model) {
    ModelSlot& slot = stored[static_cast<std::size_t>(s)];
    slot.name = name;
    // An empty list marks an unfilled slot. The loop puts one element in when a parameter is
    // stored, so storing a model with no present parameter leaves the slot unfilled even if it was
    // filled before.
    slot.filled.clear();
    for (int p = 0; p < 2; ++p) {
        slot.models[p].clear();
        slot.limits[p].clear();
        if (!present(model, p)) continue;
        slot.models[p] = model.ParamModel[p];
        slot.limits[p] = model.ParamCellLimits[p];
        slot.origins[p] = model.ParamOrigin[p];
        slot.filled.assign(1, 1.0);
    }
}

SlotLoad LoadModelSlot(const ModelSlots& stored, int s, bool onlyCurrent, ModelState& model) {
    const ModelSlot& slot = stored[static_cast<std::size_t>(s)];
    if (slot.filled.empty()) return SlotLoad::Empty;
    bool any = false;
    // This pass only compares shapes and the next one copies, so a mismatch in the second
    // parameter cannot leave the first already replaced.
    for (int p = 0; p < 2; ++p) {
        if (!wanted(model, p, onlyCurrent) || slot.models[p].empty()) continue;
        if (!sameShape(slot.models[p], model.ParamModel[p])) return SlotLoad::OtherMesh;
        any = true;
    }
    if (!any) return SlotLoad::Empty;
    for (int p = 0; p < 2; ++p) {
        if (!wanted(model, p, onlyCurrent) || slot.models[p].empty()) continue;
        model.ParamModel[p] = slot.models[p];
        model.ParamCellLimits[p] = slot.limits[p];
        model.ParamOrigin[p] = slot.origins[p];
    }
    AutoColorRangeAll(model);
    return SlotLoad::Loaded;
}

void ClearModelSlots(ModelSlots& stored) {
    for (ModelSlot& slot : stored) {
        slot.filled.clear();
        for (int p = 0; p < 2; ++p) {
            slot.models[p].clear();
            slot.limits[p].clear();
        }
    }
}

void CopyPlaneArrays(const ModelState& model, PlaneBuffer& buffer) {
    buffer.dir = model.PlaneDir;
    buffer.index = model.PlaneRow;
    for (int p = 0; p < 2; ++p) {
        buffer.values[p].clear();
        buffer.limits[p].clear();
        if (!present(model, p)) continue;
        GetPlaneDouble(model.PlaneDir, model.PlaneRow, model.ParamModel[p], buffer.values[p]);
        if (!model.ParamCellLimits[p].empty())
            GetPlaneComplex(model.PlaneDir, model.PlaneRow, model.ParamCellLimits[p], buffer.limits[p]);
    }
}

bool PastePlaneAt(const PlaneBuffer& buffer, bool onlyCurrent, int dir, int index, ModelState& model) {
    bool written = false;
    for (int p = 0; p < 2; ++p) {
        if (!wanted(model, p, onlyCurrent) || buffer.values[p].empty()) continue;
        if (index < 0 || index >= planeCount(model.ParamModel[p], dir)) continue;
        ararofdoubleM target;
        GetPlaneDouble(dir, index, model.ParamModel[p], target);
        const ararofdoubleM& copy = buffer.values[p];
        if (copy.size() != target.size() || copy[0].size() != target[0].size()) continue;
        SetPlaneDouble(dir, index, model.ParamModel[p], copy);
        if (!model.ParamCellLimits[p].empty()) SetPlaneComplex(dir, index, model.ParamCellLimits[p], buffer.limits[p]);
        written = true;
    }
    return written;
}

bool PastePlanes(const PlaneBuffer& buffer, PasteReach reach, bool onlyCurrent, ModelState& model) {
    const int dir = model.PlaneDir, row = model.PlaneRow;
    int first = row, last = row;
    if (reach == PasteReach::CurrentAndFollowing) {
        last = 0;
        // The range follows the longer of the two models; PastePlaneAt skips the indices a shorter
        // one lacks.
        for (int p = 0; p < 2; ++p) last = std::max(last, planeCount(model.ParamModel[p], dir) - 1);
    } else if (reach == PasteReach::UpToCurrent) {
        first = 0;
    }
    bool written = false;
    // The call stands before || so that it still runs for later planes once written is true.
    for (int n = first; n <= last; ++n) written = PastePlaneAt(buffer, onlyCurrent, dir, n, model) || written;
    return written;
}

} // namespace qv
