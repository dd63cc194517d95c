// The four model slots and the plane buffer on small models.
#include "export/model_slots.h"

#include "tests/export/model_fixtures.h"
#include "view3d/model_planes.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Gives every cell of the small test models its own positive value, so a cell or plane put in the
// wrong place shows up in a comparison. Parameter 1 holds twice parameter 0: cell (0, 1, 2) is 13
// for p = 0 and 26 for p = 1.
double cellValue(int p, int i, int j, int k) { return (p + 1) * (100.0 * i + 10.0 * j + k + 1); }

// A model with its mesh and its own set of slots. The constructor takes node counts, and there is
// one cell fewer than nodes along each axis, so the default 3, 3, 4 gives 2 x 2 x 3 cells.
struct Model {
    ModelState model;
    MeshState mesh;
    ModelSlots stored;
    explicit Model(int nx = 3, int ny = 3, int nz = 4) { test::RegularModel(model, mesh, nx, ny, nz, cellValue); }
    /// Stores the model into slot `s` and then scales both parameters by `f`; the stored model.
    ModelState storeThenScale(int s, double f) {
        // The copy has to be taken before the scaling, because it is what a later load is compared
        // with.
        const ModelState before = model;
        StoreModelSlot(stored, s, "Model", model);
        scale(0, f);
        scale(1, f);
        return before;
    }
    // Changes the cell values only; limits, origins and colour ranges keep what they had.
    void scale(int p, double f) {
        for (auto& plane : model.ParamModel[p])
            for (auto& column : plane)
                for (double& v : column) v *= f;
    }
};

TEST(ModelSlots, StoreProposesTheSlotsNameAndCopiesEveryPresentParameter) {
    Model m;
    // An unnamed slot is proposed under its number counted from one, so index 1 gives "Model 2".
    EXPECT_EQ(ModelSlotDefaultName(m.stored, 1), "Model 2");
    StoreModelSlot(m.stored, 1, "Deep", m.model);
    EXPECT_EQ(ModelSlotDefaultName(m.stored, 1), "Deep");
    EXPECT_EQ(m.stored[1].filled.size(), 1u);
    EXPECT_EQ(m.stored[1].models[1], m.model.ParamModel[1]);
    EXPECT_EQ(m.stored[1].limits[0], m.model.ParamCellLimits[0]);

    // Storing again into an occupied slot must not leave the earlier IP copy beside the new
    // resistivity, or a load could mix two models.
    m.model.ParamPresent[1] = 0;
    StoreModelSlot(m.stored, 1, "Deep", m.model);
    EXPECT_TRUE(m.stored[1].models[1].empty()); // the old copy of the absent parameter is gone

    // Clearing empties the contents but keeps the name, so the next store into this slot still
    // proposes "Deep".
    ClearModelSlots(m.stored);
    EXPECT_TRUE(m.stored[1].filled.empty());
    EXPECT_TRUE(m.stored[1].models[0].empty());
    EXPECT_EQ(ModelSlotDefaultName(m.stored, 1), "Deep");
}

// A slot also gives back where its models came from, so that an export of an inverted model kept
// in a slot is still titled as one.
TEST(ModelSlots, LoadPutsTheStoredModelBackAndRecomputesTheColourRanges) {
    Model m;
    m.model.ParamOrigin = {ModelOrigin::Inverted, ModelOrigin::Imported};
    const ModelState stored = m.storeThenScale(0, 3.0);
    // Origins and ranges are overwritten after the store, so the checks below pass only if the
    // load writes them.
    m.model.ParamOrigin = {ModelOrigin::Start, ModelOrigin::Start};
    m.model.ParamRange = {complex{-1, -1}, complex{-1, -1}};
    EXPECT_EQ(LoadModelSlot(m.stored, 0, false, m.model), SlotLoad::Loaded);
    EXPECT_EQ(m.model.ParamModel, stored.ParamModel);
    EXPECT_EQ(m.model.ParamOrigin, stored.ParamOrigin);
    EXPECT_EQ(m.model.ParamCellLimits[1], stored.ParamCellLimits[1]);
    EXPECT_GT(m.model.ParamRange[0].im, 0.0);
    EXPECT_EQ(LoadModelSlot(m.stored, 2, false, m.model), SlotLoad::Empty);
}

TEST(ModelSlots, OnlyCurrentLoadsTheShownParameter) {
    Model m;
    const ModelState stored = m.storeThenScale(3, 2.0);
    // Taken after the scaling: the parameter that is not shown must keep its doubled values, not
    // return to the stored ones.
    const arararofdoubleM changedIp = m.model.ParamModel[1];
    m.model.CurParam = 0;
    EXPECT_EQ(LoadModelSlot(m.stored, 3, true, m.model), SlotLoad::Loaded);
    EXPECT_EQ(m.model.ParamModel[0], stored.ParamModel[0]);
    EXPECT_EQ(m.model.ParamModel[1], changedIp);
}

TEST(ModelSlots, ASlotOfAnotherMeshChangesNothing) {
    Model small(3, 3, 4);
    StoreModelSlot(small.stored, 0, "old mesh", small.model);
    Model large(4, 3, 4);
    // Hands the slots of a 2 x 2 x 3 model to one of 3 x 2 x 3 cells, as if the mesh had changed
    // since the store.
    large.stored = small.stored;
    const ModelState before = large.model;
    // The mismatch must be found before anything is written, hence the comparison of values,
    // limits and range with the copy.
    EXPECT_EQ(LoadModelSlot(large.stored, 0, false, large.model), SlotLoad::OtherMesh);
    EXPECT_EQ(large.model.ParamModel, before.ParamModel);
    EXPECT_EQ(large.model.ParamCellLimits, before.ParamCellLimits);
    EXPECT_EQ(large.model.ParamRange[0].re, before.ParamRange[0].re);
}

TEST(PlaneBuffer, PastesOntoPlanesOfTheSameShapeOnly) {
    Model m(3, 3, 4); // 2 x 2 x 3 cells: XZ and YZ planes have the same shape, XY planes another
    m.model.PlaneDir = 0;
    m.model.PlaneRow = 0;
    PlaneBuffer buffer;
    CopyPlaneArrays(m.model, buffer);
    EXPECT_EQ(buffer.dir, 0);
    EXPECT_EQ(buffer.index, 0);

    struct Case {
        const char* what;
        int dir, index;
        bool onlyCurrent;
        bool written;
    };
    // With 2 x 2 x 3 cells, XZ and YZ planes hold 2 x 3 cells and XY planes 2 x 2. Valid XZ rows
    // are 0 and 1, so row 2 is refused.
    const Case cases[] = {
        {"another XZ row", 0, 1, false, true},
        {"a YZ plane of equal shape", 1, 1, false, true},
        {"an XY plane of another shape", 2, 1, false, false},
        {"a row outside the model", 0, 2, false, false},
        {"only the shown parameter", 0, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model target(3, 3, 4);
        // Parameter 1 is shown, so the last case must change it and leave parameter 0 alone.
        target.model.CurParam = 1;
        const ModelState before = target.model;
        EXPECT_EQ(PastePlaneAt(buffer, c.onlyCurrent, c.dir, c.index, target.model), c.written);
        for (int p = 0; p < 2; ++p) {
            ararofdoubleM plane;
            GetPlaneDouble(c.dir, c.index, target.model.ParamModel[p], plane);
            const bool pasted = c.written && (!c.onlyCurrent || p == 1);
            if (pasted) {
                EXPECT_EQ(plane, buffer.values[p]);
                ararofcomplexM limits;
                GetPlaneComplex(c.dir, c.index, target.model.ParamCellLimits[p], limits);
                EXPECT_EQ(limits, buffer.limits[p]);
            } else {
                // Compares the whole parameter, not just the target plane, so a stray write to
                // another plane is caught too.
                EXPECT_EQ(target.model.ParamModel[p], before.ParamModel[p]);
            }
        }
    }
}

TEST(PlaneBuffer, PasteReachesTheShownPlaneAndThoseBeforeOrAfterIt) {
    struct Case {
        PasteReach reach;
        std::array<bool, 4> changed; // XY layers 0..3 of a 4-layer model, layer 1 shown
    };
    const Case cases[] = {
        {PasteReach::Current, {false, true, false, false}},
        {PasteReach::CurrentAndFollowing, {false, true, true, true}},
        {PasteReach::UpToCurrent, {true, true, false, false}},
    };
    for (const Case& c : cases) {
        Model m(3, 3, 5);
        m.model.PlaneDir = 2;
        // The buffer is filled from layer 3, then layer 1 is made the shown one, which is where
        // the reach is counted from.
        m.model.PlaneRow = 3;
        PlaneBuffer buffer;
        CopyPlaneArrays(m.model, buffer);
        m.model.PlaneRow = 1;
        const ModelState before = m.model;
        EXPECT_TRUE(PastePlanes(buffer, c.reach, false, m.model));
        for (int k = 0; k < 4; ++k) {
            ararofdoubleM plane, old;
            GetPlaneDouble(2, k, m.model.ParamModel[0], plane);
            GetPlaneDouble(2, k, before.ParamModel[0], old);
            // Layer 3 is the source of the buffer and equals it whether or not it was pasted onto.
            // The other layers differ from it by their k term, so equality there means a paste.
            EXPECT_EQ(plane == buffer.values[0], c.changed[k] || k == 3) << k;
            if (!c.changed[k]) EXPECT_EQ(plane, old) << k;
        }
    }
}

} // namespace
} // namespace qv
