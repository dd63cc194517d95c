#pragma once

// The curve renderer of the pseudo-section chart's curve display modes. In the ribbon kind (mode
// 2) each curve's values push a ribbon away from it, drawn off screen with OpenGL into the chart's
// image and coloured from the palette's middle at the curve to the value's colour at the edge; a
// colour bar with the min, origin and max values stands under the legend. In the point kind
// (mode 3) only the curves' point sizes are managed. Both label every curve's end with its name,
// let the wheel resize ribbons or points, and turn a clicked curve red. "Settings" edits the
// colours and values.

#include "charts/color.h"
#include "charts/ui/offscreen_gl_renderer.h"
#include "core/arrays.h"

#include <QDialog>
#include <QObject>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPainter;
class QSpinBox;

namespace qv {

class ChartDrawHook;
class ChartPointSeries;
class ColorButton;
class TPseudoSection2d;

/// The renderer (one per chart; the chart owns it as a child). It binds itself to the chart's
/// ribbon hooks: the chart prepares it when it enters modes 2 and 3 and releases it when it leaves.
class setting : public QObject {
    Q_OBJECT
public:
    explicit setting(TPseudoSection2d& chart);
    ~setting() override;

    /// The curves, filled by the chart's owner after the mode is entered: one series per curve on
    /// the chart (owned by the chart), its name the curve's label, its value list "Value" the
    /// value at each point and optionally "Second" a second value (NoValue where none).
    std::vector<ChartPointSeries*> CurveSeries;

    double Origin = 0.0;      ///< value that gives no offset and the middle colour
    double RibbonScale = 10.0; ///< pixels of offset per value unit
    double MinValue = -1.0, MaxValue = 1.0;
    std::array<TColor, 6> RibbonColors{}; ///< min, 1/2, middle (lower), middle (upper), 2/3, max
    std::array<bool, 6> ColorUsed{};
    arofintM ColorTable;
    int Transparency = 0; ///< per cent; above 0 the ribbons blend
    TColor SecondColor = 0x0000FF;
    int DisplayKind = 0;  ///< 0 ribbons, 1 points
    int PointSize = 3;    ///< 2 to 40

    /// `Attach`: defaults on first use, then the chart's hooks (kind 0 ribbons, 1 points).
    void Attach(int variant);
    /// Frees the curve series and unhooks from the chart.
    void Release();
    bool attached() const { return attached_; }
    /// The ribbon picture for the image tool's current rectangle (ribbon kind).
    void Render();
    void WheelUp();
    void WheelDown();
    void SeriesClicked(ChartPointSeries* series);
    /// The "Settings" dialog; on close everything is read back and the chart redrawn.
    void ShowSettings();
    /// The colour bar and the curve labels, after the chart is drawn.
    void AfterDraw(QPainter* painter);
    /// The colour table rebuilt and handed to the OpenGL texture.
    void BuildTexture();

    /// Runs the modal "Settings" window; tests replace it.
    std::function<int(QWidget& window)> execWindow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawRibbon(const ChartPointSeries& series, const QRect& rect, int w, int h);

    TPseudoSection2d& chart_;
    OffscreenGlRenderer gl_;
    ChartDrawHook* hook_ = nullptr;
    bool attached_ = false;
    bool colorsSet_ = false;
    bool inWheel_ = false;
};

/// "Settings" of the ribbon renderer: the six ribbon colours and whether each takes part, the
/// min, max and origin values, the scale, the transparency and the second graph's colour.
class Tgrsetfr : public QDialog {
    Q_OBJECT
public:
    explicit Tgrsetfr(QWidget* parent = nullptr);
    void LoadFromRenderer(const setting& renderer);
    /// Reads the controls back. Values that are no number keep the old ones, and min, origin
    /// and max are taken only together and only when min < origin < max.
    void StoreToRenderer(setting& renderer) const;

    std::array<ColorButton*, 6> ColorButtons{};
    std::array<QCheckBox*, 6> ColorChecks{};
    QLineEdit* MinEdit = nullptr;
    QLineEdit* MaxEdit = nullptr;
    QLineEdit* OriginEdit = nullptr;
    QLineEdit* ScaleEdit = nullptr;
    QSpinBox* TransparencySpin = nullptr;
    ColorButton* SecondButton = nullptr;
};

} // namespace qv
