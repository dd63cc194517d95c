#pragma once

// "Program setup": the inversion, model-limit and forward-solver settings of the calculation and
// the inversion cell grouping, edited on three pages and stored only by "Apply"; "Cancel" leaves
// every setting as it was.

#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/project_settings.h"
#include "core/survey_state.h"
#include "core/view3d_state.h"
#include "enginelink/inversion_options.h"

#include <QDialog>
#include <QHash>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace qv {

/// What each calculation scheme is for: the hint of its item in " Calculation scheme" and of the
/// box while it is chosen.
inline constexpr const char* TotalSchemeHint =
    "Total: the current enters at the electrode's node and the whole potential is solved on the mesh. "
    "Near the electrodes it needs four or more cells per electrode spacing: on the mesh proposed (two cells "
    "per spacing) the shortest separations come out tens of per cent high.";
inline constexpr const char* SecondarySchemeHint =
    "Secondary: the potential of a uniform ground around each electrode is taken in closed form and only the "
    "departure from it is solved on the mesh. Accurate on the mesh proposed (two cells per spacing); the start "
    "value.";

/// The settings the window edits, borrowed from the program's state.
struct SetupTarget {
    CalculationSetup& setup;
    InversionOptions& options;
    SurveyState& survey;
    MeshState& mesh;
    ModelState& model;
    ProjectSettings& project;
    bool& cellGrouping;
    apoint3& layerGrouping; ///< one record per model layer; empty: cells are not grouped
    /// Display unit of each parameter (element 1: 1 per cent, 10 mV/V); the chargeability limits
    /// are shown and typed in it. None: per cent.
    const std::array<double, 2>* unitFactors = nullptr;
};

class TSetupForm : public QDialog {
    Q_OBJECT
public:
    TSetupForm(SetupTarget target, QWidget* parent = nullptr);

    /// Fills every control with the value the next job carries.
    void LoadSettings();
    /// Stores the controls' values. A typed number out of its range or unreadable (a spin box's
    /// text too, also when empty), or a minimum that would not lie below the maximum, refuses the
    /// whole Apply with a message (false, nothing stored); a value shown and not changed is kept
    /// exactly as stored, also where it is out of range.
    bool ApplySettings();
    /// Shows a message to the user (the main window's message box).
    std::function<void(const QString&)> showMessage;
    /// Runs whenever the window is shown (the main window puts the memory estimate in its status).
    std::function<void()> onShown;
    /// "Apply" changed the solver type or the extended mesh: the mesh has to be rebuilt.
    bool SolverSettingsChanged() const { return solverSettingsChanged_; }
    /// The grouping table as edited (stored by "Apply"). `onGroupingChanged` runs after each change
    /// of the table or the inversion method while the window is shown.
    const apoint3& Grouping() const { return grouping_; }
    std::function<void(const apoint3& grouping, int inversionMethod)> onGroupingChanged;
    /// "Set widths" (right click on an X or Y cell of the table): the text typed under `label`
    /// (which names the range) offering `current`, nothing when cancelled; tests replace the input box.
    std::function<std::optional<QString>(const QString& label, int current)> askWidth;
    /// The survey is one line shown in "2D mode": turning grouping off then turns the section to
    /// the line's direction.
    std::function<bool()> oneLineTwoD;

    /// The grouping table from the settings (defaults when it does not fit the model's layers);
    /// nothing while no field data are loaded.
    void FillGroupingGrid();
    /// Table on with " Cell grouping" checked and field data loaded, else off and empty; turned on
    /// again it has the groups it had when it was turned off.
    void EnableGrouping();
    /// The table shows the edited grouping and the window's owner hears of it.
    void UpdateGrouping();

    QTabWidget* PageControl1 = nullptr;
    QComboBox* ComboBox6 = nullptr;   ///< smoothing factor
    QComboBox* ComboBox10 = nullptr;  ///< inversion method
    QComboBox* ComboBox12 = nullptr;  ///< construct from
    QCheckBox* CheckBox11 = nullptr;  ///< robust weighting
    QGroupBox* GroupBox3 = nullptr;   ///< "Focusing parameters"
    QLineEdit* Edit3 = nullptr;       ///< threshold
    QLineEdit* Edit1 = nullptr;       ///< sharpness
    QCheckBox* CheckBox1 = nullptr;   ///< stop at the iteration limit
    QSpinBox* SpinEdit3 = nullptr;    ///< iteration limit
    QCheckBox* CheckBox2 = nullptr;   ///< automatic initial smoothing factor
    QComboBox* ComboBox1 = nullptr;   ///< minimum of the parameter
    QComboBox* ComboBox2 = nullptr;   ///< maximum of the parameter
    QComboBox* ComboBox4 = nullptr;   ///< smoothness ratio
    QFrame* Shape1 = nullptr;         ///< box of the smoothness ratio's proportions beside it
    QCheckBox* CheckBox15 = nullptr;  ///< cell grouping
    QTableWidget* AdvStringGrid1 = nullptr; ///< "Layer", "X", "Y", "Z" of every model layer
    QComboBox* ComboBox3 = nullptr;   ///< solver type
    QComboBox* ComboBox11 = nullptr;  ///< calculation scheme
    QGroupBox* GroupBox5 = nullptr;   ///< "Iterative options"
    QComboBox* ComboBox7 = nullptr;   ///< iterative solver
    QSpinBox* SpinEdit1 = nullptr;    ///< solver iterations
    QLineEdit* Edit2 = nullptr;       ///< solver accuracy
    QComboBox* ComboBox8 = nullptr;   ///< extended mesh
    QSpinBox* SpinEdit2 = nullptr;    ///< singularity removal window
    QPushButton* abcPicBtn1 = nullptr; ///< "Apply"
    QPushButton* abcPicBtn2 = nullptr; ///< "Cancel"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildPages();
    void ComboBox3Change();
    void ComboBox4Change();
    void ComboBox7Change();
    void ComboBox10Change();
    void ComboBox11Change();
    void SpinEdit2Change(int value);
    void CheckBox15Click();
    /// A spin editor of the table changed: column 1 X, 2 Y, 3 Z (1-based group) of `layer`.
    void GridCellChanged(int layer, int column, int value);
    /// Right click on an X (column 1) or Y (2) cell: one size for the layer's group and every
    /// layer below it.
    void SetWidths(int layer, int column);
    std::size_t modelLayers() const;
    /// Shows `text` in `edit` and remembers it as the stored value's text.
    void showText(QLineEdit* edit, const QString& text);
    /// Shows `value` in `box` with the range [lower, upper], widened to hold a stored value outside it.
    void showSpin(QSpinBox* box, int lower, int upper, int value);
    /// Chargeability display factor: 1 per cent, 10 mV/V.
    double ipFactor() const;

    SetupTarget t_;
    bool solverSettingsChanged_ = false;
    int lastSpinEdit2_ = 0;
    apoint3 grouping_; // the table being edited
    apoint3 offGrouping_; // the table as it was when grouping was turned off in this showing
    int pendingPlaneDir_ = -1; // the section direction "Apply" sets, -1 none
    QHash<const QWidget*, QString> shown_; // text of each number box as filled from the settings
};

} // namespace qv
