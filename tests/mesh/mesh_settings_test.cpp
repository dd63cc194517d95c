// Guards the mesh settings vector, a project-file format: the factory defaults, the round trip
// get -> apply -> get, the markers of vectors written before the sparsity and "Secondary" entries
// existed, clamping into the boxes' ranges, and the refusal of short or oversized vectors without
// a half-applied window.

#include "common/no_value.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_settings.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(SettingsVector, FactoryDefaults) {
    const arofdoubleM v = GetSettingsVector(MeshSettings{}, 900, 0);
    ASSERT_EQ(v.size(), 100u);
    const arofdoubleM expected{0, 0, 0, 0, 90, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                               1, 1, 1, 1.1, 12, 900, 0, 1, 1, 1, 0, 0, 1, 1, 90, 90, 0};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_DOUBLE_EQ(v[k], expected[k]) << "entry " << k;
    for (std::size_t k = 34; k < 100; ++k)
        EXPECT_EQ(v[k], NoValue) << "entry " << k;
}

TEST(SettingsVector, GetApplyGetIsTheIdentity) {
    MeshSettings s;
    s.ComboBox1 = meshtype::OneLine;
    s.ComboBox2 = dividetype::Manual;
    s.ComboBox2Enabled = false;
    s.CheckBox2 = true;
    s.Edit1 = "12.5";
    s.Edit2 = "102.5";
    s.CheckBox1 = false;
    s.CheckBox3 = s.CheckBox4 = true;
    s.SpinEdit1 = 37;
    s.SpinEdit2 = 499;
    s.SpinEdit3 = 0;
    s.SpinEdit4 = 10;
    s.CheckBox5 = s.CheckBox6 = s.CheckBox7 = s.CheckBox8 = s.CheckBox9 = s.CheckBox10 = true;
    s.Edit3 = "-20.5";
    s.Edit4 = "0.05";
    s.Edit5 = "300";
    s.Edit6 = "41.5";
    s.SpinEdit6 = 5;
    s.Edit7 = "0.5";
    s.Edit8 = "1.2";
    s.SpinEdit5 = 33;
    s.Edit9 = "0";
    s.ComboBox3 = zsurveytype::Borehole;
    s.SpinEdit8 = 3;
    s.SpinEdit9 = 10;
    s.SpinEdit10 = 99;
    const arofdoubleM first = GetSettingsVector(s, 1234, 334);

    MeshSettings applied;
    std::int32_t a1 = 0, a2 = 0;
    ApplySettingsVector(first, applied, a1, a2);
    EXPECT_EQ(a1, 1234);
    EXPECT_EQ(a2, 334);
    EXPECT_EQ(GetSettingsVector(applied, a1, a2), first);
    EXPECT_EQ(applied.Edit3, "-20.5");
    EXPECT_EQ(applied.Edit4, "0.05");
    EXPECT_EQ(applied.Edit8, "1.2");
    EXPECT_EQ(applied.Edit5, "300");
}

TEST(SettingsVector, UnreadableNumberIsStoredAsMarkerAndShownAsStar) {
    MeshSettings s;
    s.Edit7 = "abc";
    const arofdoubleM v = GetSettingsVector(s, 0, 0);
    EXPECT_EQ(v[19], NoValue);
    MeshSettings applied;
    std::int32_t a1 = 0, a2 = 0;
    ApplySettingsVector(v, applied, a1, a2);
    EXPECT_EQ(applied.Edit7, "*");
}

TEST(SettingsVector, OldVectorMarkersGiveSparsity90AndNoSecondary) {
    arofdoubleM v = GetSettingsVector(MeshSettings{}, 0, 0);
    v[31] = v[32] = v[33] = NoValue;
    MeshSettings applied;
    applied.SpinEdit9 = 20;
    applied.SpinEdit10 = 30;
    applied.CheckBox10 = true;
    std::int32_t a1 = 0, a2 = 0;
    ApplySettingsVector(v, applied, a1, a2);
    EXPECT_EQ(applied.SpinEdit9, 90);
    EXPECT_EQ(applied.SpinEdit10, 90);
    EXPECT_FALSE(applied.CheckBox10);
    // A 34-entry vector (no reserved tail) is accepted too.
    v.resize(34);
    EXPECT_NO_THROW(ApplySettingsVector(v, applied, a1, a2));
}

TEST(SettingsVector, BoxesClampAndListsKeepAChoiceOutsideTheirItems) {
    arofdoubleM v = GetSettingsVector(MeshSettings{}, 0, 0);
    v[7] = 1;      // below 2
    v[8] = 900;    // above 500
    v[21] = 2.5;   // rounds to 2 (halves to even), then clamps to 3
    v[0] = 7;      // no such mesh type
    MeshSettings applied;
    applied.ComboBox1 = meshtype::General;
    std::int32_t a1 = 0, a2 = 0;
    ApplySettingsVector(v, applied, a1, a2);
    EXPECT_EQ(applied.SpinEdit1, 2);
    EXPECT_EQ(applied.SpinEdit2, 500);
    EXPECT_EQ(applied.SpinEdit5, 3);
    EXPECT_EQ(applied.ComboBox1, meshtype::General);
    v[22] = 900.5; // halves to even
    ApplySettingsVector(v, applied, a1, a2);
    EXPECT_EQ(a1, 900);
}

TEST(SettingsVector, RefusedVectorsChangeNothing) {
    MeshSettings s;
    s.Edit1 = "45";
    std::int32_t a1 = 11, a2 = 22;
    EXPECT_NO_THROW(ApplySettingsVector({}, s, a1, a2));
    EXPECT_EQ(s.Edit1, "45");

    EXPECT_THROW(ApplySettingsVector(arofdoubleM(33, 1.0), s, a1, a2), MeshError);
    arofdoubleM huge = GetSettingsVector(MeshSettings{}, 0, 0);
    huge[23] = 1e12;
    EXPECT_THROW(ApplySettingsVector(huge, s, a1, a2), MeshError);
    EXPECT_EQ(s.Edit1, "45");
    EXPECT_EQ(a1, 11);
    EXPECT_EQ(a2, 22);
}

} // namespace
} // namespace qv
