#pragma once

// "Program setup": the inversion, model-limit and forward-solver settings of the calculation,
// edited on three pages and stored only by "Apply"; "Cancel" leaves every setting as it was.

#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/project_settings.h"
#include "core/survey_state.h"
#include "enginelink/inversion_options.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace qv {

/// The settings the window edits, borrowed from the program's state.
struct SetupTarget {
    CalculationSetup& setup;
    InversionOptions& options;
    SurveyState& survey;
    MeshState& mesh;
    ModelState& model;
    ProjectSettings& project;
    bool& cellGrouping;
};

class TSetupForm : public QDialog {
    Q_OBJECT
public:
    TSetupForm(SetupTarget target, QWidget* parent = nullptr);

    /// Fills every control from the settings.
    void LoadSettings();
    /// Stores the controls' values; numbers out of their range or unreadable are dropped silently.
    void ApplySettings();
    /// Runs whenever the window is shown (the main window puts the memory estimate in its status).
    std::function<void()> onShown;
    /// "Apply" changed the solver type or the extended mesh: the mesh has to be rebuilt.
    bool SolverSettingsChanged() const { return solverSettingsChanged_; }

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
    QCheckBox* CheckBox15 = nullptr;  ///< cell grouping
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
    void ComboBox7Change();
    void ComboBox10Change();
    void ComboBox11Change();
    void SpinEdit2Change(int value);

    SetupTarget t_;
    bool solverSettingsChanged_ = false;
    int lastSpinEdit2_ = 0;
};

} // namespace qv
