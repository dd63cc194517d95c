// The view settings a project keeps come back as they were stored, land in the project items whose
// start values they share, and damaged stored values are brought into range.
#include "view3d/view_state_file.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv {
namespace {

TEST(ViewStateFileTest, StartValuesMatchTheStoredItemsStartValues) {
    // One state stays untouched as the reference. The other is moved off its start values in two
    // places, so the test shows that applying default file settings really writes them back.
    View3DState fresh, applied;
    applied.ViewMode = 3;
    applied.CellSizeFactor = 0.1;
    ApplyViewFileSettings(View3DFileSettings{}, applied);
    EXPECT_EQ(applied.ViewMode, fresh.ViewMode);
    EXPECT_EQ(applied.SmoothColors, fresh.SmoothColors);
    EXPECT_EQ(applied.DefaultOpacity, fresh.DefaultOpacity);
    EXPECT_EQ(applied.HideHalfSpace, fresh.HideHalfSpace);
    EXPECT_EQ(applied.CellSizeFactor, fresh.CellSizeFactor);
    EXPECT_EQ(applied.AutoSlideDirection, fresh.AutoSlideDirection);
    EXPECT_EQ(applied.IsoSmoothness, fresh.IsoSmoothness);
    EXPECT_EQ(applied.VolumeFog, fresh.VolumeFog);
    EXPECT_EQ(applied.ShowElectrodes, fresh.ShowElectrodes);
    EXPECT_EQ(applied.IsoPercents, fresh.IsoPercents);
    EXPECT_EQ(applied.IsoShown, fresh.IsoShown);
}

TEST(ViewStateFileTest, StoredStateComesBack) {
    // The values go from one state into the file settings and from there into a second, separate
    // state, so only what the file settings carry can arrive.
    View3DState v;
    v.ViewMode = 4;
    v.SmoothColors = 1;
    v.DefaultOpacity = 30;
    v.HideHalfSpace = 1;
    v.CellSizeFactor = 0.8;
    v.AutoSlideDirection = 0;
    v.IsoSmoothness = 2;
    v.VolumeFog = 1;
    v.ShowElectrodes = 0;
    // Values and percentages are chosen independently of each other, so recomputing one from the
    // other during loading would show up as a difference.
    v.IsoValues = {12.5, 40.0, 300.0};
    v.IsoPercents = {10.0, 20.0, 90.0};
    v.IsoShown = {0, 1, 1};
    View3DFileSettings file;
    StoreViewFileSettings(v, file);
    View3DState back;
    // Surface 1 gets one piece before loading; otherwise the check that loading empties it would
    // pass without any work being done.
    back.IsoSurfaces[1] = {artpoint3d{tpoint3d{}}};
    ApplyViewFileSettings(file, back);
    EXPECT_EQ(back.ViewMode, 4);
    EXPECT_EQ(back.SmoothColors, 1);
    EXPECT_EQ(back.DefaultOpacity, 30);
    EXPECT_EQ(back.HideHalfSpace, 1);
    EXPECT_EQ(back.CellSizeFactor, 0.8);
    EXPECT_EQ(back.AutoSlideDirection, 0);
    EXPECT_EQ(back.IsoSmoothness, 2);
    EXPECT_EQ(back.VolumeFog, 1);
    EXPECT_EQ(back.ShowElectrodes, 0);
    EXPECT_EQ(back.IsoValues, v.IsoValues);
    EXPECT_EQ(back.IsoPercents, v.IsoPercents);
    EXPECT_EQ(back.IsoShown, v.IsoShown);
    EXPECT_TRUE(back.IsoSurfaces[1].empty()); // surfaces of other settings are rebuilt
}

TEST(ViewStateFileTest, DamagedValuesAreBroughtIntoRange) {
    View3DFileSettings file;
    // One entry each for view mode, smooth colours and default opacity, all too high. They have to
    // end at the upper limits 4, 1 and 100.
    file.ints135 = {17, 5, 900};
    // NaN compares false with everything, so an ordinary comparison with the limits can let it
    // through. It needs its own handling and is replaced by 0.5.
    file.real139 = std::numeric_limits<double>::quiet_NaN();
    // The case below the range: a negative smoothness becomes 0.
    file.int141 = -4;
    View3DState v;
    ApplyViewFileSettings(file, v);
    EXPECT_EQ(v.ViewMode, 4);
    EXPECT_EQ(v.SmoothColors, 1);
    EXPECT_EQ(v.DefaultOpacity, 100);
    EXPECT_EQ(v.CellSizeFactor, 0.5);
    EXPECT_EQ(v.IsoSmoothness, 0);
}

} // namespace
} // namespace qv
