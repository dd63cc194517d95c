// "Line settings": survey lines over the electrode plan, opened from "Set survey lines" in the "Options" menu.
#pragma once

#include "core/survey_line_window.h"
#include "core/survey_state.h"

#include <QDialog>
#include <QImage>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QBoxLayout;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QStatusBar;
class QTimer;
class QToolButton;

namespace qv {

class ChartImageItem;
class ChartPointSeries;
class Tlocfrm;
struct ContourPicture;

/// "Line settings": the survey points on a plan (x right, y up) and the survey lines drawn over
/// them. The user draws lines with the mouse or types their ends, lets the program find them
/// ("Create lines auto"), picks the points of the active line by clicks, a brush or the corridor
/// around the line, edits coordinates, and leaves through "Goto Interpretation mode". The window
/// works on the SurveyLineWindow it is shown on; the logic is in layout/.
///
/// Mouse on the plan: in drawing mode a left click adds a vertex to the last line and a right
/// click adds the last one. Otherwise a left click switches a point in or out of the active line
/// (with Ctrl it marks the points measured together with it), a right click asks for its x, y
/// and z, and a vertex of a line can be dragged. With the brush on (Alt held, or the "Brush"
/// button) the left button selects and the right button deselects the points under it, and the
/// wheel sets its size.
class TFormsurv : public QDialog {
    Q_OBJECT
public:
    /// `survey` (its sources) and `locations` are borrowed and must outlive the window.
    TFormsurv(const SurveyState& survey, Tlocfrm& locations, QWidget* parent = nullptr);
    ~TFormsurv() override;

    /// Shows the window modally on `lines` (borrowed while shown). True when the user left it
    /// through "Goto Interpretation mode".
    bool ShowModalOn(SurveyLineWindow& lines);
    /// The lines the window works on; null outside ShowModalOn.
    SurveyLineWindow* lines() const { return lines_; }

    /// The plan drawn again from the points and lines.
    void DrawSurvey();
    /// "Add new line": drawing mode on or off.
    void SpeedButton1Click();
    /// "Remove all lines".
    void SpeedButton2Click();
    /// "Activate point in selection rectangle".
    void SpeedButton3Click();
    /// "Goto Interpretation mode".
    void SpeedButton4Click();
    /// "Choose  plot scale 1:1 or for  best fitting".
    void SpeedButton6Click();
    /// "Remove active line".
    void SpeedButton7Click();
    /// "Set coordinates in table".
    void SpeedButton9Click();
    void Setlinecoordinates1Click();
    void Invertline1Click();
    void Createlinesauto1Click();

    bool drawingMode() const { return drawing_; }
    bool brushActive() const;
    int brushRadius() const { return brushRadius_; }
    bool equalScale() const { return equalScale_; }
    /// The marks tip for the mouse at `pixel` of the plan: empty when no point lies under it.
    QString marksTipAt(const QPointF& pixel) const;
    /// The pixel position of plan point (x, y).
    QPointF pixelOf(double x, double y) const;

    /// The input box of "Set XYZ coordinates for " and the message box; tests replace them.
    std::function<std::optional<QString>(const QString& prompt, const QString& value)> askText;
    std::function<void(const QString&)> showMessage;

    QCustomPlot* Chart1 = nullptr;
    ChartPointSeries* Series1 = nullptr; ///< the survey points
    ChartPointSeries* Series2 = nullptr; ///< the vertices of all lines
    ChartPointSeries* Series3 = nullptr; ///< the feet on the active line
    ChartPointSeries* Series4 = nullptr; ///< the rubber band while drawing
    ChartPointSeries* Series5 = nullptr; ///< the corridor of the active line
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QToolButton* SpeedButton9 = nullptr;
    QToolButton* BrushButton = nullptr;
    QSpinBox* SpinEdit1 = nullptr; ///< "Wideness of selection rectangle,%"
    QSpinBox* SpinEdit2 = nullptr; ///< "Active line index"
    QLineEdit* Edit1 = nullptr;    ///< "Line name"
    QMenu* PopupMenu2 = nullptr;
    QAction* Setlinecoordinates1 = nullptr;
    QAction* Cursortonearpoint1 = nullptr;
    QAction* Invertline1 = nullptr;
    QAction* Createlinesauto1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // The picture behind the plan (plan_backgrounds.cpp): a picture or drawing file on a
    // rectangle, a contour image of the points' elevations, or an aerial picture of the plan.
    QToolButton* SpeedButton8 = nullptr;  ///< left: PopupMenu1; right: hides the picture
    QToolButton* SpeedButton10 = nullptr; ///< left: the aerial picture; right: hides it
    QMenu* PopupMenu1 = nullptr;          ///< "Map", "Topography" ("Obs data" is not offered)
    ChartImageItem* BackgroundTool = nullptr;     ///< made on first use, drawn under the survey
    ChartPointSeries* BackgroundSeries = nullptr; ///< its two corners
    int BackgroundMode = 0;
    void SpeedButton8MouseDown(Qt::MouseButton button);
    void SpeedButton10MouseDown(Qt::MouseButton button);
    /// "Map": a ".bmp", ".sec" or ".dxf" file on a rectangle of plan coordinates.
    bool LoadBackgroundPicture();
    /// "Topography": the elevations of the points contoured blue (low) to red (high).
    bool ShowContourBackground(int mode);
    /// The picture chooser (Qt filter); tests replace it. Empty: cancelled.
    std::function<QString(const QString&)> openFileDialog;
    /// Shows a modal window (the "Set rectangle" window); tests replace it to drive it.
    std::function<void(QDialog&)> execDialog;
    /// "UTM zone" confirmed (kept as the survey's) and whether coordinates are kilometres.
    std::function<bool(std::int32_t& zone, bool& kilometres)> confirmUtmZone;
    /// An aerial picture of a rectangle (UTM metres) for a chart of the given pixels; null with
    /// the reason when none came.
    std::function<QImage(double, double, std::int32_t, double, double, double, double, QString*)> aerialMap;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildBackgroundControls(QBoxLayout* bar);
    void ensureBackgroundTool();
    void showBackgroundOn(const QImage& picture, double x1, double y1, double x2, double y2);
    void hideBackground();
    void FormShow();
    void syncSpin();
    void SpinEdit2Change(int value);
    void afterSelectionChange();
    void rescalePlan();
    void setAltBrush(bool on);
    void updateTools();
    bool chartMousePress(QMouseEvent* event);
    void chartMouseMove(QMouseEvent* event);
    bool chartMouseRelease(QMouseEvent* event);
    bool chartWheel(QWheelEvent* event);
    void addVertexAt(const QPointF& pixel, bool last);
    int SnapVertexToNearestPoint(const QPointF& pixel) const;
    void togglePointAt(const QPointF& pixel);
    void MarkRelatedPoints(int index);
    void ColorPointsBySelection();
    bool brushSelect(const QPointF& pixel, bool select);
    void askPointCoordinates(int index);
    int activeLineIndex() const;

    const SurveyState& survey_;  // borrowed
    Tlocfrm& locations_;         // borrowed
    SurveyLineWindow* lines_ = nullptr; // borrowed while shown
    bool drawing_ = false;
    bool altBrush_ = false;
    bool equalScale_ = true;
    bool autoRange_ = true;
    bool settingSpin_ = false;
    int brushRadius_ = 10;
    int dragVertex_ = -1;        // vertex of Series2 under a left press, -1 none
    QPointF pressPixel_;
    bool dragMoved_ = false;
    QPointF mousePixel_;
    bool mouseInside_ = false;
    QTimer* tipTimer_ = nullptr;          // child
    QLabel* statusPanel_ = nullptr;       // child
    ChartPointSeries* nearestMarker_ = nullptr; // the nearest-point marker
    ChartPointSeries* brushMarker_ = nullptr;   // the brush outline
    std::unique_ptr<ContourPicture> backgroundImage_; // the contour background
};

} // namespace qv
