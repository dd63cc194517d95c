#pragma once

// Every control of the mesh constructor window that the mesh generation reads or writes, as one
// plain struct named after the window's controls, and the 100-double settings vector that carries
// them in the project file. The window copies its controls into this struct and back; the mesh
// routines read and write only the struct. Number boxes keep their text, so that text that does
// not read as a number travels as the window shows it.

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

struct MeshSettings {
    std::int32_t ComboBox1 = meshtype::Regular;     ///< "Mesh type": "Regular", "General", "One line"
    std::int32_t ComboBox2 = dividetype::Automatic; ///< "Divide type": "Automatic", "Manual"
    bool ComboBox2Enabled = true;                   ///< the divide-type box is enabled
    bool CheckBox2 = false;                         ///< " Axes angles" set by hand
    std::string Edit1 = "0.0";                      ///< "X-axis, degree"
    std::string Edit2 = "90.0";                     ///< "Y-axis, degree"
    bool CheckBox1 = true;                          ///< "Orthogonal"
    bool CheckBox3 = false;                         ///< " Div number" X-axis set by hand
    bool CheckBox4 = false;                         ///< " Div number" Y-axis set by hand
    std::int32_t SpinEdit1 = 2;                     ///< " Div number" X-axis, 2..500
    std::int32_t SpinEdit2 = 2;                     ///< " Div number" Y-axis, 2..500
    std::int32_t SpinEdit3 = 1;                     ///< " Extra div" X-axis, 0..10
    std::int32_t SpinEdit4 = 1;                     ///< " Extra div" Y-axis, 0..10
    bool CheckBox5 = false;                         ///< "Insert extra nodes"
    bool CheckBox8 = false;                         ///< " Axes ranges" set by hand
    std::string Edit3 = "0";                        ///< "X-axis, min"
    std::string Edit4 = "0";                        ///< "Y-axis, min"
    std::string Edit5 = "0";                        ///< "X-axis, max"
    std::string Edit6 = "0";                        ///< "Y-axis, max"
    bool CheckBox6 = false;                         ///< "Smooth mesh"
    bool CheckBox7 = false;                         ///< "Krigging topo"
    std::int32_t SpinEdit6 = 1;                     ///< "Topo smoothness", 0..5
    std::string Edit7 = "1";                        ///< "Start height" of the Z rows
    std::string Edit8 = "1.1";                      ///< "Increment" of the Z row thickness
    std::int32_t SpinEdit5 = 12;                    ///< "Div number": number of Z rows, 3..500
    std::string Edit9 = "1";                        ///< "Topo coeff "
    std::int32_t ComboBox3 = zsurveytype::Surface;  ///< Z-axis survey type: "Surface", "Borehole"
    std::int32_t SpinEdit7 = 0;                     ///< borehole "Div number", 0..100 (not stored)
    std::int32_t SpinEdit8 = 1;                     ///< borehole "Extra div", 0..5
    bool CheckBox9 = false;                         ///< "Regular dividing" (borehole)
    std::int32_t SpinEdit9 = 90;                    ///< " Sparsity" X-axis, 10..99 (never shown)
    std::int32_t SpinEdit10 = 90;                   ///< " Sparsity" Y-axis, 10..99 (never shown)
    bool CheckBox10 = false;                        ///< "Secondary": mesh for the secondary calculation scheme
    std::string Edit10 = "0";                       ///< "Surveys rotation angle" (not stored)

    /// Group " Axes ranges" is shown only with divide type "Manual".
    bool axesRangesVisible() const { return ComboBox2 == dividetype::Manual; }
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

} // namespace qv
