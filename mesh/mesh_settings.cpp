/*
 * Converts the mesh settings between the struct and a flat vector of doubles, and checks and
 * formats the texts of number boxes. GetSettingsVector and ApplySettingsVector share the Entry
 * indices, so a field stored by one must be read by the other at the same index. Box texts become
 * numbers through editValue and return as text through entryText. Applying works on a copy that
 * replaces the caller's settings after the last check. Storing lets an unreadable box through as
 * NoValue, which is why CheckNumberBoxes exists as a separate step before a build.
 */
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

// The label built from the index goes to the rounding helper, so that a refused vector can be
// traced to one entry.
std::int32_t entryInt(const arofdoubleM& v, int index) {
    return roundToInt32(v[index], ("Mesh settings entry " + std::to_string(index)).c_str());
}

// Goes through integer rounding, so the stored 1.0 and 0.0 of check come back as true and false,
// and any other nonzero integer also counts as on.
bool entryCheck(const arofdoubleM& v, int index) { return entryInt(v, index) != 0; }

// Unlike the clamped integer boxes, a list index out of range is ignored: with 3 items, 0 to 2 are
// taken, while 3 or -1 leave the current choice. Clamping would silently select a different item.
void setList(std::int32_t& box, std::int32_t index, std::int32_t items) {
    if (index >= 0 && index < items)
        box = index;
}

// Every digit the number needs, so that the box reads back the value the vector holds and a
// rebuild after reopening gives the same mesh.
std::string entryText(const arofdoubleM& v, int index) { return FloatToTextShortest(v[index]); }

} // namespace

arofdoubleM GetSettingsVector(const MeshSettings& s, std::int32_t meshAxisAngle1, std::int32_t meshAxisAngle2) {
    // Filling with NoValue first leaves the reserved entries 34 to 99 marked as unset, which lets
    // a later reader tell them from a stored zero.
    arofdoubleM v(SettingsVectorSize, NoValue);
    v[eMeshType] = s.MeshType;
    v[eDivideType] = s.DivideType;
    v[eOwnAngles] = check(s.OwnAxisAngles);
    v[eAngleX] = editValue(s.AxisAngleX);
    v[eAngleY] = editValue(s.AxisAngleY);
    v[eOwnCountX] = check(s.OwnDivisionsX);
    v[eOwnCountY] = check(s.OwnDivisionsY);
    v[eCountX] = s.DivisionsX;
    v[eCountY] = s.DivisionsY;
    v[eExtraNodes] = check(s.InsertExtraNodes);
    v[eSmooth] = check(s.SmoothMesh);
    v[eKriging] = check(s.KrigingTopo);
    v[eOwnRanges] = check(s.OwnAxisRanges);
    v[eXMin] = editValue(s.RangeMinX);
    v[eYMin] = editValue(s.RangeMinY);
    v[eXMax] = editValue(s.RangeMaxX);
    v[eYMax] = editValue(s.RangeMaxY);
    v[eExtraDivX] = s.ExtraDivisionsX;
    v[eExtraDivY] = s.ExtraDivisionsY;
    v[eStartHeight] = editValue(s.ZStartHeight);
    v[eIncrement] = editValue(s.ZIncrement);
    v[eZRows] = s.ZRowCount;
    // The two angles are passed in separately because they are results of a mesh, not controls of
    // the struct; they may be NoValue, which ApplySettingsVector handles.
    v[eAngle1] = meshAxisAngle1;
    v[eAngle2] = meshAxisAngle2;
    v[eOrthogonal] = check(s.Orthogonal);
    v[eTopoCoeff] = editValue(s.TopoCoefficient);
    v[eTopoSmoothness] = s.TopoSmoothness;
    v[eZSurveyType] = s.ZSurveyType;
    v[eRegularDividing] = check(s.BoreholeRegularDividing);
    v[eBoreholeExtraDiv] = s.BoreholeExtraDivisions;
    v[eDivideTypeEnabled] = check(s.DivideTypeEnabled);
    v[eSparsityX] = s.SparsityX;
    v[eSparsityY] = s.SparsityY;
    v[eSecondary] = check(s.SecondaryScheme);
    return v;
}

void ApplySettingsVector(const arofdoubleM& v, MeshSettings& settings, std::int32_t& meshAxisAngle1,
                         std::int32_t& meshAxisAngle2) {
    if (v.empty())
        return;
    // Must come before the first index access, since entries 0 to 33 are read below without
    // further size checks. Longer vectors are accepted and their extra entries ignored.
    if (v.size() < SettingsVectorUsed)
        throw MeshError("The mesh settings hold " + std::to_string(v.size()) + " entries; at least " +
                        std::to_string(SettingsVectorUsed) + " are needed.");
    // Applied to a copy: a refused vector leaves the window as it was.
    MeshSettings s = settings;
    setList(s.MeshType, entryInt(v, eMeshType), 3);
    setList(s.DivideType, entryInt(v, eDivideType), 2);
    s.OwnAxisAngles = entryCheck(v, eOwnAngles);
    s.AxisAngleX = entryText(v, eAngleX);
    s.AxisAngleY = entryText(v, eAngleY);
    s.OwnDivisionsX = entryCheck(v, eOwnCountX);
    s.OwnDivisionsY = entryCheck(v, eOwnCountY);
    // Clamping repairs an out-of-range count instead of refusing the vector: 1 becomes 2 and 600
    // becomes 500. The limits repeat those of the window's spin boxes and have to change together
    // with them.
    s.DivisionsX = std::clamp(entryInt(v, eCountX), 2, 500);
    s.DivisionsY = std::clamp(entryInt(v, eCountY), 2, 500);
    s.InsertExtraNodes = entryCheck(v, eExtraNodes);
    s.SmoothMesh = entryCheck(v, eSmooth);
    s.KrigingTopo = entryCheck(v, eKriging);
    s.OwnAxisRanges = entryCheck(v, eOwnRanges);
    s.RangeMinX = entryText(v, eXMin);
    s.RangeMinY = entryText(v, eYMin);
    s.RangeMaxX = entryText(v, eXMax);
    s.RangeMaxY = entryText(v, eYMax);
    s.ExtraDivisionsX = std::clamp(entryInt(v, eExtraDivX), 0, 10);
    s.ExtraDivisionsY = std::clamp(entryInt(v, eExtraDivY), 0, 10);
    s.ZStartHeight = entryText(v, eStartHeight);
    s.ZIncrement = entryText(v, eIncrement);
    s.ZRowCount = std::clamp(entryInt(v, eZRows), 3, 500);
    // A vector that never saw a mesh holds the marker for the angles: they stay as they are.
    const std::int32_t angle1 = isNoValue(v[eAngle1]) ? meshAxisAngle1 : entryInt(v, eAngle1);
    const std::int32_t angle2 = isNoValue(v[eAngle2]) ? meshAxisAngle2 : entryInt(v, eAngle2);
    // Tests the angles that would result, so a current angle kept in place of NoValue is checked
    // too. The throw is still harmless to the caller here because only the copy has been written.
    if (!meshAnglesInRange(angle1, angle2))
        throw MeshError("The mesh settings hold axis angles of " + std::to_string(angle1) + " and " +
                        std::to_string(angle2) + " tenths of a degree, outside 0 to 180 degrees.");
    s.Orthogonal = entryCheck(v, eOrthogonal);
    s.TopoCoefficient = entryText(v, eTopoCoeff);
    s.TopoSmoothness = std::clamp(entryInt(v, eTopoSmoothness), 0, 5);
    setList(s.ZSurveyType, entryInt(v, eZSurveyType), 2);
    s.BoreholeRegularDividing = entryCheck(v, eRegularDividing);
    s.BoreholeExtraDivisions = std::clamp(entryInt(v, eBoreholeExtraDiv), 0, 5);
    s.DivideTypeEnabled = entryCheck(v, eDivideTypeEnabled);
    // The marker has to be tested before rounding and clamping, otherwise it would be treated as a
    // number and not give the default of 90.
    s.SparsityX = isNoValue(v[eSparsityX]) ? 90 : std::clamp(entryInt(v, eSparsityX), 10, 99);
    s.SparsityY = isNoValue(v[eSparsityY]) ? 90 : std::clamp(entryInt(v, eSparsityY), 10, 99);
    s.SecondaryScheme = isNoValue(v[eSecondary]) ? false : entryCheck(v, eSecondary);
    // The caller's objects are written only from here on, after every check that can refuse the
    // vector. Fields without an entry, such as BoreholeDivisions and SurveyRotation, keep their
    // values because the copy started from the caller's settings.
    settings = s;
    meshAxisAngle1 = angle1;
    meshAxisAngle2 = angle2;
}

// Checks only boxes that matter in the chosen mode, so unreadable text in a box that is not used
// does not block a build. The first bad box ends the check with its name in the message.
void CheckNumberBoxes(const MeshSettings& s) {
    auto number = [](const std::string& text, const char* box) {
        const double v = editValue(text);
        // Both tests are needed: NoValue marks text that could not be read, while the finite test
        // also stops infinities and NaN.
        if (isNoValue(v) || !std::isfinite(v))
            throw MeshError(std::string("The box \"") + box + "\" holds \"" + text + "\", which is not a number.");
        return v;
    };
    auto positive = [&](const std::string& text, const char* box) {
        if (!(number(text, box) > 0.0))
            throw MeshError(std::string("The box \"") + box + "\" must hold a number above 0; it holds \"" + text +
                            "\".");
    };
    // The borehole survey type skips both height boxes; "Topo coeff" below is checked for either
    // type.
    if (s.ZSurveyType == zsurveytype::Surface) {
        positive(s.ZStartHeight, "Start height");
        positive(s.ZIncrement, "Increment");
    }
    number(s.TopoCoefficient, "Topo coeff");
    if (s.DivideType == dividetype::Manual && s.OwnAxisRanges) {
        number(s.RangeMinX, "X-axis, min");
        number(s.RangeMaxX, "X-axis, max");
        number(s.RangeMinY, "Y-axis, min");
        number(s.RangeMaxY, "Y-axis, max");
    }
}

// Formats with the fewest decimals that suit the extent, adds decimals while the text reads back
// too far from the value, then strips trailing zeros. For 12.345 on an extent of 50 it starts at
// one decimal; one and two decimals miss by more than the tolerance of 0.00005, so the result is
// "12.345".
std::string RangeText(double value, double extent, bool exact) {
    // Handled first because the marker and non-finite values have no meaningful decimals to search
    // for.
    if (!std::isfinite(value) || value == NoValue) return FloatToTextDigits(value, 0, 0);
    // About a thousandth of the extent at least (no decimals from 100 m up); when exact, more
    // while the text would move the value by over a millionth of it, so node lines placed on the
    // survey's ends stay there when the text is read back.
    const int least = std::isfinite(extent) && extent > 0.0
                          ? std::clamp(2 - static_cast<int>(std::floor(std::log10(extent))), 0, 12)
                          : 0;
    std::string text;
    // Without `exact` the loop runs once; with it, at most six more decimals are tried and the
    // last text stands even if the tolerance was not met.
    for (int decimals = least; decimals <= least + (exact ? 6 : 0); ++decimals) {
        text = FloatToTextDigits(value, decimals, 0);
        if (std::fabs(TextToFloatChecked(text, true, 0, 0) - value) <= 1e-6 * extent) break;
    }
    // Zeros are stripped only after a decimal point; without this test "100" would shrink to "1".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    // A small negative value can round to "-0.0", which the stripping turns into "-0"; the sign is
    // dropped.
    return text == "-0" ? "0" : text;
}

} // namespace qv
