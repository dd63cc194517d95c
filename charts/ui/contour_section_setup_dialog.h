// "Contour-section setup": levels, limits and fonts of a pseudo-section, opened from "Setup" in its popup menu.
#pragma once

// "Contour-section setup": the margins, number of levels, isolines and labels, user data limits,
// the "Fixed" lock and the colour-scale font of one pseudo-section chart, and through "Settings"
// its whole level list in "Edit levels". One window serves every chart, the one loaded last.

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qv {

class Tcontsetfrm;
class TPseudoSection2d;

class TPseudosetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TPseudosetupForm(QWidget* parent = nullptr);
    ~TPseudosetupForm() override;

    /// Remembers the chart (not owned; it must outlive its use here) and shows its values.
    void LoadFromChart(TPseudoSection2d& chart);
    /// Writes the controls to the chart and redraws it. A limit that does not read as a number
    /// keeps the chart's old limit.
    void StoreToChart();
    TPseudoSection2d* chart() const { return chart_; }

    /// "Apply", "Cancel", "Settings", "Font".
    void abcPicBtn3Click();
    void abcPicBtn4Click();
    void BitBtn1Click();
    void Button1Click();

    /// Runs the modal "Edit levels" window; tests replace it to drive that window.
    std::function<int(QWidget& window)> execWindow;
    /// The "Edit levels" window "Settings" opens (made on first use).
    Tcontsetfrm& levelEditor();

    QSpinBox* LeftMargin = nullptr;
    QSpinBox* TopMargin = nullptr;
    QSpinBox* RightMargin = nullptr;
    QSpinBox* BottomMargin = nullptr;
    QSpinBox* NumLevels = nullptr;
    QCheckBox* PSLinesVisible = nullptr; ///< "  Isolines"
    QCheckBox* PSLabels = nullptr;       ///< "  Labels"
    QCheckBox* Fixed = nullptr;
    QCheckBox* PSuseExternal = nullptr;  ///< user data limits
    QLineEdit* MinimumEdit = nullptr;
    QLineEdit* MaximumEdit = nullptr;
    QPushButton* abcPicBtn3 = nullptr; ///< "Apply"
    QPushButton* abcPicBtn4 = nullptr; ///< "Cancel"
    QPushButton* BitBtn1 = nullptr;    ///< "Settings"
    QPushButton* Button1 = nullptr;    ///< "Font"

private:
    void updateEnabling();

    TPseudoSection2d* chart_ = nullptr; // borrowed
    std::unique_ptr<Tcontsetfrm> levelEditor_;
};

} // namespace qv
