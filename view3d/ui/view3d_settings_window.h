// The 3D view settings: modes, cuts and isosurfaces, opened from "3D view settings" in the 3D view's popup menu.
#pragma once

// The "3D view settings" window (`Tfrm3dset`, titled "3D settings") and the context menu `pm1` of the
// main window's 3D chart: the display mode pages with their cut sliders, the isosurfaces with
// their colour strip and histogram, the default opacity and the opacity editor; the menu's plane,
// model and show commands. Besides, it ties the model section to the 3D model: plane stepping by
// the wheel, edits and colour-bar changes written into the model, focus that follows the mouse.
// Controls only move values between the view state and themselves; the rules are in view3d/.

#include "core/project_settings.h"
#include "view3d/plane_display.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QCustomPlot;
class QCPPainter;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QAction;

namespace qv {

class Chart3D;
class Tgipstrans;

/// What the window asks of the main window.
struct Frm3dsetHost {
    /// A new drawing of the 3D view.
    std::function<void()> redraw;
    /// "2D mode" of the main window is checked (edits go into every plane).
    std::function<bool()> twoDMode;
    /// The data plan's 3D chart is redrawn when it shows ("Survey points").
    std::function<void()> redrawDataPlan;
    /// A text question (title, prompt, offered text); nullopt when cancelled.
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> askText;
    std::function<void(const QString&)> showMessage;
    /// The shown parameter's model was put back to its start values ("Set halfspace", "Clear
    /// model"): nothing calculated on the model before stands.
    std::function<void()> modelReset;
};

class Tfrm3dset : public QDialog {
    Q_OBJECT
public:
    /// `plane` names the state and the section (all borrowed, as `chart`); they must outlive the
    /// window.
    Tfrm3dset(const PlaneDisplay& plane, View3DFileSettings& fileSettings, Chart3D& chart, Frm3dsetHost host,
              QWidget* parent = nullptr);
    ~Tfrm3dset() override;

    /// Fills the controls from the view state under `SettingsLock`.
    void ShowSettings();
    /// Check marks of the show menu from the view state (before `pm1` pops up).
    void SyncMenuChecks();
    /// The section's wheel and mouse-over and the chart's right button and mouse-over.
    void HookViewEvents(QWidget* section);
    /// The section's colour bar changed / its cells were edited.
    void OnSectionChanged();
    void OnSectionParamChanged();
    /// "Redisplay": the current plane shown again without storing the section.
    void Redisplay();

    // Controls (names as the window's designer gave them).
    QPushButton* abcPicBtn1 = nullptr; ///< "Ok"
    QToolButton* SpeedButton1 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    std::array<QCheckBox*, 3> SmoothBoxes{}; ///< `CheckBox4`, `CheckBox7`, `CheckBox8`
    std::array<QSlider*, 3> PieSliders{};    ///< `TrackBar1`..`TrackBar3`
    std::array<QSlider*, 3> CrossSliders{};  ///< `TrackBar5`..`TrackBar7`
    QSlider* TrackBar4 = nullptr;
    QCheckBox* CheckBox1 = nullptr;  ///< "Hide half-space"
    QCheckBox* CheckBox2 = nullptr;  ///< "Cutted by planes"
    QCheckBox* CheckBox13 = nullptr; ///< "Automatic"
    std::array<QCheckBox*, 3> IsoBoxes{};  ///< `CheckBox9`..`CheckBox11`
    std::array<QSlider*, 3> IsoSliders{};  ///< `TrackBar8`..`TrackBar10`
    std::array<QLineEdit*, 3> IsoEdits{};  ///< `Edit9`..`Edit11`
    QSlider* TrackBar11 = nullptr;
    QCheckBox* CheckBox12 = nullptr; ///< "VolRender"
    QCustomPlot* Chart1 = nullptr;

    QMenu* pm1 = nullptr;
    QMenu* PopupMenu1 = nullptr; ///< paste modes of the main window's paste button
    QAction* item(const char* name) const;

    /// The opacity editor that `SpeedButton1` opens.
    Tgipstrans& opacityEditor() { return *gipstrans_; }
    /// Prepares the opacity editor (shown modally by `SpeedButton1`).
    void prepareOpacityEditor();

private:
    void buildControls();
    void buildMenus();
    void suspendHandlers();
    void resumeHandlers();
    void onCutSlider(int dir, int position);
    void onSmooth(bool checked);
    void onIsoSlider(int n, int position);
    void onIsoEdit(int n);
    void onIsoShown(int n, bool checked);
    void onOpacity(int value);
    void showIsoPage();
    void drawIsoStrip(QCPPainter* painter);
    void halfspaceValue();
    void axisDialog(int axis);
    void printPreview();
    void wheelOnSection(int step);
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool logShown() const;

    PlaneDisplay plane_;
    View3DFileSettings& fileSettings_;
    Chart3D& chart_;
    Frm3dsetHost host_;
    Tgipstrans* gipstrans_ = nullptr; // child window
    QWidget* section_ = nullptr;      // the main window's model section (borrowed)
    bool wheelPending_ = false;       // a plane step runs; wheel turns queued meanwhile are dropped
};

} // namespace qv
