#include "mesh/mesh_settings.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "mesh/mesh_error.h"
#include "mesh/survey_analysis.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qv {

double editValue(const std::string& text) { return TextToFloatChecked(text, true, 0.0, 0.0); }

namespace {

// Layout of the vector: a file format, indices never change.
enum Entry : int {
    eMeshType = 0, eDivideType = 1, eOwnAngles = 2, eAngleX = 3, eAngleY = 4, eOwnCountX = 5,
    eOwnCountY = 6, eCountX = 7, eCountY = 8, eExtraNodes = 9, eSmooth = 10, eKriging = 11,
    eOwnRanges = 12, eXMin = 13, eYMin = 14, eXMax = 15, eYMax = 16, eExtraDivX = 17, eExtraDivY = 18,
    eStartHeight = 19, eIncrement = 20, eZRows = 21, eAngle1 = 22, eAngle2 = 23, eOrthogonal = 24,
    eTopoCoeff = 25, eTopoSmoothness = 26, eZSurveyType = 27, eRegularDividing = 28, eBoreholeExtraDiv = 29,
    eDivideTypeEnabled = 30, eSparsityX = 31, eSparsityY = 32, eSecondary = 33
};

double check(bool on) { return on ? 1.0 : 0.0; }

std::int32_t entryInt(const arofdoubleM& v, int index) {
    return roundToInt32(v[index], ("Mesh settings entry " + std::to_string(index)).c_str());
}

bool entryCheck(const arofdoubleM& v, int index) { return entryInt(v, index) != 0; }

void setList(std::int32_t& box, std::int32_t index, std::int32_t items) {
    if (index >= 0 && index < items)
        box = index;
}

// Every digit the number needs, so that the box reads back the value the vector holds and a
// rebuild after reopening gives the same mesh.
std::string entryText(const arofdoubleM& v, int index) { return FloatToTextShortest(v[index]); }

} // namespace

arofdoubleM GetSettingsVector(const MeshSettings& s, std::int32_t meshAxisAngle1, std::int32_t meshAxisAngle2) {
    arofdoubleM v(SettingsVectorSize, NoValue);
    v[eMeshType] = s.ComboBox1;
    v[eDivideType] = s.ComboBox2;
    v[eOwnAngles] = check(s.CheckBox2);
    v[eAngleX] = editValue(s.Edit1);
    v[eAngleY] = editValue(s.Edit2);
    v[eOwnCountX] = check(s.CheckBox3);
    v[eOwnCountY] = check(s.CheckBox4);
    v[eCountX] = s.SpinEdit1;
    v[eCountY] = s.SpinEdit2;
    v[eExtraNodes] = check(s.CheckBox5);
    v[eSmooth] = check(s.CheckBox6);
    v[eKriging] = check(s.CheckBox7);
    v[eOwnRanges] = check(s.CheckBox8);
    v[eXMin] = editValue(s.Edit3);
    v[eYMin] = editValue(s.Edit4);
    v[eXMax] = editValue(s.Edit5);
    v[eYMax] = editValue(s.Edit6);
    v[eExtraDivX] = s.SpinEdit3;
    v[eExtraDivY] = s.SpinEdit4;
    v[eStartHeight] = editValue(s.Edit7);
    v[eIncrement] = editValue(s.Edit8);
    v[eZRows] = s.SpinEdit5;
    v[eAngle1] = meshAxisAngle1;
    v[eAngle2] = meshAxisAngle2;
    v[eOrthogonal] = check(s.CheckBox1);
    v[eTopoCoeff] = editValue(s.Edit9);
    v[eTopoSmoothness] = s.SpinEdit6;
    v[eZSurveyType] = s.ComboBox3;
    v[eRegularDividing] = check(s.CheckBox9);
    v[eBoreholeExtraDiv] = s.SpinEdit8;
    v[eDivideTypeEnabled] = check(s.ComboBox2Enabled);
    v[eSparsityX] = s.SpinEdit9;
    v[eSparsityY] = s.SpinEdit10;
    v[eSecondary] = check(s.CheckBox10);
    return v;
}

void ApplySettingsVector(const arofdoubleM& v, MeshSettings& settings, std::int32_t& meshAxisAngle1,
                         std::int32_t& meshAxisAngle2) {
    if (v.empty())
        return;
    if (v.size() < SettingsVectorUsed)
        throw MeshError("The mesh settings hold " + std::to_string(v.size()) + " entries; at least " +
                        std::to_string(SettingsVectorUsed) + " are needed.");
    // Applied to a copy: a refused vector leaves the window as it was.
    MeshSettings s = settings;
    setList(s.ComboBox1, entryInt(v, eMeshType), 3);
    setList(s.ComboBox2, entryInt(v, eDivideType), 2);
    s.CheckBox2 = entryCheck(v, eOwnAngles);
    s.Edit1 = entryText(v, eAngleX);
    s.Edit2 = entryText(v, eAngleY);
    s.CheckBox3 = entryCheck(v, eOwnCountX);
    s.CheckBox4 = entryCheck(v, eOwnCountY);
    s.SpinEdit1 = std::clamp(entryInt(v, eCountX), 2, 500);
    s.SpinEdit2 = std::clamp(entryInt(v, eCountY), 2, 500);
    s.CheckBox5 = entryCheck(v, eExtraNodes);
    s.CheckBox6 = entryCheck(v, eSmooth);
    s.CheckBox7 = entryCheck(v, eKriging);
    s.CheckBox8 = entryCheck(v, eOwnRanges);
    s.Edit3 = entryText(v, eXMin);
    s.Edit4 = entryText(v, eYMin);
    s.Edit5 = entryText(v, eXMax);
    s.Edit6 = entryText(v, eYMax);
    s.SpinEdit3 = std::clamp(entryInt(v, eExtraDivX), 0, 10);
    s.SpinEdit4 = std::clamp(entryInt(v, eExtraDivY), 0, 10);
    s.Edit7 = entryText(v, eStartHeight);
    s.Edit8 = entryText(v, eIncrement);
    s.SpinEdit5 = std::clamp(entryInt(v, eZRows), 3, 500);
    // A vector that never saw a mesh holds the marker for the angles: they stay as they are.
    const std::int32_t angle1 = isNoValue(v[eAngle1]) ? meshAxisAngle1 : entryInt(v, eAngle1);
    const std::int32_t angle2 = isNoValue(v[eAngle2]) ? meshAxisAngle2 : entryInt(v, eAngle2);
    if (!meshAnglesInRange(angle1, angle2))
        throw MeshError("The mesh settings hold axis angles of " + std::to_string(angle1) + " and " +
                        std::to_string(angle2) + " tenths of a degree, outside 0 to 180 degrees.");
    s.CheckBox1 = entryCheck(v, eOrthogonal);
    s.Edit9 = entryText(v, eTopoCoeff);
    s.SpinEdit6 = std::clamp(entryInt(v, eTopoSmoothness), 0, 5);
    setList(s.ComboBox3, entryInt(v, eZSurveyType), 2);
    s.CheckBox9 = entryCheck(v, eRegularDividing);
    s.SpinEdit8 = std::clamp(entryInt(v, eBoreholeExtraDiv), 0, 5);
    s.ComboBox2Enabled = entryCheck(v, eDivideTypeEnabled);
    s.SpinEdit9 = isNoValue(v[eSparsityX]) ? 90 : std::clamp(entryInt(v, eSparsityX), 10, 99);
    s.SpinEdit10 = isNoValue(v[eSparsityY]) ? 90 : std::clamp(entryInt(v, eSparsityY), 10, 99);
    s.CheckBox10 = isNoValue(v[eSecondary]) ? false : entryCheck(v, eSecondary);
    settings = s;
    meshAxisAngle1 = angle1;
    meshAxisAngle2 = angle2;
}

void CheckNumberBoxes(const MeshSettings& s) {
    auto number = [](const std::string& text, const char* box) {
        const double v = editValue(text);
        if (isNoValue(v) || !std::isfinite(v))
            throw MeshError(std::string("The box \"") + box + "\" holds \"" + text + "\", which is not a number.");
        return v;
    };
    auto positive = [&](const std::string& text, const char* box) {
        if (!(number(text, box) > 0.0))
            throw MeshError(std::string("The box \"") + box + "\" must hold a number above 0; it holds \"" + text +
                            "\".");
    };
    if (s.ComboBox3 == zsurveytype::Surface) {
        positive(s.Edit7, "Start height");
        positive(s.Edit8, "Increment");
    }
    number(s.Edit9, "Topo coeff");
    if (s.ComboBox2 == dividetype::Manual && s.CheckBox8) {
        number(s.Edit3, "X-axis, min");
        number(s.Edit5, "X-axis, max");
        number(s.Edit4, "Y-axis, min");
        number(s.Edit6, "Y-axis, max");
    }
}

} // namespace qv
