#pragma once

// "Graphics setup": the colour scheme of one set of curves (interpolated over a four-colour
// palette, continuous or stepped, one colour for all, or a fixed random colour per curve), and
// the common line and pointer colours. Every change is applied at once: the set's colours are
// recomputed and the curves recoloured.

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

class ChartPointSeries;
class ColorButton;
class multigraph;

/// Colours the curves from the set: line, pointer border and fill of curve i (Count := the
/// number of curves).
void ApplySeriesColors(multigraph& set, const std::vector<ChartPointSeries*>& curves);

class TsetMG : public QDialog {
    Q_OBJECT
public:
    explicit TsetMG(QWidget* parent = nullptr);

    /// The set edited (borrowed; it must outlive the window) and the curves that follow it.
    void LoadFromSet(multigraph& set, std::vector<ChartPointSeries*> curves);
    /// Controls into the set, then the curves recoloured.
    void StoreToSet();
    /// "Default": the set's initial settings back.
    void DefaultClick();

    QComboBox* ModeList = nullptr;
    QGroupBox* Palette = nullptr;
    std::array<ColorButton*, 4> PaletteButtons{};
    std::array<QLabel*, 4> PaletteLabels{};
    ColorButton* ConstantButton = nullptr;
    QCheckBox* LineApply = nullptr;
    ColorButton* LineButton = nullptr;
    QCheckBox* PointerApply = nullptr;
    ColorButton* PointerButton = nullptr;
    QCheckBox* Stepped = nullptr;
    QSpinBox* Steps = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* CloseButton = nullptr;

private:
    void updateEnabling();
    void changed();

    multigraph* set_ = nullptr; // borrowed
    std::vector<ChartPointSeries*> curves_;
    bool loading_ = false;
};

} // namespace qv
