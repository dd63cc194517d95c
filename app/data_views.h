#pragma once

// What the main window's data charts show, worked out without widgets: the value of a datum in
// each view, the titles and colour-bar captions, the points of the pseudo-sections and the plan
// map, the curves of the graphs, the 3D pseudo-section, the mean misfit, the toolbar combo items,
// the electrode markers and layout on the plan, the marks of a picked datum and the channel curve
// of one datum. The main window copies these descriptions into its charts.

#include "core/model_state.h"
#include "core/survey_state.h"
#include "core/view3d_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// Data set of a view: observed, calculated or misfit.
inline constexpr int DataSetObserved = 0;
inline constexpr int DataSetCalculated = 1;
inline constexpr int DataSetMisfit = 2;

/// Quantity of resistivity views (ignored for IP).
inline constexpr int QuantityApparentResistivity = 0;
inline constexpr int QuantityResistance = 1;

/// Graph groupings: one curve per source, per receiver, per pseudo-depth level.
inline constexpr int IsoPerSource = 0;
inline constexpr int IsoPerReceiver = 1;
inline constexpr int IsoPerLevel = 2;

/// The display options that the value rules read.
struct DataValueOptions {
    bool observedPresent = false;
    bool signedDataAllowed = false;
    bool normedResistance = true;  ///< "ABMN normed"
    bool misfitInPercents = false; ///< "Misfit in percents"
    double ipFactor = 1.0;         ///< display multiplier of chargeabilities: 1 per cent, 10 mV/V
};

/// Value of datum `d` in the section views for parameter `param` (0 resistivity, 1 IP), quantity
/// and data set; NoValue when the datum has none or is not used for the parameter. Misfits are
/// |o - c| / max(|o + c|, 1e-10) * 100; the IP misfit without "Misfit in percents" is
/// |o - c| * ipFactor. Resistances are divided by the datum's dipole-length product when normed.
double SectionValue(const datrec& d, int param, int quantity, int set, const DataValueOptions& o);
/// The same for the plan and 3D views, where the IP misfit is always in per cent.
double PlanValue(const datrec& d, int param, int quantity, int set, const DataValueOptions& o);

/// "Observed apparent resistivity" ... "Misfit chargeability".
std::string DataTitle(int param, int quantity, int set);
/// The colour-bar caption (rich text of the chart kit) of the same choice.
/// A chargeability's caption ends with its unit: the display unit, or per cent for a misfit in
/// per cent.
std::string DataColorBarTitle(int param, int quantity, int set, const DataValueOptions& o);

/// Root mean square of the data misfit of parameter `param` over all data holding both values,
/// whatever their use flags and lines: 100 * sqrt(mean(((c - o) / o)^2)), the relative misfit in
/// per cent, over the displayed resistances (resistivity) or the chargeabilities (IP with "Misfit
/// in percents"), data observed as 0 left out; sqrt(mean((o - c)^2)) * ipFactor, in the display
/// unit, for IP without "Misfit in percents". NoValue without observed data or without such a datum.
double RmsMisfit(const SurveyState& survey, int param, const DataValueOptions& o);
/// One datum's term of `RmsMisfit`: its values as the sum takes them and (c - o) / o * 100 or
/// (o - c) * ipFactor.
struct MisfitTerm {
    const source* src = nullptr; ///< the datum's source, borrowed from the survey
    const datrec* datum = nullptr;
    double observed = 0.0, calculated = 0.0, term = 0.0;
};
/// The terms `RmsMisfit` sums, in the survey's order.
std::vector<MisfitTerm> MisfitTerms(const SurveyState& survey, int param, const DataValueOptions& o);
/// Mean of |RecordMisfit| (the measure the misfit window plots and its removal compares with a
/// threshold: |o - c| / (|o| + |c|) * 100, about half the relative misfit) over the same data;
/// NoValue as above.
double MeanRecordMisfit(const SurveyState& survey, int param, const DataValueOptions& o);
/// Panel text of a misfit: "*" for NoValue, else whole per cent.
std::string MisfitText(double misfit);
/// The status panel's misfit with its label and unit: "RMS 2.6 % after 10 iterations" after an
/// inversion of `iterations` (> 0), "RMS 2.6 %" otherwise, "*" for NoValue. The unit is per cent
/// but for an IP misfit without "Misfit in percents", which is in the display unit of chargeability.
std::string MisfitStatusText(double misfit, int iterations, int param, const DataValueOptions& o);

/// The line number that data of combo item `activeLineIndex` carry: the index itself for a
/// structured line, NoValue (as an integer) for the data without a line.
std::int32_t ActiveLineId(const SurveyState& survey, int activeLineIndex);
/// Whether the item is shown as graphs against the geometric factor: the data without a line or a
/// line whose profile is marked unstructured.
bool IsUnstructuredLine(const SurveyState& survey, int activeLineIndex);
/// Structured 2D line: its profile is not marked unstructured and it is one of the survey lines.
bool IsStructuredLine(const SurveyState& survey, int activeLineIndex);

/// One plotted point of a section or plan chart, with the (source, datum) it stands for.
struct ViewPoint {
    double x = 0.0;
    double y = 0.0;
    double value = 0.0;
    std::int32_t source = 0;
    std::int32_t datum = 0;
};

/// Points of a pseudo-section of line `lineId`: (position along the line, separation) of every
/// datum with a value, in source and datum order, leaving out a datum closer than 0.01 to a point
/// already listed.
std::vector<ViewPoint> SectionPoints(const SurveyState& survey, std::int32_t lineId, int param, int quantity, int set,
                                     const DataValueOptions& o);

/// Points of the plan map at level `activeLevel`: plan positions of the level's data closer than
/// 0.01 to no listed point, then of levels 1 .. `levelWindow` away, each only where no listed point
/// lies within 1.0. Empty for a cross-borehole survey.
std::vector<ViewPoint> PlanPoints(const SurveyState& survey, bool boreholeSurvey, int activeLevel, int levelWindow,
                                  int param, int quantity, int set, const DataValueOptions& o);

/// One point of a graph curve.
struct CurvePoint {
    double x = 0.0;
    double y = 0.0;
    double lower = 0.0; ///< error bar ends (equal to y without error gates)
    double upper = 0.0;
    std::int32_t source = 0;
    std::int32_t datum = 0;
    std::int32_t arrayClass = 0; ///< |array code|: curves are ordered by it first
    double mnLength = 0.0;       ///< then by the MN length along the line
    bool breakAfter = false;     ///< no line from this point to the next
};

/// The graphs of one line: one curve per group of the grouping.
struct GraphCurves {
    int isoPlotMode = IsoPerSource; ///< the grouping used (a line with too many groups forces IsoPerLevel)
    bool unstructured = false;      ///< against |G| on a logarithmic axis, points only
    std::vector<std::string> titles; ///< "AB1", "MN1" or "psz1" ...
    std::vector<std::vector<CurvePoint>> curves;
};

/// Number of groups of profile `profile` under a grouping.
int GroupCount(const unicprofdata& profile, int isoPlotMode);
/// The grouping the graphs use: `isoPlotMode`, or one curve per level when the line's highest
/// group index exceeds 1000.
int EffectiveIsoPlotMode(const SurveyState& survey, int activeLineIndex, int isoPlotMode);

/// Curves of the active line's data for the observed (`firstSet`) or calculated set. Resistances
/// shown normed are multiplied back by |dipole-length product|; error bars only in the first set
/// with `showErrorGates`. A structured line's curves are ordered and broken (OrderCurve).
GraphCurves BuildGraphCurves(const SurveyState& survey, int activeLineIndex, int isoPlotMode, bool firstSet, int param,
                             int quantity, bool showErrorGates, const DataValueOptions& o);

/// Orders one curve by array class, then by descending MN length (lengths closer than a relative
/// 0.2 count as equal, ordered by x), with repeated bubble passes, and marks the breaks between
/// different classes or lengths.
void OrderCurve(std::vector<CurvePoint>& curve);

/// One point of the 3D pseudo-section: an electrode (drawn red on the active line, black
/// elsewhere) or a datum coloured by index 0..98 into a 101-colour palette table.
struct Pseudo3dPoint {
    double x = 0.0;
    double vertical = 0.0; ///< 0 for electrodes, the pseudo-depth for data
    double depth = 0.0;    ///< the chart's depth axis: plan y
    bool electrode = false;
    bool onActiveLine = false;
    int colorIndex = 0;
};

struct PseudoSection3d {
    std::string title;
    bool logScale = false;
    int electrodeCount = 0; ///< the first points are the electrodes
    std::vector<Pseudo3dPoint> points;
    /// Ranges of the bottom (x) and depth (plan y) axes; the smaller one is widened by 5 % of the
    /// larger on each side when it is less than a tenth of it. Equal ends: no points.
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
};

/// Colour index of the middle of the palette: all values equal, or no usable value range.
inline constexpr int MiddleColorIndex = 49;

/// The 3D pseudo-section of all data with a pseudo-depth and a plan position.
PseudoSection3d Build3DPseudoSection(const SurveyState& survey, std::int32_t lineId, int param, int quantity, int set,
                                     const DataValueOptions& o, bool showSurveyPoints);

/// Items of the level combo: "Lev1", "Lev2" ... per pseudo-depth level.
std::vector<std::string> LevelComboItems(const SurveyState& survey);
/// Items of the channel combo and whether it shows for parameter `param`.
struct ChannelComboItems {
    std::vector<std::string> items;
    bool visible = false;
};
ChannelComboItems ChannelCombo(const SurveyState& survey, int param);
/// Items of the line combo: each line's name, "Unstruct" for the data without a line.
std::vector<std::string> LineComboItems(const SurveyState& survey);

/// Markers of the non-remote electrodes for the 3D view, 1.0 on line `lineId`.
std::vector<ElectrodeMarker3D> BuildElectrodeMarkers(const SurveyState& survey, std::int32_t lineId);

/// The active line's electrodes on the plan, the label of its first electrode and the trace of
/// the model cut shown in the model section.
struct ElectrodeLayout {
    std::vector<complex> electrodes; ///< red points (x, y) of the electrodes on the line
    int labelled = -1;               ///< index into `electrodes` that carries `label`, -1 none
    std::string label;
    std::vector<complex> trace;      ///< top nodes along the cut, empty for a plan (XY) cut
};
/// Also resets `markers` (BuildElectrodeMarkers' list) to 1.0 for the line's electrodes only.
/// `planDisplayMode` is the plan chart's display mode: only modes below 2 carry the label.
ElectrodeLayout BuildElectrodeLayout(const SurveyState& survey, const ModelState& model, int activeLineIndex,
                                     int planDisplayMode, std::vector<ElectrodeMarker3D>& markers);

/// Electrodes of one datum and where they are marked.
struct DatumMarks {
    bool valid = false; ///< (source, datum) exists in the survey
    std::array<std::int32_t, 4> electrodes{-1, -1, -1, -1}; ///< A, B, M, N
    struct Mark {
        double x = 0.0;
        double y = 0.0;
        bool current = false; ///< A or B (red); else M or N (blue)
    };
    std::vector<Mark> plan;          ///< (x, y) of every present electrode
    std::vector<double> sectionX;    ///< positions along the line, on the first section pane
    std::vector<bool> sectionCurrent;
};
/// Marks of datum `datum` of source `source`: on the plan always, on the first pane only for a
/// datum of the active, structured line. Invalid keys give no marks.
DatumMarks MarksOfDatum(const SurveyState& survey, int source, int datum, int activeLineIndex);

/// The channel curve of one datum, as the multi-channel plot window draws it.
struct ChannelCurve {
    bool plotted = false;       ///< false: the survey has at most one channel or the keys are invalid
    bool valuesAssigned = false; ///< neighbouring channels differ in their values
    bool frequency = false;     ///< frequency channels: the right axis is linear
    std::string bottomCaption, leftCaption, title, seriesTitle;
    double leftMultiplier = 1.0;
    /// With the window's axis-reset flag: the axis scales to set.
    bool bottomLog = false;
    bool leftLog = true;
    bool errorBars = false;
    struct Point {
        double x = 0.0, y = 0.0, lower = 0.0, upper = 0.0;
        std::int32_t channel = 0;
    };
    std::vector<Point> points;
};
ChannelCurve PlotChannelCurves(const SurveyState& survey, int source, int datum, double ipFactor, bool showErrorGates);

/// Number of neighbouring plan levels from the input box's answer (0..5; the lower bound is not
/// enforced; halves go to the even neighbour); nullopt refuses the answer.
std::optional<int> NeighbourLevelsFromText(std::string_view text);

} // namespace qv
