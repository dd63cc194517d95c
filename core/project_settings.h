#pragma once

// What a project file holds beyond the survey, mesh, model and 3-D view state: the main window's
// solver, inversion and display settings, and the items of windows that keep their own state
// (array designer, mesh constructor, 3-D view settings, boreholes, backgrounds, model slots).
// The items whose meaning belongs to those windows are kept here as plain records, field by field
// in file order, so a project loads and saves without losing anything until the windows that own
// them take them over. Start values are those of a freshly started program.

#include "common/no_value.h"
#include "common/types.h"
#include "core/arrays.h"
#include "core/model_state.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// One background picture (`bckg`). The section backgrounds and the pseudo-section background use
/// dir, row, filename, followtopo, the rectangle, hidden and transparentcolor; the plan background
/// of the 3-D view uses the four corners instead of the rectangle and the two fields after them.
struct bckg {
    std::int32_t dir = 0;       ///< plane direction: 0 XZ, 1 YZ, 2 XY
    std::int32_t row = 0;       ///< plane index in that direction
    std::string filename;
    bool followtopo = false;    ///< bent to the model surface
    complex corner1;            ///< (x1, y1): left, top in section coordinates
    complex corner2;            ///< (x2, y2): right, bottom
    std::array<float3d, 4> corners{}; ///< plan picture corners in the 3-D view
    bool hidden = false;
    std::int32_t transparentcolor = 0; ///< -1 none
    bool warped = false;        ///< plan picture bent to the surface profile
    std::int32_t planExtra = 0; ///< the plan background's last integer, kept as read
};

/// One borehole (`carotagedata`), the fields the project file stores, in file order.
struct carotagedata {
    std::string sourcename;
    std::int32_t kind = 0; ///< 0 log curve, 1 parameter column, 2 lithology column, 3 model-parameter column
    bool tolog = false;
    double xsec = 0.0, xplan = 0.0, yplan = 0.0, ztop = 0.0;
    std::int32_t rowxz = 0, rowyz = 0;
    double anglexz = 0.0, angleyz = 0.0;
    std::array<double, 2> extraReals{}; ///< the two further reals stored after the angles
    bool onsection = false;
    complex colEdges;                   ///< (colleft, colright)
    double widthpct = 0.0;
    arofcomplexM curve;                 ///< (depth below top, value)
    arofcomplexM shown;
    arofintM colors;
    arofintM patterns;
    complex valueRange;                 ///< (vmin, vmax)
    double angle = 0.0;
    std::string caption;
    std::int32_t norming = 0, dataindex = 0, color = 0;
    double center = 0.0;
    arofstrM names;
    arofdoubleM thick;
    arofdoubleM depths;
    double reserved = 0.0;
    std::string seriesstyle; ///< style text of a log's line series; empty for every other kind
};

/// One stored model slot ("Model 1" .. "Model 4").
struct ModelSlot {
    std::string name;
    std::array<arararofdoubleM, 2> models;
    std::array<arararofcomplexM, 2> limits;
    arofdoubleM filled; ///< filled marker
    /// Where the stored models came from; not in the project file, so Unknown after a project read.
    std::array<ModelOrigin, 2> origins{ModelOrigin::Unknown, ModelOrigin::Unknown};
};

/// The electrode-array designer's stored settings ("Electrodes array settings").
struct DesignerSettings {
    std::int32_t electrodeCount = 0; ///< the four non-visual settings
    double spacing = 0.0;
    std::int32_t shiftCount = 0;
    std::int32_t cableShift = 0;
    std::int32_t spinElectrodes = 0;  ///< "Electrodes number"
    std::int32_t spinCableShift = 0;  ///< "Cable shift, n"
    std::int32_t spinShifts = 0;      ///< "Number of shifts"
    std::int32_t spinLines = 0;       ///< "Lines number"
    std::string minimalSeparation;    ///< "Minimal separation, m" edit text
    std::string lineSeparation;       ///< "Line separation, m" edit text
};

/// The 3-D view settings the project file keeps by position (start values as in a fresh program).
struct View3DFileSettings {
    bool switch125 = false;
    bool switch126 = false;
    complex pair127;
    bool PlaneAutosize = true;
    std::array<std::int32_t, 3> ints135{0, 0, 50};
    bool bool138 = false;
    double real139 = 0.5;
    bool bool140 = true;
    std::int32_t int141 = 5;
    std::array<bool, 3> switches142{false, false, true}; ///< the third is ShowSurveyPoints3D
    struct AxisSetting {
        double a = 0.0;
        double b = 0.0;
        bool flag = false;
        std::int32_t value = 0;
    };
    std::array<AxisSetting, 3> axes{AxisSetting{0.0, 25.0, true, 0}, AxisSetting{0.0, 50.0, false, 0},
                                    AxisSetting{0.0, 75.0, false, 0}};
    /// The view settings text lines [2][2][6][11], last index fastest.
    arofstrM settingsLines = arofstrM(264);
    bool BoreholesShown = true;   ///< 3-D settings menu "Boreholes"
    bool BackgroundShown = true;  ///< 3-D settings menu "Background"
    bool CutByPlanes = false;     ///< 3-D settings check box "Cutted by planes"
    bool EqualAxisScale3D = false;
};

/// The inversion switches and values of the "Inversion" menu (and "Groups cutted off cells" of
/// "Cutting") that the items of the format have no place for: they follow the last item as a
/// tagged block, which files of older programs lack. Start values as in a fresh program.
struct InversionMenuSettings {
    bool WholeModelInv = false;              ///< "Whole model inv"
    bool LengthStep = false;                 ///< "Length-step"
    bool LimBasedInv = false;                ///< "Lim based inv"
    bool CCCriteria = false;                 ///< "CC criteria"
    bool JointInversion = false;             ///< "IP data"
    bool ReducedIP = false;                  ///< "Reduced IP"
    double CrossPushingFactor = 1.0;         ///< cross-gradient "Pushing factor"
    std::int32_t IndependentUpperLayers = 0; ///< "Off layers num", 0..10
    bool GroupCutOffCells = false;           ///< "Groups cutted off cells"
    bool operator==(const InversionMenuSettings&) const = default;
};

/// The main window's settings and the remaining project items.
struct ProjectSettings {
    // Engine solver settings (program setup). A project file from before the calculation scheme was
    // stored reads as "Total", the only scheme then.
    bool SecondaryScheme = true;
    std::int32_t SolverType = 0;
    std::int32_t IterativeSolverKind = 0;
    std::int32_t SolverMaxIterations = 100;
    double SolverAccuracy = 1e-8;
    std::int32_t ExtendedMeshSize = 0;
    std::int32_t SingularityWindow = 0;

    bool UserPolygonChecked = false;   ///< menu "User polygon"
    bool SurveyContourChecked = false; ///< menu "Survey contour"
    bool TwoDMode = false;             ///< menu "2D mode": one survey line, model sections along it

    std::int32_t PlanViewMode = 0; ///< 0 contour map, 1 point map, 2 3-D pseudo-section
    bool LayeredTermOn = false;
    bool RobustInversion = false;
    double LayeredTermFactor = 0.0;
    std::int32_t LayeredTermTopLayersOff = 0;
    std::int32_t LayeredTermWindow = 0;

    // Chart views.
    std::int32_t PseudoSection3DPointSize = 0;
    std::int32_t MapPointSize = 2;
    std::int32_t PseudoSection3DZoom = 50; ///< `Chart7`
    double PseudoSection3DRotation = 0.0;
    double PseudoSection3DElevation = 0.0;
    std::int32_t Model3DZoom = 50;         ///< `Chart3`
    double Model3DRotation = 0.0;
    double Model3DElevation = 0.0;
    std::int32_t LevelWindow = 1; ///< neighbouring levels merged into the plan map

    // Style texts, kept as read; the views apply them.
    std::string DataSection1PointStyle;
    std::string DataSection2PointStyle;
    std::array<std::string, 3> Model3DAxisStyles;  ///< left, bottom, depth of `Chart3`
    std::array<std::string, 2> PlanAxisStyles;     ///< left, bottom of `PseudoSection2d4`
    std::array<std::string, 2> ModelSectionAxisStyles; ///< left, bottom of `TModelSection2d1`
    std::string PointSeries1Style;
    std::string LineSeries1Style;

    double BoreholeDepthStep = 0.0;
    bool BlankingCut = false;

    DesignerSettings Designer;

    bool InvertWater = false;
    std::int32_t SurveyKind = 0;
    std::int32_t ActiveLevel = 0;
    std::int32_t DataSectionMode = 0;
    std::int32_t IsoPlotMode = 0;
    bool NormedResistance = true; ///< "ABMN normed"
    bool ShowErrorGates = true;   ///< "Error gates"
    std::int32_t MaxIterationsForNext = 0;
    double DecFactor = 0.0;
    std::int32_t PlanMapStyle = 1;
    std::int32_t DataSetShown = 0;
    std::int32_t DataQuantityShown = 0;
    std::int32_t ActiveLineIndex = 0;
    std::int32_t ActiveChannelIndex = 0;

    // Inversion settings.
    bool ForwardDone = false;     ///< a forward calculation ran since the data were loaded
    bool ObservedPresent = false; ///< observed data are loaded
    bool View3DActive = false;
    std::int32_t InversionMethod = 1;
    std::int32_t ReferenceModel = 1;
    std::int32_t ResolutionFactor = 1;
    bool LogNorm = false;
    bool DiagonalFilter = false;
    double EngineTuneValue = 0.1;
    bool EngineTuneFlag = true;
    std::int32_t MaxIterations = 10;
    std::int32_t ConstructFrom = 0;
    bool StopAtMaxIterations = true;
    bool RobustWeighting = true;
    std::array<double, 2> MinParam{0.1, 0.0};
    std::array<double, 2> MaxParam{10000.0, 20.0};
    double SmoothingFactor = 0.05;
    double Sharpness = 0.1;
    double SmoothnessRatio = 0.5;
    std::int32_t NormKind = 2;
    std::array<double, 2> Threshold{0.01, 0.01};

    std::vector<bckg> Backgrounds;
    bckg XYBackground;
    bckg PseudoSectionBackground;

    View3DFileSettings View3D;
    std::array<ModelSlot, 4> ModelSlots;

    // Mesh constructor.
    bool MeshSetting150 = true;
    std::array<double, 2> MeshSettings151{0.0, 0.0};
    arofdoubleM MeshSettingsVector = arofdoubleM(100, NoValue);

    std::vector<carotagedata> Boreholes;

    std::int32_t UtmZone = 30;
    bool ModelSectionSmooth = false;
    std::int32_t ModelSectionLeftEqualScale = 0;
    std::int32_t ModelSectionBottomEqualScale = 0;
    bool PlanEqualScale = false;
    std::int32_t PlanLeftEqualScale = 0;
    std::int32_t PlanBottomEqualScale = 0;
    std::int32_t SpareSetting = 0;
    /// Root mean square data misfit per parameter, as the status bar shows it; NoValue from a data
    /// open until a calculation gives one.
    std::array<double, 2> RmsPerParam{0.0, 0.0};
    bool LineSearch = false;
    bool CellReduction = false; ///< program setup: cell reduction for very large models
    InversionMenuSettings InversionMenu; ///< the block after the last item
};

} // namespace qv
