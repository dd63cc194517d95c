// "Electrodes array settings": a synthetic 2-D survey, opened from "Create survey" or "Change array" in "File".
#pragma once

#include "core/project_settings.h"
#include "survey/array_designer.h"
#include "survey/sequence_files.h"

#include <QDialog>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QCustomPlot;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

namespace qv {

class ChartPointSeries;

/// The "Electrodes array settings" window of the 2D array designer: array and sub-array, cable
/// geometry, roll-along and parallel lines; the level table as a grid of check boxes and step
/// cells; the worksheet of the quadrupoles coloured by geometric factor; the instrument sequence
/// files and "Create", which writes the synthetic survey "tmp.w3d" into the work folder and closes
/// the window with OK. The window keeps its state between showings; the logic lives in
/// DesignerState and the survey routines.
class Tsurvfrm1 : public QDialog {
    Q_OBJECT
public:
    explicit Tsurvfrm1(QWidget* parent = nullptr);
    ~Tsurvfrm1() override;

    const DesignerState& state() const { return state_; }
    ArrayKind array() const;
    int subArray() const;

    /// The work folder into which "Create" writes "tmp.w3d".
    void setWorkFolder(const QString& folder) { workFolder_ = folder; }
    /// The data model's point-position mode, which places the pole-dipole points of the worksheet.
    void setPointPositionMode(int mode);
    /// "Array's geometry" (electrodes, spacing, shifts) and " Lines" shown or hidden.
    void setGeometryGroupVisible(bool visible);
    void setLinesGroupVisible(bool visible);
    bool geometryGroupVisible() const;
    bool linesGroupVisible() const;

    /// The settings a project stores, from the window as it stands.
    DesignerSettings settings() const;
    /// Puts a project's settings into the window and rebuilds the design. Values outside the
    /// ranges of their controls (as in projects written before the designer was saved) and empty
    /// texts leave the window's own.
    void applySettings(const DesignerSettings& settings);

    // Event handlers.
    void ComboBox1Change();
    void ComboBox2Change();
    void SpinEdit1Change();
    void Edit1Change();
    void SpinEdit2Change();
    void SpinEdit3Change();
    void AdvStringGrid1CheckBoxClick(int row, int column, bool checked);
    /// A step cell's new text: an integer above 0 is taken and the cell rewritten as "step [K]";
    /// anything else is refused (false) and the cell keeps its text.
    bool AdvStringGrid1CellValidate(int row, int column, const QString& text);
    /// A click on the header row: every check box of a check-box column set (left button) or
    /// cleared (right button).
    void AdvStringGrid1HeaderClick(int column, bool leftButton);
    void AdvStringGrid1SelectCell(int row, int column);
    void Chart1ClickSeries(int pointIndex);
    /// The tip of a worksheet point.
    QString ChartTool1GetText(int pointIndex) const;
    void Fillingbymaxcoeff1Click();
    void Fillingbymaxcoefffull1Click();
    void abcToolbarButton1Click();
    /// "Create": the synthetic survey into the work folder, then the window closes with OK.
    void SpeedButton1Click();
    /// "Save sequence to one of instruments format".
    void SpeedButton2Click();

    /// `Tsurvfrm1.FillLevelGrid` and `Tsurvfrm1.DrawWorksheet`.
    void FillLevelGrid();
    void DrawWorksheet();

    /// The status texts: panel 0 the mouse position, panel 1 the counts.
    QString statusText(int panel) const;

    /// The questions, messages and the save dialog; tests replace them. Defaults: message and
    /// input boxes, and a file dialog with the six sequence filters (1-based filter index).
    std::function<void(const QString&)> showMessage;
    std::function<std::optional<QString>(const QString& title, const QString& label, const QString& value)> askText;
    std::function<QString(int& filterIndex)> saveDialog;

    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLabel* Image1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QSpinBox* SpinEdit2 = nullptr;
    QSpinBox* SpinEdit3 = nullptr;
    QSpinBox* SpinEdit4 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QTableWidget* AdvStringGrid1 = nullptr;
    QCustomPlot* Chart1 = nullptr;
    ChartPointSeries* Series1 = nullptr; // owned by Chart1
    QToolButton* abcToolbarButton1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Fillingbymaxcoeff1 = nullptr;
    QAction* Fillingbymaxcoefffull1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void buildControls();
    void connectControls();
    /// The chain after a new level table: default cells, grid, quadrupoles, worksheet.
    void rebuildFromLevels();
    void rebuildQuadrupoles();
    void fillByThreshold(bool full);
    void repaintSeries();
    void showSketch();
    void chartMouseMove(QMouseEvent* event);
    void chartMousePress(QMouseEvent* event);
    /// Sets every check box of one check-box column and rebuilds.
    void setColumnChecks(int column, bool checked);
    /// The channel count of the ABEM protocol, clamped to 1..20: asked again while the answer is not
    /// an integer; Cancel keeps the count offered (8).
    int askChannelCount();
    /// Shows why a writer stopped; true when it wrote everything.
    bool report(const SequenceWriteResult& result);

    DesignerState state_;
    int pointPositionMode_ = 1;
    QString workFolder_;
    bool updating_ = false; // controls being set from the state
    int saveFilterIndex_ = 1;
    QLabel* statusPanel0_ = nullptr;
    QLabel* statusPanel1_ = nullptr;
};

} // namespace qv
