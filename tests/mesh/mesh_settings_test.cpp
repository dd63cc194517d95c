// Guards the mesh settings vector, a project-file format: the factory defaults, the round trip
// get -> apply -> get, the markers of vectors written before the sparsity and "Secondary" entries
// existed, clamping into the boxes' ranges, numbers shown with every digit they hold, the refusal
// of short or oversized vectors and of axis angles outside the frame without a half-applied
// window, and the number boxes a build refuses.

#include "common/no_value.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
    s.MeshType = meshtype::OneLine;
    s.DivideType = dividetype::Manual;
    s.DivideTypeEnabled = false;
    s.OwnAxisAngles = true;
    s.AxisAngleX = "12.5";
    s.AxisAngleY = "102.5";
    s.Orthogonal = false;
    s.OwnDivisionsX = s.OwnDivisionsY = true;
    s.DivisionsX = 37;
    s.DivisionsY = 499;
    s.ExtraDivisionsX = 0;
    s.ExtraDivisionsY = 10;
    s.InsertExtraNodes = s.SmoothMesh = s.KrigingTopo = s.OwnAxisRanges = s.BoreholeRegularDividing =
        s.SecondaryScheme = true;
    s.RangeMinX = "-20.5";
    s.RangeMinY = "0.05";
    s.RangeMaxX = "300";
    s.RangeMaxY = "41.5";
    s.TopoSmoothness = 5;
    s.ZStartHeight = "0.5";
    s.ZIncrement = "1.2";
    s.ZRowCount = 33;
    s.TopoCoefficient = "0";
    s.ZSurveyType = zsurveytype::Borehole;
    s.BoreholeExtraDivisions = 3;
    s.SparsityX = 10;
    s.SparsityY = 99;
    const arofdoubleM first = GetSettingsVector(s, 1234, 334);

    MeshSettings applied;
    std::int32_t a1 = 0, a2 = 0;
    ApplySettingsVector(first, applied, a1, a2);
    EXPECT_EQ(a1, 1234);
    EXPECT_EQ(a2, 334);
    EXPECT_EQ(GetSettingsVector(applied, a1, a2), first);
    EXPECT_EQ(applied.RangeMinX, "-20.5");
    EXPECT_EQ(applied.RangeMinY, "0.05");
    EXPECT_EQ(applied.ZIncrement, "1.2");
    EXPECT_EQ(applied.RangeMaxX, "300");
}

TEST(SettingsVector, UnreadableNumberIsStoredAsMarkerAndShownAsStar) {
    MeshSettings s;
    s.ZStartHeight = "abc";
    const arofdoubleM v = GetSettingsVector(s, 0, 0);
    EXPECT_EQ(v[19], NoValue);
    MeshSettings applied;
    std::int32_t a1 = 0, a2 = 0;
    ApplySettingsVector(v, applied, a1, a2);
    EXPECT_EQ(applied.ZStartHeight, "*");
}

TEST(SettingsVector, OldVectorMarkersGiveSparsity90AndNoSecondary) {
    arofdoubleM v = GetSettingsVector(MeshSettings{}, 0, 0);
    v[31] = v[32] = v[33] = NoValue;
    MeshSettings applied;
    applied.SparsityX = 20;
    applied.SparsityY = 30;
    applied.SecondaryScheme = true;
    std::int32_t a1 = 0, a2 = 0;
    ApplySettingsVector(v, applied, a1, a2);
    EXPECT_EQ(applied.SparsityX, 90);
    EXPECT_EQ(applied.SparsityY, 90);
    EXPECT_FALSE(applied.SecondaryScheme);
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
    applied.MeshType = meshtype::General;
    std::int32_t a1 = 0, a2 = 0;
    ApplySettingsVector(v, applied, a1, a2);
    EXPECT_EQ(applied.DivisionsX, 2);
    EXPECT_EQ(applied.DivisionsY, 500);
    EXPECT_EQ(applied.ZRowCount, 3);
    EXPECT_EQ(applied.MeshType, meshtype::General);
    v[22] = 900.5; // halves to even
    ApplySettingsVector(v, applied, a1, a2);
    EXPECT_EQ(a1, 900);
}

TEST(SettingsVector, RefusedVectorsChangeNothing) {
    MeshSettings s;
    s.AxisAngleX = "45";
    std::int32_t a1 = 11, a2 = 22;
    EXPECT_NO_THROW(ApplySettingsVector({}, s, a1, a2));
    EXPECT_EQ(s.AxisAngleX, "45");

    EXPECT_THROW(ApplySettingsVector(arofdoubleM(33, 1.0), s, a1, a2), MeshError);
    arofdoubleM huge = GetSettingsVector(MeshSettings{}, 0, 0);
    huge[23] = 1e12;
    EXPECT_THROW(ApplySettingsVector(huge, s, a1, a2), MeshError);
    EXPECT_EQ(s.AxisAngleX, "45");
    EXPECT_EQ(a1, 11);
    EXPECT_EQ(a2, 22);
}

// The number boxes show every digit the vector holds, so that save and reopen give back the
// values the mesh was built with (1.15 once came back as 1.1, 0.25 as 0.2); reading is unchanged.
TEST(SettingsVector, NumbersKeepTheirValueThroughTheBoxes) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{1.15, "1.15"}, {0.25, "0.25"}, {1.1, "1.1"}, {90, "90"}, {-20.5, "-20.5"},
                 {0.1 + 0.2, "0.30000000000000004"}, {1e-7, "1E-07"}, {123456.789, "123456.789"},
                 {NoValue, "*"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        arofdoubleM v = GetSettingsVector(MeshSettings{}, 0, 900);
        for (int entry : {3, 4, 13, 14, 15, 16, 19, 20, 25}) v[entry] = c.value;
        MeshSettings applied;
        std::int32_t a1 = 0, a2 = 0;
        ApplySettingsVector(v, applied, a1, a2);
        EXPECT_EQ(applied.ZStartHeight, c.text);
        EXPECT_EQ(applied.ZIncrement, c.text);
        EXPECT_EQ(GetSettingsVector(applied, a1, a2), v);
    }
}

// Stored axis angles must come back into the frame with one wrap (no arithmetic on them can
// overflow then); a vector taken before any mesh holds the marker and keeps the present angles.
TEST(SettingsVector, AxisAnglesOutsideTheFrameAreRefusedAndMarkersKept) {
    arofdoubleM v = GetSettingsVector(MeshSettings{}, 0, 900);
    std::int32_t a1 = 11, a2 = 22;
    MeshSettings s;
    for (const auto& [e1, e2] : std::vector<std::pair<double, double>>{{2147483647, 0}, {0, -2147483648.0}, {2701, 0}, {0, 3601}}) {
        SCOPED_TRACE(testing::Message() << e1 << " " << e2);
        v[22] = e1;
        v[23] = e2;
        EXPECT_THROW(ApplySettingsVector(v, s, a1, a2), MeshError);
        EXPECT_EQ(a1, 11);
        EXPECT_EQ(a2, 22);
    }
    v[22] = v[23] = NoValue;
    ApplySettingsVector(v, s, a1, a2);
    EXPECT_EQ(a1, 11);
    EXPECT_EQ(a2, 22);
}

// A build refuses number boxes that do not read, and a start height or increment of zero or
// below, naming the box; boxes the build does not read are not checked.
TEST(NumberBoxes, UnreadableOrNonPositiveBoxesAreNamed) {
    const struct {
        const char* name;
        void (*edit)(MeshSettings&);
        const char* box; // nullptr: accepted
    } cases[] = {
        {"factory settings", [](MeshSettings&) {}, nullptr},
        {"start height abc", [](MeshSettings& s) { s.ZStartHeight = "abc"; }, "\"Start height\" holds \"abc\""},
        {"start height 0", [](MeshSettings& s) { s.ZStartHeight = "0"; },
         "\"Start height\" must hold a number above 0"},
        {"start height -1", [](MeshSettings& s) { s.ZStartHeight = "-1"; }, "\"Start height\" must hold"},
        {"empty increment", [](MeshSettings& s) { s.ZIncrement = ""; }, "\"Increment\" holds"},
        {"increment 0", [](MeshSettings& s) { s.ZIncrement = "0,0"; }, "\"Increment\" must hold"},
        {"marker as topo coeff", [](MeshSettings& s) { s.TopoCoefficient = "*"; }, "\"Topo coeff\" holds"},
        {"decimal comma", [](MeshSettings& s) { s.ZStartHeight = "0,5"; }, nullptr},
        {"borehole mode reads no start height",
         [](MeshSettings& s) {
             s.ZSurveyType = zsurveytype::Borehole;
             s.ZStartHeight = "abc";
         },
         nullptr},
        {"own range that is not a number",
         [](MeshSettings& s) {
             s.DivideType = dividetype::Manual;
             s.OwnAxisRanges = true;
             s.RangeMaxY = "1e999";
         },
         "\"Y-axis, max\" holds"},
        {"range not set by hand", [](MeshSettings& s) { s.RangeMaxY = "x"; }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshSettings s;
        c.edit(s);
        if (!c.box) {
            EXPECT_NO_THROW(CheckNumberBoxes(s));
            continue;
        }
        try {
            CheckNumberBoxes(s);
            ADD_FAILURE() << "not refused";
        } catch (const MeshError& e) {
            EXPECT_NE(std::string(e.what()).find(c.box), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace qv
