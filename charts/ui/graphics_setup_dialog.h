// "Graphics setup": the colours of one set of curves, opened by Shift and a right click on a curve of the set.
#pragma once

// "Graphics setup": the colour scheme of one set of curves (interpolated over a four-colour
// palette, continuous or stepped, one colour for all, or a fixed random colour per curve), and
// the common line and pointer colours. Every change is applied at once: the set's colours are
// recomputed and the curves recoloured.

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

/// Gives the curves the set's look (its style text, when it has one) and colours: line, pointer
/// border and fill of curve i (Count := the number of curves).
void ApplySeriesColors(multigraph& set, const std::vector<ChartPointSeries*>& curves);

/// The look of a curve as a line series' style text: colour and width of the line, the pointer's
/// shape, size, fill and frame, and whether marks are shown.
std::string CurveStyleText(const ChartPointSeries& curve);
/// Gives a curve the look of a style text; a text that does not read leaves it as it was.
bool ApplyCurveStyleText(ChartPointSeries& curve, std::string_view text);

/// The settings of one curve: its line, its pointer and its marks. OK writes them to the curve.
class SeriesOptions : public QDialog {
    Q_OBJECT
public:
    explicit SeriesOptions(ChartPointSeries& curve, QWidget* parent = nullptr);

    ColorButton* LineButton = nullptr;
    QSpinBox* LineWidth = nullptr;
    QComboBox* PointerShape = nullptr;
    QSpinBox* PointerSize = nullptr;
    ColorButton* FillButton = nullptr;
    ColorButton* BorderButton = nullptr;
    QCheckBox* Marks = nullptr;
    QPushButton* OkButton = nullptr;

    /// The controls into the curve.
    void apply();

private:
    ChartPointSeries& curve_; // borrowed
};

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
    /// "Options": the settings of the set's first curve; the set then takes its colours and look.
    void OptionsClick();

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
    QCheckBox* BorderApply = nullptr;   ///< hidden
    ColorButton* BorderButton = nullptr; ///< hidden
    QPushButton* OptionsButton = nullptr;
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
