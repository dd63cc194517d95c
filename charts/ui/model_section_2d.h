#pragma once

// The model-section chart: one plane of a cell model as coloured quadrilateral cells over a
// QCustomPlot, with a colour bar, a cursor-value marker and popup menus, or as a smooth (OpenGL)
// picture, or as a layered model. The mesh, values, colour scale and settings live in the
// ModelSectionData it holds; the widget paints them, turns mouse actions into zones, cursor cells
// and status texts, hands mouse gestures and keys to the editing steps (model_section_editing)
// and paints what they changed, and runs the popup commands. Owners install the mesh (SetMesh),
// write the base layer and the limits into data(), set the range and call ClearImage; they hear
// of edits through OnAfterChangingParameter and forward their key presses to KeyDown.

#include "charts/model_section_data.h"
#include "charts/model_section_editing.h"
#include "charts/model_section_view.h"
#include "charts/ui/offscreen_gl_renderer.h"

#include <qcustomplot.h>

#include <QMenu>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class ChartDrawHook;
class ChartImageItem;
class ChartPointSeries;
class InputDialogUi;

class TTModelSection2d : public QCustomPlot, public ModelSectionView {
    Q_OBJECT
public:
    explicit TTModelSection2d(QWidget* parent = nullptr);
    ~TTModelSection2d() override;

    ModelSectionData& data() { return data_; }
    const ModelSectionData& data() const { return data_; }

    // Owned chart objects (children of the plot).
    ChartPointSeries* ExtentSeries = nullptr;     ///< the two corners of the mesh extent
    ChartImageItem* ImageTool = nullptr;          ///< the cell picture over the extent
    ChartPointSeries* BackgroundSeries = nullptr; ///< corners of a section background
    ChartImageItem* BackgroundTool = nullptr;     ///< the background picture; hidden until one is loaded
    ChartPointSeries* MarkerSeries = nullptr;     ///< red down-triangles, for owners' markers
    QCPTextElement* Title = nullptr;              ///< the chart title (the owner's text)
    QMenu* ChartPopup = nullptr;
    QMenu* ColorBarPopup = nullptr;
    QMenu* CellPopup = nullptr;
    QImage ColorStrip; ///< 1023 x 1: pixel k = Table[k] (the 3D view's colour-scale texture)
    QFont ColorBarFont;
    OffscreenGlRenderer Smooth;

    bool EqualScaleLeft = false, EqualScaleBottom = false; ///< the "X:Y 1:1" flags of the two axes
    int PlaneDir = 0;                                      ///< the owner's plane direction (0 XZ, 1 YZ, 2 XY)

    // Events.
    std::function<void()> OnAfterChangingParameter; ///< the user changed cell values
    std::function<void()> OnChangingGrid;
    std::function<void()> OnAfterChangeCB;             ///< mesh, setup, range, scale or cursor value changed
    std::function<void()> OnCursorMove;                ///< status texts rebuilt after a mouse move
    std::function<void(QPainter*)> OnBeforeDrawSeries; ///< before the picture is drawn
    /// Takes the place of OnBeforeDrawSeries while "Print preview" runs (boreholes on paper).
    std::function<void(QPainter*)> PreviewBeforeDrawSeries;

    // What the owner answers.
    /// "Automatic" outside layered mode: the automatic range of the shown model and whether it is
    /// the chargeability; false: nothing to take.
    std::function<bool(double& lower, double& upper, bool& chargeability)> AutomaticRangeSource;
    /// Whether "Log scale" is offered (unset: always).
    std::function<bool()> LogScaleAllowed;
    /// "Setup" in place of the shared "Model setup" dialog (unset: that dialog).
    std::function<void()> ShowSetup;
    /// A text question (title, prompt, offered text); nullopt when cancelled. Unset: an input box.
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> AskText;
    /// A message to the user. Unset: a message box.
    std::function<void(const QString&)> ShowMessage;
    /// The range dialog (not owned; null: the built-in window).
    InputDialogUi* RangeDialog = nullptr;

    // Mesh and picture.
    /// See ModelSectionData::SetMesh; also fits the axes to the new extent.
    bool SetMesh(const ararofcomplexM& nodes, double resetCursor);
    /// Empties the picture, redraws every cell (or the smooth picture) and repaints.
    void ClearImage();
    void DrawAllCells();
    void DrawCell(int i, int j, bool redrawNeighbourEdges);
    void RedrawCell(int i, int j);
    void HighlightCell(int i, int j);
    void UnhighlightCell(int i, int j);
    /// A new transparent layer over the others, then a redraw.
    void AddLayer();
    /// After the owner changed data().Palette: the colour table, the strip and the texture.
    void PaletteChanged();
    /// After the margins changed: the plot takes its new place and the picture follows.
    void ResizeImage();
    std::string GetSettingsText() { return data_.GetSettingsText(); }
    /// See ModelSectionData::SetSettingsText; applies the margins and the strip, does not redraw.
    bool SetSettingsText(std::string_view line);

    /// World to picture pixel and chart pixel to world.
    SectionPixelMap pixelMap() const;
    int XToPixel(double x) const;
    int YToPixel(double z) const;
    double PixelToX(int px) const;
    double PixelToY(int py) const;

    // Smooth picture.
    void BuildPaletteTexture();
    void ResetSmoothImage();
    void RenderSmoothImage();

    // Popup commands (the items in menu order; separators not counted).
    enum ChartItem {
        DisplayMesh,
        DisplayBorders,
        Setup,
        DisplayColorBar,
        ZoomScroll,
        PrintPreviewItem,
        EqualScale
    };
    enum BarItem { SetRange, SetMaximum, Automatic, LogScale, SmoothImage, SetCursorValue };
    /// The cell popup; the hidden "Mesh options" has no items here (its tools change nothing).
    enum CellItem {
        DisplayCellSetup,
        CellToCursor,
        EditMode,
        FreeFormSelection,
        RectangularSelection,
        EllipticalSelection,
        MagicWandSelection,
        RemoveSelectionItem,
        ClearModelItem
    };
    QAction* chartAction(ChartItem item) const { return chartActions_[item]; }
    QAction* barAction(BarItem item) const { return barActions_[item]; }
    QAction* cellAction(CellItem item) const { return cellActions_[item]; }
    void ChartPopupCommand(ChartItem item);
    void ColorbarMenu(BarItem item);
    void CellPopupCommand(CellItem item);
    /// Check marks and visibility before a popup opens.
    void PrepareChartPopup();
    void PrepareColorBarPopup();
    void PrepareCellPopup();
    void PrintPreview();
    bool zoomAllowed() const;

    // Colour bar (after the chart is drawn).
    void DrawColorBar(QPainter* painter);
    /// The colour bar's place: x of its left edge, rows of its top and bottom.
    int barLeft() const;

    // Mouse and keys (public so that windows and tests can drive them). `held` are the buttons
    // down during the event.
    void ChartMouseMove(const QPoint& pos, Qt::MouseButtons held = Qt::NoButton,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    /// True when the press opened a popup. `held` defaults to the pressed button alone.
    bool ChartMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos,
                        Qt::MouseButtons held = Qt::NoButton);
    void ChartMouseUp();
    /// A key the owner forwards (Qt key code); the section's editing keys act, others do nothing.
    void KeyDown(int key);
    /// Paints, reports and shows what an editing step changed.
    void applyOutcome(const EditOutcome& outcome);

    /// The chart rendered into an image of its current size.
    QImage renderToImage();

    // ModelSectionView (model_section_2d_view.cpp).
    ModelSectionData& sectionData() override { return data_; }
    void setTitleText(const std::string& text) override;
    std::string titleText() const override;
    void setAxisHeading(const SectionAxisHeading& heading) override;
    bool equalScaleLeft() const override { return EqualScaleLeft; }
    void setEqualScales(bool left, bool bottom) override;
    bool setSectionMesh(const ararofcomplexM& nodes, double resetCursor) override { return SetMesh(nodes, resetCursor); }
    void setPlotExtent(const SectionExtent& extent) override;
    SectionExtent plotExtent() const override;
    std::array<double, 2> bottomAxisRange() const override;
    void clearImage() override { ClearImage(); }
    void setPlaneDirection(int dir) override { PlaneDir = dir; }
    void rebuildPaletteTexture() override;
    std::string settingsText() override { return GetSettingsText(); }
    bool applySettingsText(std::string_view line) override { return SetSettingsText(line); }

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitAxes();
    void applyMargins();
    void refreshColorStrip();
    QSize pictureSize() const;
    /// Gives the picture the size of the image rectangle; true when it had to change.
    bool ensurePictureSize();
    void clearPicture();
    void drawCursorMarker(QPainter* painter, int x0, int top, int bottom);
    QFont barTitleFont() const;
    void drawSmoothCells(const SectionPixelMap& map);
    void drawLayers(const SectionPixelMap& map);
    void drawLayerLabels(const SectionPixelMap& map);
    IntRect plotRect() const;
    IntRect imageRect() const;
    void message(const QString& text);
    void askRange();
    /// After a range command: its refusal shown, or the new range drawn and reported.
    void rangeCommandDone(const std::string& refused);
    void automaticRange();
    void askCursorValue();
    void showCellSetup();
    void showSetup();

    ModelSectionData data_;
    ChartDrawHook* afterDrawHook_ = nullptr;
    std::unique_ptr<InputDialogUi> ownRangeDialog_;
    QAction* chartActions_[7] = {};
    QAction* barActions_[6] = {};
    QAction* cellActions_[9] = {};
    bool drawing_ = false; ///< inside a replot: no nested repaint requests
};

} // namespace qv
