#pragma once

// Style texts: the one-line form in which the look of a chart series or axis is stored in project
// files, the 3-D view's stored view settings and series-set templates. A text is a list of tokens
// joined by "~"; a pen, brush, gradient, font or shadow inside it is one token whose own fields
// are joined by the object's own separator ("&", "#", "$", "^", "@"), so object texts nest whole.
//
// The records below hold the settings by name; the chart layer copies them to and from its
// widgets. The Apply routines change their target only when the whole text parses: a text that
// does not parse leaves the target as it was and returns false, it never aborts the caller.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct BrushStyle {
    std::int32_t color = 0;
    std::int32_t style = 0;
    friend bool operator==(const BrushStyle&, const BrushStyle&) = default;
};

struct PenStyle {
    std::int32_t color = 0;
    std::int32_t smallDots = 0;
    std::int32_t endStyle = 0;
    std::int32_t visible = 1;
    std::int32_t style = 0;
    std::int32_t mode = 0;
    std::int32_t width = 1;
    friend bool operator==(const PenStyle&, const PenStyle&) = default;
};

struct GradientStyle {
    std::int32_t balance = 50;
    std::int32_t direction = 0;
    std::int32_t radialX = 0;
    std::int32_t midColor = 0;
    std::int32_t endColor = 0;
    std::int32_t radialY = 0;
    std::int32_t startColor = 0;
    std::int32_t visible = 0;
    friend bool operator==(const GradientStyle&, const GradientStyle&) = default;
};

struct ShadowStyle {
    std::int32_t color = 0;
    std::int32_t hSize = 0;
    std::int32_t transparency = 0;
    std::int32_t vSize = 0;
    friend bool operator==(const ShadowStyle&, const ShadowStyle&) = default;
};

struct FontStyle {
    std::int32_t charset = 1;
    std::int32_t color = 0;
    std::int32_t height = -11;
    std::int32_t interCharSize = 0;
    std::int32_t size = 8;
    std::int32_t pixelsPerInch = 96; ///< written, never applied
    std::int32_t pitch = 0;
    GradientStyle gradient;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::string name = "Tahoma";
    friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

std::string BrushText(const BrushStyle& b);
std::string PenText(const PenStyle& p);
std::string GradientText(const GradientStyle& g);
/// The size token is the larger of the two sizes; applying it sets both before the own sizes follow.
std::string ShadowText(const ShadowStyle& s);
/// The font name is written with every blank replaced by "*".
std::string FontText(const FontStyle& f);
bool ApplyBrushText(std::string_view text, BrushStyle& b);
bool ApplyPenText(std::string_view text, PenStyle& p);
bool ApplyGradientText(std::string_view text, GradientStyle& g);
bool ApplyShadowText(std::string_view text, ShadowStyle& s);
/// Applies neither the pixels per inch nor the reserved value.
bool ApplyFontText(std::string_view text, FontStyle& f);
/// Passes a font through its text.
void CopyFont(const FontStyle& source, FontStyle& target);

/// The series kinds whose texts carry kind-specific tokens.
enum class SeriesKind { line, point, errorBar, highLow, other };

struct PointerStyle {
    std::int32_t color = 0;
    BrushStyle brush;
    std::int32_t dark3D = 1;
    GradientStyle gradient;
    std::int32_t hSize = 4;
    PenStyle pen;
    std::int32_t style = 0;
    std::int32_t vSize = 4;
    std::int32_t visible = 1;
    friend bool operator==(const PointerStyle&, const PointerStyle&) = default;
};

struct MarksCalloutStyle {
    std::int32_t length = 0;
    std::int32_t visible = 0;
    PenStyle arrowPen;
    std::int32_t arrowHead = 0;
    std::int32_t arrowHeadSize = 8;
    std::int32_t distance = 0;
    std::int32_t style = 0;
    std::int32_t color = 0;
    BrushStyle brush;
    std::int32_t hSize = 0;
    PenStyle framePen;
    std::int32_t vSize = 0;
    GradientStyle gradient;
    friend bool operator==(const MarksCalloutStyle&, const MarksCalloutStyle&) = default;
};

struct MarksStyle {
    std::int32_t angle = 0;
    PenStyle arrowPen;
    std::int32_t arrowLength = 8;
    MarksCalloutStyle callout;
    std::int32_t backColor = 0;
    std::int32_t bevel = 0;
    std::int32_t bevelWidth = 2;
    BrushStyle brush;
    std::int32_t clip = 0;
    std::int32_t color = 0;
    FontStyle font;
    PenStyle framePen;
    GradientStyle gradient;
    std::int32_t multiLine = 0;
    std::int32_t shapeStyle = 0;
    std::int32_t style = 0;
    std::int32_t visible = 0;
    std::int32_t transparency = 0;
    ShadowStyle shadow;
    std::int32_t transparent = 0;
    std::int32_t drawEvery = 1;
    friend bool operator==(const MarksStyle&, const MarksStyle&) = default;
};

/// The look of one chart series. `kind`, `typeName`, `className` and `active` describe the series
/// itself and are never taken from a text.
struct SeriesStyle {
    SeriesKind kind = SeriesKind::other;
    std::string typeName;  ///< registered type name of the series' class, else its class name
    std::string className;
    bool active = true;

    std::int32_t color = 0;
    std::int32_t colorEachPoint = 0;
    BrushStyle brush;
    PenStyle pen;
    std::int32_t cursor = 0;
    MarksStyle marks;
    std::int32_t furtherFlag = 0;
    PenStyle linePen;                ///< line and point series
    PenStyle errorPen;               ///< error-bar series
    std::int32_t errorStyle = 0;
    std::int32_t errorWidth = 100;
    std::int32_t errorWidthUnits = 0;
    BrushStyle highBrush, lowBrush;  ///< high-low series
    PenStyle highPen, lowPen;
    std::int32_t transparency = 0;
    PointerStyle pointer;            ///< line and point series
    bool errorFlag = false;          ///< "iserr" / "isnerr"
    friend bool operator==(const SeriesStyle&, const SeriesStyle&) = default;
};

/// The look of one chart axis.
struct AxisStyle {
    bool belongsToChart = true; ///< describes the axis; never taken from a text

    std::int32_t automatic = 1;
    PenStyle axisPen, gridPen;
    std::int32_t gridCentred = 0, inverted = 0, horizontal = 0, otherSide = 0;
    std::int32_t labels = 1, labelsAlign = 0, labelsAngle = 0, labelsExponent = 0;
    FontStyle labelsFont;
    std::int32_t labelsMultiLine = 0, labelsOnAxis = 1, labelsSeparation = 10, labelsSize = 0, labelStyle = 0;
    std::int32_t logarithmic = 0;
    std::int32_t maxOffset = 0, minOffset = 0;
    PenStyle minorGridPen;
    std::int32_t minorTickCount = 3, minorTickLength = 2;
    PenStyle minorTicksPen;
    std::int32_t startPosition = 0, endPosition = 100, positionPercent = 0;
    std::int32_t positionUnits = 0, roundFirstLabel = 1, innerTickLength = 0, tickLength = 4;
    PenStyle ticksPen, innerTicksPen;
    std::int32_t tickOnLabelsOnly = 1;
    std::int32_t titleAngle = 0;
    FontStyle titleFont;
    std::int32_t titleVisible = 1, titleSize = 0;
    std::int32_t visible = 1;
    std::int32_t further39 = 0, further40 = 0, further41 = 0;
    double further42 = 0.0;
    std::int32_t autoMinimum = 1, autoMaximum = 1;
    double logBase = 10.0, increment = 0.0;
    double further47 = 0.0, further48 = 0.0;
    double minimum = 0.0, maximum = 0.0;
    std::int32_t further51 = 0, further52 = 0;
    std::string title;
    std::int32_t axesBehind = 1; ///< of the chart the axis belongs to
    std::int32_t further55 = 0;
    friend bool operator==(const AxisStyle&, const AxisStyle&) = default;
};

std::string SeriesTypeName(const SeriesStyle& s);
std::string SeriesStyleText(const SeriesStyle& s);
/// Applies a series text. Returns false and changes nothing for a text of fewer than 42 tokens,
/// one of another kind of series, an error-bar series' text, or one that does not parse.
bool ApplySeriesStyleText(SeriesStyle& s, std::string_view text);
std::string AxisStyleText(const AxisStyle& a);
/// Applies an axis text; `orientation` says whether the horizontal and other-side flags are taken.
/// Returns false and changes nothing for fewer than 32 tokens or a text that does not parse.
bool ApplyAxisStyleText(AxisStyle& a, std::string_view text, bool orientation);
/// Gives `target` the look of `source` without its orientation flags.
void CopyAxisStyle(const AxisStyle& source, AxisStyle& target);

} // namespace qv
