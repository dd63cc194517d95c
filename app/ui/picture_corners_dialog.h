// "Corners": the corners of a picture in the 3D view, opened by "Load background" in the "Background 3D" menu.
#pragma once

#include <QColor>
#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qv {

/// "Corners": the four corner points of a plane picture in the 3D view (X0, Y0, Z0 … X3, Y3, Z3),
/// whether the picture follows the topography and which colour is transparent. The caller fills
/// the edits, shows the window modally and reads them back after OK.
class Txyzrect : public QDialog {
    Q_OBJECT
public:
    explicit Txyzrect(QWidget* parent = nullptr);

    /// The colour of the colour button.
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    std::array<QLineEdit*, 12> edits{}; // children, Edit1 .. Edit12: X0, Y0, Z0, X1, … Z3
    QCheckBox* CheckBox1 = nullptr;     // "Insert topography"
    QCheckBox* CheckBox2 = nullptr;     // "Transparent color"
    QPushButton* dfsColorButton1 = nullptr;

private:
    QColor color_ = Qt::white;
};

} // namespace qv
