// "Set rectangle": four edges as text, asked for by "Load background" on a chart and by "Set line coordinates".
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qv {

/// "Set rectangle": the four edges of a rectangle as texts. It has no OK button: openers fill the
/// fields, may retitle the window and hide or relabel its lines for one use, show it modally and
/// read the four fields back when it closes, however it was closed.
class Trectfrm : public QDialog {
    Q_OBJECT
public:
    explicit Trectfrm(QWidget* parent = nullptr);

    /// Called with the key when Enter is pressed in the window, if set by the opener.
    std::function<void(int key)> OnEnterKey;

    QLabel* abcSuperLabel7 = nullptr; ///< "  Left"
    QLabel* abcSuperLabel8 = nullptr; ///< "  Top"
    QLabel* abcSuperLabel9 = nullptr; ///< "  Right"
    QLabel* abcSuperLabel1 = nullptr; ///< "  Bottom"
    QLabel* abcSuperLabel2 = nullptr; ///< "  Insert topography"
    QLineEdit* Edit1 = nullptr;       ///< Left
    QLineEdit* Edit2 = nullptr;       ///< Top
    QLineEdit* Edit3 = nullptr;       ///< Right
    QLineEdit* Edit4 = nullptr;       ///< Bottom
    QCheckBox* CheckBox1 = nullptr;   ///< "Transparent white", hidden unless an opener shows it
    QCheckBox* CheckBox2 = nullptr;   ///< beside "  Insert topography"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace qv
