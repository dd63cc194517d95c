#pragma once

// Every control of the mesh constructor window that the mesh generation reads or writes, as one
// plain struct whose fields say what they hold (each comment names the window's control first),
// and the 100-double settings vector that carries them in the project file. The window copies its
// controls into this struct and back; the mesh routines read and write only the struct. Number
// boxes keep their text, so that text that does not read as a number travels as the window shows it.

#include "core/arrays.h"

#include <cstdint>
#include <string>

namespace qv {

/// Item indices of the list boxes.
namespace meshtype {
inline constexpr std::int32_t Regular = 0, General = 1, OneLine = 2;
}
namespace dividetype {
inline constexpr std::int32_t Automatic = 0, Manual = 1;
}
namespace zsurveytype {
inline constexpr std::int32_t Surface = 0, Borehole = 1;
}

/// The most nodes of the padded 3-D mesh that an automatic build makes without asking: beyond it
/// the build offers node lines merged to fit (see `GenerateXYMesh`). A million nodes take about a
/// second to build and half a gigabyte for a forward calculation.
inline constexpr std::int64_t MaxAutomaticMeshNodes = 1'000'000;

struct MeshSettings {
    std::int32_t MeshType = meshtype::Regular;       ///< ComboBox1: "Mesh type": "Regular", "General", "One line"
    std::int32_t DivideType = dividetype::Automatic; ///< ComboBox2: "Divide type": "Automatic", "Manual"
    bool DivideTypeEnabled = true;                   ///< ComboBox2 is enabled
    bool OwnAxisAngles = false;                      ///< CheckBox2: " Axes angles" set by hand
    std::string AxisAngleX = "0.0";                  ///< Edit1: "X-axis, degree"
    std::string AxisAngleY = "90.0";                 ///< Edit2: "Y-axis, degree"
    bool Orthogonal = true;                          ///< CheckBox1: "Orthogonal"
    bool OwnDivisionsX = false;                      ///< CheckBox3: " Div number" X-axis set by hand
    bool OwnDivisionsY = false;                      ///< CheckBox4: " Div number" Y-axis set by hand
    std::int32_t DivisionsX = 2;                     ///< SpinEdit1: " Div number" X-axis, 2..500
    std::int32_t DivisionsY = 2;                     ///< SpinEdit2: " Div number" Y-axis, 2..500
    std::int32_t ExtraDivisionsX = 1;                ///< SpinEdit3: " Extra div" X-axis, 0..10
    std::int32_t ExtraDivisionsY = 1;                ///< SpinEdit4: " Extra div" Y-axis, 0..10
    bool InsertExtraNodes = false;                   ///< CheckBox5: "Insert extra nodes"
    bool OwnAxisRanges = false;                      ///< CheckBox8: " Axes ranges" set by hand
    std::string RangeMinX = "0";                     ///< Edit3: "X-axis, min"
    std::string RangeMinY = "0";                     ///< Edit4: "Y-axis, min"
    std::string RangeMaxX = "0";                     ///< Edit5: "X-axis, max"
    std::string RangeMaxY = "0";                     ///< Edit6: "Y-axis, max"
    bool SmoothMesh = false;                         ///< CheckBox6: "Smooth mesh"
    bool KrigingTopo = false;                        ///< CheckBox7: "Krigging topo"
    std::int32_t TopoSmoothness = 1;                 ///< SpinEdit6: "Topo smoothness", 0..5
    std::string ZStartHeight = "1";                  ///< Edit7: "Start height" of the Z rows
    std::string ZIncrement = "1.1";                  ///< Edit8: "Increment" of the Z row thickness
    std::int32_t ZRowCount = 12;                     ///< SpinEdit5: "Div number": number of Z rows, 3..500
    std::string TopoCoefficient = "1";               ///< Edit9: "Topo coeff "
    std::int32_t ZSurveyType = zsurveytype::Surface; ///< ComboBox3: Z-axis survey type: "Surface", "Borehole"
    std::int32_t BoreholeDivisions = 0;              ///< SpinEdit7: borehole "Div number", 0..100 (not stored)
    std::int32_t BoreholeExtraDivisions = 1;         ///< SpinEdit8: borehole "Extra div", 0..5
    bool BoreholeRegularDividing = false;            ///< CheckBox9: "Regular dividing" (borehole)
    std::int32_t SparsityX = 90;                     ///< SpinEdit9: " Sparsity" X-axis, 10..99 (never shown)
    std::int32_t SparsityY = 90;                     ///< SpinEdit10: " Sparsity" Y-axis, 10..99 (never shown)
    bool SecondaryScheme = false;                    ///< CheckBox10: "Secondary": mesh for the secondary scheme
    std::string SurveyRotation = "0";                ///< Edit10: "Surveys rotation angle" (not stored)
    /// No control, never stored: the node lines are kept when they would hold an electrode in a
    /// cell far longer than wide, instead of being refused (a survey being opened keeps its data
    /// and its user is told).
    bool KeepLongElectrodeCells = false;
    /// No control, never stored: the node count of the padded mesh beyond which an automatic
    /// build offers a coarser mesh.
    std::int64_t AutomaticNodeLimit = MaxAutomaticMeshNodes;

    /// Group " Axes ranges" is shown only with divide type "Manual".
    bool axesRangesVisible() const { return DivideType == dividetype::Manual; }
};

/// Number of entries of the settings vector; entries from SettingsVectorUsed on are reserved.
inline constexpr int SettingsVectorSize = 100;
inline constexpr int SettingsVectorUsed = 34;

/// `Tmshfrm.GetSettingsVector`: 100 doubles, entries 0..33 from the controls and the two axis
/// angles (tenths of a degree), the rest NoValue. Number boxes are stored as read by
/// TextToFloatChecked, so unreadable text is stored as NoValue.
arofdoubleM GetSettingsVector(const MeshSettings& settings, std::int32_t meshAxisAngle1, std::int32_t meshAxisAngle2);

/// `Tmshfrm.ApplySettingsVector`: sets the controls and the two axis angles from a vector; an empty
/// vector changes nothing. Integer boxes clamp to their ranges; a list index outside its list keeps
/// the current choice; the sparsity boxes take 90 and "Secondary" stays unchecked for NoValue
/// (vectors written before those entries existed), and the axis angles stay as they are for
/// NoValue (a vector taken before any mesh was built). Number boxes get the shortest text that reads
/// back as the entry. A non-empty vector with fewer than 34 entries, an integer entry that does
/// not fit a 32-bit integer or axis angles that one wrap does not bring into 0..1800 tenths are
/// refused with a MeshError, and then nothing is changed.
void ApplySettingsVector(const arofdoubleM& vector, MeshSettings& settings, std::int32_t& meshAxisAngle1,
                         std::int32_t& meshAxisAngle2);

/// Refuses (MeshError naming the box) the number boxes a mesh build reads when their text is not a
/// number: "Start height" and "Increment" (above 0 as well) of the surface Z mesh, "Topo coeff",
/// and the axis ranges when they are set by hand. Run before a build changes anything, so that
/// the no-value marker of an unreadable box never enters the mesh as a number.
void CheckNumberBoxes(const MeshSettings& settings);

/// A number box read as the mesh routines read it: TextToFloatChecked without bounds (NoValue for
/// text that is not a number).
double editValue(const std::string& text);

/// A range box's text for `value` on a survey `extent` wide: the digits that keep a thousandth of
/// the extent, and when `exact` more where they change the value by over a millionth of it; no
/// trailing zeros.
std::string RangeText(double value, double extent, bool exact = true);

} // namespace qv
