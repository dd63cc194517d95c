// "Sequencer 3D": cables and 3-D measuring sequences, opened from "3D sequencer" in the "File" menu.
#pragma once

#include "survey/cable_drawing.h"
#include "survey/sequence_generator.h"
#include "survey/sequencer_design.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QProgressDialog;
class QTabWidget;
class QTableView;
class QTableWidget;
class QThread;
class QToolButton;

namespace qv {

class ChartPointSeries;
class ProjectionChart;
class SequenceTableModel;
class TFormcbl;

/// The "Sequencer 3D" window: cables drawn on the plan (Chart1) with their electrodes in the
/// geometry table, sequences generated for the active cable on a worker thread and shown in the
/// sequence table, the "Array" tool window and the pseudo-3D view; the project, instrument files
/// and the synthetic survey. "Modelling" writes "tmp.w3d" into the work folder and closes the
/// window with OK; the main window then opens it. The design lives in SequencerDesign and the
/// logic in the survey routines; the window keeps its design between showings.
class Tfrmsrv3d : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmsrv3d(QWidget* parent = nullptr);
    ~Tfrmsrv3d() override;

    const SequencerDesign& design() const { return design_; }
    const CableDrawing& drawing() const { return drawing_; }
    /// The work folder into which "Modelling" writes "tmp.w3d".
    void setWorkFolder(const QString& folder) { workFolder_ = folder; }

    /// Pixel of Chart1 for a plan point, and back.
    QPointF planToPixel(double x, double y) const;
    complex pixelToPlan(const QPointF& pixel) const;

    // Event handlers.
    /// "Add cable": the "Add cable" dialog, then the plan waits for the first node.
    void SpeedButton1Click();
    /// "Remove cable".
    void SpeedButton2Click();
    void ComboBox1Change();
    void ComboBox2Change();
    /// The array chosen: refills the sub-array and geometry lists.
    void ComboBox3Change();
    /// "Add sequence": starts the generator on a copy of the active cable; generationFinished()
    /// follows (the sequence added, nothing left, or cancelled).
    void SpeedButton3Click();
    /// "Remove sequence".
    void SpeedButton4Click();
    /// "Save": project, synthetic survey, MAE or IRIS files by the save dialog's filter.
    void SpeedButton5Click();
    /// "Load": a sequencer project.
    void SpeedButton6Click();
    /// "Modelling": the synthetic survey into the work folder, then the window closes with OK.
    void SpeedButton7Click();
    /// A geometry-table edit: "ind" takes an integer, "X", "Y", "Z" a number (decimal comma
    /// allowed); anything else is refused (false) and the cell keeps its value.
    bool AdvStringGrid2CellValidate(int row, int column, const QString& text);
    void AdvStringGrid2CheckBoxClick(int row, int column, bool checked);
    /// A sequence-table row chosen: its electrodes in the "Array" window, opened when hidden.
    void AdvStringGrid1ClickCell(int row);
    void AdvStringGrid1CheckBoxClick(int row, bool checked);
    void Chart1MouseDown(const QPointF& pixel, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void Chart1MouseMove(const QPointF& pixel);
    /// One wheel step on the plan: out (down) or in (up) by 1 % of the span on each side.
    void Chart1MouseWheel(bool up);
    /// The active sequence's settings into the "Sequence" page.
    void ShowSequenceSettings();

    bool generating() const { return worker_ != nullptr; }
    /// What the progress dialog's Cancel does.
    void cancelGeneration();
    /// The status texts: panel 0 the mouse position, panel 1 the cable or drawing.
    QString statusText(int panel) const;
    /// The measurement shown in the "Array" window (-1 none).
    int shownMeasurement() const { return shownMeasurement_; }

    /// The questions, messages and dialogs; tests replace them. Defaults: message boxes, file
    /// dialogs with the save filter (1-based filter index) and the open filter, and the modal
    /// "Add cable" dialog (true when it closed with OK).
    std::function<void(const QString&)> showMessage;
    std::function<QString(int& filterIndex)> saveDialog;
    std::function<QString()> openDialog;
    std::function<bool(TFormcbl&)> runCableDialog;

    TFormcbl* Formcbl = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QCustomPlot* Chart1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTableWidget* AdvStringGrid2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox5 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QTableView* AdvStringGrid1 = nullptr;
    ProjectionChart* Chart7 = nullptr;
    QDialog* ArrayWindow = nullptr; ///< the "Array" tool window
    QCustomPlot* Chart2 = nullptr;  ///< its chart

signals:
    void generationFinished();

protected:
    void done(int result) override;

private:
    void FormCreate();
    void buildControls();
    void connectControls();
    /// Lists, tables and views after the cable list or the active cable changed.
    void refreshAll();
    void FillCableList();
    void FillSequenceList();
    void FillGeometryTable();
    /// The geometry table's texts, checks and red cells from the active cable.
    void ShowGeometryValues();
    void FillSequenceTable();
    void DrawPlan();
    /// The plan's range around everything drawn, the same on both axes.
    void fitPlan();
    void DrawPseudo3D();
    void DrawArrayView();
    /// Ends the worker; with `apply` the result goes into the design (and is reported).
    void finishGeneration(bool apply);
    /// Writes what a file writer did; true when it wrote everything.
    bool report(bool ok, const std::string& error);

    SequencerDesign design_;
    CableDrawing drawing_;
    QString workFolder_;
    bool updating_ = false; // controls being set from the design
    int saveFilterIndex_ = 1;
    int shownMeasurement_ = -1;
    QLabel* statusPanel0_ = nullptr;
    QLabel* statusPanel1_ = nullptr;
    std::vector<ChartPointSeries*> cableSeries_; // owned by Chart1
    ChartPointSeries* pathSeries_ = nullptr;     // owned by Chart1
    ChartPointSeries* placedSeries_ = nullptr;   // owned by Chart1
    ChartPointSeries* extentSeries_ = nullptr;   // owned by Chart1
    ChartPointSeries* arrayElectrodes_ = nullptr; // owned by Chart2
    ChartPointSeries* arrayChosen_ = nullptr;     // owned by Chart2
    SequenceTableModel* sequenceModel_ = nullptr; // child of this window

    // The running generation: its input, result and stop flag, shared with the worker thread.
    struct Generation;
    std::shared_ptr<Generation> generation_;
    QThread* worker_ = nullptr;             // child of this window while a generation runs
    QProgressDialog* progressDialog_ = nullptr; // child of this window while a generation runs
};

} // namespace qv
