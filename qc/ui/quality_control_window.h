// "QC module": one line's data as curves and pseudo-sections, opened from "Quality control module" in "Options".
#pragma once

// The "QC module" window: the work table of the active line drawn as families of curves and as
// two pseudo-sections, where the user selects, drags, smooths, re-weights and sign-corrects
// points, steps through the changes, and leaves by switching the selected points off or by
// removing them. The records change only on those two ways out.

#include "charts/multigraph.h"
#include "core/survey_state.h"
#include "qc/qc_editing.h"
#include "qc/qc_pseudo.h"
#include "qc/qc_work_table.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QCustomPlot;
class QLabel;
class QMenu;
class QMouseEvent;
class QRadioButton;
class QScrollBar;
class QSplitter;
class QTabWidget;
class QToolButton;
class QWheelEvent;

namespace qv {

class ChartCursorTool;
class ChartPointSeries;
class TPseudoSection2d;

/// What the window needs of the program when it opens.
struct QcOpenOptions {
    std::int32_t activeLineIndex = 0;
    bool boreholeSurvey = false;
    bool ipPresent = false;
    bool errorGatesShown = false;
    double ipValueScale = 1.0; ///< display factor of IP values
};

class Tqcform : public QDialog {
    Q_OBJECT
public:
    explicit Tqcform(QWidget* parent = nullptr);
    ~Tqcform() override;

    /// Loads the active line of `survey` (borrowed until the window closes) and sets the controls,
    /// then draws the graphs. Show the window afterwards.
    void Open(SurveyState& survey, const QcOpenOptions& options);

    QcWorkTable& table() { return table_; }
    const QcUndoRing& undoRing() const { return undo_; }

    /// Writes the table back ("Del&&exit" with `remove`, else "Appl&&exit").
    void FinishEditing(bool remove);
    void DrawGraphs();
    void DrawPseudoSections(bool rebuild);

    /// Curves of the observed and calculated sets (owned by Chart1).
    const std::vector<ChartPointSeries*>& observedCurves() const { return observed_; }
    const std::vector<ChartPointSeries*>& calculatedCurves() const { return calculated_; }
    /// The pseudo-section point index picked last on section 0 or 1 (-1 none).
    int lastPicked(int section) const { return lastPicked_[static_cast<std::size_t>(section)]; }

    // Controls (children of the window), named as in the program's resources.
    QToolButton *SpeedButton4 = nullptr, *SpeedButton5 = nullptr, *SpeedButton7 = nullptr, *SpeedButton9 = nullptr,
                *SpeedButton10 = nullptr, *SpeedButton11 = nullptr, *SpeedButton12 = nullptr, *SpeedButton13 = nullptr,
                *SpeedButton14 = nullptr, *SpeedButton15 = nullptr, *SpeedButton16 = nullptr, *SpeedButton17 = nullptr,
                *SpeedButton18 = nullptr, *SpeedButton19 = nullptr, *SpeedButton20 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    QCustomPlot* Chart1 = nullptr;
    ChartPointSeries* Series1 = nullptr; ///< electrode markers
    ChartPointSeries* Series6 = nullptr; ///< the 1:1 line of the misfit graph
    ChartCursorTool* ChartTool2 = nullptr;
    QScrollBar* ChartTool1 = nullptr; ///< legend scroll bar
    QLabel* StatusBar1 = nullptr;
    std::array<QCheckBox*, 9> ClassBoxes{};      ///< in QcClassOrder order
    std::array<QRadioButton*, 7> GraphButtons{}; ///< by graph type code
    QComboBox* ComboBox9 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QSplitter* abcBiSplit1 = nullptr;
    TPseudoSection2d *PseudoSection2d1 = nullptr, *PseudoSection2d2 = nullptr;
    ChartPointSeries *Series2 = nullptr, *Series3 = nullptr, *Series4 = nullptr, *Series5 = nullptr;
    ChartCursorTool *ChartTool4 = nullptr, *ChartTool5 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction *Selectvisible1 = nullptr, *Selectinvisible1 = nullptr, *Deselectall1 = nullptr,
            *Smoothselected1 = nullptr, *Setweightsselected1 = nullptr, *Correctsigns1 = nullptr;
    QAction *RemoveRhoEta1 = nullptr, *RemoveAllIpChannels1 = nullptr;
    multigraph ObservedSet, CalculatedSet;

    /// Asks the weight of "Set weights selected"; tests replace it. Empty: cancelled.
    std::function<std::optional<QString>()> askWeight;
    /// Shows a message; tests replace it.
    std::function<void(const QString&)> showMessage;
    /// Where the popup menus open; tests replace it to choose an item instead.
    std::function<void(QMenu*, const QPoint&)> popupMenu;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void buildToolbar();
    void buildGraphsTab();
    void buildSettingsTab();
    void buildPseudoTab();
    void setControlsFromTable();
    void readClassBoxes();
    void rebuildCurveSets(int count);
    void refreshSelectionMarks();
    void markElectrodes(ChartPointSeries* series, int row, double y);
    void setCursorTools(bool on, bool circle);
    void syncCalcCurves();
    void selectCurveRows(bool visible);

    void chartMouseDown(QMouseEvent* event);
    void chartMouseMove(QMouseEvent* event);
    void chartMouseUp();
    void chartWheel(QWheelEvent* event);
    void pseudoMouseDown(int section, QMouseEvent* event);
    bool pseudoWheel(int section, QWheelEvent* event);
    void shiftLegend(int direction);
    void step(int direction);
    void smooth(bool selectedOnly);

    QcWorkTable table_;
    QcUndoRing undo_;
    SurveyState* survey_ = nullptr; // borrowed from Open until the window closes
    QcOpenOptions options_;
    std::vector<ChartPointSeries*> observed_, calculated_;
    bool editing_ = false;
    int editCurve_ = -1, editPoint_ = -1;
    bool solo_ = false;
    std::vector<bool> soloSaved_;
    bool cursorCircle_ = true;
    std::array<int, 2> lastPicked_{-1, -1};
    QcPseudoSections pseudo_;
    bool axesFixed_ = false;
};

} // namespace qv
