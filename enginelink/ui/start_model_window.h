// "Start model and constraints": a layered start model, opened from "Set 1D model" in the "Model" menu.
#pragma once

// "Start model and constraints": a layered model (tops, values, optional limits) built from the
// statistics of the current 3D model, edited in the grid and by dragging its staircase on the
// depth chart, and sampled onto the model's cell layers by "Apply". The caller sets `in`, calls
// BuildDepthProfile, fills the grid and draws, shows the window modally and, when it was accepted,
// copies `results` into the model.

#include "enginelink/start_model_profile.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QCPCurve;
class QCPPainter;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace qv {

class Tconstrfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tconstrfrm(QWidget* parent = nullptr);

    /// The window's inputs (`StartModel...` of "Set 1D model").
    StartModelInputs in;
    /// Filled by "Apply".
    CellLayerResults results;
    /// The statistics and the layered model being edited.
    const StartModelProfile& profile() const { return profile_; }

    void BuildDepthProfile();
    void ShowTops();
    void ShowThicknesses();
    void ShowValues();
    void ShowLowerLimits();
    void ShowUpperLimits();
    void DrawModel();
    /// The grid filled (limits, values, thicknesses, tops) and the model drawn: what the caller
    /// does after BuildDepthProfile.
    void ShowProfile();
    void ComputeCellLayers();

    /// An entry typed into grid cell (row, column), checked as the column asks; false (the cell
    /// showing its old text) when refused.
    bool AdvStringGrid1CellValidate(int row, int column, const QString& text);
    /// Ctrl+V: the clipboard's lines into the current column from the current row on.
    void pasteColumn();
    void SpinEdit1Change(int value);
    /// "Apply": the cell layers, and the window closes with OK.
    void SpeedButton1Click();

    QCustomPlot* Chart1 = nullptr;
    QCPCurve* Series1 = nullptr; ///< the layered model
    QCPCurve* Series2 = nullptr; ///< lower limits
    QCPCurve* Series3 = nullptr; ///< upper limits
    QCPCurve* Series4 = nullptr; ///< two invisible points spanning the axes
    QTableWidget* AdvStringGrid1 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr; ///< the spread's caption
    QPushButton* SpeedButton1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// A picked segment: the series (1 model, 2 lower, 3 upper) and the layer whose value it is,
    /// or the layer whose top it is.
    struct DragPick {
        int series = 0;
        int layer = -1;
        bool top = false;
    };
    std::optional<DragPick> pickSegment(const QPointF& pixel) const;
    void Chart1MouseDown(QMouseEvent* event);
    void Chart1MouseMove(QMouseEvent* event);
    void Chart1MouseUp(QMouseEvent* event);
    void drawBands(QCPPainter* painter);
    void setCell(int row, int column, const QString& text, bool editable);
    QString cellText(int row, int column) const;
    double deepest() const;
    arofdoubleM limitLine(bool lower) const;

    StartModelProfile profile_;
    std::optional<DragPick> drag_;
    bool filling_ = false;
};

} // namespace qv
