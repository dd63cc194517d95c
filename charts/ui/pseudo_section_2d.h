#pragma once

// The pseudo-section chart: scattered points (x, y, value) shown as a colour-filled contour image
// with isolines and a colour bar, on QCustomPlot. The points, triangles, levels and settings live
// in PseudoSectionData; this widget owns the series, the image, the colour bar and the smooth
// (OpenGL) picture, and turns mouse actions into cursor texts and point clicks.

#include "charts/isoline_labels.h"
#include "charts/pseudo_section_data.h"
#include "charts/ui/offscreen_gl_renderer.h"

#include <qcustomplot.h>

#include <QMenu>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace qv {

class ChartDrawHook;
class ChartImageItem;
class ChartPointSeries;
class LegendScrollBar;
class PseudoSectionCommands;
class setting;

class TPseudoSection2d : public QCustomPlot {
    Q_OBJECT
public:
    explicit TPseudoSection2d(QWidget* parent = nullptr);
    ~TPseudoSection2d() override;

    // Owned chart objects (children of the plot).
    ChartPointSeries* ExtentSeries = nullptr;  ///< two invisible points: the corners of the data extent
    ChartImageItem* ImageTool = nullptr;       ///< the contour image over the data extent
    ChartPointSeries* PointSeries = nullptr;   ///< the data points
    ChartPointSeries* StationSeries = nullptr; ///< electrode stations
    ChartPointSeries* MarkSeries = nullptr;    ///< marked points, filled by the data views
    ChartImageItem* BackgroundTool = nullptr;  ///< created by the first background
    ChartPointSeries* BackgroundSeries = nullptr;
    QMenu* PopupMenu = nullptr;
    ContourPicture Image;          ///< the off-screen contour image
    ContourPicture BackgroundImage; ///< the grey picture of a background point set
    std::vector<tmet> Labels;      ///< the placed isoline labels
    OffscreenGlRenderer Smooth;    ///< the smooth picture's OpenGL resources

    QFont ColorBarFont;

    // Cursor and click state.
    double CursorX = 0.0, CursorY = 0.0;
    std::uint8_t CursorArea = 0;
    QString CursorText, CursorValueText;
    int ClickedKey1 = -1, ClickedKey2 = -1;
    std::function<void()> OnCursorMove;
    /// Takes `CursorValueText` again at the last mouse position, for a change of what the chart
    /// shows (its unit) while the mouse is elsewhere.
    void RefreshCursorValueText();
    std::function<void()> OnPointClick;
    std::function<void()> OnPointRelease;
    std::function<void(int command)> OnPopupCommand; ///< index of the chosen popup item

    /// Curve series of display mode 4, per curve set (owned by the plot; freed by every mode).
    /// A curve's "Tag1" and "Tag2" value lists give the keys of a click on it.
    std::vector<ChartPointSeries*> CurveSets[2];
    /// Shift + right click on a curve of set 0 or 1: the set's setup.
    std::function<void(int set)> OnCurveSetup;
    /// The ribbon renderer of display modes 2 and 3, when one is attached: `prepare` gets the
    /// variant (0 with image, 1 curves only), `release` frees its curves.
    std::function<void(int variant)> RibbonPrepare;
    std::function<void()> RibbonRelease;
    /// The ribbon renderer's "Settings" (the popup's "Setup" in display modes 2 and 3).
    std::function<void()> RibbonSettings;

    /// The popup menu's commands (owned by the chart).
    PseudoSectionCommands* Commands = nullptr;
    /// The curve renderer of display modes 2 and 3 (owned by the chart; binds the ribbon hooks).
    setting* Ribbon = nullptr;
    /// The legend's scroll bar of the curve modes (2 to 4).
    LegendScrollBar* LegendBar = nullptr;
    /// Prepares the popup items for the display mode and shows the menu at `pos`; false when
    /// no menu is shown.
    bool ShowPopupMenu(const QPoint& pos);
    /// The command of popup item `index`, then OnPopupCommand.
    void PopupCommand(int index);

    /// The point size that the mouse wheel sets on plan maps coloured by value (2 to 20 pixels).
    int PointSize() const;

    bool AutomaticAxes = true; ///< Redraw fits the axes to the data
    bool EqualScale = false;   ///< one drawing unit equally long on both axes

    /// The points, levels and settings this chart shows; callers reach them through here.
    PseudoSectionData& data() { return data_; }
    const PseudoSectionData& data() const { return data_; }

    void SetDefaults();
    /// See PseudoSectionData::Rebuild; then refills or relabels the point series.
    bool Rebuild(bool retriangulate);
    /// With ColorByValue: refills the point series coloured by value.
    void ColorPoints();
    void ApplyDisplayMode();
    /// Reads a settings line and applies its margins and point-series state.
    bool SetSettingsText(std::string_view line);

    /// The redraw sequence: extent, axes, drawing coordinates, smooth picture, contours, image.
    void Redraw();
    /// Colour bar (display modes 0 and 1) on the chart canvas after the plot.
    void AfterDraw(QPainter* painter);
    void ImageResized(const QRect& rect);
    void DrawColorBar(int x, int y, QPainter* painter, const QString& title, const QFont& font, int height,
                      int width);

    /// Places the isoline labels when the image rectangle changed since the last placement, then
    /// draws them.
    void PlaceIsolineLabels(QPainter* painter);
    void DrawIsolineLabels(QPainter* painter);

    /// Creates BackgroundTool and BackgroundSeries (under the contour image) when missing.
    void EnsureBackgroundTool();
    /// A point set (more than six points) drawn as a grey picture under the contours.
    void ShowPointsAsBackground(const ar3d& points);
    /// The hidden section that draws point sets for backgrounds (one for the whole run).
    static PseudoSectionData& SharedImageSection();

    // Smooth mode.
    void RebuildSmoothImage();
    void ResetSmoothImage();
    void RenderSmoothImage();
    void BuildPaletteTexture();

    /// The axis transforms the drawing coordinates follow.
    AxisTransform xTransform() const;
    AxisTransform yTransform() const;
    /// Sets an axis' scale (linear, log, symlog) and redraws.
    void setAxisScale(QCPAxis* axis, const AxisTransform& transform);

    // Mouse behaviour (public so that windows and tests can drive it).
    void ChartMouseMove(const QPoint& pos);
    /// Shows the popup menu for a right press outside the plot rectangle without Shift; true when shown.
    bool PopupAtCursor(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void ClickSeries(ChartPointSeries* series, int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void ChartMouseUp();
    /// Wheel steps (positive up); true when handled.
    bool ChartMouseWheel(int steps);
    QString GetTipText(const QPoint& pos) const;

    /// The largest background point file read. The lines the section writes take under 100
    /// bytes, so this holds over 160,000 points, more than any one line's readings.
    static constexpr std::uintmax_t MaxPointFileBytes = std::uintmax_t(16) << 20;
    /// Background point files: lines of at least three numbers x y value, repeated x y skipped.
    /// Empty when read; else why not, naming the file (no regular file or larger than
    /// MaxPointFileBytes, refused by its status before any open), and `points` is empty.
    static QString ReadPointFile(const QString& fileName, ar3d& points);

    /// The chart rendered into an image of its current size.
    QImage renderToImage();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void applyMargins();
    void setImageTransparency();
    void refillPointSeries(bool recolour);
    void drawSmoothTriangles(const QRect& rect, int w, int h);
    void freeModeSeries();
    QSize smoothSize(const QRect& rect) const;
    static QFont labelFont();
    int findCurve(const QCPAbstractPlottable* series, int& set) const;
    /// False when the click opened the curve set's setup (nothing else happens then).
    bool clickCurve(ChartPointSeries* series, int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    /// Moves the run of visible curves by one (+1 towards the last curve).
    bool shiftVisibleCurves(int direction);

    PseudoSectionData data_;
    ChartDrawHook* afterDrawHook_ = nullptr;
    QTimer tipTimer_;
    QPoint tipPos_;
    QPoint lastMousePos_;
    QCP::Interactions frozenInteractions_;
    QRect labelCache_; ///< image rectangle of the last label placement; null after new contours
    QRect labelArea_;  ///< the visible part of the image at that placement
    bool redrawing_ = false;
    bool curvePressed_ = false;
    bool wheelHandlers_ = false;
    bool afterDrawEnabled_ = true;
    bool resizeHandler_ = true;
    bool clickHandler_ = true;
};

} // namespace qv
