// "2D to 3D converter": the plan placement of one 2-D line, opened for each file by "Collect from 2D".
#pragma once

// "2D to 3D converter": the plan placement of one 2-D line file while several are collected into a
// 3-D survey. The text data reader hands in the line's distances, track and electrodes; the user
// edits the begin and end points (or the begin point and a direction, with the begin rounded to a
// step along the line); the "Survey layout" preview shows where the electrodes land, by the same
// rule the reader then places them with.

#include "import/line_placement.h"
#include "import/text_data_reader.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class Tlineto3d : public QDialog {
    Q_OBJECT
public:
    explicit Tlineto3d(QWidget* parent = nullptr);

    /// The preview window (the application's "Survey layout"): moved to (10, 10) and shown;
    /// the line being edited replaced; the edited line kept with the converted ones.
    std::function<void()> PreviewShow;
    std::function<void(const arofcomplexM& points)> PreviewLine;
    std::function<void()> PreviewKeep;

    /// Fills the fields from `data` and shows the window modally; the fields are written back into
    /// `data` when it closes, however it closes.
    void Run(LinePlacementDialog& data);

    /// `Convert`: the end point and the preview from the fields (the fields keep what was typed).
    void Convert();
    /// The electrode positions of the last Convert.
    const arofcomplexM& previewPoints() const { return points_; }

    QLineEdit* Edit1 = nullptr; ///< "Line1, m"
    QLineEdit* Edit2 = nullptr; ///< "Line2, m"
    QLineEdit* Edit3 = nullptr; ///< "X1, m"
    QLineEdit* Edit4 = nullptr; ///< "Y1, m"
    QLineEdit* Edit5 = nullptr; ///< "X2, m"
    QLineEdit* Edit6 = nullptr; ///< "Y2, m"
    QLineEdit* Edit7 = nullptr; ///< "A=" (direction in degrees)
    QLineEdit* Edit8 = nullptr; ///< "RoundUP"
    QLabel* Label7 = nullptr;   ///< "L=" plan length
    QLabel* Label8 = nullptr;   ///< "A="
    QLabel* Label9 = nullptr;   ///< "RoundUP"
    QLabel* Reason = nullptr;   ///< why OK is off
    QCheckBox* CheckBox1 = nullptr; ///< "Keep as is"
    QCheckBox* CheckBox2 = nullptr; ///< use the angle
    QPushButton* BitBtn1 = nullptr; ///< OK

protected:
    void done(int r) override;
    void showEvent(QShowEvent* event) override;

private:
    void endPointChanged(bool fromY2);
    void fieldsToData();

    LinePlacementDialog* data_ = nullptr; // borrowed during Run
    arofcomplexM points_;
    bool filling_ = false;
};

} // namespace qv
