#pragma once

// Replacing model values without files: the four named model slots ("Model 1" .. "Model 4"),
// which keep whole copies of both parameters' models and cell limits, and the plane buffer, which
// copies one plane of the model and pastes it onto planes of the same shape.

#include "core/model_state.h"
#include "core/project_settings.h"

#include <array>
#include <string>

namespace qv {

using ModelSlots = std::array<ModelSlot, 4>;

/// The name proposed when storing into slot `s` (0..3): its current name, or "Model " and s + 1.
std::string ModelSlotDefaultName(const ModelSlots& stored, int s);
/// `Tfrm3dset.StoreModelSlot`: slot `s` takes `name` and deep copies of the model and the cell
/// limits of every present parameter; it counts as filled when at least one was present.
void StoreModelSlot(ModelSlots& stored, int s, const std::string& name, const ModelState& model);

enum class SlotLoad {
    Empty,     ///< the slot holds nothing for the parameters asked
    Loaded,    ///< the models were replaced and the colour ranges recomputed
    OtherMesh, ///< the slot was stored on a mesh of other dimensions: nothing changed
};
/// `Tfrm3dset.LoadModelSlot`: each present parameter (only `CurParam` with `onlyCurrent`) takes
/// the slot's copies of its model and cell limits. When any of them has other dimensions than the
/// current model, nothing is loaded.
SlotLoad LoadModelSlot(const ModelSlots& stored, int s, bool onlyCurrent, ModelState& model);
/// `Tfrm3dset.ClearModelSlots`: every slot emptied; the names stay as the next defaults.
void ClearModelSlots(ModelSlots& stored);

/// One copied plane per parameter, its values and cell limits, and the plane it came from.
struct PlaneBuffer {
    std::array<ararofdoubleM, 2> values;
    std::array<ararofcomplexM, 2> limits;
    std::int32_t dir = -1;
    std::int32_t index = -1;
};

/// `Tfrm3dset.CopyPlaneArrays`: the shown plane (PlaneDir, PlaneRow) of every present parameter.
void CopyPlaneArrays(const ModelState& model, PlaneBuffer& buffer);
/// `Tfrm3dset.PastePlaneAt`: writes the buffered plane of each present parameter (only `CurParam`
/// with `onlyCurrent`) onto plane `index` of direction `dir` where both have the same numbers of
/// rows and row lengths, whatever plane it was copied from. True when a plane was written.
bool PastePlaneAt(const PlaneBuffer& buffer, bool onlyCurrent, int dir, int index, ModelState& model);

/// The planes a paste reaches from the shown one: itself, it and every following one, or every
/// plane from the first up to it.
enum class PasteReach { Current, CurrentAndFollowing, UpToCurrent };
/// `Tfrm3dset.PastePlane` without the redraw: PastePlaneAt for each plane of `reach` in the shown
/// direction. True when a plane was written.
bool PastePlanes(const PlaneBuffer& buffer, PasteReach reach, bool onlyCurrent, ModelState& model);

} // namespace qv
